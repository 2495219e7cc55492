/*
 * Builds side panel views from a context that holds only the workspace model and checks what they
 * show. The files view is followed through two partner changes and a revision bump against a fake
 * artifact route, while the memory view is checked for its type alone.
 */
#include "tests/agent/workspace/side_panel_views_test.h"

#include "app/agent/assets/session_files_panel.h"
#include "app/agent/memory/agent_memory_panel.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/view/workspace_side_panel.h"
#include "app/core/feature_flags.h"
#include "tests/agent/partners_models/partners_models_fixture.h"
#include "tests/support/fake_asset_routes.h"

#include <QTest>
#include <QUrlQuery>

namespace corvana::test {

using namespace asset_routes;

void SidePanelViewsTest::sessionFilesFollowTheModel()
{
    PartnersModelsFixture fx;
    auto set = std::make_shared<PagedArtifacts>();
    // Four files for p1 and one for p2, so the count alone shows whose files were loaded.
    for (int i = 0; i < 4; ++i)
        set->add(artifactOf(QStringLiteral("a%1").arg(i), QStringLiteral("report_sheet"), QStringLiteral("rendered")),
                 QStringLiteral("p1"));
    set->add(artifactOf(QStringLiteral("b0"), QStringLiteral("free_pdf"), QStringLiteral("rendered")), QStringLiteral("p2"));
    routePagedArtifacts(fx.backend, set);
    QWidget root;
    auto *model = new AgentWorkspaceModel(nullptr, &root, &root);
    model->selectPartnerId(QStringLiteral("p1"));
    SidePanelViewContext context;
    context.model = model;
    QWidget *view = buildSidePanelView(PanelContent::sessionFiles, context, &root);
    auto *panel = qobject_cast<SessionFilesPanel *>(view);
    QVERIFY(panel);
    QVERIFY(waitUntil([&] { return model->sessionFileCount() == 4; }));
    QCOMPARE(QUrlQuery(fx.backend.requestsTo(artifactsPath).back().url).queryItemValue(QStringLiteral("partner_id")),
             QStringLiteral("p1"));
    model->selectPartnerId(QStringLiteral("p2"));
    // The count must change and loading must end before the items are read, otherwise the list
    // could still be that of p1.
    QVERIFY(waitUntil([&] { return model->sessionFileCount() == 1 && !panel->isLoading(); }));
    QCOMPARE(int(panel->items().size()), 1);
    // The partner stays the same, so only the revision can cause another load. It is the third
    // request, after one for p1 and one for p2.
    model->bumpSessionFilesRevision();
    QVERIFY(waitUntil([&] { return fx.backend.countTo(artifactsPath) == 3 && !panel->isLoading(); }));
    QCOMPARE(panel->lastCounter(), model->sessionFilesRevision());
}

void SidePanelViewsTest::memoryView()
{
    PartnersModelsFixture fx;
    QWidget root;
    auto *model = new AgentWorkspaceModel(nullptr, &root, &root);
    SidePanelViewContext context;
    context.model = model;
    QVERIFY(qobject_cast<AgentMemoryPanel *>(buildSidePanelView(PanelContent::memory, context, &root)));
}

} // namespace corvana::test

#include "moc_side_panel_views_test.cpp"
