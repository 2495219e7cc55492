#pragma once

#include "app/insights/goals/goal.h"
#include "app/insights/goals/goal_edit_dialog.h"
#include "app/insights/goals/goal_service.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QWidget;

namespace corvana {

// The goals page's state and its flows. Loads carry a generation: only the
// newest sets the list, the error and the spinner. Dialogs, confirmations and
// toasts go over `page`; nothing is applied once the page is gone.
class GoalListState : public QObject
{
    Q_OBJECT
public:
    explicit GoalListState(QWidget *page);

    QCoro::Task<> loadGoals();
    // Sets the filter (also the one already chosen) and reloads.
    QCoro::Task<> chooseFilter(QString status);
    QCoro::Task<> createGoal();
    QCoro::Task<> editGoal(Goal goal);
    QCoro::Task<> deleteGoal(Goal goal);
    QCoro::Task<> archiveGoal(Goal goal);

    [[nodiscard]] const std::vector<Goal> &goals() const { return m_goals; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const QString &error() const { return m_error; }
    [[nodiscard]] const QString &statusFilter() const { return m_statusFilter; }

Q_SIGNALS:
    void changed();

private:
    using GoalWrite = std::function<QCoro::Task<std::optional<GoalWriteResult>>(GoalEditResult)>;
    QCoro::Task<> afterWrite(bool ok, QString failure, QString success);
    QCoro::Task<> writeFromDialog(GoalDialogInputs inputs, GoalWrite write, QString failure, QString success);
    QCoro::Task<> sendAfterConfirm(QString title, QString message, QString confirmLabel, bool destructive,
                                   std::function<QCoro::Task<bool>()> send, QString failure, QString success);

    QPointer<QWidget> m_page;
    GoalService m_service;
    std::vector<Goal> m_goals;
    bool m_loading = true;
    QString m_error;
    QString m_statusFilter;
    quint64 m_generation = 0;
};

} // namespace corvana
