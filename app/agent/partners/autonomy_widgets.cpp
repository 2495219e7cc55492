/*
 * Widgets that show and change how far the agent may write on its own, and the dialog that
 * confirms the step to trust. The selector and the panel never change the settings themselves:
 * they report a choice through a callback, and the owner hands the outcome back with setState().
 * The header chips wrap a selector and swap it for a "more" chip when narrow, which opens the same
 * menu. confirmTrustAutoMode() is a coroutine that presents the dialog and waits for its answer,
 * unless an earlier "don't ask again" settles it.
 */
#include "app/agent/partners/autonomy_widgets.h"

#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString localNote = QStringLiteral("本地模式下，AI 写入前始终需要你确认");
const QString trustOffNote = QStringLiteral("企业已关闭自动写入");
constexpr int foldWidth = 768;

// The one font for both measuring and painting the chips and the selector. If the two differed,
// the size hints would no longer fit the drawn text.
QFont chipFont()
{
    return textStyle(13, QFont::Medium, {}).font;
}

// A small rounded chip: an optional glyph and a text, drawn in one colour.
class ChipButton : public Clickable
{
public:
    ChipButton(std::optional<Glyph> glyph, std::function<void()> action, QWidget *parent)
        : Clickable(std::move(action), parent)
        , m_glyph(glyph)
    {
        // With a fixed policy the layout gives the chip exactly its size hint, so it neither
        // stretches nor gets squeezed.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Takes a pointer to a palette member instead of a colour, so each paint reads that role from
    // the palette then in force. updateGeometry() is needed because the width depends on the text.
    void setLook(QString text, QColor AppPalette::*role)
    {
        m_text = std::move(text);
        m_role = role;
        setAccessibleName(m_text);
        updateGeometry();
        update();
    }
    [[nodiscard]] const QString &text() const { return m_text; }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics fm(chipFont());
        // Padding of 10 on both sides and 18 for a glyph with its gap. A text 50 wide with a glyph
        // gives 88; painting then starts the text at 28 and leaves it 52.
        return {10 + (m_glyph ? 18 : 0) + fm.horizontalAdvance(m_text) + 10, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = AppPalette::of(this);
        const QColor fg = pal.*m_role;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels and isn't
        // cut at the widget's edge. The same path serves the fill and the focus ring.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(shape, isHovered() ? pal.surfaceHover : withAlpha(fg, 0.08));
        p.setPen(withAlpha(fg, 0.3));
        p.drawPath(shape);
        int x = 10;
        if (m_glyph) {
            paintGlyph(p, *m_glyph, QRectF(x, 7, 14, 14), fg);
            x += 18;
        }
        p.setFont(chipFont());
        p.setPen(fg);
        p.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        if (showsFocusRing())
            paintFocusRing(p, shape, this);
    }

private:
    std::optional<Glyph> m_glyph;
    QString m_text;
    QColor AppPalette::*m_role = &AppPalette::textSecondary;
};

// Gives no text for an unknown level, upon which the panel hides its description line.
QString levelDescription(const QString &level)
{
    if (level == u"cautious")
        return QStringLiteral("所有写入操作需手动确认");
    if (level == u"standard")
        return QStringLiteral("可撤销的写入可自动执行；敏感操作仍会确认");
    if (level == u"efficient")
        return QStringLiteral("更多低风险写入可自动执行，约 5 分钟内可撤销");
    return {};
}

} // namespace

// ---- PermissionModeSelector ----

PermissionModeSelector::PermissionModeSelector(State state, std::function<void(AgentPermissionMode)> onChange,
                                               QWidget *parent)
    : Clickable({}, parent)
    , m_state(std::move(state))
    , m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("agent_permission_selector"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The base gets no action at first; this one is set in the body. setState() runs last and
    // derives the tooltip, the accessible name and the size from the state.
    setAction([this] { openMenu(); });
    setState(m_state);
}

void PermissionModeSelector::setState(State state)
{
    m_state = std::move(state);
    setToolTip(tip());
    setAccessibleName(label());
    refreshInteraction(false);
    // The label and the compact flag both enter sizeHint(), so the layout has to ask for it again.
    updateGeometry();
    update();
}

// Local mode overrides the stored level: "efficient" in local mode counts as confirming before
// each write.
bool PermissionModeSelector::trustEffective() const
{
    return isTrustMode(m_state.level) && !m_state.localMode;
}

// Whether trust may be picked now, regardless of the current level. It enables the menu entry and
// is asked again in choose().
bool PermissionModeSelector::trustSelectable() const
{
    return m_state.trustAllowed && !m_state.localMode;
}

