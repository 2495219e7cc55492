// The asset library's endless scroll: 50 pages of 20 artifacts from the fake
// backend on loopback, each page appended when the scroll rests at the end,
// laid out and painted (1,000 rows in the end). Floor in the same run, right
// before each append: the same page fetched and read by the same repository
// call, its row texts appended to a bare QListView over a QStringListModel,
// laid out and painted. Goals: every append under 16 ms, median within 1.5x
// of the floor, and rows made only near the view.

#include "app/agent/config/artifacts/artifact_list_tab.h"
#include "app/agent/config/artifacts/artifact_repository.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/lazy_card_list.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "bench/bench_await.h"
#include "bench/bench_median.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_asset_routes.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <cstdio>

using namespace corvana;
using namespace corvana::test;
using corvana::bench::await;

namespace {

constexpr int pages = 50;
constexpr int perPage = 20;

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QCoro::Task<> floorAppend(int offset, QStringListModel *model, QListView *view)
{
    ArtifactListQuery query;
    query.limit = perPage;
    query.offset = offset;
    const std::optional<ArtifactPage> page = co_await ArtifactRepository::list(query);
    if (!page)
        co_return;
    QStringList rows = model->stringList();
    for (const Artifact &a : page->items)
        rows << a.title + QStringLiteral("\n") + artifactKindLabel(a.kind) + QStringLiteral(" · ") + artifactListStatusLabel(a.status);
    model->setStringList(rows);
    view->scrollToBottom();
    view->repaint();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVANA_TEST_MODE", "1");
    QApplication app(argc, argv);
    SyncFixture fx;
    FeatureFlags::setLocalMode(false);
    auto set = std::make_shared<asset_routes::PagedArtifacts>();
    const QStringList kinds{QStringLiteral("weekly_report"), QStringLiteral("report_sheet"), QStringLiteral("task_note"),
                            QStringLiteral("free_pdf"), QStringLiteral("daily_report")};
    for (int i = 0; i < pages * perPage; ++i)
        set->add(asset_routes::artifactOf(QStringLiteral("a%1").arg(i), kinds.at(i % kinds.size()),
                                          i % 7 ? QStringLiteral("rendered") : QStringLiteral("failed"),
                                          {QStringLiteral("has_html"), QStringLiteral("has_pdf")},
                                          QStringLiteral(R"(,"storage_bytes":%1,"client_name":"澜海科技")").arg(2048 * (i + 1))));
    asset_routes::routePagedArtifacts(fx.backend(), set);
    asset_routes::routeArtifactStorage(fx.backend(), QByteArrayLiteral(R"({"used_mb":12.5,"total_count":1000})"));

    ThemeController controller(AppThemeMode::dark);
    QWidget window;
    ThemeProvider provider(&controller, &window);
    auto *column = new QVBoxLayout(&window);
    auto *tab = new ArtifactListTab({}, &window);
    column->addWidget(tab);
    window.resize(960, 720);
    window.show();
    await(tab->load());

    QStringListModel plain;
    QListView floorView;
    floorView.setModel(&plain);
    floorView.resize(960, 640);
    floorView.show();
    QCoreApplication::processEvents();

    std::vector<double> ours;
    std::vector<double> floors;
    double worst = 0;
    for (int page = 1; page < pages; ++page) {
        QElapsedTimer f;
        f.start();
        await(floorAppend(page * perPage, &plain, &floorView));
        floors.push_back(elapsedMs(f));

        QScrollBar *bar = tab->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QElapsedTimer t;
        t.start();
        await(tab->load(true));
        tab->repaint();
        const double took = elapsedMs(t);
        ours.push_back(took);
        worst = std::max(worst, took);
    }
    const int rows = int(tab->items().size());
    const int made = tab->list()->cardsMade();
    const double oursMedian = corvana::bench::median(ours);
    const double floorMedian = corvana::bench::median(floors);
    const double ratio = floorMedian > 0 ? oursMedian / floorMedian : 0;
    const bool nearView = made < rows / 4;
    std::printf("asset library, %d pages of %d appended by the endless scroll (%d rows)\n", pages, perPage, rows);
    std::printf("  ours   median %.3f ms, worst %.3f ms\n", oursMedian, worst);
    std::printf("  floor  median %.3f ms\n", floorMedian);
    std::printf("  rows made %d of %d\n", made, rows);
    std::printf("  ratio  %.2f (goal <= 1.50), worst append goal < 16 ms, rows made near the view: %s\n", ratio,
                ratio <= 1.5 && worst < 16 && nearView ? "met" : "NOT met");
    return ratio <= 1.5 && worst < 16 && nearView && rows == pages * perPage ? 0 : 1;
}
