/*
 * Draws the clickable account entry and builds the popup that opens from it. A click reaches
 * activate(), which runs the sign-in callback when signed out and otherwise wraps a new
 * AccountMenu in an AccountMenuLayer. A clicked menu row comes back through runAfterClose(), which
 * dismisses the layer and then runs the caller's callback. The entry keeps only a guarded pointer
 * to the layer, so the pointer turns null by itself once the deferred deletion has happened.
 */
#include "app/account/account_dropdown.h"

#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kEdgeMargin = 8;

// A row that runs its action on a click and shows a hover fill.
class MenuRow : public QWidget
{
public:
    MenuRow(Glyph icon, const QString &text, std::function<void()> action, bool danger, QWidget *parent)
        : QWidget(parent)
        , m_action(std::move(action))
    {
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(10);
        // Points at a palette field instead of holding a colour, so the tile and the label both
        // look the colour up in whichever palette they are given.
        QColor AppPalette::*role = danger ? &AppPalette::danger : &AppPalette::textPrimary;
        auto *glyph = new IconTile(icon, 20, role, false, this);
        layout->addWidget(glyph);
        layout->addWidget(new StyledLabel(text, [role](const AppPalette &p) { return textStyle(14, 500, p.*role); }, this),
                          1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The hover state is read at paint time and not stored; enterEvent() and leaveEvent() only
        // have to ask for a repaint.
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppPalette::of(this).surfaceHover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The widget that took the press also gets the release, even when the pointer has moved
        // off it. The rect check lets a user cancel by dragging away, and an empty action makes
        // the row do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    std::function<void()> m_action;
};

} // namespace

AccountMenu::AccountMenu(const std::optional<QString> &userName, const std::optional<QString> &userEmail,
                         std::function<void()> onSettings, std::function<void()> onLogout, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountMenu"));
    // Here width is the class constant 260, which hides QWidget::width().
    setFixedWidth(width);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->setSpacing(4);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(8, 0, 8, 4);
    header->setSpacing(10);
    header->addWidget(new IconTile(Glyph::person, 36, &AppPalette::accent, true, this));
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    // A missing name and an empty one are treated alike: both show the placeholder.
    const QString shownName = userName && !userName->isEmpty() ? *userName : QStringLiteral("用户");
    auto *name = new StyledLabel(shownName, [](const AppPalette &p) { return textStyle(14, 600, p.textPrimary); }, this);
    name->setObjectName(QStringLiteral("accountMenuName"));
    names->addWidget(name);
    if (userEmail && !userEmail->isEmpty()) {
        auto *email = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
        email->setObjectName(QStringLiteral("accountMenuEmail"));
        // Cut with an ellipsis to the room beside the avatar.
        email->setPlainText(email->fontMetrics().elidedText(*userEmail, Qt::ElideRight, width - 90));
        email->setToolTip(*userEmail);
        names->addWidget(email);
    }
    header->addLayout(names, 1);
    layout->addLayout(header);
    layout->addWidget(new HairlineRule(this));
    layout->addWidget(item(Glyph::gear, QStringLiteral("设置"), std::move(onSettings), false, this));
    layout->addWidget(new HairlineRule(this));
    layout->addWidget(item(Glyph::logout, QStringLiteral("退出登录"), std::move(onLogout), true, this));
}

// The row belongs to parent through Qt's object tree; with a null parent the caller owns it.
QWidget *AccountMenu::item(Glyph icon, const QString &label, std::function<void()> action, bool danger,
                           QWidget *parent)
{
    return new MenuRow(icon, label, std::move(action), danger, parent);
}

void AccountMenu::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.border, 1));
    p.setBrush(palette.surfaceRaised);
    // Moving each edge in by half a pixel centres the 1 px border on whole pixels and keeps it
    // inside the widget, where it would otherwise be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

AccountMenuLayer::AccountMenuLayer(QWidget *anchor, AccountMenu *menu)
    : OverlayEntry(anchor)
    , m_anchor(anchor)
    , m_menu(menu)
{
    setObjectName(QStringLiteral("accountMenuLayer"));
    // The menu is created without a parent. From here the layer owns it, and deleting the layer
    // deletes the menu and its rows.
    m_menu->setParent(this);
    insert();
    ThemeProvider::restyleTree(this);
}

