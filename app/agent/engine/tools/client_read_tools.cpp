/*
 * Answers the agent's read-only questions about clients, contacts, the sales funnel and statistics
 * from the local database. A tool reads its arguments, fetches through a repository or a job
 * handed to readValue, and words the reply once the data is back. Jobs capture their inputs by
 * value and return plain values, so nothing of the session is used after the await. The summary
 * and project tools find their client through lookUpClient, which builds on findLocalClientIn.
 * Replies come as bare text, as a success or error envelope, or as JSON, depending on the tool.
 */
#include "app/agent/engine/tools/read_tools.h"
#include "app/agent/engine/tools/tool_shared.h"

#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/contacts/record/contact.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_query.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace corvana {

namespace {

using T = LocalClientsTable;
using F = LocalFollowupsTable;

const QString &noClientsText()
{
    static const QString text = QStringLiteral("您当前还没有客户记录。可以通过截图识别或手动添加客户。");
    return text;
}

// Begins with a full stop because it is appended directly to a list of names.
const QString &pickOneText()
{
    static const QString text = QStringLiteral("。告诉我全称或点选一家可看概况。");
    return text;
}

QString shownNames(const std::vector<Client> &clients)
{
    QStringList names;
    for (const auto &client : clients)
        names.append(clientNameWithIndustry(client));
    return names.join(QStringLiteral("、"));
}

// Any value that is not text, a null included, becomes an empty string, which groupedCounts then
// treats as absent.
QString textOrEmpty(const LocalValue &value)
{
    const auto *text = std::get_if<QString>(&value);
    return text ? *text : QString();
}

// Values of one column with their counts, a missing or empty value under
// `absent`; the largest group first, equal counts in the value order.
std::vector<std::pair<QString, qint64>> groupedCounts(LocalDbSession &s, int column, const QString &absent)
{
    std::vector<std::pair<QString, qint64>> groups;
    qint64 absentCount = 0;
    for (const auto &[value, n] : s.groupCounts(T::def, {}, column)) {
        const QString text = textOrEmpty(value);
        // Null and empty values may arrive as two groups; their counts are added up here.
        if (text.isEmpty())
            absentCount += n;
        else
            groups.emplace_back(text, n);
    }
    if (absentCount > 0) {
        // The label may also be a stored value. With "initial" stored on 3 rows, null on 2 and
        // empty on 1, the result is one "initial" group of 6, not two groups of the same name.
        auto at = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == absent; });
        if (at == groups.end())
            groups.emplace_back(absent, absentCount);
        else
            at->second += absentCount;
    }
    // Has to be stable, so that equal counts keep the order groupCounts delivered. An absent group
    // added above stands last and so follows the groups it ties with.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return groups;
}

QString topFive(const std::vector<std::pair<QString, qint64>> &groups)
{
    QStringList parts;
    // Relies on the groups being sorted already; fewer than five give a shorter list, none an
    // empty text.
    for (size_t i = 0; i < groups.size() && i < 5; ++i)
        parts.append(groups[i].first + QLatin1Char(' ') + QString::number(groups[i].second));
    return parts.join(QStringLiteral("、"));
}

// An empty string is treated like a missing value.
QString orAbsent(const std::optional<QString> &value, const QString &absent)
{
    return value && !value->isEmpty() ? *value : absent;
}

// A client without a stage is shown as "initial", the same label the funnel counts it under.
QString stageOf(const LocalClient &row)
{
    return stageDisplayLabel(orAbsent(row.get(T::defaultProjectStage), QStringLiteral("initial")));
}

// After lookUpClient one of the two is filled: the client, or the ready-made error.
struct ClientLookup
{
    std::optional<LocalClient> client{};
    QString error{}; // the error envelope when there is no client
};

} // namespace

// Tries the key as an id, then as an exact name, then as an overlapping name, and stops at the
// first hit. The order matters: a loose match must not win over an exact one.
QCoro::Task<std::optional<LocalClient>> findLocalClientIn(std::shared_ptr<LocalDatabase> db, QString key)
{
    // The three lookups share one job, so a key that misses as an id costs no further trip to the
    // database.
    std::function<std::optional<LocalClient>(LocalDbSession &)> job = [key](LocalDbSession &s) -> std::optional<LocalClient> {
        if (key.trimmed().isEmpty())
            return std::nullopt;
        if (auto byIdRow = s.rowById<T>(key))
            return byIdRow;
        // When several clients carry the same name, the first row of the query is taken.
        auto exact = s.selectRows<T>(clientByExactNameQuery(key));
        if (!exact.empty())
            return std::move(exact.front());
        // A loose match counts only when it is the sole one. With two candidates the result is
        // empty rather than a guess between them.
        auto near = s.selectRows<T>(clientsOverlappingNameQuery(key, 2));
        if (near.size() == 1)
            return std::move(near.front());
        return std::nullopt;
    };
    auto reading = db->readValue<std::optional<LocalClient>>(std::move(job));
    co_return co_await reading;
}

