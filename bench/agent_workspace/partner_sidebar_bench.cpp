// The partner sidebar under a streaming run: 60 partners, 500 model
// notifications (10 of them move the running partner, 5 replace the list
// with one partner's last reply moved) and 20 search keystrokes, each step
// followed by a paint. Floor in the same run: a bare column of 60 QLabels,
// updated by hand only when the list or the query changes, painted as often.
// Reported: the medians of both runs and their ratio (goal <= 1.5x), the
// longest step (goal < 16 ms) and the rows made anew (only changed partners).
// Both columns sit under the app's theme scope, as the page does (its style
// draws the scroll bar; without it the stock one costs more than the rows).
// Run by hand: build/bench/agent_workspace/bench-partner-sidebar.

#include "app/agent/partners/partner_list_model.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/view/partner_sidebar.h"
#include "app/core/preferences_store.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "bench/bench_median.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int partnerCount = 60;
constexpr int notifications = 500;
constexpr int keystrokes = 20;
constexpr int rounds = 5;
const QString typed = QStringLiteral("销售顾问数据分析客户跟进方案策划知识管家");

std::vector<Partner> benchPartners()
{
    std::vector<Partner> list;
    for (int i = 0; i < partnerCount; ++i) {
        Partner p;
        p.id = QStringLiteral("p%1").arg(i);
        p.display_name = typed.mid(i % 8, 4) + QString::number(i);
        p.avatar = QStringLiteral("preset_%1").arg(1 + i % 6);
        p.depth_tier = i % 3 ? QStringLiteral("baseline") : QStringLiteral("enhanced");
        p.is_archived = i % 17 == 16;
        p.last_message_at = DateTime::nowUtc().addSeconds(-60 * i);
        list.push_back(p);
    }
    return list;
}

// What happens at step `i` of the run: a notification, a moved running
// partner, a replaced list, or a keystroke.
enum class Step { notify, running, replace, key };

std::vector<Step> script()
{
    std::vector<Step> steps;
    for (int i = 0; i < notifications; ++i)
        steps.push_back(i % 50 == 25 ? Step::running : i % 100 == 99 ? Step::replace : Step::notify);
    for (int i = 0; i < keystrokes; ++i)
        steps.insert(steps.begin() + 25 * i + 10, Step::key);
    return steps;
}

struct Timings
{
    double totalMs = 0;
    double longestMs = 0;
};

Timings timeSteps(const std::vector<Step> &steps, const std::function<void(Step, int)> &run, QWidget &painted)
{
    Timings t;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < int(steps.size()); ++i) {
        QElapsedTimer one;
        one.start();
        run(steps[i], i);
        painted.repaint();
        t.longestMs = std::max(t.longestMs, one.nsecsElapsed() / 1e6);
    }
    t.totalMs = all.nsecsElapsed() / 1e6;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    ThemeController controller(AppThemeMode::light);
    const std::vector<Step> steps = script();
    std::vector<double> sidebarRuns, floorRuns, ratios, longest;
    int remade = 0;
    for (int round = 0; round < rounds; ++round) {
        // The sidebar over the model.
        QWidget root;
        ThemeProvider rootScope(&controller, &root);
        root.resize(300, 900);
        auto *model = new AgentWorkspaceModel(nullptr, &root, &root);
        waitUntil([model] { return model->partnerList()->pinsLoaded(); });
        std::vector<Partner> partners = benchPartners();
        model->setPartners(partners);
        auto *layout = new QVBoxLayout(&root);
        auto *sidebar = new PartnerSidebar(model, {}, &root);
        layout->addWidget(sidebar);
        root.show();
        QCoreApplication::processEvents();
        const int before = sidebar->rowsCreated();
        int key = 0;
        int replaced = 0;
        const Timings side = timeSteps(steps, [&](Step step, int i) {
            switch (step) {
            case Step::notify: model->notify(); break;
            case Step::running: model->setRunningPartnerId(QStringLiteral("p%1").arg(i % partnerCount)); break;
            case Step::replace:
                partners[size_t(++replaced)].last_message_at = DateTime::nowUtc();
                model->setPartners(partners);
                break;
            case Step::key: sidebar->searchInput()->lineEdit()->setText(typed.left(++key % 4)); break;
            }
        }, root);
        remade = sidebar->rowsCreated() - before;

        // The floor: labels set by hand only when something they show moved.
        QWidget bare;
        ThemeProvider bareScope(&controller, &bare);
        bare.resize(300, 900);
        auto *column = new QVBoxLayout(&bare);
        std::vector<QLabel *> labels;
        std::vector<Partner> shown = benchPartners();
        for (const Partner &p : shown) {
            labels.push_back(new QLabel(p.display_name, &bare));
            column->addWidget(labels.back());
        }
        bare.show();
        QCoreApplication::processEvents();
        int bareKey = 0;
        int bareReplaced = 0;
        const Timings floor = timeSteps(steps, [&](Step step, int) {
            if (step == Step::replace) {
                shown[size_t(++bareReplaced)].last_message_at = DateTime::nowUtc();
                for (size_t j = 0; j < shown.size(); ++j)
                    labels[j]->setText(shown[j].display_name);
            } else if (step == Step::key) {
                const QString query = typed.left(++bareKey % 4);
                for (size_t j = 0; j < shown.size(); ++j)
                    labels[j]->setVisible(shown[j].display_name.contains(query));
            }
        }, bare);
        sidebarRuns.push_back(side.totalMs);
        floorRuns.push_back(floor.totalMs);
        ratios.push_back(side.totalMs / floor.totalMs);
        longest.push_back(side.longestMs);
    }
    std::printf("partner sidebar, %d partners, %d steps (%d notifications, %d keystrokes), a paint after each\n",
                partnerCount, int(steps.size()), notifications, keystrokes);
    std::printf("sidebar: %.1f ms; floor (60 bare labels): %.1f ms: %.2fx (goal <= 1.5x)\n", bench::median(sidebarRuns),
                bench::median(floorRuns), bench::median(ratios));
    std::printf("longest step: %.2f ms (median of %d rounds), %.2f ms at most (goal < 16 ms)\n", bench::median(longest),
                rounds, *std::max_element(longest.begin(), longest.end()));
    std::printf("rows made anew in a run: %d (5 partners changed)\n", remade);
    PreferencesStore::resetInstanceForTests();
    return remade == 5 ? 0 : 1;
}
