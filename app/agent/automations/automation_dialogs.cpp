/*
 * Builds the dialogs that create or edit an automation and hands their answer back through a
 * coroutine. A static open() makes the content widget and its buttons, and presentDialog() wraps
 * them in a DialogFrame on a DialogRoute and plants a finish callback in onFinished. A button then
 * validates the fields and calls onFinished, which ends the route and resumes the awaiting caller;
 * cancelling or closing gives an empty optional. The edit and create dialogs share AutomationForm,
 * while NewAutomationDialog keeps its own fields and returns a typed draft. Run times go through
 * pickRunTime(), whose two pickers are process-wide and replaceable.
 */
#include "app/agent/automations/automation_dialogs.h"

#include "app/agent/automations/automation_api.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

// Holds the date picker in a function-local static, built on first use. It is returned by
// reference so that setAutomationPickers() can assign to it and later calls see the replacement.
AutomationDatePicker &datePicker()
{
    static AutomationDatePicker picker = [](QWidget *context, QDate initial, QDate first, QDate last) {
        return showDatePicker(context, initial, first, last);
    };
    return picker;
}

// Same holder for the time picker; the two are separate, so one can be replaced while the other
// keeps its default.
AutomationTimePicker &timePicker()
{
    static AutomationTimePicker picker = [](QWidget *context, int hour, int minute) {
        return showTimePicker(context, hour, minute);
    };
    return picker;
}

void warnDialogs(QWidget *context, const QString &text)
{
    ToastOptions options;
    options.type = CorvanaToastType::warning;
    showToast(context, text, options);
}

// Reads a text for display or comparison; where stringAt() yields nothing the result is an empty
// string, so callers cannot tell an absent value from an empty one.
QString dialogsText(const Json &record, const char *key)
{
    return json::stringAt(record, key).value_or(QString());
}

FormTextField *dialogsField(const QString &hint, const QString &text, int maxLines, QWidget *parent)
{
    FormTextField::Options options;
    options.hint = hint;
    options.text = text;
    options.maxLines = maxLines;
    return new FormTextField(std::move(options), parent);
}

// The ISO text of a local time without zone, microseconds only when set.
QString localIsoText(const QDateTime &time)
{
    return DateTime::fromQDateTime(time).toLocal().toIso8601String();
}

// Shows content in a modal frame and returns what it answered. The value travels through a shared
// optional, not through the route's answer code, so an empty result means that the dialog was
// closed or that the content itself finished with nothing.
template<typename Result>
QCoro::Task<std::optional<Result>> presentDialog(QWidget *context, QWidget *content, QList<QWidget *> actions,
                                                 QString title, int width,
                                                 std::function<void(std::function<void(std::optional<Result>)>)> bind,
                                                 std::function<bool()> closable = {})
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // Shared because the finish callback may be stored in widgets and buttons and can outlive this
    // coroutine's locals.
    auto result = std::make_shared<std::optional<Result>>();
    // bind runs before the route is presented, so the content has its finish callback by the time
    // a button can be pressed. The first answer wins: once the route is finished or gone, later
    // calls return before they touch the result.
    bind([guard, result](std::optional<Result> value) {
        if (!guard || guard->isFinished())
            return;
        *result = std::move(value);
        guard->finish(1);
    });
    // Leaves the result empty. While closable returns false the request is dropped and the dialog
    // stays up; without a closable it goes through.
    auto close = [guard, closable] {
        if (closable && !closable())
            return;
        if (guard)
            guard->finish(0);
    };
    DialogFrame::Options options;
    options.title = title;
    options.content = content;
    options.actions = std::move(actions);
    options.width = width;
    // The frame's close control and the route's dismissal share one handler, so closable holds for
    // both ways out.
    options.onClose = close;
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(close);
    route->present();
    co_await route->answer();
    // Read only after the route has answered, when the finish callback has already stored its
    // value.
    std::optional<Result> out = *result;
    co_return out;
}

} // namespace

// Replaces the pickers for every later pickRunTime() call in the process. An empty function
// restores the built-in picker, so the holders are not left with something that cannot be called.
void setAutomationPickers(AutomationDatePicker date, AutomationTimePicker time)
{
    datePicker() = date ? std::move(date) : [](QWidget *context, QDate initial, QDate first, QDate last) {
        return showDatePicker(context, initial, first, last);
    };
    timePicker() = time ? std::move(time) : [](QWidget *context, int hour, int minute) {
        return showTimePicker(context, hour, minute);
    };
}

