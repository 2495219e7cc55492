/*
 * Paints and wires the strip along the top of the main window and the rows of its sidebar. State
 * set from outside is stored and drawn by the next paintEvent(), which looks up the palette
 * afresh, so no colour is cached here. Taps leave through callbacks given at construction, except
 * on the theme switch, which toggles the provider itself. MainTitleBar hands account, space and
 * unread state down to its child controls.
 */
#include "app/shell/main_window_chrome.h"

#include "app/account/account_dropdown.h"

#include "app/shell/window_drag_area.h"
#include "app/shell/window_manager.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/window_dot_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {

QFont pixelFont(int size, int weight)
{
    return textStyle(size, weight, QColor()).font;
}

// The accent ring of a focused control along its rounded box.
void paintRing(QPainter &painter, const Clickable *control, const QRectF &box, qreal radius)
{
    // Each paintEvent() of the controls calls this last, so the ring lies over background and
    // content instead of under them.
    if (!control->showsFocusRing())
        return;
    QPainterPath ring;
    ring.addRoundedRect(box, radius, radius);
    Clickable::paintFocusRing(painter, ring, control);
}

} // namespace

ShellIconButton::ShellIconButton(Glyph icon, QString tooltip, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_icon(icon)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(32, 32);
}

void ShellIconButton::setDotVisible(bool on)
{
    if (m_dot == on)
        return;
    m_dot = on;
    update();
}

void ShellIconButton::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.surfaceHover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
    paintGlyph(painter, m_icon, QRectF(7, 7, 18, 18), isHovered() ? p.textPrimary : p.textSecondary);
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.danger);
        // The 18-pixel glyph spans 7 to 25 both ways; the dot, at x 20 to 26 and y 6 to 12, sits
        // on its upper right corner and is painted after it to stay visible.
        painter.drawEllipse(QRectF(20, 6, 6, 6));
    }
    paintRing(painter, this, QRectF(rect()).adjusted(2, 2, -2, -2), 6);
}

SidebarEntry::SidebarEntry(Glyph icon, QString label, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_icon(icon)
    , m_label(std::move(label))
{
    setAccessibleName(m_label);
    setFixedHeight(38);
}

void SidebarEntry::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    update();
}

void SidebarEntry::setBadgeCount(int count)
{
    if (m_badge == count)
        return;
    m_badge = count;
    update();
}

QString SidebarEntry::badgeText() const
{
    // Zero and negative counts give an empty text, which is what makes paintEvent() leave the pill
    // out; m_badge itself keeps the count as given.
    return m_badge >= 1 ? QString::number(m_badge) : QString();
}

void SidebarEntry::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    if (m_selected || isHovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? withAlpha(p.accent, 0.12) : withAlpha(p.surfaceHover, 0.6));
        painter.drawRoundedRect(box, 6, 6);
    }
    paintGlyph(painter, m_icon, QRectF(12, box.center().y() - 9, 18, 18), m_selected ? p.accent : p.textSecondary);
    painter.setFont(pixelFont(13, m_selected ? 600 : 400));
    painter.setPen(m_selected ? p.textPrimary : p.textSecondary);
    // The label leaves 40 pixels free at both ends, on the left for the icon and on the right for
    // the pill. In a 164-pixel row it gets x 40 to 124.
    painter.drawText(QRectF(40, box.top(), box.width() - 80, box.height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const QFont font = pixelFont(10, 600);
        const int textWidth = QFontMetrics(font).horizontalAdvance(badge);
        // At least 18 wide, so a single digit gets a nearly round pill. Longer numbers grow it to
        // the left, as its right edge stays 10 pixels inside the row: text 14 wide gives a pill of
        // 24, which in a 164-pixel row spans 130 to 154.
        const qreal w = std::max<qreal>(18, textWidth + 10);
        const QRectF pill(box.right() - 10 - w, box.center().y() - 8, w, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.danger);
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(QColor(Qt::white));
        painter.setFont(font);
        painter.drawText(pill, Qt::AlignCenter, badge);
    }
    paintRing(painter, this, box.adjusted(1, 1, -1, -1), 6);
}

ThemeSwitchButton::ThemeSwitchButton(QWidget *parent)
    : Clickable({}, parent)
{
    setObjectName(QStringLiteral("themeSwitch"));
    setFixedHeight(36);
    setAction([this] {
        // The provider is looked up first, so a tap without one does nothing.
        if (ThemeProvider::find(this))
            ThemeProvider::of(this).toggle();
    });
}

QString ThemeSwitchButton::label() const
{
    return AppPalette::of(this).isDark ? QStringLiteral("极光白") : QStringLiteral("深空蓝");
}

bool ThemeSwitchButton::event(QEvent *event)
{
    // Tooltip and accessible name are stored strings that would go stale when the theme turns,
    // unlike label(), which is worked out on each call. The event is still passed on, so the base
    // class sees it too.
    if (isThemeEvent(event)) {
        const QString target = label();
        setToolTip(QStringLiteral("切换到") + target);
        setAccessibleName(QStringLiteral("切换到") + target);
        update();
    }
    return Clickable::event(event);
}

