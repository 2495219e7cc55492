/*
 * Draws a calendar either as a month of day cells or as day columns with an hour scale, and turns
 * clicks into callbacks. In both grids setData first sorts the controller's events and actions
 * into lists per day, and painting and hit testing then work from those lists. Elided texts and
 * block layouts are kept between redraws, keyed by width and font, and setData invalidates them.
 * In the time grid the outer widget paints the day header, the scrolled body paints hours and
 * blocks, and a timer moves the line for the current time once a minute.
 */
#include "app/insights/calendar/calendar_grids.h"

#include "app/insights/calendar/schedule_controller.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/text_styles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvana {

namespace {

constexpr int monthHeaderHeight = 28;
constexpr int timeHeaderHeight = 56;
// Caps the chip rectangles and the chip texts alike; the two must agree, because elide and paint
// index the texts by rectangle.
constexpr int chipsPerCell = 3;

constexpr qint64 usPerMinute = 60LL * 1'000'000;
// Length of a day without a clock change. timeOfDay compares real days with it, since a day on
// which the clocks move is shorter or longer.
constexpr qint64 usPerCalendarDay = 24 * 60 * usPerMinute;

// Both parts are padded to two digits: 9 and 5 give "09:05".
QString hhmmOf(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString hhmm(const DateTime &at)
{
    const QTime t = at.toLocal().time();
    return hhmmOf(t.hour(), t.minute());
}

QFont calendarFont(int size, int weight, bool strike = false)
{
    QFont f = textStyle(size, weight, QColor()).font;
    f.setStrikeOut(strike);
    return f;
}

// A narrow column less its margins and badges can give a negative width, which is raised to zero
// here.
QString elideTo(const QFontMetricsF &metrics, const QString &text, qreal width)
{
    return metrics.elidedText(text, Qt::ElideRight, std::max<qreal>(0, width));
}

// `shown` is already elided to the rectangle.
void drawShown(QPainter &p, const QRectF &rect, const QString &shown, const QFont &font, const QColor &color)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// Index of the shown day an instant falls on: -1 before the first, the day
// count after the last.
int dayIndexOf(const std::vector<qint64> &midnights, qint64 us)
{
    // upper_bound counts the midnights at or before the instant, so an instant exactly on a
    // midnight belongs to the day it opens. With midnights 0, 24 and 48 h, 24 h gives 2 - 1 = 1.
    return int(std::upper_bound(midnights.begin(), midnights.end(), us) - midnights.begin()) - 1;
}

const QStringList &hourLabels()
{
    static const QStringList labels = [] {
        QStringList out;
        for (int h = 0; h < 24; ++h)
            out.append(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
        return out;
    }();
    return labels;
}

// Both states are drawn struck through, and in the time grid they also get the faintest fill.
bool isFinished(const ScheduleEvent &event)
{
    return event.status == ScheduleEventStatus::cancelled || event.status == ScheduleEventStatus::completed;
}

// Starts with Monday, matching the month grid, where the first column is dayOfWeek() 1.
const QStringList &weekdayShort()
{
    static const QStringList names{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                   QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                   QStringLiteral("日")};
    return names;
}

void paintEmptyHint(QPainter &p, const AppPalette &palette, const QRectF &area, const QString &text, qreal raise)
{
    // The glyph ends 8 pixels above this point and the text starts 2 above it, so the pair sits
    // around the centre. A positive raise moves both up.
    const QPointF centre = area.center() - QPointF(0, raise);
    paintGlyph(p, Glyph::calendar, QRectF(centre.x() - 14, centre.y() - 36, 28, 28), palette.textTertiary);
    p.setFont(calendarFont(13, 400));
    p.setPen(palette.textSecondary);
    p.drawText(QRectF(area.left(), centre.y() - 2, area.width(), 24), Qt::AlignHCenter | Qt::AlignTop, text);
}

} // namespace

QColor scheduleTypeColor(const AppPalette &palette, ScheduleEventType type)
{
    switch (type) {
    case ScheduleEventType::visit:
        return palette.accent;
    case ScheduleEventType::call:
        return palette.success;
    case ScheduleEventType::report:
        return QColor(0x8B, 0x5C, 0xF6);
    case ScheduleEventType::training:
        return agentActionColor(palette);
    case ScheduleEventType::meeting:
        return palette.info;
    case ScheduleEventType::unknown:
        break;
    }
    // Reached by the unknown type and by any value without a case, so an event still gets a
    // visible neutral colour.
    return palette.textTertiary;
}

QColor agentActionColor(const AppPalette &palette)
{
    return palette.warning;
}

QColor scheduleStatusColor(const AppPalette &palette, ScheduleEventStatus status)
{
    // Statuses borrow the type colours, so changing the colour of a call or a meeting also changes
    // that of confirmed or cancelled.
    switch (status) {
    case ScheduleEventStatus::confirmed:
        return scheduleTypeColor(palette, ScheduleEventType::call);
    case ScheduleEventStatus::cancelled:
        return scheduleTypeColor(palette, ScheduleEventType::meeting);
    case ScheduleEventStatus::rescheduled:
        return agentActionColor(palette);
    case ScheduleEventStatus::completed:
        return palette.textSecondary;
    case ScheduleEventStatus::unknown:
        break;
    }
    return scheduleTypeColor(palette, ScheduleEventType::unknown);
}

// Both first and last are shown days. The result keeps the action list alive through actionStore,
// because its actions are plain pointers into that list; a copy of those pointers must not outlive
// it.
CalendarBuckets CalendarBuckets::of(QList<ScheduleEvent> visibleEvents,
                                    std::shared_ptr<const std::vector<SalesAction>> actions, const QDate &first,
                                    const QDate &last)
{
    CalendarBuckets b;
    b.events = std::move(visibleEvents);
    // A null list is replaced by an empty one, so the dereference further down holds.
    b.actionStore = actions ? std::move(actions) : std::make_shared<const std::vector<SalesAction>>();
    // Monday to Sunday is daysTo 6, plus 1 gives 7 days. A last day before the first gives no
    // days, and just one midnight is stored.
    const int days = std::max(0, int(first.daysTo(last)) + 1);
    b.midnights.reserve(size_t(days) + 1);
    // One midnight more than there are days: the extra one closes the last day. Each comes from
    // its date and not from adding 24 hours, which would drift across a clock change.
    for (int d = 0; d <= days; ++d)
        b.midnights.push_back(localMidnight(first.addDays(d)).microsecondsSinceEpoch());
    std::vector<QList<int>> eventDays(static_cast<size_t>(days));
    for (int i = 0; i < b.events.size(); ++i) {
        const ScheduleEvent &e = b.events[i];
        const int from = dayIndexOf(b.midnights, e.startTime.microsecondsSinceEpoch());
        // For an event from 22:00 on day 0 to 00:00 on day 1 this gives 1, and the step below
        // takes it back to 0. An event of zero length at midnight keeps its day, as its start is
        // not before its end. An end past the range gives the day count, which is still a valid
        // index into midnights.
        int to = dayIndexOf(b.midnights, e.endTime.microsecondsSinceEpoch());
        // As eventOccursOnDay: an end exactly at a later midnight does not reach into that day.
        if (to >= 0 && e.endTime.microsecondsSinceEpoch() == b.midnights[size_t(to)] && e.startTime < e.endTime)
            --to;
        // The clamp cuts an event to the shown days. One that began earlier has from = -1 and
        // starts at day 0; one that lasts several days is listed under each of them. One wholly
        // outside leaves the loop empty.
        for (int d = std::max(0, from); d <= std::min(days - 1, to); ++d)
            eventDays[size_t(d)].append(i);
    }
    // One pass over every action: only the open ones due in the shown days are kept.
    std::vector<std::pair<qint64, int>> due;
    const qint64 fromUs = b.midnights.front();
    const qint64 toUs = b.midnights.back();
    const std::vector<SalesAction> &all = *b.actionStore;
    for (int i = 0; i < int(all.size()); ++i) {
        const SalesAction &a = all[size_t(i)];
        // This check has to come first: dueAt is dereferenced right after it without a test of its
        // own.
        if (!isOpenScheduledAction(a))
            continue;
        const qint64 us = a.dueAt->microsecondsSinceEpoch();
        // The upper bound is exclusive, so an action due at the closing midnight belongs to the
        // next range. It also keeps the day index found later below the day count.
        if (us >= fromUs && us < toUs)
            due.emplace_back(us, i);
    }
    // Due times arrive in any order; the day's actions are by due time, equal ones as loaded.
    std::sort(due.begin(), due.end());
    std::vector<QList<int>> actionDays(eventDays.size());
    b.actions.reserve(due.size());
    for (const auto &[us, i] : due) {
        // The day lists hold positions in b.actions, not in the loaded list. The position is taken
        // before the push, so it is that of the action about to be added.
        actionDays[size_t(dayIndexOf(b.midnights, us))].append(int(b.actions.size()));
        b.actions.push_back(&all[size_t(i)]);
    }
    // Days without entries get no key; readers use value(), which returns an empty list for them.
    for (int d = 0; d < days; ++d) {
        if (!eventDays[size_t(d)].isEmpty())
            b.eventsByDay.insert(first.addDays(d), std::move(eventDays[size_t(d)]));
        if (!actionDays[size_t(d)].isEmpty())
            b.actionsByDay.insert(first.addDays(d), std::move(actionDays[size_t(d)]));
    }
    return b;
}

// Gives the same text as hhmm without a time zone conversion on ordinary days. dayIndex must be a
// shown day, since the midnight after it is read as well.
QString CalendarBuckets::timeOfDay(int dayIndex, const DateTime &at) const
{
    const qint64 since = at.microsecondsSinceEpoch() - midnights[size_t(dayIndex)];
    // A day of 24 hours has no change of offset: its clock is the time since midnight.
    if (midnights[size_t(dayIndex) + 1] - midnights[size_t(dayIndex)] != usPerCalendarDay || since < 0 ||
        since >= usPerCalendarDay)
        return hhmm(at);
    // 34,200,000,000 microseconds after midnight are 570 minutes, so 9 and 30, shown as "09:30".
    const int minutes = int(since / usPerMinute);
    return hhmmOf(minutes / 60, minutes % 60);
}

// The metrics are built from fonts of the same object, so those fonts must be declared before
// them. The struck-through fonts have no metrics of their own: they differ from chip and
// blockTitle just by the line, so texts are elided with the plain ones.
CalendarFonts::CalendarFonts()
    : caption(calendarFont(11, 400)), chip(calendarFont(11, 500)), chipDone(calendarFont(11, 500, true)),
      label(calendarFont(12, 500)), labelBold(calendarFont(12, 700)), blockTitle(calendarFont(12, 600)),
      blockDone(calendarFont(12, 600, true)), captionMetrics(caption), chipMetrics(chip),
      blockTitleMetrics(blockTitle)
{
}

// Must agree with what paint returns, because texts are elided with this width and then drawn
// after that offset. Two badges of size 10 take 2 * 10 + 3 = 23; without badges there is no gap
// either.
qreal EventBadges::width(const ScheduleEvent &event, int size)
{
    const int count = (event.isRecurring() ? 1 : 0) + (event.aiGenerated ? 1 : 0);
    return count == 0 ? 0 : count * size + 3;
}

qreal EventBadges::paint(QPainter &p, const ScheduleEvent &event, const QPointF &topLeft, int size, const QColor &color)
{
    qreal x = topLeft.x();
    if (event.isRecurring()) {
        paintGlyph(p, Glyph::refresh, QRectF(x, topLeft.y(), size, size), color);
        x += size;
    }
    if (event.aiGenerated) {
        paintGlyph(p, Glyph::lightbulb, QRectF(x, topLeft.y(), size, size), color);
        x += size;
    }
    // The 3 pixels separate the badges from the text; an unmoved x means nothing was drawn.
    return x == topLeft.x() ? 0 : x - topLeft.x() + 3;
}

// The arrow marks an event that began before this day, where a clock time would be read as
// today's. Otherwise the text is like "09:30 " followed by the title.
QString MonthEventChip::text(const ScheduleEvent &event, const QDate &day)
{
    const QString lead = event.startTime < localMidnight(day) ? QStringLiteral("→ ") : hhmm(event.startTime) + u' ';
    return lead + event.title;
}

qreal MonthEventChip::textWidth(const ScheduleEvent &event, const QRectF &rect)
{
    // The 6 pixels are the margins of 3 left and right that paint leaves around badges and text.
    return rect.width() - 6 - EventBadges::width(event, 10);
}

void MonthEventChip::paint(QPainter &p, const AppPalette &palette, const ScheduleEvent &event, const QString &shown,
                           const QFont &font, const QRectF &rect)
{
    const QColor c = scheduleTypeColor(palette, event.eventType);
    QPainterPath path;
    path.addRoundedRect(rect, 3, 3);
    p.fillPath(path, withAlpha(c, 0.15));
    // Half the badge size is taken off the centre, which puts the 10 pixel badges in the middle of
    // the chip's height. The returned width shifts the text.
    const qreal badges = EventBadges::paint(p, event, QPointF(rect.left() + 3, rect.center().y() - 5), 10, c);
    drawShown(p, rect.adjusted(3 + badges, 0, -3, 0), shown, font, c);
}

// Eliding, painting and hit testing all take their chips from here, so a chip is clicked exactly
// where it is drawn.
QList<QRectF> MonthDayCell::chipRects(const QRectF &cell, int eventCount)
{
    QList<QRectF> rects;
    // 4 pixels of margin, 24 for the day number and a gap of 2: the first chip starts 30 below the
    // cell's top.
    qreal y = cell.top() + 4 + 24 + 2;
    for (int i = 0; i < std::min(eventCount, chipsPerCell); ++i) {
        rects.append(QRectF(cell.left() + 4, y, cell.width() - 8, MonthEventChip::height));
        y += MonthEventChip::height + 2;
    }
    return rects;
}

// Fills the shown texts that paint reads by index, so it must have run for a day before that day
// is painted. chipTexts needs an entry for each chip rectangle, which MonthGrid::setData provides.
void MonthDayCell::elide(MonthDayContent &day, const CalendarBuckets &buckets, const CalendarFonts &fonts,
                         const QRectF &rect)
{
    const QList<QRectF> chips = chipRects(rect, int(day.events.size()));
    day.chipShown.clear();
    for (int i = 0; i < chips.size(); ++i)
        day.chipShown.append(elideTo(fonts.chipMetrics, day.chipTexts[i],
                                     MonthEventChip::textWidth(buckets.events[day.events[i]], chips[i])));
    // The 22 pixels are the 18 that paint leaves for the glyph on the left plus 4 on the right.
    // The 10 for the "+N" text are 5 on either side.
    day.actionShown = day.actionText.isEmpty() ? QString() : elideTo(fonts.chipMetrics, day.actionText, rect.width() - 22);
    day.moreShown = day.moreText.isEmpty() ? QString() : elideTo(fonts.captionMetrics, day.moreText, rect.width() - 10);
}

void MonthDayCell::paint(QPainter &p, const AppPalette &palette, const MonthDayContent &day, bool today,
                         bool selected, const CalendarBuckets &buckets, const CalendarFonts &fonts, const QRectF &rect)
{
    if (selected)
        p.fillRect(rect, withAlpha(palette.accent, 0.05));
    p.setPen(QPen(withAlpha(palette.border, 0.5), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset puts the centre of the one pixel pen on pixel centres; on whole
    // coordinates antialiasing would smear it over two rows.
    p.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF number(rect.left() + 4, rect.top() + 4, 24, 24);
    if (today) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.accent);
        p.drawEllipse(number);
        p.setBrush(Qt::NoBrush);
    }
    p.setFont(today || selected ? fonts.labelBold : fonts.label);
    p.setPen(today ? QColor(Qt::white) : palette.textPrimary);
    p.drawText(number, Qt::AlignCenter, day.number);

    const QList<QRectF> chips = chipRects(rect, int(day.events.size()));
    for (int i = 0; i < chips.size(); ++i) {
        const ScheduleEvent &event = buckets.events[day.events[i]];
        MonthEventChip::paint(p, palette, event, day.chipShown[i], isFinished(event) ? fonts.chipDone : fonts.chip,
                              chips[i]);
    }
    // Without chips the rows start at 30, the height at which the first chip would have been.
    qreal y = chips.isEmpty() ? rect.top() + 30 : chips.last().bottom() + 2;
    if (!day.actionText.isEmpty()) {
        const QColor a = agentActionColor(palette);
        paintGlyph(p, Glyph::sparkle, QRectF(rect.left() + 5, y + 3, 10, 10), a);
        drawShown(p, QRectF(rect.left() + 18, y, rect.width() - 22, 16), day.actionShown, fonts.chip, a);
        // Moves on just when the action row was drawn, so the "+N" text takes that row's place on
        // days without actions.
        y += 16;
    }
    if (!day.moreText.isEmpty())
        drawShown(p, QRectF(rect.left() + 5, y, rect.width() - 10, 16), day.moreShown, fonts.caption,
                  palette.textTertiary);
}

// Does the costly part, the path and the eliding, once per layout, so that paint merely draws. The
// inset of inner is the same as in paint; changing one alone would let texts run out of the block.
BlockLook EventBlock::prepare(const ScheduleEvent &event, const DayLayoutItem &item, const QRectF &rect,
                              const CalendarFonts &fonts)
{
    const QRectF inner = rect.adjusted(6, 3, -6, -3);
    BlockLook out;
    out.shape.addRoundedRect(rect, 4, 4);
    out.title = elideTo(fonts.blockTitleMetrics, event.title, inner.width() - EventBadges::width(event, 11));
    const qint64 spanUs = item.spanEnd.microsecondsSinceEpoch() - item.spanStart.microsecondsSinceEpoch();
    // The second line needs a span of an hour or more: 45 minutes are 2,700,000,000 microseconds,
    // below 3,600,000,000, and get the title alone. It is the span of the layout item that counts,
    // not the event's own start and end.
    if (spanUs >= 3600LL * 1'000'000) {
        QString second = hhmm(item.spanStart);
        // With a client the line reads like "09:30 · name"; a missing or empty name leaves the
        // time without a separator.
        if (event.clientName && !event.clientName->isEmpty())
            second += QStringLiteral(" · ") + *event.clientName;
        out.second = elideTo(fonts.captionMetrics, second, inner.width());
    }
    return out;
}

void EventBlock::paint(QPainter &p, const AppPalette &palette, const ScheduleEvent &event, const QRectF &rect,
                       const DateTime &now, const BlockLook &look, const CalendarFonts &fonts)
{
    const QColor c = scheduleTypeColor(palette, event.eventType);
    const bool finished = isFinished(event);
    // A finished event is not also treated as past, so it keeps its full title colour under the
    // strike-through. An event still running ends after now and is drawn at full strength.
    const bool past = !finished && event.endTime < now;
    p.fillPath(look.shape, withAlpha(c, finished ? 0.08 : past ? 0.10 : 0.18));
    // The clip makes the 3 pixel stripe follow the rounded corners. It has to be undone before the
    // texts and the next block, which would otherwise be cut to this shape; restore also brings
    // back the clip set by the paint event.
    p.save();
    p.setClipPath(look.shape);
    p.fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), past ? withAlpha(c, 0.45) : c);
    p.restore();
    const QRectF inner = rect.adjusted(6, 3, -6, -3);
    const QColor titleColor = past ? withAlpha(c, 0.55) : c;
    const qreal badges = EventBadges::paint(p, event, QPointF(inner.left(), inner.top() + 2), 11, titleColor);
    drawShown(p, QRectF(inner.left() + badges, inner.top(), inner.width() - badges, 16), look.title,
              finished ? fonts.blockDone : fonts.blockTitle, titleColor);
    if (look.second)
        drawShown(p, QRectF(inner.left(), inner.top() + 17, inner.width(), 15), *look.second, fonts.caption,
                  palette.textSecondary);
}

