#include "tests/agent/workspace/workspace_page_test.h"

#include "app/agent/config/models/agent_model_selector.h"
#include "app/agent/config/partners/agent_settings_flow.h"
#include "app/agent/config/partners/autonomy_widgets.h"
#include "app/agent/config/partners/partner_list_model.h"
#include "app/agent/engine/workspace_history.h"
#include "app/agent/workspace/session/chat_history_store.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/agent/workspace/view/composer/composer_parts.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/partner_sidebar.h"
#include "app/agent/workspace/view/workspace_standin_page.h"
#include "app/core/feature_flags.h"
#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/agent/config/config_fixture.h"
#include "tests/support/fake_agent_config_routes.h"
#include "tests/support/fake_agent_workspace_routes.h"

#include <QLabel>
#include <algorithm>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

namespace pageRoutes = agent_config_routes;

QLabel *visibleLabel(QWidget *root, const QString &text)
{
    for (QLabel *candidate : root->findChildren<QLabel *>())
        if (candidate->text() == text && candidate->isVisible())
            return candidate;
    return nullptr;
}

// The shown sidebar row whose name reads `name` (the rows draw their names).
PartnerSidebarRow *visiblePartnerRow(WorkspaceStandinPage *page, const QString &name)
{
    for (PartnerSidebarRow *row : page->sidebar()->visibleRows())
        if (row->nameText() == name && row->isVisible())
            return row;
    return nullptr;
}

AgentStreamScript answeredTurn()
{
    AgentStreamScript script;
    script.events = {{QStringLiteral("user_message"), Json{{"id", "srv_u1"}, {"content", "今日简报"}}},
                     {QStringLiteral("thinking"), Json{{"text", "先看今天的待办和跟进"}}},
                     {QStringLiteral("tool_call"),
                      Json{{"tools", Json::array({Json{{"tool", "search_clients"}, {"args", Json::object()}}})}}},
                     {QStringLiteral("observation"), Json{{"summary", "找到 3 位客户"}}},
                     {QStringLiteral("assistant_message"), Json{{"id", "srv_a1"}, {"content", "今天有 3 位客户待跟进。"}}},
                     {QStringLiteral("done"), Json::object()}};
    return script;
}

// One page under its own theme, as the pictures show it.
struct ThemedStandinPage
{
    ThemedStandinPage(bool dark, QSize size)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new WorkspaceStandinPage(nullptr, &root);
        layout->addWidget(page);
        root.resize(size);
        root.show();
    }

    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    WorkspaceStandinPage *page = nullptr;
};

} // namespace

void WorkspacePageTest::paletteSwitchRestylesThePage()
{
    ConfigFixture fx;
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
    ThemeController controller(AppThemeMode::dark);
    QWidget root;
    ThemeProvider provider(&controller, &root);
    auto *layout = new QVBoxLayout(&root);
    auto *page = new WorkspaceStandinPage(nullptr, &root);
    layout->addWidget(page);
    root.resize(1200, 680);
    root.show();
    QVERIFY(waitUntil([&] { return page->session()->model()->partners().size() == 1; }));
    controller.setMode(AppThemeMode::light);
    QCoreApplication::processEvents();
    // Each text of the page, the partner rows included, reads in the new palette.
    QLabel *label = visibleLabel(page, QStringLiteral("AI 助理"));
    QVERIFY(label);
    QCOMPARE(label->palette().color(QPalette::WindowText), AppPalette::light().textPrimary);
    PartnerSidebarRow *row = visiblePartnerRow(page, QStringLiteral("小序"));
    QVERIFY(row);
    QCOMPARE(row->nameStyle().color, AppPalette::light().textPrimary);
}

