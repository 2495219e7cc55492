#pragma once

#include "app/agent/models/model_catalog.h"
#include "app/ui_kit/clickable.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

// A vendor's round mark: the initial in white on the vendor's colour.
class ProviderAvatarMark : public QWidget
{
    Q_OBJECT
public:
    ProviderAvatarMark(const QString &providerCode, const QString &displayName, int size, QWidget *parent = nullptr);
    [[nodiscard]] const ProviderAvatar &avatar() const { return m_avatar; }
    [[nodiscard]] QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProviderAvatar m_avatar;
};

// One entry of the recommended table as a tappable card.
class RecommendedModelCard : public Clickable
{
    Q_OBJECT
public:
    RecommendedModelCard(const RecommendedModel &model, bool selected, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] const RecommendedModel &model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RecommendedModel m_model;
    bool m_selected;
};

// The recommended models of a vendor and the manual-entry card; nothing at
// all for a vendor without recommendations. The pick is none for the manual card.
class RecommendedModelChooser : public QWidget
{
    Q_OBJECT
public:
    RecommendedModelChooser(const QString &providerCode, const QString &currentModelId,
                            std::function<void(std::optional<RecommendedModel>)> onPick, QWidget *parent = nullptr);
    [[nodiscard]] QList<RecommendedModelCard *> cards() const { return m_cards; }
    [[nodiscard]] Clickable *manualCard() const { return m_manual; }
    [[nodiscard]] bool isManualSelected() const { return m_manualSelected; }

private:
    QList<RecommendedModelCard *> m_cards;
    Clickable *m_manual = nullptr;
    bool m_manualSelected = false;
};

} // namespace corvana
