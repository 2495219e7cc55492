#pragma once

#include "app/core/date_time.h"
#include "app/ui_kit/clickable.h"

#include <QDate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class CorvanaButton;
class FormDropdown;
class FormTextField;

// What the create and edit flows open the dialog with.
struct GoalDialogInputs
{
    QString dialogTitle;
    QString confirmLabel;
    QString title{};
    std::optional<QString> description{};
    QString priority = QStringLiteral("P2");
    std::optional<DateTime> dueDate{};
    QDate firstDate{};
};

// A confirmed dialog: the title trimmed and never empty, the description
// trimmed and absent when empty, the priority ("P2" for a cleared choice).
struct GoalEditResult
{
    QString title;
    std::optional<QString> description;
    QString priority;
    std::optional<DateTime> dueDate;
};

// The date picker's bounds for a due date: from the first date to a year from
// today, starting at the chosen date or a week from today, kept inside.
struct GoalDateRange
{
    QDate initial;
    QDate first;
    QDate last;
};
[[nodiscard]] GoalDateRange goalDateRange(const std::optional<DateTime> &chosen, QDate first,
                                          const DateTime &now = DateTime::now());

// The due date's tile: a calendar glyph and the date, or the hint when none.
class GoalDateTile : public Clickable
{
    Q_OBJECT
public:
    explicit GoalDateTile(std::function<void()> onTap, QWidget *parent = nullptr);

    void setDate(const std::optional<DateTime> &date);
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool showsHint() const { return !m_date; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<DateTime> m_date;
};

// The body of the goal dialog: title, description, priority and due date in
// one scrolling column. Confirming with a blank title warns "标题不能为空" and
// keeps the dialog open.
class GoalEditDialog : public QWidget
{
    Q_OBJECT
public:
    GoalEditDialog(GoalDialogInputs inputs, std::function<void(std::optional<GoalEditResult>)> close,
                   QWidget *parent = nullptr);

    void confirm();
    bool cancel();
    QCoro::Task<> pickDeadline();

    [[nodiscard]] QList<QWidget *> actions() const;
    [[nodiscard]] GoalDateRange dateRange() const;
    [[nodiscard]] std::optional<DateTime> dueDate() const { return m_dueDate; }
    [[nodiscard]] FormTextField *titleField() const { return m_title; }
    [[nodiscard]] FormTextField *descriptionField() const { return m_description; }
    [[nodiscard]] FormDropdown *priorityField() const { return m_priority; }
    [[nodiscard]] GoalDateTile *dateTile() const { return m_dateTile; }
    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }

private:
    GoalDialogInputs m_inputs;
    std::function<void(std::optional<GoalEditResult>)> m_close;
    std::optional<DateTime> m_dueDate;
    FormTextField *m_title = nullptr;
    FormTextField *m_description = nullptr;
    FormDropdown *m_priority = nullptr;
    GoalDateTile *m_dateTile = nullptr;
    CorvanaButton *m_confirm = nullptr;
    CorvanaButton *m_cancel = nullptr;
};

// Shows the dialog modally over `context`: its result, or none when cancelled.
QCoro::Task<std::optional<GoalEditResult>> openGoalEditDialog(QWidget *context, GoalDialogInputs inputs);
// The confirm dialog with "取消"; dismissed counts as false.
QCoro::Task<bool> confirmGoalAction(QWidget *context, QString confirmLabel, QString message, QString title,
                                    bool destructive = false);
void showGoalResultToast(QWidget *context, bool ok, const QString &failureText, const QString &successText);

} // namespace corvana