// Asks for a day, then for a time, and joins them. Cancelling either step, or losing the context
// widget while a picker is open, gives nullopt. The result can still lie in the past, for instance
// an earlier hour of today, so the create dialogs compare it with the clock again in check().
QCoro::Task<std::optional<QDateTime>> pickRunTime(QWidget *context, QDateTime current)
{
    // The context can be destroyed while a picker is awaited; the guard is tested after each await
    // before the pointer is used again.
    QPointer<QWidget> guard(context);
    const QDateTime now = DateTime::now().toQDateTime();
    const QDate first = now.date();
    const QDate last = now.addDays(365).date();
    // A time that has already passed is not offered as the starting day. The day of one hour from
    // now is used instead, so at 23:30 the picker opens on tomorrow.
    const QDate initial = current > now ? current.date() : now.addSecs(3600).date();
    auto picking = datePicker()(context, initial, first, last);
    const std::optional<QDate> day = co_await picking;
    if (!day || !guard)
        co_return std::nullopt;
    auto timing = timePicker()(context, current.time().hour(), current.time().minute());
    const std::optional<QTime> time = co_await timing;
    if (!time || !guard)
        co_return std::nullopt;
    // Seconds are dropped: a pick of 9:05 becomes 09:05:00 on the chosen day.
    std::optional<QDateTime> picked = QDateTime(*day, QTime(time->hour(), time->minute()));
    co_return picked;
}

// Month, day, hour and minute are padded to two digits, as in 2031-03-07 09:05. The first arg()
// fills %1 with the year and the second call fills the four remaining places in order.
QString automationRunTimeText(const QDateTime &time)
{
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(time.date().year())
        .arg(twoDigits(time.date().month()), twoDigits(time.date().day()), twoDigits(time.time().hour()),
             twoDigits(time.time().minute()));
}

// The label starts empty, so the owner has to call setTime() once before the box shows a time.
RunTimeBox::RunTimeBox(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(IconButton::mark(Glyph::eventAvailable, 18, &AppPalette::accent, inner));
    m_text = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(14, 400, p.textPrimary); }, inner);
    row->addWidget(m_text, 1);
    row->addWidget(IconButton::mark(Glyph::chevronRight, 16, &AppPalette::textTertiary, inner));
    auto *card = new CorvanaCard(inner, CorvanaCardVariant::interactive, std::move(onTap), false, this);
    card->setInnerSpace(QMargins(12, 10, 12, 10));
    card->setObjectName(QStringLiteral("runTimeBox"));
    card->setAccessibleName(QStringLiteral("执行时间"));
    m_tap = card;
    outer->addWidget(card);
}

void RunTimeBox::setTime(const QDateTime &time)
{
    m_text->setPlainText(QStringLiteral("执行时间：") + automationRunTimeText(time));
}

// Returns the whole label including its prefix, not a bare time that could be parsed back.
QString RunTimeBox::text() const
{
    return m_text->plainText();
}

