// The action centre's list with 10,000 actions, offscreen, 420 wide: the
// list answer (50 pages of 200 from the fake backend on loopback, already
// read) to the first painted frame, a one-page scroll and a confirm that
// replaces one entry, each to its next painted frame. Floor in the same run:
// a bare QListView over a QStringListModel of the same 10,000 titles doing
// the same three. Also the tab's widget count with 10 and with 10,000.

#include "tests/data/sync/sync_fixture.h"

#include "app/crm/deals/actions/action_center_tab.h"
#include "app/crm/deals/actions/action_list_view.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "bench/bench_timing.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/fake_deal_routes.h"
#include "tests/support/test_main.h"

#include <QBackingStore>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace corvana;
using namespace corvana::test;
using corvana::bench::elapsedMs;

namespace {

constexpr int actionCount = 10'000;
constexpr int runs = 7;

struct Figures
{
    std::vector<double> answer, scroll, confirm;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void paintNow(QListView *list)
{
    list->viewport()->repaint();
}

// The floor's viewport is opaque, so repainting only the viewport leaves the
// view's own paint out, and that is where QListView runs its posted layout:
// the frame would show no rows. Repainting the view paints what a user sees.
void paintFloorNow(QListView *list)
{
    list->repaint();
}

// Pixels in the list's part of the last frame that differ from its bottom
// right corner: 0 when the frame shows no rows. -1 when the frame is not readable.
int inkInFrame(QListView *list)
{
    QPaintDevice *device = list->window()->backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return -1;
    const QImage &frame = *static_cast<QImage *>(device);
    const qreal ratio = frame.devicePixelRatio();
    const QRect area(list->viewport()->mapTo(list->window(), QPoint(0, 0)) * ratio, list->viewport()->size() * ratio);
    const QRect r = area.intersected(frame.rect());
    if (r.isEmpty())
        return 0;
    const QRgb background = frame.pixel(r.right() - 2, r.bottom() - 2);
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ink += frame.pixel(x, y) != background ? 1 : 0;
    return ink;
}

int widgetCount(QWidget *w)
{
    return int(w->findChildren<QWidget *>().size());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    motion::setAnimationsEnabled(false);
    SyncFixture fx;
    useLocalDataMode(false);
    deal_routes::routeSalesActionPages(fx.backend(), actionCount);
    fx.backend().route("GET", QStringLiteral("/api/v1/agent/sales-actions/cooling-risks"), FakeReply::json(R"({"items":[]})"));
    fx.backend().route("GET", QStringLiteral("/api/v1/agent/sales-actions/deal-countdowns"), FakeReply::json(R"({"items":[]})"));
    const auto loaded = runTaskValue(apiListAllSalesActions(QStringLiteral("draft,scheduled,doing")));
    if (!loaded || loaded->size() != size_t(actionCount)) {
        std::fprintf(stderr, "the fake answered %zu actions\n", loaded ? loaded->size() : size_t(0));
        return 1;
    }
    QStringList titles;
    for (const SalesAction &a : *loaded)
        titles.append(a.title);

    ThemedWindow host(AppThemeMode::light, QSize(420, 900));
    auto *tab = new ActionCenterTab({}, {}, nullptr);
    host.column->addWidget(tab, 1);
    auto *floor = new QListView;
    auto *floorModel = new QStringListModel(floor);
    floor->setModel(floorModel);
    floor->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    host.column->addWidget(floor, 1);
    if (!host.show() || !waitUntil([tab] { return !tab->isLoading(); }, std::chrono::seconds(60)))
        return 1;

    std::vector<SalesAction> ten(loaded->begin(), loaded->begin() + 10);
    tab->listModel()->setActions(ten);
    paintNow(tab->listView());
    const int widgetsAtTen = widgetCount(tab);

    Figures product, base;
    for (int run = 0; run < runs; ++run) {
        floorModel->setStringList({});
        tab->listModel()->setActions({});
        QCoreApplication::processEvents();
        base.answer.push_back(elapsedMs([&] {
            floorModel->setStringList(titles);
            paintFloorNow(floor);
        }));
        product.answer.push_back(elapsedMs([&] {
            tab->listModel()->setActions(*loaded);
            paintNow(tab->listView());
        }));
        if (run == 0 && (inkInFrame(floor) == 0 || inkInFrame(tab->listView()) == 0)) {
            std::fprintf(stderr, "a first frame shows no rows\n");
            return 1;
        }
        base.scroll.push_back(elapsedMs([&] {
            QScrollBar *bar = floor->verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
            paintFloorNow(floor);
        }));
        product.scroll.push_back(elapsedMs([&] {
            QScrollBar *bar = tab->listView()->verticalScrollBar();
            bar->setValue(bar->value() + bar->pageStep());
            paintNow(tab->listView());
        }));
        const int row = 500 + run;
        base.confirm.push_back(elapsedMs([&] {
            floorModel->setData(floorModel->index(row), titles.at(row) + QStringLiteral(" ✓"));
            paintFloorNow(floor);
        }));
        SalesAction confirmed = loaded->at(size_t(row));
        confirmed.status = QStringLiteral("scheduled");
        confirmed.title += QStringLiteral(" ✓");
        product.confirm.push_back(elapsedMs([&] {
            tab->listModel()->replaceAction(confirmed);
            paintNow(tab->listView());
        }));
    }
    const int widgetsAtAll = widgetCount(tab);
    auto line = [](const char *what, const std::vector<double> &p, const std::vector<double> &f, double cap) {
        const double pm = median(p);
        const double fm = median(f);
        const double ratio = pm / std::max(fm, 0.001);
        std::printf("%-8s product %8.2f ms  floor %8.2f ms  ratio %5.2f  %s\n", what, pm, fm, ratio,
                    ratio <= 1.5 && (cap <= 0 || pm < cap) ? "ok" : "OVER");
    };
    std::printf("bench-action-centre: %d actions, tab 420 wide, median of %d\n", actionCount, runs);
    line("answer", product.answer, base.answer, 0);
    line("scroll", product.scroll, base.scroll, 16);
    line("confirm", product.confirm, base.confirm, 16);
    std::printf("widgets  10 actions: %d  10000 actions: %d  %s\n", widgetsAtTen, widgetsAtAll,
                widgetsAtTen == widgetsAtAll ? "ok" : "OVER");
    return 0;
}
