/*
 * Builds the hand-painted widgets that show automation records: template shortcuts, a wide list
 * tile, a compact card, run history rows and a dialog listing runs with a retry. Records arrive as
 * Json; the widgets read texts and state out of them and hand taps back through callbacks, so
 * nothing here changes a record. The tile and the card have no layout of their own: one cached
 * measurement per width feeds heightForWidth, place and paintEvent, which must agree on every
 * offset. Whatever changes a text, font or control size must drop that cache before the next
 * measurement. The runs view instead rebuilds its whole content from its loading flag and optional
 * run list, and its retry coroutine guards against the view being destroyed while it waits.
 */
#include "app/agent/automations/automation_cards.h"

#include "app/agent/automations/automation_api.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/logger.h"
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
#include "app/ui_kit/theme_provider.h"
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

// Returns a function instead of a finished style, so the colour is looked up in whatever palette
// the label passes in. The role is a pointer to a palette member, which lets one helper serve each
// text colour used here.
StyledLabel::StyleFn cardsStyle(int size, int weight, QColor AppPalette::*role)
{
    return [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); };
}

// An absent value becomes an empty string, so callers test isEmpty() and cannot tell a missing
// field from a blank one.
QString cardsText(const Json &record, const char *key)
{
    return json::stringAt(record, key).value_or(QString());
}

// A record without a schedule type counts as cron, which decides the tile's badge and whether its
// cron line appears.
QString cardsScheduleType(const Json &record)
{
    const auto type = json::stringAt(record, "schedule_type");
    return type ? *type : QStringLiteral("cron");
}

// Text that does not parse counts as not future, and so does a time equal to now.
bool cardsIsFuture(const QString &text)
{
    const auto at = tryParseDateTime(text);
    return at && *at > DateTime::now();
}

// A glyph of 20 in a 32 by 32 hit area; kTileIcon reserves the same 32. An empty onTap installs no
// handler, which lets the tile create a button first and give it its callback afterwards.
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

// Selectable prompt text in a box that scrolls past `maxHeight`.
QWidget *cardsPromptBox(const QString &prompt, int maxHeight, QWidget *parent)
{
    auto *scroll = verticalScrollArea(parent);
    scroll->setMaximumHeight(maxHeight);
    const QString trimmed = prompt.trimmed();
    // A prompt of nothing but whitespace is shown as the placeholder. The label is made without a
    // parent because setWidget hands it to the scroll area.
    auto *text = new StyledLabel(trimmed.isEmpty() ? QStringLiteral("（未设置 Prompt）") : trimmed,
                                 cardsStyle(13, 400, &AppPalette::textPrimary));
    text->setWordWrap(true);
    text->setLineHeight(1.5);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setObjectName(QStringLiteral("automationPromptText"));
    scroll->setWidget(text);
    return scroll;
}

} // namespace

// The list is built on the first call and shared from then on, so the returned reference stays
// valid. Each id ends up in object names and in the create callback, and the colour is kept as a
// key because the real colour depends on the palette at paint time.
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

// Turns a template's colour key into a colour. The gradient key gives one fixed violet in every
// theme, while the others follow the palette; "warning" has no branch of its own and shares the
// fallback with unknown keys.
QColor automationTemplateColor(const QString &key, const AppPalette &palette)
{
    if (key == QStringLiteral("primary"))
        return palette.accent;
    if (key == QStringLiteral("brandGradientEnd"))
        return QColor(0x8B, 0x5C, 0xF6);
    return palette.warning;
}