BlockLook ActionBlock::prepare(const SalesAction &action, const QRectF &rect, const CalendarFonts &fonts)
{
    const QRectF inner = rect.adjusted(6, 3, -6, -3);
    BlockLook out;
    // Inset by half a pixel because paint strokes this same path with a one pixel pen, which would
    // otherwise reach beyond the block.
    out.shape.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // 13 pixels are the 10 of the glyph and a gap of 3.
    out.title = elideTo(fonts.blockTitleMetrics, action.title, inner.width() - 13);
    // Unlike an event's, this second line depends on the room: the block must be 120 wide and 36
    // high, which leaves 30 inside after the insets of 3.
    if (rect.width() >= 120 && inner.height() >= 30) {
        out.second = elideTo(fonts.captionMetrics, QStringLiteral("Agent 行动 · 点按处理"), inner.width());
    }
    return out;
}

void ActionBlock::paint(QPainter &p, const AppPalette &palette, const QRectF &rect, const BlockLook &look,
                        const CalendarFonts &fonts)
{
    const QColor a = agentActionColor(palette);
    p.fillPath(look.shape, withAlpha(a, 0.12));
    p.setPen(QPen(withAlpha(a, 0.6), 1));
    p.drawPath(look.shape);
    const QRectF inner = rect.adjusted(6, 3, -6, -3);
    paintGlyph(p, Glyph::sparkle, QRectF(inner.left(), inner.top() + 3, 10, 10), a);
    drawShown(p, QRectF(inner.left() + 13, inner.top(), inner.width() - 13, 16), look.title, fonts.blockTitle, a);
    if (look.second)
        drawShown(p, QRectF(inner.left(), inner.top() + 17, inner.width(), 15), *look.second, fonts.caption,
                  palette.textSecondary);
}

