/*
 * Builds the widgets that present automations and their past runs from JSON records, along with
 * the shortcuts for creating new ones. The tile and the card keep their inputs and hand taps to
 * the callbacks in them; neither changes the record itself. Prompt panels are created on the first
 * expand and then just shown or hidden. The runs view redraws itself from m_loading and m_runs,
 * adds its rows in batches while scrolling, and is wrapped in a dialog by the coroutine at the
 * end.
 */
#include "app/agent/config/automations/automation_cards.h"

#include "app/agent/config/automations/automation_api.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
#include "app/core/api_errors.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

// Keeps a pointer to a palette member instead of a colour. The colour is looked up in whichever
// palette is passed in, so the same style function serves different themes.
StyledLabel::StyleFn cardsStyle(int size, int weight, QColor AppPalette::*role)
{
    return [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); };
}

// Turns an absent value into an empty string. Code that has to tell absent from empty calls
// json::stringAt itself.
QString cardsText(const Json &record, const char *key)
{
    return json::stringAt(record, key).value_or(QString());
}

// A record without a type counts as cron. AutomationCard::scheduleLine() does not go through here
// and gives an empty line for such a record.
QString cardsScheduleType(const Json &record)
{
    const auto type = json::stringAt(record, "schedule_type");
    return type ? *type : QStringLiteral("cron");
}

// Text that cannot be parsed counts as not in the future, and so does the present moment itself.
bool cardsIsFuture(const QString &text)
{
    const auto at = tryParseDateTime(text);
    return at && *at > DateTime::now();
}

// The button has a glyph and no text, so the tip doubles as its accessible name. With an empty
// callback no tap handler is set.
IconButton *cardsIcon(Glyph glyph, QColor AppPalette::*role, const QString &tip, std::function<void()> onTap,
                      QWidget *parent)
{
    auto *button = new IconButton(glyph, 20, role, parent);
    button->setHitSize(QSize(32, 32));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    if (onTap)
        button->setOnTap(std::move(onTap));
    return button;
}

// The 18×18 ring in a 48×48 box that stands in for a button while it works.
QWidget *cardsSpinner(const QString &tip, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setFixedSize(48, 48);
    box->setToolTip(tip);
    box->setAccessibleName(tip);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *ring = new BusyRing(18, box);
    layout->addWidget(ring, 0, Qt::AlignCenter);
    return box;
}

// Selectable prompt text in a box that scrolls past `maxHeight`.
QWidget *cardsPromptBox(const QString &prompt, int maxHeight, QWidget *parent)
{
    // A prompt of nothing but spaces or line breaks is trimmed to empty and gets the placeholder.
    auto *scroll = verticalScrollArea(parent);
    scroll->setMaximumHeight(maxHeight);
    const QString trimmed = prompt.trimmed();
    auto *text = new StyledLabel(trimmed.isEmpty() ? QStringLiteral("（未设置 Prompt）") : trimmed,
                                 cardsStyle(13, 400, &AppPalette::textPrimary));
    text->setWordWrap(true);
    text->setLineHeight(1.5);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("automationPromptText"));
    // The label was made without a parent; setWidget() gives it to the scroll area, which deletes
    // it.
    scroll->setWidget(text);
    return scroll;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The ids go to the create callback and into object names, and the same three are the
// preset keys in AutomationQuickAdd. The colour keys have to be ones that
// automationTemplateColor() knows, or the entry gets the fallback colour.
const QList<AutomationTemplate> &automationTemplates()
{
    static const QList<AutomationTemplate> templates = {
        {QStringLiteral("morning_brief"), QStringLiteral("每日简报"), QStringLiteral("每天 9:00 生成当日简报"), Glyph::sun,
         QStringLiteral("warning")},
        {QStringLiteral("weekly_report"), QStringLiteral("周报生成"), QStringLiteral("每周五 17:00 生成周报"),
         Glyph::calendar, QStringLiteral("primary")},
        {QStringLiteral("followup_reminder"), QStringLiteral("跟进提醒"), QStringLiteral("每天 15:00 检查 A 级客户跟进"),
         Glyph::bell, QStringLiteral("brandGradientEnd")},
    };
    return templates;
}

