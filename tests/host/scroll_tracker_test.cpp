/*
 * Tests how the long-capture scroll tracker finds the scrolling element under a point, reads its
 * offset and moves it, using an in-memory accessibility tree in place of a real one. Each test
 * builds a tree, names the element the point hits, attaches a tracker and then peeks or scrolls.
 * The tree records the values set and the actions performed, which shows the route the tracker
 * took. Log lines are collected through a process-wide sink that is installed before and removed
 * after each test.
 */
#include "fake_accessibility_tree.h"
#include "host_tests.h"

#include "host/long_capture/long_capture_log.h"
#include "host/long_capture/long_capture_scroll_tracker.h"

#include <QTest>

#include <cmath>

using corvana::host::AccessibleElement;
using corvana::host::LongCaptureScrollTracker;
using corvana::host::test::FakeAccessibilityTree;
using ScrollAxis = LongCaptureScrollTracker::ScrollAxis;

// Lets the axis type be stored in a QVariant, which the data columns and QFETCH need.
Q_DECLARE_METATYPE(ScrollAxis)

namespace {

// Any process id will do, provided the tree's application entry and the attach calls use the same
// one.
constexpr qint64 kTrackerPid = 4242;

// Adds `name` under `parent` as its ninth child: the eight before it keep
// the parent's own offset unreadable (only the first eight children count).
void addBehindFillers(FakeAccessibilityTree &tree, const QString &parent, const QString &name,
                      std::optional<QString> role = QStringLiteral("AXGroup"))
{
    for (int i = 0; i < 8; ++i)
        tree.add(parent + QStringLiteral("/filler") + QString::number(i), parent);
    tree.add(name, parent, std::move(role));
}

// A scroll area (value (0, 100)) with one element under it at the point.
std::shared_ptr<FakeAccessibilityTree> areaTree(ScrollAxis axis = ScrollAxis::vertical)
{
    // The tree is shared with the tracker, so a test can change nodes after attaching and the next
    // read sees the change.
    auto tree = std::make_shared<FakeAccessibilityTree>();
    tree->add(QStringLiteral("/app"), {}, QStringLiteral("AXApplication"));
    tree->add(QStringLiteral("/win"), QStringLiteral("/app"), QStringLiteral("AXWindow"));
    auto &area = tree->add(QStringLiteral("/area"), QStringLiteral("/win"), QStringLiteral("AXScrollArea"));
    area.value = axis == ScrollAxis::vertical ? QPointF(0, 100) : QPointF(100, 0);
    tree->add(QStringLiteral("/area/text"), QStringLiteral("/area"), QStringLiteral("AXStaticText"));
    // The hit is the text, not the area, so attaching has to walk up one parent to find the
    // scrolling element.
    tree->hit = QStringLiteral("/area/text");
    tree->applications.insert(kTrackerPid, QStringLiteral("/app"));
    return tree;
}

} // namespace

void ScrollTrackerTest::init()
{
    // Runs before every test function and data row, so log lines from one row cannot leak into the
    // next.
    m_log.clear();
    corvana::host::setLongCaptureLogSink([this](const QString &line) { m_log.append(line); });
}

void ScrollTrackerTest::cleanup()
{
    // The sink captures this test object, so it has to be removed before the object goes away.
    corvana::host::setLongCaptureLogSink({});
}

void ScrollTrackerTest::webAreaTakesAChildsPosition()
{
    auto tree = std::make_shared<FakeAccessibilityTree>();
    tree->add(QStringLiteral("/app"), {}, QStringLiteral("AXApplication"));
    tree->add(QStringLiteral("/web"), QStringLiteral("/app"), QStringLiteral("AXWebArea"));
    tree->add(QStringLiteral("/web/heading"), QStringLiteral("/web"));
    // The web area has no value of its own and the heading is given no position, so the offset
    // must come from this second child.
    tree->add(QStringLiteral("/web/para"), QStringLiteral("/web")).position = QPointF(12, -250);
    tree->hit = QStringLiteral("/web");
    LongCaptureScrollTracker tracker(tree);
    QVERIFY(tracker.attach(QPointF(300, 400), kTrackerPid, ScrollAxis::vertical));
    QCOMPARE(tracker.trackedElement(), FakeAccessibilityTree::element(QStringLiteral("/web")));
    // The paragraph sits 250 above the top: the view has scrolled 250 down.
    QCOMPARE(tracker.lastScrollValue(), std::optional<double>(250.0));
    QCOMPARE(m_log, QStringList{QStringLiteral("长截图 AX: 已绑定滚动元素 offset=250.0")});

    // Nothing readable at all: still tracked by its role, every peek empty.
    tree->nodes[QStringLiteral("/web/para")].position.reset();
    m_log.clear();
    QVERIFY(tracker.attach(QPointF(300, 400), kTrackerPid, ScrollAxis::vertical));
    QCOMPARE(m_log, QStringList{QStringLiteral("长截图 AX: 已绑定滚动元素 offset=nil")});
    QVERIFY(!tracker.lastScrollValue());
    // A starting value is supplied so that the empty peek can only be due to the unreadable
    // offset, not to a missing baseline.
    tracker.setLastScrollValue(0.0);
    QVERIFY(!tracker.peekScrollDeltaPixels(2.0));
}

