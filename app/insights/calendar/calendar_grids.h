#pragma once

#include "app/insights/calendar/calendar_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace corvana {

class ScheduleController;
struct AppPalette;

[[nodiscard]] QColor scheduleTypeColor(const AppPalette &palette, ScheduleEventType type);
// Action blocks, the month grid's action line, the page's notices and `training`.
[[nodiscard]] QColor agentActionColor(const AppPalette &palette);
[[nodiscard]] QColor scheduleStatusColor(const AppPalette &palette, ScheduleEventStatus status);

// What the grids report back to the page.
struct CalendarCallbacks
{
    std::function<void(const DateTime &)> dayClicked;
    std::function<void(const ScheduleEvent &)> eventClicked;
    std::function<void(const QDate &, int hour)> hourClicked;
    std::function<void(const SalesAction &)> actionClicked;
};

// The data of one load split by local date once, so cells only read their bucket.
struct CalendarBuckets
{
    QList<ScheduleEvent> events;
    // The open actions due in the shown days, by due time; they point into `actionStore`.
    std::vector<const SalesAction *> actions;
    std::shared_ptr<const std::vector<SalesAction>> actionStore;
    QHash<QDate, QList<int>> eventsByDay;
    QHash<QDate, QList<int>> actionsByDay;
    // Local midnights of the shown days and of the day after the last: each
    // instant is placed by comparing with them, not by converting it.
    std::vector<qint64> midnights;
    // `actions` are all loaded ones; the open ones due in first..last are kept.
    [[nodiscard]] static CalendarBuckets of(QList<ScheduleEvent> visibleEvents,
                                            std::shared_ptr<const std::vector<SalesAction>> actions,
                                            const QDate &first, const QDate &last);
    // "HH:mm" of an instant on a shown day (index into the days).
    [[nodiscard]] QString timeOfDay(int dayIndex, const DateTime &at) const;
};

// The grids' fonts, made once per paint rather than once per text.
struct CalendarFonts
{
    CalendarFonts();
    QFont caption;      // 11, regular
    QFont chip;         // 11, medium
    QFont chipDone;     // 11, medium, struck out
    QFont label;        // 12, medium
    QFont labelBold;    // 12, bold
    QFont blockTitle;   // 12, semibold
    QFont blockDone;    // 12, semibold, struck out
    QFontMetricsF captionMetrics;
    QFontMetricsF chipMetrics;
    QFontMetricsF blockTitleMetrics;
};

// Paint helpers of the pieces the grids draw; painted, not one widget each.
struct EventBadges
{
    // Width used (0 when the event has no badge).
    static qreal paint(QPainter &p, const ScheduleEvent &event, const QPointF &topLeft, int size, const QColor &color);
    [[nodiscard]] static qreal width(const ScheduleEvent &event, int size);
};

struct MonthEventChip
{
    static constexpr int height = 18;
    [[nodiscard]] static QString text(const ScheduleEvent &event, const QDate &day);
    // `shown` is the text already elided to the chip.
    static void paint(QPainter &p, const AppPalette &palette, const ScheduleEvent &event, const QString &shown,
                      const QFont &font, const QRectF &rect);
    [[nodiscard]] static qreal textWidth(const ScheduleEvent &event, const QRectF &rect);
};

// What one shown day of the month draws, read from the buckets once per load;
// the elided texts are kept for one cell width.
struct MonthDayContent
{
    QDate date;
    QString number;
    QList<int> events;
    QStringList chipTexts;
    QString actionText;
    QString moreText;
    QStringList chipShown;
    QString actionShown;
    QString moreShown;
};

struct MonthDayCell
{
    static void paint(QPainter &p, const AppPalette &palette, const MonthDayContent &day, bool today, bool selected,
                      const CalendarBuckets &buckets, const CalendarFonts &fonts, const QRectF &rect);
    // Elides the day's texts for a cell of `rect`'s size.
    static void elide(MonthDayContent &day, const CalendarBuckets &buckets, const CalendarFonts &fonts,
                      const QRectF &rect);
    // The chip rectangles inside a cell, for hit tests.
    [[nodiscard]] static QList<QRectF> chipRects(const QRectF &cell, int eventCount);
};

// What a block draws that stays the same from one minute to the next: its
// outline and its texts, elided once for its size.
struct BlockLook
{
    QPainterPath shape;
    QString title;
    std::optional<QString> second;
};

