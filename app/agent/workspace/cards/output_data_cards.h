#pragma once

#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace corvana {

class Clickable;

// What the agent-output area hands the read-only data cards.
struct OutputCardActions
{
    bool busy = false;
    std::function<void(const QString &target)> openTarget;
    std::function<void()> openPending;
    std::function<void(const QString &text)> answer;
    std::function<void(const QString &report)> copyReport;
};

// The agent-output view of a data card: follow-up reminders, actions,
// clients, a figure, a client summary, the funnel, a link, the cannot-do
// notice, a pending recognition, the pending-list button and the war report
// view. Null for any other card (and for "navigate" to anything but "pending").
[[nodiscard]] QWidget *buildOutputDataCard(const Json &card, const OutputCardActions &actions,
                                           QWidget *parent = nullptr);

// "无逾期 · 未来 7 天内 3 家" and the like; exposed for the reminders' rows.
[[nodiscard]] QString reminderSummaryLine(const Json &card);
// The subtitle of a reminder item and of an action item.
[[nodiscard]] QString reminderSubtitle(const Json &item);
[[nodiscard]] QString actionItemSubtitle(const Json &item);

// The suggested prompts under the agent output: a horizontally scrolling row
// of chips, tappable only while enabled.
class SuggestionChips : public QWidget
{
    Q_OBJECT
public:
    SuggestionChips(const QStringList &suggestions, bool enabled, std::function<void(const QString &)> onTap,
                    QWidget *parent = nullptr);

    [[nodiscard]] QList<Clickable *> chips() const { return m_chips; }

private:
    QList<Clickable *> m_chips;
};

} // namespace corvana
