// The chat cards. (1) The confirm bar holding a plan confirm card of 16
// arguments and an 8-entry before map: its first paint, then 100 model
// notifications with the card unchanged (each a setInputs and a paint).
// Floor, same run: a bare QWidget with the same texts in QLabels, painted,
// then setText on them and a paint. Goals: first paint within 1.5x of the
// floor and under 16 ms; a notification within 2x, no widget created.
// (2) 200 card messages (trace lines, history lines, clarify cards) through
// buildMessageCard, built and painted, against 200 bare QLabel rows, each with
// the texts its card shows: 1.5x. Both run under the app's style and font.

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/confirm_lines.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/ui_kit/app_style.h"
#include "bench/bench_median.h"
#include "bench/bench_timing.h"

#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <vector>

using namespace corvana;

namespace {

constexpr int kRounds = 15;

Json benchPlanCard()
{
    Json args = Json::object();
    Json before = Json::object();
    const char *keys[] = {"name", "industry", "city", "address", "phone", "website", "size", "main_business",
                          "customer_level", "notes", "summary", "next_action", "title", "amount", "priority",
                          "risk_level"};
    int i = 0;
    for (const char *key : keys) {
        args[key] = json::toStd(QStringLiteral("值 %1：华兴机械华东区域").arg(i));
        if (i < 8)
            before[key] = Json{{"label", key}, {"old", json::toStd(QStringLiteral("旧值 %1").arg(i))}};
        ++i;
    }
    before["client_name"] = "华兴机械";
    return Json{{"type", "plan_confirm"}, {"plan_id", "local_1"}, {"tool", "update_client"},
                {"preview", "更新客户华兴机械的 16 项资料"}, {"args", args}, {"before", before}};
}

QStringList benchCardTexts(const Json &card)
{
    QStringList texts{QStringLiteral("写入确认"), QStringLiteral("更新客户"), QStringLiteral("更新客户华兴机械的 16 项资料"),
                      QStringLiteral("变更预览"), QStringLiteral("写入字段")};
    for (auto it = card["before"].begin(); it != card["before"].end(); ++it)
        if (it.value().is_object())
            texts << json::toQString(it.key()) << json::textOf(it.value()["old"]) << QStringLiteral(" → ")
                  << json::textOf(card["args"][it.key()]);
    for (auto it = card["args"].begin(); it != card["args"].end(); ++it)
        texts << json::toQString(it.key()) << json::textOf(it.value());
    texts << QStringLiteral("取消") << QStringLiteral("修改") << QStringLiteral("确认执行");
    return texts;
}

// Counts widgets made under a root while a notification runs.
struct ChildCounter : QObject
{
    int made = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            ++made;
        return false;
    }
};

// The frame goes into one target kept across rounds, as a window paints into
// its backing store: a fresh 70 MB pixmap per paint timed the allocator's page
// faults (above glibc's mmap threshold), not the drawing.
void paint(QWidget &w)
{
    static QPixmap target;
    if (target.width() < w.width() || target.height() < w.height()) {
        target = QPixmap(qMax(target.width(), w.width()), qMax(target.height(), w.height()));
        target.fill(Qt::transparent);
    }
    w.render(&target);
}

QCoro::Task<> benchNothing(QString, Json)
{
    co_return;
}

