/*
 * Implements a dropdown field and the menu it opens, which other widgets can open through
 * showAnchoredMenu(). FormDropdown::open() turns the items into menu rows and creates an
 * AnchoredMenu, whose callbacks lead back to pick() and to a repaint. A pick is only reported,
 * through changed() and onChanged; the field shows it after the owner calls setValue(). The menu
 * is a child of the window and covers it whole, so it receives the clicks beside its list, and it
 * deletes itself after closing. Field and menu can each be destroyed first, so they check for each
 * other before use.
 */
#include "app/ui_kit/form_dropdown.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/feedback_strip.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace corvana {

namespace {
constexpr int kHeight = 44;
constexpr int kPadH = 16;
constexpr int kRowH = 40;
constexpr int kListPad = 4;
constexpr int kListMaxH = 280;
constexpr int kListEdge = 8; // kept free between a list and the window's edge
} // namespace

FormDropdown::FormDropdown(Options options, QWidget *parent)
    : Clickable({}, parent)
    , m_options(std::move(options))
{
    setAction([this] { toggle(); });
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sends the initial state through the setter, which also fills the accessible name.
    setEnabledDropdown(m_options.enabled);
}

FormDropdown::~FormDropdown()
{
    // Disposal closes the list without a repaint.
    m_disposing = true;
    // The menu belongs to the window and would outlive this field. Its destructor calls onClosed
    // while the guarded pointer to the field is still set, so m_disposing is what prevents the
    // repaint.
    if (m_popup)
        delete m_popup.data();
}

QString FormDropdown::labelFor(const QVariant &item) const
{
    return m_options.labelOf ? m_options.labelOf(item) : item.toString();
}

QString FormDropdown::shownText() const
{
    // An invalid QVariant stands for "nothing chosen" throughout this class.
    if (m_options.value.isValid())
        return labelFor(m_options.value);
    return m_options.placeholder.isEmpty() ? QStringLiteral("请选择...") : m_options.placeholder;
}

void FormDropdown::setItems(QVariantList items)
{
    // A menu that is already open keeps the rows it was built with; the new items show at the next
    // open().
    m_options.items = std::move(items);
    update();
}

void FormDropdown::setValue(const QVariant &value)
{
    // Reports nothing, so an owner can call this from its changed() handler without starting a
    // loop.
    m_options.value = value;
    setAccessibleName(shownText());
    update();
}

void FormDropdown::setEnabledDropdown(bool enabled)
{
    m_options.enabled = enabled;
    setAccessibleName(shownText());
    // A field that gets disabled must not leave a menu behind from which a value could still be
    // picked.
    if (!enabled)
        close();
    refreshInteraction(false);
}

QColor FormDropdown::textColor() const
{
    const AppPalette &p = AppPalette::of(this);
    if (!m_options.value.isValid())
        return p.textTertiary;
    return m_options.enabled ? p.textPrimary : withAlpha(p.textTertiary, 0.6);
}

QColor FormDropdown::arrowColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return m_options.enabled ? p.textTertiary : withAlpha(p.textTertiary, 0.5);
}

QRect FormDropdown::clearIconRect() const
{
    if (!m_options.clearable || !m_options.value.isValid())
        return {};
    // Counted from the right: padding 16, arrow 20, gap 4, cross 16. In a field 216 wide the cross
    // starts at 160 and the arrow at 180.
    return QRect(width() - kPadH - 20 - 4 - 16, (height() - 16) / 2, 16, 16);
}

QSize FormDropdown::sizeHint() const
{
    return {216, kHeight};
}

QSize FormDropdown::minimumSizeHint() const
{
    return {120, kHeight};
}

