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
            p.setPen(item.fill.darker());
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

        BareRects bare;
        bare.resize(month.size());
        for (int i = 0; i < 35; ++i) {
            const QRectF cell = month.cellRect(i);
            bare.items.push_back({cell, withAlpha(palette.border, 0.2), QString::number(i + 1)});
            for (int k = 0; k < 3; ++k)
                bare.items.push_back({QRectF(cell.left() + 4, cell.top() + 30 + k * 20, cell.width() - 8, 18),
                                      withAlpha(palette.accent, 0.15), events[(i * 3 + k) % events.size()].title});
            bare.items.push_back({QRectF(cell.left() + 4, cell.top() + 92, cell.width() - 8, 16), Qt::transparent,
                                  QStringLiteral("Agent 行动 64")});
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

        BareRects bareWeek;
        bareWeek.resize(1200, TimeGrid::bodyHeight);
        for (int j = 0; j < 7; ++j)
            for (const LaneBlock &block : week.blocksOf(j))
                bareWeek.items.push_back({QRectF(block.left, block.top, block.width, block.height),
                                          withAlpha(palette.accent, 0.18), QStringLiteral("拜访客户并确认报价")});
        for (int h = 0; h < 24; ++h)
            bareWeek.items.push_back({QRectF(56, h * 56, 1144, 1), palette.border, QString()});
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