QCoro::Task<> benchCancel(QString)
{
    co_return;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The app's own style, as its first theme scope installs it at start (it
    // paints the scroll bars): floor and cards share it.
    installAppStyle();
    const Json card = benchPlanCard();
    const QStringList texts = benchCardTexts(card);

    ConfirmBarInputs bar;
    bar.card = card;
    bar.confirm = &benchNothing;
    bar.modify = &benchNothing;
    bar.cancel = &benchCancel;

    std::vector<double> oursFirst, floorFirst, oursNotify, floorNotify;
    int made = 0;
    for (int round = 0; round < kRounds; ++round) {
        oursFirst.push_back(bench::elapsedMs([&] {
            ConfirmBarFrame frame;
            frame.resize(720, 600);
            frame.setContent(new ConfirmBarContent(bar, &frame));
            frame.show();
            paint(frame);
        }));
        floorFirst.push_back(bench::elapsedMs([&] {
            QWidget plain;
            auto *column = new QVBoxLayout(&plain);
            for (const QString &text : texts)
                column->addWidget(new QLabel(text, &plain));
            plain.resize(720, 600);
            plain.show();
            paint(plain);
        }));

        ConfirmBarFrame frame;
        frame.resize(720, 600);
        auto *content = new ConfirmBarContent(bar, &frame);
        frame.setContent(content);
        frame.show();
        paint(frame);
        ChildCounter counter;
        for (QWidget *w : frame.findChildren<QWidget *>())
            w->installEventFilter(&counter);
        oursNotify.push_back(bench::elapsedMs([&] {
                                 for (int i = 0; i < 100; ++i) {
                                     content->setInputs(bar);
                                     paint(frame);
                                 }
                             })
                             / 100);
        made += counter.made;

        QWidget plain;
        auto *column = new QVBoxLayout(&plain);
        QList<QLabel *> labels;
        for (const QString &text : texts) {
            labels.append(new QLabel(text, &plain));
            column->addWidget(labels.last());
        }
        plain.resize(720, 600);
        plain.show();
        paint(plain);
        floorNotify.push_back(bench::elapsedMs([&] {
                                  for (int i = 0; i < 100; ++i) {
                                      for (int j = 0; j < labels.size(); ++j)
                                          labels[j]->setText(texts[j]);
                                      paint(plain);
                                  }
                              })
                              / 100);
    }

    // 200 card messages against 200 bare rows.
    QList<Json> cards;
    for (int i = 0; i < 200; ++i) {
        if (i % 3 == 0)
            cards.append(Json{{"type", "confirm_trace"}, {"action", "confirmed"}, {"label", "更新客户：华兴机械"}});
        else if (i % 3 == 1)
            cards.append(Json{{"type", "plan_confirm"}, {"tool", "save_followup"}, {"preview", "拜访华兴机械，聊了新产线"}});
        else
            cards.append(Json{{"type", "clarify"}, {"message", "哪一位王总？"}, {"options", {"王建国", "王芳"}}});
    }
    // A floor row carries the texts its card shows: a line's one text, or a
    // clarify card's title, question, options, free answer and skip.
    QStringList rowTexts;
    for (const Json &c : cards) {
        const QString type = json::toQString(c["type"].get<std::string>());
        if (type == u"confirm_trace")
            rowTexts.append(confirmTraceText(c));
        else if (type == u"plan_confirm")
            rowTexts.append(confirmHistoryText(c));
        else
            rowTexts.append(QStringLiteral("我想确认一下\n哪一位王总？\n王建国\n王芳\n不在列表里，我来补充\n跳过这次提问"));
    }
    std::vector<double> oursList, floorList;
    for (int round = 0; round < 5; ++round) {
        oursList.push_back(bench::elapsedMs([&] {
            QWidget root;
            auto *column = new QVBoxLayout(&root);
            for (const Json &c : cards) {
                MessageCardInputs in;
                in.card = c;
                in.maxWidth = 600;
                column->addWidget(buildMessageCard(in, &root));
            }
            root.resize(720, 800);
            root.show();
            paint(root);
        }));
        floorList.push_back(bench::elapsedMs([&] {
            QWidget root;
            auto *column = new QVBoxLayout(&root);
            for (const QString &text : rowTexts)
                column->addWidget(new QLabel(text, &root));
            root.resize(720, 800);
            root.show();
            paint(root);
        }));
    }

    // Each kind alone, to see where the time goes.
    const char *kinds[] = {"confirm_trace", "plan_confirm", "clarify"};
    for (int k = 0; k < 3; ++k) {
        std::vector<double> alone;
        for (int round = 0; round < 3; ++round) {
            alone.push_back(bench::elapsedMs([&] {
                QWidget root;
                auto *column = new QVBoxLayout(&root);
                for (int i = k; i < cards.size(); i += 3) {
                    MessageCardInputs in;
                    in.card = cards[i];
                    in.maxWidth = 600;
                    column->addWidget(buildMessageCard(in, &root));
                }
                root.resize(720, 800);
                root.show();
                paint(root);
            }));
        }
        std::printf("  %s alone: %.3f ms\n", kinds[k], bench::median(alone));
    }

    const double first = bench::median(oursFirst), firstFloor = bench::median(floorFirst);
    const double notify = bench::median(oursNotify), notifyFloor = bench::median(floorNotify);
    const double list = bench::median(oursList), listFloor = bench::median(floorList);
    std::printf("confirm bar, a plan confirm card of 16 arguments and an 8-entry before map\n");
    std::printf("  first paint   ours %.3f ms, floor %.3f ms, ratio %.2f (goal <= 1.5, < 16 ms)\n", first, firstFloor,
                first / firstFloor);
    std::printf("  notification  ours %.3f ms, floor %.3f ms, ratio %.2f (goal <= 2), widgets made: %d\n", notify,
                notifyFloor, notify / notifyFloor, made);
    std::printf("200 card messages built and painted\n");
    std::printf("  ours %.3f ms, floor %.3f ms, ratio %.2f (goal <= 1.5)\n", list, listFloor, list / listFloor);
    return 0;
}
