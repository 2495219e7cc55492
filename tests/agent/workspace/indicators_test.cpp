#include "tests/agent/workspace/indicators_test.h"

#include "app/agent/workspace/view/indicators.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/workspace/colour_checks.h"
#include "tests/support/test_env.h"
#include "tests/support/zone_scope.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <optional>

using namespace corvana;
using namespace corvana::indicator_motion;
using corvana::test::layerOver;
using corvana::test::nearColour;

namespace {

// The after-frame callbacks and deferred clock starts are queued calls.
void runQueuedFrames()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QString colourPair(const QColor &sampled, const QColor &expected)
{
    return sampled.name() + QStringLiteral(" vs ") + expected.name();
}

// A shown window in the given palette, its background filled.
struct PaletteWindow
{
    explicit PaletteWindow(bool dark)
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
        , provider(&controller, &window)
    {
        window.setAutoFillBackground(true);
    }
    void show(QSize size)
    {
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    ThemeController controller;
    QWidget window;
    ThemeProvider provider;
};

} // namespace

void IndicatorsTest::initTestCase()
{
    // The appear effect is what is tested here; other suites may switch motion off.
    m_animationsWere = motion::animationsEnabled();
    motion::setAnimationsEnabled(true);
}

void IndicatorsTest::cleanupTestCase()
{
    motion::setAnimationsEnabled(m_animationsWere);
}

void IndicatorsTest::typingDotsPulseInTurn()
{
    QCOMPARE(typingDotOpacity(0, 0), 0.3);
    QVERIFY(qFuzzyCompare(typingDotOpacity(0, 1), 0.825));
    QVERIFY(qFuzzyCompare(typingDotOpacity(0, 2), 0.825));
    // Each dot peaks at 100 % a third of a cycle after the one before it.
    QVERIFY(qFuzzyCompare(typingDotOpacity(0.5, 0), 1.0));
    QVERIFY(qFuzzyCompare(typingDotOpacity(0.5 - 1.0 / 3, 1), 1.0));
    QVERIFY(qFuzzyCompare(typingDotOpacity(0.5 - 2.0 / 3 + 1, 2), 1.0));

    TypingDots dots(4, 380);
    dots.show();
    QVERIFY(dots.clock());
    QCOMPARE(dots.cycleMs(), 1140);
    QCOMPARE(dots.clock()->duration(), 1140);
    QCOMPARE(dots.clock()->loopCount(), -1);
    dots.clock()->pause();
    dots.clock()->setCurrentTime(570);
    QVERIFY(qFuzzyCompare(dots.position(), 0.5));
    // Forward again in the next cycle, never reversing.
    dots.clock()->setCurrentTime(1140 + 285);
    QVERIFY(qFuzzyCompare(dots.position(), 0.25));
    QCOMPARE(dots.size(), QSize(18, 4));
}

void IndicatorsTest::typingDotsClockOnlyWhileShown()
{
    QWidget host;
    auto *dots = new TypingDots(5, 380, {}, &host);
    QVERIFY(!dots->clock());
    host.show();
    QPointer<QVariantAnimation> first = dots->clock();
    QVERIFY(first);
    QCOMPARE(first->state(), QAbstractAnimation::Running);
    host.hide();
    QVERIFY(!dots->clock());
    QVERIFY(!first); // released, not merely stopped
    host.show();
    QVERIFY(dots->clock());
    QCOMPARE(dots->clock()->state(), QAbstractAnimation::Running);

    auto *bar = new ShimmerBar(60, {&AppPalette::accent, 0.15}, {&AppPalette::accent, 0.5}, &host);
    bar->show();
    QVERIFY(bar->clock());
    QCOMPARE(bar->clock()->duration(), ShimmerBar::kCycleMs);
    host.hide();
    QVERIFY(!bar->clock());
}

void IndicatorsTest::stepStatusDotClockFollowsState()
{
    QCOMPARE(pulseHaloOpacity(0), 0.5);
    QCOMPARE(pulseHaloOpacity(1), 0.0);
    QCOMPARE(pulseCoreScale(0), 0.75);
    QCOMPARE(pulseCoreScale(1), 1.0);

    PaletteWindow w(true);
    auto *layout = new QHBoxLayout(&w.window);
    auto *dot = new StepStatusDot(ProcessState::running, 12);
    auto *done = new StepStatusDot(ProcessState::success, 12);
    layout->addWidget(dot);
    layout->addWidget(done);
    w.show(QSize(80, 40));
    QVERIFY(!done->clock()); // a finished dot holds no clock at all

    QPointer<QVariantAnimation> first = dot->clock();
    QVERIFY(first);
    QCOMPARE(first->state(), QAbstractAnimation::Running);
    first->pause();
    // 0 → 1 in 900 ms, back to 0 in the next 900 ms.
    first->setCurrentTime(450);
    QVERIFY(qFuzzyCompare(dot->position(), 0.5));
    first->setCurrentTime(900);
    QVERIFY(qFuzzyCompare(dot->position(), 1.0));
    first->setCurrentTime(1350);
    QVERIFY(qFuzzyCompare(dot->position(), 0.5));
    first->setCurrentTime(1800 + 900);
    QVERIFY(qFuzzyCompare(dot->position(), 1.0));

    dot->setState(ProcessState::success);
    QVERIFY(!dot->clock());
    QVERIFY(!first); // dropped, not kept paused
    const QColor fill = dot->grab().toImage().pixelColor(6, 2);
    QVERIFY2(nearColour(fill, AppPalette::dark().success), qPrintable(colourPair(fill, AppPalette::dark().success)));

    dot->setState(ProcessState::running);
    QVERIFY(dot->clock());
    QCOMPARE(dot->clock()->state(), QAbstractAnimation::Running);
    QCOMPARE(dot->clock()->currentTime(), 0);

    dot->hide();
    QVERIFY(!dot->clock());
    dot->setState(ProcessState::failed);
    dot->setState(ProcessState::running);
    QVERIFY(!dot->clock()); // not shown: nothing ticks
    dot->show();
    QVERIFY(dot->clock());
}

void IndicatorsTest::shimmerBandEdges_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    // v = 0: from a quarter width before the left edge to a quarter width inside.
    QTest::newRow("live box, v 0") << 60.0 << 0 << -15.0 << 15.0;
    QTest::newRow("tool row, v 0") << 100.0 << 0 << -25.0 << 25.0;
    // v = 0.5: from the middle to the right edge.
    QTest::newRow("live box, v 0.5") << 60.0 << 600 << 30.0 << 60.0;
    QTest::newRow("tool row, v 0.5") << 100.0 << 600 << 50.0 << 100.0;
    // The next cycle starts over from the left.
    QTest::newRow("next cycle") << 100.0 << 1200 << -25.0 << 25.0;
}

