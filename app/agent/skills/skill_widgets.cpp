/*
 * Builds and paints the cards, pills, chips and group selector of the skill screens, and runs a
 * market install together with its toasts. The cards are filled once from plain data and report
 * clicks through the callbacks they are given, so a changed skill is shown by building a new card.
 * Colours are looked up in the palette when a widget paints, not stored. For the painted widgets,
 * the sums in sizeHint and the offsets in paintEvent describe the same layout and have to be
 * changed together.
 */
#include "app/agent/skills/skill_widgets.h"

#include "app/agent/skills/skill_command_prompt.h"
#include "app/agent/skills/skill_installer.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Half of each height is also the corner radius when painting, which gives pills and chips fully
// round ends.
constexpr int kPillHeight = 20;
constexpr int kChipHeight = 28;

// Used for both measuring and painting, so the width in the size hint fits the text that is drawn.
// The colour is left empty because only the font is taken.
QFont pillFont()
{
    return textStyle(11, 500, {}).font;
}

// The role is a pointer to a palette field, so the colour comes from the palette passed to the
// function and is not fixed when the label is made. The label has no parent until a card's layout
// adopts it.
StyledLabel *skillCardText(const QString &text, int size, int weight, QColor AppPalette::*role)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); });
}

// A card's description: up to three wrapped lines.
StyledLabel *skillCardDescription(const QString &text)
{
    auto *description = skillCardText(text, 13, 400, &AppPalette::textSecondary);
    description->setObjectName(QStringLiteral("skillCardDescription"));
    description->setWordWrap(true);
    description->setLineHeight(1.4);
    description->setMaxLines(3);
    return description;
}

} // namespace

// The values go in by position, so their order must follow the fields of SkillCardItem; two
// neighbouring strings swapped by mistake would still compile.
SkillCardItem SkillCardItem::fromLocal(const LocalSkill &skill)
{
    return {skill.id,     skill.name,    skill.description, skill.icon,
            skill.source, skill.enabled, skill.files,       skill.group};
}

// Missing texts become empty and a missing "enabled" counts as off. Files and group are not set,
// so a cloud item carries neither. The fixed source "cloud" is what skillSourceLabel turns into
// "云端".
SkillCardItem SkillCardItem::fromCloud(const Json &skill)
{
    SkillCardItem item;
    item.id = json::stringAt(skill, "id").value_or(QString());
    item.name = json::stringAt(skill, "name").value_or(QString());
    item.description = json::stringAt(skill, "description").value_or(QString());
    item.icon = QStringLiteral("⚡");
    item.source = QStringLiteral("cloud");
    item.enabled = json::boolAt(skill, "enabled").value_or(false);
    return item;
}

QString skillSourceLabel(const QString &source)
{
    if (source == u"cloud")
        return QStringLiteral("云端");
    if (source == u"marketplace")
        return QStringLiteral("市场");
    // Any other source, an empty or unknown one included, is labelled as local.
    return QStringLiteral("本地");
}

