/*
 * Lets the user confirm or cancel a pending plan card, in a row that hides itself when there is
 * none. The model's changed signal runs refresh, which sets visibility, preview text and button
 * state, while a click reads the card afresh and passes its plan id to the session's confirm flow.
 * The session is held as a plain pointer and has to outlive the row.
 */
#include "app/agent/workspace/view/workspace_standin_confirm_row.h"

#include "app/agent/workspace/session/confirm_flow.h"
#include "app/agent/workspace/session/workspace_model.h"
#include "app/agent/workspace/session/workspace_session.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>

namespace corvana {

namespace {

std::optional<Json> standinPendingConfirm(WorkspaceSession *session)
{
    // The reference avoids a copy for the test, but the function returns one, so a click handler's
    // card stays intact if the model's card changes during the call. A card without a "type"
    // compares unequal and is rejected.
    const std::optional<Json> &card = session->model()->pendingCard();
    if (!card || !card->is_object() || json::stringAt(*card, "type") != u"plan_confirm")
        return std::nullopt;
    return card;
}

} // namespace

WorkspaceStandinConfirmRow::WorkspaceStandinConfirmRow(WorkspaceSession *session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("agent_confirm_row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);
    m_preview = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::body(p); }, this);
    m_preview->setWordWrap(true);
    row->addWidget(m_preview, 1);
    m_confirm = new CorvanaButton(
        QStringLiteral("确认执行"),
        [this] {
            // Read again at the click: if the card has gone since the last refresh, nothing
            // happens.
            if (const auto card = standinPendingConfirm(m_session)) {
                const QString planId = json::stringAt(*card, "plan_id").value_or(QString());
                // {"plan_id": "p1"} without "args" confirms "p1" with an empty object.
                const Json args = card->contains("args") ? (*card)["args"] : Json::object();
                auto confirming = m_session->confirmCards()->confirm(planId, args);
            }
        },
        CorvanaButtonVariant::primary, CorvanaButtonSize::small, this);
    row->addWidget(m_confirm);
    m_cancel = new CorvanaButton(
        QStringLiteral("取消"),
        [this] {
            if (const auto card = standinPendingConfirm(m_session)) {
                auto cancelling =
                    m_session->confirmCards()->cancel(json::stringAt(*card, "plan_id").value_or(QString()));
            }
        },
        CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    row->addWidget(m_cancel);
    connect(session->model(), &AgentWorkspaceModel::changed, this, &WorkspaceStandinConfirmRow::refresh);
    refresh();
}

void WorkspaceStandinConfirmRow::refresh()
{
    const std::optional<Json> card = standinPendingConfirm(m_session);
    // With no card the old preview text stays in the label, unseen, until the next card replaces
    // it.
    setVisible(card.has_value());
    if (!card)
        return;
    m_preview->setText(json::stringAt(*card, "preview").value_or(QString()));
    // While a turn runs the card stays readable but can be neither confirmed nor cancelled.
    const bool busy = m_session->model()->running();
    m_confirm->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

} // namespace corvana

#include "moc_workspace_standin_confirm_row.cpp"
