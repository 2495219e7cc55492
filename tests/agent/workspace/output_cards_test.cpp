/*
 * Feeds small JSON cards to the card widgets and to the builders that choose them, then checks the
 * labels, buttons, colours and pixels that come out. A slot ending in _data fills a table, and the
 * slot of the same name runs once for each of its rows. Taps are made by calling activate() on a
 * control; the callbacks given to the card write to local lists, which are compared afterwards.
 * The feedback opener, the feature flags and the user tier outlive a single test, so init() and
 * cleanup() reset them around it. The closing sheets() test draws groups of cards in light and
 * dark and saves the pictures.
 */
#include "tests/agent/workspace/output_cards_test.h"

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/output_data_cards.h"
#include "app/agent/workspace/cards/plan_cards.h"
#include "app/agent/workspace/cards/status_cards.h"
#include "app/agent/workspace/cards/structured_output_card.h"
#include "app/core/feature_flags.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/icon_button.h"
#include "tests/agent/workspace/card_test_support.h"
#include "tests/agent/workspace/colour_checks.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

namespace corvana::test {

namespace {

// Text that gives no parsed value becomes an empty object, so a slip in a test's JSON does not
// stop here: it shows later as a card whose fields are all missing. The literals hold Chinese
// text, hence the explicit UTF-8 decoding.
Json cardOf(const char *text)
{
    return json::parse(QString::fromUtf8(text)).value_or(Json::object());
}

// Sets just the id, the kind and the "enhanced" tier; the other fields keep their defaults.
// deepenOffer() uses it to see which partner a structured card picks by kind.
Partner enhancedPartner(const QString &id, const QString &kind)
{
    Partner p;
    p.id = id;
    p.partner_kind = kind;
    p.depth_tier = QStringLiteral("enhanced");
    return p;
}

} // namespace

// QtTest calls this before each test function and again before each data row.
// errorAndCreditCards() depends on the empty opener: its first card must find the report button
// inert before the test installs an opener of its own.
void OutputCardsTest::init()
{
    ShellRegistry::instance().setFeedbackOpener({});
}

// QtTest runs this also after a failed check has made the test return early, so the resets belong
// here and not at the end of a test. The opener set in errorAndCreditCards() holds a reference to
// a local list and must be gone once that list is. planBoard() and sheets() leave local mode and
// the free tier switched on.
void OutputCardsTest::cleanup()
{
    ShellRegistry::instance().setFeedbackOpener({});
    FeatureFlags::resetAll();
    UserTierState::reset();
}

// A row gives the card, the labels that must appear word for word, fragments that must appear
// nowhere, and the target the first list row reports when tapped. Many rows leave fields out on
// purpose, to pin the text that stands in for them.
void OutputCardsTest::dataCards_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("tapTarget"); // the first row's tap, "" when it has none

    // A count of 0 overdue reads as "无逾期" and not as "逾期 0 家". The item has no client_id, so the
    // expected tap target is empty.
    QTest::newRow("reminders summary") << R"({"type":"followup_reminders","overdue_count":0,"upcoming_count":3,
        "items":[{"client_name":"华为","next_action":"回访"}]})"
        << QStringList{QStringLiteral("无逾期 · 未来 7 天内 3 家"), QStringLiteral("回访")} << QStringList{} << QString();
    // The tap target is put together as "client:", the id, a colon and the name, here
    // "client:c9:华为". The two overdue days are joined to the next action in one label, while "逾期"
    // has to exist as a label by itself.
    QTest::newRow("reminder overdue") << R"({"type":"followup_reminders","overdue_count":1,
        "items":[{"client_name":"华为","next_action":"回访","is_overdue":true,"overdue_days":2,"client_id":"c9"}]})"
        << QStringList{QStringLiteral("逾期 1 家"), QStringLiteral("回访 · 已逾期 2 天"), QStringLiteral("逾期")}
        << QStringList{} << QStringLiteral("client:c9:华为");
    // The date 2025-03-05 comes out as "3月5日", without leading zeros, and the missing next_action
    // is replaced by a placeholder in front of it.
    QTest::newRow("reminder date") << R"({"type":"followup_reminders","items":[{"client_name":"华为",
        "next_action_date":"2025-03-05","is_overdue":false}]})"
        << QStringList{QStringLiteral("（未写下一步） · 3月5日")} << QStringList{} << QString();
    QTest::newRow("reminder unknown client") << R"({"type":"followup_reminders","items":[{"client_id":"c1"}]})"
        << QStringList{QStringLiteral("未知客户")} << QStringList{} << QStringLiteral("client:c1:未知客户");
    QTest::newRow("reminders empty") << R"({"type":"followup_reminders"})"
        << QStringList{QStringLiteral("暂无待跟进提醒，可说「帮我给某某记一条跟进」并写上下一步行动日期")} << QStringList{}
        << QString();
    // The draft has no action_type, yet its separators stay, which gives the two spaces in "华为 ·
    // · 待确认". Labels are compared whole, so the spacing counts. The missing score reads as 0.
    QTest::newRow("action draft") << R"({"type":"action_list","items":[{"title":"拜访","client_name":"华为","status":"draft"}]})"
        << QStringList{QStringLiteral("华为 ·  · 待确认"), QStringLiteral("0 分")} << QStringList{} << QString();
    // due_at is cut to month, day and minutes: 2025-06-01T09:30:00 becomes "06-01 09:30". Without
    // overdue_days the expected label has nothing between its two spaces.
    QTest::newRow("action due and overdue") << R"({"type":"action_list","items":[{"title":"拜访","action_type":"拜访",
        "due_at":"2025-06-01T09:30:00","is_overdue":true}]})"
        << QStringList{QStringLiteral("拜访 · 06-01 09:30"), QStringLiteral("逾期  天")} << QStringList{} << QString();
    // The second client has no id but must still be listed; the tap check uses the first one.
    QTest::newRow("clients") << R"({"type":"client_list","clients":[{"client_id":"c2","name":"腾讯"},{"name":"无号"}]})"
        << QStringList{QStringLiteral("腾讯"), QStringLiteral("无号")} << QStringList{} << QStringLiteral("client:c2:腾讯");
    // A metric without a known title is shown under its own key, and a missing value counts as 0.
    QTest::newRow("stat other metric") << R"({"type":"stat","metric":"deal_count"})"
        << QStringList{QStringLiteral("deal_count"), QStringLiteral("0")} << QStringList{} << QString();
    QTest::newRow("stat clients") << R"({"type":"stat","metric":"client_count","value":12})"
        << QStringList{QStringLiteral("客户总数"), QStringLiteral("12")} << QStringList{} << QString();
    // The known stage "won" is translated, and one recent follow-up is enough to keep the "no
    // follow-ups" text away.
    QTest::newRow("summary won") << R"({"type":"client_summary","data":{"name":"华为","sales_stage":"won","followup_count":2,
        "recent_followups":[{"summary":"谈了报价"}]}})"
        << QStringList{QStringLiteral("阶段：已成交"), QStringLiteral("共 2 条跟进"), QStringLiteral("谈了报价")}
        << QStringList{QStringLiteral("暂无跟进记录")} << QString();
    // A stage the card does not know is printed as it came, after the same prefix. The missing
    // name falls back to "客户".
    QTest::newRow("summary unknown stage") << R"({"type":"client_summary","data":{"sales_stage":"lead"}})"
        << QStringList{QStringLiteral("客户"), QStringLiteral("阶段：lead"), QStringLiteral("暂无跟进记录")} << QStringList{}
        << QString();
    // An empty stage drops the whole stage line. The bare prefix is enough as the absent text,
    // since absent texts are searched as fragments.
    QTest::newRow("summary no stage") << R"({"type":"client_summary","data":{"name":"华为","sales_stage":""}})"
        << QStringList{QStringLiteral("华为")} << QStringList{QStringLiteral("阶段：")} << QString();
    // The JSON has no count of lost clients, so the summary line must fill in 0 for it.
    QTest::newRow("funnel") << R"({"type":"funnel","data":{"stages":[{"label":"谈判中","count":2,"percentage":20}],
        "total_active":7,"total_won":2}})"
        << QStringList{QStringLiteral("进行中 7 · 已成交 2 · 已流失 0"), QStringLiteral("谈判中"), QStringLiteral("2（20%）")}
        << QStringList{} << QString();
    // Without suggestions the heading that would introduce them must be left out too.
    QTest::newRow("cannot do bare") << R"({"type":"cannot_do"})" << QStringList{QStringLiteral("该操作暂不支持")}
        << QStringList{QStringLiteral("你可以试试：")} << QString();
    QTest::newRow("pending nobody") << R"({"type":"pending_context","data":{}})"
        << QStringList{QStringLiteral("待确认识别"), QStringLiteral("待确认")} << QStringList{} << QString();
    QTest::newRow("pending needs") << R"({"type":"pending_context","data":{"customer_name":"王总","needs":["CRM","报价"],
        "raw_text_excerpt":"截图原文"}})"
        << QStringList{QStringLiteral("王总"), QStringLiteral("需求：CRM、报价"), QStringLiteral("截图原文")} << QStringList{}
        << QString();
}