// chain is the number of elements from the scrolling area down to the hit, areaIndex the area's
// zero-based place among its siblings, and wrappers the extra levels between the window and the
// area.
void ScrollTrackerTest::deepElementFoundByTheApplicationSearch_data()
{
    QTest::addColumn<int>("chain");
    QTest::addColumn<bool>("application");
    QTest::addColumn<int>("areaIndex");
    QTest::addColumn<int>("wrappers");
    QTest::addColumn<bool>("found");
    QTest::newRow("11 levels: the walk reaches it") << 11 << false << 8 << 0 << true;
    // The same tree as the next row but with no application registered, so only the walk up from
    // the hit can find the area.
    QTest::newRow("12 levels: the walk stops") << 12 << false << 8 << 0 << false;
    QTest::newRow("12 levels: the application search finds it") << 12 << true << 8 << 0 << true;
    // Index 15 is the sixteenth child, the last one searched; index 16 in the next row is past the
    // limit.
    QTest::newRow("16th child") << 12 << true << 15 << 0 << true;
    QTest::newRow("17th child: not searched") << 12 << true << 16 << 0 << false;
    // The depth counts from the application at 0: window 1, three wrappers 2 to 4, area 5. A
    // fourth wrapper pushes the area to 6, beyond the search.
    QTest::newRow("depth 5") << 12 << true << 8 << 3 << true;
    QTest::newRow("depth 6: too deep") << 12 << true << 8 << 4 << false;
}

void ScrollTrackerTest::deepElementFoundByTheApplicationSearch()
{
    QFETCH(int, chain);
    QFETCH(bool, application);
    QFETCH(int, areaIndex);
    QFETCH(int, wrappers);
    QFETCH(bool, found);
    auto tree = std::make_shared<FakeAccessibilityTree>();
    tree->add(QStringLiteral("/app"), {}, QStringLiteral("AXApplication"));
    tree->add(QStringLiteral("/win"), QStringLiteral("/app"), QStringLiteral("AXWindow"));
    QString parent = QStringLiteral("/win");
    for (int i = 0; i < wrappers; ++i) {
        const QString wrapper = parent + QStringLiteral("/w");
        addBehindFillers(*tree, parent, wrapper);
        parent = wrapper;
    }
    // The siblings are added first because the order of adding decides the child index the search
    // sees.
    for (int i = 0; i < areaIndex; ++i)
        tree->add(parent + QStringLiteral("/sibling") + QString::number(i), parent);
    const QString areaPath = parent + QStringLiteral("/area");
    // The value (0, 75) gives the area a recognizable offset, checked below to prove the tracker
    // bound to this element and read it.
    tree->add(areaPath, parent, QStringLiteral("AXList")).value = QPointF(0, 75);
    QString below = areaPath;
    // Builds the chain straight down from the area; its lowest element becomes the hit, so the
    // length sets how far the walk must climb.
    for (int i = 0; i < chain; ++i) {
        const QString next = below + QStringLiteral("/c");
        tree->add(next, below);
        below = next;
    }
    tree->hit = below;
    if (application)
        tree->applications.insert(kTrackerPid, QStringLiteral("/app"));

    LongCaptureScrollTracker tracker(tree);
    QCOMPARE(tracker.attach(QPointF(10, 10), kTrackerPid, ScrollAxis::vertical), found);
    if (found) {
        QCOMPARE(tracker.trackedElement(), FakeAccessibilityTree::element(areaPath));
        QCOMPARE(tracker.lastScrollValue(), std::optional<double>(75.0));
    } else {
        // A failed attach leaves no element tracked and writes no log line.
        QVERIFY(!tracker.trackedElement());
        QVERIFY(m_log.isEmpty());
    }
}

