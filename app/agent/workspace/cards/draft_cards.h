#pragma once

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/core/json.h"

#include <QWidget>

namespace corvana {

class AsyncConfirmButton;
class StyledLabel;

// A sales action the agent prepared ("action_draft"): what it will create or
// complete and one confirmation that sends the plan id with the card's "args".
class ActionDraftCard : public QWidget
{
public:
    ActionDraftCard(const Json &card, bool busy, CardDecision confirm, QWidget *parent = nullptr);
    [[nodiscard]] AsyncConfirmButton *confirmButton() const { return m_button; }
    [[nodiscard]] QStringList texts() const;
    // The workspace's busy flag; the button's own busy state stays.
    void setBusy(bool busy);

private:
    AsyncConfirmButton *m_button;
    bool m_hasPlan;
};

// A follow-up note the agent prepared ("followup_draft"); the confirmation
// sends only the client id and the summary.
class FollowupDraftCard : public QWidget
{
public:
    FollowupDraftCard(const Json &card, bool busy, CardDecision confirm, QWidget *parent = nullptr);
    [[nodiscard]] AsyncConfirmButton *confirmButton() const { return m_button; }
    [[nodiscard]] QStringList texts() const;
    void setBusy(bool busy);

private:
    AsyncConfirmButton *m_button;
    bool m_hasPlan;
};

} // namespace corvana
