#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace corvana {

// One page of an asset list: its items and the backend's total.
struct AssetListPage
{
    std::vector<Json> items{};
    qint64 total = 0;
};

// The filters the client page sends; the asset library adds its own.
struct AssetListQuery
{
    std::optional<QString> clientId{};
    int limit = 20;
    int offset = 0;
};

// The two asset lists of the client page. The REST form answers a page only
// for HTTP 200 and none otherwise (a raised failure is logged first); the
// asset area brings the full repositories through the factory.
class ClientAssetLists
{
public:
    virtual ~ClientAssetLists() = default;
    // Artifacts as maps of the artifact's JSON form.
    virtual QCoro::Task<std::optional<AssetListPage>> listArtifacts(AssetListQuery query) = 0;
    virtual QCoro::Task<std::optional<AssetListPage>> listExperienceCards(AssetListQuery query) = 0;
};

// GET "/api/v1/agent/artifacts" and "/api/v1/agent/experience-cards" on the shared ApiClient.
[[nodiscard]] std::shared_ptr<ClientAssetLists> restClientAssetLists();
using ClientAssetListsFactory = std::function<std::shared_ptr<ClientAssetLists>()>;
// An empty factory restores the REST one.
void setClientAssetListsFactory(ClientAssetListsFactory factory);
[[nodiscard]] std::shared_ptr<ClientAssetLists> makeClientAssetLists();

// The view of the client page's "资产" tab. The asset area installs its own;
// unset, the page shows its plain list.
using ClientAssetsViewFactory =
    std::function<QWidget *(std::vector<Json> artifacts, std::vector<Json> experienceCards, bool loading,
                            std::optional<QString> errorText, std::function<void()> retry)>;
void setClientAssetsViewFactory(ClientAssetsViewFactory factory);
[[nodiscard]] const ClientAssetsViewFactory &clientAssetsViewFactory();

// The 16 keys of an artifact's JSON form, taken from a listed item (absent ones null).
[[nodiscard]] Json artifactMap(const Json &item);

struct ClientAssetsResult
{
    std::vector<Json> artifacts{};
    std::vector<Json> experienceCards{};
    bool failed = false;
    qint64 total = 0;
};

// The client page's first page of both lists, asked at once; failed when
// either list answered none, and then nothing of the other is kept by the page.
class ClientAssetsLoader
{
public:
    explicit ClientAssetsLoader(std::shared_ptr<ClientAssetLists> lists);

    QCoro::Task<ClientAssetsResult> loadFirstPage(QString clientId);

private:
    std::shared_ptr<ClientAssetLists> m_lists;
};

} // namespace corvana