void ScrollTrackerTest::nothingScrollableUnderThePoint()
{
    auto tree = areaTree();
    // The application stays registered, so this also shows that a point with no element ends the
    // attach without searching the application's tree.
    tree->hit.reset();
    LongCaptureScrollTracker tracker(tree);
    QVERIFY(!tracker.attach(QPointF(5, 5), kTrackerPid, ScrollAxis::vertical));
    QVERIFY(!tracker.trackedElement());
    // With a baseline set, the empty peek below has to come from the lack of a tracked element.
    tracker.setLastScrollValue(100.0);
    QVERIFY(!tracker.peekScrollDeltaPixels(1.0));
    QVERIFY(!tracker.scrollBy(40));
    QVERIFY(!tracker.scrollByReturningDelta(40));
    QVERIFY(tree->performed.isEmpty());

    // No accessibility at all: a tracker without a tree answers nothing either.
    LongCaptureScrollTracker bare(nullptr);
    QVERIFY(!bare.attach(QPointF(5, 5), kTrackerPid, ScrollAxis::vertical));
    QVERIFY(!bare.readScrollOffset(FakeAccessibilityTree::element(QStringLiteral("/area"))));
}

void ScrollTrackerTest::peek_data()
{
    QTest::addColumn<ScrollAxis>("axis");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("scale");
    QTest::addColumn<std::optional<int>>("pixels");
    // The half-point limit applies before scaling: 0.4 points at scale 2 would be 0.8 pixels and
    // round to 1, yet nothing is reported. Exactly half a point, as in the next row, does count.
    QTest::newRow("100.4: below half a point") << ScrollAxis::vertical << 100.4 << 2.0 << std::optional<int>();
    QTest::newRow("99.5 at 2: -1") << ScrollAxis::vertical << 99.5 << 2.0 << std::optional<int>(-1);
    // The change is 110.25 - 100 = 10.25 points, or 20.5 pixels at scale 2, which rounds to 21.
    QTest::newRow("110.25 at 2: 20.5 away from zero") << ScrollAxis::vertical << 110.25 << 2.0
                                                       << std::optional<int>(21);
    QTest::newRow("sideways reads x") << ScrollAxis::horizontal << 130.0 << 1.0 << std::optional<int>(30);
}

void ScrollTrackerTest::peek()
{
    QFETCH(ScrollAxis, axis);
    QFETCH(double, current);
    QFETCH(double, scale);
    QFETCH(std::optional<int>, pixels);
    auto tree = areaTree(axis);
    LongCaptureScrollTracker tracker(tree);
    QVERIFY(tracker.attach(QPointF(5, 5), kTrackerPid, axis));
    QCOMPARE(tracker.trackedElement(), FakeAccessibilityTree::element(QStringLiteral("/area")));
    QCOMPARE(tracker.lastScrollValue(), std::optional<double>(100.0));
    QCOMPARE(tracker.lastScrollAxis(), axis);
    // The other coordinate moves too: only the tracked axis counts.
    tree->nodes[QStringLiteral("/area")].value =
        axis == ScrollAxis::vertical ? QPointF(999, current) : QPointF(current, 999);
    QCOMPARE(tracker.peekScrollDeltaPixels(scale), pixels);
    // Peeking does not move the baseline. Repeated peeks keep measuring from the same 100 until a
    // caller sets a new value.
    QCOMPARE(tracker.lastScrollValue(), std::optional<double>(100.0));
}

void ScrollTrackerTest::scrollByReturningDelta_data()
{
    QTest::addColumn<std::optional<QPointF>>("after");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<std::optional<double>>("delta");
    // When the action is accepted but no movement can be measured, the requested distance is
    // answered as the best estimate.
    QTest::newRow("nothing measurable: the request") << std::optional<QPointF>() << true << std::optional<double>(60);
    // A measured change wins over the request, even with the opposite sign: 140 - 200 = -60,
    // although 60 was asked for.
    QTest::newRow("200 to 140: -60") << std::optional<QPointF>(QPointF(0, 140)) << true << std::optional<double>(-60);
    QTest::newRow("refused: nothing") << std::optional<QPointF>() << false << std::optional<double>();
}

void ScrollTrackerTest::scrollByReturningDelta()
{
    QFETCH(std::optional<QPointF>, after);
    QFETCH(bool, accepted);
    QFETCH(std::optional<double>, delta);
    auto tree = areaTree();
    // Changed before attaching, because the attach reads the starting offset.
    tree->nodes[QStringLiteral("/area")].value = QPointF(0, 200);
    tree->nodes[QStringLiteral("/area")].valueAfterAction = after;
    // Only the page action is accepted, so a successful scroll must have gone through it.
    if (accepted)
        tree->acceptedActions = {QStringLiteral("AXScrollDownByPage")};
    LongCaptureScrollTracker tracker(tree);
    QVERIFY(tracker.attach(QPointF(5, 5), kTrackerPid, ScrollAxis::vertical));
    QCOMPARE(tracker.scrollByReturningDelta(60), delta);
}