// ---- month grid

MonthGrid::MonthGrid(CalendarCallbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("calendarMonthGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth, so the cells keep their proportions when the width
    // changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Prepares all that can be worked out without a width: the month's shape, the buckets and the full
// texts of each day. Eliding waits for paintEvent, where cell size and fonts are known.
void MonthGrid::setData(const ScheduleController &controller)
{
    const QDate focused = controller.focusedDate().toLocal().date();
    m_focused = focused;
    m_first = QDate(focused.year(), focused.month(), 1);
    // The empty cells before day 1 in a week that starts on Monday: a month beginning on a
    // Wednesday has 3 - 1 = 2.
    m_leading = m_first.dayOfWeek() - 1;
    m_days = m_first.daysInMonth();
    // Rounds up to whole weeks: 2 empty cells and 31 days give 39 / 7 = 5 rows, while 6 and 31
    // give 43 / 7 = 6.
    m_rows = (m_leading + m_days + 6) / 7;
    m_buckets = CalendarBuckets::of(controller.visibleEvents(), controller.sharedActions(), m_first,
                                    m_first.addDays(m_days - 1));
    // Replaces each day's content, the elided texts included.
    m_content.assign(size_t(m_days), {});
    for (int d = 0; d < m_days; ++d) {
        MonthDayContent &day = m_content[size_t(d)];
        day.date = m_first.addDays(d);
        day.number = QString::number(d + 1);
        day.events = m_buckets.eventsByDay.value(day.date);
        for (int i = 0; i < std::min<int>(int(day.events.size()), chipsPerCell); ++i) {
            const ScheduleEvent &e = m_buckets.events[day.events[i]];
            // As MonthEventChip::text, with the day's midnight and clock already known.
            const bool before = e.startTime.microsecondsSinceEpoch() < m_buckets.midnights[size_t(d)];
            day.chipTexts.append((before ? QStringLiteral("→ ") : m_buckets.timeOfDay(d, e.startTime) + u' ') + e.title);
        }
        const qsizetype actionCount = m_buckets.actionsByDay.value(day.date).size();
        if (actionCount > 0)
            day.actionText = QStringLiteral("Agent 行动 ") + QString::number(actionCount);
        // Five events show three chips and "+2".
        if (day.events.size() > chipsPerCell)
            day.moreText = QStringLiteral("+") + QString::number(day.events.size() - chipsPerCell);
    }
    // No widget has this width, so the next paint elides again. Without it paint would index
    // chipShown lists that were just emptied.
    m_elidedWidth = -1;
    m_empty = controller.isEmptyState();
    // The number of rows can differ from month to month, and with it the height the layout has to
    // grant.
    updateGeometry();
    update();
}

qreal MonthGrid::cellHeight() const
{
    // A cell's width is 0.9 of its height: at 700 pixels it is 100 wide and about 111 high.
    return width() / 7.0 / 0.9;
}

int MonthGrid::heightForWidth(int w) const
{
    // Five rows at width 700 need 555.6 pixels, rounded up to 556, and with the header 584.
    // Rounding down could cut the last row's border.
    return monthHeaderHeight + int(std::ceil(m_rows * (w / 7.0 / 0.9)));
}

QSize MonthGrid::sizeHint() const
{
    return {700, heightForWidth(700)};
}

QRectF MonthGrid::cellRect(int index) const
{
    const qreal w = width() / 7.0;
    const qreal h = cellHeight();
    // Cells count row by row from 0, so index 9 is column 2 in row 1.
    return {(index % 7) * w, monthHeaderHeight + (index / 7) * h, w, h};
}

QRectF MonthGrid::cellRectFor(const QDate &date) const
{
    // Looks at the day of the month alone, so the date has to lie in the shown month.
    return cellRect(m_leading + date.day() - 1);
}

void MonthGrid::paintEvent(QPaintEvent *event)
{
    const AppPalette &palette = AppPalette::of(this);
    const CalendarFonts fonts;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With a rectangular clip of its own, the raster engine writes thin pen
    // strokes straight into the pixels; without one it hands every stroke's
    // spans to its thread pool and waits for them.
    p.setClipRect(event->rect());
    const qreal w = width() / 7.0;
    p.setFont(fonts.label);
    p.setPen(palette.textTertiary);
    for (int c = 0; c < 7; ++c)
        p.drawText(QRectF(c * w, 0, w, monthHeaderHeight - 1), Qt::AlignCenter, weekdayShort()[c]);
    p.fillRect(QRectF(0, monthHeaderHeight - 1, width(), 1), palette.border);
    // Texts are elided again only when the cells or the font change, not on every redraw.
    const bool elide = m_elidedWidth != width() || m_elidedFont != fonts.caption;
    // The keys can be stored before the loop because the decision is already held in elide. The
    // loop visits all cells, not just those in the repainted area, so no day is left with texts
    // for an old width.
    m_elidedWidth = width();
    m_elidedFont = fonts.caption;
    const QDate today = DateTime::now().toLocal().date();
    for (int i = 0; i < m_rows * 7; ++i) {
        // Undoes the leading cells: with 2 of them, cell 2 is day 1, and cells 0 and 1 give -1 and
        // 0, which are skipped.
        const int day = i + 1 - m_leading;
        // Nothing to draw for a day before the first data arrives.
        if (day < 1 || day > int(m_content.size()))
            continue;
        MonthDayContent &content = m_content[size_t(day - 1)];
        const QRectF cell = cellRect(i);
        if (elide)
            MonthDayCell::elide(content, m_buckets, fonts, cell);
        MonthDayCell::paint(p, palette, content, content.date == today, content.date == m_focused, m_buckets, fonts,
                            cell);
    }
    if (m_empty)
        paintEmptyHint(p, palette, rect(), QStringLiteral("本月暂无日程，点击日期格查看或新建"), 40);
}

// Finds the cell first, then looks for a chip in it, and takes the rest of the cell as the day.
// The action row and the "+N" text have no area of their own, so a click on them opens the day.
void MonthGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    for (int i = 0; i < m_rows * 7; ++i) {
        const QRectF cell = cellRect(i);
        if (!cell.contains(pos))
            continue;
        const int day = i + 1 - m_leading;
        // Cells of the neighbouring months are blank and do not react.
        if (day < 1 || day > m_days)
            return;
        const QDate date = m_first.addDays(day - 1);
        const QList<int> events = m_buckets.eventsByDay.value(date);
        const QList<QRectF> chips = MonthDayCell::chipRects(cell, int(events.size()));
        for (int c = 0; c < chips.size(); ++c)
            if (chips[c].contains(pos)) {
                if (m_callbacks.eventClicked)
                    m_callbacks.eventClicked(m_buckets.events[events[c]]);
                // Leaves even when no event callback is set, so a click on a chip is not passed on
                // as a click on the day.
                return;
            }
        if (m_callbacks.dayClicked)
            m_callbacks.dayClicked(localMidnight(date));
        return;
    }
}

// ---- time grid

TimeGrid::TimeGrid(CalendarCallbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("calendarTimeGrid"));
    auto *layout = new QVBoxLayout(this);
    // The top margin keeps the scroll area clear of the strip in which this widget paints the day
    // header, so the header stays in place while the hours scroll.
    layout->setContentsMargins(0, timeHeaderHeight, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new TimeGridBody(this);
    m_scroll->setWidget(m_body);
    layout->addWidget(m_scroll);
    m_timer.setInterval(60'000);
    connect(&m_timer, &QTimer::timeout, this, &TimeGrid::tick);
    m_timer.start();
}

TimeGrid::~TimeGrid()
{
    dispose();
}

void TimeGrid::setData(const ScheduleController &controller)
{
    // The range must hold at least one day, because its first and last entries are read next.
    m_days = scheduleRangeDays(controller.viewMode(), controller.focusedDate());
    m_buckets = CalendarBuckets::of(controller.visibleEvents(), controller.sharedActions(), m_days.first(),
                                    m_days.last());
    m_empty = controller.isEmptyState();
    // No body width matches this, so the blocks are laid out again from the new buckets. Otherwise
    // the cache would go on serving indices into the old lists.
    m_cacheWidth = -1;
    // Has to follow the change of m_days, in which the line looks up today's column.
    m_body->placeNowLine();
    update();
    m_body->update();
}

void TimeGrid::tick()
{
    // A hidden grid skips the work, though its timer keeps running until dispose.
    if (m_disposed || !isVisible())
        return;
    ++m_ticks;
    m_body->placeNowLine();
    update();
    m_body->update();
}

void TimeGrid::scrollToNow()
{
    const DateTime now = DateTime::now().toLocal();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Aims 112 pixels above the current time so that some of the past hours stay in view. Shortly
    // after midnight the offset is negative and the clamp keeps the view at the top; late in the
    // day it stops at the end of the range.
    const int offset = int((now.hour() * 60 + now.minute()) / 60.0 * calendarHourHeight - 112);
    bar->setValue(std::clamp(offset, 0, bar->maximum()));
}

// Can be called more than once; the destructor calls it again. The flag also stops a tick that is
// called directly.
void TimeGrid::dispose()
{
    m_disposed = true;
    m_timer.stop();
}

QWidget *TimeGrid::nowLine() const
{
    return m_body->nowLine();
}

QRectF TimeGrid::columnRect(int dayIndex) const
{
    // Counting at least one day avoids a division by zero before the first setData. The result is
    // in the body's coordinates, not in those of this widget.
    const qreal w = (m_body->width() - hourColumn) / qreal(std::max<qsizetype>(1, m_days.size()));
    return {hourColumn + dayIndex * w, 0, w, qreal(bodyHeight)};
}

// Takes the rectangles from the same cache as painting, so a click is tested against the blocks as
// they were laid out for drawing.
std::vector<LaneBlock> TimeGrid::blocksOf(int dayIndex) const
{
    std::vector<LaneBlock> out;
    for (const PreparedBlock &b : preparedBlocks(dayIndex, CalendarFonts()))
        out.push_back(b.block);
    return out;
}

// Lays out all days in one go when the body's width, the font or the number of days has changed,
// because each of these affects every column. The returned reference holds until the next rebuild.
// dayIndex has to be a valid index into m_days.
const std::vector<TimeGrid::PreparedBlock> &TimeGrid::preparedBlocks(int dayIndex, const CalendarFonts &fonts) const
{
    if (m_cacheWidth != m_body->width() || m_cacheFont != fonts.caption ||
        m_blockCache.size() != size_t(m_days.size())) {
        m_blockCache.assign(size_t(m_days.size()), {});
        m_cacheWidth = m_body->width();
        m_cacheFont = fonts.caption;
        for (int j = 0; j < m_days.size(); ++j) {
            for (const LaneBlock &b : layOutDay(j)) {
                const QRectF r(b.left, b.top, b.width, b.height);
                // The indices in b.item already refer to the grid's own lists here, since
                // layOutDay has translated them.
                const BlockLook look =
                    b.item.isEvent()
                        ? EventBlock::prepare(m_buckets.events[b.item.eventIndex], b.item, r, fonts)
                        : ActionBlock::prepare(*m_buckets.actions[size_t(b.item.actionIndex)], r, fonts);
                m_blockCache[size_t(j)].push_back({b, look});
            }
        }
    }
    return m_blockCache[size_t(dayIndex)];
}

// Copies the day's events and actions into lists of their own, has them arranged in lanes for the
// column's width, and then moves the result into the column.
std::vector<LaneBlock> TimeGrid::layOutDay(int dayIndex) const
{
    const QDate day = m_days[dayIndex];
    const QRectF column = columnRect(dayIndex);
    std::vector<SalesAction> dayActions;
    for (int i : m_buckets.actionsByDay.value(day))
        dayActions.push_back(*m_buckets.actions[size_t(i)]);
    QList<ScheduleEvent> dayEvents;
    for (int i : m_buckets.eventsByDay.value(day))
        dayEvents.append(m_buckets.events[i]);
    std::vector<LaneBlock> blocks = laneBlocks(day, dayLayoutItems(day, dayEvents, dayActions), column.width());
    // Indices back into the grid's own lists.
    const QList<int> eventIdx = m_buckets.eventsByDay.value(day);
    const QList<int> actionIdx = m_buckets.actionsByDay.value(day);
    // The layout numbers entries within the day. With {4, 7} as the day's events, index 1 becomes
    // 7, the position in m_buckets.events; without this step a click would report another event.
    for (LaneBlock &b : blocks) {
        b.left += column.left();
        if (b.item.isEvent())
            b.item.eventIndex = eventIdx[b.item.eventIndex];
        else
            b.item.actionIndex = actionIdx[b.item.actionIndex];
        // Cuts off a block that would reach below the end of the day.
        b.height = std::min(b.height, bodyHeight - b.top);
    }
    return blocks;
}

void TimeGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Just the first show scrolls to the current time; later ones leave the position where the
    // user put it.
    if (!m_scrolled) {
        m_scrolled = true;
        // The scroll range is known once the layout has run.
        QTimer::singleShot(0, this, [this] { scrollToNow(); });
    }
}

void TimeGrid::paintEvent(QPaintEvent *)
{
    // Without days there is no header to draw, and the column width below would be divided by
    // zero.
    if (m_days.isEmpty())
        return;
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    static const QStringList names{QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                   QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                   QStringLiteral("周日")};
    const QDate today = DateTime::now().toLocal().date();
    // The body lies inside the viewport and is narrower by a visible scroll bar. Taking that width
    // off here keeps the header cells above their columns.
    const int scrollbar = m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0;
    const qreal w = (width() - scrollbar - hourColumn) / qreal(m_days.size());
    for (int j = 0; j < m_days.size(); ++j) {
        const QDate d = m_days[j];
        const QRectF cell(hourColumn + j * w, 0, w, timeHeaderHeight - 1);
        const bool isToday = d == today;
        p.setFont(calendarFont(12, 500));
        p.setPen(isToday ? palette.accent : palette.textTertiary);
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus 1.
        p.drawText(QRectF(cell.left(), 4, w, 18), Qt::AlignCenter, names[d.dayOfWeek() - 1]);
        const QRectF number(cell.center().x() - 14, 24, 28, 28);
        if (isToday) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.accent);
            p.drawEllipse(number);
            p.setBrush(Qt::NoBrush);
        }
        p.setFont(calendarFont(14, isToday ? 700 : 500));
        p.setPen(isToday ? QColor(Qt::white) : palette.textPrimary);
        p.drawText(number, Qt::AlignCenter, QString::number(d.day()));
    }
    p.fillRect(QRectF(0, timeHeaderHeight - 1, width(), 1), palette.border);
}