QColor automationTemplateColor(const QString &key, const AppPalette &palette)
{
    if (key == QStringLiteral("primary"))
        return palette.accent;
    // This colour is fixed and stays the same under every palette, unlike the other two.
    if (key == QStringLiteral("brandGradientEnd"))
        return QColor(0x8B, 0x5C, 0xF6);
    // "warning" has no test of its own: it lands here together with any unknown key.
    return palette.warning;
}

// Gives month, day, hour and minute without the year, such as "03/05 09:07". Text that cannot be
// parsed is shown as it is, cut to 16 characters, so one of 20 loses its last four.
QString automationListTime(const QString &text)
{
    const auto at = tryParseDateTime(text);
    if (!at)
        return text.left(16);
    // Converted before the fields are read, since the date can change too: 23:30 UTC on 4 March is
    // 07:30 on 5 March at UTC+8.
    const DateTime local = at->toLocal();
    return twoDigits(local.month()) + QLatin1Char('/') + twoDigits(local.day()) + QLatin1Char(' ')
        + twoDigits(local.hour()) + QLatin1Char(':') + twoDigits(local.minute());
}

TintedGlyphSquare::TintedGlyphSquare(Glyph glyph, ColorFn color, int side, int glyphSize, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_color(std::move(color))
    , m_glyphSize(glyphSize)
{
    setFixedSize(side, side);
    // Lets clicks fall through to the widget underneath, so the square does not leave a dead spot
    // in a tappable row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Asks the colour function anew on each call and stores nothing, so a repaint picks up a changed
// palette.
QColor TintedGlyphSquare::color() const
{
    return m_color(AppPalette::of(this));
}

void TintedGlyphSquare::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c, 0.10));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // Centres the glyph: a side of 36 with a glyph of 18 leaves 9 on each edge. Dividing by 2.0
    // keeps the half pixel when the difference is odd.
    const QRectF glyph((width() - m_glyphSize) / 2.0, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize);
    paintGlyph(p, m_glyph, glyph, c);
}

// Lays out one tappable row for each template. The row and the button in it share the same create
// function, so either one reports the template's id.
QuickCreateCard::QuickCreateCard(std::function<void()> onCustomCreate, std::function<void(QString)> onCreateTemplate,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->addWidget(new StyledLabel(QStringLiteral("快速创建"), cardsStyle(15, 600, &AppPalette::textPrimary)));
    header->addStretch();
    auto *custom = new CorvanaButton(QStringLiteral("自定义创建"), std::move(onCustomCreate),
                                     CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    custom->setObjectName(QStringLiteral("automationCustomCreate"));
    header->addWidget(custom);
    column->addLayout(header);
    for (const AutomationTemplate &entry : automationTemplates()) {
        const QString id = entry.id;
        // Holds its own copies of the callback and the id, because it is run long after this loop
        // and constructor have ended. An empty callback makes the tap do nothing.
        auto create = [onCreateTemplate, id] {
            if (onCreateTemplate)
                onCreateTemplate(id);
        };
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        const QString key = entry.colorKey;
        auto *mark = new TintedGlyphSquare(entry.icon, [key](const AppPalette &p) { return automationTemplateColor(key, p); },
                                           36, 18);
        mark->setObjectName(QStringLiteral("templateMark_") + id);
        line->addWidget(mark);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new StyledLabel(entry.name, cardsStyle(15, 500, &AppPalette::textPrimary)));
        texts->addWidget(new StyledLabel(entry.description, cardsStyle(12, 400, &AppPalette::textSecondary)));
        line->addLayout(texts, 1);
        auto *button = new CorvanaButton(QStringLiteral("创建"), create, CorvanaButtonVariant::secondary,
                                         CorvanaButtonSize::small);
        button->setObjectName(QStringLiteral("templateCreate_") + id);
        line->addWidget(button);
        auto *tappable = new CorvanaCard(row, CorvanaCardVariant::interactive, create);
        tappable->setObjectName(QStringLiteral("templateRow_") + id);
        tappable->setInnerSpace(QMargins(10, 8, 10, 8));
        column->addWidget(tappable);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new CorvanaCard(inner);
    layout->addWidget(card);
}

// build() reads m_inputs and adds to m_column, so both must be set before it is called.
AutomationListTile::AutomationListTile(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(8);
    build();
}

// Returns early when the state does not change. The toggle's glyph, tooltip and accessible name
// change together, so that what is seen and what is read aloud agree.
void AutomationListTile::setPromptExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_promptToggle->setGlyph(expanded ? Glyph::arrowUp : Glyph::arrowDown);
    const QString tip = expanded ? QStringLiteral("收起 Prompt") : QStringLiteral("查看 Prompt");
    m_promptToggle->setToolTip(tip);
    m_promptToggle->setAccessibleName(tip);
    if (expanded && !m_panel)
        buildPanel();
    // Serves both cases: it shows a panel that was just built, and shows or hides one from an
    // earlier expand.
    if (m_panel)
        m_panel->setVisible(expanded);
}

