// The workspace page under a window being resized: 60 partners and a
// 300-message conversation, 100 sidebar drag updates and a window sweep
// 700 -> 1500 in 20 steps, each step relaid out and painted. Floor in the
// same run: a bare row of the same sizes (60 QLabels, a QScrollArea of 300
// QLabels, a 300-wide panel) resized alike.
// Reported: the median frame of both and their ratio (goal <= 1.5x), the
// longest frame (goal < 16 ms) and the sidebar rows, list rows and
// composers made during the run (none recreated).
// Run by hand: build/bench/agent_workspace/bench-workspace-page.

#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/agent_workspace_page.h"
#include "app/agent/workspace/view/conversation_column.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/partner_sidebar_frame.h"
#include "app/agent/workspace/view/workspace_view.h"
#include "app/core/preferences_store.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "bench/bench_median.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int partnerCount = 60;
constexpr int messageCount = 300;
// Also the number of notifications timed alone in the first round, and the index that splits a
// run's frames into drags and sweep.
constexpr int drags = 100;
constexpr int sweepSteps = 20;
constexpr int rounds = 3;

// Serves both the page's partner service and the floor's labels, so both columns show the same
// names.
std::vector<Partner> pagePartners()
{
    std::vector<Partner> list;
    for (int i = 0; i < partnerCount; ++i) {
        Partner p;
        p.id = QStringLiteral("p%1").arg(i);
        p.display_name = QStringLiteral("搭档 %1").arg(i);
        p.depth_tier = i % 3 ? QStringLiteral("baseline") : QStringLiteral("enhanced");
        list.push_back(p);
    }
    return list;
}

// Messages are a minute apart, the first 300 minutes ago and the last one minute ago. Questions
// sit at even places and answers at odd ones, 150 of each. The floor calls this again and uses
// only the texts, which do not depend on the time. Every message must have a text, since the floor
// dereferences it unchecked.
QList<ChatMessage> pageConversation()
{
    QList<ChatMessage> messages;
    const DateTime start = DateTime::now().addSeconds(-messageCount * 60);
    for (int i = 0; i < messageCount; ++i) {
        const bool user = i % 2 == 0;
        ChatMessage m(QStringLiteral("m%1").arg(i), user ? ChatMessageType::userText : ChatMessageType::agentText,
                      start.addSeconds(i * 60), MessageStatus::sent);
        m.text = user ? QStringLiteral("第 %1 个问题：这周该跟进哪些客户？").arg(i)
                      : QStringLiteral("第 %1 条回答：华为、中兴和比亚迪三位客户需要本周回访，**重点**是报价。").arg(i);
        messages.append(m);
    }
    return messages;
}

WorkspaceSession::Services pageServices()
{
    WorkspaceSession::Services s;
    s.fetchBrief = []() -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; };
    s.listActions = []() -> QCoro::Task<Json> { co_return Json::array(); };
    s.listPartners = []() -> QCoro::Task<std::optional<std::vector<Partner>>> { co_return pagePartners(); };
    s.loadServerConversation = [](QString) -> QCoro::Task<ServerConversation> {
        ServerConversation c;
        c.messages = pageConversation();
        c.ok = true;
        co_return c;
    };
    s.sessionFileCount = [](QString) -> QCoro::Task<std::optional<int>> { co_return 0; };
    s.interruptRemote = [](QString) {};
    return s;
}

// The steps: drags alternate right and left, then the sweep.
std::vector<std::function<void()>> steps(const std::function<void(double)> &drag, const std::function<void(int)> &resize)
{
    std::vector<std::function<void()>> out;
    // Ten steps of +3, then ten of -3: the width grows by 30 px and comes back, five times over,
    // so the sweep starts from the width the drags started from. Each entry copies the callback,
    // so the returned list does not depend on the caller's arguments.
    for (int i = 0; i < drags; ++i)
        out.push_back([drag, i] { drag(i % 20 < 10 ? 3.0 : -3.0); });
    // Both ends are included, which makes 21 widths: 700, 740 and so on up to 1500. The first one
    // is a jump down from the 1500 px the window opened with. Multiplying before dividing matters,
    // as i / sweepSteps alone would be 0 until the last step.
    for (int i = 0; i <= sweepSteps; ++i)
        out.push_back([resize, i] { resize(700 + 800 * i / sweepSteps); });
    return out;
}