// Gives month/day hour:minute in local time, so 5 March at 9:07 reads 03/05 09:07 and the year is
// dropped. Text that does not parse is cut to its first 16 characters instead of being hidden.
QString automationListTime(const QString &text)
{
    const auto at = tryParseDateTime(text);
    if (!at)
        return text.left(16);
    // One conversion for all four fields: each field of a DateTime converts anew.
    const QDateTime local = at->toLocal().toQDateTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return twoDigits(date.month()) + QLatin1Char('/') + twoDigits(date.day()) + QLatin1Char(' ')
        + twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

// The colour comes in as a function and is asked for at each paint, so a theme change needs only a
// repaint. Mouse events pass through, which keeps a tap on the mark working as a tap on the row
// beneath it.
TintedGlyphSquare::TintedGlyphSquare(Glyph glyph, ColorFn color, int side, int glyphSize, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_color(std::move(color))
    , m_glyphSize(glyphSize)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Calls the stored function unconditionally, so constructor and setLook must be given one that can
// be called.
QColor TintedGlyphSquare::color() const
{
    return m_color(AppPalette::of(this));
}

// Swaps glyph and colour in place; the side and glyph size stay as constructed, so no new layout
// is needed, only a repaint.
void TintedGlyphSquare::setLook(Glyph glyph, ColorFn color)
{
    m_glyph = glyph;
    m_color = std::move(color);
    update();
}

void TintedGlyphSquare::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    p.setPen(Qt::NoPen);
    // The background is the glyph's own colour at a tenth of its opacity, so the two cannot drift
    // apart.
    p.setBrush(withAlpha(c, 0.10));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // Centres the glyph box: a side of 36 with a glyph of 18 leaves 9 on each side, and with a
    // glyph of 20 leaves 8.
    const QRectF glyph((width() - m_glyphSize) / 2.0, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize);
    paintGlyph(p, m_glyph, glyph, c);
}

// Stacks a header with the custom button above one tappable row per template. A row and the small
// button inside it run the same closure, so either way of tapping reports the same template id.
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
        // Copied into both the button and the card, so it holds its own copy of the callback and
        // the id; both outlive this loop. An empty callback makes the tap do nothing.
        auto create = [onCreateTemplate, id] {
            if (onCreateTemplate)
                onCreateTemplate(id);
        };
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        const QString key = entry.colorKey;
        // The key is captured by value and resolved when the mark paints, so the mark follows a
        // theme change.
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

namespace {

// The tile's box: margins 16/12, the 36 state mark, gaps of 12 and the row's
// fixed controls right to left (delete or spinner, switch, run or spinner, prompt).
constexpr int kTileSide = 16;
constexpr int kTileTop = 12;
constexpr int kTileMark = 36;
constexpr int kTileGap = 12;
constexpr int kTileIcon = 32;
// A spinner takes a wider slot than the icon it replaces, so starting or ending a run or a busy
// wait moves the controls to its left and changes the room for text.
constexpr int kTileSpinner = 48;
// Used by measure() for the height and by paintEvent() for the drawing; the first detail line
// starts below it in both.
constexpr int kTileTitleHeight = 24;
constexpr int kTileLineGap = 4;

// The ring is smaller than its slot; place() centres it by its actual size.
QWidget *tileSpinner(const QString &tip, QWidget *parent)
{
    auto *ring = new BusyRing(18, parent);
    ring->setToolTip(tip);
    ring->setAccessibleName(tip);
    return ring;
}

} // namespace

// The order matters: the fonts must be read before apply() measures texts with them, and the
// prompt toggle must exist before apply() ends in place(), which moves it. The policy announces
// that the height depends on the width, because detail lines wrap.
AutomationListTile::AutomationListTile(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    readFonts();
    // The tap handler holds a guarded pointer, which turns null when the tile is destroyed, and
    // reads m_expanded at the time of the tap.
    QPointer<AutomationListTile> self(this);
    m_promptToggle = cardsIcon(Glyph::arrowDown, &AppPalette::textSecondary, QStringLiteral("查看 Prompt"), [self] {
        if (self)
            self->setPromptExpanded(!self->m_expanded);
    }, this);
    m_promptToggle->setObjectName(QStringLiteral("automationPromptToggle"));
    apply(nullptr);
}

// The old record is moved out before the inputs are replaced, because apply() compares its prompt
// and description with the new ones to decide whether the prompt panel is stale.
void AutomationListTile::setInputs(Inputs inputs)
{
    const Json previous = std::move(m_inputs.automation);
    m_inputs = std::move(inputs);
    apply(&previous);
}

// Brings texts and controls to the inputs; controls are hidden rather than
// deleted, as the tap that led here may still be running in one of them.
void AutomationListTile::apply(const Json *previous)
{
    const Json &a = m_inputs.automation;
    const bool enabled = automationEnabled(a);
    const bool running = m_inputs.running;
    const bool busy = m_inputs.busy;
    auto stateColor = [enabled](const AppPalette &p) { return enabled ? p.success : p.textTertiary; };
    const Glyph stateGlyph = enabled ? Glyph::checkCircle : Glyph::pauseCircle;
    // The first call creates the mark, later calls only change its look. The other controls follow
    // the same pattern, so apply() can run as often as the inputs change.
    if (!m_state) {
        m_state = new TintedGlyphSquare(stateGlyph, stateColor, kTileMark, 20, this);
        m_state->setObjectName(QStringLiteral("automationStateMark"));
    } else {
        m_state->setLook(stateGlyph, stateColor);
    }

    m_title = json::stringAt(a, "name").value_or(QStringLiteral("未命名"));
    setAccessibleName(m_title); // the painted name is no label a reader finds
    const bool cron = cardsScheduleType(a) == QStringLiteral("cron");
    const QString badgeText = cron ? QStringLiteral("定时") : QStringLiteral("一次");
    // The badge is replaced only when its text differs. The old one goes through deleteLater, and
    // the new one needs an explicit show() because Qt leaves a child hidden when it is added to a
    // parent already on screen.
    if (!m_badge || m_badge->label() != badgeText) {
        if (m_badge)
            m_badge->deleteLater();
        m_badge = new StatusBadge(badgeText, cron ? CorvanaBadgeType::info : CorvanaBadgeType::warning,
                                  CorvanaBadgeVariant::subtle, this);
        m_badge->setObjectName(QStringLiteral("automationTypeBadge"));
        m_badge->show();
    }

    // Painted from top to bottom in the order appended: cron expression, current state, last run.
    // Each entry may be missing, and the tile's height follows the number of lines.
    m_details.clear();
    const QString cronText = cardsText(a, "cron_expression");
    if (cron && !cronText.isEmpty())
        m_details.append({QStringLiteral("Cron: ") + cronText, &AppPalette::textSecondary});
    // At most one state line appears: running wins over a status note, and a note wins over the
    // next run. An enabled record whose next run has passed gets no line, while a paused one that
    // has a next run shows the paused text whatever the time says.
    if (running) {
        m_details.append({QStringLiteral("执行中…"), &AppPalette::accent});
    } else if (m_inputs.statusNote) {
        m_details.append({*m_inputs.statusNote, &AppPalette::warning});
    } else if (const auto next = json::stringAt(a, "next_run_at"); next && (!enabled || cardsIsFuture(*next))) {
        m_details.append({enabled ? QStringLiteral("下次 ") + automationListTime(*next)
                                  : QStringLiteral("已暂停（启用后更新下次执行时间）"),
                          &AppPalette::textSecondary});
    }
    if (const auto last = json::stringAt(a, "last_run_at"))
        m_details.append({QStringLiteral("上次执行: ") + automationListTime(*last), &AppPalette::textSecondary});
    // Must come after the title, badge and details are set, as it stores their widths and drops
    // the cached heights. The refit() at the end relies on both.
    readAdvances();

    // Run button and spinner share one slot. Each is created the first time its state occurs and
    // then kept, so a tile that starts out running has no run button until the run ends.
    if (running && !m_runSpinner)
        m_runSpinner = tileSpinner(QStringLiteral("执行中…"), this);
    if (!running && !m_run) {
        m_run = cardsIcon(Glyph::play, &AppPalette::accent, QStringLiteral("立即执行"), {}, this);
        m_run->setObjectName(QStringLiteral("automationRunNow"));
    }
    if (m_run) {
        // Callbacks are set again on every pass, so a button kept from earlier inputs never calls
        // an outdated one.
        m_run->setOnTap(m_inputs.onRunNow);
        m_run->setEnabled(!busy);
        m_run->setVisible(!running);
    }
    if (m_runSpinner)
        m_runSpinner->setVisible(running);

    // While busy the switch is disabled and also loses its callback, so no second change can start
    // from it before the first has finished.
    std::function<void(bool)> onToggle = busy ? std::function<void(bool)>() : m_inputs.onToggle;
    if (!m_switch) {
        m_switch = new ToggleSwitch(enabled, std::move(onToggle), this);
        m_switch->setObjectName(QStringLiteral("automationSwitch"));
    } else {
        m_switch->setOnChanged(std::move(onToggle));
        m_switch->setValue(enabled);
    }
    m_switch->setEnabled(!busy);

    // The busy spinner takes the place of the delete icon, just as the run spinner takes that of
    // the run button.
    if (busy && !m_busySpinner)
        m_busySpinner = tileSpinner(QStringLiteral("处理中…"), this);
    if (!busy && !m_delete) {
        m_delete = cardsIcon(Glyph::trash, &AppPalette::textTertiary, QStringLiteral("删除"), {}, this);
        m_delete->setObjectName(QStringLiteral("automationDelete"));
    }
    if (m_delete) {
        m_delete->setOnTap(m_inputs.onDelete);
        // A delete during a run-now wait would end the wait's guard early.
        m_delete->setEnabled(!running);
        m_delete->setVisible(!busy);
    }
    if (m_busySpinner)
        m_busySpinner->setVisible(busy);

    // The open prompt stays open; it is built again only when its texts changed.
    if (m_panel && previous
        && (cardsText(*previous, "prompt") != cardsText(a, "prompt")
            || cardsText(*previous, "description") != cardsText(a, "description"))) {
        // Hidden at once because deleteLater keeps the old panel alive until control returns to
        // the event loop, and it would otherwise show along with the new one. With the prompt
        // closed the pointer just stays null, and the next expand builds from the new texts.
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
        if (m_expanded)
            buildPanel();
    }
    // refit() handles size and positions; the separate update() is needed because painted texts or
    // colours can change while the height stays the same.
    refit();
    update();
}

// The flag is set first because buildPanel() and refit() both read it. Collapsing only hides the
// panel, so opening it again costs no rebuild and keeps its widgets.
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
    if (m_panel)
        m_panel->setVisible(expanded);
    refit();
}

