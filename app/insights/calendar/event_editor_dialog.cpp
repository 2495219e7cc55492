/*
 * Edits one schedule event, or a new one, in a dialog, and picks a linked client in a second one.
 * Widgets write into m_state, and refresh() pushes the state back to them, so the two stay in
 * step. Saving turns m_state into either a new event or a JSON set of changes, hands it to the
 * m_onSave callback and awaits the answer. Results travel through a shared sink that is written
 * before the route finishes and read after it has answered. Coroutines hold a QPointer to their
 * dialog and test it after an await.
 */
#include "app/insights/calendar/event_editor_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/detail/client_detail_route.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/insights/calendar/calendar_grids.h"
#include "app/insights/calendar/calendar_layout.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The keys match what repeatChoiceOf() returns and, apart from none, go straight into the rule
// text, as in RRULE:FREQ=WEEKLY. The order matters too: refresh() pairs chip i with entry i.
const QList<QPair<QString, QString>> &repeatChoices()
{
    static const QList<QPair<QString, QString>> choices{{QStringLiteral("none"), QStringLiteral("不重复")},
                                                        {QStringLiteral("DAILY"), QStringLiteral("每天")},
                                                        {QStringLiteral("WEEKLY"), QStringLiteral("每周")},
                                                        {QStringLiteral("MONTHLY"), QStringLiteral("每月")}};
    return choices;
}

// An empty value means no reminder, while 0 means one at the start time, so the two must not be
// merged. refresh() pairs chips by index; a stored offset of 10 lights no chip yet stays in the
// state until one is tapped.
const QList<QPair<std::optional<int>, QString>> &reminderChoices()
{
    static const QList<QPair<std::optional<int>, QString>> choices{
        {std::nullopt, QStringLiteral("不提醒")},   {0, QStringLiteral("开始时")},
        {5, QStringLiteral("提前5分钟")},            {15, QStringLiteral("提前15分钟")},
        {30, QStringLiteral("提前30分钟")},          {60, QStringLiteral("提前1小时")}};
    return choices;
}

StyledLabel *editorLabel(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, parent);
}

StyledLabel *editorErrorLine(QWidget *parent)
{
    auto *label =
        new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, 400, p.danger); }, parent);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// A bordered row that runs `onTap` anywhere on it.
Clickable *editorRow(QWidget *parent, const QString &label, StyledLabel **value, std::function<void()> onTap,
                     Glyph trailing)
{
    auto *row = new Clickable(std::move(onTap), parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(editorLabel(label, row));
    *value = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::body(p); }, row);
    layout->addWidget(*value, 1);
    QWidget *icon = IconButton::mark(trailing, 16, &AppPalette::textTertiary, row);
    // Mouse events pass through the icon to the row, so a click on it counts as a click on the
    // row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    row->setMinimumHeight(40);
    return row;
}

// A label and one coloured chip per value; the chip carries its value under `property`.
template<typename Value>
QList<EditorChoiceChip *> addColouredChips(QWidget *owner, QVBoxLayout *layout, const QString &label,
                                           const QList<Value> &values, QString (*labelOf)(Value),
                                           QColor (*colorOf)(const AppPalette &, Value), const char *property,
                                           std::function<void(Value)> onTap)
{
    layout->addWidget(editorLabel(label, owner));
    auto *row = new QWidget(owner);
    auto *flow = new ChipFlowLayout(row, 8);
    QList<EditorChoiceChip *> chips;
    for (Value v : values) {
        // The colour is looked up when the chip asks for it, not fixed here, so a changed palette
        // shows at the next paint. The captured owner is an ancestor of the chip and so outlives
        // it.
        auto *chip = new EditorChoiceChip(
            labelOf(v), [owner, colorOf, v] { return colorOf(AppPalette::of(owner), v); }, [onTap, v] { onTap(v); },
            row);
        // refresh() reads this property back and compares it with the state as an int, so both
        // sides must cast the enum the same way.
        chip->setProperty(property, int(v));
        flow->addWidget(chip);
        chips.append(chip);
    }
    layout->addWidget(row);
    return chips;
}

} // namespace

// ---- state