QString PermissionModeSelector::label() const
{
    // Local mode comes first, as it makes the level irrelevant. An unknown level ends at the last
    // line and reads as confirming first.
    if (m_state.localMode)
        return QStringLiteral("操作前确认");
    if (m_state.level == u"efficient")
        return QStringLiteral("信任并自动 · 高效");
    if (m_state.level == u"standard")
        return QStringLiteral("信任并自动");
    return QStringLiteral("操作前确认");
}

QString PermissionModeSelector::tip() const
{
    // When the enterprise switch is off and local mode is on as well, the enterprise note wins.
    if (isTrustMode(m_state.level) && !m_state.trustAllowed)
        return trustOffNote;
    if (isTrustMode(m_state.level) && m_state.localMode)
        return localNote;
    return QStringLiteral("权限：") + label();
}

// Built from the state at each opening. The two mode entries are ticked by opposite conditions, so
// exactly one has a tick. The local note is a disabled entry, and choose() has no branch for its
// value.
QList<MenuEntry> PermissionModeSelector::menuEntries() const
{
    QList<MenuEntry> entries;
    MenuEntry confirm;
    confirm.value = QStringLiteral("confirm");
    confirm.label = QStringLiteral("操作前确认");
    confirm.ticked = !trustEffective();
    entries << confirm;
    MenuEntry trust;
    trust.value = QStringLiteral("trust");
    trust.label = m_state.trustAllowed ? QStringLiteral("信任并自动") : QStringLiteral("信任并自动（企业已关闭）");
    trust.ticked = trustEffective();
    trust.enabled = trustSelectable();
    entries << trust;
    if (m_state.localMode) {
        MenuEntry note;
        note.value = QStringLiteral("__local_note__");
        note.label = localNote;
        note.enabled = false;
        entries << note;
    }
    return entries;
}

void PermissionModeSelector::choose(const QString &value)
{
    if (!m_onChange)
        return;
    if (value == u"confirm")
        m_onChange(AgentPermissionMode::confirmBefore);
    else if (value == u"trust" && trustSelectable())
        m_onChange(AgentPermissionMode::trustAuto);
}

void PermissionModeSelector::openMenu(QWidget *anchor)
{
    if (!m_state.enabled)
        return;
    QPointer<PermissionModeSelector> self(this);
    // The menu can still answer after the selector is gone, hence the guarded pointer. The anchor
    // lets the header's "more" chip open this menu while the selector itself is hidden.
    showAnchoredMenu(anchor ? anchor : this, menuEntries(), [self](const QVariant &value) {
        if (self)
            self->choose(value.toString());
    });
}

// Turns the free width into room for the label, where 0 means no label at all. An unknown width
// gives 140. Otherwise 72 is taken off first: 119 leaves 47 and gives 0, 120 gives 48, 150 gives
// 78, and 300 leaves 228, which is capped at 140.
int PermissionModeSelector::labelWidthFor(std::optional<int> available)
{
    if (!available)
        return 140;
    const int width = *available - 72;
    if (width < 48)
        return 0;
    return qMin(width, 140);
}

bool PermissionModeSelector::compactFor(int windowWidth, int labelWidth)
{
    return windowWidth < foldWidth || labelWidth == 0;
}

QSize PermissionModeSelector::sizeHint() const
{
    // Left padding, lock, gap, arrow and right padding make 52. A label 65 wide adds 65 and a gap
    // of 4, giving 121, which matches paintEvent(): text at 30, arrow from 99 to 113, then 8 of
    // padding. Change both together.
    int w = 10 + 16 + 4 + 14 + 8;
    if (!m_state.compact) {
        const QFontMetrics fm(chipFont());
        w += qMin(fm.horizontalAdvance(label()), m_state.labelWidth) + 4;
    }
    return {w, 28};
}

