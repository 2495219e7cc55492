#include "atspi_x11_test.h"

#include "host/long_capture/atspi_accessibility.h"
#include "host/long_capture/long_capture_scroll_tracker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <memory>

using corvana::host::AtspiAccessibility;
using corvana::host::LongCaptureScrollTracker;

void AtspiX11Test::tracksAScrollAreaOfThisProcess()
{
    auto tree = std::make_shared<AtspiAccessibility>(AtspiAccessibility::Wait::withGui);
    if (!tree->isConnected())
        QSKIP("no accessibility bus answers (org.a11y.Bus on the session bus)");

    QImage tall(380, 3000, QImage::Format_RGB32);
    for (int y = 0; y < tall.height(); ++y)
        for (int x = 0; x < tall.width(); ++x)
            tall.setPixel(x, y, qRgb((x * 3) % 256, (y / 3) % 256, 128));
    QScrollArea area;
    auto *label = new QLabel;
    label->setPixmap(QPixmap::fromImage(tall));
    area.setWidget(label);
    area.setGeometry(100, 100, 420, 320);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    const qint64 pid = QCoreApplication::applicationPid();
    // The bridge registers the application on the bus on its own time.
    QTRY_VERIFY_WITH_TIMEOUT(tree->applicationElement(pid).has_value(), 10000);

    LongCaptureScrollTracker tracker(tree);
    const QPointF centre = area.viewport()->mapToGlobal(area.viewport()->rect().center());
    QVERIFY(tracker.attach(centre, pid, LongCaptureScrollTracker::ScrollAxis::vertical));
    QVERIFY(tracker.trackedElement().has_value());
    QVERIFY(tracker.lastScrollValue().has_value());
    area.verticalScrollBar()->setValue(120);
    QCoreApplication::processEvents();
    const auto moved = tracker.peekScrollDeltaPixels(1.0);
    QVERIFY(moved.has_value());
    QCOMPARE(*moved, 120);

    // Over the bar: its value is the offset, and setting it scrolls the area.
    QScrollBar *bar = area.verticalScrollBar();
    const QPointF onBar = bar->mapToGlobal(bar->rect().center());
    QVERIFY(tracker.attach(onBar, pid, LongCaptureScrollTracker::ScrollAxis::vertical));
    QCOMPARE(tracker.lastScrollValue(), std::optional<double>(120.0));
    QVERIFY(tracker.scrollBy(120));
    QTRY_COMPARE(bar->value(), 240);
    QCOMPARE(tracker.scrollByReturningDelta(60), std::optional<double>(60.0));
    QTRY_COMPARE(bar->value(), 300);

    // Nothing of ours there.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(!tracker.attach(QPointF(screen.right() - 4, screen.bottom() - 4), pid,
                            LongCaptureScrollTracker::ScrollAxis::vertical));
    QVERIFY(!tracker.trackedElement());

    // The bridge answered because Qt is told to be always on; the desktop's
    // own switch (the prompt's stand-in) was never turned on by any of this.
    QVERIFY(!AtspiAccessibility::isEnabled());
}

#include "moc_atspi_x11_test.cpp"
