// The import wizard with 120 columns and 500 suspected duplicates (250 rows ×
// 2): first paint of the mapping and duplicate steps, one ruling tap and one
// mapping change to the next frame. Floor, in the same run: a bare QListView
// with a plain delegate over the same 500 entries and 120 rows, first paint
// and one row changed.
#include "app/crm/clients/import/import_wizard.h"
#include "bench/bench_median.h"
#include "tests/data/sync/sync_fixture.h"
#include "tests/support/fake_import_routes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace corvana;
using namespace corvana::test;

namespace {

constexpr int kColumns = 120;
constexpr int kRows = 250;
// Each figure is the median of seven samples, an odd count, so one slow round can't move it far.
constexpr int kRounds = 7;

// Builds the analysis reply as JSON bytes. main hands these to the fake import routes, so the
// preview refreshes get the same reply too.
QByteArray bigAnalysis()
{
    Json headers = Json::array();
    Json mapping = Json::object();
    Json findings = Json::array();
    for (int c = 0; c < kColumns; ++c) {
        const std::string h = "列" + std::to_string(c);
        headers.push_back(h);
        // Column 0 maps to the name and the other multiples of 3 to notes. That gives 39 notes
        // columns and leaves 80 of the 120 headers out of the mapping.
        if (c == 0)
            mapping[h] = "name";
        else if (c % 3 == 0)
            mapping[h] = "notes";
        // The confidence cycles through 0.5, 0.6, 0.7, 0.8 and 0.9, so neighbouring rows show
        // different values.
        findings.push_back(Json{{"header_raw", h}, {"header_clean", h}, {"confidence", 0.5 + (c % 5) / 10.0},
                                {"import_action", "import"}, {"sample_values", {"样例一", "样例二"}}});
    }
    Json dups = Json::array();
    // Two candidates per row give 500 entries. Row r has number r + 2 and ids ending in -0 and -1:
    // r = 3 gives row 5 with c3-0 and c3-1. The ruling tap in main builds its arguments by the
    // same rule, so the two must change together.
    for (int r = 0; r < kRows; ++r)
        for (int k = 0; k < 2; ++k)
            dups.push_back(Json{{"row_number", r + 2},
                                {"incoming", {{"name", "导入客户" + std::to_string(r)}, {"phone", "138"}}},
                                {"existing", {{"id", "c" + std::to_string(r) + "-" + std::to_string(k)},
                                              {"name", "已有客户" + std::to_string(r)}}},
                                {"reason", k ? "same_phone" : "name"},
                                {"similarity", 0.8}});
    return json::dumpBytes(Json{{"headers", headers}, {"field_mapping", mapping}, {"column_mappings", findings},
                                {"suspected_duplicates", dups}, {"total", kRows}});
}

// Runs the step, then repaints the frame at once instead of waiting for the event loop. The
// processEvents call also counts the work the step had posted for later. The result is in
// milliseconds.
double timeIt(QWidget &frame, const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    frame.repaint();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures
{
    std::vector<double> mappingPaint, duplicatePaint, tap, change;
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SyncFixture fx;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.csv"));
    {
        // The inner scope closes the file, and so flushes it, before the wizard is given its path.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write("x\n");
    }
    const QByteArray analysis = bigAnalysis();
    // The routes are in place before the wizard exists, so whatever it requests finds an answer.
    fx.backend().route("GET", QStringLiteral("/api/v1/clients/custom-fields"), FakeReply::json("[]"));
    import_routes::routeImport(fx.backend(), FakeReply::json(analysis), FakeReply::json(R"({"success":true})"));

    ImportWizard wizard({});
    wizard.resize(1100, 800);
    wizard.show();
    QApplication::processEvents();
    wizard.onFileSelected(file, QStringLiteral("big.csv"));
    // The header count shows that the big reply has reached the state. Without this check the
    // rounds could time an empty wizard.
    if (!runTask(wizard.runAnalysis()) || wizard.state().headers.size() != kColumns)
        return 1;
    wizard.next(); // the refresh answers the same big preview
    if (!waitUntil([&] { return !wizard.state().isRefreshingPreview; }) || wizard.state().currentStep != 2)
        return 1;
    // The rounds must begin on step 3, because their first timed action is back().
    wizard.next(); // step 3
    QApplication::processEvents();

    Figures ours;
    for (int round = 0; round < kRounds; ++round) {
        ours.duplicatePaint.push_back(timeIt(wizard, [&] { wizard.back(); })); // 3 → 2
        // Round 0 merges row 2 into c0-1 and round 1 skips row 3 with c1-1, so each tap lands on a
        // row not ruled before.
        ours.tap.push_back(timeIt(wizard, [&] {
            wizard.setRuling(2 + round, round % 2 ? QStringLiteral("skip") : QStringLiteral("merge"),
                             QStringLiteral("c%1-1").arg(round));
        }));
        ours.mappingPaint.push_back(timeIt(wizard, [&] { wizard.back(); })); // 2 → 1
        // The rounds touch columns 1 to 7, so the name column 0 stays mapped.
        ours.change.push_back(timeIt(wizard, [&] {
            wizard.onMappingChanged(QStringLiteral("列%1").arg(round + 1), QStringLiteral("city"));
        }));
        // Forward again without a request: 1 → 2 refreshes, so step through the state instead.
        wizard.next();
        // The refresh is waited out between the timers, and the second next() restores step 3 for
        // the following round.
        waitUntil([&] { return !wizard.state().isRefreshingPreview; });
        wizard.next();
        QApplication::processEvents();
    }

    // The floor: a bare list of the same entries and rows, plain delegate.
    Figures floor;
    for (int round = 0; round < kRounds; ++round) {
        // The count also picks the vectors below: 500 entries stand against the duplicate step and
        // its tap, 120 against the mapping step and its change.
        for (const int count : {2 * kRows, kColumns}) {
            QStandardItemModel model;
            for (int i = 0; i < count; ++i)
                model.appendRow(new QStandardItem(QStringLiteral("第 %1 行 候选 %2").arg(i / 2).arg(i)));
            QWidget frame;
            frame.resize(1100, 800);
            auto *view = new QListView(&frame);
            view->resize(1100, 800);
            // The frame is shown while the view is still empty, so the timed part is setModel and
            // its paint, not the opening of a window.
            frame.show();
            QApplication::processEvents();
            const double paint = timeIt(frame, [&] { view->setModel(&model); });
            // Item 3 sits near the top of the list, so its change lies in the visible part and has
            // to be painted.
            const double change = timeIt(frame, [&] { model.item(3)->setText(QStringLiteral("已改")); });
            (count == kColumns ? floor.mappingPaint : floor.duplicatePaint).push_back(paint);
            (count == kColumns ? floor.change : floor.tap).push_back(change);
            view->setModel(nullptr);
        }
    }

    const double mp = bench::median(ours.mappingPaint), dp = bench::median(ours.duplicatePaint);
    const double tap = bench::median(ours.tap), change = bench::median(ours.change);
    const double fmp = bench::median(floor.mappingPaint), fdp = bench::median(floor.duplicatePaint);
    const double ftap = bench::median(floor.tap), fchange = bench::median(floor.change);
    std::printf("first paint, mapping step (120 rows):      %.2f ms (floor %.2f ms)\n", mp, fmp);
    std::printf("first paint, duplicate step (500 entries): %.2f ms (floor %.2f ms)\n", dp, fdp);
    std::printf("ruling tap to next frame:                  %.2f ms (floor %.2f ms, ratio %.2f)\n", tap, ftap, tap / ftap);
    std::printf("mapping change to next frame:              %.2f ms (floor %.2f ms, ratio %.2f)\n", change, fchange,
                change / fchange);
    // Paints have an absolute limit, while taps must also keep to the floor. With a floor of 4 ms
    // a tap may take 6 ms; with a floor of 12 ms the 16 ms limit applies first.
    const bool ok = mp < 50 && dp < 50 && tap < 16 && change < 16 && tap <= 1.5 * ftap && change <= 1.5 * fchange;
    std::printf("goals (paint < 50 ms, taps < 16 ms and within 1.5x the floor): %s\n", ok ? "met" : "missed");
    // A missed goal shows in the printed line alone; exit code 1 is kept for a failed setup.
    return 0;
}
