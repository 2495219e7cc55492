#include "summary_fixture.h"
#include "summary_test.h"

#include "app/crm/deals/summary/sales_summary_button.h"
#include "app/crm/deals/summary/sales_summary_dialog.h"
#include "app/crm/deals/summary/sales_summary_state.h"
#include "app/crm/deals/summary/summary_generate_dialog.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "tests/crm/clients/forms/widget_host.h"
#include "tests/support/fake_summary_routes.h"
#include "tests/support/test_env.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QVariantAnimation>

#include <memory>

namespace corvana::test {

namespace {

std::unique_ptr<ThemedWindow> host;

SalesSummary summaryWith(const QString &status, const std::optional<QString> &deal = QStringLiteral("p1"),
                         const QString &outcome = QStringLiteral("won"))
{
    return SalesSummary::fromJson(summary_routes::summaryJson(QStringLiteral("s-") + status, deal, outcome, status));
}

// The texts a person sees in the dialog's body, top to bottom.
QStringList shownTexts(QWidget *dialog)
{
    QStringList out;
    for (auto *label : dialog->findChildren<StyledLabel *>())
        if (label->isVisibleTo(dialog->window()))
            out.append(label->plainText());
    return out;
}

bool shows(CorvanaButton *button)
{
    return button && button->isVisibleTo(button->window());
}

SalesSummaryDialog *openDialog(QWidget *context, std::optional<SalesSummary> summary, bool won = true,
                               bool loading = false)
{
    SalesSummaryDialogInputs inputs;
    inputs.clientName = QStringLiteral("华星科技");
    inputs.won = won;
    inputs.summary = std::move(summary);
    inputs.loading = loading;
    auto *dialog = SalesSummaryDialog::open(context, std::move(inputs));
    QTest::qWait(10);
    return dialog;
}

void closeAll()
{
    while (DialogRoute *route = DialogRoute::topmost()) {
        QPointer<DialogRoute> guard(route);
        route->finish(0);
        QVERIFY(waitUntil([&] { return !guard; }));
    }
}

} // namespace

void SalesSummaryWidgetsTest::init()
{
    motion::setAnimationsEnabled(false);
    host = std::make_unique<ThemedWindow>(AppThemeMode::dark, QSize(1000, 800));
    QVERIFY(host->show());
}

void SalesSummaryWidgetsTest::cleanup()
{
    closeAll();
    host.reset();
    motion::setAnimationsEnabled(true);
}

void SalesSummaryWidgetsTest::buttonStates()
{
    int views = 0;
    int starts = 0;
    auto *button = new SalesSummaryButton([&] { ++views; }, [&] { ++starts; });
    host->column->addWidget(button);
    QCoreApplication::processEvents(); // the layout shows its new child on the next turn
    const QString won = QStringLiteral("won");

    button->setInputs({{summaryWith(QStringLiteral("done"))}, won, QStringLiteral("p1"), true});
    QCOMPARE(button->mode(), SalesSummaryButton::Mode::generating);
    QCOMPARE(button->label(), QStringLiteral("生成中..."));
    QVERIFY(button->chip()->isVisibleTo(&host->window));
    QVERIFY(!button->button()->isVisibleTo(&host->window));

    button->setInputs({{summaryWith(QStringLiteral("done"))}, won, QStringLiteral("p1"), false});
    QCOMPARE(button->label(), QStringLiteral("查看总结"));
    QCOMPARE(button->hint(), QString());
    QCOMPARE(button->button()->labelColor(), AppPalette::dark().success);
    button->button()->activate();
    QCOMPARE(views, 1);

    // A client-level review of the same outcome serves every such deal.
    button->setInputs({{summaryWith(QStringLiteral("done"), std::nullopt)}, won, QStringLiteral("p1"), false});
    QCOMPARE(button->mode(), SalesSummaryButton::Mode::view);
    QCOMPARE(button->hint(), QStringLiteral("历史总结（未关联具体商机，同阶段商机共用）"));

    for (const QString &status : {QStringLiteral("processing"), QStringLiteral("failed")}) {
        button->setInputs({{summaryWith(status)}, won, QStringLiteral("p1"), false});
        QCOMPARE(button->label(), QStringLiteral("AI总结"));
    }
    button->setInputs({{summaryWith(QStringLiteral("done"), std::nullopt, QStringLiteral("lost"))}, won,
                       QStringLiteral("p1"), false});
    QCOMPARE(button->label(), QStringLiteral("AI总结"));
    QCOMPARE(button->button()->labelColor(), AppPalette::dark().accent);
    button->button()->activate();
    QCOMPARE(starts, 1);

    // Bound to a page's state, it follows the state's changes.
    auto page = std::make_shared<PageDeals>();
    page->deals = {deal(QStringLiteral("p1"), QStringLiteral("一期"), won)};
    page->selectedId = QStringLiteral("p1");
    SalesSummaryPageContext context{QStringLiteral("k1"), QStringLiteral("华星科技"), [page] { return page->deals; },
                                    [page] { return page->selected(); }};
    auto *state = new ClientSalesSummaryState(std::move(context), &host->window);
    SalesSummaryButton *bound = state->makeSalesSummaryButton(page->deals.front());
    host->column->addWidget(bound);
    QCOMPARE(bound->label(), QStringLiteral("AI总结"));
    state->onSalesSummariesLoaded({summaryWith(QStringLiteral("done"))});
    QCOMPARE(bound->label(), QStringLiteral("查看总结"));
    state->setSalesSummaryGenerating(true);
    QCOMPARE(bound->mode(), SalesSummaryButton::Mode::generating);
}

void SalesSummaryWidgetsTest::dialogBodies_data()
{
    QTest::addColumn<QString>("status"); // empty: no review
    QTest::addColumn<bool>("loading");
    QTest::addColumn<int>("body");
    QTest::addColumn<QString>("generate"); // empty: no generate button
    QTest::addColumn<bool>("later");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("text");
    using B = SalesSummaryDialog::Body;
    QTest::newRow("none") << QString() << false << int(B::none) << QStringLiteral("生成总结") << false << false
                          << QStringLiteral("暂无AI总结");
    QTest::newRow("loading") << QStringLiteral("done") << true << int(B::busy) << QString() << false << false
                             << QStringLiteral("AI 正在分析销售过程...");
    QTest::newRow("processing") << QStringLiteral("processing") << false << int(B::processing) << QString() << true
                                << false << QStringLiteral("请稍候，完成后将自动显示结果");
    QTest::newRow("failed") << QStringLiteral("failed") << false << int(B::failed) << QStringLiteral("重新生成") << false
                            << false << QStringLiteral("模型超时");
    QTest::newRow("review") << QStringLiteral("done") << false << int(B::review) << QString() << false << true
                            << QStringLiteral("客户洞察");
}

void SalesSummaryWidgetsTest::dialogBodies()
{
    QFETCH(QString, status);
    QFETCH(bool, loading);
    QFETCH(int, body);
    QFETCH(QString, generate);
    QFETCH(bool, later);
    QFETCH(bool, copy);
    QFETCH(QString, text);
    std::optional<SalesSummary> summary;
    if (!status.isEmpty()) {
        Json data = fullSummaryJson();
        data["status"] = json::toStd(status);
        data["error_message"] = "模型超时";
        summary = SalesSummary::fromJson(data);
    }
    SalesSummaryDialog *dialog = openDialog(&host->window, summary, true, loading);
    QCOMPARE(int(dialog->body()), body);
    QCOMPARE(dialog->title(), QStringLiteral("成交总结"));
    QCOMPARE(shows(dialog->generateButton()) ? dialog->generateButton()->label() : QString(), generate);
    QCOMPARE(shows(dialog->laterButton()), later);
    QVERIFY(shows(dialog->closeButton()));
    QCOMPARE(dialog->copyButton()->isVisibleTo(dialog->window()), copy);
    QCOMPARE(dialog->titleRing()->isVisibleTo(dialog->window()), loading);
    QVERIFY2(shownTexts(dialog).contains(text), qPrintable(shownTexts(dialog).join(QLatin1Char('|'))));
}

void SalesSummaryWidgetsTest::dialogShowsTheClientLevelReview()
{
    auto page = std::make_shared<PageDeals>();
    page->deals = {deal(QStringLiteral("p1"), QStringLiteral("一期"), QStringLiteral("won"))};
    page->selectedId = QStringLiteral("p1");
    SalesSummaryPageContext context{QStringLiteral("k1"), QStringLiteral("华星科技"), [page] { return page->deals; },
                                    [page] { return page->selected(); }};
    auto *state = new ClientSalesSummaryState(std::move(context), &host->window);
    Json shared = fullSummaryJson();
    shared["id"] = "shared";
    shared["project_id"] = nullptr;
    Json otherDeal = fullSummaryJson(QStringLiteral("lost"));
    otherDeal["project_id"] = "p2";
    state->onSalesSummariesLoaded({SalesSummary::fromJson(otherDeal), SalesSummary::fromJson(shared)});
    QVERIFY(runTask(state->openSalesSummaryDialog()));
    QVERIFY(state->dialog());
    QCOMPARE(state->dialog()->body(), SalesSummaryDialog::Body::review);
    QCOMPARE(state->dialog()->summary()->id, QStringLiteral("shared"));
    QCOMPARE(state->dialog()->title(), QStringLiteral("成交总结"));
}

void SalesSummaryWidgetsTest::wonDealWithOnlyFailureReasons()
{
    Json data = summary_routes::summaryJson(QStringLiteral("s1"), QStringLiteral("p1"), QStringLiteral("won"),
                                            QStringLiteral("done"));
    data["key_failure_reasons"] = R"(["价格"])";
    SalesSummaryDialog *dialog = openDialog(&host->window, SalesSummary::fromJson(data));
    const QStringList texts = shownTexts(dialog);
    QVERIFY(texts.contains(QStringLiteral("成功因素")));
    QVERIFY(!texts.contains(QStringLiteral("1. ")));
    QVERIFY(!texts.contains(QStringLiteral("价格")));
    QVERIFY(!dialog->findChild<StyledLabel *>(QStringLiteral("countsLine")));
}

void SalesSummaryWidgetsTest::fencedPainPointsShowInTheDialog()
{
    SalesSummaryDialog *dialog = openDialog(&host->window, fullSummary());
    const QStringList texts = shownTexts(dialog);
    const QStringList expected{
        QStringLiteral("周期 12天  ·  跟进 8次  ·  变更 3次"),
        QStringLiteral("真实痛点"),
        QStringLiteral("交付慢、报价高、售后弱"),
        QStringLiteral("选择原因"),
        QStringLiteral("价格合适\n服务好"),
        QStringLiteral("成功因素"),
        QStringLiteral("快速响应"),
        QStringLiteral("方案贴合"),
        QStringLiteral("有效动作"),
        QStringLiteral("现场演示\n效果好"),
        QStringLiteral("试用"),
        QStringLiteral("• 改进领域：报价\n  改进建议：提前准备"),
    };
    for (const QString &text : expected)
        QVERIFY2(texts.contains(text), qPrintable(text));
    const auto at = DateTime::utc(2024, 5, 1, 8, 5, 9).toLocal();
    QCOMPARE(dialog->findChild<StyledLabel *>(QStringLiteral("timeRow"))->plainText(),
             QStringLiteral("2024/05/01 ") + twoDigits(at.hour()) + QLatin1Char(':') + twoDigits(at.minute()));
}

void SalesSummaryWidgetsTest::copyRestartsTheFade()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    SalesSummaryDialog *empty = openDialog(&host->window, std::nullopt);
    empty->copy();
    QVERIFY(!empty->isCopied());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    empty->close();

