/*
 * Shows one month as a grid of days and lets the user pick a date within a fixed range by mouse or
 * keyboard. Arrows and days are painted, not child widgets; painting and hit testing share
 * gridStart() and cellRect(), so a change there moves both together. Each pick goes through
 * select(), which clamps the date, turns to its month and signals a real change. The arrows move
 * only the shown month, so the selected day can be out of view.
 */
#include "app/ui_kit/date_picker_calendar.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvana {

namespace {
constexpr int kCalendarPad = 4;
constexpr int kCalendarHeaderH = 44;
constexpr int kWeekdayRowH = 28;
constexpr int kDayRowH = 40;
constexpr int kDayCellMinW = 40;
constexpr int kArrowSize = 28;
constexpr int kDayMark = 34;
// A 31-day month that starts on a Sunday has six days before it and needs 37 cells, more than the
// 35 of five weeks.
constexpr int kShownDays = 42; // six weeks: every month fits, the height never jumps

QString calendarDateText(QDate date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}
} // namespace

// A last date before the first shrinks the range to the single day `first`, which keeps the bounds
// in the order std::clamp() requires. m_month holds the first day of a month throughout; the month
// comparisons and gridStart() rely on it.
DatePickerCalendar::DatePickerCalendar(QDate first, QDate last, QWidget *parent)
    : QWidget(parent)
    , m_first(first)
    , m_last(std::max(first, last))
    , m_selected(first)
    , m_month(first.year(), first.month(), 1)
{
    setObjectName(QStringLiteral("datePickerCalendar"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("日历"));
    setAccessibleDescription(calendarDateText(m_selected));
}

void DatePickerCalendar::setSelectedDate(QDate date)
{
    if (date.isValid())
        select(date);
}

QString DatePickerCalendar::monthTitle() const
{
    return QStringLiteral("%1年%2月").arg(m_month.year()).arg(m_month.month());
}

bool DatePickerCalendar::canShowPrevious() const
{
    // Compares month starts, not days: with a range from 15 March, March is the earliest month
    // shown, although its 1st lies before the range.
    return m_month > QDate(m_first.year(), m_first.month(), 1);
}

bool DatePickerCalendar::canShowNext() const
{
    return m_month < QDate(m_last.year(), m_last.month(), 1);
}

void DatePickerCalendar::showPreviousMonth()
{
    if (!canShowPrevious())
        return;
    m_month = m_month.addMonths(-1);
    update();
}

void DatePickerCalendar::showNextMonth()
{
    if (!canShowNext())
        return;
    m_month = m_month.addMonths(1);
    update();
}

// 1 May 2024 is a Wednesday, day 3, so the grid starts 2 days earlier, on Monday 29 April. A month
// starting on a Monday moves by 0.
QDate DatePickerCalendar::gridStart() const
{
    // Weeks from Monday: dayOfWeek() is 1 for Monday.
    return m_month.addDays(1 - m_month.dayOfWeek());
}

QRectF DatePickerCalendar::cellRect(int index) const
{
    // Widths are fractional so that seven columns fill any width. At 316 wide a cell is (316 - 8)
    // / 7 = 44; index 9 is row 1, column 2, at x = 4 + 88 = 92 and y = 44 + 28 + 40 = 112.
    const qreal cellW = (width() - 2.0 * kCalendarPad) / 7.0;
    const int row = index / 7;
    const int column = index % 7;
    return QRectF(kCalendarPad + column * cellW, kCalendarHeaderH + kWeekdayRowH + row * kDayRowH, cellW, kDayRowH);
}

QRect DatePickerCalendar::dayRect(QDate date) const
{
    const qint64 index = gridStart().daysTo(date);
    // A date outside the six shown weeks gives a null rectangle, even if it can be picked.
    if (index < 0 || index >= kShownDays)
        return {};
    return cellRect(int(index)).toAlignedRect();
}

QRect DatePickerCalendar::previousRect() const
{
    return QRect(kCalendarPad, (kCalendarHeaderH - kArrowSize) / 2, kArrowSize, kArrowSize);
}

QRect DatePickerCalendar::nextRect() const
{
    return QRect(width() - kCalendarPad - kArrowSize, (kCalendarHeaderH - kArrowSize) / 2, kArrowSize, kArrowSize);
}

QDate DatePickerCalendar::dateAt(const QPoint &pos) const
{
    const QDate start = gridStart();
    // QRectF::contains() counts the edges in, so a point on a shared edge belongs to the earlier
    // cell. The header, the weekday row and the side padding give an invalid date.
    for (int i = 0; i < kShownDays; ++i) {
        if (cellRect(i).contains(pos))
            return start.addDays(i);
    }
    return {};
}

void DatePickerCalendar::showMonthOf(QDate date)
{
    const QDate month(date.year(), date.month(), 1);
    if (month != m_month) {
        m_month = month;
        update();
    }
}

void DatePickerCalendar::select(QDate date)
{
    date = std::clamp(date, m_first, m_last);
    // Done before the check for the same date: after paging away with the arrows, picking the
    // selected day again still brings its month back.
    showMonthOf(date);
    if (date == m_selected)
        return;
    m_selected = date;
    setAccessibleDescription(calendarDateText(date));
    update();
    // Emitted last, so a slot that reads the calendar finds the new date and month.
    Q_EMIT selectionChanged();
}

QSize DatePickerCalendar::sizeHint() const
{
    return {7 * 44 + 2 * kCalendarPad, kCalendarHeaderH + kWeekdayRowH + 6 * kDayRowH + kCalendarPad};
}

QSize DatePickerCalendar::minimumSizeHint() const
{
    return {7 * kDayCellMinW + 2 * kCalendarPad, sizeHint().height()};
}

bool DatePickerCalendar::event(QEvent *event)
{
    if (event->type() == themeChangeEventType())
        update();
    return QWidget::event(event);
}

void DatePickerCalendar::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The month between its arrows; an arrow past the range is dimmed.
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    for (const bool previous : {true, false}) {
        const QRect arrow = previous ? previousRect() : nextRect();
        const bool enabled = previous ? canShowPrevious() : canShowNext();
        // The arrows' hover is worked out from the cursor at paint time, as m_hovered holds only
        // days.
        if (enabled && underMouse() && arrow.contains(mouse)) {
            QPainterPath hover;
            hover.addRoundedRect(QRectF(arrow), 8, 8);
            painter.fillPath(hover, p.surfaceHover);
        }
        paintGlyph(painter, previous ? Glyph::chevronLeft : Glyph::chevronRight, QRectF(arrow).adjusted(5, 5, -5, -5),
                   enabled ? p.textSecondary : withAlpha(p.textTertiary, 0.4));
    }
    painter.setFont(textStyle(15, QFont::DemiBold, {}).font);
    painter.setPen(p.textPrimary);
    painter.drawText(QRect(0, 0, width(), kCalendarHeaderH), Qt::AlignCenter, monthTitle());

    static const QStringList weekdays{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                      QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                      QStringLiteral("日")};
    painter.setFont(textStyle(12, QFont::Medium, {}).font);
    painter.setPen(p.textTertiary);
    for (int i = 0; i < 7; ++i) {
        const QRectF cell = cellRect(i);
        painter.drawText(QRectF(cell.left(), kCalendarHeaderH, cell.width(), kWeekdayRowH), Qt::AlignCenter,
                         weekdays.at(i));
    }

    const QDate today = QDate::currentDate();
    const QDate start = gridStart();
    const QFont dayFont = textStyle(14, QFont::Normal, {}).font;
    const QFont selectedFont = textStyle(14, QFont::DemiBold, {}).font;
    for (int i = 0; i < kShownDays; ++i) {
        const QDate date = start.addDays(i);
        const QRectF cell = cellRect(i);
        // The mark is 34 at the usual size, since min(44, 40) - 4 = 36; a cell only 30 wide
        // shrinks it to 26.
        const qreal side = std::min<qreal>(kDayMark, std::min(cell.width(), cell.height()) - 4);
        const QRectF mark(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
        const bool pickable = inRange(date);
        const bool selected = date == m_selected;
        QPainterPath shape;
        shape.addRoundedRect(mark, 10, 10);
        if (selected) {
            painter.fillPath(shape, p.accent);
        } else if (pickable && date == m_hovered) {
            painter.fillPath(shape, p.surfaceHover);
        }
        // The ring for today is left out on the selected day, where it would be accent on accent.
        // Its inset of 0.6 is half the pen width.
        if (date == today && !selected) {
            painter.setPen(QPen(withAlpha(p.accent, 0.8), 1.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(mark.adjusted(0.6, 0.6, -0.6, -0.6), 10, 10);
        }
        // The order decides: an out-of-range day is faded even within the shown month, while a
        // pickable day of a neighbouring month is only a shade quieter.
        QColor ink = p.textPrimary;
        if (selected)
            ink = p.onAccent;
        else if (!pickable)
            ink = withAlpha(p.textTertiary, 0.45);
        else if (date.month() != m_month.month())
            ink = p.textTertiary;
        painter.setFont(selected ? selectedFont : dayFont);
        painter.setPen(ink);
        painter.drawText(mark, Qt::AlignCenter, QString::number(date.day()));
    }
}

void DatePickerCalendar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_pressed = dateAt(event->position().toPoint());
}

void DatePickerCalendar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // Taken and cleared before the branches, so no way out leaves a stale press behind.
    const QDate pressed = m_pressed;
    m_pressed = {};
    if (previousRect().contains(pos)) {
        showPreviousMonth();
        return;
    }
    if (nextRect().contains(pos)) {
        showNextMonth();
        return;
    }
    const QDate date = dateAt(pos);
    // Press and release must fall on the same day, so dragging off a day cancels the pick. The
    // validity test matters because two invalid dates compare equal.
    if (date.isValid() && date == pressed && inRange(date))
        select(date);
}

void DatePickerCalendar::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    const QDate date = dateAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !date.isValid() || !inRange(date))
        return;
    select(date);
    // Sent after select(), so it carries the date just clicked, and it is sent even when that date
    // was already selected.
    Q_EMIT activated(m_selected);
}