void WorkspacePageTest::sendOffWhileTurnRuns()
{
    ConfigFixture fx;
    FeatureFlags::setLocalAgent(false);
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
    FakeAgentWorkspaceRoutes workspace(fx.backend);
    AgentStreamScript slow = answeredTurn();
    slow.delayMs = 150;
    workspace.routeStream(QStringLiteral("p1"), slow);
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *page = new WorkspaceStandinPage(nullptr, &root);
    layout->addWidget(page);
    root.resize(1200, 680);
    root.show();
    QVERIFY(waitUntil([&] { return page->session()->model()->selectedPartnerId().has_value(); }));
    AgentComposer *composer = page->conversation()->composer();
    QCOMPARE(composer->quickPromptChips().size(), std::size_t(6));
    QCOMPARE(composer->quickPromptChips()[2]->label(), QStringLiteral("查待跟进"));
    QCOMPARE(composer->sendButton()->look(), ComposerSendButton::Look::idle);

    composer->quickPromptChips()[0]->activate();
    QVERIFY(page->session()->model()->running());
    QVERIFY(!composer->quickPromptChips()[1]->isActive());
    QCOMPARE(composer->sendButton()->look(), ComposerSendButton::Look::stop);
    QCOMPARE(composer->sendButton()->objectName(), QStringLiteral("agent_chat_stop"));
    QVERIFY(waitUntil([&] { return !page->session()->model()->running(); }));
    QCOMPARE(composer->sendButton()->look(), ComposerSendButton::Look::idle);
    QVERIFY(composer->quickPromptChips()[1]->isActive());
    QVERIFY(page->conversation()->rowTexts().contains(QStringLiteral("今天有 3 位客户待跟进。")));
    const auto requests = workspace.streamRequests(QStringLiteral("p1"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(FakeAgentWorkspaceRoutes::bodyOf(requests[0])["quick_command"].get<bool>(), true);
}

void WorkspacePageTest::loadErrorOffersRetry()
{
    ConfigFixture fx;
    pageRoutes::routePartners(fx.backend, Json{{"detail", "boom"}}, 500);
    QWidget root;
    auto *layout = new QVBoxLayout(&root);
    auto *page = new WorkspaceStandinPage(nullptr, &root);
    layout->addWidget(page);
    root.show();
    QVERIFY(waitUntil([&] { return !page->session()->model()->loading(); }));
    QCOMPARE(page->listStatus()->text(), QStringLiteral("首页加载失败，请稍后重试"));
    QVERIFY(page->retryButton()->isVisible());
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序"))}));
    static_cast<CorvanaButton *>(page->retryButton())->activate();
    QVERIFY(waitUntil([&] { return page->session()->model()->partners().size() == 1; }));
    QVERIFY(!page->retryButton()->isVisible());
    QVERIFY(visiblePartnerRow(page, QStringLiteral("小序")));
}

void WorkspacePageTest::pictures()
{
    ConfigFixture fx;
    FeatureFlags::setLocalAgent(false);
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序")),
                                                   pageRoutes::partnerJson(QStringLiteral("p2"), QStringLiteral("销售教练"))}));
    pageRoutes::routeSettings(fx.backend, Json{{"auto_mode", "standard"}, {"save_followup_auto", true}});
    FakeAgentWorkspaceRoutes workspace(fx.backend);
    AgentStreamScript refused;
    workspace.routeStreamSequence(QStringLiteral("p1"), {answeredTurn()});
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const AppPalette &palette = dark ? AppPalette::dark() : AppPalette::light();
        ThemedStandinPage shown(dark, QSize(1280, 720));
        QWidget &root = shown.root;
        WorkspaceStandinPage *page = shown.page;
        WorkspaceSession *session = page->session();
        QVERIFY(waitUntil([&] {
            return session->model()->partners().size() == 2 && session->model()->settings().auto_mode == u"standard";
        }));
        QCOMPARE(page->permissionSelector()->label(), QStringLiteral("信任并自动"));
        QVERIFY(page->behaviourPanel()->switchesShown());
        QVERIFY(waitUntil([&] { return page->modelSelector()->isOffline(); }));

        // An answered cloud turn.
        workspace.routeStream(QStringLiteral("p1"), answeredTurn());
        QVERIFY(runTask(session->sendTurn(QStringLiteral("今日简报"))));
        QTest::qWait(250);
        QVERIFY(page->conversation()->rowTexts().contains(QStringLiteral("今天有 3 位客户待跟进。")));
        const auto bubbles = page->conversation()->messageList()->findChildren<MessageBubble *>();
        QVERIFY(std::any_of(bubbles.begin(), bubbles.end(), [](const MessageBubble *b) {
            return b->markdown() && b->markdown()->isVisible() && b->markdown()->text() == QStringLiteral("今天有 3 位客户待跟进。");
        }));
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-standin-answered") + suffix)));

        // A failed send.
        workspace.routeStreamRefusal(QStringLiteral("p1"), 503, R"({"detail":"busy"})");
        QVERIFY(runTask(session->sendTurn(QStringLiteral("再来一次"))));
        QTest::qWait(250); // the buttons' fade back in
        const auto sent = page->conversation()->messageList()->findChildren<MessageBubble *>();
        QVERIFY(std::any_of(sent.begin(), sent.end(), [](const MessageBubble *b) {
            return b->errorIcon() && b->errorIcon()->isVisible()
                && b->userFill()->toolTip() == QStringLiteral("发送失败，点击重试");
        }));
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-standin-failed") + suffix)));

        // The status line of a long run.
        session->model()->setStatusText(QStringLiteral("思考中 61s…"));
        QCoreApplication::processEvents();
        QVERIFY(page->conversation()->statusLine()->isVisible());
        QCOMPARE(page->conversation()->statusLine()->text(), QStringLiteral("思考中 61s…"));
        QCOMPARE(page->conversation()->statusLine()->palette().color(QPalette::WindowText), palette.textSecondary);
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-standin-thinking") + suffix)));
        session->model()->setStatusText(std::nullopt);

        // The trust confirmation over the page.
        PreferencesStore::instance().remove(QString::fromLatin1(trustHintDismissedKey));
        auto asking = confirmTrustAutoMode(page);
        QVERIFY(waitUntil([&] { return root.findChild<DialogFrame *>() != nullptr; }));
        auto *frame = root.findChild<DialogFrame *>();
        QCOMPARE(frame->titleLabel()->text(), QStringLiteral("切换到「信任并自动」"));
        QCoreApplication::processEvents();
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("agent-trust-dialog") + suffix)));
        root.findChild<LabeledCheckbox *>(QStringLiteral("agent_trust_dont_ask"))->activate();
        const auto buttons = frame->actionRow()->findChildren<Clickable *>();
        QVERIFY(!buttons.isEmpty());
        buttons.last()->activate(); // 继续
        QVERIFY(waitUntil([&] { return asking.isReady(); }));
        QVERIFY(PreferencesStore::instance().getBool(QString::fromLatin1(trustHintDismissedKey)).value_or(false));
        page->modelSelector()->grab().save(artifactPath(QStringLiteral("agent-model-picker-offline") + suffix));
    }
}

