/*
 * Runs a fixed set of read tools for a turn and words their raw replies for the user. Control
 * passes from run, which checks the tool name and the partner's permission, to executeTool, which
 * needs both a scope and an executor, and then to fastPathReplyText, which picks a formatter by
 * tool name. A formatter hands the reply back untouched when it can't find the shape it expects,
 * so error replies stay visible. resolveSemanticRoute stands beside this path and maps a
 * classified intent to a tool and its arguments. setScope must come before run, or the call ends
 * in the error text for a missing space.
 */
#include "app/agent/engine/routing/fast_path.h"

#include "app/agent/engine/tools/local_tool_executor.h"
#include "app/agent/engine/tools/react_tool_policy.h"
#include "app/agent/engine/tools/tool_shared.h"
#include "app/data/local_db/tenant_scope.h"

#include <QStringList>

namespace corvana {

namespace {

constexpr int shownFollowups = 10;

// A value of a tool reply as text; absent (or null) as the fallback.
QString textAt(const Json &object, const char *key, const QString &fallback = {})
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? fallback : json::textOf(*it);
}

// The reply as a JSON object; none for any other reply.
std::optional<Json> replyObject(const QString &reply)
{
    std::optional<Json> parsed = json::parse(reply);
    return parsed && parsed->is_object() ? parsed : std::nullopt;
}

// Unwraps the text only when status is "success" and data is non-empty:
// {"status":"success","data":"abc"} becomes abc. With another status or an empty data the whole
// reply is kept, so the reason for a failure isn't lost.
QString envelopeText(const QString &reply)
{
    const std::optional<Json> parsed = replyObject(reply);
    if (!parsed)
        return reply;
    const std::optional<QString> status = json::stringAt(*parsed, "status");
    const std::optional<QString> data = json::stringAt(*parsed, "data");
    return status == u"success" && data && !data->isEmpty() ? *data : reply;
}

// Entries are taken in the order the reply lists them; nothing is sorted here, so the word 最近 in
// the header relies on the tool's own order.
QString followupText(const QString &reply)
{
    const std::optional<Json> parsed = replyObject(reply);
    if (!parsed)
        return reply;
    const auto list = parsed->find("followups");
    if (list == parsed->end() || !list->is_array())
        return reply;
    // An empty list is a valid answer rather than a malformed one, so the user gets a hint on how
    // to add a record instead of raw JSON.
    if (list->empty())
        return QStringLiteral("还没有跟进记录。可以在客户详情页记一条，或直接说「帮我给某某记一条跟进」。");

    QStringList lines;
    // The type is spelled out because std::min needs both arguments alike, and the size and the
    // int constant differ. 14 entries give 10, 3 give 3.
    const auto shown = std::min<std::size_t>(list->size(), shownFollowups);
    for (std::size_t i = 0; i < shown; ++i) {
        const Json &entry = (*list)[i];
        // A skipped entry still uses up one of the positions looked at and still counts in the
        // header's total.
        if (!entry.is_object())
            continue;
        QString date = textAt(entry, "created_at");
        // Cuts a "yyyy-MM-ddTHH:mm:ss" timestamp to its date. Shorter text stays as it is,
        // including the empty text of a missing created_at.
        if (date.size() >= 10)
            date.truncate(10);
        lines << QStringLiteral("• [") + date + QStringLiteral("] ") + textAt(entry, "summary");
    }
    // 14 entries are announced as 最近 10 条跟进（共 14 条）, exactly 10 as 共 10 条跟进.
    const auto total = qsizetype(list->size());
    const QString header = total <= shownFollowups
                               ? QStringLiteral("共 %1 条跟进").arg(total)
                               : QStringLiteral("最近 %1 条跟进（共 %2 条）").arg(shownFollowups).arg(total);
    return header + QStringLiteral("：\n") + lines.join(u'\n');
}

// The period sits at the top level of the reply and the figures under "stats"; only "stats" is
// required. A missing figure reads as 0, so the sentence stays complete.
QString salesStatsText(const QString &reply)
{
    const std::optional<Json> parsed = replyObject(reply);
    if (!parsed)
        return reply;
    const auto stats = parsed->find("stats");
    if (stats == parsed->end() || !stats->is_object())
        return reply;
    const QString period = textAt(*parsed, "period");
    // A missing or unknown period is worded as 30 days.
    const QString label = period == u"week"      ? QStringLiteral("近 7 天")
                          : period == u"quarter" ? QStringLiteral("近 90 天")
                                                 : QStringLiteral("近 30 天");
    const QString zero = QStringLiteral("0");
    QString text = QStringLiteral("销售统计（") + label + QStringLiteral("）：客户 ")
                   + textAt(*stats, "total_clients", zero) + QStringLiteral(" 家，其中新增 ")
                   + textAt(*stats, "new_clients_in_period", zero) + QStringLiteral(" 家，累计跟进 ")
                   + textAt(*stats, "total_followups", zero) + QStringLiteral(" 条。");
    // The second line appears only for a non-empty map: {"A":3,"B":5} adds "A 3 家、B 5 家".
    const auto levels = stats->find("clients_by_level");
    if (levels != stats->end() && levels->is_object() && !levels->empty()) {
        QStringList parts;
        for (const auto &[level, count] : levels->items())
            parts << json::toQString(level) + u' ' + json::textOf(count) + QStringLiteral(" 家");
        text += QStringLiteral("\n客户等级分布：") + parts.join(u'、');
    }
    return text;
}

} // namespace

QString fastPathReplyText(const QString &tool, const QString &reply)
{
    if (tool == u"get_followups")
        return followupText(reply);
    if (tool == u"get_sales_stats")
        return salesStatsText(reply);
    if (tool == u"list_pending_items" || tool == u"get_sales_funnel")
        return envelopeText(reply);
    return reply; // the other tools answer plain text
}

