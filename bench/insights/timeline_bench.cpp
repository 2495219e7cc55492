// The work log over a personal space of 2,000 clients, 6,000 follow-ups over
// 180 days and 12,000 pending items with 400-character recognised texts:
// the 180-day timeline without a keyword, with the one-character keyword "华"
// and with the risk tag, then the monthly grouping and a month's digest.
// Floor in the same run: the same statements on the bare SQLite C API into
// plain structs grouped by day and company, and the same month grouping over
// plain structs. Goal: at most 1.3 times the floor each.

#include "tests/data/sync/sync_fixture.h"

#include "app/crm/contacts/followups/local_timeline.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"
#include "app/insights/timeline/period_groups.h"
#include "bench/bench_await.h"
#include "bench/bench_median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int clientCount = 2'000;
// Each follow-up points at a pending item of its own, number 2 * i, so there must be at least
// twice as many pending items as follow-ups: the last one, 5999, uses s11998.
constexpr int followupCount = 6'000;
constexpr int pendingCount = 12'000;
constexpr int rounds = 7;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A floor of zero prints the ratio as 0.00 instead of dividing by it.
void report(const char *name, double value, double floor)
{
    std::printf("%-34s %9.2f ms   floor %9.2f ms   ratio %.2f\n", name, value, floor, floor > 0 ? value / floor : 0.0);
}

// Both parameters are taken by value, so the coroutine frame keeps the database and the work alive
// while the transaction is awaited.
QCoro::Task<bool> runSeed(std::shared_ptr<LocalDatabase> db, std::function<void(LocalDbSession &)> work)
{
    co_await db->transaction(std::move(work));
    co_return true;
}

// Writes clients, pending items and follow-ups in one transaction. The dates are relative to the
// current time, so the data always reaches back from the day of the run.
void seed(SyncFixture &fx)
{
    const DateTime now = DateTime::now();
    auto work = [now](LocalDbSession &s) {
        // The fixed seed gives the same companies and ages in each run. The three loops draw from
        // one sequence, so adding a draw or changing a count shifts the values that come after it.
        QRandomGenerator rng(7);
        // Stands in front of the region name, so a LIKE search has to pass 380 characters of each
        // text before it can find the keyword.
        const QString filler = QString(380, QChar(u'文'));
        for (int i = 0; i < clientCount; ++i) {
            LocalClientsCompanion c;
            // Every tenth client carries the keyword in its name, 200 of 2,000, so the search by
            // client name has matches of its own.
            c.set(LocalClientsTable::id, QStringLiteral("c%1").arg(i))
                .set(LocalClientsTable::name, (i % 10 == 0 ? QStringLiteral("华") : QStringLiteral("远")) + QString::number(i))
                .set(LocalClientsTable::customerLevel, std::optional<QString>(QStringLiteral("B")))
                .set(LocalClientsTable::createdAt, now.addSeconds(-qint64(rng.bounded(200)) * 86400));
            s.insert(c);
        }
        for (int i = 0; i < pendingCount; ++i) {
            LocalPendingItemsCompanion p;
            // Every seventh text contains the keyword. Follow-up i uses item 2 * i, so those with
            // i divisible by 7 are found through their screenshot, 858 of 6,000.
            p.set(LocalPendingItemsTable::id, QStringLiteral("p%1").arg(i))
                .set(LocalPendingItemsTable::screenshotId, QStringLiteral("s%1").arg(i))
                .set(LocalPendingItemsTable::rawText,
                     std::optional<QString>(filler + (i % 7 == 0 ? QStringLiteral("华东区") : QStringLiteral("西北区"))
                                            + QString::number(i)))
                .set(LocalPendingItemsTable::status, QStringLiteral("confirmed"))
                .set(LocalPendingItemsTable::createdAt, now.addSeconds(-qint64(rng.bounded(180)) * 86400));
            s.insert(p);
        }
        for (int i = 0; i < followupCount; ++i) {
            LocalFollowupsCompanion f;
            // Marks 667 of the 6,000 follow-ups, numbers 0, 9, 18 and so on up to 5994, with the
            // worried summary; the others get the neutral one.
            const bool risk = i % 9 == 0;
            // No update time is set, so the age comes from createdAt, spread by the second over
            // 180 days. The companies are drawn at random, so one company can have several entries
            // on one day.
            f.set(LocalFollowupsTable::id, QStringLiteral("f%1").arg(i))
                .set(LocalFollowupsTable::companyId, std::optional<QString>(QStringLiteral("c%1").arg(rng.bounded(clientCount))))
                .set(LocalFollowupsTable::screenshotId, std::optional<QString>(QStringLiteral("s%1").arg(i * 2)))
                .set(LocalFollowupsTable::summary,
                     std::optional<QString>(risk ? QStringLiteral("客户担心交期，需要再确认") : QStringLiteral("聊了报价和样品")))
                .set(LocalFollowupsTable::needsJson, QStringLiteral(R"(["样品","报价单"])"))
                .set(LocalFollowupsTable::amount, std::optional<QString>(QStringLiteral("5万")))
                .set(LocalFollowupsTable::nextAction, std::optional<QString>(QStringLiteral("周五前回电")))
                .set(LocalFollowupsTable::salesStage, std::optional<QString>(QStringLiteral("proposing")))
                .set(LocalFollowupsTable::createdAt, now.addSeconds(-qint64(rng.bounded(180 * 86400))));
            s.insert(f);
        }
    };
    (void)bench::await(runSeed(fx.db(), work));
}

