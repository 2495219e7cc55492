#pragma once

#include "app/core/json.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

struct ExperienceCard;

// The client page's "资产" view: its experience cards and deliverables, each
// row a tap into the asset section for this client. It keeps no state: the
// client page rebuilds it with new inputs.
class ClientAssetsTab : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::vector<Json> artifacts{};
        std::vector<Json> experienceCards{};
        bool loading = false;
        std::optional<QString> errorText{};
        std::function<void()> retry{};
    };

    explicit ClientAssetsTab(Inputs inputs, QWidget *parent = nullptr);

    // The client a row tap opens: the first id and name the rows carry.
    [[nodiscard]] std::optional<QString> tapClientId() const;
    [[nodiscard]] std::optional<QString> tapClientName() const;
    void openAssets() const;

private:
    Inputs m_inputs;
    std::vector<ExperienceCard> m_cards;
};

[[nodiscard]] QString clientAssetArtifactSubtitle(const Json &artifact);
[[nodiscard]] QString clientAssetCardSubtitle(const ExperienceCard &card);

} // namespace corvana