struct EventBlock
{
    [[nodiscard]] static BlockLook prepare(const ScheduleEvent &event, const DayLayoutItem &item, const QRectF &rect,
                                           const CalendarFonts &fonts);
    static void paint(QPainter &p, const AppPalette &palette, const ScheduleEvent &event, const QRectF &rect,
                      const DateTime &now, const BlockLook &look, const CalendarFonts &fonts);
};

struct ActionBlock
{
    [[nodiscard]] static BlockLook prepare(const SalesAction &action, const QRectF &rect, const CalendarFonts &fonts);
    static void paint(QPainter &p, const AppPalette &palette, const QRectF &rect, const BlockLook &look,
                      const CalendarFonts &fonts);
};

// Month view: rows of seven day cells from Monday, cells 0.9 as wide as high.
class MonthGrid : public QWidget
{
    Q_OBJECT
public:
    explicit MonthGrid(CalendarCallbacks callbacks, QWidget *parent = nullptr);

    void setData(const ScheduleController &controller);
    [[nodiscard]] int leadingCells() const { return m_leading; }
    [[nodiscard]] int rowCount() const { return m_rows; }
    [[nodiscard]] QRectF cellRect(int index) const;
    // The cell of a date of the shown month.
    [[nodiscard]] QRectF cellRectFor(const QDate &date) const;
    [[nodiscard]] const CalendarBuckets &buckets() const { return m_buckets; }
    [[nodiscard]] bool showsEmptyHint() const { return m_empty; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] qreal cellHeight() const;

    CalendarCallbacks m_callbacks;
    CalendarBuckets m_buckets;
    std::vector<MonthDayContent> m_content;
    // The width and font the content's texts were elided for.
    int m_elidedWidth = -1;
    QFont m_elidedFont;
    QDate m_first;
    QDate m_focused;
    int m_leading = 0;
    int m_days = 30;
    int m_rows = 5;
    bool m_empty = false;
};

class TimeGridBody;

// Week and day view: a header of days over a scrolling 24 × 56 hour body.
// Redraws every minute while shown; scrolls once to two hours before now.
class TimeGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int hourColumn = 56;
    static constexpr int bodyHeight = 24 * 56;

    explicit TimeGrid(CalendarCallbacks callbacks, QWidget *parent = nullptr);
    ~TimeGrid() override;

    void setData(const ScheduleController &controller);
    // The minute redraw.
    void tick();
    void scrollToNow();
    // Stops the timer; the grid draws nothing after it.
    void dispose();

    [[nodiscard]] const QList<QDate> &days() const { return m_days; }
    [[nodiscard]] const CalendarBuckets &buckets() const { return m_buckets; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] TimeGridBody *body() const { return m_body; }
    [[nodiscard]] QWidget *nowLine() const;
    [[nodiscard]] bool isTicking() const { return m_timer.isActive(); }
    [[nodiscard]] int tickCount() const { return m_ticks; }
    [[nodiscard]] bool showsEmptyHint() const { return m_empty; }
    // Blocks of a day column in body coordinates.
    [[nodiscard]] std::vector<LaneBlock> blocksOf(int dayIndex) const;
    [[nodiscard]] QRectF columnRect(int dayIndex) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class TimeGridBody;
    // A block with what it draws that does not change with the time of day.
    struct PreparedBlock
    {
        LaneBlock block;
        BlockLook look;
    };
    [[nodiscard]] std::vector<LaneBlock> layOutDay(int dayIndex) const;
    [[nodiscard]] const std::vector<PreparedBlock> &preparedBlocks(int dayIndex, const CalendarFonts &fonts) const;

    CalendarCallbacks m_callbacks;
    CalendarBuckets m_buckets;
    QList<QDate> m_days;
    QScrollArea *m_scroll = nullptr;
    TimeGridBody *m_body = nullptr;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_scrolled = false;
    bool m_empty = false;
    bool m_disposed = false;
    // Blocks per day for one body width and font; the minute tick redraws
    // without laying out or eliding again.
    mutable std::vector<std::vector<PreparedBlock>> m_blockCache;
    mutable int m_cacheWidth = -1;
    mutable QFont m_cacheFont;
};

class TimeGridBody : public QWidget
{
    Q_OBJECT
public:
    explicit TimeGridBody(TimeGrid *grid);
    void placeNowLine();
    [[nodiscard]] QWidget *nowLine() const { return m_nowLine; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TimeGrid *m_grid;
    QWidget *m_nowLine;
};

} // namespace corvana
