/*
 * Checks the tool-call group on three levels: texts and states read from a view that is not shown,
 * taps and repaints in a themed window, and pixel colours in grabbed pictures. Calls come from
 * startedToolCall under a clock set by hand, so the durations that the rows print follow from the
 * times in a case and not from the speed of the machine. The usual order is a ClockAt object, then
 * the calls, then the clock moved on to the "now" of the case, and then the view. The expected
 * colours are worked out from the palette in use, so the same checks run in dark and light.
 */
#include "tests/agent/workspace/tool_call_group_view_test.h"

#include "app/agent/workspace/session/chat_message.h"
#include "app/agent/workspace/view/tool_call_group_view.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/support/clock_at.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace corvana;
using namespace corvana::test;
using namespace Qt::StringLiterals;

namespace {

// Start time shared by the calls here. The expected texts hold only durations, so they depend on
// the distance from this moment and not on the date itself.
const DateTime kToolT0 = DateTime::local(2026, 3, 2, 10, 0, 0);

// A name that is not listed gives a running call, so a misspelt status in a table does not stop
// the test here but shows up as wrong texts later.
ToolCallStatus toolStatusNamed(QStringView name)
{
    if (name == u"success")
        return ToolCallStatus::success;
    if (name == u"failed")
        return ToolCallStatus::failed;
    if (name == u"degraded")
        return ToolCallStatus::degraded;
    if (name == u"timeout")
        return ToolCallStatus::timeout;
    return ToolCallStatus::running;
}

// A call started at kToolT0; a final status set `runMs` later stamps its end.
std::shared_ptr<ToolCall> startedToolCall(const QString &name, std::optional<Json> args, ToolCallStatus status,
                                      qint64 runMs, const std::optional<QString> &result = std::nullopt)
{
    // The call takes its start from the clock, so the clock has to stand at kToolT0 before the
    // object is built.
    ClockAt::set(kToolT0);
    auto call = std::make_shared<ToolCall>(name, std::move(args));
    // Milliseconds become microseconds: 850 gives 850000, which a finished row prints as "850ms".
    // The clock stays here after the return, so a caller that wants a later "now" has to set it
    // again.
    ClockAt::set(kToolT0.addMicroseconds(runMs * 1000));
    call->setStatus(status);
    call->setResult(result);
    return call;
}

// "search_clients:running,count_clients:success" → calls started together.
QList<ToolCallPtr> toolCallsFrom(const QString &spec)
{
    // Building each call puts the clock back to kToolT0 first, and it is left 500 ms after that
    // when the list is done. Finished calls from here therefore last 500 ms.
    QList<ToolCallPtr> calls;
    for (const QString &entry : spec.split(u',')) {
        // Each entry needs both parts around the colon, since the second one is read without a
        // check.
        const QStringList parts = entry.split(u':');
        // The argument map is not empty, so running calls made here count as having details and
        // show no shimmer. Tests of the shimmer build their call with startedToolCall and no
        // arguments.
        calls.push_back(startedToolCall(parts.at(0), Json::object({{"q", "x"}}), toolStatusNamed(parts.at(1)), 500));
    }
    return calls;
}

// One letter per state lets a whole column of dots be compared as one string. The question mark is
// in no expected value, so a state outside the three fails the comparison.
QChar toolDotLetter(ProcessState state)
{
    switch (state) {
    case ProcessState::running:
        return u'r';
    case ProcessState::success:
        return u's';
    case ProcessState::failed:
        return u'f';
    }
    return u'?';
}

// Some pixel of `rect` is `colour` (text strokes reach their colour in their cores).
bool toolRectShows(const QImage &image, const QRect &rect, const QColor &colour, int tolerance = 16)
{
    // QRect::bottom() and right() are the last pixels inside the rect, hence the "<=". An empty
    // rect runs no step and gives false. The rect has to be in the coordinates of the grabbed
    // image.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (nearColour(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

// One group in a themed window, laid out at `width`.
struct ToolGroupScene
{
    // The initialiser list leaves out the root widget, but it is still built between the
    // controller and the provider, because members are built in the order of their declaration.
    ToolGroupScene(QList<ToolCallPtr> calls, bool dark, int width = 420)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(12, 12, 12, 12);
        view = new ToolCallGroupView(std::move(calls), &root);
        layout->addWidget(view);
        // The stretch takes the spare height of the window, so the view keeps the height its
        // content asks for. The height comparisons before and after a tap rely on that.
        layout->addStretch(1);
        // The 24 are the two side margins of 12, so the view itself gets `width`: 420 + 24 = 444
        // for the window and 420 for the group.
        root.resize(width + 24, 420);
        root.show();
        // Showing and laying out finish in the event loop, so geometry and pictures are right only
        // after this.
        QCoreApplication::processEvents();
    }

    // Looked up anew at each call, so it follows a change of mode while the scene lives.
    [[nodiscard]] const AppPalette &palette() const { return AppPalette::of(view); }
    // Only the view is rendered, so positions in the picture are the view's own coordinates and
    // leave out the window margins.
    [[nodiscard]] QImage image() const { return view->grab().toImage(); }
    // The group's own fill over the window background.
    [[nodiscard]] QColor frameFill() const
    {
        return layerOver(palette().background, withAlpha(palette().surfaceRaised, 0.5));
    }

    // The provider holds pointers to the controller and the root, so it is declared after both and
    // destroyed before them. The view belongs to the root as its child and must not be deleted
    // here.
    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    ToolCallGroupView *view = nullptr;
};

// Row rects are relative to the row, while the picture is relative to the group. Adding the row's
// position joins the two, which works because the rows lie directly in the group.
QRect toolRectInGroup(const ToolCallGroupView *view, int row, const QRect &rect)
{
    return rect.translated(view->row(row)->pos());
}

} // namespace


