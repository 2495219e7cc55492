/*
 * Turns the model's search arguments into one POST to the search service and its JSON answer into
 * a numbered Chinese text. The call path reads the key through WebSearchKey, normalizes the
 * arguments, tries the result cache, sends the request, and then passes the body through
 * readAnswer and formatSearchResults. The cached key, the result cache and the shared tool are
 * function-local statics, so they belong to the process and not to a WebSearchTool. A key write
 * changes the stores first, then the cached key, and raises the configuration revision last.
 */
#include "app/agent/llm/web/web_search_tool.h"

#include "app/agent/llm/web/recent_results.h"
#include "app/account/account_settings.h"
#include "app/account/secret_cipher.h"
#include "app/core/agent_config_revision.h"
#include "app/core/http/http_client.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"

#include <QStringDecoder>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace corvana {

namespace {


// Closes the HTTP and general failure texts by telling the model to answer from what it knows and
// to say that nothing could be checked online. The timeout and nothing-found texts carry their own
// wording.
const QString failureTail = QStringLiteral("。请基于已知信息回答并说明无法联网核实。");

RecentResults &searchCache()
{
    // Built at first use and shared by every WebSearchTool, so clearing it affects all instances.
    static RecentResults results;
    return results;
}

// nullopt: not read yet; a held nullopt: no key.
std::optional<std::optional<QString>> &cachedKey()
{
    static std::optional<std::optional<QString>> key;
    return key;
}

// Nullopt for non-object arguments and for a missing or null key, so the caller's default applies
// in each case.
std::optional<QString> searchArgumentText(const Json &arguments, const char *key)
{
    if (!arguments.is_object() || !arguments.contains(key) || arguments[key].is_null())
        return std::nullopt;
    const Json &value = arguments[key];
    if (value.is_string())
        return json::toQString(value.get<std::string>());
    // Other types come back as their JSON text, so max_results may arrive as 7 or as "7" and both
    // read as "7".
    return json::toQString(value.dump());
}

// Reads an answer's field by the same rules. readAnswer calls it only on values it has found to be
// objects.
std::optional<QString> fieldText(const Json &object, const char *key)
{
    if (!object.contains(key) || object[key].is_null())
        return std::nullopt;
    const Json &value = object[key];
    if (value.is_string())
        return json::toQString(value.get<std::string>());
    return json::toQString(value.dump());
}

// The answer's text by its declared charset: UTF-8 for JSON without one, the
// declared one when it is UTF-8, Latin-1 or ASCII, Latin-1 otherwise.
QString errorBodyText(const HttpResponse &response)
{
    // Lowercased as a whole, so the media type and charset comparisons below ignore case.
    const QByteArray contentType = response.headers.value("content-type").value_or(QByteArray()).toLower();
    const QByteArray mediaType = contentType.split(';').value(0).trimmed();
    QByteArray charset;
    // The last charset parameter wins, and its quotes are removed: `text/plain; charset="UTF-8"`
    // gives utf-8.
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    const bool utf8 = charset.isEmpty() ? mediaType == "application/json" : (charset == "utf-8" || charset == "utf8");
    if (utf8)
        return QString::fromUtf8(response.body);
    return QString::fromLatin1(response.body);
}

// The limit counts UTF-16 units and the ellipsis comes on top, so a limit of 300 gives at most
// 301.
QString cut(const QString &text, qsizetype limit)
{
    return text.size() > limit ? text.left(limit) + QStringLiteral("…") : text;
}

// Throws std::runtime_error with a Chinese reason when the answer has the wrong shape; call()
// catches it and puts the reason into its failure text.
SearchAnswer readAnswer(const QByteArray &body)
{
    // A decoder object is used because it can report invalid bytes, where QString::fromUtf8 would
    // silently replace them. The decoding runs in the conversion to QString, so hasError() has to
    // be asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw std::runtime_error("回答不是有效的 UTF-8");
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed)
        throw std::runtime_error("回答不是有效的 JSON");
    if (!parsed->is_object())
        throw std::runtime_error("回答不是 JSON 对象");
    SearchAnswer answer;
    // Absent or null results leave the list empty, which call() reports as nothing found. Any
    // other non-array value rejects the answer.
    if (parsed->contains("results") && !(*parsed)["results"].is_null()) {
        const Json &results = (*parsed)["results"];
        if (!results.is_array())
            throw std::runtime_error("results 不是列表");
        for (const Json &element : results) {
            // An element that is not an object is skipped, but a score of the wrong type rejects
            // the whole answer, although the score itself is not kept.
            if (!element.is_object())
                continue;
            if (element.contains("score") && !element["score"].is_null() && !element["score"].is_number())
                throw std::runtime_error("score 不是数字");
            // Missing title, url and content become empty strings. The date stays optional so that
            // the formatter can leave out its brackets.
            answer.items.push_back(SearchResultItem{fieldText(element, "title").value_or(QString()),
                                                    fieldText(element, "url").value_or(QString()),
                                                    fieldText(element, "content").value_or(QString()),
                                                    fieldText(element, "published_date")});
        }
    }
    answer.summary = fieldText(*parsed, "answer");
    return answer;
}