void DatePickerCalendar::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    QDate date = dateAt(pos);
    if (!inRange(date))
        date = {};
    const bool arrow = (previousRect().contains(pos) && canShowPrevious()) || (nextRect().contains(pos) && canShowNext());
    setCursor(date.isValid() || arrow ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_hovered = date;
    // Repaints on each move, not only when the hovered day changes, because the arrow highlight
    // depends on the cursor position.
    update();
    QWidget::mouseMoveEvent(event);
}

void DatePickerCalendar::leaveEvent(QEvent *event)
{
    m_hovered = {};
    update();
    QWidget::leaveEvent(event);
}

void DatePickerCalendar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // The arrow keys need no range check, as select() clamps: Down on the 28th with a range
        // ending on the 30th lands on the 30th.
        select(m_selected.addDays(-1));
        break;
    case Qt::Key_Right:
        select(m_selected.addDays(1));
        break;
    case Qt::Key_Up:
        select(m_selected.addDays(-7));
        break;
    case Qt::Key_Down:
        select(m_selected.addDays(7));
        break;
    case Qt::Key_PageUp:
        // addMonths() falls back to the last day of a shorter month, so Page Up from 31 March
        // gives the end of February.
        select(m_selected.addMonths(-1));
        break;
    case Qt::Key_PageDown:
        select(m_selected.addMonths(1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT activated(m_selected);
        break;
    default:
        // Escape and the rest go on to the dialog.
        QWidget::keyPressEvent(event);
        return;
    }
    // Reached only by the keys handled above; accepting them keeps them from going on to the
    // parent.
    event->accept();
}

} // namespace corvana

#include "moc_date_picker_calendar.cpp"
