// The conversation of the agent workspace while an answer streams in: a
// 300-message conversation (50 restored turns, 20 runs of thinking, tool and
// observation rows, stand-in cards) reveals a 10,000-character markdown
// answer at the stream's pace. Each tick is the model's notification, the
// list's update, layout and paint. Floor, same run: the same reveal in a bare
// StreamingMarkdown alone in a QScrollArea of the same width.
// Goals: median frame within 1.25x of the floor, every frame under 16 ms, one
// row touched per tick, and opening builds only the rows near the viewport.

#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "bench/bench_median.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace corvana;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 800;
constexpr int kChunk = 40; // characters per stream tick

QString benchAnswer()
{
    QString text;
    int section = 0;
    while (text.size() < 10'000) {
        text += QStringLiteral("## 第 %1 部分\n\n").arg(++section);
        text += QStringLiteral("本周新增客户 %1 位，其中重点客户 2 位，需要在周五前完成回访。").arg(section);
        text += QStringLiteral("跟进记录显示，报价阶段的客户有明显的推进，建议安排一次上门拜访。\n\n");
        text += QStringLiteral("- 客户甲：已发报价，等待反馈\n- 客户乙：需求确认中\n- 客户丙：合同审核\n\n");
    }
    return text.left(10'000);
}

QList<ChatMessage> benchConversation(const DateTime &at)
{
    QList<ChatMessage> list;
    int n = 0;
    auto add = [&list, &n, &at](ChatMessageType type, const QString &text) -> ChatMessage & {
        ChatMessage m(QStringLiteral("m%1").arg(n++), type, at, MessageStatus::sent);
        if (!text.isEmpty())
            m.text = text;
        list.append(m);
        return list.last();
    };
    for (int i = 0; i < 25; ++i) {
        add(ChatMessageType::userText, QStringLiteral("恢复的问题 %1").arg(i));
        add(ChatMessageType::agentText, QStringLiteral("恢复的回答 %1：今天有 3 位客户待跟进，其中 1 位已逾期。").arg(i));
    }
    for (int run = 0; run < 20; ++run) {
        add(ChatMessageType::userText, QStringLiteral("第 %1 次提问").arg(run));
        ChatMessage &thinking = add(ChatMessageType::agentThinking, {});
        thinking.thinking = std::make_shared<ThinkingState>(QStringLiteral("先查客户列表，再看跟进记录。"));
        thinking.thinking->markDone();
        ChatMessage &tool = add(ChatMessageType::agentToolCall, {});
        auto call = std::make_shared<ToolCall>(QStringLiteral("search_clients"), Json::object({{"q", "x"}}));
        call->setStatus(ToolCallStatus::success);
        tool.toolCalls = {call};
        ChatMessage &result = add(ChatMessageType::agentToolResult, {});
        result.observation = std::make_shared<ObservationEntry>(QStringLiteral("找到 3 位客户"));
        ChatMessage &card = add(ChatMessageType::card, {});
        card.card = Json::object({{"type", "report"}, {"preview", "本周战报"}});
        add(ChatMessageType::agentText, QStringLiteral("第 %1 次回答：已整理。").arg(run));
    }
    while (list.size() < 298) {
        add(ChatMessageType::userText, QStringLiteral("追问 %1").arg(n));
        add(ChatMessageType::agentText, QStringLiteral("回答 %1：好的，已记录。").arg(n));
    }
    add(ChatMessageType::userText, QStringLiteral("写一份完整的周报"));
    add(ChatMessageType::agentText, QString());
    return list;
}

double elapsedMs(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const DateTime at = DateTime::now();
    const QString answer = benchAnswer();

    // Ours: the list in a window of the bench size.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new MessageList(&window);
    layout->addWidget(list);
    window.resize(kWidth, kHeight);
    window.show();
    QCoreApplication::processEvents();

    MessageListInputs inputs;
    inputs.messages = benchConversation(at);
    list->setInputs(inputs);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const int rowsOpened = list->rowsBuilt();
    const int rowCount = list->rowCount();

    // Floor: the bare markdown in a scroll area of that width.
    QScrollArea floorArea;
    auto *bare = new StreamingMarkdown;
    floorArea.setWidget(bare);
    floorArea.setWidgetResizable(true);
    floorArea.resize(kWidth, kHeight);
    floorArea.show();
    QScrollArea stillArea;
    auto *stillBare = new StreamingMarkdown;
    stillArea.setWidget(stillBare);
    stillArea.setWidgetResizable(true);
    stillArea.resize(kWidth, kHeight);
    stillArea.show();
    QCoreApplication::processEvents();

    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> floorStill;
    double worst = 0;
    int touchedOff = 0;
    for (int shown = kChunk; shown <= answer.size(); shown += kChunk) {
        const QString prefix = answer.left(shown);

        // The floor keeps the newest line in view, as a reader of the stream sees it.
        QElapsedTimer floorClock;
        floorClock.start();
        bare->setContent(prefix, false);
        bare->flush();
        QCoreApplication::processEvents();
        floorArea.verticalScrollBar()->setValue(floorArea.verticalScrollBar()->maximum());
        floorArea.repaint();
        floor.push_back(elapsedMs(floorClock));

        // The same without following: shown for comparison only.
        QElapsedTimer stillClock;
        stillClock.start();
        stillBare->setContent(prefix, false);
        stillBare->flush();
        QCoreApplication::processEvents();
        stillArea.repaint();
        floorStill.push_back(elapsedMs(stillClock));

        const int touchedBefore = list->rowsTouched();
        QElapsedTimer clock;
        clock.start();
        inputs.messages.last().text = prefix;
        list->setInputs(inputs);
        if (MessageBubble *bubble = list->bubbleAt(list->rowCount() - 1); bubble && bubble->markdown())
            bubble->markdown()->flush();
        QCoreApplication::processEvents();
        window.repaint();
        const double ms = elapsedMs(clock);
        ours.push_back(ms);
        worst = std::max(worst, ms);
        if (list->rowsTouched() - touchedBefore != 1)
            ++touchedOff;
    }

    const double oursMedian = bench::median(ours);
    const double floorMedian = bench::median(floor);
    const double ratio = floorMedian > 0 ? oursMedian / floorMedian : 0;
    const bool opened = rowsOpened * 4 < rowCount;
    const bool met = ratio <= 1.25 && worst < 16 && touchedOff == 0 && opened;
    std::printf("message list, %d messages in %d rows, %d ticks of %d characters\n", int(inputs.messages.size()),
                rowCount, int(ours.size()), kChunk);
    std::printf("  opening built %d of %d rows\n", rowsOpened, rowCount);
    std::printf("  ours   median %.3f ms, worst %.3f ms, ticks touching other than one row: %d\n", oursMedian, worst,
                touchedOff);
    std::printf("  floor  median %.3f ms (following the end; %.3f ms left at the top)\n", floorMedian,
                bench::median(floorStill));
    std::printf("  ratio  %.2f (goal <= 1.25), every frame < 16 ms, one row a tick, lazy opening: %s\n", ratio,
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