EventEditorState EventEditorState::opening(const std::optional<ScheduleEvent> &event,
                                           const std::optional<DateTime> &initialStart, bool exactStart,
                                           const DateTime &now)
{
    // An existing event keeps its own times; the default start serves a new event, with the end
    // one hour later. A default start of 09:00 gives an end of 10:00.
    EventEditorState s;
    const DateTime start = editorDefaultStart(initialStart, exactStart, now);
    if (event) {
        s.title = event->title;
        s.notes = event->description.value_or(QString());
        s.type = event->eventType;
        s.priority = event->priority;
        s.status = event->status;
        s.remindOffsetMinutes = event->remindOffsetMinutes;
        s.clientId = event->clientId;
        s.clientName = event->clientName;
        s.start = event->startTime;
        s.end = event->endTime;
        if (event->recurrenceRule && !event->recurrenceRule->isEmpty()) {
            s.customRule = isCustomRecurrenceRule(event->recurrenceRule);
            s.repeat = repeatChoiceOf(event->recurrenceRule);
        }
    } else {
        s.start = start;
        s.end = start.addSeconds(3600);
    }
    s.openedStart = s.start;
    s.openedEnd = s.end;
    return s;
}

// Assumes a title and an end not before the start, which saveEditorEvent() checks first. Blank
// notes leave the description unset, and in local mode the rule and reminder are left out, in step
// with build(), which offers no chips for them then.
ScheduleEvent buildNewEvent(const EventEditorState &state, bool localMode)
{
    ScheduleEvent e;
    e.title = state.title.trimmed();
    const QString notes = state.notes.trimmed();
    if (!notes.isEmpty())
        e.description = notes;
    e.startTime = state.start;
    e.endTime = state.end;
    e.eventType = state.type;
    e.clientId = state.clientId;
    e.clientName = state.clientName;
    e.priority = state.priority;
    e.aiGenerated = false;
    e.status = ScheduleEventStatus::confirmed;
    if (!localMode && state.repeat != QLatin1String("none"))
        e.recurrenceRule = QStringLiteral("RRULE:FREQ=") + state.repeat;
    if (!localMode)
        e.remindOffsetMinutes = state.remindOffsetMinutes;
    return e;
}

// An absent key says nothing about its field, while null says the field is empty. Title,
// description, priority and both client keys are written on every call; the rest depend on the
// state and mode, and an unknown type or status is left out rather than sent.
Json buildEventChanges(const EventEditorState &state, bool localMode)
{
    Json changes = Json::object();
    changes["title"] = state.title.trimmed().toStdString();
    const QString notes = state.notes.trimmed();
    changes["description"] = notes.isEmpty() ? Json(nullptr) : Json(notes.toStdString());
    if (state.timesChanged()) {
        changes["start_time"] = state.start.toUtc().toIso8601String().toStdString();
        changes["end_time"] = state.end.toUtc().toIso8601String().toStdString();
    }
    if (state.type != ScheduleEventType::unknown)
        changes["event_type"] = scheduleEventTypeWire(state.type).toStdString();
    changes["priority"] = state.priority;
    if (state.status != ScheduleEventStatus::unknown)
        changes["status"] = scheduleEventStatusWire(state.status).toStdString();
    changes["client_id"] = state.clientId ? Json(state.clientId->toStdString()) : Json(nullptr);
    changes["client_name"] = state.clientName ? Json(state.clientName->toStdString()) : Json(nullptr);
    if (!localMode) {
        // The rule goes out only after a repeat chip was tapped and never for a custom rule, which
        // the plain frequencies cannot express. With repeat at none it becomes null; with MONTHLY
        // it becomes RRULE:FREQ=MONTHLY.
        if (state.repeatChanged && !state.customRule)
            changes["recurrence_rule"] = state.repeat == QLatin1String("none")
                                             ? Json(nullptr)
                                             : Json((QStringLiteral("RRULE:FREQ=") + state.repeat).toStdString());
        // Unlike the rule, this is sent in cloud mode whether or not it changed; null stands for
        // no reminder and 0 for the start time.
        changes["remind_offset_minutes"] =
            state.remindOffsetMinutes ? Json(*state.remindOffsetMinutes) : Json(nullptr);
    }
    return changes;
}

QString formatEditorDateTime(const DateTime &at)
{
    const DateTime l = at.toLocal();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(l.year())
        .arg(twoDigits(l.month()), twoDigits(l.day()), twoDigits(l.hour()), twoDigits(l.minute()));
}

// ---- chip

EditorChoiceChip::EditorChoiceChip(QString label, std::function<QColor()> color, std::function<void()> onTap,
                                   QWidget *parent)
    : Clickable(std::move(onTap), parent), m_label(std::move(label)), m_color(std::move(color))
{
}

void EditorChoiceChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize EditorChoiceChip::sizeHint() const
{
    // Measured at weight 600, the one a selected chip is drawn with, so selecting a chip does not
    // change its width or clip its text. The 24 extra pixels leave 12 on either side, and a height
    // of 30 fits the corner radius of 15 used in painting.
    const QFontMetrics fm(textStyle(13, 600, QColor()).font);
    return {fm.horizontalAdvance(m_label) + 24, 30};
}

void EditorChoiceChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    const QColor c = m_color ? m_color() : palette.accent;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel pen on pixel centres and keeps the outline inside
    // the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    if (m_selected) {
        p.fillPath(path, withAlpha(c, 0.25));
    } else {
        p.fillPath(path, isHovered() && hasAction() ? palette.surfaceHover : palette.surfaceRaised);
        p.setPen(QPen(palette.border, 1));
        p.drawPath(path);
    }
    const TextStyle style = textStyle(13, m_selected ? 600 : 400, m_selected ? c : palette.textSecondary);
    p.setFont(style.font);
    // A chip with no action that is not selected has its text drawn at half strength: this is how
    // the preset repeats look under a custom rule, while the selected custom chip keeps its full
    // colour.
    p.setPen(hasAction() || m_selected ? style.color : withAlpha(style.color, 0.5));
    p.drawText(rect(), Qt::AlignCenter, m_label);
    if (showsFocusRing())
        paintFocusRing(p, path, this);
}

// ---- editor

EventEditorDialog::EventEditorDialog(LoadEventClient loadClient, SearchEventClients searchClients,
                                     SaveEventPayload onSave, EventEditorOptions options, QWidget *parent)
    : QWidget(parent), m_loadClient(std::move(loadClient)), m_searchClients(std::move(searchClients)),
      m_onSave(std::move(onSave)), m_options(std::move(options)), m_local(isLocalDataMode())
{
    setObjectName(QStringLiteral("eventEditorDialog"));
    // The state comes first because build() reads the texts and the custom rule flag from it;
    // refresh() comes after build() because it writes to the widgets made there.
    m_state = EventEditorState::opening(m_options.event, m_options.initialStart, m_options.exactStart,
                                        DateTime::now());
    build();
    refresh();
    if (m_state.clientId) {
        auto loading = loadLinkedClient();
        Q_UNUSED(loading);
    }
}

EventEditorDialog::~EventEditorDialog() = default;

// The buttons are not in this widget's own layout: the caller passes them to the dialog frame.
// Delete exists only for an existing event, and the order here is the order handed on.
QList<QWidget *> EventEditorDialog::actions() const
{
    QList<QWidget *> out;
    if (m_delete)
        out.append(m_delete);
    out.append(m_cancel);
    out.append(m_save);
    return out;
}