// The column nowMs counts from kToolT0, and rowDots holds one letter per row from top to bottom,
// so its length also fixes the number of rows.
void ToolCallGroupViewTest::summary_data()
{
    QTest::addColumn<QString>("calls");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summaryDot");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("rowDots");

    // Seconds are cut, not rounded: 3400 ms gives "3s".
    QTest::newRow("one running, 3.4 s in") << u"search_clients:running"_s << qint64(3400)
                                           << u"正在搜索客户列表... · 3s"_s << u"r"_s << int(Glyph::search) << u"r"_s;
    // Below one full second a wording stands in place of "0s".
    QTest::newRow("one running, 0.6 s in") << u"search_clients:running"_s << qint64(600)
                                           << u"正在搜索客户列表... · 执行中"_s << u"r"_s << int(Glyph::search)
                                           << u"r"_s;
    // Two names are spelled out and the count covers all three. A group of several calls takes the
    // wrench, while a single call has its own icon.
    QTest::newRow("three finished") << u"search_clients:success,get_followups:success,count_clients:success"_s
                                    << qint64(5000) << u"搜索客户列表、查询跟进记录等 3 个工具 · 完成"_s << u"s"_s
                                    << int(Glyph::wrench) << u"sss"_s;
    // A failure outranks a call that still runs in both dot and wording, yet the names keep their
    // "..." because the work is not over.
    QTest::newRow("failed beside running") << u"search_clients:failed,get_followups:running"_s << qint64(4000)
                                           << u"搜索客户列表、查询跟进记录... · 失败"_s << u"f"_s
                                           << int(Glyph::wrench) << u"fr"_s;
    // A time-out marks its own row as failed, but the summary stays on the success dot and only
    // its wording says that the result is degraded.
    QTest::newRow("timeout among successes") << u"search_clients:success,count_clients:timeout"_s << qint64(4000)
                                             << u"搜索客户列表、统计客户数量等 2 个工具 · 已降级"_s << u"s"_s
                                             << int(Glyph::wrench) << u"sf"_s;
    QTest::newRow("degraded alone") << u"list_clients:degraded"_s << qint64(4000) << u"查询客户列表 · 已降级"_s
                                    << u"s"_s << int(Glyph::bulletedList) << u"f"_s;
    QTest::newRow("one finished") << u"get_client_detail:success"_s << qint64(4000) << u"获取客户详情 · 完成"_s
                                  << u"s"_s << int(Glyph::infoOutline) << u"s"_s;
    // Elapsed seconds belong to a single running call. With two of them the wording stays general
    // even after 9 s.
    QTest::newRow("several running show no seconds") << u"mcp_weather:running,skill_quote:running"_s << qint64(9000)
                                                     << u"调用外部工具、调用技能... · 执行中"_s << u"r"_s
                                                     << int(Glyph::wrench) << u"rr"_s;
}

