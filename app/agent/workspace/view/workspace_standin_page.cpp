/*
 * Assembles a whole assistant page: the partner list on one side, the conversation in the middle
 * and the behaviour settings on the other, all fed by one session that the page owns. Changes of
 * the model rebuild the inputs of the list and the conversation, and changes of the settings flow
 * refresh the composer, the header chips and the settings panel. User actions go the other way,
 * through lambdas into the session or the settings flow. The first load waits for whenSpaceApplied
 * to call back.
 */
#include "app/agent/workspace/view/workspace_standin_page.h"

#include "app/agent/config/models/agent_model_selector.h"
#include "app/agent/config/partners/agent_settings_flow.h"
#include "app/agent/config/partners/autonomy_widgets.h"
#include "app/agent/config/partners/partner_api.h"
#include "app/agent/config/partners/partner_avatar.h"
#include "app/agent/config/partners/partner_list_model.h"
#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/output_data_cards.h"
#include "app/agent/workspace/cards/plan_cards.h"
#include "app/agent/workspace/cards/workspace_card_inputs.h"
#include "app/agent/workspace/session/tool_texts.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/partner_sidebar.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/core/revision_notifier.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The expanded width, used at construction and again by rebuildList, which switches to 56 when the
// sidebar is collapsed.
constexpr int kStandinSidebarWidth = 260;

} // namespace

// ---- conversation ----

WorkspaceStandinConversation::WorkspaceStandinConversation(WorkspaceSession *session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("workspace_standin_conversation"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_list = new MessageList(this);
    m_list->setMinimumHeight(220);
    column->addWidget(m_list, 1);
    m_output = new QWidget(this);
    m_output->setObjectName(QStringLiteral("agent_output_slot"));
    auto *outputColumn = new QVBoxLayout(m_output);
    outputColumn->setContentsMargins(12, 0, 12, 0);
    // Stays hidden until rebuildCards puts a plan, an output panel or suggestion chips into it.
    m_output->hide();
    column->addWidget(m_output);
    m_confirmBar = new ConfirmBarFrame(this);
    column->addWidget(m_confirmBar);

    m_status = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    m_status->setObjectName(QStringLiteral("agent_chat_status"));
    column->addWidget(m_status);

    m_composer = new AgentComposer(this);
    column->addWidget(m_composer);

    // Registers this composer with the session, which is how code holding only the session, such
    // as the fillComposer action, reaches the input field.
    m_session->setComposer(m_composer);
    // A model change rebuilds everything here, while a settings change below only feeds the
    // composer and leaves messages and cards alone.
    connect(m_session->model(), &AgentWorkspaceModel::changed, this, &WorkspaceStandinConversation::rebuild);
    connect(m_session->model()->settingsFlow(), &AgentSettingsFlow::changed, this,
            &WorkspaceStandinConversation::feedComposer);
    // The list is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    connect(m_session->model(), &AgentWorkspaceModel::scrollToEndRequested, m_list,
            [list = m_list] { list->requestScroll(MessageList::PendingScroll::contentEnd); });
    // Comes last because rebuild uses the list, the confirm bar, the output area, the status label
    // and the composer made above.
    rebuild();
}

WorkspaceStandinConversation::~WorkspaceStandinConversation()
{
    // The session outlives this view: it must not reach a deleted composer.
    if (m_session->composer() == m_composer)
        m_session->setComposer(nullptr);
}

