/*
 * Plays small gesture scripts against a scroll area and counts how often the refresh callback
 * runs. Each data row gives a wheel mode, a list of steps and the expected count. The test turns
 * the steps into mouse events, wheel events or scroll bar moves, and compares the count once after
 * the last step. Events are delivered synchronously to the viewport, so no waiting is needed
 * between steps.
 */
#include "pull_to_refresh_test.h"

#include "app/ui_kit/pull_to_refresh.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace corvana;

// Lets the enum travel through QVariant, which addColumn() and QFETCH need. It has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(PullToRefresh::WheelPull)

namespace {

// Only the angle delta is filled in, as from a plain mouse wheel; a positive dy turns towards the
// top of the content.
void sendPullWheel(QWidget *viewport, int dy, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF at(100, 50);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, phase,
                      false);
    QApplication::sendEvent(viewport, &wheel);
}

// Sent straight to the viewport: QTest's own presses warn that it leaves them unaccepted.
void sendPullMouse(QWidget *viewport, QEvent::Type type, Qt::MouseButton button, int y)
{
    const QPointF at(100, y);
    // buttons() tells what is still held after the event, so a release reports none. A move has no
    // button of its own, but reports the given one as held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

void PullToRefreshTest::gestures_data()
{
    // Steps: "press Y", "move Y", "release", "wheel DY", "glide DY" (a flick's
    // momentum), "scroll" (away from the top), "top".
    QTest::addColumn<PullToRefresh::WheelPull>("wheel");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("refreshes");
    using W = PullToRefresh::WheelPull;
    // Nothing is trimmed, so a step must follow its comma directly. A space there would give an
    // empty verb and fail the row.
    const auto steps = [](const char *text) { return QString::fromUtf8(text).split(QLatin1Char(',')); };
    // The threshold is 80: from 10 to 89 is 79 and falls short, from 10 to 90 is exactly 80 and
    // counts.
    QTest::newRow("drag short of the threshold") << W::addsUp << steps("press 10,move 89,release") << 0;
    QTest::newRow("drag to the threshold") << W::addsUp << steps("press 10,move 90,release") << 1;
    QTest::newRow("one refresh per drag") << W::addsUp << steps("press 10,move 90,move 200,release") << 1;
    QTest::newRow("a new drag refreshes again")
        << W::eachTurn << steps("press 10,move 200,release,press 10,move 200,release") << 2;
    // The move step reports the left button as held even here, so the zero depends on the press
    // having been ignored.
    QTest::newRow("right button drags nothing") << W::eachTurn << steps("rpress 10,move 200,release") << 0;
    QTest::newRow("drag away from the top") << W::eachTurn << steps("scroll,press 10,move 200,release") << 0;
    QTest::newRow("each turn pulls") << W::eachTurn << steps("wheel 120,wheel 120") << 2;
    QTest::newRow("a turn down pulls nothing") << W::eachTurn << steps("wheel -120") << 0;
    QTest::newRow("one turn is half the way") << W::addsUp << steps("wheel 120") << 0;
    QTest::newRow("two turns add up") << W::addsUp << steps("wheel 120,wheel 120") << 1;
    QTest::newRow("a turn down starts again") << W::addsUp << steps("wheel 120,wheel -120,wheel 120") << 0;
    // Two turns make one refresh and the third is only half of the next, so three turns still give
    // 1.
    QTest::newRow("counting starts again after a pull")
        << W::addsUp << steps("wheel 120,wheel 120,wheel 120") << 1;
    QTest::newRow("turns away from the top") << W::eachTurn << steps("scroll,wheel 120") << 0;
    QTest::newRow("a flick's glide is no turn") << W::eachTurn << steps("glide 120") << 0;
    QTest::newRow("back at the top") << W::addsUp << steps("scroll,wheel 120,top,wheel 120,wheel 120") << 1;
}

void PullToRefreshTest::gestures()
{
    QFETCH(PullToRefresh::WheelPull, wheel);
    QFETCH(QStringList, steps);
    QFETCH(int, refreshes);
    QScrollArea area;
    area.resize(200, 200);
    auto *content = new QWidget;
    content->setFixedSize(180, 2000);
    area.setWidget(content);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // The "scroll" step needs room to move. Without a range the bar would stay at 0 and the rows
    // away from the top would test nothing.
    QVERIFY(area.verticalScrollBar()->maximum() > 0);
    int refreshed = 0;
    new PullToRefresh(&area, [&refreshed] { ++refreshed; }, 80, wheel);
    QWidget *viewport = area.viewport();
    for (const QString &step : steps) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        // Steps without a number, such as "release", give an empty section here and so 0, which
        // they don't use. A release is sent at y 100 whatever the last move was; after a press at
        // 10 that is 90 away, so the 79 pixel row also requires that the release position does not
        // count as a pull.
        const int value = step.section(QLatin1Char(' '), 1, 1).toInt();
        if (verb == u"press")
            sendPullMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, value);
        else if (verb == u"rpress")
            sendPullMouse(viewport, QEvent::MouseButtonPress, Qt::RightButton, value);
        else if (verb == u"move")
            sendPullMouse(viewport, QEvent::MouseMove, Qt::LeftButton, value);
        else if (verb == u"release")
            sendPullMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, 100);
        else if (verb == u"wheel")
            sendPullWheel(viewport, value);
        else if (verb == u"glide")
            sendPullWheel(viewport, value, Qt::ScrollMomentum);
        else if (verb == u"scroll")
            area.verticalScrollBar()->setValue(300);
        else if (verb == u"top")
            area.verticalScrollBar()->setValue(0);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    QCOMPARE(refreshed, refreshes);
}

#include "moc_pull_to_refresh_test.cpp"