void ToolCallGroupViewTest::summary()
{
    QFETCH(QString, calls);
    QFETCH(qint64, nowMs);
    QFETCH(QString, text);
    QFETCH(QString, summaryDot);
    QFETCH(int, icon);
    QFETCH(QString, rowDots);

    ClockAt clock(kToolT0);
    auto list = toolCallsFrom(calls);
    // Building the calls left the clock at 500 ms, so it is moved to the time of the case before
    // the view reads it.
    ClockAt::set(kToolT0.addMicroseconds(nowMs * 1000));
    ToolCallGroupView view(list);
    QCOMPARE(view.summaryText(), text);
    QCOMPARE(QString(toolDotLetter(view.summaryState())), summaryDot);
    QCOMPARE(int(view.summaryIcon()), icon);
    QString rows;
    for (int i = 0; i < view.rowCount(); ++i)
        rows += toolDotLetter(view.row(i)->dotState());
    QCOMPARE(rows, rowDots);
}

void ToolCallGroupViewTest::rows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("args");   // JSON, or empty for none at all
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("runMs");   // when the final status came
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<QString>("result"); // "-" for none
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("expandable");
    QTest::addColumn<bool>("shimmer");

    QTest::newRow("running without arguments") << u"search_clients"_s << QString() << u"running"_s << qint64(0)
                                               << qint64(500) << u"-"_s << u"正在搜索客户列表..."_s << QString()
                                               << false << true;
    // While a call runs, the time shows whole seconds: 2400 ms gives "2s" and not "2.4s".
    QTest::newRow("running 2.4 s shows whole seconds") << u"search_clients"_s << QString() << u"running"_s << qint64(0)
                                                       << qint64(2400) << u"-"_s << u"正在搜索客户列表..."_s << u"2s"_s
                                                       << false << true;
    // An empty map is not the same as no map: it gives nothing to unfold, but it already ends the
    // shimmer that a call without arguments shows.
    QTest::newRow("empty argument map: no arrow, no shimmer") << u"count_clients"_s << u"{}"_s << u"running"_s
                                                               << qint64(0) << qint64(1000) << u"-"_s
                                                               << u"正在统计客户数量..."_s << u"1s"_s << false << false;
    QTest::newRow("running with arguments") << u"get_client_detail"_s << u"{\"client_id\":\"c1\"}"_s
                                            << u"running"_s << qint64(0) << qint64(300) << u"-"_s
                                            << u"正在加载客户详情..."_s << QString() << true << false;
    // The time is frozen at the end of the call: it reads 850 ms although the clock stands at 9 s.
    QTest::newRow("finished with a result") << u"get_client_detail"_s << u"{}"_s << u"success"_s << qint64(850)
                                            << qint64(9000) << u"共 3 条"_s << u"获取客户详情"_s << u"850ms"_s
                                            << true << false;
    // 75300 ms is one minute and 15.3 s, and from a minute on the tenths are dropped.
    QTest::newRow("failed after a minute") << u"mcp_weather"_s << QString() << u"failed"_s << qint64(75300)
                                           << qint64(80000) << u"-"_s << u"调用外部工具"_s << u"1m15s"_s << false
                                           << false;
    // 2950 ms is cut to "2.9s" where rounding would give 3.0. The result is present but empty, and
    // that alone does not make the row expandable.
    QTest::newRow("empty result is nothing to unfold") << u"save_memory"_s << u"{}"_s << u"success"_s << qint64(2950)
                                                        << qint64(4000) << QString() << u"保存长期记忆"_s
                                                        << u"2.9s"_s << false << false;
}

void ToolCallGroupViewTest::rows()
{
    QFETCH(QString, name);
    QFETCH(QString, args);
    QFETCH(QString, status);
    QFETCH(qint64, runMs);
    QFETCH(qint64, nowMs);
    QFETCH(QString, result);
    QFETCH(QString, label);
    QFETCH(QString, time);
    QFETCH(bool, expandable);
    QFETCH(bool, shimmer);

    ClockAt clock(kToolT0);
    std::optional<Json> argMap;
    // An empty column leaves the call with no argument map, while "{}" gives it an empty one. The
    // shimmer depends on this difference.
    if (!args.isEmpty())
        argMap = json::parse(args);
    // Only "-" means that there is no result. An empty column passes on a result that is an empty
    // text.
    auto call = startedToolCall(name, argMap, toolStatusNamed(status), runMs,
                            result == u"-" ? std::nullopt : std::optional<QString>(result));
    ClockAt::set(kToolT0.addMicroseconds(nowMs * 1000));
    ToolCallGroupView view({call});
    // No layout surrounds this view, so it is sized by hand to the height it needs at 400 px. The
    // shimmer rect checked below is only meaningful once the rows have a geometry.
    view.resize(400, view.heightForWidth(400));
    ToolCallRowView *row = view.row(0);
    QCOMPARE(row->labelText(), label);
    QCOMPARE(row->timeText(), time);
    QCOMPARE(row->isExpandable(), expandable);
    QCOMPARE(row->isActive(), expandable); // only a row with details takes taps
    QCOMPARE(row->showsShimmer(), shimmer);
    QCOMPARE(!row->shimmerRect().isEmpty(), shimmer);
}

