/*
 * Plugs the agent's asset screens into the shell and the client page. registerAgentAssetsInto
 * installs two client page factories, one for loading lists and one for building the view, then a
 * section builder and a route that both create a KnowledgePage. Client lists go out through the
 * repositories as typed records and come back as plain Json, which is the form the view factory
 * takes in and hands to ClientAssetsTab. A failed load travels as nullopt, so callers can tell it
 * from an empty list.
 */
#include "app/agent/assets/assets_module.h"

#include "app/agent/assets/artifact_repository.h"
#include "app/agent/assets/client_assets_tab.h"
#include "app/agent/assets/experience_card.h"
#include "app/agent/assets/knowledge_page.h"
#include "app/crm/clients/detail/client_assets_loader.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/page_frame.h"

#include <QPointer>

namespace corvana {

namespace {

// The client page's two lists through the strict readers: artifacts as
// their sixteen-key maps, cards as the items that read.
class StrictClientAssetLists : public ClientAssetLists
{
public:
    QCoro::Task<std::optional<AssetListPage>> listArtifacts(AssetListQuery query) override
    {
        // Only the client and the paging window are carried over; the other fields of the
        // repository query keep their defaults.
        ArtifactListQuery q;
        q.clientId = query.clientId;
        q.limit = query.limit;
        q.offset = query.offset;
        const std::optional<ArtifactPage> page = co_await ArtifactRepository::list(q);
        if (!page)
            co_return std::nullopt;
        AssetListPage out;
        for (const Artifact &a : page->items)
            out.items.push_back(a.toJson());
        // The total comes from the server's page, not from the items copied here, so a caller can
        // tell that more rows exist than this window holds.
        out.total = page->total;
        co_return out;
    }

    // Writes each card back out under the key names ExperienceCard::fromJson reads, because
    // ClientAssetsTab parses these items a second time. A key renamed on one side only would fall
    // back to its default in the tab, for example a confidence of 0.5.
    QCoro::Task<std::optional<AssetListPage>> listExperienceCards(AssetListQuery query) override
    {
        ExperienceCardQuery q;
        q.clientId = query.clientId;
        q.limit = query.limit;
        q.offset = query.offset;
        const std::optional<ExperienceCardPage> page = co_await ExperienceCardRepository::list(q);
        if (!page)
            co_return std::nullopt;
        AssetListPage out;
        for (const ExperienceCard &c : page->items) {
            Json item = Json::object();
            item["id"] = json::toStd(c.id);
            // An absent optional is written as JSON null instead of being left out, so each item
            // carries the same ten keys.
            item["client_id"] = c.clientId ? Json(json::toStd(*c.clientId)) : Json();
            item["card_type"] = json::toStd(c.cardType);
            item["summary"] = json::toStd(c.summary);
            item["details_json"] = c.details;
            item["stage"] = json::toStd(c.stage);
            item["confidence"] = c.confidence;
            item["superseded_by"] = c.supersededBy ? Json(json::toStd(*c.supersededBy)) : Json();
            item["expires_at"] = c.expiresAt ? Json(json::toStd(*c.expiresAt)) : Json();
            item["created_at"] = c.createdAt ? Json(json::toStd(*c.createdAt)) : Json();
            out.items.push_back(std::move(item));
        }
        out.total = page->total;
        co_return out;
    }
};

} // namespace

void registerAgentAssetsInto(ShellRegistry &registry)
{
    setClientAssetListsFactory([] { return std::make_shared<StrictClientAssetLists>(); });
    setClientAssetsViewFactory([](std::vector<Json> artifacts, std::vector<Json> cards, bool loading,
                                  std::optional<QString> errorText, std::function<void()> retry) -> QWidget * {
        ClientAssetsTab::Inputs inputs;
        inputs.artifacts = std::move(artifacts);
        inputs.experienceCards = std::move(cards);
        inputs.loading = loading;
        inputs.errorText = std::move(errorText);
        inputs.retry = std::move(retry);
        return new ClientAssetsTab(std::move(inputs));
    });
    registry.setSectionBuilder(SectionId::assets, [](const QString &) -> SectionPage * { return new KnowledgePage; });
    registry.addRoute({QStringLiteral("/asset-library"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * {
                           auto *page = new KnowledgePage;
                           QPointer<Navigator> navigator = AppRouter::navigator();
                           // The frame's back callback holds the navigator weakly, so pressing
                           // back after the navigator is gone does nothing.
                           auto *frame = new PageFrame(QStringLiteral("资产"), page, true, [navigator] {
                               if (navigator)
                                   navigator->pop({});
                           });
                           frame->setObjectName(QStringLiteral("assetLibraryFrame"));
                           page->refreshOnShow();
                           return frame;
                       },
                       false});
}

} // namespace corvana