    SalesSummaryDialog *dialog = openDialog(&host->window, fullSummary());
    dialog->copyButton()->activate();
    QCOMPARE(QGuiApplication::clipboard()->text(), formatSalesSummaryText(fullSummary(), QStringLiteral("华星科技"), true));
    QVERIFY(dialog->isCopied());
    QVERIFY(dialog->copiedBanner()->isVisible());
    dialog->fade()->setCurrentTime(600);
    QCOMPARE(dialog->bannerOpacity(), 1.0);
    dialog->fade()->setCurrentTime(1200);
    QVERIFY(dialog->bannerOpacity() < 0.5 && dialog->bannerOpacity() > 0.0);

    dialog->copy(); // a second copy within the fade starts it over
    QVERIFY(dialog->isCopied());
    QCOMPARE(dialog->bannerOpacity(), 1.0);
    QVERIFY(dialog->fade()->state() == QAbstractAnimation::Running);
    dialog->fade()->setCurrentTime(SalesSummaryDialog::fadeMs);
    QVERIFY(!dialog->isCopied());
    QVERIFY(!dialog->copiedBanner()->isVisible());
}

void SalesSummaryWidgetsTest::generateConfirmDialog()
{
    struct Case
    {
        bool won;
        const char *button;
        QString title;
        QString row;
        bool answer;
    };
    const QList<Case> cases{
        {true, "cancelButton", QStringLiteral("生成成交总结"), QStringLiteral("成功因素分析"), false},
        {false, "confirmButton", QStringLiteral("生成流失分析"), QStringLiteral("流失原因分析"), true},
    };
    for (const Case &c : cases) {
        auto asking = showSalesSummaryConfirm(&host->window, QStringLiteral("华星科技"), c.won);
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        DialogRoute *route = DialogRoute::topmost();
        QCOMPARE(route->findChild<DialogFrame *>()->titleLabel()->text(), c.title);
        const QStringList texts = shownTexts(route->content());
        for (const QString &text : {QStringLiteral("将为「华星科技」生成销售过程分析，包括："), QStringLiteral("客户洞察与真实痛点"),
                                    c.row, QStringLiteral("有效/无效动作复盘"), QStringLiteral("改进建议"),
                                    QStringLiteral("生成时间约需6-10秒，完成后将发送站内通知")})
            QVERIFY2(texts.contains(text), qPrintable(text));
        route->findChild<CorvanaButton *>(QString::fromLatin1(c.button))->activate();
        QCOMPARE(runTaskValue(std::move(asking)), c.answer);
    }
    // The close icon says no.
    auto closing = showSalesSummaryConfirm(&host->window, QStringLiteral("华星科技"), true);
    QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
    DialogRoute::topmost()->findChild<DialogFrame *>()->closeButton()->activate();
    QVERIFY(!runTaskValue(std::move(closing)));
}