TimeGridBody::TimeGridBody(TimeGrid *grid) : QWidget(grid), m_grid(grid)
{
    // Equal minimum and maximum fix the height, so the resizable scroll area can stretch the body
    // in width alone and the hours keep their scale.
    setMinimumHeight(TimeGrid::bodyHeight);
    setMaximumHeight(TimeGrid::bodyHeight);
    m_nowLine = new QWidget(this);
    m_nowLine->setObjectName(QStringLiteral("calendar-now-line"));
    // Lets clicks on the line reach the body, so the hour or the block beneath it still reacts.
    m_nowLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The line is nothing but its background; placeNowLine sets the colour through the Window
    // role.
    m_nowLine->setAutoFillBackground(true);
    m_nowLine->hide();
}

void TimeGridBody::placeNowLine()
{
    const DateTime now = DateTime::now().toLocal();
    const int index = int(m_grid->m_days.indexOf(now.date()));
    // Minutes count as parts of an hour: 14:30 lies at 14.5 times the hour height.
    const double y = (now.hour() * 60 + now.minute()) / 60.0 * calendarHourHeight;
    // The index is -1 when today is not among the shown days, and the line is hidden.
    if (index < 0 || y > TimeGrid::bodyHeight) {
        m_nowLine->hide();
        return;
    }
    // Set on each call and not once in the constructor, so a changed palette reaches the line the
    // next time it is placed.
    QPalette pal = m_nowLine->palette();
    pal.setColor(QPalette::Window, AppPalette::of(this).danger);
    m_nowLine->setPalette(pal);
    const QRectF column = m_grid->columnRect(index);
    m_nowLine->setGeometry(QRectF(column.left(), y, column.width(), 2).toRect());
    m_nowLine->show();
    m_nowLine->raise();
}

void TimeGridBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The columns take their width from the body, so the line has to move with them.
    placeNowLine();
}

void TimeGridBody::paintEvent(QPaintEvent *event)
{
    const AppPalette &palette = AppPalette::of(this);
    const CalendarFonts fonts;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Thin strokes go straight into the pixels under a clip (see MonthGrid::paintEvent).
    p.setClipRect(event->rect());
    p.setFont(fonts.caption);
    for (int h = 0; h < 24; ++h) {
        p.setPen(palette.textTertiary);
        p.drawText(QRectF(0, h * calendarHourHeight, TimeGrid::hourColumn - 6, 16), Qt::AlignRight | Qt::AlignTop,
                   hourLabels()[h]);
        p.fillRect(QRectF(TimeGrid::hourColumn, h * calendarHourHeight, width() - TimeGrid::hourColumn, 1),
                   withAlpha(palette.border, 0.5));
    }
    // Taken once, so all blocks of a redraw are judged past or not by the same instant.
    const DateTime now = DateTime::now();
    for (int j = 0; j < m_grid->m_days.size(); ++j) {
        const QRectF column = m_grid->columnRect(j);
        p.fillRect(QRectF(column.left(), 0, 1, height()), withAlpha(palette.border, 0.5));
        // Blocks are drawn in list order, so a later one covers an earlier one where they overlap;
        // mouseReleaseEvent relies on this.
        for (const TimeGrid::PreparedBlock &prepared : m_grid->preparedBlocks(j, fonts)) {
            const LaneBlock &b = prepared.block;
            const QRectF r(b.left, b.top, b.width, b.height);
            if (b.item.isEvent())
                EventBlock::paint(p, palette, m_grid->m_buckets.events[b.item.eventIndex], r, now, prepared.look,
                                  fonts);
            else
                ActionBlock::paint(p, palette, r, prepared.look, fonts);
        }
    }
    if (m_grid->m_empty) {
        // The body is higher than what can be seen of it, so the hint is centred in the visible
        // part: the viewport's rectangle moved down by the scroll value.
        const QRectF visible = m_grid->m_scroll->viewport()->rect().translated(0, m_grid->m_scroll->verticalScrollBar()->value());
        paintEmptyHint(p, palette, visible, QStringLiteral("暂无日程，点击空白格或「创建日程」开始"), 0);
    }
}