// Returns the detail lines from top to bottom. Their number varies, as build() adds a line only
// when its condition holds.
QStringList AutomationListTile::detailLines() const
{
    QStringList out;
    for (const StyledLabel *label : m_details)
        out.append(label->plainText());
    return out;
}

// Lays out the row from the inputs: state mark, texts, prompt toggle, then the actions. The
// running and busy flags decide which actions become spinners and which are disabled.
void AutomationListTile::build()
{
    const Json &a = m_inputs.automation;
    const bool enabled = automationEnabled(a);
    const bool running = m_inputs.running;
    const bool busy = m_inputs.busy;
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // The colour function runs at paint time, after build() has returned, so it captures enabled
    // by value.
    m_state = new TintedGlyphSquare(enabled ? Glyph::checkCircle : Glyph::pauseCircle,
                                    [enabled](const AppPalette &p) { return enabled ? p.success : p.textTertiary; }, 36, 20,
                                    this);
    m_state->setObjectName(QStringLiteral("automationStateMark"));
    row->addWidget(m_state, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const QString name = json::stringAt(a, "name").value_or(QStringLiteral("未命名"));
    auto *title = new StyledLabel(name, cardsStyle(15, 600, &AppPalette::textPrimary), this);
    title->setObjectName(QStringLiteral("automationName"));
    titleRow->addWidget(title);
    // Any type other than cron gets the one-time badge, while a missing type has already been read
    // as cron.
    const bool cron = cardsScheduleType(a) == QStringLiteral("cron");
    auto *badge = new StatusBadge(cron ? QStringLiteral("定时") : QStringLiteral("一次"),
                                  cron ? CorvanaBadgeType::info : CorvanaBadgeType::warning,
                                  CorvanaBadgeVariant::subtle, this);
    badge->setObjectName(QStringLiteral("automationTypeBadge"));
    titleRow->addWidget(badge);
    titleRow->addStretch();
    texts->addLayout(titleRow);

    // Adds the line to m_details and to the layout in one step, which keeps detailLines() in the
    // order shown. Capturing by reference is fine here because the lambda is used only inside
    // build().
    auto detail = [&](const QString &text, QColor AppPalette::*role) {
        auto *line = new StyledLabel(text, cardsStyle(12, 400, role), this);
        line->setWordWrap(true);
        m_details.append(line);
        texts->addWidget(line);
    };
    const QString cronText = cardsText(a, "cron_expression");
    if (cron && !cronText.isEmpty())
        detail(QStringLiteral("Cron: ") + cronText, &AppPalette::textSecondary);
    // At most one of these lines appears: running wins over a status note, and a note over the
    // next run. An enabled automation shows its next run only while that lies ahead, so at 09:05 a
    // next run of 09:00 gives no line. A paused one with a next run gets the paused text whatever
    // the time is, and without one it gets nothing.
    if (running) {
        detail(QStringLiteral("执行中…"), &AppPalette::accent);
    } else if (m_inputs.statusNote) {
        detail(*m_inputs.statusNote, &AppPalette::warning);
    } else if (const auto next = json::stringAt(a, "next_run_at"); next && (!enabled || cardsIsFuture(*next))) {
        detail(enabled ? QStringLiteral("下次 ") + automationListTime(*next)
                       : QStringLiteral("已暂停（启用后更新下次执行时间）"),
               &AppPalette::textSecondary);
    }
    if (const auto last = json::stringAt(a, "last_run_at"))
        detail(QStringLiteral("上次执行: ") + automationListTime(*last), &AppPalette::textSecondary);
    row->addLayout(texts, 1);

    // The toggle's callback checks this pointer before it touches the tile.
    QPointer<AutomationListTile> self(this);
    m_promptToggle = cardsIcon(Glyph::arrowDown, &AppPalette::textSecondary, QStringLiteral("查看 Prompt"), [self] {
        if (self)
            self->setPromptExpanded(!self->m_expanded);
    }, this);
    m_promptToggle->setObjectName(QStringLiteral("automationPromptToggle"));
    row->addWidget(m_promptToggle);
    // While the automation runs, a spinner takes the place of the run button, so a second run
    // cannot be started from this tile.
    if (running) {
        row->addWidget(cardsSpinner(QStringLiteral("执行中…"), this));
    } else {
        m_run = cardsIcon(Glyph::play, &AppPalette::accent, QStringLiteral("立即执行"), m_inputs.onRunNow, this);
        m_run->setObjectName(QStringLiteral("automationRunNow"));
        m_run->setEnabled(!busy);
        row->addWidget(m_run);
    }
    // While busy the switch is disabled and is also given an empty callback, so a change of state
    // would not reach onToggle.
    m_switch = new ToggleSwitch(enabled, busy ? std::function<void(bool)>() : m_inputs.onToggle, this);
    m_switch->setObjectName(QStringLiteral("automationSwitch"));
    m_switch->setEnabled(!busy);
    row->addWidget(m_switch);
    // The busy spinner stands where the delete button would be, so a busy tile offers no delete.
    if (busy) {
        row->addWidget(cardsSpinner(QStringLiteral("处理中…"), this));
    } else {
        // A delete during a run-now wait would end the wait's guard early.
        m_delete = cardsIcon(Glyph::trash, &AppPalette::textTertiary, QStringLiteral("删除"), m_inputs.onDelete, this);
        m_delete->setObjectName(QStringLiteral("automationDelete"));
        m_delete->setEnabled(!running);
        row->addWidget(m_delete);
    }
    m_column->addLayout(row);

}



// Built on the first expand: most tiles never open their prompt.
void AutomationListTile::buildPanel()
{
    const Json &a = m_inputs.automation;
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("automationPromptPanel"));
    auto *panel = new QVBoxLayout(m_panel);
    // The left margin of 48 is the 36 of the state mark plus the row's spacing of 12, which lines
    // the panel up with the name above. Changing either number in build() calls for a change here.
    panel->setContentsMargins(48, 0, 0, 0);
    panel->setSpacing(6);
    panel->addWidget(new StyledLabel(QStringLiteral("任务 Prompt"), cardsStyle(12, 600, &AppPalette::textSecondary)));
    panel->addWidget(cardsPromptBox(cardsText(a, "prompt"), 180, m_panel));
    // A description of nothing but whitespace is treated as missing, and its heading is left out
    // too.
    const QString description = cardsText(a, "description").trimmed();
    if (!description.isEmpty()) {
        panel->addWidget(new StyledLabel(QStringLiteral("说明"), cardsStyle(12, 600, &AppPalette::textSecondary)));
        auto *text = new StyledLabel(description, cardsStyle(12, 400, &AppPalette::textPrimary));
        text->setWordWrap(true);
        text->setLineHeight(1.5);
        panel->addWidget(text);
    }
    auto *editRow = new QHBoxLayout;
    auto *edit = new CorvanaButton(QStringLiteral("编辑"), m_inputs.onEdit, CorvanaButtonVariant::ghost,
                                   CorvanaButtonSize::small);
    edit->setIcon(glyphIcon(Glyph::edit));
    edit->setObjectName(QStringLiteral("automationEdit"));
    editRow->addWidget(edit);
    editRow->addWidget(new StyledLabel(QStringLiteral("可修改名称、说明与 Prompt；排期不可修改。"),
                                       cardsStyle(12, 400, &AppPalette::textTertiary)));
    editRow->addStretch();
    panel->addLayout(editRow);
    // Goes in after the row, at the bottom of the tile. The caller then sets its visibility.
    m_column->addWidget(m_panel);
}
// Draws the divider over the last pixel row, at y 59 for a height of 60, so turning it on does not
// change the tile's size.
void AutomationListTile::paintEvent(QPaintEvent *)
{
    if (!m_inputs.showDivider)
        return;
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppPalette::of(this).border);
}

