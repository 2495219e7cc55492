// 200 automations with prompts: the first paint of the settings page and of
// the workspace tab, then one switch and its repaint, against the floor of 200
// bare QLabel + QCheckBox rows painted alike. Goals: first paint within 1.5x
// of the floor (medians of 5); the switch repaint under 16 ms with only that
// tile rebuilt.

#include "app/agent/automations/automation_cards.h"
#include "app/agent/automations/automation_settings.h"
#include "app/agent/automations/automation_tab.h"
#include "app/core/api_client.h"
#include "app/core/json.h"
#include "app/core/preferences_store.h"
#include "bench/bench_median.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Both screens and the floor build this many rows, so the ratios compare like with like. The
// printed labels spell the number out and need changing along with it.
constexpr int automationCount = 200;
constexpr int rounds = 5;

// Runs the step once on the calling thread and returns wall milliseconds with their fraction. The
// steady clock cannot jump when the system time is adjusted, so a sample is never negative.
template<typename F>
double benchMillis(F step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Builds the one list that both screens show in every round. Ids run from a0 to a199, and the
// switch step depends on a1 being among them.
QList<corvana::Json> benchAutomations()
{
    QList<corvana::Json> out;
    for (int i = 0; i < automationCount; ++i) {
        corvana::Json a = corvana::Json::object();
        a["id"] = corvana::json::toStd(QStringLiteral("a%1").arg(i));
        a["name"] = corvana::json::toStd(QStringLiteral("自动任务 %1").arg(i));
        a["prompt"] = corvana::json::toStd(QStringLiteral("汇总今天待跟进的 A 级客户，列出每位客户的最近一次沟通与下一步。").repeated(4));
        a["schedule_type"] = "cron";
        a["cron_expression"] = "0 9 * * *";
        // Mixes both switch states: every third automation, from a0 on, is off, which gives 67 off
        // and 133 on.
        a["enabled"] = i % 3 != 0;
        a["next_run_at"] = "2030-03-02T01:00:00Z";
        a["last_run_at"] = "2025-02-28T01:00:00Z";
        out.append(a);
    }
    return out;
}

// Returns a widget without a parent, so the caller has to delete it. That one delete frees
// everything: the scroll area owns the holder, and the holder owns the rows through its layout.
QWidget *floorRows()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    for (int i = 0; i < automationCount; ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->addWidget(new QLabel(QStringLiteral("自动任务 %1\nCron: 0 9 * * *").arg(i)), 1);
        line->addWidget(new QCheckBox);
        column->addWidget(row);
    }
    // The holder already has its layout and rows at this point. Qt asks for the layout to be in
    // place before setWidget, otherwise the content may not show.
    scroll->setWidget(holder);
    return scroll;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    // Offscreen rendering lets the bench run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Moves the preferences into the temporary directory, which is removed when main returns, so a
    // run leaves the user's own file alone.
    corvana::PreferencesStore::resetInstanceForTests(dir.filePath(QStringLiteral("prefs.json")));
    // Requests go to a closed port: they fail later, after the measured step.
    QCoro::waitFor(corvana::ApiClient::instance().init());
    corvana::ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    const QList<corvana::Json> list = benchAutomations();
    const QSize size(1000, 820);
    std::vector<double> floor;
    std::vector<double> page;
    std::vector<double> tab;
    std::vector<double> switching;
    int rebuilt = 0;
    // Each round measures the floor, the page, the switch and the tab in turn, so a slow spell of
    // the machine touches all of them rather than one alone.
    for (int round = 0; round < rounds; ++round) {
        // The timed step covers building, laying out, painting and deleting the bare rows.
        floor.push_back(benchMillis([&] {
            QWidget *w = floorRows();
            w->resize(size);
            (void)w->grab();
            delete w;
        }));
        auto *settings = new corvana::AutomationSettings;
        settings->resize(size);
        // The page is constructed and sized before the clock starts. The sample holds filling it
        // with the list and the first grab, which forces layout and painting without showing a
        // window.
        page.push_back(benchMillis([&] {
            settings->showList(list);
            (void)settings->grab();
        }));
        // The counter keeps growing over the life of the page and already includes the tiles of
        // the first paint, so only the difference belongs to the switch.
        const int before = settings->tileBuilds();
        switching.push_back(benchMillis([&] {
            // The optimistic redraw runs before the request leaves.
            auto toggling = settings->toggle(QStringLiteral("a1"), true);
            Q_UNUSED(toggling);
            // Only the switched tile's area is painted again.
            if (QWidget *tile = settings->tileFor(QStringLiteral("a1"))) {
                // Layout normally waits for a posted event, and no event loop turns inside the
                // timed step. Activating it here gives the tile its geometry before it is grabbed.
                tile->parentWidget()->layout()->activate();
                (void)tile->grab();
            }
        }));
        rebuilt = settings->tileBuilds() - before;
        // Lets events queued by the switch run outside the timed steps and while the page still
        // exists.
        QCoreApplication::processEvents();
        delete settings;
        auto *panel = new corvana::AutomationTab;
        panel->resize(QSize(420, 820));
        tab.push_back(benchMillis([&] {
            panel->showList(list);
            (void)panel->grab();
        }));
        delete panel;
    }
    const double floorMs = corvana::bench::median(floor);
    const double pageMs = corvana::bench::median(page);
    const double tabMs = corvana::bench::median(tab);
    const double switchMs = corvana::bench::median(switching);
    std::printf("floor (200 QLabel + QCheckBox rows): %.1f ms\n", floorMs);
    std::printf("settings page first paint: %.1f ms (%.2fx, goal <= 1.5x)\n", pageMs, pageMs / floorMs);
    std::printf("workspace tab first paint: %.1f ms (%.2fx, goal <= 1.5x)\n", tabMs, tabMs / floorMs);
    std::printf("one switch and its repaint: %.1f ms (goal < 16 ms), tiles rebuilt: %d (goal 1)\n", switchMs, rebuilt);
    // All four goals must hold. With a floor of 20 ms, a page at 30 ms still passes, while a
    // switch at exactly 16 ms fails, and so does a count of 0 or 2 rebuilt tiles.
    const bool ok = pageMs <= 1.5 * floorMs && tabMs <= 1.5 * floorMs && switchMs < 16 && rebuilt == 1;
    return ok ? 0 : 1;
}
