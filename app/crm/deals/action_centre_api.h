#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace corvana {

class JsonReader;

// A deal near (or past) its expected close date, as the backend ranks it.
struct DealCountdown
{
    std::optional<QString> clientId{};
    QString clientName{};
    std::optional<QString> customerLevel{};
    std::optional<QString> salesStage{};
    std::optional<DateTime> expectedCloseDate{};
    double daysLeft = 0;
    std::optional<double> effectiveDaysLeft{};
    QString urgencyLevel = QStringLiteral("low");
    QString suggestedAction{};
    QStringList reasons{};

    // Throws JsonReadError for a key of another kind.
    [[nodiscard]] static DealCountdown fromJson(const JsonReader &row);
};

// A client gone silent for too long.
struct CoolingRisk
{
    std::optional<QString> clientId{};
    QString clientName{};
    std::optional<QString> customerLevel{};
    std::optional<QString> salesStage{};
    std::optional<double> silentDays{};
    std::optional<double> effectiveSilentDays{};
    QString riskLevel = QStringLiteral("low");
    QString suggestedAction{};
    QStringList reasons{};

    [[nodiscard]] static CoolingRisk fromJson(const JsonReader &row);
};

// The list answers: a row that does not read is skipped with one warning
// line; an answer that is no object, or whose "items" or "total" is of
// another kind, throws.
struct DealCountdownList
{
    std::vector<DealCountdown> items{};
    std::optional<qint64> total{};

    [[nodiscard]] static DealCountdownList fromJson(const Json &answer);
};

struct CoolingRiskList
{
    std::vector<CoolingRisk> items{};
    std::optional<qint64> total{};

    [[nodiscard]] static CoolingRiskList fromJson(const Json &answer);
};

struct TeamMemberActions
{
    std::optional<QString> memberId{};
    QString userName{};
    QString role = QStringLiteral("member");
    qint64 openCount = 0;
    qint64 doneCount = 0;
    qint64 overdueCount = 0;
    std::optional<qint64> skippedCount{};
    std::optional<double> completionRate{};

    [[nodiscard]] static TeamMemberActions fromJson(const JsonReader &row);
};

struct TeamActionOverview
{
    qint64 memberCount = 0;
    qint64 openTotal = 0;
    qint64 doneTotal = 0;
    qint64 overdueTotal = 0;
    std::vector<TeamMemberActions> members{};

    // Members that do not read are skipped with a warning; a summary of
    // another kind throws.
    [[nodiscard]] static TeamActionOverview fromJson(const Json &answer);
};

struct TeamActivityEvent
{
    QString eventType = QStringLiteral("created");
    std::optional<QString> actionId{};
    QString memberName{};
    QString actionTitle{};
    std::optional<QString> actionType{};
    std::optional<QString> clientName{};
    std::optional<DateTime> occurredAt{};

    [[nodiscard]] static TeamActivityEvent fromJson(const JsonReader &row);
    // The "items" of the answer (absent: empty), unreadable events skipped.
    [[nodiscard]] static std::vector<TeamActivityEvent> listFromJson(const Json &answer);
};

// The answer of the prep-brief read: its "prep_brief" object, when it has one.
struct PrepBriefAnswer
{
    std::optional<Json> brief{};
};

// Every call sends "device_id" and answers none after a logged failure
// (a status outside 2xx, a transport error or an answer that does not read).
QCoro::Task<std::optional<PrepBriefAnswer>> apiGetPrepBrief(QString actionId);
QCoro::Task<std::optional<DealCountdownList>> apiListDealCountdowns();
QCoro::Task<std::optional<CoolingRiskList>> apiListCoolingRisks();
// The "weights" object of the answer; none also when the answer lacks it.
QCoro::Task<std::optional<Json>> apiGetScoreWeights();
QCoro::Task<std::optional<Json>> apiSaveScoreWeights(Json weights);
QCoro::Task<std::optional<TeamActionOverview>> apiGetTeamOverview();
QCoro::Task<std::optional<std::vector<TeamActivityEvent>>> apiGetTeamActivity();

// Runs `read` on each item of a backend list; an item that throws is left
// out with one warning line naming `what` and the fault (one bad row never
// empties a screen).
void readEachSkippingBad(const std::vector<JsonReader> &rows, const QString &what,
                         const std::function<void(const JsonReader &)> &read);

} // namespace corvana