// Runs once, from the constructor. Which controls exist is settled here from the mode, the custom
// rule and the presence of an event; refresh() later changes just their contents and state.
void EventEditorDialog::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    FormTextField::Options title;
    title.label = QStringLiteral("标题");
    title.text = m_state.title;
    title.onChanged = [this](const QString &text) {
        m_state.title = text;
        refresh();
    };
    m_titleField = new FormTextField(title, this);
    layout->addWidget(m_titleField);

    // The listed types leave out unknown, so an event of unknown type shows no selected chip until
    // one is tapped.
    m_typeChips = addColouredChips<ScheduleEventType>(
        this, layout, QStringLiteral("类型"),
        {ScheduleEventType::visit, ScheduleEventType::call, ScheduleEventType::report, ScheduleEventType::training,
         ScheduleEventType::meeting},
        scheduleEventTypeLabel, scheduleTypeColor, "eventType", [this](ScheduleEventType t) {
            m_state.type = t;
            refresh();
        });

    auto *clientRow = new QWidget(this);
    auto *clientLayout = new QHBoxLayout(clientRow);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    auto *clientTap = new Clickable([this] {
        auto picking = pickEditorClient();
        Q_UNUSED(picking);
    }, clientRow);
    auto *tapLayout = new QHBoxLayout(clientTap);
    tapLayout->setContentsMargins(0, 4, 0, 4);
    tapLayout->addWidget(editorLabel(QStringLiteral("关联客户"), clientTap));
    m_clientValue = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::body(p); }, clientTap);
    tapLayout->addWidget(m_clientValue, 1);
    clientLayout->addWidget(clientTap, 1);
    m_clientButtons = new QWidget(clientRow);
    auto *buttons = new QHBoxLayout(m_clientButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(new CorvanaButton(QStringLiteral("详情"), [this] {
        auto opening = openEditorClient();
        Q_UNUSED(opening);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_clientButtons));
    buttons->addWidget(new CorvanaButton(QStringLiteral("清除"), [this] {
        // Id and name are cleared together, because buildEventChanges() writes each on its own and
        // a name left behind would be sent without an id.
        m_state.clientId.reset();
        m_state.clientName.reset();
        refresh();
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_clientButtons));
    clientLayout->addWidget(m_clientButtons);
    layout->addWidget(clientRow);

    layout->addWidget(editorRow(this, QStringLiteral("开始"), &m_startValue, [this] {
        auto picking = pickEditorDateTime(true);
        Q_UNUSED(picking);
    }, Glyph::editCalendar));
    layout->addWidget(editorRow(this, QStringLiteral("结束"), &m_endValue, [this] {
        auto picking = pickEditorDateTime(false);
        Q_UNUSED(picking);
    }, Glyph::editCalendar));
    m_validationLabel = editorErrorLine(this);
    m_saveErrorLabel = editorErrorLine(this);
    layout->addWidget(m_validationLabel);
    layout->addWidget(m_saveErrorLabel);

    layout->addWidget(editorLabel(QStringLiteral("优先级"), this));
    auto *priorities = new QWidget(this);
    auto *priorityFlow = new QHBoxLayout(priorities);
    priorityFlow->setContentsMargins(0, 0, 0, 0);
    // Levels run from 1 to 5 and chips are appended in that order; refresh() relies on it by
    // matching chip i with level i + 1.
    for (int level = 1; level <= 5; ++level) {
        auto *chip = new ChoiceChip(QString::number(level), ChoiceChip::Mark::radio, [this, level] {
            m_state.priority = level;
            refresh();
        }, priorities);
        priorityFlow->addWidget(chip);
        m_priorityChips.append(chip);
    }
    priorityFlow->addStretch(1);
    layout->addWidget(priorities);

    if (m_local) {
        layout->addWidget(new StyledLabel(QStringLiteral("重复与提醒仅云端模式可用"),
                                          [](const AppPalette &p) { return AppTextStyles::caption(p); }, this));
    } else {
        layout->addWidget(editorLabel(QStringLiteral("重复"), this));
        auto *repeats = new QWidget(this);
        auto *repeatFlow = new ChipFlowLayout(repeats, 8);
        const auto accent = [this] { return AppPalette::of(this).accent; };
        // This chip stays out of m_repeatChips, so refresh() does not deselect it, and its empty
        // action makes it unresponsive.
        if (m_state.customRule) {
            m_customChip = new EditorChoiceChip(QStringLiteral("自定义重复"), accent, {}, repeats);
            m_customChip->setSelected(true);
            m_customChip->setToolTip(QStringLiteral("含间隔 / 次数 / 截止的重复规则，此处不可修改"));
            repeatFlow->addWidget(m_customChip);
        }
        for (const auto &[choice, label] : repeatChoices()) {
            std::function<void()> tap;
            // With a custom rule the presets get an empty action, so they show as inactive and
            // cannot replace the rule.
            if (!m_state.customRule)
                tap = [this, c = choice] { tapRepeat(c); };
            auto *chip = new EditorChoiceChip(label, accent, tap, repeats);
            repeatFlow->addWidget(chip);
            m_repeatChips.append(chip);
        }
        layout->addWidget(repeats);
        if (m_state.customRule) {
            auto *note = new StyledLabel(
                QStringLiteral("这条日程用的是自定义重复规则（含间隔 / 次数 / 截止），此处不可修改；如需调整请删除后重新创建。"),
                [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
            note->setWordWrap(true);
            layout->addWidget(note);
        }
        layout->addWidget(editorLabel(QStringLiteral("提醒"), this));
        auto *reminders = new QWidget(this);
        auto *reminderFlow = new ChipFlowLayout(reminders, 8);
        for (const auto &[minutes, label] : reminderChoices()) {
            auto *chip = new EditorChoiceChip(label, accent, [this, m = minutes] { tapReminder(m); }, reminders);
            reminderFlow->addWidget(chip);
            m_reminderChips.append(chip);
        }
        layout->addWidget(reminders);
    }

    if (m_options.event) {
        m_statusChips = addColouredChips<ScheduleEventStatus>(
            this, layout, QStringLiteral("状态"),
            {ScheduleEventStatus::confirmed, ScheduleEventStatus::cancelled, ScheduleEventStatus::rescheduled,
             ScheduleEventStatus::completed},
            scheduleEventStatusLabel, scheduleStatusColor, "eventStatus", [this](ScheduleEventStatus st) {
                m_state.status = st;
                refresh();
            });
    }

    FormTextField::Options notes;
    notes.label = QStringLiteral("备注（可选）");
    notes.text = m_state.notes;
    notes.maxLines = 4;
    notes.minLines = 2;
    // No refresh() here: nothing else on display depends on the notes, and they are read from the
    // state on saving.
    notes.onChanged = [this](const QString &text) { m_state.notes = text; };
    m_notesField = new FormTextField(notes, this);
    layout->addWidget(m_notesField);

    if (m_options.event)
        m_delete = new CorvanaButton(QStringLiteral("删除"), [this] {
            auto confirming = confirmEditorDelete();
            Q_UNUSED(confirming);
        }, CorvanaButtonVariant::danger, CorvanaButtonSize::medium, this);
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { cancel(); },
                                 CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    m_save = new CorvanaButton(QStringLiteral("保存"), [this] {
        auto saving = saveEditorEvent();
        Q_UNUSED(saving);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium, this);
}

// Loading takes precedence over a name already known, and a linked client without a name gets a
// generic text instead of an empty field.
QString EventEditorDialog::clientText() const
{
    if (m_clientLoading)
        return QStringLiteral("加载中…");
    if (!m_state.clientId)
        return QStringLiteral("点击选择（可选）");
    return m_state.clientName && !m_state.clientName->isEmpty() ? *m_state.clientName : QStringLiteral("已关联客户");
}

// Copies the whole state to the widgets, so a method may change several fields and call it once.
// It must run after build(), and its inputs are m_state, the two error texts, m_saving and
// m_clientLoading.
void EventEditorDialog::refresh()
{
    for (EditorChoiceChip *chip : m_typeChips)
        chip->setSelected(chip->property("eventType").toInt() == int(m_state.type));
    for (int i = 0; i < m_priorityChips.size(); ++i)
        static_cast<ChoiceChip *>(m_priorityChips[i])->setChosen(m_state.priority == i + 1);
    for (int i = 0; i < m_repeatChips.size(); ++i)
        m_repeatChips[i]->setSelected(!m_state.customRule && repeatChoices()[i].first == m_state.repeat);
    for (int i = 0; i < m_reminderChips.size(); ++i)
        m_reminderChips[i]->setSelected(reminderChoices()[i].first == m_state.remindOffsetMinutes);
    for (EditorChoiceChip *chip : m_statusChips)
        chip->setSelected(chip->property("eventStatus").toInt() == int(m_state.status));
    m_clientValue->setText(clientText());
    m_clientButtons->setVisible(m_state.clientId.has_value());
    m_startValue->setText(formatEditorDateTime(m_state.start));
    m_endValue->setText(formatEditorDateTime(m_state.end));
    m_validationLabel->setText(m_validationError);
    m_validationLabel->setVisible(!m_validationError.isEmpty());
    m_saveErrorLabel->setText(m_saveError);
    m_saveErrorLabel->setVisible(!m_saveError.isEmpty());
    // Uses the same title and saving tests as saveEditorEvent(), which repeats them for calls that
    // do not come from the button.
    m_save->setEnabled(!m_saving && !m_state.title.trimmed().isEmpty());
    Q_EMIT stateChanged();
}

// repeatChanged is set even when the tapped choice equals the current one, so buildEventChanges()
// then includes the rule in cloud mode. With a custom rule the call is ignored.
void EventEditorDialog::tapRepeat(const QString &choice)
{
    if (m_state.customRule)
        return;
    m_state.repeat = choice;
    m_state.repeatChanged = true;
    refresh();
}

void EventEditorDialog::tapReminder(std::optional<int> minutes)
{
    m_state.remindOffsetMinutes = minutes;
    refresh();
}

// The route does not exist until the finished editor has been presented, so it arrives after
// construction. Before that, finishWith() can store a result but closes nothing.
void EventEditorDialog::setRoute(DialogRoute *route)
{
    m_route = route;
}

void EventEditorDialog::cancel()
{
    finishWith(std::nullopt);
}

// An empty result means cancelled. The sink is written before the route finishes, because the
// waiting showEventEditor() reads it once the route has answered. The isFinished() test keeps a
// second call from finishing the route again.
void EventEditorDialog::finishWith(std::optional<EventEditorResult> result)
{
    m_result = result;
    if (m_sink)
        *m_sink = std::move(result);
    if (m_route && !m_route->isFinished())
        m_route->finish(1);
}

// Needs a linked client id, which the constructor checks before calling. A failed or empty read is
// not reported, and the name the event came with stays on show.
QCoro::Task<> EventEditorDialog::loadLinkedClient()
{
    QPointer<EventEditorDialog> self(this);
    m_clientLoading = true;
    refresh();
    std::optional<Client> client;
    try {
        auto loading = m_loadClient(*m_state.clientId);
        client = co_await loading;
    } catch (...) {
        client.reset();
    }
    if (!self)
        co_return;
    m_clientLoading = false;
    if (client)
        m_state.clientName = client->name;
    refresh();
}

// Moving the start past the end sets the end to one hour after the start: with 09:00 to 10:00, a
// start of 11:00 gives an end of 12:00, whereas 09:30 leaves 10:00 alone. An end before the start
// is accepted here and refused when saving.
void EventEditorDialog::applyPickedDateTime(bool forStart, const QDate &date, int hour, int minute)
{
    m_validationError.clear();
    const DateTime value = DateTime::local(date.year(), date.month(), date.day(), hour, minute);
    if (forStart) {
        m_state.start = value;
        if (m_state.end < m_state.start)
            m_state.end = m_state.start.addSeconds(3600);
    } else {
        m_state.end = value;
    }
    refresh();
}

// Date and time are asked one after the other and applied together, so cancelling either picker
// leaves the state untouched.
QCoro::Task<> EventEditorDialog::pickEditorDateTime(bool forStart)
{
    QPointer<EventEditorDialog> self(this);
    const DateTime current = (forStart ? m_state.start : m_state.end).toLocal();
    auto pickingDate = showDatePicker(this, current.date(), QDate(2020, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> date = co_await pickingDate;
    if (!self || !date)
        co_return;
    auto pickingTime = showTimePicker(this, current.hour(), current.minute());
    const std::optional<QTime> time = co_await pickingTime;
    if (!self || !time)
        co_return;
    applyPickedDateTime(forStart, *date, time->hour(), time->minute());
}

QCoro::Task<> EventEditorDialog::pickEditorClient()
{
    QPointer<EventEditorDialog> self(this);
    auto picking = showEventClientPicker(this, m_searchClients);
    const std::optional<Client> client = co_await picking;
    if (!self || !client)
        co_return;
    m_state.clientId = client->id;
    m_state.clientName = client->name;
    refresh();
}

// The state holds only the client's id and name, so the full record is fetched before the detail
// page opens. A failure or an empty answer ends quietly without opening anything.
QCoro::Task<> EventEditorDialog::openEditorClient()
{
    QPointer<EventEditorDialog> self(this);
    if (!m_state.clientId)
        co_return;
    std::optional<Client> client;
    try {
        auto loading = m_loadClient(*m_state.clientId);
        client = co_await loading;
    } catch (...) {
        client.reset();
    }
    if (!self || !client)
        co_return;
    auto opening = openClientDetail(*client);
    co_await opening;
}

// Deletes nothing itself: it closes the editor with the event's id and leaves the deletion to
// whoever receives the result. A recurring event gets a question about the whole series.
QCoro::Task<> EventEditorDialog::confirmEditorDelete()
{
    QPointer<EventEditorDialog> self(this);
    const bool recurring = m_options.recurring;
    auto asking = recurring
                      ? confirmActionDialog(this, QStringLiteral("确认删除整个重复日程系列"),
                                            QStringLiteral("这是重复日程，无法只删除这一次：删除后，这个重复日程的所有实例（包括之后的每一次）都会一并移除，且不可恢复。确定要删除整个系列吗？"),
                                            QStringLiteral("删除整个系列"))
                      : confirmActionDialog(this, QStringLiteral("确认删除日程"),
                                            QStringLiteral("删除后不可恢复，确定要删除该日程吗？"),
                                            QStringLiteral("删除"));
    const bool confirmed = co_await asking;
    if (!self || !confirmed || !m_options.event)
        co_return;
    EventEditorResult result;
    result.kind = EventEditorResult::Kind::deleted;
    result.deletedId = m_options.event->id;
    finishWith(result);
}

// Returns without a message on a blank title or a save already running. After the callback, an
// editor that still exists either closes with the payload or stays open with an error and its
// state intact.
QCoro::Task<> EventEditorDialog::saveEditorEvent()
{
    QPointer<EventEditorDialog> self(this);
    if (m_state.title.trimmed().isEmpty() || m_saving)
        co_return;
    // Equal times pass, so an event of zero length can be saved.
    if (m_state.end < m_state.start) {
        m_validationError = QStringLiteral("结束时间不能早于开始时间");
        refresh();
        co_return;
    }
    EventSavePayload payload;
    if (m_options.event)
        payload.changes = buildEventChanges(m_state, m_local);
    else
        payload.event = buildNewEvent(m_state, m_local);
    // Disabled, the save button would hand the keyboard on to the close icon,
    // where a second Return closes the editor with the save still out: it
    // lets go of the keyboard and takes it back after a failure.
    const bool keyboardOnSave = m_save->hasFocus();
    if (keyboardOnSave)
        m_save->clearFocus();
    // Set before the await, so a second tap or Return meets the guard above while the callback is
    // pending.
    m_saving = true;
    m_saveError.clear();
    refresh();
    // Empty means saved, and a text is the message to show; an exception is logged and turned into
    // such a text, so the code below has one failure path.
    std::optional<QString> answer;
    try {
        auto saving = m_onSave(payload);
        answer = co_await saving;
    } catch (...) {
        Logger::error(QStringLiteral("日程保存异常"), QStringLiteral("Schedule"),
                      describeException(std::current_exception()));
        answer = QStringLiteral("保存失败，请重试");
    }
    if (!self)
        co_return;
    if (!answer) {
        // m_saving stays true on success, so the save button remains disabled until the route
        // closes the editor.
        EventEditorResult result;
        result.payload = payload;
        finishWith(result);
        co_return;
    }
    m_saving = false;
    m_saveError = *answer;
    refresh();
    // Focus returns only if no widget has it now, so a user who moved on to another field while
    // waiting is not pulled back.
    if (keyboardOnSave && m_save->isVisible() && !QApplication::focusWidget())
        m_save->setFocus(Qt::ActiveWindowFocusReason);
}

QCoro::Task<std::optional<EventEditorResult>> showEventEditor(QWidget *context, LoadEventClient loadClient,
                                                              SearchEventClients searchClients,
                                                              SaveEventPayload onSave, EventEditorOptions options)
{
    // Read now, because options is moved into the editor by the next statement.
    const bool editing = options.event.has_value();
    auto *editor = new EventEditorDialog(std::move(loadClient), std::move(searchClients), std::move(onSave),
                                         std::move(options));
    QPointer<EventEditorDialog> guard(editor);
    DialogFrame::Options frame;
    frame.title = editing ? QStringLiteral("编辑日程") : QStringLiteral("新建日程");
    frame.content = editor;
    frame.actions = editor->actions();
    frame.width = 520;
    frame.onClose = [guard] {
        if (guard)
            guard->cancel();
    };
    // The route deletes the editor when it closes; the result outlives both.
    auto sink = std::make_shared<std::optional<EventEditorResult>>();
    // Sink and route are both set before this coroutine waits, so a later save, cancel or delete
    // finds somewhere to put its result and a route to finish.
    editor->setResultSink(sink);
    DialogRoute *route = presentDialogFrame(context, std::move(frame));
    editor->setRoute(route);
    auto answering = route->answer();
    co_await answering;
    // Read from the sink and not from the route's answer, as finish() is given just a number. An
    // empty optional means the editor closed without a result.
    std::optional<EventEditorResult> out = *sink;
    co_return out;
}

// ---- client picker

EventClientPicker::EventClientPicker(SearchEventClients searchClients, QWidget *parent)
    : QWidget(parent), m_searchClients(std::move(searchClients))
{
    setObjectName(QStringLiteral("eventClientPicker"));
    setFixedSize(380, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FormTextField::Options search;
    search.hint = QStringLiteral("搜索客户名称");
    // Each keystroke restarts the 300 ms timer, so three letters typed 100 ms apart lead to one
    // search, 300 ms after the last.
    search.onChanged = [this](const QString &) { m_debounce.start(); };
    m_search = new FormTextField(search, this);
    layout->addWidget(m_search);
    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(m_list, 1);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(300);
    connect(&m_debounce, &QTimer::timeout, this, &EventClientPicker::runPendingSearch);
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
        if (m_route && !m_route->isFinished())
            m_route->finish(0);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, this);
    // The first search has no text and fills the list before anything is typed. It calls
    // rebuildList() at once, so the list and its layout must already exist.
    auto opening = searchEventClients(QString());
    Q_UNUSED(opening);
}

EventClientPicker::~EventClientPicker()
{
    m_debounce.stop();
}

QList<QWidget *> EventClientPicker::actions() const
{
    return {m_cancel};
}

// Stopping the timer matters when this is called directly: a pending timeout would otherwise start
// the same search again.
void EventClientPicker::runPendingSearch()
{
    m_debounce.stop();
    auto searching = searchEventClients(m_search->text());
    Q_UNUSED(searching);
}

void EventClientPicker::setRoute(DialogRoute *route)
{
    m_route = route;
}

void EventClientPicker::pick(const Client &client)
{
    m_picked = client;
    if (m_sink)
        *m_sink = client;
    if (m_route && !m_route->isFinished())
        m_route->finish(1);
}

// Clears the previous error and shows the ring straight away, then asks the callback. Text of
// spaces alone is treated as no query.
QCoro::Task<> EventClientPicker::searchEventClients(QString text)
{
    QPointer<EventClientPicker> self(this);
    ++m_searches;
    // Answers come back in any order; only the newest search may fill the list.
    const int mine = ++m_generation;
    m_loading = true;
    m_error = false;
    rebuildList();
    const QString trimmed = text.trimmed();
    const std::optional<QString> query = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    std::vector<Client> found;
    bool failed = false;
    try {
        auto searching = m_searchClients(query);
        found = co_await searching;
    } catch (...) {
        failed = true;
        Logger::error(QStringLiteral("客户搜索失败"), QStringLiteral("EventClientPicker"),
                      describeException(std::current_exception()));
    }
    // If search 2 is still out when search 3 starts, an answer to 2 fails this test and the ring
    // stays until 3 answers. The picker is tested first, since m_generation is a member.
    if (!self || mine != m_generation)
        co_return;
    m_searchedOnce = true;
    if (failed)
        m_error = true;
    else
        m_clients = std::move(found);
    m_loading = false;
    rebuildList();
}

// Draws one of four views, tested in this order: loading, error, nothing found, rows. On error the
// earlier m_clients are kept but not shown.
void EventClientPicker::rebuildList()
{
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto caption = [](const AppPalette &p) { return AppTextStyles::caption(p); };
    if (m_loading) {
        m_listLayout->addWidget(new BusyRing(24, m_list), 0, Qt::AlignCenter);
    } else if (m_error) {
        m_listLayout->addWidget(new StyledLabel(QStringLiteral("客户加载失败"),
                                                [](const AppPalette &p) { return AppTextStyles::body(p); }, m_list),
                                0, Qt::AlignHCenter);
        m_listLayout->addWidget(new StyledLabel(QStringLiteral("请检查网络后重试"), caption, m_list), 0,
                                Qt::AlignHCenter);
        m_listLayout->addWidget(new CorvanaButton(QStringLiteral("重试"), [this] {
            auto searching = searchEventClients(m_search->text());
            Q_UNUSED(searching);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_list), 0, Qt::AlignHCenter);
    } else if (m_searchedOnce && m_clients.empty()) {
        m_listLayout->addWidget(new StyledLabel(QStringLiteral("未找到客户"), caption, m_list), 0, Qt::AlignHCenter);
    } else {
        for (const Client &c : m_clients) {
            // The client is captured by value, so the row does not depend on m_clients, which a
            // later search replaces.
            auto *row = new Clickable([this, c] { pick(c); }, m_list);
            auto *rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(8, 6, 8, 6);
            rowLayout->addWidget(
                new StyledLabel(c.name, [](const AppPalette &p) { return AppTextStyles::body(p); }, row));
            QStringList details;
            if (c.industry && !c.industry->isEmpty())
                details.append(*c.industry);
            if (c.city && !c.city->isEmpty())
                details.append(*c.city);
            if (!details.isEmpty())
                rowLayout->addWidget(new StyledLabel(details.join(QStringLiteral(" · ")), caption, row));
            m_listLayout->addWidget(row);
        }
    }
    m_listLayout->addStretch(1);
}

// Follows the same order as showEventEditor(): set the sink, present, set the route, wait, then
// read the sink. The result is empty if the picker closes without a choice.
QCoro::Task<std::optional<Client>> showEventClientPicker(QWidget *context, SearchEventClients searchClients)
{
    auto *picker = new EventClientPicker(std::move(searchClients));
    DialogFrame::Options frame;
    frame.title = QStringLiteral("选择客户");
    frame.content = picker;
    frame.actions = picker->actions();
    frame.width = 420;
    auto sink = std::make_shared<std::optional<Client>>();
    picker->setResultSink(sink);
    DialogRoute *route = presentDialogFrame(context, std::move(frame));
    picker->setRoute(route);
    auto answering = route->answer();
    co_await answering;
    std::optional<Client> out = *sink;
    co_return out;
}

} // namespace corvana

#include "moc_event_editor_dialog.cpp"