void FormDropdown::open()
{
    // With no items there is nothing to show, so the field stays closed.
    if (!m_options.enabled || isOpen() || m_options.items.isEmpty())
        return;
    QList<MenuEntry> entries;
    entries.reserve(m_options.items.size());
    for (const QVariant &item : std::as_const(m_options.items)) {
        MenuEntry entry;
        entry.value = item;
        entry.label = labelFor(item);
        // Without an itemEnabled function each item can be picked.
        entry.enabled = !m_options.itemEnabled || m_options.itemEnabled(item);
        entry.ticked = m_options.value.isValid() && item == m_options.value;
        entries.append(std::move(entry));
    }
    // The callbacks are kept by the menu and may run after the field is gone, so they hold a
    // guarded pointer instead of this.
    QPointer<FormDropdown> self(this);
    m_popup = new AnchoredMenu(
        this, std::move(entries), [self](const QVariant &item) {
            if (self)
                self->pick(item);
        },
        [self] {
            // Every way the menu closes clears the open look.
            if (self && !self->m_disposing)
                self->update();
        });
    update();
}

void FormDropdown::close()
{
    if (m_popup)
        m_popup->closeMenu();
    if (!m_disposing)
        update();
}

void FormDropdown::toggle()
{
    if (isOpen())
        close();
    else
        open();
}

void FormDropdown::pick(const QVariant &item)
{
    // The owner's handlers run inside report() and may destroy this field, for instance by
    // rebuilding the form. After that only the local pointer may be looked at.
    QPointer<FormDropdown> self(this);
    report(item);
    if (self)
        close();
}

void FormDropdown::report(const QVariant &value)
{
    Q_EMIT changed(value);
    if (m_options.onChanged)
        m_options.onChanged(value);
}

void FormDropdown::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_options.enabled)
        return;
    if (clearIconRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
        report(QVariant());
        return;
    }
    toggle();
}

void FormDropdown::keyPressEvent(QKeyEvent *event)
{
    // Alt+Down only opens and does not toggle; with the menu already open, open() returns at once.
    if (m_options.enabled && event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        open();
        return;
    }
    Clickable::keyPressEvent(event);
}

void FormDropdown::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    const bool active = isOpen() && m_options.enabled;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    // Only the upper corners are rounded; the lower ones stay square to meet the line along the
    // bottom.
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + 8);
    path.quadTo(r.left(), r.top(), r.left() + 8, r.top());
    path.lineTo(r.right() - 8, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + 8);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    painter.fillPath(path, active ? p.surfaceRaised : p.surfaceHover);
    // An open field or one with a focus ring gets a 2-pixel accent line, otherwise a 1-pixel
    // border. It grows upwards, so the field keeps its size.
    const int bw = active || showsFocusRing() ? 2 : 1;
    painter.fillRect(QRectF(0, height() - bw, width(), bw), bw == 2 ? p.accent : p.borderStrong);

    const QRectF arrow(width() - kPadH - 20, (height() - 20) / 2.0, 20, 20);
    paintGlyph(painter, isOpen() ? Glyph::arrowUp : Glyph::arrowDown, arrow, arrowColor());
    // The text ends left of whatever comes first from the left: at width 216 it ends at 176 beside
    // the arrow, or at 156 when the cross is shown.
    qreal right = arrow.left() - 4;
    const QRect clear = clearIconRect();
    if (!clear.isNull()) {
        paintGlyph(painter, Glyph::close, clear, arrowColor());
        right = clear.left() - 4;
    }
    const QFont font = textStyle(15, QFont::Normal, {}).font;
    painter.setFont(font);
    painter.setPen(textColor());
    const QRectF textRect(kPadH, 0, right - kPadH, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, qRound(textRect.width())));
}

// ---- AnchoredMenu

namespace {
int tagWidth(const QString &tag)
{
    // The 12 is 6 pixels of space on each side of the text. place() and paintEvent() both use this
    // width, so the room reserved matches the pill drawn.
    return QFontMetrics(textStyle(11, QFont::Medium, {}).font).horizontalAdvance(tag) + 12;
}
} // namespace