void IndicatorsTest::shimmerBandEdges()
{
    QFETCH(double, width);
    QFETCH(int, timeMs);
    QFETCH(double, left);
    QFETCH(double, right);
    ShimmerBar bar(width);
    bar.show();
    QVERIFY(bar.clock());
    bar.clock()->pause();
    bar.clock()->setCurrentTime(timeMs);
    const QRectF band = bar.band();
    QCOMPARE(band.left(), left);
    QCOMPARE(band.right(), right);
    QCOMPARE(band.height(), 4.0);
    QCOMPARE(bar.size(), QSize(qRound(width), 4));
    const QRectF pure = shimmerBand(timeMs / 1200.0 - int(timeMs / 1200), width, 4);
    QCOMPARE(pure, band);
}

void IndicatorsTest::fadeSlideInOffShowsChildAtOnce()
{
    PaletteWindow w(true);
    auto *layout = new QVBoxLayout(&w.window);
    auto *label = new QLabel(QStringLiteral("已完成"));
    auto *item = new FadeSlideIn(label, {.animate = false, .durationMs = 250, .slideDistance = 8, .key = QStringLiteral("m1")});
    layout->addWidget(item);
    layout->addStretch();
    w.show(QSize(200, 120));
    // The first frame already shows the child in place, at full opacity.
    QCOMPARE(item->opacity(), 1.0);
    QCOMPARE(item->offset(), QPointF(0, 0));
    QVERIFY(!item->clock());
    QCOMPARE(label->y(), 0);
    QVERIFY(!label->graphicsEffect() || !label->graphicsEffect()->isEnabled());
    QCOMPARE(item->height(), label->sizeHint().height());
    runQueuedFrames();
    QVERIFY(!item->clock());
    QCOMPARE(item->opacity(), 1.0);
}