namespace {

// The client that the lookup key of the arguments names.
QCoro::Task<ClientLookup> lookUpClient(std::shared_ptr<LocalDatabase> db, Json args)
{
    ClientLookup out;
    const QString key = clientLookupKey(args);
    // Told apart from an unknown client, so the model learns that an argument is missing.
    if (key.isEmpty()) {
        out.error = toolError(QStringLiteral("缺少客户名或 client_id"));
        co_return out;
    }
    out.client = co_await findLocalClientIn(db, key);
    // Also reached when a loose name fits several clients, as the lookup reports that as no
    // client.
    if (!out.client)
        out.error = toolError(QStringLiteral("未找到客户「") + key + QStringLiteral("」"));
    co_return out;
}

} // namespace

QCoro::Task<QString> searchClientsTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    const QString q = trimmedTextArg(args, "query");
    const QString ind = trimmedTextArg(args, "industry");
    ClientQuery query;
    query.offset = 0;
    // Ten when not given, and kept between 1 and 50.
    query.limit = clampedIntArg(args, "limit", 10, 1, 50);
    // Left unset for a blank query, so that the search does not narrow the list.
    if (!q.isEmpty())
        query.search = q;
    query.cities = textArg(args, "city");
    query.levels = textArg(args, "level");
    // In the database: the newest rows may hold no match while older ones do.
    if (!ind.isEmpty())
        query.filters.insert(QStringLiteral("filter_industry_contains"), ind);
    LocalClientRepo repo(db);
    const ClientPage page = co_await repo.list(query);
    const QString list = shownNames(page.items);
    // The number of names shown, which `limit` bounds. The reply without query and industry quotes
    // page.total instead.
    const auto count = QString::number(page.items.size());

    // When both a query and an industry are given, both narrow the list, but the wording follows
    // the query.
    if (!q.isEmpty()) {
        if (page.items.empty())
            co_return QStringLiteral("未找到名称包含「") + q + QStringLiteral("」的客户。可以说全称再试，或先截图识别建档。");
        if (page.items.size() == 1)
            co_return QStringLiteral("找到 1 家客户：") + list + QStringLiteral("。可以说「") + page.items.front().name
                + QStringLiteral("概况」或「查一下详细情况」。");
        co_return QStringLiteral("找到 ") + count + QStringLiteral(" 家客户：") + list + pickOneText();
    }
    if (ind.isEmpty()) {
        if (page.items.empty())
            co_return noClientsText();
        co_return QStringLiteral("共有 ") + QString::number(page.total) + QStringLiteral(" 家客户：") + list + pickOneText();
    }
    const QString label = QStringLiteral("「") + ind + QStringLiteral("」行业的");
    if (page.items.empty())
        co_return QStringLiteral("没有找到") + label + QStringLiteral(" 客户。可调整行业筛选或先截图识别建档。");
    co_return label + QStringLiteral(" 客户共 ") + count + QStringLiteral(" 家：") + list + pickOneText();
}

QCoro::Task<QString> listClientsTool(std::shared_ptr<LocalDatabase> db, Json)
{
    ClientQuery query;
    query.offset = 0;
    // Bounds the names, while the reply quotes page.total, so the number given can be larger than
    // the list that follows.
    query.limit = 50;
    LocalClientRepo repo(db);
    const ClientPage page = co_await repo.list(query);
    if (page.items.empty())
        co_return noClientsText();
    QStringList names;
    for (const auto &client : page.items)
        names.append(client.name);
    co_return QStringLiteral("共有 ") + QString::number(page.total) + QStringLiteral(" 家客户：")
        + names.join(QStringLiteral("、")) + QStringLiteral("。");
}

QCoro::Task<QString> getClientDetailTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    // Takes an id and nothing else; names are not looked up here. A missing id skips the database
    // and ends in the same reply as an unknown one, with an empty client_id.
    const QString id = textArg(args, "client_id").value_or(QString());
    std::vector<Client> found;
    if (!id.isEmpty()) {
        // By ids: the record then carries its contacts' short list.
        LocalClientRepo repo(db);
        const QStringList ids(id);
        found = co_await repo.listByIds(ids);
    }
    Json reply = Json::object();
    if (found.empty()) {
        reply["error"] = "client not found";
        reply["client_id"] = json::toStd(id);
    } else {
        reply["client"] = clientToolMap(found.front());
    }
    co_return toolJson(reply);
}

