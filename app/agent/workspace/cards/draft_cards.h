#pragma once

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/core/json.h"

#include <QWidget>

namespace corvana {

class AsyncConfirmButton;
class StyledLabel;

// What both drafts share: one confirmation button, enabled while the card
// has a plan id and the workspace is not busy.
class DraftCard : public QWidget
{
public:
    [[nodiscard]] AsyncConfirmButton *confirmButton() const { return m_button; }
    // The texts as shown, top to bottom.
    [[nodiscard]] QStringList texts() const;
    // The workspace's busy flag; the button's own busy state stays.
    void setBusy(bool busy);

protected:
    explicit DraftCard(QWidget *parent) : QWidget(parent) {}
    AsyncConfirmButton *m_button = nullptr;
    bool m_hasPlan = false;
};

// A sales action the agent prepared ("action_draft"): what it will create or
// complete and one confirmation that sends the plan id with the card's "args".
class ActionDraftCard : public DraftCard
{
public:
    ActionDraftCard(const Json &card, bool busy, CardDecision confirm, QWidget *parent = nullptr);
};

// A follow-up note the agent prepared ("followup_draft"); the confirmation
// sends only the client id and the summary.
class FollowupDraftCard : public DraftCard
{
public:
    FollowupDraftCard(const Json &card, bool busy, CardDecision confirm, QWidget *parent = nullptr);
};

} // namespace corvana