void ThemeSwitchButton::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    paintGlyph(painter, p.isDark ? Glyph::sun : Glyph::moon, QRectF(12, height() / 2.0 - 8, 16, 16),
                   p.textSecondary);
    painter.setPen(p.textSecondary);
    painter.setFont(pixelFont(12, 500));
    painter.drawText(QRectF(36, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
    paintRing(painter, this, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
}

SpaceChip::SpaceChip(std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
{
    setObjectName(QStringLiteral("spaceChip"));
    setFixedHeight(24);
}

void SpaceChip::setSpaceName(const std::optional<QString> &name)
{
    m_name = name;
    setAccessibleName(text());
    // sizeHint() depends on the name, so the layout has to be told as well; update() alone would
    // paint a longer name into the old width.
    updateGeometry();
    update();
}

QString SpaceChip::text() const
{
    // A missing and an empty name are treated alike: both show the placeholder.
    return m_name && !m_name->isEmpty() ? *m_name : QStringLiteral("未选择空间");
}

QSize SpaceChip::sizeHint() const
{
    // The 48 covers what paintEvent() puts around the text: 24 before it for the icon, 18 after it
    // for the arrow, and 6 to spare. Text 60 wide gives a chip of 108, whose text box is 108 - 42
    // = 66. Change these offsets together.
    return {QFontMetrics(pixelFont(11, 400)).horizontalAdvance(text()) + 48, 24};
}

void SpaceChip::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(p.accent, 0.10));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    paintGlyph(painter, Glyph::workspaces, QRectF(6, 5, 14, 14), p.accent);
    painter.setPen(p.accent);
    painter.setFont(pixelFont(11, 400));
    painter.drawText(QRectF(24, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    paintGlyph(painter, Glyph::arrowDown, QRectF(width() - 16, 6, 12, 12), p.accent);
    paintRing(painter, this, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
}

MainTitleBar::MainTitleBar(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(40);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the border line that paintEvent() draws in the
    // last pixel row.
    row->setContentsMargins(10, 0, 0, 1); // the dots' glow margin makes up the rest
    row->setSpacing(0);

    // Closing goes the window's own way: to the tray when there is one, else minimised.
    auto &wm = WindowManager::instance();
    // Capturing wm by reference binds to the WindowManager instance itself, not to this local
    // name, so the callbacks still work after the constructor has returned.
    m_dots = {WindowDotButton::closeToTray([&wm] { wm.close(); }, this),
              WindowDotButton::minimize([&wm] { wm.minimize(); }, this),
              WindowDotButton::maximizeRestore([] { WindowDragArea::toggleMaximized(); }, this)};
    for (WindowDotButton *dot : std::as_const(m_dots))
        row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    auto *name = new StyledLabel(QStringLiteral("澜序"), [](const AppPalette &p) { return textStyle(13, 600, p.accent); });
    name->setObjectName(QStringLiteral("productName"));
    auto *nameArea = new WindowDragArea(name, this);
    row->addWidget(nameArea);
    row->addSpacing(12);

    m_chip = new SpaceChip(m_actions.onSpace, this);
    // Hidden until setAccount() reports a login; a name set before that is kept and shows with it.
    m_chip->setVisible(false);
    row->addWidget(m_chip, 0, Qt::AlignVCenter);

    // The only item with a stretch factor: it takes up the free width and so pushes what follows
    // to the right edge.
    row->addWidget(new WindowDragArea(nullptr, this), 1);

    m_feedback = new ShellIconButton(Glyph::chat, QStringLiteral("问题反馈"), m_actions.onFeedback, this);
    row->addWidget(m_feedback, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    m_bell = new ShellIconButton(Glyph::bell, QStringLiteral("通知中心"), m_actions.onBell, this);
    row->addWidget(m_bell, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    AccountDropdown::Options accountOptions;
    // These go through m_actions at call time, while the buttons above got their own copies at
    // construction. The three must be set, as calling an empty std::function throws.
    accountOptions.onSignIn = [this] { m_actions.onLogin(); };
    accountOptions.onSettings = [this] { m_actions.onSettings(); };
    accountOptions.onLogout = [this] { m_actions.onLogout(); };
    auto *account = new AccountDropdown(std::move(accountOptions), this);
    account->setObjectName(QStringLiteral("accountMenu"));
    m_account = account;
    row->addWidget(account, 0, Qt::AlignVCenter);
    row->addSpacing(8);
}

void MainTitleBar::setAccount(bool on, const std::optional<QString> &userName, const std::optional<QString> &userEmail,
                             const std::optional<QString> &tenantType)
{
    m_loggedIn = on;
    m_chip->setVisible(on);
    m_account->setAccount(on, userName, userEmail, tenantType);
}

void MainTitleBar::setSpaceName(const std::optional<QString> &name)
{
    m_chip->setSpaceName(name);
}

void MainTitleBar::setUnreadDot(bool on)
{
    m_bell->setDotVisible(on);
}

void MainTitleBar::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), p.surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), p.border);
}

} // namespace corvana

#include "moc_main_window_chrome.cpp"
