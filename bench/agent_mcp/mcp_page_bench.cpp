// First paint of the plugins page's installed tab with 200 local connectors
// (every badge kind, a warning on every fifth) and of the discover grid at
// 1,200 px, against the floor of a bare widget painting 200 rows of a 38 px
// rounded square, two text lines and four pills with QPainter. Goal: medians
// within 2x of the floor; a search keystroke over the 200 rows under 16 ms.

#include "app/agent/mcp/mcp_connector_store.h"
#include "app/agent/mcp/ui/mcp_settings.h"
#include "app/agent/mcp/ui/mcp_widgets.h"
#include "app/core/token_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Times two tabs and a search keystroke of the connector page against a hand-painted widget, and
// fails the run when a goal is missed. The connectors are saved once through the shared store;
// each round then paints the floor and builds a fresh window with its own page. Order matters
// within a round: the installed tab is measured unfiltered, the keystroke then filters it, and the
// search is cleared before the other tab is measured. Medians over the rounds feed both the
// printed ratios and the exit code.
constexpr int connectorCount = 200;
// An odd count gives the median a true middle: seven sorted times yield index 3, the fourth.
constexpr int rounds = 7;

template<typename F>
double millis(F step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times)
{
    // The vector is a copy, so sorting leaves the caller's samples in order. It must hold at least
    // one time, since the middle element is read without a check.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void settle()
{
    // Handling one event can post another, such as a layout request after widgets are created, so
    // further passes pick up that follow-up work.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The floor: everything a row shows, painted by hand into one widget.
class FloorRows : public QWidget
{
public:
    FloorRows()
    {
        // The height must follow the 70 px row pitch used in paintEvent: 200 rows make 14000 px.
        // grab() renders the widget without showing it, so rows far below a screen's height are
        // painted too.
        resize(900, connectorCount * 70);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const corvana::AppPalette &palette = corvana::AppPalette::dark();
        const QFont name = corvana::textStyle(14, 600, QColor()).font;
        const QFont small = corvana::textStyle(12, 400, QColor()).font;
        const QFont pill = corvana::textStyle(11, 500, QColor()).font;
        for (int row = 0; row < connectorCount; ++row) {
            const int top = row * 70;
            painter.setPen(palette.border);
            painter.setBrush(palette.surfaceRaised);
            painter.drawRoundedRect(QRectF(14, top + 12, 38, 38), 10, 10);
            painter.setFont(name);
            painter.setPen(palette.textPrimary);
            painter.drawText(QRectF(64, top + 12, 300, 20), Qt::AlignVCenter, QStringLiteral("连接器 %1").arg(row));
            painter.setFont(small);
            painter.setPen(palette.textSecondary);
            painter.drawText(QRectF(64, top + 34, 600, 18), Qt::AlignVCenter,
                             QStringLiteral("本地 stdio 进程：stdio://server-%1").arg(row));
            painter.setFont(pill);
            // Pills are 62 px wide and 70 apart, which leaves gaps of 8: left edges at 380, 450,
            // 520 and 590. Outline and label both use the secondary text pen still set from the
            // line above.
            for (int p = 0; p < 4; ++p) {
                const QRectF box(380 + p * 70, top + 13, 62, 18);
                painter.setBrush(palette.surface);
                painter.drawRoundedRect(box, 9, 9);
                painter.drawText(box, Qt::AlignCenter, QStringLiteral("STDIO"));
            }
        }
    }
};

corvana::McpConnectorConfig benchConnector(int i)
{
    corvana::McpConnectorConfig config;
    config.id = QStringLiteral("c%1").arg(i);
    config.name = QStringLiteral("连接器 %1").arg(i);
    // The same remainder picks the transport below, so the stdio connectors are the disabled ones
    // and the http and sse ones are enabled.
    config.enabled = i % 3 != 0;
    // Transports rotate by 3 and the warning address by 5, so warnings spread over all three
    // kinds: 0 is stdio, 5 is sse, 10 is http, and the pattern repeats from 15.
    switch (i % 3) {
    case 0:
        config.transport = corvana::McpTransport::stdio;
        // Every fifth is delisted: a warning line.
        config.url = i % 5 == 0 ? QStringLiteral("stdio://gdrive") : QStringLiteral("stdio://server-%1").arg(i);
        config.authConfig["command"] = "npx";
        break;
    case 1:
        config.transport = corvana::McpTransport::http;
        config.url = i % 5 == 0 ? QStringLiteral("stdio://gdrive") : QStringLiteral("https://m%1.example/mcp").arg(i);
        config.authType = QStringLiteral("api_key");
        break;
    default:
        config.transport = corvana::McpTransport::sse;
        config.url = i % 5 == 0 ? QStringLiteral("stdio://gdrive") : QStringLiteral("https://s%1.example/sse").arg(i);
        break;
    }
    return config;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("CORVANA_TEST_MODE", "true");
    QApplication app(argc, argv);
    corvana::test::TestEnv env;
    corvana::TokenStore::install(std::make_shared<corvana::InMemoryTokenStore>());
    QList<corvana::McpConnectorConfig> list;
    for (int i = 0; i < connectorCount; ++i)
        list.append(benchConnector(i));
    // The coroutine reads the list through the lambda object, a temporary that lives until the end
    // of this condition, so the task has to finish inside runTask.
    if (!corvana::test::runTask(
            [list]() -> QCoro::Task<> { co_await corvana::McpConnectorStore::instance().save(list); }())) {
        std::printf("could not store the connectors\n");
        return 1;
    }

    corvana::ThemeController controller(corvana::AppThemeMode::dark);
    std::vector<double> floorTimes;
    std::vector<double> installedTimes;
    std::vector<double> discoverTimes;
    std::vector<double> keystrokeTimes;
    int cards = 0;
    for (int round = 0; round < rounds; ++round) {
        floorTimes.push_back(millis([&] {
            FloorRows floor;
            // Declared after the widget it is bound to, so it is destroyed first; the window below
            // keeps the same order.
            corvana::ThemeProvider scope(&controller, &floor);
            const QImage image = floor.grab().toImage();
            Q_UNUSED(image);
        }));

        QWidget window;
        corvana::ThemeProvider scope(&controller, &window);
        window.resize(1200, 900);
        auto *column = new QVBoxLayout(&window);
        auto *page = new corvana::McpSettings(true);
        column->addWidget(page);
        window.show();
        // Loading stays outside the timed block, so the installed figure covers the rebuild, the
        // event passes and the painting.
        corvana::test::waitUntil([page] { return !page->isLoading(); });
        settle();
        installedTimes.push_back(millis([&] {
            page->rebuildNow();
            settle();
            const QImage image = window.grab().toImage();
            Q_UNUSED(image);
            // Read before a search text is set, so it counts the unfiltered cards.
            cards = int(page->connectorCards().size());
        }));
        keystrokeTimes.push_back(millis([&] {
            // This text begins 111 of the 200 names: 1, 10 to 19 and 100 to 199.
            page->searchController()->setText(QStringLiteral("连接器 1"));
            settle();
            window.repaint();
        }));
        // Untimed reset, so that neither the search text nor the tab switch counts towards the
        // next figure.
        page->searchController()->clear();
        page->selectCategory(QStringLiteral("全部"));
        page->selectTab(1);
        discoverTimes.push_back(millis([&] {
            page->rebuildNow();
            settle();
            const QImage image = window.grab().toImage();
            Q_UNUSED(image);
        }));
    }
    const double floorMs = median(floorTimes);
    const double installedMs = median(installedTimes);
    const double discoverMs = median(discoverTimes);
    const double keystrokeMs = median(keystrokeTimes);
    std::printf("connector cards built: %d\n", cards);
    std::printf("floor (200 painted rows):           %.2f ms\n", floorMs);
    std::printf("installed tab, first paint:         %.2f ms  (%.2fx, goal <= 2.00x)\n", installedMs,
                installedMs / floorMs);
    std::printf("discover grid at 1200 px:           %.2f ms  (%.2fx, goal <= 2.00x)\n", discoverMs,
                discoverMs / floorMs);
    std::printf("search keystroke over 200 rows:     %.2f ms  (goal < 16 ms)\n", keystrokeMs);
    const bool ok = installedMs <= 2 * floorMs && discoverMs <= 2 * floorMs && keystrokeMs < 16;
    // The card count is part of the verdict because a page that built too few cards would look
    // fast.
    return ok && cards == connectorCount ? 0 : 1;
}