void IndicatorsTest::fadeSlideInPlaysOnce()
{
    PaletteWindow w(true);
    auto *layout = new QVBoxLayout(&w.window);
    layout->addStretch();
    w.show(QSize(200, 120));
    // Added to a window already on screen, as a new message is.
    auto *label = new QLabel(QStringLiteral("新消息"));
    auto *item = new FadeSlideIn(label, {.animate = true, .durationMs = 250, .slideDistance = 8, .key = QStringLiteral("m2")});
    layout->insertWidget(0, item);
    item->show();
    // The first frame shows the start; the clock runs after it.
    QCOMPARE(item->opacity(), 0.0);
    QCOMPARE(item->offset(), QPointF(0, 8));
    QCOMPARE(label->y(), 8);
    QVERIFY(item->clock());
    QCOMPARE(item->clock()->state(), QAbstractAnimation::Stopped);
    runQueuedFrames();
    QVERIFY(item->clock());
    QCOMPARE(item->clock()->state(), QAbstractAnimation::Running);
    QCOMPARE(item->clock()->duration(), 250);
    item->clock()->pause();
    item->clock()->setCurrentTime(125);
    const double eased = motion::easeOut().valueForProgress(0.5);
    QVERIFY(eased > 0.5 && eased < 1); // ease-out is ahead of linear halfway
    QVERIFY(qFuzzyCompare(item->opacity(), eased));
    QVERIFY(qFuzzyCompare(item->offset().y(), 8 * (1 - eased)));
    QVERIFY(qFuzzyCompare(fadeSlideOpacity(0.5), eased));

    // Turned off midway: jumps to its end.
    item->setAnimate(false);
    QVERIFY(!item->clock());
    QCOMPARE(item->opacity(), 1.0);
    QCOMPARE(item->offset(), QPointF(0, 0));
    QCOMPARE(label->y(), 0);

    // The same item shown again does not play a second time.
    item->setAnimate(true);
    item->hide();
    item->show();
    runQueuedFrames();
    QVERIFY(!item->clock());
    QCOMPARE(item->opacity(), 1.0);

    // Played to its end, the clock is let go.
    auto *second = new FadeSlideIn(new QLabel(QStringLiteral("第二条")), {.key = QStringLiteral("m3")});
    layout->insertWidget(1, second);
    second->show();
    runQueuedFrames();
    QVERIFY(second->clock());
    second->clock()->setCurrentTime(250);
    runQueuedFrames();
    QVERIFY(!second->clock());
    QCOMPARE(second->opacity(), 1.0);
    QCOMPARE(second->offset(), QPointF(0, 0));
}

void IndicatorsTest::fadeSlideInBoxFollowsChild()
{
    PaletteWindow w(false);
    auto *layout = new QVBoxLayout(&w.window);
    auto *label = new QLabel(QStringLiteral("一行"));
    auto *item = new FadeSlideIn(label, {.animate = false, .key = QStringLiteral("m4")});
    layout->addWidget(item);
    layout->addStretch();
    w.show(QSize(200, 200));
    const int oneLine = label->sizeHint().height();
    QCOMPARE(item->sizeHint().height(), oneLine);

    label->setText(QStringLiteral("一行\n两行\n三行"));
    const int threeLines = label->sizeHint().height();
    QVERIFY(threeLines > oneLine);
    runQueuedFrames();
    // The child takes its new height at once; the box grows to it over 180 ms.
    QCOMPARE(label->height(), threeLines);
    QVERIFY(item->resizeClock());
    QCOMPARE(item->resizeClock()->state(), QAbstractAnimation::Running);
    QCOMPARE(item->resizeClock()->duration(), FadeSlideIn::kResizeMs);
    QCOMPARE(item->resizeClock()->easingCurve(), motion::easeOut());
    item->resizeClock()->pause();
    item->resizeClock()->setCurrentTime(0);
    QCOMPARE(item->sizeHint().height(), oneLine);
    item->resizeClock()->setCurrentTime(FadeSlideIn::kResizeMs);
    QCOMPARE(item->sizeHint().height(), threeLines);
    runQueuedFrames();
    QCOMPARE(item->height(), threeLines);
}

