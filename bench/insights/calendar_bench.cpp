// The calendar over 10,000 active actions (2,000 due in the shown month), 250
// events in the month and 40 in the shown week with overlaps: a finished load
// applied to the month view until its first paint, and one week repaint (the
// minute tick), each against a bare QWidget painting the same rectangles and
// elided texts from a prepared vector.
// Goals: month within 1.5x its floor, week repaint within 1.2x.

#include "app/insights/calendar/calendar_grids.h"
#include "app/insights/calendar/schedule_controller.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "bench/bench_median.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>

#include <cstdio>

using namespace corvana;
using corvana::bench::median;

namespace {

constexpr int rounds = 15;

class NoEventsRepository : public ScheduleEventRepository
{
public:
    QCoro::Task<ScheduleEventList> listEvents(DateTime, DateTime, std::optional<ScheduleEventType>) override
    {
        co_return ScheduleEventList{};
    }
    QCoro::Task<std::optional<ScheduleEvent>> createEvent(ScheduleEvent, ErrorCallback) override { co_return std::nullopt; }
    QCoro::Task<std::optional<ScheduleEvent>> updateEvent(QString, Json, ErrorCallback) override { co_return std::nullopt; }
    QCoro::Task<bool> deleteEvent(QString) override { co_return false; }
};

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QList<ScheduleEvent> seedEvents()
{
    QList<ScheduleEvent> events;
    for (int i = 0; i < 250; ++i) {
        ScheduleEvent e;
        e.id = QStringLiteral("e%1").arg(i);
        e.title = QStringLiteral("拜访客户 %1 并确认报价").arg(i);
        // 40 in the week of 17 March, overlapping in pairs; the rest spread over the month.
        const int day = i < 40 ? 17 + i % 7 : 1 + i % 31;
        const int hour = 8 + (i % 10);
        e.startTime = DateTime::local(2025, 3, day, hour, (i % 2) * 30);
        e.endTime = e.startTime.addSeconds(3600 + (i % 3) * 1800);
        e.eventType = ScheduleEventType(i % 5);
        events.append(e);
    }
    return events;
}

std::vector<SalesAction> seedActions()
{
    std::vector<SalesAction> actions;
    actions.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        SalesAction a;
        a.id = QStringLiteral("a%1").arg(i);
        a.title = QStringLiteral("Agent 跟进 %1").arg(i);
        a.status = QStringLiteral("scheduled");
        // 2,000 due in March, the rest in later months.
        a.dueAt = i < 2000 ? DateTime::local(2025, 3, 1 + i % 31, 9 + i % 9) : DateTime::local(2025, 4 + i % 8, 1 + i % 28, 10);
        actions.push_back(a);
    }
    return actions;
}