// The detail lines are painted, not labels, so this is how their texts can be read from outside,
// in display order.
QStringList AutomationListTile::detailLines() const
{
    QStringList out;
    for (const Detail &detail : m_details)
        out.append(detail.text);
    return out;
}

// Width left for title and details once the mark, margins, gaps and controls are taken off. Idle
// at 640, the controls take 32+12+32+12+36+12+32 = 168, leaving 640-32-36-12-12-168 = 380; a
// running tile has 364. The slots must match those in place(), or text would run under the
// buttons.
int AutomationListTile::textWidth(int width) const
{
    int controls = kTileIcon + kTileGap + (m_inputs.running ? kTileSpinner : kTileIcon) + kTileGap + 36 + kTileGap
        + (m_inputs.busy ? kTileSpinner : kTileIcon);
    return std::max(0, width - 2 * kTileSide - kTileMark - kTileGap - kTileGap - controls);
}

// Fills the height of each detail line and of the whole row for one width, and does nothing when
// asked for the same width again. A change of text, font or inputs is not noticed here;
// readAdvances() resets the remembered width for that.
void AutomationListTile::measure(int width) const
{
    if (width == m_metricsWidth)
        return;
    m_metricsWidth = width;
    const QFontMetrics metrics(m_detailFont);
    // The very tall rectangle lets wrapping be limited by width alone, and at least 1 wide keeps
    // it valid when the controls leave no room.
    const QRect room(0, 0, std::max(1, textWidth(width)), 1 << 20);
    m_detailHeights.clear();
    int texts = kTileTitleHeight;
    for (const Detail &detail : m_details) {
        // Most lines fit: measuring the advance is far cheaper than wrapping.
        const bool fits = detail.advance <= room.width();
        m_detailHeights.append(fits ? metrics.height() : metrics.boundingRect(room, Qt::TextWordWrap, detail.text).height());
        texts += kTileLineGap + m_detailHeights.constLast();
    }
    // The row is never lower than its mark, or than a spinner slot while one shows. With two lines
    // of 15 the texts need 24+(4+15)+(4+15) = 62, which wins; an idle tile without details gets
    // 36.
    m_rowHeight = std::max(texts, m_inputs.running || m_inputs.busy ? kTileSpinner : kTileMark);
}

int AutomationListTile::rowHeight(int width) const
{
    measure(width);
    return m_rowHeight;
}

// Padding above and below the row, plus the open panel with a gap of 8 over it. A row of 62 gives
// 86 when closed. The panel is asked at the width place() will give it, so its wrapped text has
// enough height.
int AutomationListTile::heightForWidth(int width) const
{
    int height = kTileTop + rowHeight(width) + kTileTop;
    if (m_expanded && m_panel) {
        const int inner = width - 2 * kTileSide;
        const int panel = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(inner) : m_panel->sizeHint().height();
        height += 8 + panel;
    }
    return height;
}

// Height depends on width, so the hint picks a nominal 640 and reports the height for it.
QSize AutomationListTile::sizeHint() const
{
    constexpr int width = 640;
    return {width, heightForWidth(width)};
}

// Counts a spinner slot for all three icon positions even when idle, so the minimum of
// 32+36+48+144+36 = 296 does not jump when a run starts. The height of 0 leaves the real height to
// heightForWidth().
QSize AutomationListTile::minimumSizeHint() const
{
    return {2 * kTileSide + kTileMark + 4 * kTileGap + 3 * kTileSpinner + 36, 0};
}

