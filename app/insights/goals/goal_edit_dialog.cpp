/*
 * Builds the goal form with its deadline picker, and offers coroutines that open the form or a
 * confirmation and await the answer. The constructor fills the fields from the inputs; confirm()
 * reads them back and passes a result to the close callback, while cancel() passes nullopt, so
 * edits stay inside the form until then. The deadline lives in m_dueDate rather than in an input
 * field: pickDeadline() changes it and then pushes it into the tile, which only displays it.
 */
#include "app/insights/goals/goal_edit_dialog.h"

#include "app/insights/goals/goal.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

QString priorityOptionLabel(const QVariant &value)
{
    const QString key = value.toString();
    if (key == u"P1")
        return QStringLiteral("高优先级 (P1)");
    if (key == u"P3")
        return QStringLiteral("低优先级 (P3)");
    // Any value but P1 and P3 reads as medium, in line with the P2 default the form uses.
    return QStringLiteral("中优先级 (P2)");
}

} // namespace

GoalDateRange goalDateRange(const std::optional<DateTime> &chosen, QDate first, const DateTime &now)
{
    GoalDateRange range;
    range.first = first;
    range.last = now.toLocal().date().addDays(365);
    // With today 1 March 2025 and no chosen date, the picker starts at 8 March and ends at 1 March
    // 2026. A chosen date of 10 February with first set to 1 March is pulled up to 1 March by the
    // checks below.
    range.initial = chosen ? chosen->toLocal().date() : now.toLocal().date().addDays(7);
    if (range.initial < range.first)
        range.initial = range.first;
    if (range.initial > range.last)
        range.initial = range.last;
    return range;
}

// ---------------------------------------------------------------- date tile

GoalDateTile::GoalDateTile(std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("goalDateTile"));
    setAccessibleName(QStringLiteral("截止日期"));
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GoalDateTile::setDate(const std::optional<DateTime> &date)
{
    m_date = date;
    // The text is painted by hand, so assistive tools need it as the description, and the tile
    // needs an explicit repaint.
    setAccessibleDescription(text());
    update();
}

QString GoalDateTile::text() const
{
    return m_date ? formatMonthDay(*m_date) : QStringLiteral("不设置截止日期");
}