void IndicatorsTest::afterFrameTriggerRunsOncePerChange()
{
    QWidget host;
    int runs = 0;
    auto *trigger = new AfterFrameTrigger(new QLabel(QStringLiteral("计划看板")), [&runs] { ++runs; }, &host);
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(trigger);
    host.show();
    QVERIFY(!trigger->isArmed()); // starts disarmed

    trigger->setInputs(true, QStringLiteral("p1"));
    QCOMPARE(runs, 0); // after the frame, not during it
    QVERIFY(trigger->isPending());
    runQueuedFrames();
    QCOMPARE(runs, 1);

    // Rendered again with the same value: nothing new.
    trigger->setInputs(true, QStringLiteral("p1"));
    runQueuedFrames();
    QCOMPARE(runs, 1);

    // Two changes within one frame: one callback.
    trigger->setInputs(true, QStringLiteral("p2"));
    trigger->setInputs(true, QStringLiteral("p3"));
    runQueuedFrames();
    QCOMPARE(runs, 2);

    // Closed and opened again on the same partner: loads again.
    trigger->setInputs(false, QStringLiteral("p3"));
    runQueuedFrames();
    QCOMPARE(runs, 2);
    QVERIFY(!trigger->isArmed());
    trigger->setInputs(true, QStringLiteral("p3"));
    runQueuedFrames();
    QCOMPARE(runs, 3);

    // Disabled before the frame ends: the callback does not act.
    trigger->setInputs(true, QStringLiteral("p4"));
    trigger->setInputs(false, QStringLiteral("p4"));
    runQueuedFrames();
    QCOMPARE(runs, 3);
}

void IndicatorsTest::afterFrameTriggerNeedsItsView()
{
    QWidget host;
    int runs = 0;
    auto *trigger = new AfterFrameTrigger(nullptr, [&runs] { ++runs; }, &host);
    trigger->setInputs(true, QStringLiteral("p1"));
    runQueuedFrames();
    QCOMPARE(runs, 0); // never shown: nothing rendered

    host.show();
    runQueuedFrames();
    QCOMPARE(runs, 1); // the first shown render with the inputs it was given

    trigger->setInputs(true, QStringLiteral("p2"));
    host.hide(); // gone before the frame ended
    runQueuedFrames();
    QCOMPARE(runs, 1);
    QVERIFY(!trigger->isPending());

    host.show(); // back on screen, as a view built anew
    runQueuedFrames();
    QCOMPARE(runs, 2);
}

void IndicatorsTest::shortTimeText_data()
{
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absent") << false << QString() << QStringLiteral("-");
    QTest::newRow("not a date-time") << true << QStringLiteral("昨天下午") << QStringLiteral("昨天下午");
    QTest::newRow("empty text") << true << QString() << QString();
    QTest::newRow("local midnight") << true << QStringLiteral("2026-12-01T00:00:00") << QStringLiteral("12/1 00:00");
    QTest::newRow("no leading zeros in the date") << true << QStringLiteral("2026-03-07T09:05:00")
                                                  << QStringLiteral("3/7 09:05");
    // A UTC evening is the next morning at UTC+8.
    QTest::newRow("utc to local") << true << QStringLiteral("2026-03-06T17:05:30.123Z") << QStringLiteral("3/7 01:05");
    QTest::newRow("offset") << true << QStringLiteral("2026-03-07T09:05:00+08:00") << QStringLiteral("3/7 09:05");
}

void IndicatorsTest::shortTimeText()
{
    QFETCH(bool, given);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    test::ZoneScope zone("Asia/Shanghai");
    QCOMPARE(corvana::shortTimeText(given ? std::optional<QString>(value) : std::nullopt), expected);
}