// What call() returns when there is no usable key: the ways to switch search on, then the request
// to answer from existing knowledge.
QString guidanceText()
{
    return QStringList{QStringLiteral("联网搜索未配置。BYOK 模式下可通过以下方式开启："),
                       QStringLiteral("① 插件 → 已安装 → 联网搜索（Tavily）→ 配置自己的 API Key（")
                           + AccountSettings::webSearchSignUpUrl() + QStringLiteral(" 免费注册）"),
                       QStringLiteral("② 使用支持原生联网搜索的模型（通义千问/DeepSeek/豆包）"),
                       QStringLiteral("③ 配置 MCP 搜索连接器"),
                       QStringLiteral("当前请基于已有知识回答并说明无法联网核实。")}
        .join(QLatin1Char('\n'));
}

// Returned by reference because webSearchClient fills the pointer on first use.
std::shared_ptr<WebSearchTool> &sharedTool()
{
    static std::shared_ptr<WebSearchTool> tool;
    return tool;
}

} // namespace

QCoro::Task<std::optional<QString>> WebSearchKey::read()
{
    // A copy: QCoro moves from an lvalue handed to co_return.
    if (cachedKey())
        co_return std::optional<QString>(*cachedKey());
    auto reading = TokenStore::current().read(storeKey);
    std::optional<QString> key = co_await reading;
    // An empty entry in the token store counts as none, and only then is the preference copy
    // tried. The reset keeps the empty string from being returned as a key when the preferences
    // hold nothing either.
    if (!key || key->isEmpty()) {
        key.reset();
        const std::optional<QString> stored = PreferencesStore::instance().getString(preferenceKey);
        if (stored && !stored->isEmpty())
            key = mcpSecretDecipher(*stored, AccountSettings::webSearchKeyText());
    }
    // A missing key is cached too, so later reads skip both stores until write() or
    // forgetCachedKey() changes that.
    cachedKey() = key;
    co_return key;
}

// If the token store throws, the preference copy, the cached key and the revision all stay as they
// were, because they are touched only after the await.
QCoro::Task<> WebSearchKey::write(QString key)
{
    if (key.isEmpty()) {
        auto removing = TokenStore::current().remove(storeKey);
        co_await removing;
    } else {
        auto writing = TokenStore::current().write(storeKey, key);
        co_await writing;
    }
    // The old preference copy goes at the first write either way.
    PreferencesStore::instance().remove(preferenceKey);
    // The inner optional is spelled out so that removing the key caches a known "no key".
    // Assigning a bare nullopt would empty the outer optional and send the next read back to the
    // stores.
    cachedKey() = key.isEmpty() ? std::optional<QString>() : std::optional<QString>(key);
    // Raised after the cache is updated, so a reader reacting to the new revision already gets the
    // new key.
    raiseAgentConfigRevision();
}

void WebSearchKey::forgetCachedKey()
{
    cachedKey().reset();
}

QCoro::Task<bool> isWebSearchConfigured()
{
    auto reading = WebSearchKey::read();
    const std::optional<QString> key = co_await reading;
    co_return key.has_value();
}

