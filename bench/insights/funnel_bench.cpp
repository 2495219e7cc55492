// The local sales funnel over 100,000 rows of "local_projects": the
// calculator for "all" and "quarter" against the bare GROUP BY through the
// SQLite C API on the same file, and the funnel page's first paint against a
// bare QWidget painting the same four shapes, legends and tiles.
// Goals: compute within 1.2x its floor, first paint within 1.5x its floor.

#include "app/core/feature_flags.h"
#include "app/data/local_db/local_database.h"
#include "app/data/local_db/local_tables.h"
#include "app/insights/funnel/local_funnel_calculator.h"
#include "app/insights/funnel/sales_funnel_page.h"
#include "app/insights/funnel/sales_funnel_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "bench/bench_await.h"
#include "bench/bench_median.h"
#include "tests/support/test_env.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <cstdio>
#include <optional>

using namespace corvana;
using corvana::bench::await;
using corvana::bench::median;

namespace {

// Six stages share these rows through i % 6, so 100,000 rows give 16,667 to each of the first four
// stages and 16,666 to "won" and to "lost".
constexpr int projectCount = 100'000;
constexpr int rounds = 15;
// The list needs six different names: main() ends with 1 unless the computed funnel has six
// stages.
const QStringList kBenchStages{QStringLiteral("initial"),     QStringLiteral("qualifying"), QStringLiteral("proposing"),
                               QStringLiteral("negotiating"), QStringLiteral("won"),        QStringLiteral("lost")};

// Keeps the counts read, so the loop is not optimised away.
qint64 g_rowsSeen = 0;

// Goes through nanoseconds because QElapsedTimer::elapsed() returns whole milliseconds, too coarse
// for the ratios printed here.
double elapsed(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Fills the table inside one transaction and waits for it, so the rows are there before the
// read-only connection is opened and before a clock starts.
void seed(LocalDatabase &db)
{
    // Read once and captured by value, so the rows count their age from the same instant however
    // long the inserts take.
    const DateTime now = DateTime::now();
    std::function<void(LocalDbSession &)> work = [now](LocalDbSession &s) {
        using P = LocalProjectsTable;
        // The row number decides each value, with no random source: row 1 gets stage 7 % 6 = 1,
        // "qualifying", and an age of 1 day; row 366 gets stage 2562 % 6 = 0, "initial", and again
        // an age of 1 day. Ages run from 0 to 364 days.
        for (int i = 0; i < projectCount; ++i) {
            LocalProjectsCompanion row;
            // Spread over a year, so "quarter" keeps about a quarter of them.
            row.set(P::id, QStringLiteral("p-%1").arg(i))
                .set(P::clientId, QStringLiteral("c-%1").arg(i % 5000))
                .set(P::name, QStringLiteral("商机 %1").arg(i))
                .set(P::salesStage, kBenchStages.at((i * 7) % kBenchStages.size()))
                .set(P::createdAt, now.addSeconds(-qint64(i % 365) * 86400))
                .set(P::syncStatus, QStringLiteral("synced"));
            s.insert(row);
        }
    };
    await(db.transaction(std::move(work)));
}

// Times the whole life of one statement, from prepare to finalize, and returns milliseconds. The
// limit is in seconds since the epoch, the unit it is compared with in "created_at"; an empty
// limit counts the whole table.
double rawGroupBy(sqlite3 *db, std::optional<qint64> since)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *stmt = nullptr;
    // Only the first text has a parameter, so the bind below must stay under the same condition as
    // this choice.
    const char *sql = since ? "SELECT \"sales_stage\", COUNT(\"id\") FROM \"local_projects\" WHERE \"created_at\" >= ? "
                              "GROUP BY \"sales_stage\""
                            : "SELECT \"sales_stage\", COUNT(\"id\") FROM \"local_projects\" GROUP BY \"sales_stage\"";
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (since)
        sqlite3_bind_int64(stmt, 1, *since);
    qint64 total = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char *stage = sqlite3_column_text(stmt, 0);
        // sqlite3_column_text returns null for an SQL NULL, so a group without a stage adds
        // nothing. Reading both columns keeps the cost of fetching the result inside the floor.
        total += stage ? sqlite3_column_int64(stmt, 1) : 0;
    }
    sqlite3_finalize(stmt);
    // Written after the statement is finalized but before the clock is read; the sum has to
    // outlive the call to count as used.
    g_rowsSeen += total;
    return elapsed(t);
}