void ScrollTrackerTest::scrollSetsTheValueFirst()
{
    for (const ScrollAxis axis : {ScrollAxis::vertical, ScrollAxis::horizontal}) {
        auto tree = areaTree(axis);
        auto &area = tree->nodes[QStringLiteral("/area")];
        // The 7 on the other axis must survive: the tracker writes back the whole point, changing
        // only its own coordinate from 200 to 260.
        area.value = axis == ScrollAxis::vertical ? QPointF(7, 200) : QPointF(200, 7);
        area.valueSettable = true;
        LongCaptureScrollTracker tracker(tree);
        QVERIFY(tracker.attach(QPointF(5, 5), kTrackerPid, axis));
        QCOMPARE(tracker.scrollByReturningDelta(60), std::optional<double>(60));
        QCOMPARE(tree->valuesSet,
                 QList<QPointF>{axis == ScrollAxis::vertical ? QPointF(7, 260) : QPointF(260, 7)});
        // Once setting the value has worked, no scroll action may follow, or the view would move
        // twice.
        QVERIFY(tree->performed.isEmpty());
    }
}

void ScrollTrackerTest::lineFallback_data()
{
    QTest::addColumn<ScrollAxis>("axis");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("refuseAt");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("accepted");
    // The page action comes first and is refused; line actions follow.
    QTest::newRow("35 points: 4 lines") << ScrollAxis::vertical << 35.0 << 0 << 4 << true;
    QTest::newRow("4 points: 1 line") << ScrollAxis::vertical << 4.0 << 0 << 1 << true;
    QTest::newRow("900 points: 50 lines") << ScrollAxis::vertical << 900.0 << 0 << 50 << true;
    // refuseAt counts all actions, the page action included, and 0 refuses none by number. The
    // fourth action is therefore the third line: 80 points would need eight, but the tracker gives
    // up there and reports failure.
    QTest::newRow("third refused") << ScrollAxis::vertical << 80.0 << 4 << 3 << false;
    QTest::newRow("sideways") << ScrollAxis::horizontal << 25.0 << 0 << 3 << true;
}

void ScrollTrackerTest::lineFallback()
{
    QFETCH(ScrollAxis, axis);
    QFETCH(double, points);
    QFETCH(int, refuseAt);
    QFETCH(int, lines);
    QFETCH(bool, accepted);
    auto tree = areaTree(axis);
    // Without a value there is nothing to set, which leaves the actions as the way to scroll. The
    // attach still succeeds through the area's role.
    tree->nodes[QStringLiteral("/area")].value.reset();
    const QString line = axis == ScrollAxis::vertical ? QStringLiteral("AXScrollDownByLine")
                                                      : QStringLiteral("AXScrollRightByLine");
    const QString page = axis == ScrollAxis::vertical ? QStringLiteral("AXScrollDownByPage")
                                                      : QStringLiteral("AXScrollRightByPage");
    tree->acceptedActions = {line};
    tree->refuseActionNumber = refuseAt;
    LongCaptureScrollTracker tracker(tree);
    QVERIFY(tracker.attach(QPointF(5, 5), kTrackerPid, axis));
    QCOMPARE(tracker.scrollBy(points), accepted);
    QCOMPARE(tree->performed.first(), page);
    QCOMPARE(tree->performed.count(line), lines);
    // Refused attempts are recorded too, so the total is the one page action plus the lines.
    QCOMPARE(tree->performed.size(), lines + 1);
    QVERIFY(tree->valuesSet.isEmpty());
}

void ScrollTrackerTest::nothingForNoStep_data()
{
    QTest::addColumn<double>("points");
    QTest::newRow("0") << 0.0;
    QTest::newRow("-5") << -5.0;
    // Every ordered comparison with NaN is false, so a check written as points <= 0 would let it
    // through.
    QTest::newRow("NaN") << std::nan("");
}

void ScrollTrackerTest::nothingForNoStep()
{
    QFETCH(double, points);
    auto tree = areaTree();
    // Both routes are open here, a settable value and accepted actions, so the empty records below
    // show that the step itself was rejected before either was tried.
    tree->nodes[QStringLiteral("/area")].valueSettable = true;
    tree->acceptedActions = {QStringLiteral("AXScrollDownByPage"), QStringLiteral("AXScrollDownByLine")};
    LongCaptureScrollTracker tracker(tree);
    QVERIFY(tracker.attach(QPointF(5, 5), kTrackerPid, ScrollAxis::vertical));
    QVERIFY(!tracker.scrollBy(points));
    QVERIFY(!tracker.scrollByReturningDelta(points));
    QVERIFY(tree->performed.isEmpty());
    QVERIFY(tree->valuesSet.isEmpty());
}
