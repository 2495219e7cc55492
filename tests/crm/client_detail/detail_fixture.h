#pragma once

#include "app/core/feature_flags.h"
#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/detail/client_detail_page.h"
#include "app/crm/clients/detail/custom_field_defs_gate.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/notice_banner.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_asset_routes.h"
#include "tests/support/fake_client_routes.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_custom_field_routes.h"
#include "tests/support/fake_deal_routes.h"
#include "tests/support/fake_summary_routes.h"

#include <QVBoxLayout>

#include <memory>

namespace corvana::test {

inline void useDataMode(bool local)
{
    // Drops every repository, the flags and the tier; then the mode is set anew.
    resetRepositorySingletons();
    FeatureFlags::setLocalMode(local);
    UserTierState::set(local ? UserTier::free : UserTier::team);
    resetRepositoriesForTenant(QStringLiteral("t1"));
}

inline Client sampleClient(const QString &id = QStringLiteral("k1"), const QString &name = QStringLiteral("澜海科技"))
{
    Client c;
    c.id = id;
    c.name = name;
    c.createdAt = DateTime::utc(2024, 5, 1, 8);
    return c;
}

// A client with every field the page shows filled in.
inline Client fullClient()
{
    Client client = sampleClient();
    client.industry = QStringLiteral("制造业-汽车零部件");
    client.city = QStringLiteral("上海");
    client.address = QStringLiteral("浦东新区张江路 88 号");
    client.phone = QStringLiteral("021-68888888");
    client.website = QStringLiteral("lanhai.example.cn");
    client.size = QStringLiteral("100-499人");
    client.customerLevel = QStringLiteral("a");
    client.tags = {QStringLiteral("重点"), QStringLiteral("老客户"), QStringLiteral("华东")};
    client.notes = QStringLiteral("年底前确认续约范围，关注采购流程变化。");
    client.updatedAt = DateTime::utc(2024, 6, 18, 8);
    client.customFields = {ClientCustomFieldValue{QStringLiteral("cf-1"), QStringLiteral("客户来源"), QStringLiteral("官网")}};
    return client;
}

// Title and message of every banner still on the window.
inline QStringList bannerMessages(QWidget *window)
{
    QStringList out;
    for (auto *b : window->findChildren<NoticeBanner *>())
        if (!b->isRemoved())
            out.append(b->title() + QLatin1Char('|') + b->message());
    return out;
}

inline FakeReply delayedReply(const QByteArray &body, int delayMs, int status = 200)
{
    FakeReply r = FakeReply::json(body, status);
    r.delayMs = delayMs;
    return r;
}

// Every call of a cloud client page answered: no contacts, the given deals,
// no follow-ups, one definition, empty asset pages.
inline void routeQuietCloudPage(FakeBackend &backend, const QString &clientId, const QList<QByteArray> &deals)
{
    contact_routes::routeListContacts(backend, clientId, {});
    deal_routes::routeCompanyProjects(backend, clientId, '[' + deals.join(',') + ']');
    deal_routes::routeCompanyFollowups(backend, clientId, "[]");
    custom_field_routes::routeList(backend, {custom_field_routes::definitionJson()});
    asset_routes::routeArtifacts(backend, asset_routes::pageJson({}, 0));
    asset_routes::routeExperienceCards(backend, asset_routes::pageJson({}, 0));
    client_routes::routeClientDetail(backend, clientId, client_routes::clientJson(clientId, QStringLiteral("澜海科技")));
    summary_routes::routeSummaries(backend, clientId, {});
}

// The record the repository answers for the client: what the page shows once
// its start has read it.
inline void routeClientRecord(FakeBackend &backend, const Client &client)
{
    client_routes::routeClientDetail(backend, client.id, json::dumpBytes(client.toJson()));
}

// A client page in a themed window; `prepare` sets hooks before it starts.
struct PageHost
{
    explicit PageHost(ClientDetailArgs args, bool dark = false,
                      const std::function<void(ClientDetailPage &)> &prepare = {}, QSize size = QSize(1280, 760))
        : host(dark ? AppThemeMode::dark : AppThemeMode::light, size)
        , page(new ClientDetailPage(std::move(args), [this] { ++backs; }))
    {
        host.column->setContentsMargins(0, 0, 0, 0);
        host.column->addWidget(page);
        if (prepare)
            prepare(*page);
        QObject::connect(page, &ClientDetailPage::reloaded, page, [this] { ++reloads; });
        (void)host.show();
        page->start();
    }
    // The first reload came through; the loads it left running have answered.
    [[nodiscard]] bool settled() const
    {
        return reloads > 0 && !page->deals().loading && !page->gate()->isLoading() && !page->assets().loading
            && !page->followups().loading;
    }

    ThemedWindow host;
    ClientDetailPage *page;
    int backs = 0;
    int reloads = 0;
};

} // namespace corvana::test