void ToolCallGroupViewTest::tapsUnfoldOnlyRowsWithDetails()
{
    ClockAt clock(kToolT0);
    // Long enough to need more lines than the result box shows, so the cut and its ellipsis can be
    // checked.
    const QString longResult = u"找到 3 位客户：远达智能（苏州，谈判中）、华信科技（杭州，方案报价）、"
                               u"青禾农业（成都，需求确认）。其中远达智能已 12 天未跟进，建议今天安排回访；"
                               u"华信科技的报价单将于周五到期，需要确认是否续期；青禾农业的决策人尚未接触。"
                               u"另有 5 位客户在冷却期内，可在下周统一安排；其余客户本周均有跟进记录，"
                               u"漏斗各阶段的转化与上月持平，方案报价阶段的停留时间略有增加。"_s;
    auto detailed = startedToolCall(u"search_clients"_s, Json::object({{"keyword", "远达"}, {"limit", 5}}),
                                ToolCallStatus::success, 1200, longResult);
    // An empty argument map and no result leave this row with nothing to unfold.
    auto plain = startedToolCall(u"count_clients"_s, Json::object(), ToolCallStatus::success, 300);
    ToolGroupScene scene({detailed, plain}, true);
    ToolCallGroupView *view = scene.view;
    const int folded = view->height();

    // The row without details is tapped while the group is folded, so any change of height would
    // come from this tap.
    QTest::mouseClick(view->row(1), Qt::LeftButton);
    QVERIFY(!view->isRowUnfolded(1));
    QCOMPARE(view->height(), folded);

    QTest::mouseClick(view->row(0), Qt::LeftButton);
    // The new height is applied by the layout in the event loop, so it is read only after this.
    QCoreApplication::processEvents();
    QVERIFY(view->isRowUnfolded(0));
    QVERIFY(view->height() > folded);
    ToolCallRowView *row = view->row(0);
    QCOMPARE(row->parameterLines(), (QStringList{u"keyword: 远达"_s, u"limit: 5"_s}));
    const QStringList lines = row->resultLines();
    // The result is capped at four lines, and the ellipsis marks that text was left out.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.last().endsWith(u"…"));
    // QRect::bottom() is the last row inside the box, so a top at bottom + 4 leaves at least three
    // free pixel rows between the boxes.
    QVERIFY(row->resultBoxRect().top() >= row->parameterBoxRect().bottom() + 4);

    // The unfolded set holds positions: the second row below moved down with it.
    QCOMPARE(view->row(1)->y(), row->y() + row->height());

    // A second tap has to bring back exactly the first height, so nothing of the unfolded details
    // may stay in the layout.
    QTest::mouseClick(view->row(0), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!view->isRowUnfolded(0));
    QCOMPARE(view->height(), folded);
}