// ---------------------------------------------------------------- floor

struct PlainEntry
{
    std::string summary, amount, nextAction, notes, needs;
    // Seconds since the epoch, as read from the database; multiplied by 1000 where milliseconds
    // are needed.
    qint64 at = 0;
};
struct PlainCard
{
    // The name stays empty until the second query has run; the id is what cards are grouped by.
    std::string company, name;
    std::vector<PlainEntry> entries;
    qint64 latest = 0;
};
struct PlainDay
{
    // The local date as text, starting with year and month, so that comparing keys as strings also
    // orders the days.
    std::string key;
    std::vector<PlainCard> cards;
};

// Turns an SQL NULL into an empty string. The text is copied because SQLite's pointer is valid
// only until the next step or the finalize.
std::string text(sqlite3_stmt *st, int column)
{
    const auto *p = sqlite3_column_text(st, column);
    return p ? std::string(reinterpret_cast<const char *>(p)) : std::string();
}

// Runs two statements, follow-ups and then client names, and groups the rows by local day and
// company. Days come out newest first, cards within a day by company id, and entries within a card
// newest first.
std::vector<PlainDay> floorTimeline(sqlite3 *db, qint64 since, const std::string &keyword, bool risk)
{
    std::string sql = "SELECT company_id, summary, amount, next_action, notes, needs_json, screenshot_id, "
                      "COALESCE(updated_at, created_at) FROM local_followups WHERE company_id IS NOT NULL AND "
                      "summary IS NOT NULL AND summary IS NOT '' AND COALESCE(updated_at, created_at) >= ?1";
    if (!keyword.empty()) {
        // As the product states it: the escape clause only when the term needs escaping.
        const std::string like = keyword.find_first_of("%_\\") == std::string::npos ? " LIKE ?2" : " LIKE ?2 ESCAPE '\\'";
        // One bound value serves all five conditions, since ?2 may be repeated. A follow-up
        // matches by its own three texts, by its client's name or by the recognised text of its
        // screenshot.
        sql += " AND (summary" + like + " OR next_action" + like + " OR notes" + like + " OR company_id IN (SELECT id FROM "
               "local_clients WHERE name" + like + ") OR screenshot_id IN (SELECT screenshot_id FROM local_pending_items "
               "WHERE raw_text" + like + "))";
    }
    if (risk) {
        sql += " AND (";
        bool first = true;
        // Each word is tested against three columns and everything is joined with OR, so two words
        // give six conditions and one hit is enough. The flag leaves out the OR before the very
        // first condition.
        for (const QString &word : concernWords()) {
            const std::string w = "'%" + word.toStdString() + "%'";
            for (const char *column : {"notes", "summary", "next_action"}) {
                sql += (first ? "" : " OR ") + std::string(column) + " LIKE " + w;
                first = false;
            }
        }
        sql += ")";
    }
    // The order carries through the grouping: rows are appended as they arrive, so the first entry
    // of a card is its newest, which the month digest relies on.
    sql += " ORDER BY COALESCE(updated_at, created_at) DESC";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, since);
    const std::string pattern = "%" + keyword + "%";
    if (!keyword.empty())
        sqlite3_bind_text(st, 2, pattern.c_str(), -1, SQLITE_TRANSIENT);
    // std::greater puts the latest date first; the inner map keeps its default order by id.
    std::map<std::string, std::map<std::string, PlainCard>, std::greater<>> days;
    std::map<std::string, std::string> names;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Column 0 is the company and is read separately, column 6 is the screenshot id and is not
        // kept, and column 7 is the time.
        PlainEntry e{text(st, 1), text(st, 2), text(st, 3), text(st, 4), text(st, 5), sqlite3_column_int64(st, 7)};
        const std::string company = text(st, 0);
        // Collects each company once; emplace leaves an existing key alone, so repeated rows do no
        // harm.
        names.emplace(company, std::string());
        // The day is taken in local time, so an entry shortly after midnight belongs to the new
        // local day even if the UTC date is still the old one.
        const QString key = localDateKey(DateTime::fromMillisecondsSinceEpoch(e.at * 1000));
        PlainCard &card = days[key.toStdString()][company];
        card.company = company;
        card.latest = std::max(card.latest, e.at);
        card.entries.push_back(std::move(e));
    }
    sqlite3_finalize(st);
    // Reads all clients and keeps the names that are wanted. A company without a client row keeps
    // its empty name.
    sqlite3_prepare_v2(db, "SELECT id, name FROM local_clients", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto it = names.find(text(st, 0));
        if (it != names.end())
            it->second = text(st, 1);
    }
    sqlite3_finalize(st);
    std::vector<PlainDay> out;
    // Empties the map into vectors by moving the cards, so the entries' texts are not copied
    // again. The map is not used after this loop.
    for (auto &[key, cards] : days) {
        PlainDay d{key, {}};
        for (auto &[id, card] : cards) {
            card.name = names[id];
            d.cards.push_back(std::move(card));
        }
        out.push_back(std::move(d));
    }
    return out;
}

