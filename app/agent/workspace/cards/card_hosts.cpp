/*
 * Turns card maps into widgets for three places: a chat bubble, the area below the conversation
 * and the confirm bar. A bubble's card is built once by buildMessageCard; the output panel and the
 * bar live on and take new inputs through setInputs, which compares them with what is on screen
 * and either keeps the current view or swaps it. User choices leave through the callbacks in the
 * inputs, while openCardTarget leads to the main window.
 */
#include "app/agent/workspace/cards/card_hosts.h"

#include "app/agent/assets/artifact_card.h"
#include "app/agent/workspace/cards/action_log.h"
#include "app/agent/workspace/cards/agent_output_views.h"
#include "app/agent/workspace/cards/card_blocks.h"
#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/cards/clarify_card.h"
#include "app/agent/workspace/cards/confirm_lines.h"
#include "app/agent/workspace/cards/draft_cards.h"
#include "app/agent/workspace/cards/plan_cards.h"
#include "app/agent/workspace/cards/plan_confirm_card.h"
#include "app/agent/workspace/cards/skill_suggestion_card.h"
#include "app/agent/workspace/cards/status_cards.h"
#include "app/agent/workspace/cards/structured_output_card.h"
#include "app/agent/workspace/view/message_bubble.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

// A bubble card of a type this build does not draw: its preview, else the notice.
QWidget *unsupportedBubbleCard(const CardMap &card, QWidget *parent)
{
    const std::optional<QString> preview = card.optAnyText("preview");
    auto *text = new StyledLabel(preview.value_or(QStringLiteral("暂不支持此卡片类型")),
                                 [](const AppPalette &p) { return AppTextStyles::body(p); }, parent);
    text->setLineHeight(1.5);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("message_card_preview"));
    return text;
}

// The agent output's form of a type it does not draw.
QWidget *unsupportedOutputCard(QWidget *parent)
{
    auto *notice = new EmptyState(glyphIcon(Glyph::errorOutline), QStringLiteral("暂不支持此消息类型"), {}, {}, {},
                                  parent);
    notice->setObjectName(QStringLiteral("agent_output_unsupported"));
    return notice;
}

} // namespace

// Targets are compared as whole strings below, so "client:<id>:<name>" has an effect only through
// navigateTo, which gets every target unchanged.
void openCardTarget(const QString &target)
{
    const DesktopShellBridge &shell = DesktopShellBridge::instance();
    // The main window's own reading of a target (clients by id included) when it is mounted.
    if (shell.navigateTo) {
        shell.navigateTo(target);
        return;
    }
    auto call = [](const std::function<void()> &slot) {
        if (slot)
            slot();
    };
    if (target == u"pending") {
        if (shell.openPending)
            shell.openPending(std::nullopt);
    } else if (target == u"clients") {
        call(shell.openClients);
    } else if (target == u"contracts") {
        call(shell.openContracts);
    } else if (target == u"quotations") {
        call(shell.openQuotations);
    } else if (target == u"products") {
        call(shell.openProducts);
    } else if (target == u"funnel") {
        call(shell.openSalesFunnel);
    } else if (target == u"timeline") {
        if (shell.openTimeline)
            shell.openTimeline(0);
    } else if (target == u"skills") {
        call(shell.openSkills);
    } else if (target == u"settings") {
        call(shell.openSettings);
    }
}

// ---- chat bubble ----

