/*
 * Lays out one conversation (message list, card stack, confirm bar, composer) and keeps it in step
 * with the session's model. Each change of the model runs one full sync, which first derives the
 * shared facts (pending card, busy partner, greeting) and then hands every part its new inputs.
 * User actions go back through the callbacks in those inputs, to the workspace actions or straight
 * to the model. The column holds little state of its own, mainly the current bar content.
 */
#include "app/agent/workspace/view/conversation_column.h"

#include "app/agent/partners/agent_settings_flow.h"
#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/cards/output_data_cards.h"
#include "app/agent/workspace/cards/plan_cards.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/agent/workspace/cards/workspace_card_inputs.h"
#include "app/agent/workspace/session/agent_workspace.h"
#include "app/agent/workspace/session/tool_texts.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/agent/workspace/view/message_list.h"
#include "app/agent/workspace/view/workspace_actions.h"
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

// Computes from the model and controller without changing either, so it can run on every
// notification. The controller may be null; then only the model can name the busy partner.
ConversationDerived deriveConversation(const AgentWorkspaceModel &model, const AgentWorkspace *controller)
{
    ConversationDerived d;
    const std::optional<Json> &pending = model.pendingCard();
    // A pending card goes to one place only: the confirm bar when its type is recognised there,
    // otherwise the card stack.
    d.confirmCard = pendingConfirmCardType(pending);
    if (pending && !d.confirmCard)
        d.workspaceCard = pending;
    d.busyPartner = model.runningPartnerId();
    if (!d.busyPartner && controller)
        d.busyPartner = controller->onDeviceRunPartner;
    // With A running and B selected this is true; with A selected it is false. It is also false
    // when the running partner is unknown, so the run then counts as the selected partner's own.
    d.otherPartnerBusy = model.running() && d.busyPartner && d.busyPartner != model.selectedPartnerId();
    // Reads as (running and not another partner's run) ? true : preparingAttachments. While
    // another partner runs, the composer is therefore busy only if attachments are being prepared.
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
}

// An equal plan keeps its widget, so repeated syncs don't rebuild it. A different plan gets a new
// card, and an empty one just removes the old.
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
    auto *card = new CurrentPlanCard(*plan, this);
    m_plan = card;
    m_column->insertWidget(0, card);
}

void ConversationCardStack::setWorkspaceCard(const std::optional<Json> &card, AgentOutputInputs inputs)
{
    if (!card) {
        if (m_card)
            m_card->deleteLater();
        m_card = nullptr;
        return;
    }
    // An existing panel gets new inputs instead of being replaced, so the widget survives the
    // frequent syncs.
    if (m_card) {
        m_card->setInputs(std::move(inputs), *card);
        return;
    }
    m_card = new AgentOutputPanel(std::move(inputs), *card, this);
    m_card->setObjectName(QStringLiteral("agent_workspace_card"));
    // Order from the top is plan, card, chips: the card takes index 1 below a plan and index 0
    // without one.
    m_column->insertWidget(m_plan ? 1 : 0, m_card);
}

QWidget *ConversationCardStack::workspaceCard() const
{
    return m_card;
}

void ConversationCardStack::setSuggestions(const QStringList &suggestions, bool enabled,
                                           std::function<void(const QString &)> onTap)
{
    // Rebuilt when the prompts or the busy state change; a tap runs the newest onTap.
    m_onChip = std::move(onTap);
    // Compared only after the callback was stored, so chips that are kept still call the latest
    // one.
    if (m_chips && suggestions == m_chipTexts && enabled == m_chipsEnabled)
        return;
    if (m_chips) {
        // Hidden at once, since deleteLater waits for the event loop and the old chips would
        // otherwise show beside the new ones.
        m_chips->hide();
        m_chips->deleteLater();
        m_chips = nullptr;
    }
    m_chipTexts = suggestions;
    m_chipsEnabled = enabled;
    if (suggestions.isEmpty())
        return;
    // The guarded pointer turns null when the stack is destroyed, so a late tap does nothing.
    QPointer<ConversationCardStack> self(this);
    m_chips = new SuggestionChips(suggestions, enabled, [self](const QString &text) {
        if (self && self->m_onChip)
            self->m_onChip(text);
    }, this);
    m_column->addWidget(m_chips);
}

QList<Clickable *> ConversationCardStack::suggestionChips() const
{
    return m_chips ? m_chips->chips() : QList<Clickable *>();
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
    column->addWidget(m_bar);

    // The composer is created elsewhere; as a child of this column it is now deleted along with
    // it.
    m_composer->setParent(this);
    column->addWidget(m_composer);
    m_session->setComposer(m_composer);

    AgentWorkspaceModel *model = m_session->model();
    connect(model, &AgentWorkspaceModel::changed, this, &ConversationColumn::sync);
    connect(model, &AgentWorkspaceModel::scrollToEndRequested, m_list,
            [list = m_list] { list->requestScroll(MessageList::PendingScroll::contentEnd); });
    // The signal reports later changes only, so the state the model already has is shown here.
    sync();
}