// Fills the fields from the record, or from defaults when there is none. Edit mode adds labels and
// a description and shows the schedule as plain text; create mode adds the tabs, the cron field
// and the run-time box.
AutomationForm::AutomationForm(Mode mode, std::optional<Json> initial, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
{
    const Json record = initial.value_or(Json::object());
    const bool withLabels = mode == Mode::edit;
    m_scheduleType = json::stringAt(record, "schedule_type").value_or(QStringLiteral("cron"));
    const auto storedRun = json::stringAt(record, "run_at");
    const auto parsedRun = storedRun ? tryParseDateTime(*storedRun) : std::nullopt;
    // The stored moment is turned into local time for display and picking. A missing or unparsable
    // run_at starts one hour from now.
    m_runTime = parsedRun ? parsedRun->toLocal().toQDateTime() : DateTime::now().toQDateTime().addSecs(3600);
    const auto cron = json::stringAt(record, "cron_expression");

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_name = dialogsField(withLabels ? QStringLiteral("如：每日简报") : QStringLiteral("名称"), dialogsText(record, "name"), 1, this);
    m_name->setObjectName(QStringLiteral("automationNameField"));
    column->addWidget(withLabels ? labelledField(QStringLiteral("任务名称"), m_name, this) : m_name);
    if (mode == Mode::edit) {
        m_description = dialogsField(QStringLiteral("说明（可选，便于在列表里辨认这个任务做什么）"),
                                     dialogsText(record, "description"), 2, this);
        m_description->setObjectName(QStringLiteral("automationDescriptionField"));
        column->addWidget(labelledField(QStringLiteral("任务说明"), m_description, this));
    }
    m_prompt = dialogsField(QStringLiteral("提示词（例如：生成每日简报）"), dialogsText(record, "prompt"), 3, this);
    m_prompt->setObjectName(QStringLiteral("automationPromptField"));
    column->addWidget(withLabels ? labelledField(QStringLiteral("任务 Prompt"), m_prompt, this) : m_prompt);

    // The schedule is read-only here and the constructor returns early, so the tabs, the cron
    // field and the run-time box are not created in this mode. setScheduleType(), setRunTime() and
    // validate() test for that before touching them.
    if (mode == Mode::edit) {
        auto *block = new QWidget(this);
        block->setObjectName(QStringLiteral("automation_schedule_readonly"));
        auto *lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(IconButton::mark(Glyph::clock, 16, &AppPalette::textSecondary, block));
        head->addWidget(new StyledLabel(QStringLiteral("排期"), [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, block));
        const bool isCron = m_scheduleType == QStringLiteral("cron");
        head->addWidget(new StatusBadge(isCron ? QStringLiteral("定时") : QStringLiteral("一次性"), CorvanaBadgeType::info,
                                        CorvanaBadgeVariant::subtle, block));
        head->addStretch();
        lines->addLayout(head);
        auto *text = new StyledLabel(storedScheduleText(record), [](const AppPalette &p) { return textStyle(14, 500, p.textPrimary); }, block);
        text->setObjectName(QStringLiteral("automationScheduleText"));
        lines->addWidget(text);
        lines->addWidget(new StyledLabel(QStringLiteral("排期不可修改：需要调整时间请删除后重建。"),
                                         [](const AppPalette &p) { return AppTextStyles::caption(p); }, block));
        column->addWidget(block);
        column->addStretch();
        return;
    }

    // The callbacks below hold a guarded pointer, so one that fires after the form is gone does
    // nothing.
    QPointer<AutomationForm> self(this);
    m_tabs = new SegmentedTabs({QStringLiteral("定时"), QStringLiteral("一次性")},
                               m_scheduleType == QStringLiteral("one_time") ? 1 : 0, [self](int index) {
                                   if (!self || index < 0)
                                       return;
                                   self->setScheduleType(index == 1 ? QStringLiteral("one_time") : QStringLiteral("cron"));
                               }, std::nullopt, CorvanaTabVariant::pill, this);
    m_tabs->setObjectName(QStringLiteral("automationScheduleTabs"));
    column->addWidget(m_tabs, 0, Qt::AlignLeft);
    // Three cases: a cron in the record is shown as it is, a record without one gives an empty
    // field that validate() will ask for, and a form without a record starts at 0 9 * * *, daily
    // at 9:00.
    m_cron = dialogsField(QStringLiteral("Cron 表达式（例如：0 9 * * *）"),
                          cron ? *cron : (initial ? QString() : QStringLiteral("0 9 * * *")), 1, this);
    m_cron->setObjectName(QStringLiteral("automationCronField"));
    column->addWidget(m_cron);
    m_runBox = new RunTimeBox([self] {
        if (!self)
            return;
        // The task is not awaited here: a QCoro coroutine starts at once and keeps running after
        // this local handle is dropped. pickTime() does its own check that the form still exists.
        auto picking = self->pickTime();
        Q_UNUSED(picking);
    }, this);
    column->addWidget(m_runBox);
    column->addStretch();
    // Called last because both need the widgets above: the first hides the field that does not fit
    // the type, the second fills the still empty run-time label.
    setScheduleType(m_scheduleType);
    setRunTime(m_runTime);
}

// Keeps the stored type, the selected tab and the visible field in step. An empty type is ignored
// and the current one stays. A hidden field keeps its content, so switching tabs back and forth
// loses nothing.
void AutomationForm::setScheduleType(const QString &type)
{
    if (type.isEmpty())
        return;
    m_scheduleType = type;
    if (m_tabs)
        m_tabs->setSelectedIndex(type == QStringLiteral("one_time") ? 1 : 0);
    if (m_cron)
        m_cron->setVisible(type == QStringLiteral("cron"));
    if (m_runBox)
        m_runBox->setVisible(type == QStringLiteral("one_time"));
}

void AutomationForm::setRunTime(const QDateTime &time)
{
    m_runTime = time;
    if (m_runBox)
        m_runBox->setTime(time);
}

// Opens the pickers at the current run time. The form may be destroyed meanwhile, so it is reached
// only through the guarded pointer after the await; a cancelled pick leaves the time unchanged.
QCoro::Task<> AutomationForm::pickTime()
{
    QPointer<AutomationForm> self(this);
    auto picking = pickRunTime(this, m_runTime);
    const std::optional<QDateTime> picked = co_await picking;
    if (self && picked)
        self->setRunTime(*picked);
}

// One-time tasks show run_at in local time and cron tasks show the trimmed expression. An
// unparsable time, a blank expression and an unknown type all read as not set.
QString AutomationForm::storedScheduleText(const Json &automation)
{
    const QString type = dialogsText(automation, "schedule_type");
    if (type == QStringLiteral("one_time")) {
        const auto at = tryParseDateTime(dialogsText(automation, "run_at"));
        return at ? automationRunTimeText(at->toLocal().toQDateTime()) : QStringLiteral("未设置");
    }
    if (type == QStringLiteral("cron")) {
        const QString cron = dialogsText(automation, "cron_expression").trimmed();
        return cron.isEmpty() ? QStringLiteral("未设置") : cron;
    }
    return QStringLiteral("未设置");
}

// Stops at the first problem, shows one warning and returns nullopt. The checks look at trimmed
// text but the returned name, prompt and cron are as typed, so callers trim them before use.
std::optional<AutomationFormValues> AutomationForm::validate(QWidget *toastContext)
{
    const QString prompt = m_prompt->text().trimmed();
    if (m_name->text().trimmed().isEmpty()) {
        warnDialogs(toastContext, QStringLiteral("请输入任务名称"));
        return std::nullopt;
    }
    if (prompt.isEmpty()) {
        warnDialogs(toastContext, QStringLiteral("请输入任务 Prompt"));
        return std::nullopt;
    }
    // The mode is tested first because the cron field exists only in create mode; without that the
    // last condition would follow a null pointer.
    if (m_mode == Mode::create && m_scheduleType == QStringLiteral("cron") && m_cron->text().trimmed().isEmpty()) {
        warnDialogs(toastContext, QStringLiteral("请输入 Cron 表达式"));
        return std::nullopt;
    }
    // The limit applies to the trimmed prompt in edit mode only; exactly 2000 passes and 2001 is
    // refused. QString::size() counts UTF-16 units, so an emoji outside the basic plane counts as
    // two.
    constexpr int limit = 2000;
    if (m_mode == Mode::edit && prompt.size() > limit) {
        warnDialogs(toastContext, QStringLiteral("任务 Prompt 不能超过 %1 字（当前 %2 字）").arg(limit).arg(prompt.size()));
        return std::nullopt;
    }
    AutomationFormValues values;
    values.name = m_name->text();
    values.prompt = m_prompt->text();
    values.cron = m_cron ? m_cron->text() : QString();
    // Stays unset in create mode, which has no description field.
    if (m_description)
        values.description = m_description->text();
    values.scheduleType = m_scheduleType;
    values.runTime = m_runTime;
    return values;
}

// The buttons are created without a parent; open() passes them to the frame as its actions.
AutomationEditDialog::AutomationEditDialog(Json automation, QWidget *parent)
    : QWidget(parent)
    , m_automation(std::move(automation))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_form = new AutomationForm(AutomationForm::Mode::edit, m_automation, this);
    column->addWidget(m_form);
    QPointer<AutomationEditDialog> self(this);
    // Does nothing during a save, so the dialog cannot be cancelled while its request is under
    // way.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self && !self->m_saving && self->onFinished)
            self->onFinished(std::nullopt);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new CorvanaButton(QStringLiteral("保存"), [self] {
        if (!self)
            return;
        auto saving = self->save();
        Q_UNUSED(saving);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
    m_save->setObjectName(QStringLiteral("saveButton"));
}

// Locks the ways out while a request runs: the cancel button, the frame's close button and,
// through the closable test in open() that reads m_saving, dismissal of the route.
void AutomationEditDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setLoading(saving);
    m_cancel->setEnabled(!saving);
    // The close button belongs to the frame around this widget, so the nearest DialogFrame is
    // looked up among the ancestors. If there is none, only the dialog's own buttons change.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *frame = qobject_cast<DialogFrame *>(up)) {
            if (frame->closeButton())
                frame->closeButton()->setEnabled(!saving);
            break;
        }
    }
}

