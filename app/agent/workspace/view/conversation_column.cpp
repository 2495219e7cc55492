#include "app/agent/workspace/view/conversation_column.h"

#include "app/agent/config/partners/agent_settings_flow.h"
#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/tool_texts.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/workspace_actions.h"
#include "app/agent/workspace/view/workspace_standin_confirm_row.h"
#include "app/core/feature_flags.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvana {

ConversationDerived deriveConversation(const AgentWorkspaceModel &model, const AgentWorkspace *controller)
{
    ConversationDerived d;
    const std::optional<Json> &pending = model.pendingCard();
    d.confirmCard = pendingConfirmCardType(pending);
    if (pending && !d.confirmCard)
        d.workspaceCard = pending;
    d.busyPartner = model.runningPartnerId();
    if (!d.busyPartner && controller)
        d.busyPartner = controller->onDeviceRunPartner;
    d.otherPartnerBusy = model.running() && d.busyPartner && d.busyPartner != model.selectedPartnerId();
    d.composerBusy = model.running() && !d.otherPartnerBusy ? true : model.preparingAttachments();
    if (const Partner *selected = model.selectedPartner()) {
        d.greeting = selected->greeting;
        d.partnerKind = selected->partner_kind;
    }
    for (const Partner &p : model.partners())
        if (p.isEnhanced() && !p.is_archived)
            d.enhancedPartners.push_back(p);
    return d;
}

// ---- ConversationCardStack ----

ConversationCardStack::ConversationCardStack(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agent_card_stack"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 0, 16, 0);
    m_column->setSpacing(8);
    m_chipRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    m_column->addWidget(m_chipRow);
    m_chipRow->hide();
}