// Runs one row of the table: builds the card, compares its labels, taps its first list row if it
// has one and checks the colour of an overdue badge.
void OutputCardsTest::dataCards()
{
    QFETCH(QString, card);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    QFETCH(QString, tapTarget);
    QStringList targets;
    OutputCardActions actions;
    actions.openTarget = [&targets](const QString &t) { targets << t; };
    CardSheet sheet;
    QWidget *view = sheet.add(buildOutputDataCard(json::parse(card).value_or(Json()), actions));
    QVERIFY(view);
    QVERIFY(sheet.show());
    const QStringList texts = cardLabelTexts(view);
    for (const QString &text : shown)
        QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(u'|')));
    // Here a fragment inside any label is enough to fail, unlike the check above, where a shown
    // text must equal a whole label.
    for (const QString &text : absent)
        QVERIFY2(!texts.join(u'|').contains(text), qPrintable(text));
    const QList<CorvanaListTile *> rows = view->findChildren<CorvanaListTile *>();
    // Cards without list rows, such as the stat or funnel card, skip this part. Among the cards
    // with rows, "reminder overdue" has a client target but expects no chevron, because its labels
    // include the separate "逾期" badge.
    if (!rows.isEmpty()) {
        rows.first()->activate();
        // A row without a client id may be tapped too, and then nothing must have been reported.
        QCOMPARE(targets, tapTarget.isEmpty() ? QStringList() : QStringList{tapTarget});
        // A row without a client id has no chevron: nothing to open.
        QCOMPARE(bool(rows.first()->findChild<IconButton *>(QStringLiteral("output_row_chevron"))),
                 tapTarget.startsWith(u"client:") && !texts.contains(QStringLiteral("逾期")));
    }
    // The object name is what makes the cast valid: it has to stay on a StyledLabel. The colour is
    // compared with the palette of the card itself, so the check does not depend on the theme.
    if (QWidget *overdue = view->findChild<QWidget *>(QStringLiteral("output_row_overdue")))
        QCOMPARE(static_cast<StyledLabel *>(overdue)->currentStyle().color, AppPalette::of(view).danger);
}