// The floor: the same rectangles and elided texts, laid out beforehand.
class BareRects : public QWidget
{
public:
    struct Item
    {
        QRectF rect;
        QColor fill;
        QString text;
    };
    std::vector<Item> items;
    // Texts without a fill of their own (a transparent pen would draw nothing).
    QColor ink = Qt::gray;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = textStyle(11, 500, QColor()).font;
        p.setFont(font);
        const QFontMetricsF fm(font);
        for (const Item &item : items) {
            p.fillRect(item.rect, item.fill);
            p.setPen(item.fill.alpha() > 0 ? item.fill.darker() : ink);
            p.drawText(item.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(item.text, Qt::ElideRight, item.rect.width() - 6));
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TestApplication app(argc, argv);
    test::TestEnv env;
    DateTime::setClockOverride([] { return DateTime::local(2025, 3, 17, 10, 20).microsecondsSinceEpoch(); });
    ThemeController controller(AppThemeMode::dark);
    const QList<ScheduleEvent> events = seedEvents();
    const std::vector<SalesAction> actions = seedActions();
    const AppPalette &palette = AppPalette::dark();

    std::vector<double> monthTimes, monthFloor, weekTimes, weekFloor;
    for (int r = 0; r < rounds; ++r) {
        QWidget window;
        ThemeProvider provider(&controller, &window);
        ScheduleController c(std::make_shared<NoEventsRepository>());
        c.setViewMode(ScheduleViewMode::month);
        MonthGrid month(CalendarCallbacks{}, &window);
        month.resize(1200, month.heightForWidth(1200));
        QElapsedTimer t;
        t.start();
        c.applyLoaded(events, actions);
        month.setData(c);
        const QPixmap shot = month.grab();
        monthTimes.push_back(elapsedMs(t));

        // What the month view shows: the weekday row and its line, and for each
        // day of the month its cell with the day's number, the chips of its
        // first three events with their texts, the action line and "+N".
        BareRects bare;
        bare.resize(month.size());
        static const QStringList weekdays{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                          QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                          QStringLiteral("日")};
        const qreal column = month.width() / 7.0;
        for (int k = 0; k < 7; ++k)
            bare.items.push_back({QRectF(k * column, 0, column, 27), Qt::transparent, weekdays[k]});
        bare.items.push_back({QRectF(0, 27, month.width(), 1), palette.border, QString()});
        const CalendarBuckets &shown = month.buckets();
        for (int d = 0; d < QDate(2025, 3, 1).daysInMonth(); ++d) {
            const QDate date(2025, 3, d + 1);
            const QRectF cell = month.cellRectFor(date);
            // The focused day's cell is tinted under its frame.
            if (date == QDate(2025, 3, 17))
                bare.items.push_back({cell, withAlpha(palette.accent, 0.05), QString()});
            bare.items.push_back({cell, withAlpha(palette.border, 0.2), QString::number(d + 1)});
            const QList<int> dayEvents = shown.eventsByDay.value(date);
            const QList<QRectF> chips = MonthDayCell::chipRects(cell, int(dayEvents.size()));
            for (int k = 0; k < chips.size(); ++k)
                bare.items.push_back({chips[k], withAlpha(palette.accent, 0.15),
                                      MonthEventChip::text(shown.events[dayEvents[k]], date)});
            qreal y = chips.isEmpty() ? cell.top() + 30 : chips.last().bottom() + 2;
            if (const qsizetype n = shown.actionsByDay.value(date).size(); n > 0) {
                bare.items.push_back({QRectF(cell.left() + 18, y, cell.width() - 22, 16), Qt::transparent,
                                      QStringLiteral("Agent 行动 ") + QString::number(n)});
                y += 16;
            }
            if (dayEvents.size() > 3)
                bare.items.push_back({QRectF(cell.left() + 5, y, cell.width() - 10, 16), Qt::transparent,
                                      QStringLiteral("+") + QString::number(dayEvents.size() - 3)});
        }
        QElapsedTimer b;
        b.start();
        const QPixmap bareShot = bare.grab();
        monthFloor.push_back(elapsedMs(b));

        c.setViewMode(ScheduleViewMode::week);
        c.applyLoaded(events, actions);
        TimeGrid week(CalendarCallbacks{}, &window);
        week.resize(1200, 900);
        week.setData(c);
        week.body()->resize(1200, TimeGrid::bodyHeight);
        const QPixmap warm = week.body()->grab();
        QElapsedTimer w;
        w.start();
        week.tick();
        const QPixmap weekShot = week.body()->grab();
        weekTimes.push_back(elapsedMs(w));

        // What the hour body shows: hour labels and lines, the day columns'
        // lines, and each block with its title; an event block also has its
        // colour strip and its time line.
        BareRects bareWeek;
        bareWeek.resize(1200, TimeGrid::bodyHeight);
        for (int h = 0; h < 24; ++h) {
            bareWeek.items.push_back({QRectF(0, h * 56, TimeGrid::hourColumn - 6, 16), Qt::transparent,
                                      QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'))});
            bareWeek.items.push_back({QRectF(56, h * 56, 1144, 1), palette.border, QString()});
        }
        const CalendarBuckets &inWeek = week.buckets();
        for (int j = 0; j < 7; ++j) {
            const QRectF dayColumn = week.columnRect(j);
            bareWeek.items.push_back({QRectF(dayColumn.left(), 0, 1, TimeGrid::bodyHeight), palette.border, QString()});
            for (const LaneBlock &block : week.blocksOf(j)) {
                const QRectF r(block.left, block.top, block.width, block.height);
                if (!block.item.isEvent()) {
                    bareWeek.items.push_back({r, withAlpha(palette.warning, 0.12),
                                              inWeek.actions[size_t(block.item.actionIndex)]->title});
                    continue;
                }
                const ScheduleEvent &e = inWeek.events[block.item.eventIndex];
                bareWeek.items.push_back({r, withAlpha(palette.accent, 0.18), e.title});
                bareWeek.items.push_back({QRectF(r.left(), r.top(), 3, r.height()), palette.accent, QString()});
                if (block.item.spanEnd.microsecondsSinceEpoch() - block.item.spanStart.microsecondsSinceEpoch() >=
                    3600LL * 1'000'000)
                    bareWeek.items.push_back({QRectF(r.left() + 6, r.top() + 20, r.width() - 12, 15), Qt::transparent,
                                          block.item.spanStart.toLocal().toQDateTime().toString(QStringLiteral("HH:mm"))});
            }
        }
        QElapsedTimer bw;
        bw.start();
        const QPixmap bareWeekShot = bareWeek.grab();
        weekFloor.push_back(elapsedMs(bw));
        if (shot.isNull() || bareShot.isNull() || warm.isNull() || weekShot.isNull() || bareWeekShot.isNull())
            return 1;
    }
    const double m = median(monthTimes), mf = median(monthFloor), w = median(weekTimes), wf = median(weekFloor);
    std::printf("month load+paint %8.2f ms   floor %8.2f ms   ratio %.2f\n", m, mf, mf > 0 ? m / mf : 0.0);
    std::printf("week repaint     %8.2f ms   floor %8.2f ms   ratio %.2f\n", w, wf, wf > 0 ? w / wf : 0.0);
    const bool ok = m <= 1.5 * mf && w <= 1.2 * wf;
    std::printf("%s\n", ok ? "goals met" : "goals missed");
    return 0;
}
