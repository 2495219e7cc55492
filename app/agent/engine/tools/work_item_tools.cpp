/*
 * Answers the model's questions about follow-ups, reminders, actions, pending items and contracts,
 * and gives the daily brief. The database tools share one path: read the arguments, describe the
 * reads as a job over a LocalDbSession, await it through readValue, then format the returned plain
 * values. Counts and rows that belong together are read in the same job. Jobs capture by value, as
 * they are moved into the database call. Some tools reply in the JSON envelope, others in plain
 * text; the last three only build a text and never read the database.
 */
#include "app/agent/engine/tools/read_tools.h"
#include "app/agent/engine/tools/tool_shared.h"

#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/deals/sales_action.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <vector>

namespace corvana {

namespace {

using T = LocalClientsTable;
using F = LocalFollowupsTable;
using A = LocalSalesActionsTable;
using P = LocalPendingItemsTable;
using C = LocalContractsTable;

// An empty text counts as missing, but a text of spaces counts as filled.
QString filledOr(const std::optional<QString> &value, const QString &fallback)
{
    return value && !value->isEmpty() ? *value : fallback;
}

} // namespace

QCoro::Task<QString> getFollowupsTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    // An empty id means follow-ups of all clients; an id that is no text raises ToolArgumentError.
    const QString clientId = textArg(args, "client_id").value_or(QString());
    const int limit = clampedIntArg(args, "limit", 20, 1, 50);
    // The rows the repository lists, but only the six fields the tool shows:
    // the attachments and thumbnails it would add cost more than the rows.
    std::function<std::vector<Followup>(LocalDbSession &)> job = [clientId, limit](LocalDbSession &s) {
        LocalQuery q = recentFollowupsQuery(limit);
        if (!clientId.isEmpty()) {
            // A default-made list query supplies the project settings, so the tool follows the
            // same defaults as that type.
            const FollowupListQuery listed;
            q = followupsOfCompanyQuery(clientId, listed.projectId, listed.includeWithoutProject);
            // The company query replaces the recent one along with its limit, so the limit has to
            // be set again.
            q.limit(limit);
        }
        // The order of this list is the column number used below: 0 is the id, 4 the creation
        // time, 5 the next action. Change both together.
        const LocalCells cells = s.selectCells(q, {F::id.index, F::companyId.index, F::customerId.index,
                                                   F::summary.index, F::createdAt.index, F::nextAction.index});
        std::vector<Followup> rows;
        rows.reserve(size_t(cells.rowCount()));
        for (qsizetype r = 0; r < cells.rowCount(); ++r) {
            Followup f;
            f.id = cells.text(r, 0).value_or(QString());
            f.companyId = cells.text(r, 1);
            f.customerId = cells.text(r, 2);
            f.summary = cells.text(r, 3);
            // The cell is a variant, so the time is taken only when it holds a DateTime; otherwise
            // createdAt keeps its default.
            if (const LocalValue at = cells.value(r, 4); const auto *time = std::get_if<DateTime>(&at))
                f.createdAt = *time;
            f.nextAction = cells.text(r, 5);
            rows.push_back(std::move(f));
        }
        return rows;
    };
    auto reading = db->readValue<std::vector<Followup>>(std::move(job));
    const std::vector<Followup> followups = co_await reading;
    Json list = Json::array();
    list.get_ref<Json::array_t &>().reserve(followups.size());
    for (const auto &followup : followups)
        list.push_back(followupToolMap(followup));
    // This reply has no status envelope; without any follow-ups it is an empty list under the same
    // key.
    Json reply = Json::object();
    reply["followups"] = std::move(list);
    co_return toolJson(reply);
}

QCoro::Task<QString> listFollowupsAllTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    int limit = 20;
    if (const auto it = args.find("limit"); it != args.end() && !it->is_null()) {
        // Stricter than getFollowupsTool: there a limit of "5" as text is read as 5, here it
        // raises. Null counts as absent and gives 20.
        if (!it->is_number())
            throw ToolArgumentError("参数 limit 必须是数字");
        limit = toIntArg(*it, 20);
    }
    limit = std::clamp(limit, 1, 50);

    struct Recent
    {
        qint64 total = 0;
        std::vector<std::vector<std::optional<QString>>> summaries;
    };
    std::function<Recent(LocalDbSession &)> job = [limit](LocalDbSession &s) {
        Recent r;
        // Counting first lets an empty table skip the second read and get its own reply.
        r.total = s.count(F::def);
        if (r.total > 0)
            r.summaries = s.selectTextColumns(recentFollowupsQuery(limit), {F::summary.index});
        return r;
    };
    auto reading = db->readValue<Recent>(std::move(job));
    const Recent recent = co_await reading;
    if (recent.total == 0)
        co_return toolSuccess(QStringLiteral("暂无跟进记录。"));
    QString text = QStringLiteral("最近 ") + QString::number(recent.total) + QStringLiteral(" 条跟进记录：\n");
    for (const auto &row : recent.summaries) {
        // One column was selected, so front() is the summary. Blank summaries get no line.
        const QString summary = row.front().value_or(QString()).trimmed();
        if (!summary.isEmpty())
            text += QStringLiteral("· ") + summary + QLatin1Char('\n');
    }
    co_return toolSuccess(text);
}