void ToolCallGroupViewTest::redrawsWhenACallChanges()
{
    TestEnv env; // the palette switch below writes its preference
    ClockAt clock(kToolT0);
    // Running and without arguments or result, so the row starts with nothing to unfold and takes
    // no taps.
    auto call = startedToolCall(u"get_client_detail"_s, std::nullopt, ToolCallStatus::running, 0);
    ToolGroupScene scene({call}, false);
    ToolCallGroupView *view = scene.view;
    QVERIFY(toolRectShows(scene.image(), view->summaryTextRect(), scene.palette().accent));
    QVERIFY(!view->row(0)->isActive());

    int paints = 0;
    struct PaintCounter : QObject
    {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            // The filter only counts. Returning false lets the event go on to the view, which
            // still has to paint.
            return false;
        }
    } counter(&paints);
    // A filter on the view sees the paints of the group itself and not those of its rows. The
    // counter is declared after the scene, so it goes first and Qt drops the filter with it.
    view->installEventFilter(&counter);

    // The status set further down is stamped with this time, which gives the "2s" checked for the
    // finished row.
    ClockAt::set(kToolT0.addSeconds(2));
    call->setResult(u"远达智能：谈判中"_s);
    // Nothing is called on the view, so a paint can only come from the call telling the view that
    // it changed.
    QVERIFY(waitUntil([&] { return paints > 0; }));
    QVERIFY(view->row(0)->isActive()); // a result makes the row foldable

    // Counting starts again, so the next wait is not met by the paint that the result caused.
    paints = 0;
    call->setStatus(ToolCallStatus::success);
    QVERIFY(waitUntil([&] { return paints > 0; }));
    QCOMPARE(view->summaryText(), u"获取客户详情 · 完成"_s);
    QCOMPARE(view->row(0)->timeText(), u"2s"_s);
    const QImage image = scene.image();
    QVERIFY(toolRectShows(image, view->summaryTextRect(), scene.palette().textPrimary));
    // The tolerance is narrower than the default 16, so blended edge pixels of the new text colour
    // are less likely to pass for the accent.
    QVERIFY(!toolRectShows(image, view->summaryTextRect(), scene.palette().accent, 8));
    QVERIFY(!view->row(0)->showsShimmer());

    // A palette switch recolours the group without rebuilding it.
    scene.controller.setMode(AppThemeMode::dark);
    QCoreApplication::processEvents();
    // The addresses are compared: the view has to use the shared dark palette itself, not one with
    // equal colours.
    QCOMPARE(&scene.palette(), &AppPalette::dark());
    QVERIFY(nearColour(scene.image().pixelColor(view->width() / 2, 4), scene.frameFill(), 2));
}