// Validates, sends only what changed and finishes with the saved record. On failure the dialog
// stays open with the typed text, so the user can try again.
QCoro::Task<> AutomationEditDialog::save()
{
    // A second press during a request returns here, so one save runs at a time.
    if (m_saving)
        co_return;
    const auto values = m_form->validate(this);
    if (!values)
        co_return;
    const QString id = automationId(m_automation);
    if (id.isEmpty()) {
        showErrorToast(this, QStringLiteral("任务不存在，请刷新后重试"));
        co_return;
    }
    const QString name = values->name.trimmed();
    const QString prompt = values->prompt.trimmed();
    const QString description = values->description.value_or(QString()).trimmed();
    // An unset optional marks an unchanged field. A description that was cleared differs from the
    // stored one and is passed as an empty string, not as unset.
    std::optional<QString> changedName;
    std::optional<QString> changedPrompt;
    std::optional<QString> changedDescription;
    if (name != dialogsText(m_automation, "name"))
        changedName = name;
    if (prompt != dialogsText(m_automation, "prompt"))
        changedPrompt = prompt;
    if (description != dialogsText(m_automation, "description"))
        changedDescription = description;
    // With nothing changed no request is made, and the dialog closes with the same empty answer as
    // a cancel.
    if (!changedName && !changedPrompt && !changedDescription) {
        if (onFinished)
            onFinished(std::nullopt);
        co_return;
    }
    // Taken before the await: the dialog may be destroyed while the request runs, and no member
    // may be touched after that without this check.
    QPointer<AutomationEditDialog> self(this);
    setSaving(true);
    std::optional<Json> saved;
    try {
        auto updating = AutomationApi::updateAutomation(id, changedName, changedDescription, changedPrompt);
        saved = co_await updating;
    } catch (const AutomationSaveException &error) {
        if (self)
            showErrorToast(self, error.message());
    } catch (...) {
        Logger::error(QStringLiteral("保存自动任务失败"), QStringLiteral("AutomationEdit"),
                      describeException(std::current_exception()));
        if (self)
            showErrorToast(self, QStringLiteral("保存失败，请稍后重试"));
    }
    // Even a successful save is dropped here when the dialog is gone, since nobody is left to
    // receive it.
    if (!self)
        co_return;
    // Unlocked on success and failure alike; otherwise a failed save would leave the buttons
    // disabled.
    setSaving(false);
    if (saved && onFinished)
        onFinished(saved);
}

