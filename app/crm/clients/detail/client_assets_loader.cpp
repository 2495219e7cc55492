/*
 * Fetches a client's artifacts and experience cards from two list endpoints and merges them into
 * one result for the assets view. A request passes from listRequest through guardedList to
 * fetchPage, which reads the items and the total. The loader works against the ClientAssetLists
 * interface, so a registered factory can replace the REST implementation. Two process-wide
 * factories are held here, one for the lists and one for the view.
 */
#include "app/crm/clients/detail/client_assets_loader.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const char *const artifactKeys[] = {
    "id",          "kind",    "title",    "status",        "sensitivity",        "has_html",
    "has_pdf",     "has_png", "public_share_enabled", "storage_bytes", "parent_artifact_id", "is_template",
    "created_at",  "rendered_at", "client_id", "client_name",
};

QCoro::Task<std::optional<AssetListPage>> fetchPage(HttpRequest request, bool artifacts)
{
    auto call = ApiClient::instance().fetch(std::move(request));
    const HttpResponse response = co_await call;
    // Only a 200 with a page is an answer; any other 2xx counts as none.
    if (response.status != 200 || !response.data.is_object())
        co_return std::nullopt;
    AssetListPage page;
    // A page without an items array is still an answer: it yields no items, not a failure.
    const Json &items = response.data.contains("items") ? response.data.at("items") : Json();
    if (items.is_array()) {
        for (const Json &item : items)
            page.items.push_back(artifacts ? artifactMap(item) : item);
    }
    // Without a total the count of this page stands in, so 20 items and no total give 20.
    page.total = json::intAt(response.data, "total").value_or(qint64(page.items.size()));
    co_return page;
}

// Built outside the coroutine: GCC 12 mishandles lambdas made inside one.
std::function<QCoro::Task<std::optional<AssetListPage>>()> pageCall(HttpRequest request, bool artifacts)
{
    // The captured request is const inside the lambda, so each call copies it and the function can
    // be invoked again.
    return [request = std::move(request), artifacts] { return fetchPage(request, artifacts); };
}

HttpRequest listRequest(const QString &path, const AssetListQuery &query)
{
    HttpRequest r = rest::deviceRequest("GET", path);
    if (query.clientId)
        r.setQueryParameter(QStringLiteral("client_id"), *query.clientId);
    r.setQueryParameter(QStringLiteral("limit"), QString::number(query.limit));
    r.setQueryParameter(QStringLiteral("offset"), QString::number(query.offset));
    return r;
}

QCoro::Task<std::optional<AssetListPage>> guardedList(QString operation, HttpRequest request, bool artifacts)
{
    auto guarded = guardApiCall(std::move(operation), pageCall(std::move(request), artifacts));
    auto page = co_await guarded;
    // Two layers of optional meet here: the outer one is empty when the guarded call failed, the
    // inner one when fetchPage rejected the answer. Callers see both as nullopt.
    if (!page)
        co_return std::nullopt;
    co_return std::move(*page);
}

class RestClientAssetLists : public ClientAssetLists
{
public:
    QCoro::Task<std::optional<AssetListPage>> listArtifacts(AssetListQuery query) override
    {
        return guardedList(QStringLiteral("获取资产列表"), listRequest(QStringLiteral("/api/v1/agent/artifacts"), query),
                           true);
    }
    QCoro::Task<std::optional<AssetListPage>> listExperienceCards(AssetListQuery query) override
    {
        return guardedList(QStringLiteral("获取经验卡列表"),
                           listRequest(QStringLiteral("/api/v1/agent/experience-cards"), query), false);
    }
};

ClientAssetListsFactory &factory()
{
    // Being local to the function, the value is constructed on first use, so it can be set even
    // while other static objects are initialised.
    static ClientAssetListsFactory value;
    return value;
}

ClientAssetsViewFactory &viewFactory()
{
    static ClientAssetsViewFactory value;
    return value;
}

} // namespace

void setClientAssetsViewFactory(ClientAssetsViewFactory value)
{
    viewFactory() = std::move(value);
}

// The reference is to the stored factory itself, so a later setClientAssetsViewFactory shows
// through it. It may be empty and should be tested before it is called.
const ClientAssetsViewFactory &clientAssetsViewFactory()
{
    return viewFactory();
}

// The result has each key of artifactKeys, with null for a missing one, and drops the rest:
// {"id":7,"x":1} becomes id 7 plus 15 nulls. An item that is not an object gives nulls throughout.
Json artifactMap(const Json &item)
{
    Json out = Json::object();
    for (const char *key : artifactKeys)
        out[key] = item.is_object() && item.contains(key) ? item.at(key) : Json();
    return out;
}

std::shared_ptr<ClientAssetLists> restClientAssetLists()
{
    return std::make_shared<RestClientAssetLists>();
}

void setClientAssetListsFactory(ClientAssetListsFactory value)
{
    factory() = std::move(value);
}

std::shared_ptr<ClientAssetLists> makeClientAssetLists()
{
    return factory() ? factory()() : restClientAssetLists();
}

ClientAssetsLoader::ClientAssetsLoader(std::shared_ptr<ClientAssetLists> lists)
    : m_lists(std::move(lists))
{
}

QCoro::Task<ClientAssetsResult> ClientAssetsLoader::loadFirstPage(QString clientId)
{
    AssetListQuery query;
    query.clientId = std::move(clientId);
    // Both calls run at once; the page waits for the pair.
    auto lists = m_lists;
    // The local shared_ptr keeps the lists object alive even if the loader is destroyed during the
    // waits. QCoro tasks start when called, so the second request goes out before the first is
    // awaited.
    auto artifactsCall = lists->listArtifacts(query);
    auto cardsCall = lists->listExperienceCards(query);
    auto artifacts = co_await artifactsCall;
    auto cards = co_await cardsCall;
    ClientAssetsResult result;
    if (artifacts)
        result.artifacts = std::move(artifacts->items);
    if (cards)
        result.experienceCards = std::move(cards->items);
    // One failed list does not discard the other: with 12 artifacts in total and failed cards, the
    // result is marked failed yet keeps the artifacts and a total of 12.
    result.failed = !artifacts || !cards;
    result.total = (artifacts ? artifacts->total : 0) + (cards ? cards->total : 0);
    co_return result;
}

} // namespace corvana