QCoro::Task<QString> getClientSummaryTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    auto looking = lookUpClient(db, args);
    const ClientLookup lookup = co_await looking;
    // The error is already an envelope and is returned as it stands.
    if (!lookup.client)
        co_return lookup.error;
    // Points into `lookup`, which lives in the coroutine frame and so stays valid across the next
    // co_await.
    const LocalClient *client = &*lookup.client;

    struct Activity
    {
        qint64 count = 0;
        QString latest;
    };
    // Copied out of the row so that the job owns its input.
    const QString clientId = client->get(T::id);
    std::function<Activity(LocalDbSession &)> job = [clientId](LocalDbSession &s) {
        Activity a;
        // The count and the latest entry come from the same job, so the summary needs one read
        // after the lookup.
        a.count = s.count(F::def, followupsOfCompanyPredicate(clientId));
        LocalQuery newest = followupsOfCompanyQuery(clientId, std::nullopt, false);
        newest.limit(1);
        const auto rows = s.selectTextColumns(newest, {F::summary.index});
        // One column was asked for, so the inner front() is the summary. No row and a null summary
        // both leave the text empty, and the line about recent activity is then left out.
        if (!rows.empty())
            a.latest = rows.front().front().value_or(QString());
        return a;
    };
    auto reading = db->readValue<Activity>(std::move(job));
    const Activity activity = co_await reading;

    const QChar lf = QLatin1Char('\n');
    QString text = QStringLiteral("「") + client->get(T::name) + QStringLiteral("」概况：") + lf;
    text += QStringLiteral("阶段 ") + stageOf(*client) + QStringLiteral(" · ")
        + orAbsent(client->get(T::industry), QStringLiteral("未知行业")) + QStringLiteral(" · ")
        + orAbsent(client->get(T::city), QStringLiteral("未知城市")) + lf;
    text += QStringLiteral("共 ") + QString::number(activity.count) + QStringLiteral(" 条跟进。") + lf;
    if (!activity.latest.isEmpty())
        text += QStringLiteral("最近动态：") + activity.latest + lf;
    text += QStringLiteral("完整跟进可说「查看跟进记录」。") + lf;
    co_return toolSuccess(text);
}

QCoro::Task<QString> getClientProjectsTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    auto looking = lookUpClient(db, args);
    const ClientLookup lookup = co_await looking;
    if (!lookup.client)
        co_return lookup.error;
    const LocalClient *client = &*lookup.client;
    const QString name = client->get(T::name);
    // The project is stored in the client's own row, so there is one or none; that is why the
    // reply below can state a fixed count of 1.
    if (client->get(T::defaultProjectId).value_or(QString()).isEmpty())
        co_return toolSuccess(QStringLiteral("「") + name + QStringLiteral("」暂无商机记录。"));
    co_return toolSuccess(QStringLiteral("「") + name + QStringLiteral("」商机（1 个）：默认商机 · 阶段 ") + stageOf(*client)
                          + QStringLiteral("。"));
}

QCoro::Task<QString> countClientsTool(std::shared_ptr<LocalDatabase> db, Json)
{
    struct Counts
    {
        qint64 total = 0;
        std::vector<std::pair<QString, qint64>> industries;
        std::vector<std::pair<QString, qint64>> cities;
    };
    std::function<Counts(LocalDbSession &)> job = [](LocalDbSession &s) {
        Counts c;
        c.total = s.count(T::def);
        // An empty table needs no grouping, as the reply then gives just the total.
        if (c.total > 0) {
            // Clients without an industry or a city form a group of their own and can appear among
            // the top five.
            c.industries = groupedCounts(s, T::industry.index, QStringLiteral("未分类"));
            c.cities = groupedCounts(s, T::city.index, QStringLiteral("未知"));
        }
        return c;
    };
    auto reading = db->readValue<Counts>(std::move(job));
    const Counts counts = co_await reading;
    if (counts.total == 0)
        co_return toolSuccess(QStringLiteral("您当前共有 0 个客户。"));
    QString text = QStringLiteral("您当前共有 ") + QString::number(counts.total) + QStringLiteral(" 个客户。");
    // Reads like "制造 12、零售 7", the largest group first.
    text += QStringLiteral("行业分布（前5）：") + topFive(counts.industries) + QStringLiteral("。\n");
    text += QStringLiteral("城市分布（前5）：") + topFive(counts.cities) + QStringLiteral("。\n");
    co_return toolSuccess(text);
}