MessageCardView::MessageCardView(QWidget *card, ReplyFooter *footer, double maxWidth, QWidget *parent)
    : QWidget(parent), m_card(card), m_footer(footer)
{
    setObjectName(QStringLiteral("message_card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 64, 8);
    column->setSpacing(4);
    // buildMessageCard makes card and footer without a parent; from here on this view owns them
    // and deletes them with itself.
    card->setParent(this);
    column->addWidget(card);
    if (footer) {
        footer->setParent(this);
        column->addWidget(footer, 0, Qt::AlignLeft);
    }
    setMaxWidth(maxWidth);
}

void MessageCardView::setMaxWidth(double maxWidth)
{
    // The width is rounded and kept at 0 or above, as Qt takes no negative maximum. The view adds
    // its side margins of 16 and 64: for 280 the card gets 280 and the view 360.
    m_card->setMaximumWidth(qMax(0, qRound(maxWidth)));
    setMaximumWidth(qMax(0, qRound(maxWidth)) + 16 + 64);
}

MessageCardView *buildMessageCard(const MessageCardInputs &inputs, QWidget *parent)
{
    const CardMap card(inputs.card);
    const QString type = card.type();
    QWidget *view = nullptr;
    if (type == u"confirm_trace") {
        view = new ConfirmTraceLine(inputs.card);
    } else if (type == u"plan_confirm") {
        // A past confirmation is never live inside a bubble.
        view = new ConfirmHistoryLine(inputs.card);
    } else if (type == u"clarify") {
        auto *clarify = new ClarifyCard(inputs.card, inputs.answer, inputs.dismiss, true);
        clarify->setBusy(inputs.busy);
        view = clarify;
    } else if (type == u"skill_suggestion") {
        view = new SkillSuggestionCard(inputs.card, &openCardTarget, nullptr);
    } else if (type == u"artifact" || type == u"artifact_card") {
        // No close in a bubble: the chat keeps its deliverables.
        view = new ArtifactCard(inputs.card, {}, nullptr);
    } else if (type == u"plan_mode") {
        // Confirmable only with a plan id; the cancel passes "" without one.
        std::function<void()> confirm;
        // Without a "plan_id" key or a confirm callback `confirm` stays empty. The values carry
        // the card's "steps" as they came, or null when it has none.
        if (inputs.card.contains("plan_id") && inputs.confirm) {
            Json values = Json::object();
            values["steps"] = inputs.card.value("steps", Json());
            // Callback, id and values are captured by value, since the click can come after
            // `inputs`, a reference, is gone.
            confirm = [run = inputs.confirm, planId = card.text("plan_id"), values] { run(planId, values); };
        }
        std::function<void()> cancel;
        if (inputs.cancel)
            cancel = [run = inputs.cancel, planId = card.text("plan_id")] { run(planId); };
        view = new PlanModeCard(inputs.card, inputs.busy, std::move(confirm), std::move(cancel));
    } else if (type == u"credit_exhausted") {
        view = new CreditStopCard(inputs.card, {});
    } else if (type == u"error_boundary") {
        view = new ErrorBoundaryCard(inputs.card, inputs.retry, inputs.dismiss);
    } else if (type == u"war_report") {
        view = new WarReportCard(inputs.card);
    } else if (type == u"structured_output") {
        // No deepen offer inside a bubble.
        view = new StructuredOutputCard(card.text("scenario"), cards::mapAt(inputs.card, "data"));
    } else {
        view = unsupportedBubbleCard(card, nullptr);
    }
    // Only the last card of a turn gets a footer, and "plan_confirm" and "clarify" cards go
    // without one even there.
    const bool footer = inputs.lastOfTurn && type != u"plan_confirm" && type != u"clarify";
    return new MessageCardView(view, footer ? new ReplyFooter(inputs.message) : nullptr, inputs.maxWidth, parent);
}

// ---- agent output ----

QWidget *buildAgentOutputCard(const AgentOutputInputs &inputs, const Json &json, QWidget *parent)
{
    const CardMap card(json);
    if (card.isType("artifact") || card.isType("artifact_card"))
        return new ArtifactCard(json, inputs.dismiss, parent);
    if (card.isType("skill_suggestion"))
        return new SkillSuggestionCard(json, inputs.openTarget, parent);
    if (card.isType("action_draft"))
        return new ActionDraftCard(json, inputs.busy, inputs.confirm, parent);
    if (card.isType("followup_draft"))
        return new FollowupDraftCard(json, inputs.busy, inputs.confirm, parent);
    // Only the types not matched above need these actions; the others took their callbacks
    // directly. The error card's retry is the host's chooseCategory.
    AgentOutputViewActions actions;
    actions.data.busy = inputs.busy;
    actions.data.openTarget = inputs.openTarget;
    actions.data.openPending = inputs.openPending;
    actions.data.answer = inputs.answer;
    actions.data.copyReport = inputs.copyReport;
    actions.dismiss = inputs.dismiss;
    actions.retry = inputs.chooseCategory;
    actions.partnerKind = inputs.partnerKind;
    actions.enhancedPartners = inputs.enhancedPartners;
    actions.deepen = inputs.deepen;
    // Null means that no builder took the type; the notice stands in, so the panel has a widget to
    // insert in either case.
    if (QWidget *view = buildAgentOutputView(json, actions, parent))
        return view;
    return unsupportedOutputCard(parent);
}

AgentOutputPanel::AgentOutputPanel(AgentOutputInputs inputs, Json card, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agent_output_panel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The layout has to exist first, because setInputs inserts the view into it. m_view is still
    // null, so this first call builds.
    setInputs(std::move(inputs), std::move(card));
}

void AgentOutputPanel::setInputs(AgentOutputInputs inputs, Json card)
{
    // A notification with the same map keeps the view. A draft follows the
    // busy flag itself (it may hold edits); the other views read it when
    // built, so a turn's end builds them again (a report's copy stayed busy).
    auto *draft = m_view && card == m_card ? dynamic_cast<DraftCard *>(m_view.data()) : nullptr;
    // Has to be worked out before m_inputs is replaced, as it compares the old busy flag with the
    // new one. With an unchanged map and busy going from false to true, a draft stays and gets
    // setBusy(true), while an error card is built anew. A kept view goes on with the callbacks it
    // was made with.
    const bool same = m_view && card == m_card && (draft || inputs.busy == m_inputs.busy);
    m_inputs = std::move(inputs);
    if (same) {
        if (draft)
            draft->setBusy(m_inputs.busy);
    } else {
        m_card = std::move(card);
        if (m_view) {
            // deleteLater removes the old view only once the event loop runs again; hiding it
            // keeps it from showing beside the new one until then.
            m_view->hide();
            m_view->deleteLater();
        }
        m_view = buildAgentOutputCard(m_inputs, m_card, this);
        // Index 0 keeps the card above the log section, which rebuildLog appends at the end.
        m_layout->insertWidget(0, m_view);
        ++m_builds;
    }
    rebuildLog();
}

void AgentOutputPanel::rebuildLog()
{
    const Json records = m_inputs.actionRecords.is_array() ? m_inputs.actionRecords : Json::array();
    // Unchanged records keep the log, and with it the steps the user opened.
    if (m_logSection && records == m_logRecords && m_inputs.busy == m_logBusy)
        return;
    if (m_logSection) {
        m_logSection->hide();
        m_logSection->deleteLater();
        // The QPointer would clear itself only on the real deletion. Cleared now, it keeps
        // actionLogSection() from returning the dying section when the new list is empty.
        m_logSection = nullptr;
    }
    m_logRecords = records;
    m_logBusy = m_inputs.busy;
    if (records.empty())
        return;
    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("agent_action_log_section"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    column->addWidget(cards::sectionTitleText(QStringLiteral("Agent 操作记录"), section));
    std::function<void(const QString &)> undo;
    // The Task is held only for the length of the call: a QCoro coroutine starts at once and runs
    // on after its Task is destroyed. With no undoAction the log gets an empty function.
    if (m_inputs.undoAction)
        undo = [run = m_inputs.undoAction](const QString &id) { auto undoing = run(id); };
    column->addWidget(new AgentActionLog(agent_api::readActionList(records), std::move(undo), m_inputs.fetchPlan,
                                         m_inputs.busy, section));
    m_layout->addWidget(section);
    m_logSection = section;
}

// ---- confirm bar ----

std::optional<QString> confirmBarFootnote(const QString &autoMode)
{
    if (autoMode == u"cautious")
        return QStringLiteral("当前为操作前确认");
    return std::nullopt;
}

bool ConfirmBarContent::shows(const std::optional<Json> &card)
{
    if (!card || !card->is_object())
        return false;
    const CardMap map(*card);
    return map.isType("plan_confirm") || map.isType("clarify");
}

ConfirmBarContent::ConfirmBarContent(ConfirmBarInputs inputs, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("confirm_bar_content"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setInputs(std::move(inputs));
}

PlanConfirmCard *ConfirmBarContent::planCard() const
{
    return m_plan;
}

ClarifyCard *ConfirmBarContent::clarifyCard() const
{
    return m_clarify;
}

// Swaps the view, or empties the bar on null, and forgets all the typed pointers. Callers
// therefore set m_plan, m_clarify or m_line after this call, not before; otherwise the next
// setInputs would not recognise its view and would build it again.
void ConfirmBarContent::show(QWidget *view)
{
    if (m_view) {
        // A card's own button may have asked for this change: it goes after the event.
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = view;
    m_plan = nullptr;
    m_clarify = nullptr;
    m_line = nullptr;
    m_lineKind = LineKind::none;
    if (view)
        m_layout->addWidget(view);
    ++m_builds;
}

void ConfirmBarContent::setInputs(ConfirmBarInputs inputs)
{
    m_inputs = std::move(inputs);
    const CardMap card(m_inputs.card);
    if (card.isType("plan_confirm")) {
        // Either state puts a line in place of the plan card, and confirming wins if both flags
        // are set. As show() drops m_plan, a plan card wanted again afterwards, say when a
        // cancellation failed, is built new.
        if (m_inputs.confirming || m_inputs.cancelled) {
            const LineKind kind = m_inputs.confirming ? LineKind::confirming : LineKind::cancelSent;
            // The same line for the same card stays, so repeated notifications do not make it
            // again.
            if (m_line && m_lineKind == kind && m_lineCard == m_inputs.card)
                return;
            show(kind == LineKind::confirming ? buildConfirmingLine(m_inputs.card, this) : buildCancelSentLine(this));
            m_line = m_view;
            m_lineKind = kind;
            m_lineCard = m_inputs.card;
            return;
        }
        const QString planId = card.text("plan_id");
        PlanConfirmInputs next = PlanConfirmCard::inputsFromCardMap(
            m_inputs.card, m_inputs.cancel, m_inputs.confirm, m_inputs.modify, m_inputs.busy, m_inputs.footnote);
        // The plan id decides, not the map: changed content under the same id reaches the card
        // through setInputs and keeps its widget, while another id gets a new card.
        if (m_plan && m_plan->inputs().planId == planId) {
            m_plan->setInputs(std::move(next));
            return;
        }
        auto *plan = new PlanConfirmCard(std::move(next), this);
        show(plan);
        m_plan = plan;
        return;
    }
    if (card.isType("clarify")) {
        // Here the whole map has to match: a kept card is given only new callbacks and the busy
        // flag, so changed content needs a new one.
        if (m_clarify && m_clarify->card() == m_inputs.card) {
            m_clarify->setCallbacks(m_inputs.answer, m_inputs.dismiss);
            m_clarify->setBusy(m_inputs.busy);
            return;
        }
        auto *clarify = new ClarifyCard(m_inputs.card, m_inputs.answer, m_inputs.dismiss, true, this);
        clarify->setBusy(m_inputs.busy);
        show(clarify);
        m_clarify = clarify;
        return;
    }
    // A card of any other type empties the bar.
    show(nullptr);
}

ConfirmBarContent *buildPlanConfirmCardIfAny(const ConfirmBarInputs &inputs, QWidget *parent)
{
    // Null tells the caller that there is no bar to place; otherwise the content gets its own copy
    // of the inputs.
    if (!ConfirmBarContent::shows(inputs.card))
        return nullptr;
    return new ConfirmBarContent(inputs, parent);
}

} // namespace corvana

#include "moc_card_hosts.cpp"