// Clears the session's pointer only while it still names this composer, so one registered since by
// another column stays.
ConversationColumn::~ConversationColumn()
{
    // The session outlives this view: it must not reach a deleted composer.
    if (m_session->composer() == m_composer)
        m_session->setComposer(nullptr);
}

// Gives the text shown in each bubble, from its markdown view if it has one, else from its label.
// Bubbles without text are left out, so indexes need not match the messages.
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

ConfirmBarContent *ConversationColumn::confirmBarContent() const
{
    return m_barContent;
}

// Null when the bar is empty or its content has no plan card.
StyledLabel *ConversationColumn::confirmNote() const
{
    PlanConfirmCard *card = m_barContent ? m_barContent->planCard() : nullptr;
    return card ? card->footnoteLabel() : nullptr;
}

void ConversationColumn::chooseCategory(const QString &category)
{
    AgentWorkspaceModel *model = m_session->model();
    // Copied before the model's card is cleared, because the retry below still needs its contents.
    // Without a pending card nothing is retried.
    std::optional<Json> taken = model->pendingCard();
    model->setPendingCard(std::nullopt);
    if (!taken)
        return;
    Json card = *taken;
    card["category"] = category.toStdString();
    if (m_actions && m_actions->retryFromErrorCard)
        m_actions->retryFromErrorCard(QStringLiteral("__strip__"), card);
}

// Runs in full on each model change, so every step must cope with being repeated on unchanged
// data.
void ConversationColumn::sync()
{
    AgentWorkspaceModel *model = m_session->model();
    const ConversationDerived derived = deriveConversation(*model, m_session->controller());
    const WorkspaceActions *a = m_actions;

    // Page 0 is the message list and page 1 the busy ring, in the order the constructor added
    // them.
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
    // Stays an empty function when there is no way to send, so its receivers can test for that.
    const CardAnswer answer = a && a->sendPlainText ? CardAnswer(a->sendPlainText) : CardAnswer();
    AgentOutputInputs output = agentOutputInputsFrom(*m_session, answer);
    output.dismiss = [model] { model->setPendingCard(std::nullopt); };
    output.chooseCategory = [this](const QString &category) { chooseCategory(category); };
    output.partnerKind = derived.partnerKind;
    output.enhancedPartners = derived.enhancedPartners;
    m_stack->setWorkspaceCard(derived.workspaceCard, std::move(output));
    // Copied by value into the chip callback; without actions it is an empty function and a tap
    // sends nothing.
    const auto send = a ? a->send : decltype(WorkspaceActions::send)();
    // A confirm card empties the suggestions. Otherwise they stay visible during a run, whichever
    // partner it belongs to, but are disabled.
    m_stack->setSuggestions(derived.confirmCard ? QStringList() : model->suggestions(), !model->running(),
                            [send](const QString &text) {
                                if (send)
                                    send(text, false, false, {});
                            });

    // The bar: the plan confirm card or the question, kept across notifications.
    if (derived.confirmCard) {
        ConfirmBarInputs bar = confirmBarInputsFrom(*m_session, answer);
        bar.card = *derived.confirmCard;
        bar.dismiss = [model] { model->setPendingCard(std::nullopt); };
        // Reused only if the bar still holds this very content; otherwise new content is built and
        // installed.
        if (m_barContent && m_bar->content() == m_barContent) {
            m_barContent->setInputs(std::move(bar));
        } else {
            m_barContent = new ConfirmBarContent(std::move(bar), m_bar);
            m_bar->setContent(m_barContent);
        }
    } else {
        // Both are reset together, so confirmBarContent() returns null and the next confirm card
        // starts with fresh content.
        m_bar->setContent(nullptr);
        m_barContent = nullptr;
    }
    feedComposer(derived);
}

// Takes the facts sync already derived, so the composer and the cards reflect the same moment.
// Without actions the callbacks stay empty, while the state fields are still filled.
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
        // Stop is handed over only when it would concern the selected partner's run: not during
        // attachment preparation, nor while another partner is running.
        if (!model.preparingAttachments() && !derived.otherPartnerBusy)
            inputs.onStop = a->stop;
        inputs.onAutoModeChanged = a->changeTrustChoice;
    }
    inputs.busy = derived.composerBusy;
    // An open confirm card locks the composer, whether or not a run is going on.
    inputs.locked = derived.confirmCard.has_value();
    inputs.autoMode = flow->settings().auto_mode;
    inputs.settingsSaving = flow->settingsSaving();
    inputs.trustAutoAllowed = flow->trustAutoAllowed();
    inputs.onDeviceAgent = isLocalAgentMode();
    // Set only for another partner's run; in all other cases the text keeps its default.
    if (derived.otherPartnerBusy)
        inputs.blockedText = QString::fromUtf16(otherPartnerBusyNotice);
    inputs.partnerId = model.selectedPartnerId();
    m_composer->setInputs(std::move(inputs));
}

} // namespace corvana

#include "moc_conversation_column.cpp"
