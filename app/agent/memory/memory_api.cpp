/*
 * Talks to the backend's memory endpoints and turns the replies into records. The three list calls
 * differ only in path, limit and log label and share fetchList(), while exportAll() reads three
 * lists out of one object. Format errors thrown while reading a reply are caught in the same
 * coroutine, so a caller sees them as a missing result.
 */
#include "app/agent/memory/memory_api.h"

#include "app/agent/assets/artifact_page_items.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

namespace corvana::MemoryApi {

namespace {

const QString memoryPath = QStringLiteral("/api/v1/agent/memory");

// One memory that does not read is skipped with a warning; the rest list.
std::vector<CloudMemory> readList(const Json &array, const QString &label)
{
    return readItemsSkipping<CloudMemory>(JsonReader(array).items(), label,
                                          [](const Json &item) { return CloudMemory::fromJson(item); });
}

// The strings are taken by value because the list functions pass temporaries and return before the
// reply arrives; a reference would dangle after the first wait. An empty array gives an empty
// list, which is different from none.
QCoro::Task<std::optional<std::vector<CloudMemory>>> fetchList(QString tail, int limit, QString label)
{
    HttpRequest request = rest::deviceRequest("GET", memoryPath + tail);
    request.setQueryParameter(QStringLiteral("limit"), QString::number(limit));
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (response.status != 200)
            co_return std::nullopt;
        // Caught just below, so a body of the wrong shape is logged and answered with none.
        if (!response.data.is_array())
            throw FormatError("memory list is not an array");
        co_return readList(response.data, label);
    } catch (...) {
        logOperationError(std::current_exception(), label);
    }
    co_return std::nullopt;
}

// A missing or null list counts as empty, but a value of another type throws, and exportAll() then
// answers none for the whole export.
std::vector<CloudMemory> exportList(const Json &object, const char *key, const QString &label)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_array())
        throw FormatError(std::string("export list is not an array: ") + key);
    return readList(*it, label);
}

} // namespace

QCoro::Task<std::optional<std::vector<CloudMemory>>> listAll(int limit)
{
    return fetchList(QStringLiteral("/all"), limit, QStringLiteral("获取全部记忆"));
}

QCoro::Task<std::optional<std::vector<CloudMemory>>> listDecisions(int limit)
{
    return fetchList(QStringLiteral("/decisions"), limit, QStringLiteral("获取决策记忆"));
}

QCoro::Task<std::optional<std::vector<CloudMemory>>> listPreferences(int limit)
{
    return fetchList(QStringLiteral("/preferences"), limit, QStringLiteral("获取偏好记忆"));
}

// Accepts whatever rest::isSuccess() counts as success, while the list and export calls insist on
// status 200.
QCoro::Task<bool> remove(QString id)
{
    try {
        auto call = ApiClient::instance().fetch(
            rest::deviceRequest("DELETE", memoryPath + QLatin1Char('/') + rest::pathSegment(id)));
        const HttpResponse response = co_await call;
        co_return rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("删除记忆"));
    }
    co_return false;
}

QCoro::Task<std::optional<MemoryExport>> exportAll()
{
    try {
        auto call = ApiClient::instance().fetch(rest::deviceRequest("POST", memoryPath + QStringLiteral("/export")));
        const HttpResponse response = co_await call;
        if (response.status != 200)
            co_return std::nullopt;
        if (!response.data.is_object())
            throw FormatError("memory export is not an object");
        // Filled completely before it is returned, so a failure in a later list does not yield a
        // partial export.
        MemoryExport out;
        out.preferences = exportList(response.data, "preferences", QStringLiteral("导出记忆"));
        out.decisions = exportList(response.data, "decisions", QStringLiteral("导出记忆"));
        out.entities = exportList(response.data, "entities", QStringLiteral("导出记忆"));
        co_return out;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("导出记忆"));
    }
    co_return std::nullopt;
}

} // namespace corvana::MemoryApi
