#pragma once

#include "app/crm/contacts/followups/followup_repository.h"
#include "app/insights/timeline/period_groups.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana::test {

// One held answer: the call goes on once the test opens it.
class TimelineGate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// A follow-up repository answering the timeline from a list, counting the
// calls; `answer` decides per request (none: the list as given).
class ScriptedTimelineRepo : public FollowupRepository
{
public:
    std::vector<TimelineDay> days;
    std::function<std::optional<std::vector<TimelineDay>>(const TimelineDailyRequest &)> answer{};
    QList<TimelineDailyRequest> requests;
    // While set, each call waits for its gate (in call order).
    bool hold = false;
    QList<std::shared_ptr<TimelineGate>> gates;

    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<std::vector<Followup>> listByCompany(QString, FollowupListQuery) override { co_return {}; }
    QCoro::Task<std::optional<Followup>> create(FollowupCreateRequest) override { co_return std::nullopt; }
    QCoro::Task<bool> update(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
    QCoro::Task<std::optional<std::vector<TimelineDay>>> timelineDaily(TimelineDailyRequest request) override;
};

// A day with one card per company name; each card one entry with `summary`.
[[nodiscard]] TimelineDay dayOf(const QString &date, const QString &label, const QStringList &companies,
                                const QString &summary = QStringLiteral("聊了报价"), int newLeads = 0);

} // namespace corvana::test