// Covers cards whose buttons lead somewhere and the card types for which the builder returns no
// widget. The three callbacks write to separate variables, so a tap that goes through the wrong
// one is noticed.
void OutputCardsTest::linksAndNavigation()
{
    QStringList targets;
    int pendingOpened = 0;
    QStringList answers;
    OutputCardActions actions;
    actions.openTarget = [&targets](const QString &t) { targets << t; };
    actions.openPending = [&pendingOpened] { ++pendingOpened; };
    actions.answer = [&answers](const QString &t) { answers << t; };
    CardSheet sheet;
    // An empty target still gives a card, with a default label, but its button has nowhere to go
    // and must be inactive.
    QWidget *link = sheet.add(buildOutputDataCard(cardOf(R"({"type":"deep_link","target":""})"), actions));
    auto *button = link->findChild<CorvanaButton *>();
    QCOMPARE(button->label(), QStringLiteral("前往打开页面"));
    QVERIFY(!button->isActive());
    QWidget *named = sheet.add(buildOutputDataCard(cardOf(R"({"type":"deep_link","target":"funnel","label":"漏斗"})"), actions));
    named->findChild<CorvanaButton *>()->activate();
    QCOMPARE(targets, QStringList{QStringLiteral("funnel")});

    // A navigate card exists for the target "pending"; for "clients" the builder must return null.
    // The result is therefore tested directly and not added to the sheet.
    QVERIFY(!buildOutputDataCard(cardOf(R"({"type":"navigate","target":"clients"})"), actions));
    QWidget *pending = sheet.add(buildOutputDataCard(cardOf(R"({"type":"navigate","target":"pending"})"), actions));
    QVERIFY(pending);
    // This button goes through openPending, not through openTarget with a name.
    pending->findChild<CorvanaButton *>()->activate();
    QCOMPARE(pendingOpened, 1);

    // The recognition card also leads to the pending items, but by way of openTarget with the text
    // "pending". That is why the last entry of targets is read here and not the counter.
    QWidget *recognition = sheet.add(buildOutputDataCard(cardOf(R"({"type":"pending_context","data":{}})"), actions));
    recognition->findChild<CorvanaButton *>()->activate();
    QCOMPARE(targets.last(), QStringLiteral("pending"));

    // The second suggestion is the number 3, not a string. It must still become a button, and
    // tapping it must answer with the text "3".
    QWidget *cannot = sheet.add(buildOutputDataCard(cardOf(R"({"type":"cannot_do","suggestions":["查华为",3]})"), actions));
    const QList<CorvanaButton *> offers = cannot->findChildren<CorvanaButton *>();
    QCOMPARE(offers.size(), 2);
    offers.at(1)->activate();
    QCOMPARE(answers, QStringList{QStringLiteral("3")});
    // An unknown type yields null here, whereas the message bubble falls back to a preview text,
    // as bubbleRoutes() checks.
    QVERIFY(!buildOutputDataCard(cardOf(R"({"type":"weather"})"), actions));
}

// The same content is built twice, once busy and once idle, since the state goes in when the
// widget is made and is not switched on a living one.
void OutputCardsTest::busyStates()
{
    QStringList copied;
    OutputCardActions actions;
    actions.copyReport = [&copied](const QString &t) { copied << t; };
    actions.busy = true;
    const Json report = cardOf(R"({"type":"war_report","report":"本周战报"})");
    // No sheet takes this card, so the test holds it in a unique_ptr.
    std::unique_ptr<QWidget> busy(buildOutputDataCard(report, actions));
    auto *copy = busy->findChild<CorvanaButton *>(QStringLiteral("output_war_report_copy"));
    // Loading and inactive are separate properties: the button must show that work is going on and
    // also refuse the tap.
    QVERIFY(copy->isLoading());
    QVERIFY(!copy->isActive());
    actions.busy = false;
    std::unique_ptr<QWidget> idle(buildOutputDataCard(report, actions));
    idle->findChild<CorvanaButton *>(QStringLiteral("output_war_report_copy"))->activate();
    QCOMPARE(copied, QStringList{QStringLiteral("本周战报")});

    QStringList sent;
    // The second argument tells whether chips may be tapped. With false the chip is still there,
    // but activating it must not reach the callback.
    SuggestionChips running({QStringLiteral("今天先跟进谁？")}, false, [&sent](const QString &t) { sent << t; });
    QCOMPARE(running.chips().size(), 1);
    running.chips().first()->activate();
    QVERIFY(sent.isEmpty());
    // sent is still empty at this point, so comparing the whole list after the tap also proves
    // that the first chip stayed silent.
    SuggestionChips idleChips({QStringLiteral("今天先跟进谁？"), QStringLiteral("总结")}, true,
                              [&sent](const QString &t) { sent << t; });
    idleChips.chips().at(1)->activate();
    QCOMPARE(sent, QStringList{QStringLiteral("总结")});
    // No texts and no callback is a valid input that gives no chips.
    SuggestionChips none({}, true, {});
    QVERIFY(none.chips().isEmpty());
}