void SalesSummaryWidgetsTest::pictures()
{
    for (const bool dark : {true, false}) {
        closeAll();
        host = std::make_unique<ThemedWindow>(dark ? AppThemeMode::dark : AppThemeMode::light, QSize(1000, 800));
        QVERIFY(host->show());
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        const QString suffix = QLatin1Char('_') + paletteSuffix(dark) + QStringLiteral(".png");

        // The three button states in a row, as the deal header shows them.
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        const QString won = QStringLiteral("won");
        for (int i = 0; i < 3; ++i) {
            auto *button = new SalesSummaryButton([] {}, [] {});
            button->setInputs({{summaryWith(QStringLiteral("done"))}, won, i == 1 ? QStringLiteral("p1") : QStringLiteral("p9"),
                               i == 0});
            rowLayout->addWidget(button);
        }
        rowLayout->addStretch(1);
        host->column->addWidget(row);
        host->column->addStretch(1);
        QVERIFY(saveWindowPicture(&host->window, QStringLiteral("summary_buttons") + suffix));
        auto buttons = row->findChildren<SalesSummaryButton *>();
        QCOMPARE(buttons.at(1)->button()->labelColor(), palette.success);
        QCOMPARE(buttons.at(2)->button()->labelColor(), palette.accent);

        Json failed = fullSummaryJson();
        failed["status"] = "failed";
        failed["error_message"] = "模型调用超时，请稍后重试";
        Json processing = fullSummaryJson();
        processing["status"] = "processing";
        const QList<QPair<QString, std::optional<SalesSummary>>> states{
            {QStringLiteral("review"), fullSummary()},
            {QStringLiteral("none"), std::nullopt},
            {QStringLiteral("processing"), SalesSummary::fromJson(processing)},
            {QStringLiteral("failed"), SalesSummary::fromJson(failed)},
        };
        for (const auto &[name, summary] : states) {
            SalesSummaryDialog *dialog = openDialog(&host->window, summary);
            if (name == QStringLiteral("review")) {
                dialog->copy();
                // The copied mark's box, left of its icon, in the success colour.
                const QImage mark = dialog->copiedBanner()->grab().toImage();
                QCOMPARE(mark.pixelColor(14, mark.height() / 2 - 2).rgb(), palette.success.rgb());
            }
            QVERIFY(saveWindowPicture(&host->window, QStringLiteral("summary_dialog_") + name + suffix));
            auto *title = qobject_cast<StyledLabel *>(dialog->window()->findChild<DialogFrame *>()->titleLabel());
            QVERIFY(title && title->showsStyle());
            QCOMPARE(title->currentStyle().color, palette.textPrimary);
            dialog->close();
            QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
        }

        auto asking = showSalesSummaryConfirm(&host->window, QStringLiteral("华星科技"), false);
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        QTest::qWait(20);
        QVERIFY(saveWindowPicture(&host->window, QStringLiteral("summary_confirm") + suffix));
        closeAll();
        (void)runTaskValue(std::move(asking));
    }
}

} // namespace corvana::test