// Each block saves its picture before it checks the texts and colours, so the picture is there to
// look at when one of those checks fails.
void ToolCallGroupViewTest::pictures()
{
    for (const bool dark : {true, false}) {
        const QString suffix = dark ? u"-dark.png"_s : u"-light.png"_s;
        ClockAt clock(kToolT0);

        // Running: one call without arguments (shimmer), 3 s in.
        {
            auto call = startedToolCall(u"search_clients"_s, std::nullopt, ToolCallStatus::running, 0);
            // 3.4 s after the start, which the summary cuts to "3s".
            ClockAt::set(kToolT0.addMicroseconds(3'400'000));
            ToolGroupScene scene({call}, dark);
            const AppPalette &pal = scene.palette();
            ToolCallGroupView *view = scene.view;
            const QImage image = scene.image();
            QVERIFY(image.save(artifactPath(u"tool-call-group-running"_s + suffix)));
            QCOMPARE(view->summaryText(), u"正在搜索客户列表... · 3s"_s);
            QVERIFY(toolRectShows(image, view->summaryTextRect(), pal.accent));
            QVERIFY(toolRectShows(image, toolRectInGroup(view, 0, view->row(0)->labelRect()), pal.accent));
            QVERIFY(nearColour(image.pixelColor(view->width() / 2, 4), scene.frameFill(), 2));
            const QRect dot = view->summaryDotRect();
            QVERIFY(nearColour(image.pixelColor(dot.center()), pal.accent, 8));
            // The shimmer's track, right of where the band rests.
            const QRect bar = toolRectInGroup(view, 0, view->row(0)->shimmerRect());
            QVERIFY(!bar.isEmpty());
            // Sampled at four fifths of the width, for example 160 px into a bar of 200. The track
            // is the accent at 15 % over the group's fill, not over the bare window.
            QVERIFY(nearColour(image.pixelColor(bar.left() + bar.width() * 4 / 5, bar.center().y()),
                               layerOver(scene.frameFill(), withAlpha(pal.accent, 0.15)), 3));
        }
        // Finished: three calls.
        {
            auto list = toolCallsFrom(u"search_clients:success,get_followups:success,count_clients:success"_s);
            ToolGroupScene scene(list, dark);
            const AppPalette &pal = scene.palette();
            ToolCallGroupView *view = scene.view;
            const QImage image = scene.image();
            QVERIFY(image.save(artifactPath(u"tool-call-group-finished"_s + suffix)));
            QCOMPARE(view->summaryText(), u"搜索客户列表、查询跟进记录等 3 个工具 · 完成"_s);
            QVERIFY(toolRectShows(image, view->summaryTextRect(), pal.textPrimary));
            const QRect dot = view->summaryDotRect();
            QVERIFY(nearColour(image.pixelColor(dot.center().x(), dot.top() + 1), pal.success, 8));
            // The list helper ends each finished call 500 ms after its start.
            QCOMPARE(view->row(2)->timeText(), u"500ms"_s);
            QVERIFY(toolRectShows(image, toolRectInGroup(view, 2, view->row(2)->labelRect()), pal.textPrimary));
            // The divider above the second row.
            const int dividerY = view->row(1)->y();
            // The divider is drawn in the first pixel row of the second row, as the border colour
            // at half strength over the group's fill.
            QVERIFY(nearColour(image.pixelColor(view->width() / 2, dividerY),
                               layerOver(scene.frameFill(), withAlpha(pal.border, 0.5)), 3));
        }
        // Failed beside a running call.
        {
            auto list = toolCallsFrom(u"get_client_detail:failed,search_contacts:running"_s);
            // Only the running call is affected by this. The failed one got its end at 500 ms and
            // keeps that time.
            ClockAt::set(kToolT0.addSeconds(4));
            ToolGroupScene scene(list, dark);
            const AppPalette &pal = scene.palette();
            ToolCallGroupView *view = scene.view;
            const QImage image = scene.image();
            QVERIFY(image.save(artifactPath(u"tool-call-group-failed"_s + suffix)));
            QCOMPARE(view->summaryText(), u"获取客户详情、搜索联系人... · 失败"_s);
            const QRect dot = view->summaryDotRect();
            QVERIFY(nearColour(image.pixelColor(dot.center().x(), dot.top() + 1), pal.danger, 8));
            const QRect rowDot = toolRectInGroup(view, 0, view->row(0)->dotRect());
            QVERIFY(nearColour(image.pixelColor(rowDot.center().x(), rowDot.top() + 1), pal.danger, 8));
            QCOMPARE(view->row(0)->timeText(), u"500ms"_s);
            QCOMPARE(view->row(1)->labelText(), u"正在搜索联系人..."_s);
            QVERIFY(toolRectShows(image, toolRectInGroup(view, 1, view->row(1)->labelRect()), pal.accent));
        }
        // Unfolded: parameters and result.
        {
            auto call = startedToolCall(u"get_client_detail"_s,
                                    Json::object({{"client_id", "c-yd"}, {"fields", Json::array({"stage", "owner"})}}),
                                    ToolCallStatus::success, 1250,
                                    u"远达智能 · 谈判中 · 负责人 李娜 · 最近跟进 3 天前"_s);
            ToolGroupScene scene({call}, dark);
            const AppPalette &pal = scene.palette();
            ToolCallGroupView *view = scene.view;
            QTest::mouseClick(view->row(0), Qt::LeftButton);
            QCoreApplication::processEvents();
            QVERIFY(view->isRowUnfolded(0));
            const QImage image = scene.image();
            QVERIFY(image.save(artifactPath(u"tool-call-group-unfolded"_s + suffix)));
            ToolCallRowView *row = view->row(0);
            QCOMPARE(row->timeText(), u"1.2s"_s);
            // Plain texts appear without quotes, while a nested array is written as compact JSON.
            QCOMPARE(row->parameterLines(), (QStringList{u"client_id: c-yd"_s, u"fields: [\"stage\",\"owner\"]"_s}));
            QCOMPARE(row->resultLines(), QStringList{u"远达智能 · 谈判中 · 负责人 李娜 · 最近跟进 3 天前"_s});
            const QRect params = toolRectInGroup(view, 0, row->parameterBoxRect());
            // Three pixels in from the corner lies inside the box where no text is expected, so
            // the fill itself is measured.
            QVERIFY(nearColour(image.pixelColor(params.right() - 3, params.bottom() - 3),
                               layerOver(scene.frameFill(), withAlpha(pal.surfaceHover, 0.5)), 3));
            QVERIFY(toolRectShows(image, params, pal.textPrimary));
            const QRect result = toolRectInGroup(view, 0, row->resultBoxRect());
            QVERIFY(nearColour(image.pixelColor(result.right() - 3, result.bottom() - 3), pal.surface, 2));
            // Only the upper half is searched, since the accent-coloured heading stands there and
            // a match further down would prove nothing about it.
            QVERIFY(toolRectShows(image, result.adjusted(0, 0, 0, -result.height() / 2), pal.accent)); // "结果"
        }
    }
}

#include "moc_tool_call_group_view_test.cpp"