// Checks the two cards that explain a stopped run, and what their buttons pass on. The opener is
// left unset for the first error card and installed halfway, because the report button behaves
// differently in the two states.
void OutputCardsTest::errorAndCreditCards()
{
    QStringList retries;
    int dismissed = 0;
    // The detail has five lines so that the report text below can show that all of them are passed
    // on.
    ErrorBoundaryCard timeout(cardOf(R"({"type":"error_boundary","category":"timeout","message":"想太久了",
        "detail":"l1\nl2\nl3\nl4\nl5","retry_hint":"拆小一点"})"),
                              [&retries](const QString &c) { retries << c; }, [&dismissed] { ++dismissed; });
    QCOMPARE(timeout.findChild<IconButton *>(QStringLiteral("error_boundary_icon"))->glyph(), Glyph::timerOff);
    // This compares which palette entry the card uses, not the resolved colour, so it holds for
    // light and dark alike.
    QCOMPARE(timeout.colourRole(), &AppPalette::warning);
    QVERIFY(cardLabelTexts(&timeout).contains(QStringLiteral("思考超时")));
    QVERIFY(timeout.detail() && timeout.hint());
    QCOMPARE(timeout.hint()->currentStyle().color, AppPalette::of(&timeout).warning);
    // The report text is "[error_boundary/" plus the category, a closing bracket, the message, and
    // then the detail after a line break.
    QCOMPARE(timeout.feedbackErrorText(), QStringLiteral("[error_boundary/timeout] 想太久了\nl1\nl2\nl3\nl4\nl5"));
    // Without an opener the report button is inert, like the other report buttons.
    QVERIFY(!timeout.feedbackButton()->isActive());
    timeout.retryButton()->activate();
    timeout.dismissButton()->activate();
    // Retry hands over the category, which lets one callback serve all kinds of error.
    QCOMPARE(retries, QStringList{QStringLiteral("timeout")});
    QCOMPARE(dismissed, 1);

    QStringList reports;
    // One call adds three entries in a fixed order: page, error context, notice. A missing context
    // is stored as an empty string, so the positions do not shift.
    ShellRegistry::instance().setFeedbackOpener([&reports](QWidget *, const FeedbackRequest &request) {
        reports << request.page << request.errorContext.value_or(QString()) << request.notice;
    });
    // With neither category nor message the card needs defaults for the title, the message and the
    // category given to retry. An empty detail counts as no detail, so the label is not made at
    // all.
    ErrorBoundaryCard unknown(cardOf(R"({"type":"error_boundary","detail":""})"),
                              [&retries](const QString &c) { retries << c; }, {});
    QVERIFY(cardLabelTexts(&unknown).contains(QStringLiteral("处理出现问题")));
    QVERIFY(cardLabelTexts(&unknown).contains(QStringLiteral("处理过程中出现问题")));
    QCOMPARE(unknown.colourRole(), &AppPalette::danger);
    QVERIFY(!unknown.detail() && !unknown.hint());
    unknown.retryButton()->activate();
    QCOMPARE(retries.last(), QStringLiteral("unknown"));
    // Without detail the report text ends after the message, with no trailing line break. The
    // notice is the plain message without the bracketed prefix.
    ErrorBoundaryCard tool(cardOf(R"({"type":"error_boundary","category":"tool_error","message":"写入失败","detail":""})"),
                           {}, {});
    // The opener is in place now, so this tap gets through. No report was made before it, hence
    // exactly three entries.
    tool.feedbackButton()->activate();
    QCOMPARE(reports, (QStringList{QStringLiteral("agent_workspace"), QStringLiteral("[error_boundary/tool_error] 写入失败"),
                                   QStringLiteral("写入失败")}));
    QCOMPARE(errorCategoryStyle(QStringLiteral("credit")).icon, Glyph::bolt);
    QCOMPARE(errorCategoryStyle(QStringLiteral("critic_degraded")).title, QStringLiteral("数据验证降级"));

    // The consumption line needs both numbers; credit_used alone gives none. The empty callback
    // leaves the simplify button inactive.
    CreditStopCard usedOnly(cardOf(R"({"type":"credit_exhausted","credit_used":3})"), {});
    QVERIFY(!usedOnly.consumption());
    QVERIFY(!usedOnly.simplifyButton()->isActive());
    int simplified = 0;
    CreditStopCard both(cardOf(R"({"type":"credit_exhausted","credit_used":3,"credit_cap":10})"), [&simplified] { ++simplified; });
    QCOMPARE(both.consumption()->text(), QStringLiteral("已消耗 3 / 10 积分"));
    both.simplifyButton()->activate();
    QCOMPARE(simplified, 1);
    // The labels are joined first because the sentence is looked for as a part of the text, not as
    // a whole label.
    QVERIFY(cardLabelTexts(&both).join(QString()).contains(QStringLiteral("Agent 已基于已获取的数据生成部分结果。")));
}

// The report type is a column of its own since the widget takes it beside the data. A shown text
// may be given without the colon of a field label; an absent text must be spelled exactly like the
// label.
void OutputCardsTest::structuredOutputViews_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("war monthly") << "war_report" << R"({"period":"monthly","company_count":8,"highlights":["签了两单"]})"
        << QStringList{QStringLiteral("战报结构化数据"), QStringLiteral("本月"), QStringLiteral("8 家"), QStringLiteral("亮点"),
                       QStringLiteral("签了两单")}
        << QStringList{} ;
    // A period without a translation is printed unchanged, and the company field disappears when
    // its count is missing.
    QTest::newRow("war other period") << "war_report" << R"({"period":"Q3"})" << QStringList{QStringLiteral("Q3")}
        << QStringList{QStringLiteral("覆盖公司：")};
    // The priority label stays even with no priority given, while the action section is dropped.
    QTest::newRow("priority empty") << "followup_suggestion" << R"({"client_name":"华为"})"
        << QStringList{QStringLiteral("跟进建议"), QStringLiteral("优先级："), QStringLiteral("华为")}
        << QStringList{QStringLiteral("行动建议：")};
    QTest::newRow("priority urgent") << "followup_suggestion" << R"({"priority":"urgent"})"
        << QStringList{QStringLiteral("紧急")} << QStringList{};
    // improvement_suggestions is a single string here, where other rows use lists for such
    // sections; it must still appear under its heading.
    QTest::newRow("retrospective one text") << "followup_retrospective"
        << R"({"period":"6月","total_followups":12,"improvement_suggestions":"多打电话"})"
        << QStringList{QStringLiteral("跟进复盘"), QStringLiteral("6月"), QStringLiteral("12"), QStringLiteral("改进建议"),
                       QStringLiteral("多打电话")}
        << QStringList{QStringLiteral("逾期项")};
    QTest::newRow("portfolio") << "portfolio_analysis" << R"({"summary":"整体健康","total_clients":30,"risk_clients":["甲","乙"]})"
        << QStringList{QStringLiteral("客户盘点"), QStringLiteral("整体健康"), QStringLiteral("30"), QStringLiteral("风险客户"),
                       QStringLiteral("乙")}
        << QStringList{QStringLiteral("待确认：")};
    QTest::newRow("unknown type with summary") << "weekly_digest" << R"({"summary":"一周小结"})"
        << QStringList{QStringLiteral("分析结果"), QStringLiteral("一周小结")} << QStringList{};
    // A summary of two spaces counts as no summary. The unknown type then has nothing to show and
    // the "not supported" text takes over; in the row before, a real summary was enough for a
    // general view.
    QTest::newRow("unknown type bare") << "weekly_digest" << R"({"summary":"  "})"
        << QStringList{QStringLiteral("该报告类型的图形展示暂未支持")} << QStringList{};
    // A chart without a type is treated as a bar chart. The 7 in the list is not an object and
    // must not keep the first chart from being shown.
    QTest::newRow("chart without type") << "data_insight" << R"({"chart_specs":[{"title":"渠道","series":[]},7]})"
        << QStringList{QStringLiteral("图表"), QStringLiteral("█"), QStringLiteral("柱状图"), QStringLiteral("渠道")}
        << QStringList{};
    QTest::newRow("line chart") << "data_insight" << R"({"chart_specs":[{"type":"line","series":[{"name":"一月","value":3}]}]})"
        << QStringList{QStringLiteral("╱"), QStringLiteral("折线图")} << QStringList{};
}

