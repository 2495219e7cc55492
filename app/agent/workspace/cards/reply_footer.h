#pragma once

#include "app/agent/workspace/session/agent_api.h"
#include "app/agent/workspace/session/chat_message.h"
#include "app/core/json.h"

#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

namespace corvana {

class Clickable;
class StyledLabel;

// A war report inside a chat bubble: the period and coverage line over the
// selectable report text.
class WarReportCard : public QWidget
{
    Q_OBJECT
public:
    explicit WarReportCard(const Json &card, QWidget *parent = nullptr);

    [[nodiscard]] QString metaLine() const { return m_meta; }

private:
    QString m_meta;
};

// The bar under an agent reply: its time, "复制", the helpful / unhelpful
// rating sent against the reply's execution trace, and the credits used. Its
// state (copied, rating, a rating in flight) lives as long as the footer.
class ReplyFooter : public QWidget
{
    Q_OBJECT
public:
    enum class Rating { positive, negative };

    explicit ReplyFooter(const ChatMessage &message, QWidget *parent = nullptr);

    [[nodiscard]] const QString &messageId() const { return m_messageId; }
    [[nodiscard]] QString timeText() const;
    // What "复制" puts on the clipboard; none hides the button.
    [[nodiscard]] static std::optional<QString> copyText(const ChatMessage &message);

    [[nodiscard]] Clickable *copyButton() const { return m_copy; }
    [[nodiscard]] Clickable *helpfulButton() const { return m_helpful; }
    [[nodiscard]] Clickable *unhelpfulButton() const { return m_unhelpful; }
    [[nodiscard]] StyledLabel *creditLabel() const { return m_credit; }
    [[nodiscard]] bool copied() const { return m_copied; }
    [[nodiscard]] QTimer *copiedTimer() const { return m_copiedTimer; }
    [[nodiscard]] std::optional<Rating> rating() const { return m_rating; }
    [[nodiscard]] bool submitting() const { return m_submitting; }

    void copy();
    QCoro::Task<> rate(Rating rating);

    // The waits between rating attempts (tests skip them).
    static void setRatingWaitForTests(agent_api::RetryWait wait);

private:
    void refresh();

    QString m_messageId;
    std::optional<QString> m_copyText;
    std::optional<QString> m_traceId;
    StyledLabel *m_time = nullptr;
    Clickable *m_copy = nullptr;
    Clickable *m_helpful = nullptr;
    Clickable *m_unhelpful = nullptr;
    StyledLabel *m_credit = nullptr;
    QTimer *m_copiedTimer = nullptr;
    bool m_copied = false;
    std::optional<Rating> m_rating;
    bool m_submitting = false;
};

} // namespace corvana