// Completes with the saved record, or with nullopt when the dialog was cancelled, closed or saved
// without changes.
QCoro::Task<std::optional<Json>> AutomationEditDialog::open(QWidget *context, Json automation)
{
    auto *dialog = new AutomationEditDialog(std::move(automation));
    QPointer<AutomationEditDialog> guard(dialog);
    auto opening = presentDialog<Json>(
        context, dialog, {dialog->m_cancel, dialog->m_save}, QStringLiteral("编辑自动任务"), 520,
        [guard](std::function<void(std::optional<Json>)> finish) {
            if (guard)
                guard->onFinished = std::move(finish);
        },
        [guard] { return !guard || !guard->m_saving; });
    co_return co_await opening;
}

// Has no cancel button of its own; open() adds one next to the create button.
AutomationCreateDialog::AutomationCreateDialog(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_form = new AutomationForm(AutomationForm::Mode::create, std::nullopt, this);
    column->addWidget(m_form);
    QPointer<AutomationCreateDialog> self(this);
    m_create = new CorvanaButton(QStringLiteral("创建"), [self] {
        if (!self)
            return;
        if (auto values = self->check(); values && self->onFinished)
            self->onFinished(std::move(values));
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
    m_create->setObjectName(QStringLiteral("createButton"));
}

// Turns the form into the record to send, or warns and returns nullopt, in which case the dialog
// stays open.
std::optional<Json> AutomationCreateDialog::check()
{
    const auto values = m_form->validate(this);
    if (!values)
        return std::nullopt;
    // The tab sends what this returns: trimmed, and never a moment already past.
    if (values->scheduleType == QStringLiteral("one_time") && values->runTime <= DateTime::now().toQDateTime()) {
        warnDialogs(this, QStringLiteral("执行时间必须晚于当前时间"));
        return std::nullopt;
    }
    Json out = Json::object();
    out["name"] = json::toStd(values->name.trimmed());
    out["prompt"] = json::toStd(values->prompt.trimmed());
    out["schedule_type"] = json::toStd(values->scheduleType);
    // A one-time record carries an explicit null cron_expression next to run_at, while a cron
    // record has no run_at key at all.
    if (values->scheduleType == QStringLiteral("one_time")) {
        out["cron_expression"] = nullptr;
        out["run_at"] = json::toStd(localIsoText(values->runTime));
    } else {
        out["cron_expression"] = json::toStd(values->cron.trimmed());
    }
    return out;
}

QCoro::Task<std::optional<Json>> AutomationCreateDialog::open(QWidget *context)
{
    auto *dialog = new AutomationCreateDialog;
    QPointer<AutomationCreateDialog> guard(dialog);
    // The cancel button is made before the finish callback exists, so both share this slot, which
    // presentDialog() fills through the bind function below. Until then a press does nothing.
    auto finishing = std::make_shared<std::function<void(std::optional<Json>)>>();
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), [finishing] {
        if (*finishing)
            (*finishing)(std::nullopt);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto opening = presentDialog<Json>(context, dialog, {cancel, dialog->m_create}, QStringLiteral("创建自动任务"), 440,
                                       [guard, finishing](std::function<void(std::optional<Json>)> finish) {
                                           *finishing = finish;
                                           // The slot takes a copy first, because this move
                                           // empties finish. Cancel and create then end the same
                                           // route, and whichever comes first decides the result.
                                           if (guard)
                                               guard->onFinished = std::move(finish);
                                       });
    co_return co_await opening;
}

// Builds its own fields instead of AutomationForm. The run time starts one hour from now, so an
// untouched one-time draft is normally still in the future.
NewAutomationDialog::NewAutomationDialog(QWidget *parent)
    : QWidget(parent)
    , m_runTime(DateTime::now().toQDateTime().addSecs(3600))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_name = dialogsField(QStringLiteral("如：每日简报"), QString(), 1, this);
    m_name->setObjectName(QStringLiteral("automationNameField"));
    column->addWidget(labelledField(QStringLiteral("任务名称"), m_name, this));
    m_prompt = dialogsField(QStringLiteral("如：生成今日简报，包括待确认数量、建议跟进客户..."), QString(), 3, this);
    m_prompt->setObjectName(QStringLiteral("automationPromptField"));
    column->addWidget(labelledField(QStringLiteral("任务 Prompt"), m_prompt, this));
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(12);
    typeRow->addWidget(new StyledLabel(QStringLiteral("类型"), [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, this));
    QPointer<NewAutomationDialog> self(this);
    m_tabs = new SegmentedTabs({QStringLiteral("定时 (cron)"), QStringLiteral("一次性")}, 0, [self](int index) {
        if (self)
            self->setScheduleType(index == 1 ? QStringLiteral("one_time") : QStringLiteral("cron"));
    }, std::nullopt, CorvanaTabVariant::pill, this);
    m_tabs->setObjectName(QStringLiteral("automationScheduleTabs"));
    typeRow->addWidget(m_tabs);
    typeRow->addStretch();
    column->addLayout(typeRow);
    m_cron = dialogsField(QStringLiteral("0 9 * * * (每天 9:00)"), QStringLiteral("0 9 * * *"), 1, this);
    m_cron->setObjectName(QStringLiteral("automationCronField"));
    // The box holds the label and the field together; setScheduleType() shows or hides it as one.
    auto *cronBox = labelledField(QStringLiteral("Cron 表达式"), m_cron, this);
    cronBox->setObjectName(QStringLiteral("automationCronBox"));
    column->addWidget(cronBox);
    m_runBox = new RunTimeBox([self] {
        if (!self)
            return;
        // The dialog is a parameter, not a capture: parameters are copied into the coroutine
        // frame, whereas captures live in the lambda object, which is destroyed at the end of this
        // statement while the picker is still open.
        auto picking = [](QPointer<NewAutomationDialog> dialog) -> QCoro::Task<> {
            auto asking = pickRunTime(dialog, dialog->m_runTime);
            const std::optional<QDateTime> picked = co_await asking;
            if (dialog && picked)
                dialog->setRunTime(*picked);
        }(self);
        Q_UNUSED(picking);
    }, this);
    column->addWidget(m_runBox);
    column->addStretch();
    // Both calls need the tabs, the cron box and the run-time box, so they come after all of them
    // are built.
    setRunTime(m_runTime);
    setScheduleType(m_scheduleType);
    m_create = new CorvanaButton(QStringLiteral("创建"), [self] {
        if (!self)
            return;
        if (auto draft = self->check(); draft && self->onFinished)
            self->onFinished(std::move(draft));
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium);
    m_create->setObjectName(QStringLiteral("createButton"));
}

// Unlike the form's version, an empty type falls back to cron here instead of being ignored.
void NewAutomationDialog::setScheduleType(const QString &type)
{
    m_scheduleType = type.isEmpty() ? QStringLiteral("cron") : type;
    const bool oneTime = m_scheduleType == QStringLiteral("one_time");
    m_tabs->setSelectedIndex(oneTime ? 1 : 0);
    // Hides the field's parent so that the label goes with it. This relies on labelledField()
    // having made its box the direct parent of the field.
    m_cron->parentWidget()->setVisible(!oneTime);
    m_runBox->setVisible(oneTime);
}

void NewAutomationDialog::setRunTime(const QDateTime &time)
{
    m_runTime = time;
    m_runBox->setTime(time);
}

// Returns a trimmed draft with either cronExpression or runTime filled, according to the type. The
// first failing check warns and leaves the dialog open.
std::optional<NewAutomationDraft> NewAutomationDialog::check()
{
    NewAutomationDraft draft;
    draft.name = m_name->text().trimmed();
    draft.prompt = m_prompt->text().trimmed();
    draft.scheduleType = m_scheduleType;
    if (draft.name.isEmpty()) {
        warnDialogs(this, QStringLiteral("请输入任务名称"));
        return std::nullopt;
    }
    if (draft.prompt.isEmpty()) {
        warnDialogs(this, QStringLiteral("请输入任务 Prompt"));
        return std::nullopt;
    }
    if (m_scheduleType == QStringLiteral("cron")) {
        const QString cron = m_cron->text().trimmed();
        if (cron.isEmpty()) {
            warnDialogs(this, QStringLiteral("请输入 Cron 表达式"));
            return std::nullopt;
        }
        draft.cronExpression = cron;
    } else {
        // Checked again at this point because the pickers accept an earlier hour of today and
        // because time passes while the dialog is open.
        if (m_runTime <= DateTime::now().toQDateTime()) {
            warnDialogs(this, QStringLiteral("执行时间必须晚于当前时间"));
            return std::nullopt;
        }
        draft.runTime = m_runTime;
    }
    return draft;
}

// Completes with the checked draft, or with nullopt on cancel or close; nothing is sent from here,
// so the caller has to create the automation.
QCoro::Task<std::optional<NewAutomationDraft>> NewAutomationDialog::open(QWidget *context)
{
    auto *dialog = new NewAutomationDialog;
    QPointer<NewAutomationDialog> guard(dialog);
    // Same late-filled slot as in AutomationCreateDialog::open(), so that the cancel button can
    // end a route that does not exist yet when the button is made.
    auto finishing = std::make_shared<std::function<void(std::optional<NewAutomationDraft>)>>();
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), [finishing] {
        if (*finishing)
            (*finishing)(std::nullopt);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto opening = presentDialog<NewAutomationDraft>(
        context, dialog, {cancel, dialog->m_create}, QStringLiteral("创建自动任务"), 520,
        [guard, finishing](std::function<void(std::optional<NewAutomationDraft>)> finish) {
            *finishing = finish;
            if (guard)
                guard->onFinished = std::move(finish);
        });
    co_return co_await opening;
}

} // namespace corvana

#include "moc_automation_dialogs.cpp"