// Merges the cards of a company across the days of a month, then builds a digest of the newest
// month. The list must not be empty, because the first month is read without a check.
size_t floorMonths(const std::vector<PlainDay> &days)
{
    std::map<std::string, std::map<std::string, PlainCard>, std::greater<>> months;
    for (const PlainDay &d : days)
        for (const PlainCard &c : d.cards) {
            // The first seven characters of the key are year and month, so 2025-03-17 and
            // 2025-03-02 both land in 2025-03.
            PlainCard &m = months[d.key.substr(0, 7)][c.company];
            // Copied, not moved, because the same days are grouped again in the next round. Days
            // arrive newest first, so front() is the company's latest entry of the month.
            m.entries.insert(m.entries.end(), c.entries.begin(), c.entries.end());
        }
    std::string digest;
    for (const auto &[id, card] : months.begin()->second)
        digest += "公司：" + card.name + "\n摘要：" + card.entries.front().summary + "\n\n";
    // Depends on the grouping and on the digest, so neither can be dropped as unused.
    return months.size() + digest.size();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("CORVANA_TEST_MODE", "1");
    QCoreApplication app(argc, argv);
    SyncFixture fx;
    seed(fx);
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(LocalDatabase::filePathFor(fx.db()->tenantKey()).toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                    nullptr);
    // Fixed once for all floor runs; the product gets the same span as a number of days in its
    // request.
    const qint64 since = timelineSince(180, DateTime::now()).secondsSinceEpoch();

    struct Case
    {
        const char *name;
        QString keyword;
        bool risk;
    };
    // Filled by the case without keyword and risk filter, and later used as input for the month
    // grouping.
    std::vector<TimelineDay> monthDays;
    for (const Case &c : {Case{"timeline 180 days", {}, false}, Case{"timeline keyword 华", QStringLiteral("华"), false},
                          Case{"timeline 风险", {}, true}}) {
        std::vector<double> product, floor;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            const auto plain = floorTimeline(raw, since, c.keyword.toStdString(), c.risk);
            floor.push_back(ms(t));
            TimelineDailyRequest request;
            request.days = 180;
            request.keyword = c.keyword;
            request.filterRisk = c.risk;
            t.restart();
            auto days = bench::await(localTimelineDaily(fx.db(), request));
            product.push_back(ms(t));
            // Compares only whether both sides found anything, outside the timed part; a
            // difference is printed and the run goes on.
            if (!days || (plain.empty() != days->empty()))
                std::printf("mismatch in %s\n", c.name);
            if (c.keyword.isEmpty() && !c.risk && days)
                monthDays = *days;
        }
        report(c.name, bench::median(product), bench::median(floor));
    }
    // Loaded again outside the clock, so the last comparison measures grouping alone and not the
    // query.
    const auto plain = floorTimeline(raw, since, {}, false);
    std::vector<double> product, floor;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // The volatile store makes the result count as used, so the call is not optimised away.
        volatile size_t sink = floorMonths(plain);
        (void)sink;
        floor.push_back(ms(t));
        t.restart();
        const auto months = groupDaysByMonth(monthDays);
        // Needs at least one month, so the unfiltered case above must have returned days.
        const auto digest = periodDigest(months.front());
        product.push_back(ms(t));
        if (!digest)
            std::printf("no digest\n");
    }
    report("groupDaysByMonth + periodDigest", bench::median(product), bench::median(floor));
    sqlite3_close(raw);
    return 0;
}