// Asks the list for a new layout only when the height changed.
void AutomationListTile::refit()
{
    if (!m_switch)
        return; // still being built
    // Before the tile has a width, the nominal one from sizeHint() stands in.
    const int height = heightForWidth(width() > 0 ? width() : sizeHint().width());
    if (height != m_fittedHeight) {
        m_fittedHeight = height;
        updateGeometry();
    }
    // Runs even when the height is unchanged, as slot widths, the badge or the panel may still
    // have changed.
    place();
}

// Walks from the right edge to the left, one slot and one gap at a time, in the order delete,
// switch, run, prompt toggle. Button and spinner of one slot are both positioned, though only one
// of them is visible.
void AutomationListTile::place()
{
    const int w = width();
    const int row = rowHeight(w);
    // Centres a widget by its current size within a slot that ends at `right`, and vertically
    // within the row. Something 18 wide in a slot of 48 starts 15 into it.
    auto centred = [&](QWidget *widget, int right, int slot) {
        const QSize size = widget->size();
        widget->move(right - slot + (slot - size.width()) / 2, kTileTop + (row - size.height()) / 2);
    };
    int right = w - kTileSide;
    const int deleteSlot = m_inputs.busy ? kTileSpinner : kTileIcon;
    if (m_delete)
        centred(m_delete, right, deleteSlot);
    if (m_busySpinner)
        centred(m_busySpinner, right, deleteSlot);
    right -= deleteSlot + kTileGap;
    centred(m_switch, right, 36);
    right -= 36 + kTileGap;
    const int runSlot = m_inputs.running ? kTileSpinner : kTileIcon;
    if (m_run)
        centred(m_run, right, runSlot);
    if (m_runSpinner)
        centred(m_runSpinner, right, runSlot);
    right -= runSlot + kTileGap;
    centred(m_promptToggle, right, kTileIcon);
    m_state->move(kTileSide, kTileTop);
    const int textLeft = kTileSide + kTileMark + kTileGap;
    // The badge follows the title as painted, so this must use the same room as paintEvent(). With
    // a text width of 380 and a badge of 40 the room is 332: a title of 100 puts the badge at
    // 64+100+8 = 172, and one of 500 is held to 332, so the badge ends exactly at the text's right
    // edge.
    const int titleWidth = std::min(m_titleAdvance, std::max(0, textWidth(w) - 8 - m_badgeSize.width()));
    m_badge->resize(m_badgeSize);
    m_badge->move(textLeft + titleWidth + 8, kTileTop);
    if (m_panel && m_expanded)
        m_panel->setGeometry(kTileSide, kTileTop + row + 8, w - 2 * kTileSide, height() - (kTileTop + row + 8) - kTileTop);
}

// Only the font of the style is kept; the colour passed in is irrelevant, since painting picks
// colours from the palette. New fonts change the text widths, hence the second call.
void AutomationListTile::readFonts()
{
    m_titleFont = textStyle(15, 600, Qt::black).font;
    m_detailFont = textStyle(12, 400, Qt::black).font;
    readAdvances();
}

// Widths of the unwrapped texts, read once per text or font: the list asks for
// heights at many widths and most lines fit on one.
void AutomationListTile::readAdvances()
{
    // The lines repeat from tile to tile (one cron, one next run); the title is the tile's own.
    for (Detail &detail : m_details)
        detail.advance = sharedTextAdvance(m_detailFont, detail.text);
    m_titleAdvance = QFontMetrics(m_titleFont).horizontalAdvance(m_title);
    // The constructor reads the fonts before any badge exists, so a missing badge has to be
    // allowed for.
    m_badgeSize = m_badge ? m_badge->sizeHint() : QSize();
    // No real width equals -1, so the next measure() computes the heights afresh.
    m_metricsWidth = -1;
}

bool AutomationListTile::event(QEvent *event)
{
    // A child without a layout above it (the prompt panel) asks here.
    if (event->type() == QEvent::LayoutRequest)
        refit();
    // Colours are read at paint time; the fonts follow the application font.
    if (isThemeEvent(event))
        update();
    // The application font may change at any time. Advances are read again before refit() works
    // out the height from them; refit() returns early if the controls are not there yet.
    if (event->type() == QEvent::FontChange) {
        readFonts();
        refit();
        update();
    }
    return QWidget::event(event);
}