void PermissionModeSelector::paintEvent(QPaintEvent *)
{
    const AppPalette &pal = AppPalette::of(this);
    const QColor fg = m_state.enabled ? pal.textPrimary : pal.textTertiary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, isHovered() && m_state.enabled ? pal.surfaceHover : pal.surface);
    p.setPen(pal.border);
    p.drawPath(shape);
    // The accent marks trust in force on a usable selector; otherwise the lock takes the text
    // colour, which is the paler one while disabled.
    const QColor shield = trustEffective() && m_state.enabled ? pal.accent : fg;
    paintGlyph(p, Glyph::lock, QRectF(10, 6, 16, 16), shield);
    int x = 30;
    if (!m_state.compact) {
        p.setFont(chipFont());
        p.setPen(fg);
        // Elided to the same limit that sizeHint() applies, so the arrow placed after the text
        // stays inside the widget.
        const QString text = QFontMetrics(chipFont()).elidedText(label(), Qt::ElideRight, m_state.labelWidth);
        const int tw = QFontMetrics(chipFont()).horizontalAdvance(text);
        p.drawText(QRect(x, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += tw + 4;
    }
    paintGlyph(p, Glyph::arrowDown, QRectF(x, 7, 14, 14), fg);
    if (showsFocusRing())
        paintFocusRing(p, shape, this);
}

// ---- AgentBehaviourPanel ----

AgentBehaviourPanel::AgentBehaviourPanel(AgentSettings settings, std::function<void(AgentSettings)> onChange,
                                         bool saving, bool trustAllowed, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_onChange(std::move(onChange))
    , m_saving(saving)
    , m_trustAllowed(trustAllowed)
{
    setObjectName(QStringLiteral("agent_behaviour_panel"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("Agent 行为"), this);
    titleRow->addWidget(m_title);
    m_ring = new BusyRing(14, this);
    titleRow->addWidget(m_ring);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto *caption = new QLabel(QStringLiteral("信任档位"), this);
    m_captions << caption;
    column->addWidget(caption);

    FormDropdown::Options options;
    options.labelOf = [](const QVariant &v) { return autoModeLabel(v.toString()); };
    options.onChanged = [this](const QVariant &v) { chooseLevel(v.toString()); };
    m_level = new FormDropdown(std::move(options), this);
    m_level->setObjectName(QStringLiteral("agent_behaviour_level"));
    column->addWidget(m_level);

    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    column->addWidget(m_description);

    m_switches = new QWidget(this);
    auto *rows = new QVBoxLayout(m_switches);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    // The order is a contract: index 0 is follow-ups, 1 war reports, 2 actions, the same as in
    // `values` in rebuild() and `fields` in toggleSwitch().
    const QStringList titles{QStringLiteral("自动写入跟进（可撤销）"), QStringLiteral("自动保存战报（可撤销）"),
                             QStringLiteral("自动创建行动（可撤销）")};
    for (int i = 0; i < titles.size(); ++i) {
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(titles.at(i), m_switches);
        m_bodyLabels << name;
        auto *sub = new QLabel(QStringLiteral("执行后约 5 分钟内可在操作记录中撤销"), m_switches);
        m_captions << sub;
        texts->addWidget(name);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // Created off and without a callback; rebuild() supplies both the value and the callback.
        auto *toggle = new ToggleSwitch(false, {}, m_switches);
        m_toggles << toggle;
        row->addWidget(toggle);
        rows->addLayout(row);
    }
    column->addWidget(m_switches);
    rebuild();
}

// Replaces the whole state and redraws from it. The owner calls this after a change, since the
// panel doesn't adopt its own choices.
void AgentBehaviourPanel::setState(AgentSettings settings, bool saving, bool trustAllowed)
{
    m_settings = std::move(settings);
    m_saving = saving;
    m_trustAllowed = trustAllowed;
    rebuild();
}

QString AgentBehaviourPanel::shownLevel() const
{
    // With trust switched off by the enterprise the dropdown shows "cautious" whatever the stored
    // level is, while m_settings keeps that level.
    return m_trustAllowed ? m_settings.auto_mode : QStringLiteral("cautious");
}

QString AgentBehaviourPanel::description() const
{
    return m_description->text();
}

bool AgentBehaviourPanel::switchesShown() const
{
    // Asks for the hidden flag and not isVisible(), which would also be false whenever the panel
    // or a parent isn't on screen.
    return !m_switches->isHidden();
}

bool AgentBehaviourPanel::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // Colours follow the palette of wherever the card ends up.
    if (isThemeEvent(event))
        rebuild();
    return handled;
}

void AgentBehaviourPanel::rebuild()
{
    // Does nothing until the switch block and its three toggles exist, so an event arriving during
    // construction can't reach children that are still to be made. The constructor calls it once
    // more at its end.
    if (!m_switches || m_toggles.size() < 3)
        return;
    const AppPalette &pal = AppPalette::of(this);
    applyTextStyle(m_title, textStyle(15, QFont::DemiBold, pal.textPrimary));
    for (QLabel *l : m_bodyLabels)
        applyTextStyle(l, AppTextStyles::body(this));
    for (QLabel *l : m_captions)
        applyTextStyle(l, AppTextStyles::caption(this));
    m_ring->setVisible(m_saving);
    // The items follow the enterprise switch and are set before the value. With trust off
    // "cautious" is the only item, and shownLevel() gives just that.
    QVariantList items{QStringLiteral("cautious")};
    if (m_trustAllowed)
        items << QStringLiteral("standard") << QStringLiteral("efficient");
    m_level->setItems(items);
    m_level->setValue(shownLevel());
    m_level->setEnabledDropdown(!m_saving);
    if (!m_trustAllowed) {
        m_description->setText(trustOffNote);
        applyTextStyle(m_description, textStyle(12, QFont::Normal, pal.warning));
    } else {
        m_description->setText(levelDescription(m_settings.auto_mode));
        const bool efficient = m_settings.auto_mode == u"efficient";
        applyTextStyle(m_description, textStyle(12, QFont::Normal, efficient ? pal.warning : pal.textSecondary));
    }
    m_description->setHidden(m_description->text().isEmpty());
    // At "cautious" the switches have nothing to offer, as withAutoMode() has cleared them.
    m_switches->setHidden(!m_trustAllowed || m_settings.auto_mode == u"cautious");
    const bool values[] = {m_settings.save_followup_auto, m_settings.save_war_report_auto, m_settings.save_action_auto};
    for (int i = 0; i < m_toggles.size(); ++i) {
        m_toggles[i]->setValue(values[i]);
        // During a save the callbacks are taken away, so a click reports nothing. The next
        // rebuild() without saving installs them again.
        if (m_saving)
            m_toggles[i]->setOnChanged({});
        else
            m_toggles[i]->setOnChanged([this, i](bool) { toggleSwitch(i); });
    }
}

void AgentBehaviourPanel::chooseLevel(const QString &level)
{
    // The saving check is repeated here and does not rely on the dropdown being disabled.
    if (level.isEmpty() || m_saving || !m_onChange)
        return;
    if (!m_trustAllowed && level != u"cautious")
        return;
    // Going through withAutoMode() means that choosing "cautious" reports all three switches off
    // in the same change, so the owner never gets the level without them.
    m_onChange(m_settings.withAutoMode(level));
}

// Flips the field in a copy of the settings and ignores the value the toggle reports. With only
// follow-ups on, index 1 reports follow-ups and war reports on. `index` must be 0 to 2.
void AgentBehaviourPanel::toggleSwitch(int index)
{
    if (m_saving || !m_onChange)
        return;
    AgentSettings next = m_settings;
    bool *fields[] = {&next.save_followup_auto, &next.save_war_report_auto, &next.save_action_auto};
    *fields[index] = !*fields[index];
    m_onChange(next);
}

// ---- WorkspaceHeaderChips ----

WorkspaceHeaderChips::WorkspaceHeaderChips(State state, std::function<void(AgentPermissionMode)> onPermissionChange,
                                           std::function<void()> onPendingTap, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(state))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_pending = new ChipButton(Glyph::inbox, std::move(onPendingTap), this);
    m_pending->setObjectName(QStringLiteral("agent_pending_chip"));
    row->addWidget(m_pending);
    m_selector = new PermissionModeSelector({}, std::move(onPermissionChange), this);
    row->addWidget(m_selector);
    auto *more = new ChipButton(Glyph::moreHorizontal, {}, this);
    more->setLook(QStringLiteral("更多"), &AppPalette::textSecondary);
    // m_more is read when the chip is clicked, by which time the next line has set it. The chip
    // serves as the anchor because the selector is hidden whenever the chip is shown.
    more->setAction([this] { m_selector->openMenu(m_more); });
    m_more = more;
    row->addWidget(m_more);
    row->addStretch(1);
    setState(m_state);
}

void WorkspaceHeaderChips::setState(State state)
{
    m_state = std::move(state);
    // An unknown count is treated as 0, which keeps the neutral colour; from 1 on the chip turns
    // to the warning colour.
    const int n = m_state.pendingCount.value_or(0);
    // The cast holds because the constructor assigns m_pending a ChipButton and nothing here
    // replaces it. setLook() exists on that class, not on Clickable.
    static_cast<ChipButton *>(m_pending)
        ->setLook(pendingText(), n >= 1 ? &AppPalette::warning : &AppPalette::textSecondary);
    PermissionModeSelector::State s;
    s.level = m_state.settings.auto_mode;
    s.enabled = !m_state.saving;
    s.trustAllowed = m_state.trustAllowed;
    s.localMode = false;
    m_selector->setState(s);
    applyFold();
}

QString WorkspaceHeaderChips::pendingText() const
{
    return QStringLiteral("待确认 ") + QString::number(m_state.pendingCount.value_or(0));
}

bool WorkspaceHeaderChips::isFolded() const
{
    // Measures this row and not the window, so it folds when its own place gets narrow.
    return width() <= foldWidth;
}

void WorkspaceHeaderChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyFold();
}