void OutputCardsTest::structuredOutputViews()
{
    QFETCH(QString, type);
    QFETCH(QString, data);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, absent);
    CardSheet sheet;
    auto *card = sheet.add(new StructuredOutputCard(type, json::parse(data).value_or(Json())));
    QVERIFY(sheet.show());
    const QStringList texts = cardLabelTexts(card);
    // Field labels end in a full-width colon and plain texts do not, so both spellings are
    // accepted. This lets a row list "跟进建议" and a field name in the same way.
    for (const QString &text : shown)
        QVERIFY2(texts.contains(text) || texts.contains(text + QStringLiteral("：")),
                 qPrintable(text + QStringLiteral(" not in ") + texts.join(u'|')));
    // Whole labels are compared here, not fragments as in dataCards().
    for (const QString &text : absent)
        QVERIFY2(!texts.contains(text), qPrintable(text));
}

// Checks the bar lengths twice, as computed fractions and as painted pixels, then the pie chips
// and the colours of the risk level.
void OutputCardsTest::textChartBars()
{
    CardSheet sheet(false, 640);
    // Four charts: bars with a usable maximum, bars whose maximum is 0, a pie with two parts and
    // an empty pie. The wrongly typed value "很多" sits in the second chart.
    auto *card = sheet.add(new StructuredOutputCard(QStringLiteral("data_insight"), cardOf(R"({"chart_specs":[
        {"type":"bar","title":"渠道","series":[{"name":"官网","value":5},{"name":"展会","value":10},{"name":"转介绍","value":20}]},
        {"type":"bar","series":[{"name":"甲","value":0},{"name":"乙","value":0},{"name":"丙","value":"很多"}]},
        {"type":"pie","series":[{"name":"制造","value":40},{"name":"零售","value":60}]},
        {"type":"pie","series":[]}]})")));
    QVERIFY(sheet.show());
    const QList<ChartBarRow *> bars = card->barRows();
    // Three rows from each bar chart make six; the pies add none.
    QCOMPARE(bars.size(), 6);
    // A bar is measured against the largest value of its own chart: 5 / 20 = 0.25, 10 / 20 = 0.5
    // and 20 / 20 = 1.
    QCOMPARE(bars.at(0)->fraction(), std::optional<double>(0.25));
    QCOMPARE(bars.at(1)->fraction(), std::optional<double>(0.5));
    QCOMPARE(bars.at(2)->fraction(), std::optional<double>(1.0));
    // Where the maximum is 0 there is nothing to divide by, so the rows carry no fraction at all,
    // which is different from a fraction of 0.
    for (int i = 3; i < 6; ++i)
        QCOMPARE(bars.at(i)->fraction(), std::optional<double>());
    // The text that is no number is still shown to the reader as the value.
    QCOMPARE(bars.at(5)->valueText(), QStringLiteral("很多"));
    // Sampled: the quarter bar is filled up to a quarter of its track, the track shows after it.
    const AppPalette &palette = AppPalette::of(card);
    const QImage quarter = bars.at(0)->grab().toImage();
    const QRectF track = bars.at(0)->trackRect();
    // All samples are taken at mid-height, away from the upper and lower edges of the track.
    const int y = qRound(track.center().y());
    // 0.12 of the width lies well inside the filled quarter and 0.6 well beyond it, so neither
    // sample touches the boundary at 0.25. The 6 is the tolerance passed to the colour comparison.
    QVERIFY(nearColour(quarter.pixelColor(qRound(track.left() + track.width() * 0.12), y), palette.accent, 6));
    QVERIFY(nearColour(quarter.pixelColor(qRound(track.left() + track.width() * 0.6), y), palette.border, 6));
    // The track measured on the first row is reused for this image and the next, which relies on
    // the rows laying out their tracks alike. Sampling at 0.95 keeps clear of the right end.
    const QImage full = bars.at(2)->grab().toImage();
    QVERIFY(nearColour(full.pixelColor(qRound(track.left() + track.width() * 0.95), y), palette.accent, 6));
    // Row 3 has no fraction, so the track colour must show even close to its left end.
    const QImage empty = bars.at(3)->grab().toImage();
    QVERIFY(nearColour(empty.pixelColor(qRound(track.left() + track.width() * 0.1), y), palette.border, 6));
    const QList<QWidget *> chips = card->findChildren<QWidget *>(QStringLiteral("structured_pie_chip"));
    // Both chips come from the first pie; the one with an empty series contributes none.
    QCOMPARE(chips.size(), 2);
    QCOMPARE(chips.first()->accessibleName(), QStringLiteral("制造: 40"));
    // None of the three entries raises the maximum above 0: -3 is negative, "9" is a string and
    // the bare 5 is not an object with a value.
    QCOMPARE(seriesMaxValue(cardOf(R"([{"value":-3},{"value":"9"},5])")), 0.0);
    QVERIFY(sheet.save(QStringLiteral("cards_text_charts"), false));

    CardSheet risks;
    auto *medium = risks.add(new StructuredOutputCard(QStringLiteral("client_analysis"), cardOf(R"({"risk_level":"medium"})")));
    // "critical" is not a level the card translates. It is shown as it came and in the secondary
    // text colour, while "medium" becomes "中" in the warning colour.
    auto *critical = risks.add(new StructuredOutputCard(QStringLiteral("client_analysis"), cardOf(R"({"risk_level":"critical"})")));
    QVERIFY(risks.show());
    auto *mediumText = medium->findChild<StyledLabel *>(QStringLiteral("structured_risk_text"));
    QCOMPARE(mediumText->text(), QStringLiteral("中"));
    QCOMPARE(mediumText->currentStyle().color, AppPalette::of(medium).warning);
    auto *criticalText = critical->findChild<StyledLabel *>(QStringLiteral("structured_risk_text"));
    QCOMPARE(criticalText->text(), QStringLiteral("critical"));
    QCOMPARE(criticalText->currentStyle().color, AppPalette::of(critical).textSecondary);
}