AnchoredMenu::AnchoredMenu(QWidget *anchor, QList<MenuEntry> entries, std::function<void(const QVariant &)> onPick,
                           std::function<void()> onClosed)
    : QWidget(anchor->window())
    , m_anchor(anchor)
    , m_entries(std::move(entries))
    , m_onPick(std::move(onPick))
    , m_onClosed(std::move(onClosed))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("选项列表"));
    setFocusPolicy(Qt::StrongFocus);
    // The menu fills the window but is in no layout, so it has to watch the window's resizes
    // itself.
    parentWidget()->installEventFilter(this);
    // Has to come before the current row is chosen, because ensureVisible() works with the list
    // rectangle set here.
    place();
    // The loop does not stop at the first match, so with several ticked rows the last enabled one
    // becomes current.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).ticked && m_entries.at(i).enabled)
            m_current = i;
    }
    if (m_current < 0)
        move(1);
    else
        ensureVisible(m_current);
    // A child created in a window that is already visible stays hidden until it is shown.
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

AnchoredMenu::~AnchoredMenu()
{
    // Reached with m_closing unset when the menu is deleted without closeMenu(), for instance
    // along with its window. The owner is still told, and the flag keeps that to one call.
    if (!m_closing && m_onClosed) {
        m_closing = true;
        auto closed = std::move(m_onClosed);
        closed();
    }
}

AnchoredMenu *showAnchoredMenu(QWidget *anchor, QList<MenuEntry> entries, std::function<void(const QVariant &)> onPick)
{
    // The window owns the menu and closing deletes it, so a caller that keeps the pointer needs a
    // guarded one.
    return new AnchoredMenu(anchor, std::move(entries), std::move(onPick));
}

void AnchoredMenu::closeMenu()
{
    // Closing twice is normal: a pick in FormDropdown closes the menu from within the callback,
    // and pickAt() then asks for it again, as the deletion is still pending.
    if (m_closing)
        return;
    m_closing = true;
    hide();
    // Often called from the menu's own key and mouse handlers, which still run after this, so the
    // deletion is deferred.
    deleteLater();
    if (m_anchor && m_anchor->focusPolicy() != Qt::NoFocus)
        m_anchor->setFocus(Qt::PopupFocusReason);
    if (m_onClosed) {
        // Moved into a local so that the function stays alive while it runs, even if it destroys
        // the menu. For the same reason it is the last step.
        auto closed = std::move(m_onClosed);
        closed();
    }
}

void AnchoredMenu::pickAt(int index)
{
    // Enter with no current row arrives as a negative index and does nothing; a disabled row
    // leaves the menu open.
    if (m_closing || index < 0 || index >= m_entries.size() || !m_entries.at(index).enabled)
        return;
    QPointer<AnchoredMenu> self(this);
    // Callback and value are copied because the callback may destroy the menu, and its entries
    // with it.
    auto pick = m_onPick;
    const QVariant value = m_entries.at(index).value;
    if (pick)
        pick(value);
    if (self)
        closeMenu();
}

void AnchoredMenu::setWidthRange(int minimum, int maximum)
{
    // In place() a limit of 0 or less means none, and the maximum is applied last, so it wins over
    // a larger minimum.
    m_minWidth = minimum;
    m_maxWidth = maximum;
    place();
    update();
}