void TimeGridBody::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    // The hour labels on the left belong to no column, so a click there does nothing.
    for (int j = 0; j < m_grid->m_days.size(); ++j) {
        if (!m_grid->columnRect(j).contains(pos))
            continue;
        const std::vector<LaneBlock> blocks = m_grid->blocksOf(j);
        // Searches from the last block back, so where blocks overlap the one drawn on top gets the
        // click.
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            if (!QRectF(it->left, it->top, it->width, it->height).contains(pos))
                continue;
            if (it->item.isEvent()) {
                if (m_grid->m_callbacks.eventClicked)
                    m_grid->m_callbacks.eventClicked(m_grid->m_buckets.events[it->item.eventIndex]);
            } else if (m_grid->m_callbacks.actionClicked) {
                m_grid->m_callbacks.actionClicked(*m_grid->m_buckets.actions[size_t(it->item.actionIndex)]);
            }
            // A hit on a block ends here even if no callback is set, so it is not taken for a
            // click on the empty hour behind it.
            return;
        }
        // A click at 3.7 hour heights gives hour 3; the clamp keeps the bottom edge from giving
        // 24.
        const int hour = std::clamp(int(pos.y() / calendarHourHeight), 0, 23);
        if (m_grid->m_callbacks.hourClicked)
            m_grid->m_callbacks.hourClicked(m_grid->m_days[j], hour);
        return;
    }
}

} // namespace corvana

#include "moc_calendar_grids.cpp"
