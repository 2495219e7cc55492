#pragma once

#include "app/core/json.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace corvana {

class AgentRouter;
class CorvanaButton;
class FormTextField;
class StyledLabel;

// The on-device agent's entry on the agent page until the workspace runs its
// turns: a text field, send, the quick chips, and the last reply with its
// kind. One turn at a time; a turn whose box moved on (a newer turn, or the
// box closed) is stale and its reply is dropped.
class LocalAgentBox : public QWidget
{
    Q_OBJECT
public:
    // The router is the workspace's (trace uploader, partner configs); the box
    // takes it as a child when it has no parent.
    LocalAgentBox(std::function<QString()> partnerId, AgentRouter *router, QWidget *parent = nullptr);

    // The six quick chips of the composer.
    [[nodiscard]] static QStringList quickChips();

    QCoro::Task<> send(QString text, bool quickCommand);

    [[nodiscard]] FormTextField *field() const { return m_field; }
    [[nodiscard]] CorvanaButton *sendButton() const { return m_send; }
    [[nodiscard]] const std::vector<CorvanaButton *> &chips() const { return m_chips; }
    [[nodiscard]] QString replyText() const;
    [[nodiscard]] QString replyKind() const { return m_kind; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] int turnCount() const { return m_turn; }
    [[nodiscard]] AgentRouter *router() const { return m_router; }
    // The skill suggestion of the last reply; hidden when it had none.
    [[nodiscard]] StyledLabel *suggestionLine() const { return m_suggestion; }

private:
    void setBusy(bool busy);
    void showReply(const QString &text, const QString &kind);
    void showSuggestionLine(const Json &card);

    std::function<QString()> m_partnerId;
    AgentRouter *m_router;
    FormTextField *m_field;
    CorvanaButton *m_send;
    std::vector<CorvanaButton *> m_chips;
    StyledLabel *m_reply;
    StyledLabel *m_suggestion;
    QHBoxLayout *m_kindRow;
    QWidget *m_kindBadge = nullptr;
    QString m_kind;
    bool m_busy = false;
    int m_turn = 0;
};

} // namespace corvana