void ConversationCardStack::setPlan(const std::optional<Json> &plan)
{
    if (plan == m_planShown)
        return;
    m_planShown = plan;
    if (m_plan)
        m_plan->deleteLater();
    m_plan = nullptr;
    if (!plan)
        return;
    // Until the plan progress card comes: the plan's goal as one line.
    const QString goal = json::stringAt(*plan, "goal").value_or(QStringLiteral("执行计划"));
    auto *label = new StyledLabel(QStringLiteral("📋 ") + goal,
                                  [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    label->setObjectName(QStringLiteral("agent_current_plan"));
    label->setWordWrap(true);
    m_plan = label;
    m_column->insertWidget(0, label);
}

void ConversationCardStack::setWorkspaceCard(const std::optional<Json> &card, std::function<void()> dismiss,
                                             std::function<void(const QString &)> chooseCategory)
{
    if (card == m_cardShown)
        return;
    m_cardShown = card;
    if (m_card)
        m_card->deleteLater();
    m_card = nullptr;
    if (!card)
        return;
    MessageCardInputs inputs;
    inputs.messageId = QStringLiteral("__strip__");
    inputs.card = *card;
    inputs.maxWidth = 560;
    inputs.dismiss = std::move(dismiss);
    inputs.retry = std::move(chooseCategory);
    m_card = buildMessageCard(inputs, this);
    m_card->setObjectName(QStringLiteral("agent_workspace_card"));
    m_column->insertWidget(m_plan ? 1 : 0, m_card);
}

void ConversationCardStack::setSuggestions(const QStringList &suggestions, bool enabled,
                                           std::function<void(const QString &)> onTap)
{
    if (suggestions != m_chipTexts) {
        m_chipTexts = suggestions;
        qDeleteAll(m_chips);
        m_chips.clear();
        auto *row = static_cast<QHBoxLayout *>(m_chipRow->layout());
        for (const QString &text : suggestions) {
            auto *chip = new CorvanaButton(text, {}, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_chipRow);
            row->insertWidget(row->count() - 1, chip);
            m_chips.append(chip);
        }
    }
    for (CorvanaButton *chip : std::as_const(m_chips)) {
        const QString text = chip->label();
        chip->setOnPressed([onTap, text] {
            if (onTap)
                onTap(text);
        });
        chip->setEnabled(enabled);
    }
    m_chipRow->setVisible(!m_chips.isEmpty());
}

// ---- ConversationColumn ----

ConversationColumn::ConversationColumn(WorkspaceSession *session, const WorkspaceActions *actions,
                                       AgentComposer *composer, QWidget *parent)
    : QWidget(parent), m_session(session), m_actions(actions), m_composer(composer)
{
    setObjectName(QStringLiteral("agent_conversation_column"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_area = new QStackedWidget(this);
    m_list = new MessageList(m_area);
    m_area->addWidget(m_list);
    auto *ringBox = new QWidget(m_area);
    auto *ringLayout = new QVBoxLayout(ringBox);
    m_ring = new BusyRing(24, ringBox);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_area->addWidget(ringBox);
    column->addWidget(m_area, 1);
    m_stack = new ConversationCardStack;
    m_list->setTrailingView(m_stack);

    m_bar = new ConfirmBarFrame(this);
    m_barBox = new QWidget;
    auto *barColumn = new QVBoxLayout(m_barBox);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(6);
    m_note = new StyledLabel(QStringLiteral("当前为操作前确认"),
                             [](const AppPalette &p) { return AppTextStyles::caption(p); }, m_barBox);
    m_note->setObjectName(QStringLiteral("agent_confirm_note"));
    barColumn->addWidget(m_note);
    m_confirmRow = new WorkspaceStandinConfirmRow(session, m_barBox);
    barColumn->addWidget(m_confirmRow);
    m_bar->setContent(m_barBox);
    column->addWidget(m_bar);

    m_composer->setParent(this);
    column->addWidget(m_composer);
    m_session->setComposer(m_composer);

    AgentWorkspaceModel *model = m_session->model();
    connect(model, &AgentWorkspaceModel::changed, this, &ConversationColumn::sync);
    connect(model, &AgentWorkspaceModel::scrollToEndRequested, m_list,
            [list = m_list] { list->requestScroll(MessageList::PendingScroll::contentEnd); });
    sync();
}

ConversationColumn::~ConversationColumn()
{
    // The session outlives this view: it must not reach a deleted composer.
    if (m_session->composer() == m_composer)
        m_session->setComposer(nullptr);
}

QStringList ConversationColumn::rowTexts() const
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

void ConversationColumn::chooseCategory(const QString &category)
{
    AgentWorkspaceModel *model = m_session->model();
    std::optional<Json> taken = model->pendingCard();
    model->setPendingCard(std::nullopt);
    if (!taken)
        return;
    Json card = *taken;
    card["category"] = category.toStdString();
    if (m_actions && m_actions->retryFromErrorCard)
        m_actions->retryFromErrorCard(QStringLiteral("__strip__"), card);
}

void ConversationColumn::sync()
{
    AgentWorkspaceModel *model = m_session->model();
    const ConversationDerived derived = deriveConversation(*model, m_session->controller());
    const WorkspaceActions *a = m_actions;

    m_area->setCurrentIndex(model->historyLoading() ? 1 : 0);
    MessageListInputs inputs;
    inputs.messages = model->messages();
    inputs.statusText = model->statusText();
    inputs.greeting = derived.greeting;
    inputs.partnerKind = derived.partnerKind;
    inputs.running = model->running();
    if (a) {
        inputs.confirm = a->confirm;
        inputs.modify = a->modify;
        inputs.cancel = a->cancel;
        inputs.sendText = a->sendPlainText;
        inputs.removeMessage = a->removeMessage;
        inputs.retry = a->retryFromErrorCard;
        inputs.resend = a->resendFailedMessage;
    }
    // Fills without focusing: the list's suggestions leave the reader where they are.
    inputs.fillComposer = [composer = m_composer](const QString &text) { composer->setText(text); };
    m_list->setInputs(std::move(inputs));

    m_stack->setPlan(m_session->controller() ? m_session->controller()->serverPlan : std::nullopt);
    m_stack->setWorkspaceCard(
        derived.workspaceCard, [model] { model->setPendingCard(std::nullopt); },
        [this](const QString &category) { chooseCategory(category); });
    const auto send = a ? a->send : decltype(WorkspaceActions::send)();
    m_stack->setSuggestions(derived.confirmCard ? QStringList() : model->suggestions(), !model->running(),
                            [send](const QString &text) {
                                if (send)
                                    send(text, false, false, {});
                            });

    // The bar: the confirmation's row, or the clarify card's content.
    m_bar->setVisible(derived.confirmCard.has_value());
    m_note->setVisible(derived.confirmCard && model->settings().auto_mode == u"cautious");
    const bool clarify = derived.confirmCard && json::stringAt(*derived.confirmCard, "type") == u"clarify";
    const std::optional<Json> clarifyCard = clarify ? derived.confirmCard : std::nullopt;
    if (clarifyCard != m_clarifyShown) {
        m_clarifyShown = clarifyCard;
        if (m_clarify)
            m_clarify->deleteLater();
        m_clarify = nullptr;
        if (clarifyCard) {
            ConfirmBarInputs bar;
            bar.card = *clarifyCard;
            bar.busy = model->running();
            bar.answer = a ? a->sendPlainText : nullptr;
            bar.dismiss = [model] { model->setPendingCard(std::nullopt); };
            m_clarify = buildPlanConfirmCardIfAny(bar, m_barBox);
            if (m_clarify)
                m_barBox->layout()->addWidget(m_clarify);
        }
    }
    feedComposer(derived);
}

void ConversationColumn::feedComposer(const ConversationDerived &derived)
{
    const AgentWorkspaceModel &model = *m_session->model();
    const AgentSettingsFlow *flow = model.settingsFlow();
    const WorkspaceActions *a = m_actions;
    ComposerInputs inputs;
    if (a) {
        const auto send = a->send;
        inputs.onSend = [send](const QString &message, const QList<ChatAttachment> &attachments) {
            if (send)
                send(message, false, false, attachments);
        };
        inputs.onQuickPrompt = a->sendQuickCommand;
        if (!model.preparingAttachments() && !derived.otherPartnerBusy)
            inputs.onStop = a->stop;
        inputs.onAutoModeChanged = a->changeTrustChoice;
    }
    inputs.busy = derived.composerBusy;
    inputs.locked = derived.confirmCard.has_value();
    inputs.autoMode = flow->settings().auto_mode;
    inputs.settingsSaving = flow->settingsSaving();
    inputs.trustAutoAllowed = flow->trustAutoAllowed();
    inputs.onDeviceAgent = isLocalAgentMode();
    if (derived.otherPartnerBusy)
        inputs.blockedText = QString::fromUtf16(otherPartnerBusyNotice);
    inputs.partnerId = model.selectedPartnerId();
    m_composer->setInputs(std::move(inputs));
}

} // namespace corvana

#include "moc_conversation_column.cpp"