void AnchoredMenu::place()
{
    QWidget *window = parentWidget();
    setGeometry(window->rect());
    const QWidget *anchor = m_anchor ? m_anchor.data() : window;
    const QPoint at = anchor->mapTo(window, QPoint(0, 0));
    // The list is 16 wider than its anchor, so a field of 216 gets 232; an anchor without a width
    // yet counts as 200 + 16.
    int w = anchor->width() > 0 ? anchor->width() + 16 : 216;
    // A small anchor (an icon) still gets a list wide enough for its labels.
    const QFontMetrics fm(textStyle(14, QFont::DemiBold, {}).font);
    // A label gets 56 extra: 8 list padding, 24 row padding, 16 for the check mark and 8 before
    // it. A label of 100 thus needs 156, or 182 with an icon. The check and the bolder font are
    // reckoned for all rows, so the width does not depend on which is ticked.
    for (const MenuEntry &entry : std::as_const(m_entries))
        w = qMax(w, fm.horizontalAdvance(entry.label) + 2 * kListPad + 12 + 12 + 16 + 8 + (entry.icon.isNull() ? 0 : 26)
                        + (entry.tag.isEmpty() ? 0 : tagWidth(entry.tag) + 8));
    if (m_minWidth > 0)
        w = qMax(w, m_minWidth);
    if (m_maxWidth > 0)
        w = qMin(w, m_maxWidth);
    const int contentH = int(m_entries.size()) * kRowH + 2 * kListPad;
    // A list wider than the room right of its anchor moves left to stay in the window.
    const int x = qMax(0, qMin(at.x(), window->width() - w - 8));
    // Below the anchor when the list fits there; else on the side with more
    // room (above near the window's bottom), never taller than that room: the
    // rest scrolls. A row's height is the least it keeps.
    const int wanted = qMin(kListMaxH, contentH);
    // In a window 600 high with a 44-pixel anchor at y 500, there is room for 46 below and 490
    // above. Five rows want 208, so the list opens upwards with its top at 500 - 2 - 208 = 290.
    const int below = window->height() - (at.y() + anchor->height() + 2) - kListEdge;
    const int above = at.y() - 2 - kListEdge;
    const bool upwards = wanted > below && above > below;
    const int h = qMax(qMin(kRowH + 2 * kListPad, wanted), qMin(wanted, upwards ? above : below));
    m_list = upwards ? QRect(x, at.y() - 2 - h, w, h) : QRect(x, at.y() + anchor->height() + 2, w, h);
    // A resize can make the list taller and the old scroll too large. Ten rows need 408, so a list
    // of 280 scrolls by 128 at most.
    m_scroll = qBound(0, m_scroll, qMax(0, contentH - h));
}

QRect AnchoredMenu::rowRect(int index) const
{
    // The row may lie partly or wholly outside the list once scrolled, so callers check against
    // m_list.
    return QRect(m_list.left() + kListPad, m_list.top() + kListPad + index * kRowH - m_scroll,
                 m_list.width() - 2 * kListPad, kRowH);
}

bool AnchoredMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed; the base class lets it go on to the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// Steps the current row and hides QWidget::move(), which moves a widget.
void AnchoredMenu::move(int step)
{
    const int n = int(m_entries.size());
    int i = m_current;
    // At most one round, so a menu with no enabled row ends the loop and keeps m_current as it
    // was.
    for (int tries = 0; tries < n; ++tries) {
        // With no current row the search starts at the end the step comes from. Adding n keeps the
        // remainder from going negative: up from row 0 of 5 gives (0 - 1 + 5) % 5 = 4.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (m_entries.at(i).enabled) {
            m_current = i;
            ensureVisible(i);
            update();
            return;
        }
    }
}

void AnchoredMenu::ensureVisible(int index)
{
    // Scrolls by the least that brings the row fully into view. Unscrolled, row 7 ends at 323 in a
    // list 280 high whose rows may reach 275, so the scroll becomes 48. The repaint is left to the
    // caller.
    const QRect row = rowRect(index);
    if (row.top() < m_list.top() + kListPad)
        m_scroll -= m_list.top() + kListPad - row.top();
    else if (row.bottom() > m_list.bottom() - kListPad)
        m_scroll += row.bottom() - (m_list.bottom() - kListPad);
}