void IndicatorsTest::pictures_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void IndicatorsTest::pictures()
{
    QFETCH(bool, dark);
    const AppPalette &p = dark ? AppPalette::dark() : AppPalette::light();
    PaletteWindow w(dark);
    auto *column = new QVBoxLayout(&w.window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto row = [&](const QString &caption, QWidget *indicator) {
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(caption);
        label->setFixedWidth(120);
        line->addWidget(label);
        line->addWidget(indicator, 0, Qt::AlignVCenter);
        line->addStretch();
        column->addLayout(line);
    };
    auto *dots = new TypingDots(5, 380);
    auto *smallDots = new TypingDots(4, 380);
    auto *running = new StepStatusDot(ProcessState::running, 12);
    auto *success = new StepStatusDot(ProcessState::success, 12);
    auto *failed = new StepStatusDot(ProcessState::failed, 12);
    auto *rowDot = new StepStatusDot(ProcessState::success, 10);
    auto *liveBar = new ShimmerBar(60);
    auto *toolBar = new ShimmerBar(100);
    auto *appearing = new FadeSlideIn(new QLabel(QStringLiteral("正在出现的消息")), {.key = QStringLiteral("m")});
    row(QStringLiteral("思考中..."), dots);
    row(QStringLiteral("输入中"), smallDots);
    row(QStringLiteral("运行中"), running);
    row(QStringLiteral("已完成"), success);
    row(QStringLiteral("失败"), failed);
    row(QStringLiteral("调用行"), rowDot);
    row(QStringLiteral("思考框"), liveBar);
    row(QStringLiteral("工具调用"), toolBar);
    row(QStringLiteral("出现效果"), appearing);
    column->addStretch();
    w.show(QSize(360, 330));
    runQueuedFrames();

    // Fixed frames for the picture.
    for (QVariantAnimation *clock : {dots->clock(), smallDots->clock(), running->clock(), liveBar->clock(),
                                     toolBar->clock(), appearing->clock()}) {
        QVERIFY(clock);
        clock->pause();
        clock->setCurrentTime(0);
    }
    toolBar->clock()->setCurrentTime(600);
    appearing->clock()->setCurrentTime(60);
    const QImage shot = w.window.grab().toImage();
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QVERIFY(shot.save(test::artifactPath(QStringLiteral("agent-indicators-") + suffix + QStringLiteral(".png"))));
    QVERIFY(shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(test::artifactPath(QStringLiteral("agent-indicators-") + suffix + QStringLiteral("-x3.png"))));

    auto sample = [&](QWidget *widget, QPointF at) {
        return shot.pixelColor(widget->mapTo(&w.window, at.toPoint()));
    };
    auto expectColour = [&](QWidget *widget, QPointF at, const QColor &expected) {
        const QColor sampled = sample(widget, at);
        QVERIFY2(nearColour(sampled, expected), qPrintable(colourPair(sampled, expected)));
    };

    // Dots at t = 0: the first at 30 %, the second at 82.5 %.
    expectColour(dots, dots->dotCentre(0), layerOver(p.background, withAlpha(p.accent, 0.3)));
    expectColour(dots, dots->dotCentre(1), layerOver(p.background, withAlpha(p.accent, 0.825)));

    // Running at v = 0: a solid core inside a half-opaque halo.
    expectColour(running, QPointF(6, 6), p.accent);
    expectColour(running, QPointF(6, 1), layerOver(p.background, withAlpha(p.accent, 0.5)));
    expectColour(success, QPointF(6, 2), p.success);
    expectColour(failed, QPointF(6, 2), p.danger);
    // The marks stand out white on their fills.
    QVERIFY(qGray(sample(success, QPointF(5, 8)).rgb()) > qGray(p.success.rgb()) + 30);
    QVERIFY(qGray(sample(failed, QPointF(4, 4)).rgb()) > qGray(p.danger.rgb()) + 30);

    // The track shows where the band is not, in both palettes (it was hidden
    // under an opaque white layer: a white bar on the dark page).
    const QColor track = layerOver(p.background, withAlpha(p.accent, 0.15));
    expectColour(liveBar, QPointF(45, 2), track);
    expectColour(toolBar, QPointF(20, 2), track);
    QVERIFY(qGray(sample(liveBar, QPointF(45, 2)).rgb()) < 128 || !dark);
    // The band's middle: the highlight over the track.
    expectColour(toolBar, QPointF(75, 2), layerOver(track, withAlpha(p.accent, 0.5)));

    // Partway into its appear effect the item is still faded.
    QVERIFY(appearing->opacity() > 0 && appearing->opacity() < 1);
    QVERIFY(appearing->offset().y() > 0);
}

#include "moc_indicators_test.cpp"