// There is no layout to move the controls, so every resize places them again for the new width.
void AutomationListTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Built on the first expand: most tiles never open their prompt.
void AutomationListTile::buildPanel()
{
    const Json &a = m_inputs.automation;
    // A direct child of the tile with no layout above it: place() sets its geometry, and its
    // layout requests arrive in event().
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("automationPromptPanel"));
    auto *panel = new QVBoxLayout(m_panel);
    // The left margin of 48 equals the mark plus its gap (36+12), which lines the prompt up with
    // the title.
    panel->setContentsMargins(48, 0, 0, 0);
    panel->setSpacing(6);
    panel->addWidget(new StyledLabel(QStringLiteral("任务 Prompt"), cardsStyle(12, 600, &AppPalette::textSecondary)));
    panel->addWidget(cardsPromptBox(cardsText(a, "prompt"), 180, m_panel));
    // A blank description leaves out its heading as well as its text.
    const QString description = cardsText(a, "description").trimmed();
    if (!description.isEmpty()) {
        panel->addWidget(new StyledLabel(QStringLiteral("说明"), cardsStyle(12, 600, &AppPalette::textSecondary)));
        auto *text = new StyledLabel(description, cardsStyle(12, 400, &AppPalette::textPrimary));
        text->setWordWrap(true);
        text->setLineHeight(1.5);
        panel->addWidget(text);
    }
    auto *editRow = new QHBoxLayout;
    QPointer<AutomationListTile> self(this);
    // The callback is looked up at the time of the tap, so a panel that survives setInputs() still
    // calls the newest onEdit.
    auto *edit = new CorvanaButton(QStringLiteral("编辑"), [self] {
        if (self && self->m_inputs.onEdit)
            self->m_inputs.onEdit();
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
    edit->setIcon(glyphIcon(Glyph::edit));
    edit->setObjectName(QStringLiteral("automationEdit"));
    editRow->addWidget(edit);
    editRow->addWidget(new StyledLabel(QStringLiteral("可修改名称、说明与 Prompt；排期不可修改。"),
                                       cardsStyle(12, 400, &AppPalette::textTertiary)));
    editRow->addStretch();
    panel->addLayout(editRow);
    // Set explicitly, because a child created under a visible tile would stay hidden.
    m_panel->setVisible(m_expanded);
}

// Draws title, details and divider from the same offsets that place() and measure() use; a change
// to one of them has to be made in all three.
void AutomationListTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppPalette &palette = AppPalette::of(this);
    const int w = width();
    const int textLeft = kTileSide + kTileMark + kTileGap;
    const int text = textWidth(w);
    const int titleRoom = std::max(0, text - 8 - m_badgeSize.width());
    p.setFont(m_titleFont);
    p.setPen(palette.textPrimary);
    // Eliding is done only for a title that is too long, sparing the common case a second look at
    // its text.
    const QString shown = m_titleAdvance <= titleRoom ? m_title
                                                      : QFontMetrics(m_titleFont).elidedText(m_title, Qt::ElideRight, titleRoom);
    p.drawText(QRect(textLeft, kTileTop, titleRoom, kTileTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
    p.setFont(m_detailFont);
    // The last height query may have been for another width. Measuring again for the real one
    // keeps m_detailHeights in step with m_details, entry by entry, for the loop below.
    measure(w);
    int y = kTileTop + kTileTitleHeight;
    for (int i = 0; i < m_details.size(); ++i) {
        const Detail &detail = m_details.at(i);
        y += kTileLineGap;
        const int h = m_detailHeights.at(i);
        p.setPen(palette.*detail.role);
        p.drawText(QRect(textLeft, y, text, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, detail.text);
        y += h;
    }
    // The divider covers the lowest pixel row, inside the bottom padding, and so adds nothing to
    // the height.
    if (m_inputs.showDivider)
        p.fillRect(QRect(0, height() - 1, w, 1), palette.border);
}

namespace {

constexpr int kCardPad = 12;
constexpr int kCardGap = 8;
constexpr int kCardMark = 16; // a 14 glyph in its 16 box
constexpr int kCardButtonGap = 4;

} // namespace

// Display texts are worked out once here, including whether the next run is still ahead. They must
// be set before readFonts(), which measures them, and every button must exist with its icon before
// readControlSizes() reads the hints.
AutomationCard::AutomationCard(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    // Not Fixed: a list caps a fixed height at sizeHint's, its height at 400
    // wide, and cut the actions of a narrower card whose texts wrap.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const Json &a = m_inputs.automation;
    m_name = cardsText(a, "name");
    setAccessibleName(m_name);
    m_description = cardsText(a, "description").trimmed();
    m_schedule = scheduleLine();
    m_next = nextRunText();
    readFonts();
    m_switch = new ToggleSwitch(automationEnabled(a), m_inputs.onToggle, this);
    m_switch->setObjectName(QStringLiteral("automationSwitch"));

    QPointer<AutomationCard> self(this);
    m_promptToggle = new CorvanaButton(QStringLiteral("查看 Prompt"), [self] {
        if (self)
            self->togglePrompt();
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
    m_promptToggle->setObjectName(QStringLiteral("automation_card_prompt_toggle"));
    m_promptToggle->setIcon(glyphIcon(Glyph::arrowDown));

    // Creates an action button and appends it to m_actions; the order of the calls below is the
    // order on the card. The button is returned so that one of them can be given an icon.
    const auto ghost = [&](const QString &label, const std::function<void()> &action, const QString &objectName) {
        auto *button = new CorvanaButton(label, action, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
        button->setObjectName(objectName);
        m_actions.append(button);
        return button;
    };
    ghost(QStringLiteral("立即运行"), m_inputs.onRunNow, QStringLiteral("automationRunNow"));
    ghost(QStringLiteral("历史"), m_inputs.onHistory, QStringLiteral("automationHistory"));
    ghost(QStringLiteral("编辑"), m_inputs.onEdit, QStringLiteral("automationEdit"))->setIcon(glyphIcon(Glyph::edit));
    // Kept out of m_actions because it is not part of their left-to-right flow: rows() puts it at
    // the right edge of the last line.
    m_delete = cardsIcon(Glyph::trash, &AppPalette::danger, QStringLiteral("删除"), m_inputs.onDelete, this);
    m_delete->setObjectName(QStringLiteral("automationDelete"));
    readControlSizes();
}

// The buttons are placed by hand; their hints are read once, not per layout pass.
void AutomationCard::readControlSizes()
{
    // Must run again after any change of label, icon or font on these buttons, as rows() and
    // place() use the stored sizes.
    m_toggleSize = m_promptToggle->sizeHint();
    m_actionSizes.clear();
    for (const QWidget *button : m_actions)
        m_actionSizes.append(button->sizeHint());
    m_rowsWidth = -1;
}

void AutomationCard::readFonts()
{
    m_nameFont = textStyle(14, 600, Qt::black).font;
    m_smallFont = textStyle(12, 400, Qt::black).font;
    // A layout pass asks the card's height at many widths; shaping these
    // texts at each of them was most of the list's first paint.
    m_scheduleAdvance = sharedTextAdvance(m_smallFont, m_schedule);
    // The measured string must be the one paintEvent() draws, prefix included, or the choice
    // between one line and two would be wrong.
    m_nextAdvance = m_next ? sharedTextAdvance(m_smallFont, QStringLiteral("下次: ") + *m_next) : 0;
    m_rowsWidth = -1;
}

// Opens or closes the prompt and lays the card out again. The panel is built from the record on
// first use and is only hidden when closed.
void AutomationCard::togglePrompt()
{
    const bool open = !isPromptExpanded();
    if (open && !m_panel) {
        // Built on the first expand: most cards never open their prompt.
        m_panel = new QWidget(this);
        auto *panel = new QVBoxLayout(m_panel);
        panel->setContentsMargins(0, 0, 0, 0);
        panel->setSpacing(6);
        panel->addWidget(new StyledLabel(QStringLiteral("任务 Prompt"), cardsStyle(12, 600, &AppPalette::textSecondary)));
        panel->addWidget(cardsPromptBox(cardsText(m_inputs.automation, "prompt"), 160, m_panel));
    }
    m_panel->setVisible(open);
    m_promptToggle->setLabel(open ? QStringLiteral("收起 Prompt") : QStringLiteral("查看 Prompt"));
    m_promptToggle->setIcon(glyphIcon(open ? Glyph::arrowUp : Glyph::arrowDown));
    // The new label changes the toggle's width. This call also drops the cached rows, so the next
    // height includes or omits the panel.
    readControlSizes();
    // Asks the parent for a new height, then places the controls at the present size without
    // waiting for the answer.
    updateGeometry();
    place();
}

// The single source of the card's vertical layout: heightForWidth(), place() and paintEvent() all
// step through these rows. The result is kept for the last width asked, and the returned reference
// points at that store, so a call with another width overwrites what an earlier caller holds.
const AutomationCard::Rows &AutomationCard::rows(int width) const
{
    if (width == m_rowsWidth)
        return m_rows;
    m_rowsWidth = width;
    const int inner = std::max(1, width - 2 * kCardPad);
    Rows &r = m_rows;
    r = Rows{};
    // The first row holds the name and the switch, so the taller of the two sets its height.
    r.top = std::max(QFontMetrics(m_nameFont).height(), m_switch->height());
    const QFontMetrics small(m_smallFont);
    if (!m_description.isEmpty())
        r.description = small.boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, m_description).height();
    const int scheduleLine = std::max(small.height(), kCardMark);
    r.schedule = scheduleLine;
    if (m_next) {
        // The next run goes below the schedule when the two do not fit side by side.
        const int both = 2 * (kCardMark + 4) + m_scheduleAdvance + 4 + 8 + m_nextAdvance;
        r.nextBelow = both > inner;
        // Two lines and a gap of 4; paintEvent() undoes this sum to get back the height of one
        // line.
        if (r.nextBelow)
            r.schedule = 2 * scheduleLine + 4;
    }
    r.toggle = m_toggleSize.height();
    if (isPromptExpanded())
        r.panel = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(inner) : m_panel->sizeHint().height();
    // The buttons wrap when the card is narrow; the delete icon ends the last line.
    int line = m_delete->height();
    // Every line of buttons is as high as the tallest control, so lines are evenly spaced and
    // smaller buttons are centred in them.
    for (const QSize &size : m_actionSizes)
        line = std::max(line, size.height());
    int x = 0;
    int y = 0;
    for (const QSize &size : m_actionSizes) {
        // The test for x > 0 keeps a button wider than the card on the line it starts, with no
        // empty line above it. With 200 inside and widths 80, 60 and 70, the third would end at
        // 148+70 = 218 and so moves to the next line.
        if (x > 0 && x + size.width() > inner) {
            x = 0;
            y += line + kCardButtonGap;
        }
        r.actionAt.append(QPoint(x, y + (line - size.height()) / 2));
        x += size.width() + kCardButtonGap;
    }
    // The delete icon joins the last line if it fits after the buttons and otherwise gets a line
    // to itself, right-aligned either way.
    if (x > 0 && x + m_delete->width() > inner)
        y += line + kCardButtonGap;
    r.deleteAt = QPoint(inner - m_delete->width(), y + (line - m_delete->height()) / 2);
    r.actions = y + line;
    return m_rows;
}

// Four rows are always there, with three gaps between them; description and panel each add their
// height and one gap only when present. Rows of 20, 16, 28 and 32 give 24+20+8+16+8+28+8+32 = 144.
int AutomationCard::heightForWidth(int width) const
{
    const Rows &r = rows(width);
    int height = 2 * kCardPad + r.top + kCardGap + r.schedule + kCardGap + r.toggle + kCardGap + r.actions;
    if (r.description > 0)
        height += r.description + kCardGap;
    if (r.panel > 0)
        height += r.panel + kCardGap;
    return height;
}

// The height is the one for a nominal width of 400; a narrower card can need more, as its texts
// and buttons wrap.
QSize AutomationCard::sizeHint() const
{
    constexpr int width = 400;
    return {width, heightForWidth(width)};
}

QSize AutomationCard::minimumSizeHint() const
{
    // The widest control on a line of its own: the rows wrap the rest.
    int widest = std::max(m_delete->width(), m_toggleSize.width());
    for (const QSize &size : m_actionSizes)
        widest = std::max(widest, size.width());
    return {2 * kCardPad + widest, 0};
}

// Goes down the rows in the order paintEvent() uses. Description and schedule are painted, so here
// their space is only skipped over.
void AutomationCard::place()
{
    const int w = width();
    const Rows &r = rows(w);
    int y = kCardPad;
    m_switch->move(w - kCardPad - m_switch->width(), y + (r.top - m_switch->height()) / 2);
    y += r.top + kCardGap;
    if (r.description > 0)
        y += r.description + kCardGap;
    y += r.schedule + kCardGap;
    m_promptToggle->setGeometry(kCardPad, y, m_toggleSize.width(), r.toggle);
    y += r.toggle + kCardGap;
    if (r.panel > 0) {
        m_panel->setGeometry(kCardPad, y, w - 2 * kCardPad, r.panel);
        y += r.panel + kCardGap;
    }
    // m_actions, m_actionSizes and the positions in the rows run in parallel, one entry per button
    // in creation order.
    for (int i = 0; i < m_actions.size(); ++i) {
        const QPoint at = r.actionAt.at(i);
        m_actions.at(i)->setGeometry(QRect(QPoint(kCardPad + at.x(), y + at.y()), m_actionSizes.at(i)));
    }
    m_delete->move(kCardPad + r.deleteAt.x(), y + r.deleteAt.y());
}

bool AutomationCard::event(QEvent *event)
{
    // The prompt panel has no layout above it and asks here.
    if (event->type() == QEvent::LayoutRequest) {
        // The old height comes from the cached rows, so it has to be taken before the cache is
        // dropped. Comparing the two spares the list a layout pass when the panel's request leaves
        // the height alone.
        const int before = heightForWidth(width());
        m_rowsWidth = -1;
        if (heightForWidth(width()) != before)
            updateGeometry();
        place();
    }
    if (isThemeEvent(event))
        update();
    if (event->type() == QEvent::FontChange) {
        // A font change can arrive during construction. The delete icon is the last child created,
        // so once it exists the switch and buttons that the height calculation reads exist too.
        const bool built = m_delete != nullptr;
        const int before = built ? heightForWidth(width()) : 0;
        readFonts();
        if (built) {
            // Button hints follow the font as well, so they are read again before the heights are
            // compared.
            readControlSizes();
            if (heightForWidth(width()) != before)
                updateGeometry();
            place();
        }
        update();
    }
    return QWidget::event(event);
}

void AutomationCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// A cron record shows its expression and a one-time record its run time; any other type is shown
// as its raw text.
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

// Empty when there is no next run or it has already passed, and then the card shows the schedule
// alone. A time that does not parse is returned as it stands, so the information is not lost.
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
    const int w = width();
    const int inner = w - 2 * kCardPad;
    const Rows &r = rows(w);
    int y = kCardPad;
    // The name stops 6 short of the switch and is elided beyond that.
    const int nameRoom = std::max(0, inner - m_switch->width() - 6);
    p.setFont(m_nameFont);
    p.setPen(palette.textPrimary);
    p.drawText(QRect(kCardPad, y, nameRoom, r.top), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(m_nameFont).elidedText(m_name, Qt::ElideRight, nameRoom));
    y += r.top + kCardGap;
    p.setFont(m_smallFont);
    p.setPen(palette.textSecondary);
    if (r.description > 0) {
        p.drawText(QRect(kCardPad, y, inner, r.description), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   m_description);
        y += r.description + kCardGap;
    }
    // Recovers the height of one line from the schedule row: a row of 36 on two lines gives
    // (36-4)/2 = 16.
    const int line = r.nextBelow ? (r.schedule - 4) / 2 : r.schedule;
    int x = kCardPad;
    // This helper and the next draw at x and then move it on, so icon and text pairs line up one
    // after another. The icon is 14 wide, inset by 1 in its box of 16, and 4 follow the box.
    auto mark = [&](Glyph glyph) {
        paintGlyph(p, glyph, QRectF(x + 1, y + (line - 14) / 2.0, 14, 14), palette.textSecondary);
        x += kCardMark + 4;
    };
    auto text = [&](const QString &shown, int advance) {
        p.drawText(QRect(x, y, advance + 1, line), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += advance + 4;
    };
    mark(Glyph::clock);
    text(m_schedule, m_scheduleAdvance);
    if (m_next) {
        if (r.nextBelow) {
            x = kCardPad;
            y += line + 4;
        } else {
            // Together with the 4 that text() leaves behind, this makes the gap of 12 that rows()
            // counted when it decided that both fit.
            x += 8;
        }
        mark(Glyph::calendar);
        text(QStringLiteral("下次: ") + *m_next, m_nextAdvance);
    }
}

// One finished or current run: the status is painted at the left, while summary and time are
// labels. The status is stored first because label() is needed below to measure its room.
AutomationRunRow::AutomationRunRow(const Json &run, QWidget *parent)
    : QWidget(parent)
    , m_status(cardsText(run, "status"))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // The dot and label are painted; this keeps their room.
    const int labelWidth = QFontMetrics(textStyle(10, 500, Qt::black).font).horizontalAdvance(label()) + 16;
    row->addSpacing(labelWidth);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The summary comes first, then the error message, then a dash, so the row never has an empty
    // title.
    QString title = cardsText(run, "result_summary");
    if (title.isEmpty())
        title = cardsText(run, "error_message");
    if (title.isEmpty())
        title = QStringLiteral("-");
    m_title = new StyledLabel(title, cardsStyle(12, 400, &AppPalette::textPrimary), this);
    m_title->setMaxLines(1);
    texts->addWidget(m_title);
    // The value is shown only if it is a number, in the form textOf gives it; a missing or
    // non-numeric one reads as 0.
    const auto credits = json::numberAt(run, "credit_used");
    const QString creditText = credits ? json::textOf(run.at("credit_used")) : QStringLiteral("0");
    m_subtitle = new StyledLabel(shortTimeText(json::stringAt(run, "started_at")) + QStringLiteral(" · 消耗 ") + creditText
                                     + QStringLiteral(" 积分"),
                                 cardsStyle(10, 400, &AppPalette::textSecondary), this);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
}

// A status not listed here is shown as its raw text, so a new one stays readable; only an empty
// status becomes "未知".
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

// A timeout counts as a failure in colour though it has its own label. Skipped, empty and unlisted
// statuses share the neutral colour.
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
    const int mid = height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The dot sits in the left margin's line at 12 and is centred vertically: in a row of 40 it
    // spans 16 to 24.
    p.drawEllipse(QRectF(12, mid - 4, 8, 8));
    const TextStyle style = textStyle(10, 500, color);
    p.setFont(style.font);
    p.setPen(color);
    p.drawText(QRect(24, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label());
}

AutomationQuickAdd::AutomationQuickAdd(std::function<void(QString)> onPreset, bool enabled, QWidget *parent)
    : QWidget(parent)
{
    // The label above the chips: on one line they were wider than the side
    // panel of the default window, and the last chip scrolled out of sight.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new StyledLabel(QStringLiteral("快捷添加: "), cardsStyle(12, 400, &AppPalette::textSecondary), this));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    column->addLayout(row);
    // The keys are the same ids that automationTemplates() uses, but the labels are separate and
    // differ for the weekly report. A preset added or renamed in one list has to be matched in the
    // other.
    const QList<QPair<QString, QString>> presets = {
        {QStringLiteral("每日简报"), QStringLiteral("morning_brief")},
        {QStringLiteral("每周战报"), QStringLiteral("weekly_report")},
        {QStringLiteral("跟进提醒"), QStringLiteral("followup_reminder")},
    };
    for (const auto &[label, key] : presets) {
        const QString presetKey = key;
        // Every chip keeps its own copy of the callback and key, and an empty callback makes the
        // tap do nothing.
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

// An absent run list means that loading failed, while an empty one means there were no runs;
// rebuild() shows different content for each. The loader is not called here, only by retry().
AutomationRunsView::AutomationRunsView(std::optional<QList<Json>> initialRuns, AutomationRunsLoader loader,
                                       QWidget *parent)
    : QWidget(parent)
    , m_runs(std::move(initialRuns))
    , m_loader(std::move(loader))
    , m_layout(new QVBoxLayout(this))
{
    // A fixed size keeps the surrounding dialog from jumping as the view goes from failure to busy
    // to list.
    setFixedSize(500, 400);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

int AutomationRunsView::builtRows() const
{
    return m_built;
}

// Clears the view and builds the content for the current state from scratch. Any change to
// m_loading or m_runs must be followed by a call, as nothing else brings the display up to date.
void AutomationRunsView::rebuild()
{
    // Widgets go through deleteLater because a tap on the retry button leads here while that
    // button's handler is still running. The layout item belongs to the caller after takeAt and is
    // deleted directly.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared before anything is built, so that buildMoreRows() and the scroll handler never use
    // widgets on their way out.
    m_retry = nullptr;
    m_scroll = nullptr;
    m_rows = nullptr;
    m_built = 0;
    // Loading is tested first: during a retry m_runs is still absent, and the view would otherwise
    // go on showing the failure.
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
            // The coroutine starts at once and carries on after this Task object goes out of
            // scope, so the handler need not wait for it.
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
    // The stretch stays last, and rows are inserted before it, which keeps a short list at the
    // top.
    m_rows->addStretch();
    m_scroll->setWidget(holder);
    m_layout->addWidget(m_scroll);
    buildMoreRows();
    QPointer<AutomationRunsView> self(this);
    // Adds the next batch within 48 pixels of the end: with a maximum of 500, from 452 on. Each
    // batch raises the maximum, so further scrolling triggers the next one.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self](int value) {
        if (self && self->m_scroll && value >= self->m_scroll->verticalScrollBar()->maximum() - 48)
            self->buildMoreRows();
    });
}

// Rows come as they scroll in: a screenful first, then a screenful more near the end.
void AutomationRunsView::buildMoreRows()
{
    // Only the list state has a row layout, so in the others this does nothing.
    if (!m_rows || !m_runs)
        return;
    constexpr int batch = 10;
    // With 23 runs the successive calls bring the count to 10, 20 and 23, and later calls add
    // nothing.
    const int end = std::min<int>(int(m_runs->size()), m_built + batch);
    for (; m_built < end; ++m_built) {
        auto *row = new AutomationRunRow(m_runs->at(m_built));
        row->setObjectName(QStringLiteral("automationRunRow"));
        m_rows->insertWidget(m_rows->count() - 1, row);
    }
}

// Loads the runs again, showing the busy view meanwhile. It does nothing without a loader or while
// a load is under way, so two loads cannot overlap.
QCoro::Task<> AutomationRunsView::retry()
{
    if (m_loading || !m_loader)
        co_return;
    // The view can be destroyed while the load is awaited, for instance when the dialog closes.
    // After the wait, members may be touched only once this pointer has been checked.
    QPointer<AutomationRunsView> self(this);
    m_loading = true;
    rebuild();
    std::optional<QList<Json>> runs;
    try {
        // The loader is called inside the try as well, so a failure on calling it and one while
        // waiting end up in the same place.
        auto loading = m_loader();
        runs = co_await loading;
    } catch (...) {
        Logger::error(QStringLiteral("重试加载自动化执行记录失败"), QStringLiteral("AutomationTab"),
                      describeException(std::current_exception()));
        // An absent list is how failure is reported, so rebuild() brings back the message and the
        // retry button.
        runs.reset();
    }
    if (!self)
        co_return;
    m_runs = std::move(runs);
    // Must be cleared before rebuild(), which would show the busy view again otherwise.
    m_loading = false;
    rebuild();
}

// Shows the runs in a dialog and completes when the dialog is answered. Title, runs and loader are
// taken by value because a coroutine outlives the expression that called it, and references might
// not.
QCoro::Task<> showAutomationRunsDialog(QWidget *context, QString title, std::optional<QList<Json>> initialRuns,
                                       AutomationRunsLoader loader)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // One closure serves the button, the frame's close control and dismissal, so each of them
    // finishes the route with the same answer. The guarded pointer turns a call after the route is
    // gone into nothing.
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
    // Content and dismiss handler are in place before present(), so the dialog can be closed from
    // the moment it appears.
    route->setOnDismiss(close);
    route->present();
    co_await route->answer();
}

} // namespace corvana

#include "moc_automation_cards.cpp"