void WorkspacePageTest::archivedRetryAndKeptHistoryPictures()
{
    ConfigFixture fx;
    FeatureFlags::setLocalAgent(true);
    UserTierState::set(UserTier::free);
    Json archived = pageRoutes::partnerJson(QStringLiteral("p3"), QStringLiteral("旧项目搭档"));
    archived["is_archived"] = true;
    pageRoutes::routePartners(fx.backend, Json::array({pageRoutes::partnerJson(QStringLiteral("p1"), QStringLiteral("小序")),
                                                   pageRoutes::partnerJson(QStringLiteral("p2"), QStringLiteral("销售教练")),
                                                   archived}));
    for (const bool dark : {true, false}) {
        // The conversation an earlier run of the program kept on the device.
        Json kept = Json::array();
        ChatMessage asked(QStringLiteral("u1"), ChatMessageType::userText, DateTime::now(), MessageStatus::sent);
        asked.text = QStringLiteral("上周的报价发给张总了吗");
        ChatMessage answered(QStringLiteral("a1"), ChatMessageType::agentText, DateTime::now(), MessageStatus::sent);
        answered.text = QStringLiteral("已发给张总，约好周四回电。");
        kept.push_back(ChatHistoryStore::toJson(asked));
        kept.push_back(ChatHistoryStore::toJson(answered));
        PreferencesStore::instance().setString(localChatHistoryPrefix + QStringLiteral("p1"), json::dump(kept));

        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        ThemedStandinPage shown(dark, QSize(1400, 760));
        QWidget &root = shown.root;
        WorkspaceStandinPage *page = shown.page;
        WorkspaceSession *session = page->session();
        QVERIFY(waitUntil([&] { return session->model()->partners().size() == 3 && !session->model()->loading(); }));
        // Rows of earlier redraws go before the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // The kept conversation shows again, answer and question.
        const QStringList shownTexts = page->conversation()->rowTexts();
        QVERIFY2(shownTexts.contains(QStringLiteral("已发给张总，约好周四回电。")), qPrintable(shownTexts.join(u'|')));
        QVERIFY(shownTexts.contains(QStringLiteral("上周的报价发给张总了吗")));
        QVERIFY(visibleLabel(page, QStringLiteral("已归档")));
        QVERIFY(visiblePartnerRow(page, QStringLiteral("旧项目搭档")));
        // The archived partner sits in the sidebar's archived section, with its menu.
        PartnerSidebarRow *archivedRow = page->sidebar()->rowFor(QStringLiteral("p3"));
        QVERIFY(archivedRow && archivedRow->isVisible() && archivedRow->isArchivedRow());
        QVERIFY(archivedRow->moreButton());
        QVERIFY(!page->sidebar()->rowFor(QStringLiteral("p1"))->isArchivedRow());
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-standin-kept-history-archived") + suffix)));

        // A failed message offers its retry.
        ChatMessage failed(QStringLiteral("temp_1"), ChatMessageType::userText, DateTime::now(), MessageStatus::error);
        failed.text = QStringLiteral("帮我约李总下周见面");
        failed.retryInput = RetryInput{*failed.text, {}};
        session->model()->addMessage(failed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QTest::qWait(250); // the buttons' fade back in
        const auto bubbles = page->conversation()->messageList()->findChildren<MessageBubble *>();
        QVERIFY(std::any_of(bubbles.begin(), bubbles.end(), [](const MessageBubble *b) {
            return b->errorIcon() && b->errorIcon()->isVisible()
                && b->userFill()->toolTip() == QStringLiteral("发送失败，点击重试");
        }));
        QVERIFY(root.grab().save(artifactPath(QStringLiteral("workspace-standin-retry") + suffix)));
        session->model()->cancelHistorySave();
    }
    UserTierState::reset();
    FeatureFlags::setLocalAgent(false);
}

} // namespace corvana::test