// The page's drawing done by hand: the header, four stat tiles with their
// glyphs, the two card frames and titles, the four rows with their legends
// and four conversion tiles.
class BareFunnel : public QWidget
{
protected:
    // The vertical positions are fixed and add up to a page 900 high, the last card ending at 712
    // + 176 = 888. Widths mostly follow width(), so the widget must get the same size as the real
    // page for the two times to compare.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0x10, 0x14, 0x20));
        // Sets the painter's font and pen and leaves them changed, so each shape drawn after a
        // text has to set its own pen again. The brush is not touched. Vertical centring is added
        // to whatever flags the caller gives.
        auto text = [&p](const QRectF &r, int size, int weight, const QString &t, int flags = Qt::AlignLeft) {
            QFont f = p.font();
            f.setPixelSize(size);
            f.setWeight(QFont::Weight(weight));
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(r, flags | Qt::AlignVCenter, t);
        };
        text(QRectF(16, 12, 600, 32), 24, QFont::DemiBold, QStringLiteral("销售漏斗"));
        text(QRectF(16, 46, 600, 20), 14, QFont::Normal, QStringLiteral("可视化展示各阶段商机分布和转化情况"));
        p.setPen(QColor(60, 70, 90));
        p.setBrush(QColor(0x18, 0x1c, 0x2a));
        p.drawRect(QRectF(width() - 156, 20, 140, 44));
        text(QRectF(width() - 140, 20, 100, 44), 14, QFont::Normal, QStringLiteral("全部"));
        const qreal w = width() - 32;
        // Four tiles and three gaps of 16 fill the width between the margins: at 1000 wide, w is
        // 968 and a tile (968 - 48) / 4 = 230, so the last one starts at 754 and ends at 984.
        const qreal tile = (w - 48) / 4;
        for (int i = 0; i < 4; ++i) {
            const qreal x = 16 + i * (tile + 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1c, 0x20, 0x2c));
            p.drawRoundedRect(QRectF(x, 96, tile, 124), 12, 12);
            paintGlyph(p, Glyph::trendingUp, QRectF(x + 20, 112, 20, 20), QColor(140, 150, 170));
            text(QRectF(x + 20, 138, tile - 40, 18), 12, QFont::Normal, QStringLiteral("进行中"));
            text(QRectF(x + 20, 160, tile - 40, 40), 30, QFont::Bold, QStringLiteral("66667"));
        }
        p.setPen(QColor(60, 70, 90));
        p.setBrush(QColor(0x14, 0x18, 0x24));
        p.drawRoundedRect(QRectF(16, 244, w, 444), 12, 12);
        text(QRectF(36, 264, 400, 28), 20, QFont::DemiBold, QStringLiteral("漏斗分布"));
        const qreal top = 318;
        // Four rows share 260 pixels, 65 each, so the shapes run from 318 to 578 and leave room
        // for the legends from 612 on.
        const qreal h = 260.0 / 4;
        const qreal cw = w - 40;
        for (int i = 0; i < 4; ++i) {
            // Half widths of a row's upper and lower edge. At 1000 wide, cw - 40 is 888: row 0
            // goes from 444 to 377.4 and row 1 from 377.4 to 310.8. The lower edge of a row equals
            // the upper edge of the next, so the outline has no steps.
            const qreal a = (cw - 40) * (1 - 0.15 * i) / 2;
            const qreal b = (cw - 40) * (1 - 0.15 * (i + 1)) / 2;
            const qreal cx = width() / 2.0;
            QPolygonF shape({QPointF(cx - a, top + i * h), QPointF(cx + a, top + i * h), QPointF(cx + b, top + (i + 1) * h),
                             QPointF(cx - b, top + (i + 1) * h)});
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(60 + 40 * i, 120, 220, 178));
            p.drawPolygon(shape);
            text(QRectF(0, top + i * h, width(), h), 14, QFont::DemiBold, QString::number(25000 - i * 5000), Qt::AlignHCenter);
            // The legends are drawn in the same loop as the shapes but placed side by side, a
            // quarter of the card apart: 36, 268, 500 and 732 at 1000 wide.
            const qreal lx = 36 + i * (cw / 4);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(60 + 40 * i, 120, 220, 204));
            p.drawRoundedRect(QRectF(lx + 40, 616, 12, 12), 2, 2);
            text(QRectF(lx + 58, 612, cw / 4, 20), 12, QFont::Normal, QStringLiteral("需求确认"));
            text(QRectF(lx, 636, cw / 4, 22), 14, QFont::DemiBold, QStringLiteral("16667 个"), Qt::AlignHCenter);
            text(QRectF(lx, 660, cw / 4, 16), 10, QFont::Normal, QStringLiteral("平均停留 —"), Qt::AlignHCenter);
        }
        p.setPen(QColor(60, 70, 90));
        p.setBrush(QColor(0x14, 0x18, 0x24));
        p.drawRoundedRect(QRectF(16, 712, w, 176), 12, 12);
        text(QRectF(36, 732, 160, 28), 20, QFont::DemiBold, QStringLiteral("转化率分析"));
        text(QRectF(200, 732, 400, 28), 12, QFont::Normal, QStringLiteral("按各阶段当前存量比计算，非历史转化率"));
        // These tiles do not stretch: 180 wide with a gap of 12 gives the step of 192, and the
        // last one ends at 36 + 3 * 192 + 180 = 792.
        for (int i = 0; i < 4; ++i) {
            p.setPen(QColor(60, 70, 90));
            p.setBrush(QColor(0x18, 0x1c, 0x2a));
            p.drawRoundedRect(QRectF(36 + i * 192, 776, 180, 88), 8, 8);
            text(QRectF(48 + i * 192, 788, 156, 16), 12, QFont::Normal, QStringLiteral("初接触 → 需求确认"));
            text(QRectF(48 + i * 192, 808, 156, 26), 20, QFont::DemiBold, QStringLiteral("100.0%"));
            text(QRectF(48 + i * 192, 836, 156, 14), 11, QFont::Normal, QStringLiteral("16667 → 16667"));
        }
    }
};

} // namespace

