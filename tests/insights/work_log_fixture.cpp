/*
 * Answers timeline requests from scripted data and builds the days that tests feed in. The answer
 * is chosen after the gate opens, so a test may still change the days while a call waits.
 */
#include "work_log_fixture.h"

#include <qcoro/qcorosignal.h>

namespace corvana::test {

QCoro::Task<std::optional<std::vector<TimelineDay>>> ScriptedTimelineRepo::timelineDaily(TimelineDailyRequest request)
{
    // Recorded before any wait, so a held call can already be inspected.
    requests.append(request);
    if (hold) {
        auto gate = std::make_shared<TimelineGate>();
        gates.append(gate);
        co_await qCoro(gate.get(), &TimelineGate::opened);
    }
    // A copy: returning the member itself would move it out.
    std::optional<std::vector<TimelineDay>> out = answer ? answer(request) : std::optional(days);
    co_return out;
}

TimelineDay dayOf(const QString &date, const QString &label, const QStringList &companies, const QString &summary,
                  int newLeads)
{
    TimelineDay d;
    d.date = date;
    d.dateLabel = label;
    d.newLeadsCount = newLeads;
    for (const QString &name : companies) {
        TimelineDayGroup g;
        // The id follows from the name: 海川 becomes id-海川, and a repeated name gives the same id
        // again.
        g.companyId = QStringLiteral("id-") + name;
        g.companyName = name;
        g.followupCount = 1;
        TimelineEntry e;
        e.summary = summary;
        e.createdAt = tryParseDateTime(date + QStringLiteral("T10:00:00"));
        g.entries.push_back(e);
        d.companyCards.push_back(g);
    }
    d.companyCount = int(companies.size());
    d.followupCount = int(companies.size());
    return d;
}

} // namespace corvana::test