// The key is checked at each call, so once it is removed callers get a null pointer even though
// the shared tool still exists.
QCoro::Task<std::shared_ptr<WebSearchTool>> webSearchClient()
{
    auto checking = isWebSearchConfigured();
    const bool configured = co_await checking;
    if (!configured)
        co_return std::shared_ptr<WebSearchTool>();
    if (!sharedTool())
        sharedTool() = std::make_shared<WebSearchTool>();
    co_return std::shared_ptr<WebSearchTool>(sharedTool());
}

// Numbers start at 1 and follow the order of the answer. The summary line appears only when it has
// text, and a dated item reads "[1] title（date）".
QString formatSearchResults(const SearchAnswer &answer)
{
    QString out;
    if (answer.summary && !answer.summary->isEmpty())
        out += QStringLiteral("摘要：") + *answer.summary + QLatin1Char('\n');
    int number = 0;
    for (const SearchResultItem &item : answer.items) {
        out += QStringLiteral("[") + QString::number(++number) + QStringLiteral("] ") + item.title;
        if (item.publishedDate)
            out += QStringLiteral("（") + *item.publishedDate + QStringLiteral("）");
        out += QLatin1Char('\n');
        out += QStringLiteral("    URL: ") + item.url + QLatin1Char('\n');
        out += QStringLiteral("    内容: ") + cut(item.content, 300) + QLatin1Char('\n');
    }
    return out;
}

void clearWebSearchCache()
{
    searchCache().clear();
}

WebSearchTool::WebSearchTool(std::chrono::milliseconds limit)
    : m_limit(limit)
{
}

// The schema only guides the model. call() still checks the query, topic, time range and count
// itself, because the arguments may not follow it.
Json WebSearchTool::definition()
{
    return Json{
        {"name", "web_search"},
        {"description", "联网搜索外部公开信息（新闻、行业动态、公司背景、市场名单等），返回结构化搜索结果。"
                        "适用于用户询问外部/市场信息时获取真实数据（标注来源）。"},
        {"parameters",
         {{"type", "object"},
          {"properties",
           {{"query", {{"type", "string"}, {"description", "搜索查询（必填）"}}},
            {"topic",
             {{"type", "string"},
              {"enum", Json::array({"general", "news"})},
              {"description", "general 通用搜索（默认）/ news 新闻搜索"}}},
            {"max_results", {{"type", "integer"}, {"description", "返回结果数（默认 5，上限 10）"}}},
            {"time_range",
             {{"type", "string"},
              {"enum", Json::array({"day", "week", "month", "year"})},
              {"description", "时间过滤（可选）"}}},
            {"search_depth",
             {{"type", "string"},
              {"enum", Json::array({"basic", "advanced", "fast"})},
              {"description", "搜索深度（默认 basic）"}}}}},
          {"required", Json::array({"query"})},
          {"additionalProperties", false}}}};
}