void AnchoredMenu::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        move(-1);
        break;
    case Qt::Key_Down:
        move(1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        pickAt(m_current);
        break;
    case Qt::Key_Escape:
        closeMenu();
        break;
    default:
        // Keys the menu does not use stay unaccepted and can travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AnchoredMenu::paintEvent(QPaintEvent *)
{
    // The menu is a child of the window, so it asks for the palette at the anchor, whose part of
    // the window may have its own theme.
    const AppPalette &p = AppPalette::of(m_anchor ? m_anchor.data() : this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(painter, m_list, 12, QColor(0, 0, 0, 38), 8, QPointF(0, 2));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_list), 12, 12);
    painter.fillPath(shape, p.surfaceRaised);
    // Rows scrolled halfway out are cut at the list's rounded outline.
    painter.setClipPath(shape);
    for (int i = 0; i < m_entries.size(); ++i) {
        const QRect row = rowRect(i);
        if (!row.intersects(m_list))
            continue;
        const MenuEntry &entry = m_entries.at(i);
        // The tint of a ticked row takes precedence over the highlight of the current one.
        if (entry.ticked || i == m_current) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(row), 8, 8);
            painter.fillPath(fill, entry.ticked ? p.accentTint : p.surfaceHover);
        }
        const QColor ink = !entry.enabled ? withAlpha(p.textTertiary, 0.6) : entry.ticked ? p.accent : p.textPrimary;
        // A ticked row gives up 36 on the right for its check mark, drawn last in that space.
        QRect textRect = row.adjusted(12, 0, entry.ticked ? -12 - 16 - 8 : -12, 0);
        if (!entry.icon.isNull()) {
            // A role is a pointer to a palette member, so the colour follows the theme. A disabled
            // row's icon takes the pale text colour instead.
            const QColor iconInk = entry.iconRole && entry.enabled ? p.*entry.iconRole : ink;
            paintTintedIcon(painter, entry.icon, QRectF(textRect.left(), row.center().y() - 9, 18, 18), iconInk);
            textRect.setLeft(textRect.left() + 26);
        }
        if (!entry.tag.isEmpty()) {
            const int tw = tagWidth(entry.tag);
            const QRectF tag(textRect.right() - tw, row.center().y() - 9, tw, 18);
            const QColor tagInk = entry.tagRole ? p.*entry.tagRole : p.textSecondary;
            QPainterPath pill;
            pill.addRoundedRect(tag, 4, 4);
            painter.fillPath(pill, withAlpha(tagInk, 0.15));
            painter.setFont(textStyle(11, QFont::Medium, {}).font);
            painter.setPen(tagInk);
            painter.drawText(tag, Qt::AlignCenter, entry.tag);
            // Takes the pill and its gap off the label's width, so a long label is cut before it
            // reaches the tag.
            textRect.setRight(textRect.right() - tw - 8);
        }
        const QFont font = textStyle(14, entry.ticked ? QFont::DemiBold : QFont::Normal, {}).font;
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(entry.label, Qt::ElideRight, textRect.width()));
        if (entry.ticked)
            paintGlyph(painter, Glyph::check, QRectF(row.right() - 12 - 16, row.center().y() - 8, 16, 16), p.accent);
    }
}

void AnchoredMenu::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from the window below and brings the matching release here,
    // where the pick happens.
    event->accept();
}

void AnchoredMenu::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (!m_list.contains(pos)) {
        closeMenu(); // a tap outside closes without a change
        return;
    }
    // The padding around the rows belongs to none of them, so a click there leaves the menu open.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (rowRect(i).contains(pos)) {
            pickAt(i);
            return;
        }
    }
}

void AnchoredMenu::wheelEvent(QWheelEvent *event)
{
    const int contentH = int(m_entries.size()) * kRowH + 2 * kListPad;
    // A usual wheel notch is 120, which scrolls 60 pixels or one and a half rows. Turning up gives
    // a positive delta and so lowers the scroll.
    m_scroll = qBound(0, m_scroll - event->angleDelta().y() / 2, qMax(0, contentH - m_list.height()));
    update();
    // Accepted even at either end of the list, so the page underneath does not start to scroll.
    event->accept();
}

} // namespace corvana

#include "moc_form_dropdown.cpp"