QCoro::Task<QString> getSalesFunnelTool(std::shared_ptr<LocalDatabase> db, Json)
{
    struct Funnel
    {
        qint64 total = 0;
        std::vector<std::pair<QString, qint64>> stages;
    };
    std::function<Funnel(LocalDbSession &)> job = [](LocalDbSession &s) {
        Funnel f;
        f.total = s.count(T::def);
        // Blank stages are counted as "initial", which matches what stageOf shows for a single
        // client.
        if (f.total > 0)
            f.stages = groupedCounts(s, T::defaultProjectStage.index, QStringLiteral("initial"));
        return f;
    };
    auto reading = db->readValue<Funnel>(std::move(job));
    const Funnel funnel = co_await reading;
    // Returning here also keeps a zero total out of the percentage division below.
    if (funnel.total == 0)
        co_return toolSuccess(QStringLiteral("当前漏斗无数据（0 个客户）。"));
    QString text = QStringLiteral("销售漏斗（共 ") + QString::number(funnel.total) + QStringLiteral(" 个进行中）：\n");
    // Walks the fixed stage order, not the groups, so stages without clients appear with 0. A
    // stored stage outside that order gets no line but is part of the total, so the percentages
    // can add up to less than 100.
    for (const QString &stage : salesStageOrder()) {
        qint64 n = 0;
        for (const auto &[key, count] : funnel.stages)
            if (key == stage)
                n = count;
        // With 3 of 8 clients in a stage the line ends in "3 (37.5%)".
        text += QStringLiteral("· ") + stageDisplayLabel(stage) + QStringLiteral(": ") + QString::number(n)
            + QStringLiteral(" (") + QString::number(double(n) * 100.0 / double(funnel.total), 'f', 1)
            + QStringLiteral("%)\n");
    }
    co_return toolSuccess(text);
}

QCoro::Task<QString> getSalesStatsTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    const QString period = textArg(args, "period").value_or(QStringLiteral("month"));
    // "week" is 7 days and "quarter" 90; any other text, "month" included, is 30.
    const int days = period == QStringLiteral("week") ? 7 : period == QStringLiteral("quarter") ? 90 : 30;
    const DateTime since = addCalendarDays(DateTime::now(), -days);

    struct Stats
    {
        qint64 total = 0;
        qint64 newer = 0;
        std::vector<std::pair<QString, qint64>> levels;
    };
    // Counted over every client: a cap would undercount a large space.
    std::function<Stats(LocalDbSession &)> job = [since](LocalDbSession &s) {
        Stats st;
        st.total = s.count(T::def);
        // The bound is inclusive and slides with the current time; it does not start at the
        // beginning of a calendar week or month.
        st.newer = s.count(T::def, LocalFilter().where(T::createdAt, CompareOp::greaterOrEqual, since));
        // Levels cover all clients, not just those new in the period. An empty table yields no
        // groups and needs no special case.
        st.levels = groupedCounts(s, T::customerLevel.index, QStringLiteral("unknown"));
        return st;
    };
    auto reading = db->readValue<Stats>(std::move(job));
    const Stats stats = co_await reading;
    LocalFollowupRepo followups(db);
    // A second read after the job, and a count over all time: the period narrows
    // new_clients_in_period alone.
    const qint64 totalFollowups = co_await followups.countAll();

    // Made as an object up front, so that it is {} rather than null without clients. The group
    // names are distinct, so no entry overwrites another.
    Json byLevel = Json::object();
    for (const auto &[level, n] : stats.levels)
        byLevel[json::toStd(level)] = n;
    Json inner = Json::object();
    inner["total_clients"] = stats.total;
    inner["new_clients_in_period"] = stats.newer;
    inner["total_followups"] = totalFollowups;
    inner["clients_by_level"] = std::move(byLevel);
    Json reply = Json::object();
    reply["period"] = json::toStd(period);
    reply["stats"] = std::move(inner);
    co_return toolJson(reply);
}

QCoro::Task<QString> searchContactsTool(std::shared_ptr<LocalDatabase> db, Json args)
{
    QString keyword = trimmedTextArg(args, "keyword");
    // "query" is accepted as a second name for the argument; "keyword" wins when both hold text.
    if (keyword.isEmpty())
        keyword = trimmedTextArg(args, "query");
    // Refused before the database is asked, so a blank keyword does not turn into a search.
    if (keyword.isEmpty())
        co_return toolError(QStringLiteral("缺少联系人关键词 keyword"));
    std::function<std::vector<LocalContact>(LocalDbSession &)> job = [keyword](LocalDbSession &s) {
        return s.selectRows<LocalContactsTable>(contactSearchQuery(keyword, 20));
    };
    auto reading = db->readValue<std::vector<LocalContact>>(std::move(job));
    const auto rows = co_await reading;
    // Made as an array up front, so that a search without a match returns [] and not null.
    Json contacts = Json::array();
    for (const auto &row : rows)
        contacts.push_back(contactFromRow(row).toJson());
    Json reply = Json::object();
    reply["contacts"] = std::move(contacts);
    co_return toolJson(reply);
}

} // namespace corvana
