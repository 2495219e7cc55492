// The asset library's endless scroll: 50 pages of 20 artifacts, read from the
// fake backend on loopback beforehand, each appended with the view scrolled to
// the end, laid out and painted (1,000 rows in the end); the fetch is not in
// the time. Floor in the same run, right before each append: the same rows'
// texts appended to a bare QListView over a QStringListModel, scrolled to the
// end and painted. Goals: every append under 16 ms, median within 1.5x of the
// floor, and cards alive only near the view (counted after every append).

#include "app/agent/assets/artifact_list_tab.h"
#include "app/agent/assets/artifact_repository.h"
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

QCoro::Task<std::optional<ArtifactPage>> fetchPage(int offset)
{
    ArtifactListQuery query;
    query.limit = perPage;
    query.offset = offset;
    auto page = co_await ArtifactRepository::list(query);
    co_return page;
}

void floorAppend(const ArtifactPage &page, QStringListModel *model, QListView *view)
{
    const int at = model->rowCount();
    model->insertRows(at, int(page.items.size()));
    for (int i = 0; i < int(page.items.size()); ++i) {
        const Artifact &a = page.items[size_t(i)];
        model->setData(model->index(at + i), a.title + QStringLiteral("\n") + artifactKindLabel(a.kind)
                                                 + QStringLiteral(" · ") + artifactListStatusLabel(a.status));
    }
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

    std::vector<ArtifactPage> answers;
    for (int page = 0; page < pages; ++page)
        answers.push_back(await(fetchPage(page * perPage)).value_or(ArtifactPage()));
    floorAppend(answers.front(), &plain, &floorView);

    std::vector<double> ours;
    std::vector<double> floors;
    double worst = 0;
    int mostAlive = 0;
    for (int page = 1; page < pages; ++page) {
        QElapsedTimer f;
        f.start();
        floorAppend(answers[size_t(page)], &plain, &floorView);
        floors.push_back(elapsedMs(f));

        QScrollBar *bar = tab->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QElapsedTimer t;
        t.start();
        tab->appendPage(answers[size_t(page)]);
        bar->setValue(bar->maximum());
        tab->repaint();
        const double took = elapsedMs(t);
        ours.push_back(took);
        worst = std::max(worst, took);
        mostAlive = std::max(mostAlive, int(tab->list()->builtWidgets().size()));
    }
    const int rows = int(tab->items().size());
    const int made = mostAlive;
    const double oursMedian = corvana::bench::median(ours);
    const double floorMedian = corvana::bench::median(floors);
    const double ratio = floorMedian > 0 ? oursMedian / floorMedian : 0;
    const bool nearView = made < rows / 20;
    std::printf("asset library, %d pages of %d appended by the endless scroll (%d rows)\n", pages, perPage, rows);
    std::printf("  ours   median %.3f ms, worst %.3f ms\n", oursMedian, worst);
    std::printf("  floor  median %.3f ms\n", floorMedian);
    std::printf("  cards alive at most %d of %d rows (%d made in all)\n", made, rows, tab->list()->cardsMade());
    std::printf("  ratio  %.2f (goal <= 1.50), worst append goal < 16 ms, rows made near the view: %s\n", ratio,
                ratio <= 1.5 && worst < 16 && nearView ? "met" : "NOT met");
    return ratio <= 1.5 && worst < 16 && nearView && rows == pages * perPage ? 0 : 1;
}
