#pragma once

#include "app/core/json.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class Clickable;
class CorvanaButton;
class DialogFrame;
class DialogRoute;
class FormTextField;
class SegmentedTabs;
class StyledLabel;

// The pickers pickRunTime opens; tests put scripted ones in their place.
using AutomationDatePicker = std::function<QCoro::Task<std::optional<QDate>>(QWidget *, QDate, QDate, QDate)>;
using AutomationTimePicker = std::function<QCoro::Task<std::optional<QTime>>(QWidget *, int, int)>;
void setAutomationPickers(AutomationDatePicker date, AutomationTimePicker time);

// A day (today up to a year ahead) and then an hour and minute; the new local
// run time, or nothing when either step is cancelled or `context` has closed.
QCoro::Task<std::optional<QDateTime>> pickRunTime(QWidget *context, QDateTime current);

// "YYYY-MM-DD HH:MM" of a local time.
[[nodiscard]] QString automationRunTimeText(const QDateTime &time);

struct AutomationFormValues
{
    QString name;
    std::optional<QString> description;
    QString prompt;
    QString cron;
    QString scheduleType;
    QDateTime runTime;
};

// The tappable "执行时间：" box shared by both create layouts.
class RunTimeBox : public QWidget
{
    Q_OBJECT
public:
    RunTimeBox(std::function<void()> onTap, QWidget *parent = nullptr);
    void setTime(const QDateTime &time);
    [[nodiscard]] QString text() const;
    [[nodiscard]] Clickable *tapTarget() const { return m_tap; }

private:
    Clickable *m_tap;
    StyledLabel *m_text;
};

// Name, description, prompt and schedule; editable schedule when creating,
// a read-only block when editing.
class AutomationForm : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { edit, create };
    AutomationForm(Mode mode, std::optional<Json> initial, QWidget *parent = nullptr);

    [[nodiscard]] std::optional<AutomationFormValues> validate(QWidget *toastContext);
    QCoro::Task<> pickTime();

    [[nodiscard]] FormTextField *nameField() const { return m_name; }
    [[nodiscard]] FormTextField *descriptionField() const { return m_description; }
    [[nodiscard]] FormTextField *promptField() const { return m_prompt; }
    [[nodiscard]] FormTextField *cronField() const { return m_cron; }
    [[nodiscard]] SegmentedTabs *scheduleTabs() const { return m_tabs; }
    [[nodiscard]] RunTimeBox *runTimeBox() const { return m_runBox; }
    [[nodiscard]] QString scheduleType() const { return m_scheduleType; }
    void setScheduleType(const QString &type);
    [[nodiscard]] QDateTime runTime() const { return m_runTime; }
    void setRunTime(const QDateTime &time);
    // The read-only schedule text of a stored record.
    [[nodiscard]] static QString storedScheduleText(const Json &automation);

private:
    Mode m_mode;
    QString m_scheduleType;
    QDateTime m_runTime;
    FormTextField *m_name = nullptr;
    FormTextField *m_description = nullptr;
    FormTextField *m_prompt = nullptr;
    FormTextField *m_cron = nullptr;
    SegmentedTabs *m_tabs = nullptr;
    RunTimeBox *m_runBox = nullptr;
};

// Edits name, description and prompt and saves them itself; the record the
// backend returned, or nothing (cancelled, closed, or nothing changed).
class AutomationEditDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AutomationEditDialog(Json automation, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<Json>> open(QWidget *context, Json automation);

    [[nodiscard]] AutomationForm *form() const { return m_form; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    QCoro::Task<> save();

    std::function<void(std::optional<Json>)> onFinished;

private:
    void setSaving(bool saving);

    Json m_automation;
    AutomationForm *m_form;
    CorvanaButton *m_save;
    CorvanaButton *m_cancel;
    bool m_saving = false;
};

// The workspace tab's create dialog: it checks and returns the values.
class AutomationCreateDialog : public QWidget
{
    Q_OBJECT
public:
    explicit AutomationCreateDialog(QWidget *parent = nullptr);
    static QCoro::Task<std::optional<Json>> open(QWidget *context);

    [[nodiscard]] AutomationForm *form() const { return m_form; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    // The map of a successful check, or nothing after its warning.
    [[nodiscard]] std::optional<Json> check();

    std::function<void(std::optional<Json>)> onFinished;

private:
    AutomationForm *m_form;
    CorvanaButton *m_create;
};

struct NewAutomationDraft
{
    QString name;
    QString prompt;
    QString scheduleType;
    std::optional<QString> cronExpression;
    std::optional<QDateTime> runTime;
};

// The settings page's create dialog.
class NewAutomationDialog : public QWidget
{
    Q_OBJECT
public:
    explicit NewAutomationDialog(QWidget *parent = nullptr);
    static QCoro::Task<std::optional<NewAutomationDraft>> open(QWidget *context);

    [[nodiscard]] FormTextField *nameField() const { return m_name; }
    [[nodiscard]] FormTextField *promptField() const { return m_prompt; }
    [[nodiscard]] FormTextField *cronField() const { return m_cron; }
    [[nodiscard]] SegmentedTabs *scheduleTabs() const { return m_tabs; }
    [[nodiscard]] RunTimeBox *runTimeBox() const { return m_runBox; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    void setScheduleType(const QString &type);
    void setRunTime(const QDateTime &time);
    [[nodiscard]] std::optional<NewAutomationDraft> check();

    std::function<void(std::optional<NewAutomationDraft>)> onFinished;

private:
    QString m_scheduleType = QStringLiteral("cron");
    QDateTime m_runTime;
    FormTextField *m_name;
    FormTextField *m_prompt;
    FormTextField *m_cron;
    SegmentedTabs *m_tabs;
    RunTimeBox *m_runBox;
    CorvanaButton *m_create;
};

} // namespace corvana