QCoro::Task<QString> listFollowupRemindersTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    // The contains check must come first, because at() throws for a missing key. A value that
    // toIntArg can't read also gives 7.
    const int days = args.contains("within_days") ? toIntArg(args.at("within_days"), 7) : 7;
    const DateTime now = DateTime::now();
    // Calendar days: a horizon of "3 days" ends at the same wall time three dates on.
    const DateTime horizon = addCalendarDays(now, std::clamp(days, -36500, 36500));

    struct Due
    {
        std::vector<LocalFollowup> rows;
        QHash<QString, QString> names;
    };
    std::function<Due(LocalDbSession &)> job = [horizon](LocalDbSession &s) {
        Due d;
        d.rows = s.selectRows<F>(followupRemindersQuery(horizon, 50));
        // Names are fetched with one query over the distinct company ids instead of one query per
        // row; with no ids there is nothing to look up.
        QStringList ids;
        for (const auto &row : d.rows)
            if (const auto company = row.get(F::companyId))
                ids.append(*company);
        ids.removeDuplicates();
        if (!ids.isEmpty()) {
            LocalQuery clients = LocalQuery::of<T>();
            clients.setFilter(byIds(T::id.index, ids));
            for (const auto &pair : s.selectTextColumns(clients, {T::id.index, T::name.index}))
                d.names.insert(pair[0].value_or(QString()), pair[1].value_or(QString()));
        }
        return d;
    };
    auto reading = db->readValue<Due>(std::move(job));
    const Due due = co_await reading;

    QStringList overdue;
    QStringList upcoming;
    QSet<QString> seen;
    const QDate today = now.date();
    for (const auto &row : due.rows) {
        const auto company = row.get(F::companyId);
        const auto at = row.get(F::nextActionDate);
        // One line per company: the first row in query order wins and later ones are dropped, so
        // rows for A, A and B give two lines. Rows without a company or a date are skipped.
        if (!company || !at || seen.contains(*company))
            continue;
        seen.insert(*company);
        // contains tells a client missing from the table from one stored with an empty name; only
        // the missing one gets the placeholder.
        const QString client = due.names.contains(*company) ? due.names.value(*company) : QStringLiteral("（未知客户）");
        // Falls back from the next action to the summary, then to a fixed note.
        const QString step = filledOr(row.get(F::nextAction), filledOr(row.get(F::summary), QStringLiteral("（未写下一步）")));
        // Local time is needed because the day count and the printed month and day are calendar
        // values.
        const DateTime when = at->toLocal();
        // Whether it is late is decided by the exact instant, how late by dates. Due at 20:00 on
        // the 3rd and read at 08:00 on the 5th gives 2 days; due at 09:00 and read at 15:00 the
        // same day is overdue by 0 days.
        if (when < now) {
            // By the calendar: due yesterday evening is one day late this morning.
            const qint64 late = std::max<qint64>(0, when.date().daysTo(today));
            overdue.append(QStringLiteral("• ") + client + QStringLiteral(" — 已逾期 ") + QString::number(late)
                           + QStringLiteral("天：") + step);
        } else {
            upcoming.append(QStringLiteral("• ") + client + QStringLiteral(" — 即将到期 ") + QString::number(when.month())
                            + QStringLiteral("月") + QString::number(when.day()) + QStringLiteral("日：") + step);
        }
    }
    const QString dayText = QString::number(days);
    if (overdue.isEmpty() && upcoming.isEmpty())
        co_return QStringLiteral("未来 ") + dayText
            + QStringLiteral(" 天内（含逾期）没有待跟进提醒。可说「帮我给某某记一条跟进」并写上下一步行动日期。");
    // The numbers count companies, not follow-up rows. Overdue lines come first, and each group
    // keeps the order of the query.
    co_return QStringLiteral("待跟进提醒：逾期 ") + QString::number(overdue.size()) + QStringLiteral(" 家，") + dayText
        + QStringLiteral(" 天内到期 ") + QString::number(upcoming.size()) + QStringLiteral(" 家：\n")
        + (overdue + upcoming).join(QLatin1Char('\n'));
}