void GoalDateTile::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFramedBox(painter, this, isHovered() ? p.surfaceHover : p.surface, p.border, 8);
    paintGlyph(painter, Glyph::calendar, QRectF(12, (height() - 18) / 2.0, 18, 18), p.textSecondary);
    const TextStyle style = textStyle(14, QFont::Normal, m_date ? p.textPrimary : p.textTertiary);
    painter.setFont(style.font);
    painter.setPen(style.color);
    // 40 is the margin of 12, the icon of 18 and a gap of 10; width minus 52 leaves 12 free on the
    // right.
    painter.drawText(QRect(40, 0, width() - 52, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---------------------------------------------------------------- dialog

GoalEditDialog::GoalEditDialog(GoalDialogInputs inputs, std::function<void(std::optional<GoalEditResult>)> close,
                               QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_close(std::move(close))
    , m_dueDate(m_inputs.dueDate)
{
    setObjectName(QStringLiteral("goalEditDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    FormTextField::Options title;
    title.label = QStringLiteral("标题 *");
    title.hint = QStringLiteral("输入目标标题");
    title.text = m_inputs.title;
    title.autofocus = true;
    m_title = new FormTextField(title, this);
    m_title->setObjectName(QStringLiteral("goalTitleField"));
    column->addWidget(m_title);

    FormTextField::Options description;
    description.label = QStringLiteral("描述");
    description.hint = QStringLiteral("可选：目标描述");
    description.text = m_inputs.description.value_or(QString());
    description.maxLines = 3;
    m_description = new FormTextField(description, this);
    m_description->setObjectName(QStringLiteral("goalDescriptionField"));
    column->addWidget(m_description);

    FormDropdown::Options priority;
    priority.items = {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")};
    priority.value = m_inputs.priority.isEmpty() ? QStringLiteral("P2") : m_inputs.priority;
    priority.labelOf = priorityOptionLabel;
    priority.clearable = true;
    // The drop-down shows what its owner sets: a pick or a clear has to be put back into it.
    priority.onChanged = [this](const QVariant &value) { m_priority->setValue(value); };
    // The callback above reaches m_priority through this only when it runs, so it may be defined
    // before the field exists.
    m_priority = new FormDropdown(priority, this);
    m_priority->setObjectName(QStringLiteral("goalPriorityField"));
    column->addWidget(labelledField(QStringLiteral("优先级"), m_priority, this));

    QPointer<GoalEditDialog> self(this);
    m_dateTile = new GoalDateTile([self] {
        if (self) {
            auto picking = self->pickDeadline();
            Q_UNUSED(picking);
        }
    }, this);
    m_dateTile->setDate(m_dueDate);
    column->addWidget(labelledField(QStringLiteral("截止日期"), m_dateTile, this));

    // The buttons are given no parent here and aren't added to the column; actions() hands them
    // out to be placed elsewhere.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self)
            self->cancel();
    }, CorvanaButtonVariant::ghost);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_confirm = new CorvanaButton(m_inputs.confirmLabel, [self] {
        if (self)
            self->confirm();
    });
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
}

QList<QWidget *> GoalEditDialog::actions() const
{
    return {m_cancel, m_confirm};
}

GoalDateRange GoalEditDialog::dateRange() const
{
    // Starts from the working date, so opening the picker again begins at the last pick, not at
    // the date the form opened with.
    return goalDateRange(m_dueDate, m_inputs.firstDate);
}

QCoro::Task<> GoalEditDialog::pickDeadline()
{
    QPointer<GoalEditDialog> self(this);
    const GoalDateRange range = dateRange();
    auto picking = showDatePicker(this, range.initial, range.first, range.last);
    const std::optional<QDate> picked = co_await picking;
    // The dialog may be destroyed while the picker is open, so self is tested before a member is
    // touched. Without a picked date the old deadline stays in place.
    if (!self || !picked)
        co_return;
    // Local midnight is enough, since the overdue test and the texts look at the day alone.
    m_dueDate = DateTime::fromQDateTime(QDateTime(*picked, QTime(0, 0)));
    m_dateTile->setDate(m_dueDate);
}

void GoalEditDialog::confirm()
{
    // A title of blanks counts as empty: the toast appears and the form stays open with what was
    // typed.
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        showWarningToast(this, QStringLiteral("标题不能为空"));
        return;
    }
    GoalEditResult result;
    result.title = title;
    const QString description = m_description->text().trimmed();
    // A blank description stays nullopt instead of becoming an empty string.
    if (!description.isEmpty())
        result.description = description;
    const QString priority = m_priority->value().toString();
    // The drop-down can be cleared, so an empty value falls back to P2 and the result has a
    // priority in either case.
    result.priority = priority.isEmpty() ? QStringLiteral("P2") : priority;
    result.dueDate = m_dueDate;
    if (m_close)
        m_close(result);
}

bool GoalEditDialog::cancel()
{
    if (m_close)
        m_close(std::nullopt);
    return true;
}

QCoro::Task<std::optional<GoalEditResult>> openGoalEditDialog(QWidget *context, GoalDialogInputs inputs)
{
    const QString title = inputs.dialogTitle;
    // inputs lives in the coroutine frame while the dialog is open, and the lambda keeps a copy of
    // its own, so building the form doesn't depend on the caller's object.
    auto make = [inputs](std::function<void(std::optional<GoalEditResult>)> close) {
        return new GoalEditDialog(inputs, std::move(close));
    };
    auto showing = showFormInDialog<GoalEditResult, GoalEditDialog>(context, title, 480, make);
    co_return co_await showing;
}

QCoro::Task<bool> confirmGoalAction(QWidget *context, QString confirmLabel, QString message, QString title,
                                    bool destructive)
{
    ConfirmDialogOptions options;
    options.confirmText = std::move(confirmLabel);
    options.cancelText = QStringLiteral("取消");
    options.destructive = destructive;
    auto asking = showConfirmDialog(context, std::move(message), std::move(title), std::move(options));
    const bool confirmed = co_await asking;
    co_return confirmed;
}

void showGoalResultToast(QWidget *context, bool ok, const QString &failureText, const QString &successText)
{
    if (ok)
        showSuccessToast(context, successText);
    else
        showErrorToast(context, failureText);
}

} // namespace corvana

#include "moc_goal_edit_dialog.cpp"