// The gate run relies on. Names are compared whole and case-sensitively.
bool isFastPathTool(const QString &tool)
{
    static const QStringList tools{
        QStringLiteral("search_clients"),     QStringLiteral("get_client_detail"),
        QStringLiteral("get_followups"),      QStringLiteral("get_sales_stats"),
        QStringLiteral("get_daily_brief"),    QStringLiteral("list_followup_reminders"),
        QStringLiteral("list_clients"),       QStringLiteral("list_pending_items"),
        QStringLiteral("list_today_actions"), QStringLiteral("get_sales_funnel"),
    };
    return tools.contains(tool);
}

// Only search_clients reads the extract; the other intents carry fixed arguments, and an unlisted
// intent gives no route.
std::optional<FastPathRoute> resolveSemanticRoute(const QString &intent, const Json &extract)
{
    // Label and tool are neighbouring strings, so a swapped pair would compile unnoticed.
    auto routeOf = [](Json args, const char *label, const char *tool) {
        return FastPathRoute{std::move(args), QString::fromLatin1(label), QString::fromLatin1(tool)};
    };
    if (intent == u"search_clients") {
        // A model that answers another type gets no route; the turn goes on.
        const auto industry = extract.is_object() ? extract.find("industry") : extract.end();
        // For an extract that isn't an object both iterators equal end(), which the checks below
        // read as absent. Such an extract therefore leads to a search with an empty query.
        const auto query = extract.is_object() ? extract.find("query") : extract.end();
        const bool industryBad = industry != extract.end() && !industry->is_string();
        const bool queryBad = query != extract.end() && !query->is_string();
        // Has to come before the get<std::string>() calls, which throw on a number or null.
        if (industryBad || queryBad)
            return std::nullopt;
        if (industry != extract.end()) {
            // An industry counts only if it equals an entry of the fixed list, and then it
            // replaces the query. Any other value is ignored and the query text is used.
            const QString named = json::toQString(industry->get<std::string>());
            if (fastPathIndustries().contains(named))
                return routeOf({{"query", ""}, {"industry", json::toStd(named)}}, "search_client", "search_clients");
        }
        const QString text = query != extract.end() ? json::toQString(query->get<std::string>()).trimmed() : QString();
        return routeOf({{"query", json::toStd(text)}}, "search_client", "search_clients");
    }
    // Listing is a search with an empty query here, while the phrase tables send the same label to
    // list_clients.
    if (intent == u"client_list")
        return routeOf({{"query", ""}}, "client_list", "search_clients");
    if (intent == u"followup_reminders")
        return routeOf(Json::object(), "followup_reminders", "list_followup_reminders");
    if (intent == u"followup_list")
        return routeOf(Json::object(), "followup_list", "get_followups");
    if (intent == u"sales_stats")
        return routeOf(Json::object(), "sales_stats", "get_sales_stats");
    return std::nullopt;
}

// Cuts at the earliest marker in the text, whichever it is, then drops the whitespace before it.
std::optional<QString> stripWriteConfirmTail(const QString &text)
{
    static const QStringList markers{
        QStringLiteral("\n\n\u26A0\uFE0F 写入确认必需："),
        QStringLiteral("\n\u26A0\uFE0F 写入确认必需："),
        QStringLiteral("propose_write 参数（复制使用）"),
        QStringLiteral("\n不要回复用户说草稿已生成"),
    };
    // -1 means no marker so far, since 0 is a valid position. Hits at 40 and 12 leave 12.
    qsizetype cut = -1;
    for (const auto &marker : markers) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0 && (cut < 0 || at < cut))
            cut = at;
    }
    if (cut < 0)
        return std::nullopt;
    QString head = text.left(cut);
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    if (!head.isEmpty())
        return head;
    // Only whitespace stood before the marker, so the first line of the whole text is returned,
    // which may be empty. The result still holds a value, which tells the caller that a marker was
    // found.
    return text.section(u'\n', 0, 0);
}

// The parameters are taken by value because the coroutine still needs them after it has been
// suspended.
QCoro::Task<FastPathResult> FastPathExecutor::run(QString tool, Json args)
{
    // Checked before anything is executed. Without a partner config only the fixed set limits the
    // tool.
    if (!isFastPathTool(tool) || (m_partnerConfig && !isToolAllowed(*m_partnerConfig, tool)))
        throw FastPathUnsupported(tool);
    // matchFastPathKeyword names the search text "keyword", the other routes "query". The value is
    // copied under the second name, and a query already given wins.
    if (tool == u"search_clients" && args.is_object() && args.contains("keyword") && !args.contains("query"))
        args["query"] = args["keyword"];

    // tool is passed as a copy because it is needed again after the await.
    auto executing = executeTool(tool, std::move(args));
    const QString reply = co_await executing;
    // Braced initialisation evaluates left to right, so the formatter reads tool before it is
    // moved into the result.
    co_return FastPathResult{fastPathReplyText(tool, reply), std::move(tool)};
}

QCoro::Task<QString> FastPathExecutor::executeTool(QString tool, Json args)
{
    // Answered with an error text instead of an exception, so run treats it like any other reply.
    if (!m_scope || !m_executor)
        co_return noScopeToolError();
    // A copy, so this call keeps its space even if setScope replaces the pointer while the
    // coroutine is suspended.
    const TenantScope scope = *m_scope;
    auto running = m_executor->execute(std::move(tool), std::move(args), scope);
    const QString reply = co_await running;
    co_return reply;
}

QString noScopeToolError()
{
    return toolError(QStringLiteral("当前未登录空间，本次工具调用未执行。"));
}

} // namespace corvana