// A framed variant of the tile with its own actions for history and editing. A record without a
// name leaves the title empty here, where the tile shows a placeholder.
AutomationCard::AutomationCard(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    const Json &a = m_inputs.automation;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    auto *name = new StyledLabel(cardsText(a, "name"), cardsStyle(14, 600, &AppPalette::textPrimary), this);
    name->setObjectName(QStringLiteral("automationName"));
    top->addWidget(name, 1);
    m_switch = new ToggleSwitch(automationEnabled(a), m_inputs.onToggle, this);
    m_switch->setObjectName(QStringLiteral("automationSwitch"));
    top->addWidget(m_switch);
    column->addLayout(top);
    const QString description = cardsText(a, "description").trimmed();
    if (!description.isEmpty()) {
        auto *text = new StyledLabel(description, cardsStyle(12, 400, &AppPalette::textSecondary), this);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    auto *schedule = new QHBoxLayout;
    schedule->setSpacing(4);
    schedule->addWidget(IconButton::mark(Glyph::clock, 14, &AppPalette::textSecondary, this));
    auto *line = new StyledLabel(scheduleLine(), cardsStyle(12, 400, &AppPalette::textSecondary), this);
    line->setObjectName(QStringLiteral("automationScheduleLine"));
    schedule->addWidget(line);
    // The calendar mark and its label are added only when nextRunText() has something to show.
    if (const auto next = nextRunText()) {
        schedule->addSpacing(8);
        schedule->addWidget(IconButton::mark(Glyph::calendar, 14, &AppPalette::textSecondary, this));
        auto *nextLabel = new StyledLabel(QStringLiteral("下次: ") + *next, cardsStyle(12, 400, &AppPalette::textSecondary), this);
        nextLabel->setObjectName(QStringLiteral("automationNextRun"));
        schedule->addWidget(nextLabel);
    }
    schedule->addStretch();
    column->addLayout(schedule);

    QPointer<AutomationCard> self(this);
    // The callback needs the button, which does not exist until its constructor has returned, so
    // it gets a shared holder that is filled in afterwards. The holder contains a QPointer and
    // does not own the button; it reads as null once the button is gone.
    auto toggleHolder = std::make_shared<QPointer<CorvanaButton>>();
    auto *toggle = new CorvanaButton(QStringLiteral("查看 Prompt"), [self, toggleHolder] {
        const QPointer<CorvanaButton> button = *toggleHolder;
        if (!self || !button)
            return;
        // Reads the current state before anything changes; the panel, label and icon below are
        // then all set from this one value.
        const bool open = !self->isPromptExpanded();
        if (open && !self->m_panel) {
            // Built on the first expand: most cards never open their prompt.
            self->m_panel = new QWidget(self);
            auto *panel = new QVBoxLayout(self->m_panel);
            panel->setContentsMargins(0, 0, 0, 0);
            panel->setSpacing(6);
            panel->addWidget(new StyledLabel(QStringLiteral("任务 Prompt"), cardsStyle(12, 600, &AppPalette::textSecondary)));
            panel->addWidget(cardsPromptBox(cardsText(self->m_inputs.automation, "prompt"), 160, self->m_panel));
            // Placing the panel right after the toggle keeps it above the row of actions, which
            // appending would not do.
            self->m_column->insertWidget(self->m_column->indexOf(button) + 1, self->m_panel);
        }
        self->m_panel->setVisible(open);
        button->setLabel(open ? QStringLiteral("收起 Prompt") : QStringLiteral("查看 Prompt"));
        button->setIcon(glyphIcon(open ? Glyph::arrowUp : Glyph::arrowDown));
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
    *toggleHolder = toggle;
    toggle->setObjectName(QStringLiteral("automation_card_prompt_toggle"));
    toggle->setIcon(glyphIcon(Glyph::arrowDown));
    column->addWidget(toggle, 0, Qt::AlignLeft);
    // The toggle's callback uses m_column. It runs on a click, by which time this assignment has
    // been made.
    m_column = column;

    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    // Returns the button so that a caller can adjust it further, as the edit action does to add
    // its icon.
    const auto ghost = [&](const QString &label, const std::function<void()> &action, const QString &objectName) {
        auto *button = new CorvanaButton(label, action, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
        button->setObjectName(objectName);
        actions->addWidget(button);
        return button;
    };
    ghost(QStringLiteral("立即运行"), m_inputs.onRunNow, QStringLiteral("automationRunNow"));
    ghost(QStringLiteral("历史"), m_inputs.onHistory, QStringLiteral("automationHistory"));
    ghost(QStringLiteral("编辑"), m_inputs.onEdit, QStringLiteral("automationEdit"))->setIcon(glyphIcon(Glyph::edit));
    actions->addStretch();
    auto *remove = cardsIcon(Glyph::trash, &AppPalette::danger, QStringLiteral("删除"), m_inputs.onDelete, this);
    remove->setObjectName(QStringLiteral("automationDelete"));
    actions->addWidget(remove);
    column->addLayout(actions);
}

// Cron shows its expression and one_time its run_at. Another type is shown by its raw name, and a
// missing one gives an empty line.
QString AutomationCard::scheduleLine() const
{
    const Json &a = m_inputs.automation;
    const QString type = cardsText(a, "schedule_type");
    if (type == QStringLiteral("cron"))
        return QStringLiteral("定时: ") + cardsText(a, "cron_expression");
    if (type == QStringLiteral("one_time"))
        return QStringLiteral("一次: ") + shortTimeText(json::stringAt(a, "run_at"));
    return type;
}

// Gives nothing for a missing time or one that has passed, and the raw text for one that cannot be
// parsed. At 10:00, a next run of 12:00 is shown, 09:00 is not, and "soon" appears as it stands.
// The tile differs here: for an enabled automation it hides text it cannot parse.
std::optional<QString> AutomationCard::nextRunText() const
{
    const auto next = json::stringAt(m_inputs.automation, "next_run_at");
    if (!next)
        return std::nullopt;
    const auto at = tryParseDateTime(*next);
    if (!at)
        return *next;
    if (*at > DateTime::now())
        return shortTimeText(next);
    return std::nullopt;
}

void AutomationCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::of(this);
    paintFramedBox(p, this, palette.surface, palette.border, 8);
}

// m_status has to be set in the initialiser list, because label() reads it while the constructor
// measures the room for the painted text.
AutomationRunRow::AutomationRunRow(const Json &run, QWidget *parent)
    : QWidget(parent)
    , m_status(cardsText(run, "status"))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // The dot and label are painted; this keeps their room.
    const int labelWidth = QFontMetrics(textStyle(10, 500, Qt::black).font).horizontalAdvance(label()) + 16;
    // With the left margin of 12 this reserves 28 plus the text width. paintEvent() starts the
    // text at 24, so a label 30 wide ends at 54 and the title starts no earlier than 58.
    row->addSpacing(labelWidth);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The summary is preferred, then the error message, then a dash, so the row is not left
    // without a title.
    QString title = cardsText(run, "result_summary");
    if (title.isEmpty())
        title = cardsText(run, "error_message");
    if (title.isEmpty())
        title = QStringLiteral("-");
    m_title = new StyledLabel(title, cardsStyle(12, 400, &AppPalette::textPrimary), this);
    m_title->setMaxLines(1);
    texts->addWidget(m_title);
    // run.at() is evaluated only after numberAt() has found a number under the key; otherwise the
    // row reads 0.
    const auto credits = json::numberAt(run, "credit_used");
    const QString creditText = credits ? json::textOf(run.at("credit_used")) : QStringLiteral("0");
    m_subtitle = new StyledLabel(shortTimeText(json::stringAt(run, "started_at")) + QStringLiteral(" · 消耗 ") + creditText
                                     + QStringLiteral(" 积分"),
                                 cardsStyle(10, 400, &AppPalette::textSecondary), this);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
}

// An unknown status is shown by its raw name, and an empty one gets a label of its own. The
// constructor measures this same text, so it must not change during the row's life.
QString AutomationRunRow::label() const
{
    if (m_status == QStringLiteral("success"))
        return QStringLiteral("成功");
    if (m_status == QStringLiteral("failed"))
        return QStringLiteral("失败");
    if (m_status == QStringLiteral("timeout"))
        return QStringLiteral("超时");
    if (m_status == QStringLiteral("running"))
        return QStringLiteral("运行中");
    if (m_status == QStringLiteral("skipped"))
        return QStringLiteral("已跳过");
    if (m_status.isEmpty())
        return QStringLiteral("未知");
    return m_status;
}

// A timeout is coloured like a failure. Skipped, empty and unknown statuses share the secondary
// text colour.
QColor AutomationRunRow::statusColor() const
{
    const AppPalette &p = AppPalette::of(this);
    if (m_status == QStringLiteral("success"))
        return p.success;
    if (m_status == QStringLiteral("failed") || m_status == QStringLiteral("timeout"))
        return p.danger;
    if (m_status == QStringLiteral("running"))
        return p.accent;
    return p.textSecondary;
}

QString AutomationRunRow::title() const
{
    return m_title->plainText();
}

QString AutomationRunRow::subtitle() const
{
    return m_subtitle->plainText();
}

void AutomationRunRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = statusColor();
    // Centres the dot, 8 pixels across, on the row: a height of 40 puts it from y 16 to 24.
    const int mid = height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(12, mid - 4, 8, 8));
    // The size and weight must match those the constructor measured with, or the label could run
    // into the title.
    const TextStyle style = textStyle(10, 500, color);
    p.setFont(style.font);
    p.setPen(color);
    p.drawText(QRect(24, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label());
}

// Adds one button per preset, with all of them enabled or disabled together. A tap reports the
// preset's key, not its label.
AutomationQuickAdd::AutomationQuickAdd(std::function<void(QString)> onPreset, bool enabled, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new StyledLabel(QStringLiteral("快捷添加: "), cardsStyle(12, 400, &AppPalette::textSecondary), this));
    const QList<QPair<QString, QString>> presets = {
        {QStringLiteral("每日简报"), QStringLiteral("morning_brief")},
        {QStringLiteral("每周战报"), QStringLiteral("weekly_report")},
        {QStringLiteral("跟进提醒"), QStringLiteral("followup_reminder")},
    };
    for (const auto &[label, key] : presets) {
        // A plain copy under its own name, since a lambda could not capture a structured binding
        // before C++20.
        const QString presetKey = key;
        auto *button = new CorvanaButton(label, [onPreset, presetKey] {
            if (onPreset)
                onPreset(presetKey);
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
        button->setObjectName(QStringLiteral("quickAdd_") + presetKey);
        button->setEnabled(enabled);
        m_buttons.append(button);
        row->addWidget(button);
    }
    row->addStretch();
}

// No list at all means that loading failed and leads to the retry view; an empty list means that
// there are no runs. The fixed size keeps the view from resizing when it moves between these
// states.
AutomationRunsView::AutomationRunsView(std::optional<QList<Json>> initialRuns, AutomationRunsLoader loader,
                                       QWidget *parent)
    : QWidget(parent)
    , m_runs(std::move(initialRuns))
    , m_loader(std::move(loader))
    , m_layout(new QVBoxLayout(this))
{
    setFixedSize(500, 400);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Counts the rows created so far, which can be fewer than the runs held.
int AutomationRunsView::builtRows() const
{
    return m_built;
}

// Empties the layout and builds the one state that applies. Loading is tested first, because
// during a retry m_runs still has no value and would otherwise show the failure again.
void AutomationRunsView::rebuild()
{
    // takeAt() gives up the layout item but leaves its widget alive, so both need handling. The
    // widget is deleted later rather than now because a click on the retry button reaches this
    // loop through retry(), while that button's handler is still running.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These point into widgets that are about to go. buildMoreRows() and the scroll handler test
    // for null, so a late scroll signal from the old area does nothing.
    m_retry = nullptr;
    m_scroll = nullptr;
    m_rows = nullptr;
    m_built = 0;
    if (m_loading) {
        m_state = State::loading;
        m_layout->addWidget(centredBusyView(this));
        return;
    }
    if (!m_runs) {
        m_state = State::failed;
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->setSpacing(8);
        column->addStretch();
        column->addWidget(IconButton::mark(Glyph::cloudOff, 28, &AppPalette::textTertiary, box), 0, Qt::AlignHCenter);
        column->addWidget(new StyledLabel(QStringLiteral("执行记录加载失败"), cardsStyle(14, 500, &AppPalette::textPrimary), box),
                          0, Qt::AlignHCenter);
        column->addWidget(new StyledLabel(QStringLiteral("请检查网络后重试"), cardsStyle(12, 400, &AppPalette::textSecondary), box),
                          0, Qt::AlignHCenter);
        QPointer<AutomationRunsView> self(this);
        m_retry = new CorvanaButton(QStringLiteral("重试"), [self] {
            if (!self)
                return;
            auto retrying = self->retry();
            Q_UNUSED(retrying);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, box);
        m_retry->setObjectName(QStringLiteral("runsRetry"));
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch();
        m_layout->addWidget(box);
        return;
    }
    if (m_runs->isEmpty()) {
        m_state = State::empty;
        m_layout->addWidget(new EmptyState(glyphIcon(Glyph::history), QStringLiteral("暂无执行记录"), {}, {}, {}, this));
        return;
    }
    m_state = State::list;
    m_scroll = verticalScrollArea(this);
    auto *holder = new QWidget;
    m_rows = new QVBoxLayout(holder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch goes in before any row and stays last; buildMoreRows() relies on it when it
    // inserts at count() - 1.
    m_rows->addStretch();
    m_scroll->setWidget(holder);
    m_layout->addWidget(m_scroll);
    buildMoreRows();
    QPointer<AutomationRunsView> self(this);
    // Asks for more rows within 48 pixels of the end: with a maximum of 600, from 552 on. The new
    // rows raise the maximum, so the next batch waits for further scrolling.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self](int value) {
        if (self && self->m_scroll && value >= self->m_scroll->verticalScrollBar()->maximum() - 48)
            self->buildMoreRows();
    });
}

// Rows come as they scroll in: a screenful first, then a screenful more near the end.
void AutomationRunsView::buildMoreRows()
{
    if (!m_rows || !m_runs)
        return;
    constexpr int batch = 10;
    // Capped at the number of runs: 25 of them come as 10, 10 and 5. After that end equals m_built
    // and further calls add nothing.
    const int end = std::min<int>(int(m_runs->size()), m_built + batch);
    for (; m_built < end; ++m_built) {
        auto *row = new AutomationRunRow(m_runs->at(m_built));
        row->setObjectName(QStringLiteral("automationRunRow"));
        // Inserts just above the trailing stretch, so the rows keep the order of m_runs.
        m_rows->insertWidget(m_rows->count() - 1, row);
    }
}

// Loads the runs again through m_loader. A call during a running load, or without a loader,
// returns at once, so two loads cannot overlap.
QCoro::Task<> AutomationRunsView::retry()
{
    if (m_loading || !m_loader)
        co_return;
    QPointer<AutomationRunsView> self(this);
    m_loading = true;
    rebuild();
    std::optional<QList<Json>> runs;
    // Covers both the call to the loader and the wait for it. An exception is logged and leaves
    // runs without a value, which ends in the same failure view as a loader that returns none.
    try {
        auto loading = m_loader();
        runs = co_await loading;
    } catch (...) {
        Logger::error(QStringLiteral("重试加载自动化执行记录失败"), QStringLiteral("AutomationTab"),
                      describeException(std::current_exception()));
        runs.reset();
    }
    // The dialog may have been closed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    // Both members have to be set before rebuild(), which picks the state from them.
    m_runs = std::move(runs);
    m_loading = false;
    rebuild();
}

// Shows the runs in a dialog and finishes once the dialog has been answered. The arguments are
// taken by value so that the coroutine owns them and does not depend on the caller's objects.
QCoro::Task<> showAutomationRunsDialog(QWidget *context, QString title, std::optional<QList<Json>> initialRuns,
                                       AutomationRunsLoader loader)
{
    auto *route = new DialogRoute(context);
    // The close function is held by the button, the frame and the dismiss handler. The guard turns
    // a call that comes after the route has gone into a no-op.
    QPointer<DialogRoute> guard(route);
    auto close = [guard] {
        if (guard)
            guard->finish(0);
    };
    auto *view = new AutomationRunsView(std::move(initialRuns), std::move(loader));
    view->setObjectName(QStringLiteral("automationRunsView"));
    auto *closeButton = new CorvanaButton(QStringLiteral("关闭"), close, CorvanaButtonVariant::secondary,
                                          CorvanaButtonSize::medium);
    closeButton->setObjectName(QStringLiteral("runsClose"));
    DialogFrame::Options options;
    options.title = title;
    options.content = view;
    options.actions = {closeButton};
    options.width = 540;
    options.onClose = close;
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(close);
    route->present();
    // The button, the frame's close and a dismissal all finish with 0, so the answer tells nothing
    // and is ignored; awaiting it just keeps the task open as long as the dialog.
    co_await route->answer();
}

} // namespace corvana

#include "moc_automation_cards.cpp"