// A structured card can offer to hand its result to a deeper partner. The offer depends on the
// report type, the third argument and the partner list, so the later cards vary one of the first
// two and keep the rest.
void OutputCardsTest::deepenOffer()
{
    QStringList handed;
    const auto deepen = [&handed](const QString &id, const QString &goal, const QString &observation) {
        handed << id << goal << observation;
    };
    const Json data = cardOf(R"({"summary":"线索在涨","total_clients":30,"risk_level":"high"})");
    // The matching partner stands second, so a card that simply took the first one would hand over
    // "p-ca" and fail.
    const std::vector<Partner> enhanced{enhancedPartner(QStringLiteral("p-ca"), QStringLiteral("client_analyst")),
                                        enhancedPartner(QStringLiteral("p-di"), QStringLiteral("data_insight"))};
    StructuredOutputCard general(QStringLiteral("data_insight"), data, QStringLiteral("general"), enhanced, deepen);
    QVERIFY(general.deepenButton());
    QVERIFY(cardLabelTexts(&general).contains(QStringLiteral("用数据洞察生成完整多维报告")));
    general.deepenButton()->activate();
    // The goal is the summary. The observation is built from the remaining figures, joined by ";
    // ", with the risk level "high" translated to "高".
    QCOMPARE(handed, (QStringList{QStringLiteral("p-di"), QStringLiteral("线索在涨"),
                                  QStringLiteral("客户总量: 30; 风险: 高")}));
    // Same report and same partners as above: "custom" in place of "general" is enough to remove
    // the offer.
    StructuredOutputCard custom(QStringLiteral("data_insight"), data, QStringLiteral("custom"), enhanced, deepen);
    QVERIFY(!custom.deepenButton());
    // For this type and the next one neither partner in the list fits, so no button may appear.
    StructuredOutputCard noRole(QStringLiteral("portfolio_analysis"), data, QStringLiteral("general"), enhanced, deepen);
    QVERIFY(!noRole.deepenButton());
    StructuredOutputCard noMatch(QStringLiteral("followup_suggestion"), data, QStringLiteral("general"), enhanced, deepen);
    QVERIFY(!noMatch.deepenButton());
}

// The rows differ in what decides between confirm buttons, a footer or neither: the plan id, the
// step states, the cancelled flag and whether the plan is running.
void OutputCardsTest::planModeCard_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("executing");
    QTest::addColumn<bool>("buttons");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("all done") << R"({"plan_id":"p1","steps":[{"title":"查","status":"done"},{"title":"写","status":"done"}]})"
        << false << false << QStringLiteral("🎉 计划已全部完成") << QStringList{QStringLiteral("执行计划")};
    // An empty plan must not pass for a finished one: no steps means no steps left to do, yet the
    // buttons stay and the footer is empty.
    QTest::newRow("no steps") << R"({"plan_id":"p1"})" << false << true << QString() << QStringList{};
    // Confirm and cancel report the plan id, so without one the buttons are left out, but the
    // steps are still listed.
    QTest::newRow("no plan id") << R"({"steps":[{"title":"查"}]})" << false << false << QString()
        << QStringList{QStringLiteral("查")};
    QTest::newRow("executing") << R"({"plan_id":"p1","steps":[{"title":"查","status":"running"}]})" << true << false
        << QString() << QStringList{};
    // Cancelled wins over finished: the single step is done, and still the footer says cancelled
    // and not completed.
    QTest::newRow("cancelled") << R"({"plan_id":"p1","cancelled":true,"steps":[{"title":"查","status":"done"}]})" << false
        << false << QStringLiteral("已取消") << QStringList{};
    // A failed step does not take the buttons away. Its reason and its tool hint must both be
    // visible, beside the goal and the summary.
    QTest::newRow("goal mode") << R"({"plan_id":"p1","is_goal_mode":true,"goal":"拿下华为","summary":"两步走",
        "steps":[{"title":"查","status":"failed","error_reason":"没权限","tool_hint":"search_clients"}]})"
        << false << true << QString()
        << QStringList{QStringLiteral("目标计划"), QStringLiteral("目标"), QStringLiteral("🎯 拿下华为"), QStringLiteral("没权限"),
                       QStringLiteral("search_clients"), QStringLiteral("两步走")};
}

// Goes through buildMessageCard() and not straight to the widget, so the wiring of the confirm and
// cancel callbacks is tested along with the card.
void OutputCardsTest::planModeCard()
{
    QFETCH(QString, card);
    QFETCH(bool, executing);
    QFETCH(bool, buttons);
    QFETCH(QString, footer);
    QFETCH(QStringList, shown);
    // The bubble's dispatcher decides the confirm action by "plan_id".
    QList<QPair<QString, Json>> confirmed;
    QStringList cancelled;
    MessageCardInputs inputs;
    inputs.card = json::parse(card).value_or(Json());
    // The type is set here for all rows, which is why the table leaves it out.
    inputs.card["type"] = "plan_mode";
    inputs.busy = executing;
    inputs.maxWidth = 480;
    inputs.confirm = [&confirmed](const QString &id, const Json &values) { confirmed.append({id, values}); };
    inputs.cancel = [&cancelled](const QString &id) { cancelled << id; };
    CardSheet sheet;
    // The builder returns a wrapper and card() gives the widget inside. The cast is null if
    // another kind of card was chosen, and the next check catches that.
    auto *view = qobject_cast<PlanModeCard *>(sheet.add(buildMessageCard(inputs))->card());
    QVERIFY(view);
    QVERIFY(sheet.show());
    QCOMPARE(bool(view->confirmButton()), buttons);
    QCOMPARE(view->footerText(), footer);
    QCOMPARE(view->faded(), footer == u"已取消");
    // Fading is done with an opacity effect, which should exist for a cancelled plan and be absent
    // otherwise, not merely be set to full opacity.
    QCOMPARE(bool(qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect())), footer == u"已取消");
    const QStringList texts = cardLabelTexts(view);
    for (const QString &text : shown)
        QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(u'|')));
    if (buttons) {
        view->confirmButton()->activate();
        view->cancelButton()->activate();
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(confirmed.first().first, QStringLiteral("p1"));
        // Confirming sends the steps exactly as they came, wrapped in an object. The "no steps"
        // row has none, so there the expected value under "steps" is null.
        QVERIFY(confirmed.first().second == (Json{{"steps", inputs.card.value("steps", Json())}}));
        QCOMPARE(cancelled, QStringList{QStringLiteral("p1")});
    }
}

