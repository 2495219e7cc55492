#pragma once

#include "app/core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

// A colour role of the palette, named by what it means here.
enum class AssetTone { primary, success, danger, info, warning, muted, secondary };

// A one-sentence conclusion the cloud agent drew from a review; a draft until
// the user confirms it. Reading throws JsonReadError on a wrong JSON type.
struct ExperienceCard
{
    QString id;
    std::optional<QString> clientId;
    QString cardType = QStringLiteral("win_review");
    QString summary;
    Json details = Json::object();
    QString stage = QStringLiteral("draft");
    double confidence = 0.5;
    std::optional<QString> supersededBy;
    std::optional<QString> expiresAt;
    std::optional<QString> createdAt;

    [[nodiscard]] static ExperienceCard fromJson(const Json &value);
    [[nodiscard]] QString clientName() const;
    [[nodiscard]] QStringList factors() const;
};

struct ExperienceCardPage
{
    std::vector<ExperienceCard> items;
    qint64 total = 0;
};

struct ExperienceCardQuery
{
    std::optional<QString> stage;
    std::optional<QString> cardType;
    std::optional<QString> clientId;
    std::optional<QString> q; // left out when empty
    int limit = 20;
    int offset = 0;
};

[[nodiscard]] QString experienceCardTypeLabel(const QString &cardType);
[[nodiscard]] AssetTone experienceCardTypeRole(const QString &cardType);

struct ExperienceCardState
{
    QString label;
    AssetTone role;
};
// The badge of a card; `now` decides whether a confirmed card has expired.
[[nodiscard]] ExperienceCardState experienceCardState(const ExperienceCard &card, const QDateTime &now);

namespace ExperienceCardRepository {

QCoro::Task<std::optional<ExperienceCardPage>> list(ExperienceCardQuery query);
QCoro::Task<std::optional<ExperienceCard>> update(QString id, QString summary);
QCoro::Task<std::optional<ExperienceCard>> confirm(QString id, QString summary);
QCoro::Task<bool> remove(QString id);

} // namespace ExperienceCardRepository

} // namespace corvana