QCoro::Task<QString> listTodayActionsTool(std::shared_ptr<LocalDatabase> db, Json)
{
    // Taken once and used for the queries and the due texts alike, so an action can't be counted
    // as upcoming and then be worded as overdue.
    const DateTime now = DateTime::now();
    // A rolling 24 hours and not the end of the day: asked at 15:00, it reaches to 15:00 tomorrow.
    const DateTime soon = now.addSeconds(24 * 3600);
    struct Today
    {
        qint64 total = 0;
        qint64 overdue = 0;
        std::vector<LocalSalesAction> shown; // overdue first, at most 10
    };
    // Counted and ordered in the database: only the ten shown rows are read.
    std::function<Today(LocalDbSession &)> job = [now, soon](LocalDbSession &s) {
        Today t;
        const LocalQuery late = overdueOpenActionsQuery(soon, now, 10);
        t.total = s.count(A::def, openActionsPredicate(soon));
        // Uses the filter of the query that also fetches the rows, so the number and the lines
        // share one meaning of overdue.
        t.overdue = s.count(A::def, late.filter());
        t.shown = s.selectRows<A>(late);
        // Later actions only fill the places left: with 4 overdue rows up to 6 more are read, with
        // 10 the second query is skipped.
        if (t.shown.size() < 10) {
            auto later = s.selectRows<A>(laterOpenActionsQuery(soon, now, qint64(10 - t.shown.size())));
            std::move(later.begin(), later.end(), std::back_inserter(t.shown));
        }
        return t;
    };
    auto reading = db->readValue<Today>(std::move(job));
    const Today today = co_await reading;
    if (today.total == 0)
        co_return QStringLiteral("今天没有待执行的行动。可以说「帮我记一条明天下午拜访某某」来创建。");

    const QString n = QString::number(today.total);
    QString text = today.overdue == 0 ? QStringLiteral("今日行动（共 ") + n + QStringLiteral(" 条）：\n")
                                      : QStringLiteral("今日行动（共 ") + n + QStringLiteral(" 条，其中逾期 ")
            + QString::number(today.overdue) + QStringLiteral(" 条）：\n");
    for (const auto &a : today.shown) {
        // The client name and the due text are left out when missing; the action type is always
        // there, so the brackets are never empty.
        QStringList parts;
        if (const auto client = a.get(A::clientNameSnapshot); client && !client->isEmpty())
            parts.append(*client);
        parts.append(salesActionTypeLabel(a.get(A::actionType)));
        if (const auto due = a.get(A::dueAt))
            parts.append(actionDueText(*due, now));
        text += QStringLiteral("· ") + a.get(A::title) + QStringLiteral("（") + parts.join(QStringLiteral(" · "))
            + QStringLiteral("）\n");
    }
    co_return text;
}

QCoro::Task<QString> listPendingItemsTool(std::shared_ptr<LocalDatabase> db, Json)
{
    struct Pending
    {
        qint64 total = 0;
        std::vector<LocalPendingItem> rows;
    };
    std::function<Pending(LocalDbSession &)> job = [](LocalDbSession &s) {
        const QString pending = QStringLiteral("pending");
        Pending p;
        // The total covers all pending items while the rows stop at ten: with 23 pending, the
        // heading says 23 and ten lines follow.
        p.total = s.count(P::def, LocalFilter().where(P::status, CompareOp::equal, pending));
        if (p.total > 0)
            p.rows = s.selectRows<P>(pendingItemsInTableOrderQuery(pending, 10));
        return p;
    };
    auto reading = db->readValue<Pending>(std::move(job));
    const Pending pending = co_await reading;
    if (pending.total == 0)
        co_return toolSuccess(QStringLiteral("当前没有待确认项。"));
    QString text = QStringLiteral("共 ") + QString::number(pending.total) + QStringLiteral(" 条待确认：\n");
    for (const auto &row : pending.rows)
        text += QStringLiteral("· ") + row.get(P::company).value_or(QStringLiteral("未知")) + QStringLiteral(" · ")
            + row.get(P::customerName).value_or(QString()) + QStringLiteral(" · ") + row.get(P::status) + QLatin1Char('\n');
    co_return toolSuccess(text);
}