// Covers the list of stored plans, the texts for its empty and failed states, and the small card
// for the current plan.
void OutputCardsTest::planBoard()
{
    QList<QStringList> toggles;
    QList<Json> resumed;
    int retried = 0;
    // The sequence number is 1 in the JSON but reaches the callback as the string "1". The flag is
    // the state wanted after the tap, not the one before it.
    const auto toggle = [&toggles](const QString &id, const QString &seq, bool done) {
        toggles.append({id, seq, done ? QStringLiteral("done") : QStringLiteral("pending")});
    };
    const auto resume = [&resumed](const Json &plan) { resumed.append(plan); };
    // One plan has stopped for lack of credit and one is executing; the first can be edited and
    // resumed, the second can be neither.
    const QList<Json> plans{
        cardOf(R"({"id":"pl1","goal":"梳理客户","status":"budget_exceeded","steps":[
            {"seq":1,"title":"查","status":"done"},{"seq":2,"title":"写","status":"pending"}]})"),
        cardOf(R"({"id":"pl2","goal":"整理报价","status":"executing","steps":[{"seq":1,"title":"算","status":"running"}]})")};
    CardSheet sheet(false, 380);
    auto *board = sheet.add(new PlanBoard(plans, false, false, toggle, resume, [&retried] { ++retried; }));
    QVERIFY(sheet.show());
    QCOMPARE(board->entries().size(), 2);
    PlanBoardEntry *stopped = board->entries().first();
    QVERIFY(cardLabelTexts(stopped).contains(QStringLiteral("积分不足")));
    auto *badgeText = stopped->statusBadge()->findChild<StyledLabel *>();
    QCOMPARE(badgeText->currentStyle().color, AppPalette::of(board).danger);
    // Step 1 is done, so its tap asks for pending; step 2 is pending, so its tap asks for done.
    stopped->stepRows().at(0)->activate();
    stopped->stepRows().at(1)->activate();
    QCOMPARE(toggles, (QList<QStringList>{{QStringLiteral("pl1"), QStringLiteral("1"), QStringLiteral("pending")},
                                           {QStringLiteral("pl1"), QStringLiteral("2"), QStringLiteral("done")}}));
    QVERIFY(stopped->resumeLink());
    stopped->resumeLink()->activate();
    QCOMPARE(resumed.size(), 1);
    // Resume passes the whole plan object, not just its id.
    QCOMPARE(json::stringAt(resumed.first(), "id"), std::optional<QString>(QStringLiteral("pl1")));
    PlanBoardEntry *running = board->entries().at(1);
    QVERIFY(!running->resumeLink());
    QVERIFY(!running->stepRows().first()->isActive());
    QVERIFY(sheet.save(QStringLiteral("cards_plan_board_list"), false));

    // The third argument marks a failed load, which has its own text and a retry button.
    PlanBoard failed({}, false, true, toggle, resume, [&retried] { ++retried; });
    QVERIFY(cardLabelTexts(&failed).contains(QStringLiteral("执行计划加载失败")));
    failed.retryButton()->activate();
    QCOMPARE(retried, 1);
    PlanBoard cloudEmpty({}, false, false, toggle, resume, {});
    QVERIFY(cardLabelTexts(&cloudEmpty).contains(QStringLiteral("暂无执行计划")));
    // The empty board has another text in local mode on the free tier. Both settings go in before
    // the board is built, and cleanup() takes them back.
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);
    PlanBoard localEmpty({}, false, false, toggle, resume, {});
    QVERIFY(cardLabelTexts(&localEmpty).contains(QStringLiteral("本地模式无计划历史")));
    QVERIFY(!localEmpty.retryButton());

    // Without a strategy the plan counts as sequential.
    CurrentPlanCard plain(cardOf(R"({"goal":"查客户","steps":[{"seq":1,"title":"搜索","status":"running"}]})"));
    QCOMPARE(plain.strategyText(), QStringLiteral("顺序执行"));
    CurrentPlanCard parallel(cardOf(R"({"strategy":"parallel"})"));
    QCOMPARE(parallel.strategyText(), QStringLiteral("并行执行"));
    QCOMPARE(planStatusLabel(QStringLiteral("awaiting_confirm")), QStringLiteral("待确认"));
    // An unknown status is returned unchanged, so a new one stays readable.
    QCOMPARE(planStatusLabel(QStringLiteral("odd")), QStringLiteral("odd"));
}

// Checks which widget the message bubble picks for a card type and which actions are missing
// there.
void OutputCardsTest::bubbleRoutes()
{
    MessageCardInputs inputs;
    inputs.maxWidth = 400;
    // build() returns a bare pointer into a view, so the views are kept alive until the test ends.
    // Growing the vector moves the owning pointers, not the widgets.
    std::vector<std::unique_ptr<MessageCardView>> kept;
    const auto build = [&inputs, &kept](const char *text) {
        inputs.card = cardOf(text);
        kept.emplace_back(buildMessageCard(inputs));
        return kept.back()->card();
    };
    QVERIFY(qobject_cast<CreditStopCard *>(build(R"({"type":"credit_exhausted"})")));
    // In a bubble "简化请求" has nothing to do.
    auto credit = build(R"({"type":"credit_exhausted","credit_used":1,"credit_cap":2})");
    QVERIFY(!static_cast<CreditStopCard *>(credit)->simplifyButton()->isActive());
    QVERIFY(qobject_cast<ErrorBoundaryCard *>(build(R"({"type":"error_boundary"})")));
    auto structured = build(R"({"type":"structured_output","scenario":"data_insight","data":{"summary":"x"}})");
    QVERIFY(qobject_cast<StructuredOutputCard *>(structured));
    // The inputs name no partners here, so there is nobody to hand the result to.
    QVERIFY(!static_cast<StructuredOutputCard *>(structured)->deepenButton());
    build(R"({"type":"weather","preview":"明天晴"})");
    // The fallback is searched through the whole view, because no particular widget class is
    // expected for it.
    QVERIFY(cardLabelTexts(kept.back().get()).contains(QStringLiteral("明天晴")));
}

