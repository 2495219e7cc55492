// The second set of chat cards. (1) A conversation of 500 card messages
// (structured outputs with three 12-bar charts, 3,000-character war reports,
// error cards, 20-row reminder lists) opened in the message list: the first
// paint of the visible part, and how many rows were built. Floor, same run: a
// bare column of QLabels with the texts of the cards that show. Goals: within
// 1.5x of the floor and under 50 ms; rows built only within one screen of the
// viewport. (2) Swapping the card below the chat among 20 structured outputs
// with charts: each swap (setInputs and a paint) under 16 ms.

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/ui_kit/app_style.h"
#include "bench/bench_median.h"
#include "bench/bench_timing.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

using namespace corvana;

namespace {

Json chartSpec(int n)
{
    Json series = Json::array();
    for (int i = 0; i < 12; ++i)
        series.push_back(Json{{"name", json::toStd(QStringLiteral("渠道 %1").arg(i))}, {"value", (i * 7 + n) % 40}});
    return Json{{"type", "bar"}, {"title", json::toStd(QStringLiteral("图 %1").arg(n))}, {"series", series}};
}

Json structuredCard(int n)
{
    return Json{{"type", "structured_output"},
                {"scenario", "data_insight"},
                {"data", Json{{"title", json::toStd(QStringLiteral("本月线索 %1").arg(n))},
                              {"metrics", Json::array({"新增线索 20", "转化率 15%"})},
                              {"chart_specs", Json::array({chartSpec(n), chartSpec(n + 1), chartSpec(n + 2)})}}}};
}

Json benchCard(int i)
{
    switch (i % 4) {
    case 0:
        return structuredCard(i);
    case 1:
        return Json{{"type", "war_report"}, {"period", "weekly"}, {"company_count", 12},
                    {"report", json::toStd(QString(3000, QChar(u'报')))}};
    case 2:
        return Json{{"type", "error_boundary"}, {"category", "timeout"}, {"message", "思考超时"},
                    {"detail", "TimeoutError\n at a\n at b"}};
    default: {
        Json items = Json::array();
        for (int r = 0; r < 20; ++r)
            items.push_back(Json{{"client_name", json::toStd(QStringLiteral("客户 %1").arg(r))}, {"next_action", "回访"}});
        return Json{{"type", "followup_reminders"}, {"items", items}};
    }
    }
}

QString mainText(const Json &card)
{
    const QString type = json::stringAt(card, "type").value_or(QString());
    if (type == u"war_report")
        return json::stringAt(card, "report").value_or(QString());
    if (type == u"structured_output")
        return QStringLiteral("数据洞察 本月线索");
    if (type == u"error_boundary")
        return QStringLiteral("思考超时");
    return QStringLiteral("客户 0 回访");
}

void paint(QWidget &w)
{
    QPixmap target(w.size());
    w.render(&target);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The style and fonts the application always runs with.
    installAppStyle();
    QList<ChatMessage> messages;
    for (int i = 0; i < 500; ++i) {
        ChatMessage m(QStringLiteral("c%1").arg(i), ChatMessageType::card, DateTime::now(), MessageStatus::sent);
        m.card = benchCard(i);
        messages.append(m);
    }

    std::vector<double> ours, floor;
    int built = 0;
    int shownCards = 0;
    for (int round = 0; round < 5; ++round) {
        // What is timed ends with the painted frame; the widgets are torn
        // down after the clock stops.
        std::unique_ptr<QWidget> oursShown;
        ours.push_back(bench::elapsedMs([&] {
            oursShown = std::make_unique<QWidget>();
            QWidget &window = *oursShown;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *listWidget = new MessageList(&window);
            MessageList &list = *listWidget;
            layout->addWidget(listWidget);
            window.resize(900, 800);
            window.show();
            QApplication::processEvents();
            MessageListInputs inputs;
            inputs.messages = messages;
            list.setInputs(inputs);
            // The list builds its rows near the viewport over the next frames.
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents();
            paint(window);
            built = list.rowsBuilt();
            shownCards = 0;
            for (int i = 0; i < list.rowCount(); ++i)
                shownCards += list.rowContent(i) ? 1 : 0;
        }));
        oursShown.reset();
        std::unique_ptr<QScrollArea> floorShown;
        floor.push_back(bench::elapsedMs([&] {
            auto *root = new QWidget;
            auto *column = new QVBoxLayout(root);
            for (int i = 0; i < qMax(1, shownCards); ++i) {
                auto *label = new QLabel(mainText(messages[i].card.value_or(Json())), root);
                label->setWordWrap(true);
                column->addWidget(label);
            }
            floorShown = std::make_unique<QScrollArea>();
            QScrollArea &scroll = *floorShown;
            scroll.setWidget(root);
            scroll.setWidgetResizable(true);
            scroll.resize(900, 800);
            scroll.show();
            QApplication::processEvents();
            paint(scroll);
        }));
        floorShown.reset();
    }

    // Swaps of the card below the chat.
    AgentOutputInputs out;
    AgentOutputPanel panel(out, structuredCard(0));
    panel.resize(720, 900);
    panel.show();
    paint(panel);
    std::vector<double> swaps;
    for (int i = 1; i <= 20; ++i)
        swaps.push_back(bench::elapsedMs([&] {
            panel.setInputs(out, structuredCard(i));
            paint(panel);
        }));
    double worst = 0;
    for (double s : swaps)
        worst = std::max(worst, s);

    const double first = bench::median(ours), base = bench::median(floor);
    std::printf("500 card messages opened in the message list\n");
    std::printf("  first paint  ours %.3f ms, floor %.3f ms (%d QLabels), ratio %.2f (goal <= 1.5, < 50 ms)\n", first,
                base, shownCards, first / base);
    std::printf("  rows built %d of 500 (goal: only within one screen of the viewport)\n", built);
    std::printf("swapping the card below the chat among 20 structured outputs with charts\n");
    std::printf("  median %.3f ms, worst %.3f ms (goal < 16 ms each)\n", bench::median(swaps), worst);
    return 0;
}