// An empty `onTap` makes the pill a plain tag that does not react to hovering. The text doubles as
// the accessible name.
SkillPill::SkillPill(QString text, QColor AppPalette::*tint, bool withGlobe, std::function<void()> onTap,
                     QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_text(std::move(text))
    , m_tint(tint)
    , m_globe(withGlobe)
{
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SkillPill::tint() const
{
    return AppPalette::of(this).*m_tint;
}

QSize SkillPill::sizeHint() const
{
    const QFontMetrics metrics(pillFont());
    // 16 is the padding of 8 on each side, and 14 is the 12 wide globe plus a gap of 2. A text 60
    // wide gives 76, or 90 with the globe; painting then starts the text at 22 and leaves 90 - 22
    // - 8 = 60 for it.
    return {metrics.horizontalAdvance(m_text) + 16 + (m_globe ? 14 : 0), kPillHeight};
}

void SkillPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = tint();
    // The half-pixel inset centres the 1 wide outline on whole pixels and keeps it inside the
    // widget; without it the border would be blurred and cut at the edges.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(colour, 0.35), 1));
    painter.setBrush(withAlpha(colour, isHovered() && hasAction() ? 0.22 : 0.12));
    painter.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    qreal left = 8;
    if (m_globe) {
        paintGlyph(painter, Glyph::globe, QRectF(left, (height() - 12) / 2.0, 12, 12), colour);
        left += 14;
    }
    painter.setFont(pillFont());
    painter.setPen(colour);
    painter.drawText(QRectF(left, 0, width() - left - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

SkillPill *makeWebKeyBadge(std::function<void()> onTap, QWidget *parent)
{
    auto *badge = new SkillPill(QStringLiteral("需联网 Key"), &AppPalette::info, true, std::move(onTap), parent);
    badge->setObjectName(QStringLiteral("skillWebKeyBadge"));
    badge->setToolTip(QStringLiteral("需要先配置联网搜索（Tavily）API Key，才能按技能方法论执行"));
    return badge;
}

SkillPill *makeLocalOnlyBadge(QWidget *parent)
{
    auto *badge = new SkillPill(QStringLiteral("仅本机模式生效"), &AppPalette::warning, false, {}, parent);
    badge->setObjectName(QStringLiteral("skillLocalOnlyBadge"));
    return badge;
}

StyledLabel *makeManagerOnlyNote(const QString &text, QWidget *parent)
{
    auto *note = new StyledLabel(text, [](const AppPalette &p) { return textStyle(12, 400, p.textTertiary); }, parent);
    note->setObjectName(QStringLiteral("skillManagerOnlyNote"));
    return note;
}

// `head` leaves the bracket 「 open and each branch closes it. With the name "翻译" and the command
// "translate", the device text reads "已安装并启用「翻译」，对话输入 /translate 即可使用"; otherwise the toast says
// that the skill works only in local mode.
void showMarketInstalledToast(QWidget *context, const QString &entryName, const QString &command, bool onDevice)
{
    ToastOptions options;
    options.duration = std::chrono::seconds(4);
    options.type = CorvanaToastType::success;
    const QString head = QStringLiteral("已安装并启用「") + entryName;
    showToast(context,
              onDevice ? head + QStringLiteral("」，对话输入 /") + command + QStringLiteral(" 即可使用")
                       : head + QStringLiteral("」——仅在本机直连模式的对话里生效"),
              std::move(options));
}

// True means that the skill was installed and the success toast was shown. False covers a failure,
// but also an install that ended after the screen was gone, so it does not prove that nothing was
// installed.
QCoro::Task<bool> installMarketSkillOn(QWidget *screen, MarketSkill entry, std::function<void(std::exception_ptr)> logFailure)
{
    // The screen may be destroyed while the install is awaited, so after the co_await it is
    // reached only through this pointer.
    QPointer<QWidget> self(screen);
    auto installing = installMarketEntryCaught(entry, skillCommandPromptFor(screen));
    const MarketInstallOutcome outcome = co_await installing;
    if (outcome.failure) {
        // Called whether or not the screen still exists, so the callback must not be empty and
        // must not rely on the screen.
        logFailure(outcome.failure);
        if (self)
            showErrorToast(self, QStringLiteral("安装失败：") + userMessageForError(outcome.failure));
        co_return false;
    }
    // An outcome with neither a failure nor a skill ends quietly, without a toast.
    if (!self || !outcome.skill)
        co_return false;
    showMarketInstalledToast(self, entry.name, outcome.skill->command, shouldUseLocalAgent());
    co_return true;
}

QWidget *makeSkillTagChip(const QString &text, QWidget *parent)
{
    auto *chip = new SkillPill(text, &AppPalette::textSecondary, false, {}, parent);
    chip->setObjectName(QStringLiteral("skillTagChip"));
    return chip;
}

SkillGroupSelector::SkillGroupSelector(QString current, QStringList groups,
                                       std::function<void(const QString &)> onChoose, QWidget *parent)
    : Clickable({}, parent)
    , m_current(std::move(current))
    , m_groups(std::move(groups))
    , m_onChoose(std::move(onChoose))
{
    setObjectName(QStringLiteral("skillGroupSelector"));
    setAccessibleName(QStringLiteral("分组"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The action is set here and not passed to the base because it uses members that do not exist
    // yet when the base is built. The menu is put together on each click, so the tick follows the
    // current group, while the list of groups stays as given to the constructor.
    setAction([this] {
        QList<MenuEntry> entries;
        MenuEntry none;
        // The empty value stands for "no group" and reaches `m_onChoose` as an empty string.
        none.value = QString();
        none.label = QStringLiteral("未分组");
        none.ticked = m_current.isEmpty();
        entries.append(none);
        for (const QString &group : std::as_const(m_groups)) {
            MenuEntry entry;
            entry.value = group;
            entry.label = group;
            entry.ticked = group == m_current;
            entries.append(entry);
        }
        // The selector can be destroyed while its menu is open; a choice made after that is
        // ignored.
        QPointer<SkillGroupSelector> self(this);
        showAnchoredMenu(this, entries, [self](const QVariant &value) {
            if (self)
                self->choose(value.toString());
        });
    });
}

// The width depends on the text, so the layout is told as well as the painting. The callback is
// not run here, which lets a caller set the group without reporting it as a choice.
void SkillGroupSelector::setCurrent(const QString &group)
{
    m_current = group;
    updateGeometry();
    update();
}

QString SkillGroupSelector::shownText() const
{
    return m_current.isEmpty() ? QStringLiteral("未分组") : m_current;
}

// The new group is shown before the callback runs and without waiting for its result. Picking the
// group that is already ticked runs the callback too.
void SkillGroupSelector::choose(const QString &group)
{
    setCurrent(group);
    if (m_onChoose)
        m_onChoose(group);
}

QSize SkillGroupSelector::sizeHint() const
{
    const QFontMetrics metrics(textStyle(12, 500, {}).font);
    // A text 40 wide gives 96. Painting then puts the text from 28, after the folder glyph, to 74,
    // and the arrow at 76, so the two do not touch.
    return {metrics.horizontalAdvance(shownText()) + 56, 26};
}

void SkillGroupSelector::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(isHovered() ? p.borderStrong : p.border, 1));
    painter.setBrush(p.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    paintGlyph(painter, Glyph::folder, QRectF(8, (height() - 14) / 2.0, 14, 14), p.textSecondary);
    painter.setFont(textStyle(12, 500, {}).font);
    painter.setPen(p.textPrimary);
    painter.drawText(QRectF(28, 0, width() - 50, height()), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    paintGlyph(painter, Glyph::arrowDown, QRectF(width() - 20, (height() - 12) / 2.0, 12, 12), p.textSecondary);
    if (showsFocusRing()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()), 6, 6);
        paintFocusRing(painter, ring, this);
    }
}

SkillFilterChip::SkillFilterChip(QString label, bool selected, std::function<void()> onTap,
                                 std::function<void()> onLongPress, std::function<void()> onSecondary,
                                 QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_selected(selected)
    , m_onTap(std::move(onTap))
    , m_onLongPress(std::move(onLongPress))
    , m_onSecondary(std::move(onSecondary))
    , m_timer(new QTimer(this))
{
    setAccessibleName(m_label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer->setSingleShot(true);
    m_timer->setInterval(longPressMs);
    // `m_longFired` links the three steps of a press: the press clears it, this timer sets it, and
    // the release reads it to tell a tap from a long press.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_longFired = true;
        if (m_onLongPress)
            m_onLongPress();
    });
}

QSize SkillFilterChip::sizeHint() const
{
    // Measured at one weight for both states, so selecting a chip does not change its width. The
    // padding of 28 leaves room for the heavier 700 used when it is selected.
    const QFontMetrics metrics(textStyle(13, 600, {}).font);
    return {metrics.horizontalAdvance(m_label) + 28, kChipHeight};
}

void SkillFilterChip::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_selected ? withAlpha(p.accent, 0.5) : p.border, 1));
    painter.setBrush(m_selected ? p.accentTint : p.surface);
    painter.drawRoundedRect(chip, kChipHeight / 2.0, kChipHeight / 2.0);
    painter.setFont(textStyle(13, m_selected ? 700 : 400, {}).font);
    painter.setPen(m_selected ? p.accent : p.textSecondary);
    painter.drawText(chip, Qt::AlignCenter, m_label);
}

void SkillFilterChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // The secondary action runs on the press itself, not on the release. The event is accepted
        // even without a callback, so a right click does not pass on to the parent.
        if (m_onSecondary)
            m_onSecondary();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_longFired = false;
        // Without a long-press callback the timer never starts, so a press held for any length
        // still ends as a tap.
        if (m_onLongPress)
            m_timer->start();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SkillFilterChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Stopped first, so a short press cannot turn into a long one after the button is up.
    // Releasing outside the chip cancels the tap.
    m_timer->stop();
    event->accept();
    // A press held into a long press is not also a tap.
    if (!m_longFired && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    m_longFired = false;
}

void SkillCardFrame::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(isHovered() ? withAlpha(p.accent, 0.6) : p.border, 1));
    painter.setBrush(p.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The click on the card as a whole goes to the base class as `onOpen`; the switch has its own
// callback. The id is part of the object name, so each card can be found by it.
InstalledSkillCard::InstalledSkillCard(const SkillCardItem &item, bool mayManage, std::function<void(bool)> onToggle,
                                       std::function<void()> onOpen, bool showLocalOnly, QWidget *parent)
    : SkillCardFrame(std::move(onOpen), parent)
    , m_id(item.id)
{
    setObjectName(QStringLiteral("installedSkillCard_") + item.id);
    setAccessibleName(item.name);
    setFixedHeight(cardHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(skillCardText(item.icon, 28, 400, &AppPalette::textPrimary), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *name = skillCardText(item.name, 15, 700, &AppPalette::textPrimary);
    // The name is held to one line and the description to three, which lets the text fit a card of
    // fixed height.
    name->setMaxLines(1);
    name->setObjectName(QStringLiteral("skillCardName"));
    titleRow->addWidget(name, 1);
    titleRow->addWidget(makeSkillTagChip(skillSourceLabel(item.source)));
    if (showLocalOnly) {
        m_localOnly = makeLocalOnlyBadge();
        titleRow->addWidget(m_localOnly);
    }
    column->addLayout(titleRow);
    column->addWidget(skillCardDescription(item.description.isEmpty() ? QStringLiteral("（无描述）") : item.description));
    column->addStretch();
    // Only here do the widgets in `column` and `titleRow` get the card as their parent, because
    // `row` is the layout installed on it. Until then they have no owner.
    row->addLayout(column, 1);

    // The card never moves the switch itself: the page reloads after the action.
    m_toggle = new ToggleSwitch(item.enabled);
    m_toggle->setObjectName(QStringLiteral("skillCardToggle"));
    // Without the right to manage, the switch shows the state but has no callback to run.
    if (mayManage && onToggle)
        m_toggle->setOnChanged(std::move(onToggle));
    row->addWidget(m_toggle, 0, Qt::AlignTop);
}

// `in` is read throughout the body after the base has been built from it, so its callbacks are
// copied and not moved; moving `onOpen` or another field out early would leave later lines with an
// empty value.
MarketSkillCard::MarketSkillCard(Inputs in, QWidget *parent)
    : SkillCardFrame(in.onOpen, parent)
    , m_id(in.entry.id)
{
    setObjectName(QStringLiteral("marketSkillCard_") + in.entry.id);
    setAccessibleName(in.entry.name);
    setFixedHeight(cardHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new GradientSkillIcon(in.entry.icon, 26));
    auto *name = skillCardText(in.entry.name, 15, 700, &AppPalette::textPrimary);
    name->setMaxLines(1);
    name->setObjectName(QStringLiteral("skillCardName"));
    // Normally the name takes the spare width and pushes the tags to the right. With the
    // local-only badge it gets no stretch, and the stretch added at the end takes the space
    // instead, so the tags sit right after the name.
    title->addWidget(name, in.cloudAgent ? 0 : 1);
    title->addWidget(makeSkillTagChip(in.entry.category));
    if (in.needsWeb) {
        m_webKey = makeWebKeyBadge(in.onWebKey);
        title->addWidget(m_webKey);
    }
    if (in.cloudAgent) {
        m_localOnly = makeLocalOnlyBadge();
        title->addWidget(m_localOnly);
        title->addStretch();
    }
    column->addLayout(title);

    column->addWidget(skillCardDescription(in.entry.description));
    column->addStretch();

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(skillCardText(QStringLiteral("/") + in.entry.command, 12, 400, &AppPalette::textTertiary));
    bottom->addStretch();
    // Exactly one of three endings is shown, and being installed is tested first: a user without
    // management rights sees "已安装" for an installed skill and the note only for one that is not.
    // `m_install` is set in the middle case alone.
    if (in.installed) {
        bottom->addWidget(new GlyphMark(Glyph::checkCircle, 14, [](const AppPalette &p) { return p.success; }));
        auto *done = skillCardText(QStringLiteral("已安装"), 12, 500, &AppPalette::success);
        done->setObjectName(QStringLiteral("skillInstalledMark"));
        bottom->addWidget(done);
    } else if (in.mayManage) {
        m_install = new CorvanaButton(QStringLiteral("安装"), in.onInstall, CorvanaButtonVariant::primary,
                                      CorvanaButtonSize::small);
        m_install->setObjectName(QStringLiteral("marketInstall_") + in.entry.id);
        bottom->addWidget(m_install);
    } else {
        bottom->addWidget(makeManagerOnlyNote(QStringLiteral("仅所有者 / 管理员可安装")));
    }
    column->addLayout(bottom);
}

GradientSkillIcon::GradientSkillIcon(QString icon, int size, QWidget *parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
{
    // The extra 10 leaves a margin of 5 on each side of the icon. The size itself is not stored,
    // so painting works back from the height: 26 gives a 36 square and a font of 36 - 14 = 22.
    setFixedSize(size + 10, size + 10);
}

void GradientSkillIcon::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from left to right over the current width, from the accent colour to violet, both at a
    // quarter opacity so that the card's surface shows through.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, withAlpha(p.accent, 0.25));
    gradient.setColorAt(1, withAlpha(p.violet, 0.25));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    QFont font = textStyle(height() - 14, 400, {}).font;
    painter.setFont(font);
    painter.setPen(p.textPrimary);
    painter.drawText(rect(), Qt::AlignCenter, m_icon);
}

} // namespace corvana

#include "moc_skill_widgets.cpp"