void OutputCardsTest::sheets_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Builds the picture sheets. The checks stop at showing and saving; what the cards say is covered
// by the tests above.
void OutputCardsTest::sheets()
{
    QFETCH(bool, dark);
    OutputCardActions actions;
    actions.openTarget = [](const QString &) {};
    actions.answer = [](const QString &) {};
    {
        CardSheet sheet(dark, 560);
        for (const char *card : {
                 R"({"type":"followup_reminders","overdue_count":1,"upcoming_count":2,"items":[
                     {"client_name":"华为","client_id":"c1","next_action":"回访报价","is_overdue":true,"overdue_days":2},
                     {"client_name":"腾讯","client_id":"c2","next_action":"约拜访","next_action_date":"2025-03-05"}]})",
                 R"({"type":"action_list","items":[{"title":"拜访华为","client_name":"华为","action_type":"拜访",
                     "due_at":"2025-06-01T09:30:00","score":80},{"title":"补报价","status":"draft","is_overdue":true,"overdue_days":1}]})",
                 R"({"type":"stat","metric":"client_count","value":12})",
                 R"({"type":"cannot_do","suggestions":["帮我查一下华为","今天先跟进谁？"]})"})
            sheet.add(buildOutputDataCard(cardOf(card), actions));
        QVERIFY(sheet.show());
        QVERIFY(sheet.save(QStringLiteral("cards_output_data_1"), dark));
    }
    {
        CardSheet sheet(dark, 560);
        for (const char *card : {
                 R"({"type":"client_summary","data":{"name":"华为","sales_stage":"negotiating","followup_count":2,
                     "recent_followups":[{"summary":"谈了报价"}]}})",
                 R"({"type":"funnel","data":{"stages":[{"label":"初接触","count":5,"percentage":50}],"total_active":7}})",
                 R"({"type":"pending_context","data":{"company":"华为","needs":["CRM","报价"],"ai_summary":"想了解报价"}})",
                 R"({"type":"deep_link","target":""})", R"({"type":"navigate","target":"pending"})",
                 R"({"type":"war_report","report":"本周跟进 12 家公司。"})"})
            sheet.add(buildOutputDataCard(cardOf(card), actions));
        sheet.add(new SuggestionChips({QStringLiteral("今天先跟进谁？"), QStringLiteral("总结待确认")}, true, {}));
        // Sits beside the active chips so that both looks are in one picture.
        sheet.add(new SuggestionChips({QStringLiteral("运行中不可点")}, false, {}));
        QVERIFY(sheet.show());
        QVERIFY(sheet.save(QStringLiteral("cards_output_data_2"), dark));
    }
    {
        CardSheet sheet(dark, 560);
        // A lambda that does nothing is still a callback, so the simplify button is drawn active,
        // unlike with the empty one in errorAndCreditCards(). The JSON has no type because the
        // widgets are made directly, without a builder.
        sheet.add(new CreditStopCard(cardOf(R"({"credit_used":50,"credit_cap":50})"), [] {}));
        sheet.add(new ErrorBoundaryCard(cardOf(R"({"category":"timeout","message":"本次思考超过了时间上限。",
            "detail":"TimeoutError: loop exceeded 180s\n  at step 6\n  at run\n  at main","retry_hint":"可以把问题拆小一点再试"})"),
                                        [](const QString &) {}, [] {}));
        sheet.add(new ErrorBoundaryCard(cardOf(R"({"category":"tool_error","message":"写入失败"})"), {}, {}));
        QVERIFY(sheet.show());
        QVERIFY(sheet.save(QStringLiteral("cards_credit_error"), dark));
    }
    {
        CardSheet sheet(dark, 560);
        // The steps cover done, running, failed and, in the last one, no status at all.
        sheet.add(new PlanModeCard(cardOf(R"({"plan_id":"p","is_goal_mode":true,"goal":"梳理本周重点客户","steps":[
            {"title":"查找客户","tool_hint":"search_clients","status":"done"},{"title":"整理要点","description":"按客户汇总","status":"running"},
            {"title":"写入跟进","status":"failed","error_reason":"没有权限"},{"title":"发战报"}]})"),
                                   false, [] {}, [] {}));
        sheet.add(new CurrentPlanCard(cardOf(R"({"goal":"查客户","steps":[{"seq":1,"title":"搜索","status":"done"},
            {"seq":2,"title":"汇总","status":"running"},{"seq":3,"title":"出错","status":"error"},{"seq":4,"title":"待办"}]})")));
        QVERIFY(sheet.show());
        QVERIFY(sheet.save(QStringLiteral("cards_plan"), dark));
    }
    {
        CardSheet sheet(dark, 640);
        // The partner's kind equals the report type and the third argument is "general", the
        // combination under which deepenOffer() finds the button, so the picture includes it.
        sheet.add(new StructuredOutputCard(QStringLiteral("data_insight"), cardOf(R"({"title":"本月线索","period":"2025-06",
            "metrics":["新增线索 20"],"chart_specs":[{"type":"bar","title":"渠道","series":[{"name":"官网","value":5},
            {"name":"展会","value":10},{"name":"转介绍","value":20}]},{"type":"pie","title":"行业","series":[
            {"name":"制造","value":40},{"name":"零售","value":60}]}]})"),
                                           QStringLiteral("general"),
                                           std::vector<Partner>{enhancedPartner(QStringLiteral("p"), QStringLiteral("data_insight"))},
                                           [](const QString &, const QString &, const QString &) {}));
        sheet.add(new StructuredOutputCard(QStringLiteral("client_analysis"),
                                           cardOf(R"({"client_name":"华为","risk_level":"medium","summary":"推进顺利"})")));
        QVERIFY(sheet.show());
        QVERIFY(sheet.save(QStringLiteral("cards_structured_output"), dark));
    }
    {
        CardSheet sheet(dark, 380);
        sheet.add(new PlanBoard({cardOf(R"({"id":"a","goal":"梳理客户","status":"failed","steps":[
            {"seq":1,"title":"查","status":"done"},{"seq":2,"title":"写","status":"error"}]})")},
                                false, false, {}, {}, {}));
        sheet.add(new PlanBoard({}, false, true, {}, {}, [] {}));
        // Local mode is switched on after the first two boards and before the third, which is
        // meant to show the local text. As the last block it cannot affect the earlier sheets, and
        // cleanup() resets it before the dark row starts.
        FeatureFlags::setLocalMode(true);
        UserTierState::set(UserTier::free);
        sheet.add(new PlanBoard({}, false, false, {}, {}, {}));
        QVERIFY(sheet.show());
        QVERIFY(sheet.save(QStringLiteral("cards_plan_board"), dark));
    }
}

} // namespace corvana::test