QCoro::Task<QString> listContractsTool(std::shared_ptr<LocalDatabase> db, Json)
{
    struct Contracts
    {
        qint64 total = 0;
        std::vector<LocalContract> rows;
    };
    std::function<Contracts(LocalDbSession &)> job = [](LocalDbSession &s) {
        Contracts c;
        // Same pattern as the pending items: the total is for the whole table and at most ten
        // contracts are listed.
        c.total = s.count(C::def);
        if (c.total > 0)
            c.rows = s.selectRows<C>(contractsInTableOrderQuery(10));
        return c;
    };
    auto reading = db->readValue<Contracts>(std::move(job));
    const Contracts contracts = co_await reading;
    if (contracts.total == 0)
        co_return toolSuccess(QStringLiteral("暂无合同记录。"));
    QString text = QStringLiteral("共 ") + QString::number(contracts.total) + QStringLiteral(" 份合同：\n");
    // The amount is stored as text and printed unchanged; a missing one reads 未填.
    for (const auto &row : contracts.rows)
        text += QStringLiteral("· ") + row.get(C::title) + QStringLiteral(" · 金额 ")
            + row.get(C::amount).value_or(QStringLiteral("未填")) + QStringLiteral(" · 状态 ") + row.get(C::status)
            + QLatin1Char('\n');
    co_return toolSuccess(text);
}

QCoro::Task<QString> getDailyBriefTool(std::shared_ptr<LocalDatabase> db, Json)
{
    const DateTime now = DateTime::now();
    const QDate date = now.date();
    // Two different bounds: new clients and follow-ups count from local midnight, while quiet
    // clients are measured from this same clock time seven dates ago.
    const DateTime today = DateTime::local(date.year(), date.month(), date.day());
    const DateTime stale = addCalendarDays(now, -7);

    struct Brief
    {
        qint64 clients = 0;
        qint64 followups = 0;
        QStringList quiet;
    };
    std::function<Brief(LocalDbSession &)> job = [today, stale](LocalDbSession &s) {
        Brief b;
        b.clients = s.count(T::def, LocalFilter().where(T::createdAt, CompareOp::greaterOrEqual, today));
        b.followups = s.count(F::def, LocalFilter().where(F::createdAt, CompareOp::greaterOrEqual, today));
        // At most three names are read, and the brief's number is the size of this list, so it
        // never exceeds 3.
        b.quiet = s.selectTexts(quietClientsQuery(stale, 3), T::name.index);
        return b;
    };
    auto reading = db->readValue<Brief>(std::move(job));
    const Brief brief = co_await reading;

    QStringList lines;
    // One count above zero is enough for the line, so the other may be shown as 0.
    if (brief.clients > 0 || brief.followups > 0)
        lines.append(QStringLiteral("今日新增客户 ") + QString::number(brief.clients) + QStringLiteral(" 家，跟进 ")
                     + QString::number(brief.followups) + QStringLiteral(" 条"));
    if (!brief.quiet.isEmpty())
        lines.append(QStringLiteral("建议跟进 ") + QString::number(brief.quiet.size()) + QStringLiteral(" 家：")
                     + brief.quiet.join(QStringLiteral("、")));
    // Added before the bullets are set, so that the fallback line gets one as well.
    if (lines.isEmpty())
        lines.append(QStringLiteral("暂无紧急待办，可截图识别或使用下方指令开始"));
    for (auto &line : lines)
        line.prepend(QStringLiteral("• "));
    co_return QStringLiteral("今日销售简报：\n") + lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> navigateToTool(std::shared_ptr<LocalDatabase>, Json args)
{
    const QString target = trimmedTextArg(args, "target");
    if (target.isEmpty())
        co_return toolError(QStringLiteral("缺少导航目标"));
    // Opens no page itself; the reply only tells the model to point the user to the navigation
    // entry, with the target repeated as given.
    co_return toolSuccess(QStringLiteral("请引导用户点击左侧导航「") + target + QStringLiteral("」打开对应页面。"));
}

QCoro::Task<QString> helpTool(std::shared_ptr<LocalDatabase>, Json)
{
    co_return toolSuccess(QStringLiteral(
        "我可以帮您：查客户/搜客户/看跟进/销售统计/销售漏斗/今日简报/待确认项/合同列表/记跟进/建客户/保存战报/修改阶段/创建行动/联网搜索。直接说出您的需求即可。"));
}

QCoro::Task<QString> cannotDoTool(std::shared_ptr<LocalDatabase>, Json args)
{
    QString what = trimmedTextArg(args, "what");
    // textArg is asked again because the trimmed text is empty both for a missing and for a blank
    // argument; only a missing or null one gets the general wording.
    if (!textArg(args, "what"))
        what = QStringLiteral("该操作");
    // Sent as a success although it declines the request, so the model gets a finished answer to
    // pass on and not a failed call.
    co_return toolSuccess(QStringLiteral("抱歉，") + what
                          + QStringLiteral(" 暂不支持。我目前可以帮您查询客户/跟进/统计/合同/待确认，以及记录跟进/新建客户/保存战报等。"));
}

} // namespace corvana