QCoro::Task<QString> WebSearchTool::call(Json arguments)
{
    // The key comes before the cache lookup, so cached results are no longer served once the key
    // has been removed.
    auto reading = WebSearchKey::read();
    const std::optional<QString> key = co_await reading;
    // read() can hand back an empty text when deciphering the old copy yields one, so having a
    // value is not enough here.
    if (!key || key->isEmpty())
        co_return guidanceText();
    const QString query = searchArgumentText(arguments, "query").value_or(QString()).trimmed();
    if (query.isEmpty())
        co_return QStringLiteral("搜索查询不能为空。");
    // An unknown topic falls back to general, while an unknown time range is dropped and left out
    // of the request.
    QString topic = searchArgumentText(arguments, "topic").value_or(QStringLiteral("general"));
    if (topic != u"general" && topic != u"news")
        topic = QStringLiteral("general");
    std::optional<QString> timeRange = searchArgumentText(arguments, "time_range");
    static const QStringList ranges{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"),
                                    QStringLiteral("year")};
    if (timeRange && !ranges.contains(*timeRange))
        timeRange.reset();
    bool isInteger = false;
    // A missing or non-integer value such as "7.0" fails the conversion and becomes 5. Integers
    // are then clamped, so 0 gives 1 and 50 gives 10.
    int count = searchArgumentText(arguments, "max_results").value_or(QString()).toInt(&isInteger, 10);
    if (!isInteger)
        count = 5;
    count = std::clamp(count, 1, 10);
    const QString depth = searchArgumentText(arguments, "search_depth").value_or(QStringLiteral("basic"));

    // Built from the normalized values, so requests that would send the same body share an entry:
    // a count of 50 and one of 10 both end in "|general|null|10|basic" when the rest is left at
    // its defaults.
    const QString cacheKey = query + QLatin1Char('|') + topic + QLatin1Char('|') + timeRange.value_or(QStringLiteral("null"))
                             + QLatin1Char('|') + QString::number(count) + QLatin1Char('|') + depth;
    if (const auto cached = searchCache().get(cacheKey))
        co_return *cached;

    // Keeps the fields in insertion order, where the default nlohmann object would sort them by
    // name.
    nlohmann::ordered_json body;
    body["query"] = json::toStd(query);
    body["topic"] = json::toStd(topic);
    body["max_results"] = count;
    if (timeRange)
        body["time_range"] = json::toStd(*timeRange);
    body["search_depth"] = json::toStd(depth);

    HttpClientOptions options;
    // The same limit bounds connecting and receiving separately; the timer below bounds the two
    // together.
    options.connectTimeout = m_limit;
    options.receiveTimeout = m_limit;
    HttpClient client(options);
    HttpRequest request;
    request.method = "POST";
    request.path = AccountSettings::webSearchBaseUrl() + QStringLiteral("/search");
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", "Bearer " + key->toUtf8());
    request.body = QByteArray::fromStdString(body.dump());
    request.responseType = ResponseType::bytes;
    // Sending and reading the whole answer share one limit.
    request.cancelToken = std::make_shared<CancelToken>();
    // Lives in the coroutine frame, so any return or exception destroys it and the cancel can no
    // longer fire.
    QTimer limit;
    limit.setSingleShot(true);
    // Taken before the request is moved into fetch(). As the receiver of the connection, the token
    // also ends it if it is destroyed before the timer.
    CancelToken *token = request.cancelToken.get();
    QObject::connect(&limit, &QTimer::timeout, token, &CancelToken::cancel);
    limit.start(m_limit);

    QString failure;
    try {
        auto sending = client.fetch(std::move(request));
        const HttpResponse response = co_await sending;
        const SearchAnswer answer = readAnswer(response.body);
        // Not cached, so repeating the query asks the service again. This text is returned even
        // when the answer holds a summary.
        if (answer.items.empty())
            co_return QStringLiteral("未找到关于「") + query + QStringLiteral("」的搜索结果。建议换个关键词或基于已知信息回答。");
        const QString result = QStringLiteral("已搜索「") + query + QStringLiteral("」，共 ")
                               + QString::number(answer.items.size()) + QStringLiteral(" 条结果：\n\n")
                               + formatSearchResults(answer);
        // Only texts with at least one result get here, so failures are never served from the
        // cache.
        searchCache().put(cacheKey, result);
        co_return result;
    } catch (const HttpError &error) {
        // An error status takes precedence over the error kind, and its text quotes at most 160
        // characters of the body before the ellipsis.
        const auto &response = error.response();
        if (response && response->status > 399)
            co_return QStringLiteral("联网搜索失败：HTTP ") + QString::number(response->status) + QLatin1Char(' ')
                + cut(errorBodyText(*response), 160) + failureTail;
        switch (error.kind()) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
        // The timer above ends the request by cancelling it, so a cancellation is reported as a
        // timeout.
        case HttpErrorKind::cancelled:
            co_return QStringLiteral("联网搜索超时，请基于已知信息回答并说明无法联网核实。");
        default:
            failure = error.toString();
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Reached from the remaining HTTP error kinds and from other exceptions, including those of
    // readAnswer.
    co_return QStringLiteral("联网搜索失败：") + failure + failureTail;
}

} // namespace corvana