// Prints the ratios and whether the goals are met. A missed goal still returns 0; 1 is kept for a
// funnel without six stages or an empty pixmap.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TestApplication app(argc, argv);
    test::TestEnv env;
    // The tenant has to be chosen before current() is asked for, since the seeded database and the
    // raw connection's path both come from it.
    LocalDatabase::switchTenant(QStringLiteral("bench"));
    auto db = LocalDatabase::current();
    seed(*db);
    FeatureFlags::setLocalMode(true);
    UserTierState::set(UserTier::free);

    sqlite3 *raw = nullptr;
    // Opened after seeding because SQLITE_OPEN_READONLY does not create a missing file. It is a
    // connection of its own, so the floor goes around the product's database layer.
    sqlite3_open_v2(LocalDatabase::filePathFor(db->tenantKey()).toUtf8().constData(), &raw, SQLITE_OPEN_READONLY,
                    nullptr);

    bool ok = true;
    for (const QString &period : {QStringLiteral("all"), QStringLiteral("quarter")}) {
        std::vector<double> product;
        std::vector<double> floorTimes;
        const auto since = funnelSinceTime(period);
        // Product and floor take turns within a round, so a slow spell of the machine tends to
        // touch both lists, and the median drops single outliers.
        for (int r = 0; r < rounds; ++r) {
            const LocalFunnelCalculator calculator(LocalDatabase::current());
            QElapsedTimer t;
            t.start();
            const SalesFunnel funnel = await(calculator.compute(period));
            product.push_back(elapsed(t));
            // Checked after the time is taken, so the check costs the measurement nothing.
            if (funnel.stages.size() != 6)
                return 1;
            // The same limit as the calculator's period is handed over in whole seconds; without
            // one the unbounded statement runs.
            floorTimes.push_back(rawGroupBy(raw, since ? std::optional<qint64>(since->secondsSinceEpoch()) : std::nullopt));
        }
        const double m = median(product);
        const double f = median(floorTimes);
        std::printf("compute %-8s %8.2f ms   floor %8.2f ms   ratio %.2f\n", qPrintable(period), m, f, f > 0 ? m / f : 0.0);
        // Carries a miss forward: once one period is too slow, a later good result cannot turn
        // this true again.
        ok = ok && m <= 1.2 * f;
    }
    sqlite3_close(raw);

    ThemeController controller(AppThemeMode::dark);
    std::vector<double> paintTimes;
    std::vector<double> bareTimes;
    for (int r = 0; r < rounds; ++r) {
        // A new window and page in each round, because a second grab of the same page would no
        // longer be a first paint.
        QWidget window;
        ThemeProvider provider(&controller, &window);
        window.resize(1000, 900);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *page = new SalesFunnelPage(&window);
        column->addWidget(page);
        // Loaded before the clock starts: the paint is measured, not the query.
        await(page->state()->load());
        QElapsedTimer t;
        t.start();
        // The window is never shown, so grab() also has to carry out the pending layout, and that
        // time counts as part of the first paint.
        const QPixmap shot = window.grab();
        paintTimes.push_back(elapsed(t));

        BareFunnel bare;
        bare.resize(1000, 900);
        QElapsedTimer b;
        b.start();
        const QPixmap bareShot = bare.grab();
        bareTimes.push_back(elapsed(b));
        if (shot.isNull() || bareShot.isNull())
            return 1;
    }
    const double paint = median(paintTimes);
    const double bare = median(bareTimes);
    std::printf("first paint     %8.2f ms   floor %8.2f ms   ratio %.2f\n", paint, bare, bare > 0 ? paint / bare : 0.0);
    ok = ok && paint <= 1.5 * bare;
    std::printf("%s\n", ok ? "goals met" : "goals missed");
    // Comes last, after the pages that loaded from the database have gone out of scope with their
    // rounds.
    await(LocalDatabase::closeAll());
    return 0;
}