void AccountMenuLayer::relayout()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    m_menu->adjustSize();
    // Without the anchor the layer still covers the window and the menu is sized, but it stays
    // where it was.
    if (!m_anchor)
        return;
    // mapTo() requires window to be an ancestor of the anchor.
    const QRect anchor(m_anchor->mapTo(window, QPoint(0, 0)), m_anchor->size());
    // QRect::right() is the last pixel inside, hence the + 1. An anchor at x 100 with width 200
    // has right() 299, so left is 300 - 260 = 40. In a window 1000 wide the next line caps left at
    // 1000 - 8 - 260 = 732.
    int left = anchor.right() + 1 - AccountMenu::width;
    left = std::min(left, window->width() - kEdgeMargin - AccountMenu::width);
    // Applied last so that the left margin wins in a window too narrow for both: at width 200 the
    // cap gives -68, and this brings it back to 8.
    left = std::max(left, kEdgeMargin);
    m_menu->move(left, anchor.bottom() + 1);
}

void AccountMenuLayer::mousePressEvent(QMouseEvent *event)
{
    // Rows don't handle presses, so a press on one can travel up to this layer. The geometry test
    // keeps the popup open then, so that the row still gets its release.
    if (!m_menu->geometry().contains(event->position().toPoint()))
        dismiss();
}

void AccountMenuLayer::dismiss()
{
    // Hiding takes effect at once, so openLayer() reports null even though the object still exists
    // until the event loop deletes it.
    hide();
    // Must stay deferred: a row calls this from inside its own mouse handler, and a direct delete
    // would destroy that row and the std::function still running in it.
    deleteLater();
}

AccountDropdown::AccountDropdown(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("accountDropdown"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label());
}

// Replaces all the account data together. A popup that is already open keeps the name and e-mail
// it was built with.
void AccountDropdown::setAccount(bool signedIn, std::optional<QString> userName, std::optional<QString> userEmail,
                                 std::optional<QString> tenantType)
{
    m_signedIn = signedIn;
    m_userName = std::move(userName);
    m_userEmail = std::move(userEmail);
    m_tenantType = std::move(tenantType);
    setAccessibleName(label());
    // The label differs between the two states and sizeHint() depends on it, so the layout has to
    // ask again.
    updateGeometry();
    update();
}

QString AccountDropdown::label() const
{
    return m_signedIn ? QStringLiteral("账户") : QStringLiteral("登录账户");
}

QSize AccountDropdown::sizeHint() const
{
    // paintEvent() starts the text at x 32 and gives it width() - 36. At this hint a label w px
    // wide gets 40 + w - 36 = w + 4 px, so the constants in both places must change together.
    return QSize(40 + fontMetrics().horizontalAdvance(label()), 36);
}

void AccountDropdown::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surfaceHover);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Centred vertically: at the hinted height of 36 the icon starts at y (36 - 18) / 2 = 9. It
    // ends at x 26, 6 px before the text.
    const QRectF iconRect(8, (height() - 18) / 2.0, 18, 18);
    paintGlyph(p, Glyph::person, iconRect, palette.textSecondary);
    const TextStyle style = textStyle(13, 500, palette.textSecondary);
    p.setFont(style.font);
    p.setPen(style.color);
    p.drawText(QRectF(32, 0, width() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
}

void AccountDropdown::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void AccountDropdown::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void AccountDropdown::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void AccountDropdown::activate()
{
    // The popup is reachable only when signed in; a missing sign-in callback makes the click do
    // nothing.
    if (!m_signedIn) {
        if (m_options.onSignIn)
            m_options.onSignIn();
        return;
    }
    openMenu();
}

void AccountDropdown::openMenu()
{
    // activate() is public and may be called while the popup is showing; this prevents a second
    // layer on top of the first.
    if (openLayer())
        return;
    // The callbacks are looked up in m_options when a row is clicked, not copied into the menu.
    auto *menu = new AccountMenu(
        m_userName, m_userEmail, [this] { runAfterClose(m_options.onSettings); },
        [this] { runAfterClose(m_options.onLogout); });
    m_layer = new AccountMenuLayer(this, menu);
}

void AccountDropdown::runAfterClose(const std::function<void()> &action)
{
    // Tests the pointer and not openLayer(), so a layer that exists but isn't visible is dismissed
    // as well.
    if (m_layer)
        m_layer->dismiss();
    if (action)
        action();
}

} // namespace corvana

#include "moc_account_dropdown.cpp"