// Times each step with the layout and paint it causes, and returns one figure in ms per step, in
// order; main() relies on that order to split the drags from the sweep. It runs no event loop of
// its own, so other queued work does not get into a frame.
std::vector<double> frames(const std::vector<std::function<void()>> &run, QWidget &painted)
{
    std::vector<double> out;
    for (const auto &step : run) {
        QElapsedTimer one;
        one.start();
        step();
        // Layouts are redone through posted events. Delivering them here puts the relayout into
        // this frame; otherwise the paint could show old geometry and the cost would go uncounted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // repaint() paints before it returns, while update() would only queue a paint that falls
        // outside the timing.
        painted.repaint();
        out.push_back(one.nsecsElapsed() / 1e6);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    motion::setAnimationsEnabled(false);
    // Lives outside the loop because the theme scopes of every round point to it.
    ThemeController controller(AppThemeMode::light);
    std::vector<double> pageMedians, floorMedians, ratios, longest;
    int sidebarRows = 0, listRows = 0, composers = 0;
    for (int round = 0; round < rounds; ++round) {
        QWidget root;
        ThemeProvider scope(&controller, &root);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        // Ownership moves into the page on the next line; from there on the session is reached
        // through page->session().
        auto session = std::make_unique<WorkspaceSession>(&root, pageServices());
        auto *page = new AgentWorkspacePage(std::move(session), &root);
        layout->addWidget(page);
        // The same size as the floor's window, and the width at which the sweep ends.
        root.resize(1500, 900);
        root.show();
        // The conversation has to be there before anything is measured, or loading would be timed
        // as part of a frame.
        waitUntil([page] { return !page->session()->model()->loading() && !page->session()->model()->messages().isEmpty(); });
        QCoreApplication::processEvents();
        AgentWorkspaceModel *model = page->session()->model();
        PartnerSidebar *sidebar = page->view()->sidebarFrame()->sidebar();
        MessageList *list = page->view()->conversation()->messageList();
        AgentComposer *composer = page->composer();
        // Timed as the user finds it: the list has gone to its end and shows the last rows.
        waitUntil([list] {
            // A maximum above 0 shows that the content has been laid out and is taller than the
            // viewport. Without that test an empty bar, with value and maximum both 0, would pass
            // as being at the end.
            const QScrollBar *bar = list->scrollArea()->verticalScrollBar();
            return !list->frameTaskPending() && !list->selfScrolling() && bar->maximum() > 0
                && bar->value() == bar->maximum();
        });
        QCoreApplication::processEvents();
        // The cost of a bare notification with its layout and paint, to set beside the drag
        // frames. It runs before the row counters are read, so rows it may cause are not counted
        // against the run.
        if (round == 0) {
            std::vector<std::function<void()>> notifies(drags, [model] { model->notify(); });
            const std::vector<double> notified = frames(notifies, root);
            std::printf("first round: a notification alone %.2f ms\n", bench::median(notified));
        }
        const int rowsBefore = sidebar->rowsCreated();
        const int listBefore = list->rowsBuilt();
        // Holds 121 frames: 0-99 are the drags, 100-120 the sweep.
        const std::vector<double> pageFrames =
            frames(steps([model](double d) { model->resizeSidebar(d); },
                         [&root](int w) { root.resize(w, 900); }),
                   root);
        sidebarRows = sidebar->rowsCreated() - rowsBefore;
        // Reported only; unlike the sidebar rows and the composer, list rows do not affect the
        // exit code.
        listRows = list->rowsBuilt() - listBefore;
        // Compares addresses: the page must still hold the composer it had before the run.
        composers = page->composer() == composer ? 0 : 1;

        // The floor: the same three columns of plain widgets.
        QWidget bare;
        ThemeProvider bareScope(&controller, &bare);
        auto *row = new QHBoxLayout(&bare);
        row->setContentsMargins(0, 0, 0, 0);
        auto *left = new QWidget(&bare);
        auto *leftColumn = new QVBoxLayout(left);
        for (const Partner &p : pagePartners())
            leftColumn->addWidget(new QLabel(p.display_name, left));
        // Kept as a double and changed by the drag steps through a reference, so it has to outlive
        // the call to frames() below.
        double leftWidth = 240;
        left->setFixedWidth(int(leftWidth));
        row->addWidget(left);
        // Made without a parent; the scroll area takes ownership in setWidget(), which is called
        // once the layout is in place.
        auto *texts = new QWidget;
        auto *textColumn = new QVBoxLayout(texts);
        for (const ChatMessage &m : pageConversation()) {
            auto *label = new QLabel(*m.text, texts);
            // Wrapping makes a label's height depend on its width, so each resize has to measure
            // the texts again.
            label->setWordWrap(true);
            textColumn->addWidget(label);
        }
        auto *scroll = new QScrollArea(&bare);
        // Lets the text column follow the viewport's width. Otherwise it would keep its own width
        // and a drag would not rewrap anything.
        scroll->setWidgetResizable(true);
        scroll->setWidget(texts);
        // The only column that stretches: the left one and the panel are fixed, so each drag or
        // window step changes the width of the texts.
        row->addWidget(scroll, 1);
        auto *panel = new QWidget(&bare);
        panel->setFixedWidth(300);
        row->addWidget(panel);
        bare.resize(1500, 900);
        bare.show();
        // Gets the first layout and paint done before the timing starts, as was done for the page.
        QCoreApplication::processEvents();
        const std::vector<double> floorFrames = frames(steps(
                                                           [&](double d) {
                                                               // The drags move the width from 240 up to 270 and
                                                               // back, so the limits are not reached with the
                                                               // present step sizes.
                                                               leftWidth = std::clamp(leftWidth + d, 180.0, 400.0);
                                                               left->setFixedWidth(int(leftWidth));
                                                           },
                                                           [&bare](int w) { bare.resize(w, 900); }),
                                                       bare);
        if (round == 0) {
            const std::vector<double> dragPart(pageFrames.begin(), pageFrames.begin() + drags);
            const std::vector<double> sweepPart(pageFrames.begin() + drags, pageFrames.end());
            const std::vector<double> dragFloor(floorFrames.begin(), floorFrames.begin() + drags);
            const std::vector<double> sweepFloor(floorFrames.begin() + drags, floorFrames.end());
            std::printf("first round: drags %.2f ms (floor %.2f), sweep %.2f ms (floor %.2f)\n", bench::median(dragPart),
                        bench::median(dragFloor), bench::median(sweepPart), bench::median(sweepFloor));
            // An index below 100 is a drag; from there on it stands for a window width, found with
            // the same sum as in steps(). Index 110, for example, is the sweep to 1100 px.
            const auto worst = std::max_element(pageFrames.begin(), pageFrames.end()) - pageFrames.begin();
            if (worst < drags)
                std::printf("first round: longest page frame %.2f ms at drag %d\n", pageFrames[worst], int(worst));
            else
                std::printf("first round: longest page frame %.2f ms at the sweep to %d px\n", pageFrames[worst],
                            700 + 800 * int(worst - drags) / sweepSteps);
        }
        // With 100 of the 121 frames being drags, the median speaks mainly for them; a slow sweep
        // step shows in the longest frame instead.
        const double pageMedian = bench::median(pageFrames);
        const double floorMedian = bench::median(floorFrames);
        pageMedians.push_back(pageMedian);
        floorMedians.push_back(floorMedian);
        // Taken within the round, so that page and floor are compared under much the same load on
        // the machine.
        ratios.push_back(pageMedian / floorMedian);
        longest.push_back(*std::max_element(pageFrames.begin(), pageFrames.end()));
    }
    std::printf("workspace page, %d partners, %d messages: %d sidebar drags and a sweep 700 -> 1500 in %d steps, "
                "each laid out and painted\n",
                partnerCount, messageCount, drags, sweepSteps);
    std::printf("median frame: page %.2f ms; floor (bare labels, scroll area, panel) %.2f ms: %.2fx (goal <= 1.5x)\n",
                bench::median(pageMedians), bench::median(floorMedians), bench::median(ratios));
    std::printf("longest frame: %.2f ms (median of %d rounds), %.2f ms at most (goal < 16 ms)\n", bench::median(longest),
                rounds, *std::max_element(longest.begin(), longest.end()));
    std::printf("made during the run: %d sidebar rows, %d list rows, %d composers (goal: 0 sidebar rows and composers)\n",
                sidebarRows, listRows, composers);
    PreferencesStore::resetInstanceForTests();
    // Slow frames do not fail the run; only sidebar rows made anew or a replaced composer do.
    return sidebarRows == 0 && composers == 0 ? 0 : 1;
}