// Keeps exactly one of the selector and the "more" chip shown. Both a resize and a new state end
// here.
void WorkspaceHeaderChips::applyFold()
{
    m_selector->setHidden(isFolded());
    m_more->setHidden(!isFolded());
}

// ---- LocalModeBadge ----

LocalModeBadge::LocalModeBadge(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent_model_local_badge"));
    setToolTip(QStringLiteral("本地模式"));
    setAccessibleName(QStringLiteral("本地"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LocalModeBadge::sizeHint() const
{
    const QFontMetrics fm(textStyle(11, QFont::DemiBold, {}).font);
    // Leaves 6 on the left and right and 2 above and below the text, measured in the font that
    // paintEvent() uses.
    return {fm.horizontalAdvance(QStringLiteral("本地")) + 12, fm.height() + 4};
}

void LocalModeBadge::paintEvent(QPaintEvent *)
{
    const AppPalette &pal = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(withAlpha(pal.accent, 0.1));
    p.setPen(QPen(withAlpha(pal.accent, 0.5), 1));
    p.drawRoundedRect(box, 4, 4);
    p.setFont(textStyle(11, QFont::DemiBold, {}).font);
    p.setPen(pal.accent);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("本地"));
}

// ---- the trust confirmation ----

QCoro::Task<bool> confirmTrustAutoMode(QWidget *context)
{
    PreferencesStore &prefs = PreferencesStore::instance();
    // Looked up before the context, so a remembered consent answers yes even without a visible
    // window. Without one, and with no such consent, nobody can be asked, and the answer is no.
    if (prefs.getBool(QString::fromLatin1(trustHintDismissedKey)).value_or(false))
        co_return true;
    if (!context || !context->isVisible())
        co_return false;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("agent_trust_confirm"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(DialogFrame::bodyText(
        QStringLiteral("将允许 Agent 自动执行可撤销的写入（如跟进、战报），约 5 分钟内可撤销。\n"
                       "归档、改阶段等敏感操作仍会征求确认。删除类操作 Agent 不会执行。"),
        content));
    // Shared with the checkbox callback because the tick is read after the dialog has closed, when
    // the checkbox itself may be gone.
    auto ticked = std::make_shared<bool>(false);
    // The callback has to reach a box that doesn't exist yet when the callback is made. It shares
    // this holder, which is filled right after the box is constructed.
    auto boxRef = std::make_shared<QPointer<LabeledCheckbox>>();
    auto *box = new LabeledCheckbox(false, [ticked, boxRef](bool value) {
        *ticked = value;
        if (*boxRef)
            (*boxRef)->setTicked(value);
    }, QStringLiteral("不再提示"), content);
    *boxRef = box;
    box->setObjectName(QStringLiteral("agent_trust_dont_ask"));
    column->addWidget(box);

    // Same pattern as the checkbox: the buttons are needed to build the frame, and the route
    // exists only once the frame is presented. The callbacks look it up when clicked and do
    // nothing if it is gone.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), [route] {
        if (*route)
            (*route)->finish(0);
    }, CorvanaButtonVariant::secondary);
    auto *go = new CorvanaButton(QStringLiteral("继续"), [route] {
        if (*route)
            (*route)->finish(1);
    });
    DialogFrame::Options frame;
    frame.title = QStringLiteral("切换到「信任并自动」");
    frame.content = content;
    frame.actions = {cancel, go};
    frame.onClose = [route] {
        if (*route)
            (*route)->finish(0);
    };
    *route = presentDialogFrame(context, std::move(frame));
    (*route)->setOnDismiss([route] {
        if (*route)
            (*route)->finish(0);
    });
    // The coroutine rests here until something finishes the route. The continue button finishes it
    // with 1; cancel, close and dismissal finish it with 0, so anything but an explicit consent is
    // a no.
    auto answering = (*route)->answer();
    const int code = co_await answering;
    const bool yes = code == 1;
    // The tick counts only together with consent. Ticking the box and then cancelling stores
    // nothing, and the question comes up again next time.
    if (yes && *ticked)
        PreferencesStore::instance().setBool(QString::fromLatin1(trustHintDismissedKey), true);
    co_return yes;
}

} // namespace corvana

#include "moc_autonomy_widgets.cpp"