void WorkspaceStandinConversation::feedComposer()
{
    const AgentWorkspaceModel &model = *m_session->model();
    const AgentSettingsFlow *flow = model.settingsFlow();
    WorkspaceSession *session = m_session;
    const std::optional<QString> selected = model.selectedPartnerId();
    const std::optional<QString> runningFor = model.runningPartnerId();
    // True when the run belongs to a partner other than the selected one. With "a" selected and
    // "b" running it is true; with "a" running it is false. A run without a known partner counts
    // as the selected partner's own.
    const bool otherRuns = model.running() && runningFor && runningFor != selected;
    ComposerInputs inputs;
    inputs.onSend = [session](const QString &message, const QList<ChatAttachment> &attachments) {
        auto sending = session->sendTurn(message, attachments);
    };
    inputs.onQuickPrompt = [session](const QString &text) { auto sending = session->sendTurn(text, {}, false, true); };
    // A run of another partner does not make this composer busy; it gets the blocked text below
    // instead. Attachments being prepared make it busy in either case.
    inputs.busy = (model.running() && !otherRuns) || model.preparingAttachments();
    // Left empty unless there is a run of this partner to stop. While attachments are being
    // prepared, busy is true but no stop callback is set.
    if (model.running() && !otherRuns && !model.preparingAttachments())
        inputs.onStop = [session] { session->stopCurrentRun(); };
    // A pending card locks the input only if pendingConfirmCardType gives it a type; other cards
    // leave it open.
    inputs.locked = pendingConfirmCardType(model.pendingCard()).has_value();
    inputs.autoMode = flow->settings().auto_mode;
    inputs.settingsSaving = flow->settingsSaving();
    inputs.onAutoModeChanged = [flow = model.settingsFlow()](AgentPermissionMode mode) {
        auto changing = flow->changePermission(mode);
    };
    inputs.trustAutoAllowed = flow->trustAutoAllowed();
    inputs.onDeviceAgent = isLocalAgentMode();
    if (otherRuns)
        inputs.blockedText = QStringLiteral("另一个搭档正在处理，停止或稍后再发送");
    inputs.partnerId = selected;
    // The inputs are made from scratch on each call, so a stop callback or blocked text from an
    // earlier state does not linger when its condition ends.
    m_composer->setInputs(std::move(inputs));
}

// Collects the text held by the bubble widgets now, not the messages in the model. A bubble's
// markdown wins over its plain label, and bubbles with no text are left out, so the result can be
// shorter than the list of bubbles.
QStringList WorkspaceStandinConversation::rowTexts() const
{
    QStringList texts;
    for (const MessageBubble *bubble : m_list->findChildren<MessageBubble *>()) {
        const QString text = bubble->markdown() ? bubble->markdown()->text()
                                                : (bubble->textLabel() ? bubble->textLabel()->text() : QString());
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// Passes the model's whole state down again on each change: first the messages, then the cards,
// the status line and the composer. It keeps no record of what changed, so the parts that are
// costly to replace are compared further down, in rebuildCards and rebuildPlanAndChips.
void WorkspaceStandinConversation::rebuild()
{
    const AgentWorkspaceModel &model = *m_session->model();
    MessageListInputs inputs;
    inputs.messages = model.messages();
    inputs.statusText = model.statusText();
    inputs.running = model.running();
    // With no partner selected, or a selected id that is not in the list, the greeting and kind
    // keep their defaults.
    for (const Partner &p : model.partners())
        if (model.selectedPartnerId() && p.id == *model.selectedPartnerId()) {
            inputs.greeting = p.greeting;
            inputs.partnerKind = p.partner_kind;
        }
    WorkspaceSession *sender = m_session;
    inputs.sendText = [sender](const QString &text) {
        if (!text.trimmed().isEmpty())
            auto sending = sender->sendTurn(text.trimmed(), {});
    };
    // Captures the composer itself, so the constructor has to create it before the first rebuild.
    inputs.fillComposer = [composer = m_composer](const QString &text) { composer->setTextAndFocus(text); };
    AgentWorkspaceModel *writable = m_session->model();
    inputs.removeMessage = [writable](const QString &id) {
        // The predicate holds its own copy of the id and matches by id alone.
        writable->removeMessagesWhere([id](const ChatMessage &m) { return m.id == id; });
    };
    WorkspaceSession *session = m_session;
    inputs.resend = [session](const ChatMessage &message) { auto resending = session->resendFailedMessage(message); };
    inputs.retry = [session](const QString &id, const Json &card) {
        auto retrying = session->retryFromErrorCard(id, card);
    };
    m_list->setInputs(std::move(inputs));

    rebuildCards();

    m_status->setText(model.statusText().value_or(QString()));
    // An empty status line is hidden so that it takes no room in the column.
    m_status->setHidden(m_status->text().isEmpty());
    // Needed here as well as on settings changes, because the run state, the selected partner and
    // the pending card come from the model.
    feedComposer();
}

// Sends the pending card to one of two places, never both: the confirm bar if ConfirmBarContent
// accepts it, otherwise the output panel if it is a JSON object. Widgets already there are given
// new inputs instead of being replaced at each model change.
void WorkspaceStandinConversation::rebuildCards()
{
    const std::optional<Json> &pending = m_session->model()->pendingCard();
    if (ConfirmBarContent::shows(pending)) {
        ConfirmBarInputs bar = confirmBarInputsFrom(*m_session);
        // The content is reused only while the frame still holds it; if the frame holds something
        // else, new content is made and set.
        if (m_barContent && m_confirmBar->content() == m_barContent) {
            m_barContent->setInputs(std::move(bar));
        } else {
            m_barContent = new ConfirmBarContent(std::move(bar), m_confirmBar);
            m_confirmBar->setContent(m_barContent);
        }
    } else {
        m_confirmBar->setContent(nullptr);
        // Forgotten here so that the next card builds new content instead of updating this one.
        m_barContent = nullptr;
    }

    if (pending && pending->is_object() && !ConfirmBarContent::shows(pending)) {
        AgentOutputInputs out = agentOutputInputsFrom(*m_session);
        if (m_outputPanel) {
            m_outputPanel->setInputs(std::move(out), *pending);
        } else {
            m_outputPanel = new AgentOutputPanel(std::move(out), *pending, m_output);
            // The plan card has index 0, so the panel goes to 1 behind it, or to 0 without one.
            // Chips already in the column move down and stay last.
            static_cast<QVBoxLayout *>(m_output->layout())->insertWidget(m_planCard ? 1 : 0, m_outputPanel);
        }
    } else {
        if (m_outputPanel)
            m_outputPanel->deleteLater();
        // The deletion is deferred, so the pointer is cleared now; otherwise a card arriving next
        // would update a panel about to be deleted.
        m_outputPanel = nullptr;
    }
    rebuildPlanAndChips(ConfirmBarContent::shows(pending));
    // Has to follow both steps above, since it depends on which of the three widgets exist
    // afterwards.
    m_output->setVisible(m_planCard || m_outputPanel || m_chips);
}

// Brings the plan card and the suggestion chips in line with the session, replacing each only when
// its own data differs from what was last shown. Model changes that touch neither leave both
// widgets in place.
void WorkspaceStandinConversation::rebuildPlanAndChips(bool confirmBarShown)
{
    const AgentWorkspaceModel &model = *m_session->model();
    const std::optional<Json> &plan = m_session->controller()->serverPlan;
    auto *column = static_cast<QVBoxLayout *>(m_output->layout());
    // The current plan leads the area; rebuilt only when the plan changes.
    if (!plan || !plan->is_object()) {
        if (m_planCard)
            m_planCard->deleteLater();
        // With no card held, the next plan builds one even if it equals the last plan shown.
        m_planCard = nullptr;
        m_shownPlan = Json();
    } else if (!m_planCard || *plan != m_shownPlan) {
        if (m_planCard)
            m_planCard->deleteLater();
        // A copy, compared by value on the next call, so an equal plan keeps its card.
        m_shownPlan = *plan;
        m_planCard = new CurrentPlanCard(*plan, m_output);
        // Index 0 keeps the plan ahead of an output panel or chips already in the column.
        column->insertWidget(0, m_planCard);
    }
    // While the confirm bar is up there are no suggestions, so chips from before are removed
    // below.
    const QStringList suggestions = confirmBarShown ? QStringList() : model.suggestions();
    const bool enabled = !model.running();
    // The enabled state is fixed when the chips are built. If a run starts with the same two
    // suggestions, `enabled` goes from true to false and the chips are replaced by disabled ones.
    if (m_chips && (suggestions != m_chipTexts || enabled != m_chipsEnabled)) {
        // Hidden at once because the deferred deletion would leave old and new chips side by side
        // for a moment.
        m_chips->hide();
        m_chips->deleteLater();
        m_chips = nullptr;
    }
    if (!m_chips && !suggestions.isEmpty()) {
        WorkspaceSession *session = m_session;
        m_chips = new SuggestionChips(suggestions, enabled, [session](const QString &text) {
            if (!text.trimmed().isEmpty())
                auto sending = session->sendTurn(text.trimmed(), {});
        }, m_output);
        column->addWidget(m_chips);
    }
    // Stored on each call, also when no chips were made, so the next comparison is with the latest
    // state.
    m_chipTexts = suggestions;
    m_chipsEnabled = enabled;
}

// ---- page ----

WorkspaceStandinPage::WorkspaceStandinPage(std::unique_ptr<WorkspaceSession> session, QWidget *parent)
    : SectionPage(parent), m_session(std::move(session))
{
    // A caller may pass null; the page then makes its own session, and the code after this uses
    // m_session without a check.
    if (!m_session)
        m_session = std::make_unique<WorkspaceSession>(this);
    setObjectName(QStringLiteral("agent_standin_page"));
    AgentWorkspaceModel *model = m_session->model();
    AgentSettingsFlow *flow = model->settingsFlow();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new StyledLabel(QStringLiteral("AI 助理"),
                                        [](const AppPalette &p) { return AppTextStyles::title(p); }, this));
    titleRow->addSpacing(16);
    m_chips = new WorkspaceHeaderChips(
        {}, [flow](AgentPermissionMode mode) { auto changing = flow->changePermission(mode); }, {}, this);
    titleRow->addWidget(m_chips, 1);
    column->addLayout(titleRow);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    auto *listColumn = new QVBoxLayout;
    m_statusLabel = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    m_statusLabel->setObjectName(QStringLiteral("agent_partner_status"));
    m_statusLabel->setWordWrap(true);
    listColumn->addWidget(m_statusLabel);
    WorkspaceSession *s = m_session.get();
    // Repeats the same bootstrap as the first load. rebuildList shows the button only while the
    // model has a load error.
    m_retry = new CorvanaButton(QStringLiteral("重试"), [s] { auto booting = s->bootstrapWorkspace(); },
                                CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    m_retry->setObjectName(QStringLiteral("agent_partner_retry"));
    listColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    PartnerSidebarActions actions;
    actions.onSelectPartner = [s](QString id) { auto switching = s->switchPartner(std::move(id)); };
    actions.onNewPartner = [s] { auto creating = s->createPartnerFromWorkspace(); };
    actions.onToggleArchive = [s](QString id) { auto archiving = s->togglePartnerArchive(std::move(id)); };
    actions.onDeletePartner = [s](QString id) { auto deleting = s->deletePartnerFromWorkspace(std::move(id)); };
    m_sidebar = new PartnerSidebar(model, std::move(actions), this);
    // Only the starting width; rebuildList sets it again on each change.
    m_sidebar->setFixedWidth(kStandinSidebarWidth);
    listColumn->addWidget(m_sidebar, 1);
    body->addLayout(listColumn, 0);

    auto *centre = new QVBoxLayout;
    m_conversation = new WorkspaceStandinConversation(s, this);
    centre->addWidget(new CorvanaCard(m_conversation, CorvanaCardVariant::defaultCard, {}, false, this), 1);
    body->addLayout(centre, 1);

    m_panel = new AgentBehaviourPanel({}, [flow](AgentSettings next) { auto saving = flow->saveFromPanel(next); },
                                      false, true);
    auto *panelColumn = new QVBoxLayout;
    auto *panelCard = new CorvanaCard(m_panel, CorvanaCardVariant::defaultCard, {}, false, this);
    panelCard->setFixedWidth(300);
    panelColumn->addWidget(panelCard);
    panelColumn->addStretch(1);
    body->addLayout(panelColumn, 0);
    column->addLayout(body, 1);

    // Connected after all widgets are built, because both slots write to the labels, chips,
    // sidebar and panel.
    connect(model, &AgentWorkspaceModel::changed, this, &WorkspaceStandinPage::rebuildList);
    connect(flow, &AgentSettingsFlow::changed, this, &WorkspaceStandinPage::showSettings);
    showSettings();
    rebuildList();
    // The space's partners: asked for once its tenant is in the session.
    whenSpaceApplied(this, [this] {
        // Until this is set, refreshOnShow does nothing, so showing the page early does not ask
        // for partners before the space is applied.
        m_started = true;
        auto booting = m_session->bootstrapWorkspace();
    });
}

WorkspaceStandinPage::~WorkspaceStandinPage()
{
    // Views go before the session they read.
    m_session->model()->disconnect();
    m_session->close();
}

// The selector belongs to the composer inside the conversation; the page only passes it on.
PermissionModeSelector *WorkspaceStandinPage::permissionSelector() const
{
    return m_conversation->composer()->permissionSelector();
}

AgentModelSelector *WorkspaceStandinPage::modelSelector() const
{
    return m_conversation->composer()->modelSelector();
}

void WorkspaceStandinPage::refreshOnShow()
{
    // Skipped while a load is under way, so showing the page then does not start a second request
    // for the list.
    if (m_started && !m_session->model()->loading())
        auto refreshing = m_session->refreshPartnerList();
}

// Updates the status line, the retry button, the sidebar width and the header chips. It runs on
// each model change and also from showSettings, because the chips mix model data with settings.
void WorkspaceStandinPage::rebuildList()
{
    const AgentWorkspaceModel &model = *m_session->model();
    const auto &partners = model.partners();
    // The order sets which text wins. Loading counts only with an empty list, so a reload with
    // three partners shows no loading text; an error is shown even when partners are listed; the
    // "no partners" text needs an empty list with neither.
    if (model.loading() && partners.empty())
        m_statusLabel->setText(QStringLiteral("加载中…"));
    else if (model.loadError())
        m_statusLabel->setText(*model.loadError());
    else if (partners.empty())
        m_statusLabel->setText(QStringLiteral("暂无搭档"));
    else
        m_statusLabel->clear();
    m_statusLabel->setHidden(m_statusLabel->text().isEmpty());
    m_retry->setVisible(model.loadError().has_value());

    m_sidebar->setFixedWidth(model.sidebarCollapsed() ? 56 : kStandinSidebarWidth);

    WorkspaceHeaderChips::State chips;
    const AgentSettingsFlow *flow = model.settingsFlow();
    // The count is set only if the brief is an object with an integer "pending_count"; otherwise
    // it keeps the default of State.
    if (model.agentBrief() && model.agentBrief()->is_object())
        if (const auto count = json::intAt(*model.agentBrief(), "pending_count"))
            chips.pendingCount = static_cast<int>(*count);
    chips.settings = flow->settings();
    chips.saving = flow->settingsSaving();
    chips.trustAllowed = flow->trustAutoAllowed();
    m_chips->setState(chips);
}

void WorkspaceStandinPage::showSettings()
{
    const AgentSettingsFlow *flow = m_session->model()->settingsFlow();
    const AgentSettings &settings = flow->settings();
    m_panel->setState(settings, flow->settingsSaving(), flow->trustAutoAllowed());
    // The header chips show the same settings and saving flag as the panel, so they are updated in
    // the same step and the two agree.
    rebuildList();
}

} // namespace corvana

#include "moc_workspace_standin_page.cpp"
