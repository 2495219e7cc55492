/*
 * Draws small animated status marks and provides two wrappers, one that fades and slides a child
 * in and one that runs an action after a frame. Repeating marks own a clock only while shown: a
 * show event creates it, its values drive update(), and a hide event deletes it, so hidden marks
 * cost no timer. FadeSlideIn runs two separate animations, a one-time entry that moves and fades
 * the child, and a height change that its parent layout follows through the size hints.
 * AfterFrameTrigger merges several input changes into one deferred call.
 */
#include "app/agent/workspace/view/indicators.h"

#include "app/ui_kit/motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <cmath>
#include <utility>

namespace corvana {

namespace indicator_motion {

// Each dot runs a third of a cycle ahead of the one before it, with opacity following a cosine
// between 0.3 and 1. At t = 0 dot 0 has phase 0 and opacity 0.3; dot 1 has phase 1/3, where the
// cosine is -0.5, giving 0.75 * 0.7 + 0.3 = 0.825.
double typingDotOpacity(double t, int index)
{
    const double phase = std::fmod(t + index / 3.0, 1.0);
    const double c = std::cos(2 * M_PI * phase);
    return (0.5 - 0.5 * c) * 0.7 + 0.3;
}

double pulseHaloOpacity(double v)
{
    return (1 - v) * 0.5;
}

double pulseCoreScale(double v)
{
    return 0.25 * v + 0.75;
}

QRectF shimmerBand(double v, double width, double height)
{
    // The band is half the bar wide and its left edge travels from -0.25 to 1.25 widths. On a 120
    // px bar it covers -30 to 30 at v = 0, 60 to 120 at v = 0.5 and 150 to 210 at v = 1.
    return QRectF((1.5 * v - 0.25) * width, 0, width / 2, height);
}

double fadeSlideOpacity(double progress)
{
    return motion::easeOut().valueForProgress(qBound(0.0, progress, 1.0));
}

QPointF fadeSlideOffset(double progress, double slideDistance)
{
    // Uses the eased opacity rather than the raw progress, so the slide reaches 0 exactly when the
    // child becomes opaque.
    return QPointF(0, slideDistance * (1 - fadeSlideOpacity(progress)));
}

} // namespace indicator_motion

namespace {

// A clock from 0 to 1 that repeats for as long as it lives.
QVariantAnimation *startIndicatorClock(QObject *owner, int durationMs, bool backAndForth)
{
    auto *clock = new QVariantAnimation(owner);
    clock->setDuration(durationMs);
    clock->setStartValue(0.0);
    if (backAndForth) {
        // The peak lies halfway, so durationMs covers the way out and the way back together.
        clock->setKeyValueAt(0.5, 1.0);
        clock->setEndValue(0.0);
    } else {
        clock->setEndValue(1.0);
    }
    clock->setLoopCount(-1);
    clock->start();
    return clock;
}

void releaseIndicatorClock(QVariantAnimation *&clock)
{
    if (!clock)
        return;
    // The caller's pointer is cleared first and the signals are cut before stop(), so nothing can
    // call back into the widget or find a clock about to be deleted. Must not run inside one of
    // the clock's own signals.
    QVariantAnimation *gone = std::exchange(clock, nullptr);
    gone->disconnect();
    gone->stop();
    delete gone;
}

// The marks inside a 10 px box at `centre`, in the colour on the dot.
void paintDotCheck(QPainter &p, QPointF centre, const QColor &colour)
{
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF o = centre - QPointF(5, 5);
    p.drawPolyline(QPolygonF({o + QPointF(2, 5.2), o + QPointF(4.2, 7.4), o + QPointF(8.2, 2.8)}));
}

void paintDotCross(QPainter &p, QPointF centre, const QColor &colour)
{
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF o = centre - QPointF(5, 5);
    p.drawLine(o + QPointF(2.8, 2.8), o + QPointF(7.2, 7.2));
    p.drawLine(o + QPointF(7.2, 2.8), o + QPointF(2.8, 7.2));
}

} // namespace

// ---- TypingDots ----

TypingDots::TypingDots(double dotSize, int periodMs, RoleTint colour, QWidget *parent)
    : QWidget(parent)
    , m_dotSize(dotSize)
    , m_periodMs(periodMs)
    , m_colour(colour)
{
    // Three dots, each with a quarter of its size of room on either side.
    setFixedSize(qCeil(dotSize * 4.5), qCeil(dotSize));
    setAccessibleName(QStringLiteral("typing"));
}

QPointF TypingDots::dotCentre(int index) const
{
    // Each dot has a slot 1.5 sizes wide and sits in its middle: with size 6 the widget is 27 wide
    // and the centres are at 4.5, 13.5 and 22.5.
    return QPointF(m_dotSize * (0.75 + 1.5 * index), m_dotSize / 2);
}

void TypingDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor base = m_colour.resolve(AppPalette::of(this));
    for (int i = 0; i < 3; ++i) {
        // Multiplies the tint's own alpha, so a translucent colour stays translucent at the peak.
        p.setBrush(withAlpha(base, base.alphaF() * indicator_motion::typingDotOpacity(m_t, i)));
        p.drawEllipse(dotCentre(i), m_dotSize / 2, m_dotSize / 2);
    }
}

void TypingDots::showEvent(QShowEvent *)
{
    if (m_clock)
        return;
    m_t = 0;
    m_clock = startIndicatorClock(this, cycleMs(), false);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Folds the end value 1.0 back to 0, the same point of the cycle.
        m_t = std::fmod(v.toDouble(), 1.0);
        update();
    });
}

void TypingDots::hideEvent(QHideEvent *)
{
    releaseIndicatorClock(m_clock);
}

// ---- StepStatusDot ----

StepStatusDot::StepStatusDot(ProcessState state, double size, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_size(size)
{
    setFixedSize(qCeil(size), qCeil(size));
    setAccessibleName(QStringLiteral("step_status"));
}

void StepStatusDot::setState(ProcessState state)
{
    if (state == m_state)
        return;
    m_state = state;
    syncClock();
    update();
}

void StepStatusDot::syncClock()
{
    // The one test for whether the pulse runs. Both setState() and showEvent() come through here,
    // so a state set while hidden starts its clock at the next show.
    const bool wanted = m_state == ProcessState::running && isVisible();
    if (wanted && !m_clock) {
        m_v = 0;
        // 900 ms out and 900 ms back: one pulse takes 1.8 s.
        m_clock = startIndicatorClock(this, 1800, true);
        connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_v = v.toDouble();
            update();
        });
    } else if (!wanted) {
        dropClock();
    }
}

void StepStatusDot::dropClock()
{
    releaseIndicatorClock(m_clock);
    // Back to the start of the pulse, so a later run does not begin with a stale value.
    m_v = 0;
}

void StepStatusDot::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF box(0, 0, m_size, m_size);
    const QPointF centre = box.center();
    switch (m_state) {
    case ProcessState::running: {
        p.setBrush(withAlpha(palette.accent, indicator_motion::pulseHaloOpacity(m_v)));
        p.drawEllipse(box);
        // With size 10 the core grows from radius 2.25 to 3 while the halo fades from half opacity
        // to none.
        const double radius = 0.3 * m_size * indicator_motion::pulseCoreScale(m_v);
        p.setBrush(palette.accent);
        p.drawEllipse(centre, radius, radius);
        break;
    }
    case ProcessState::success:
        p.setBrush(palette.success);
        p.drawEllipse(box);
        paintDotCheck(p, centre, palette.onAccent);
        break;
    case ProcessState::failed:
        p.setBrush(palette.danger);
        p.drawEllipse(box);
        paintDotCross(p, centre, palette.onAccent);
        break;
    }
}

void StepStatusDot::showEvent(QShowEvent *)
{
    syncClock();
}

void StepStatusDot::hideEvent(QHideEvent *)
{
    // Drops the clock without asking syncClock(): Qt still reports a minimised window as visible,
    // so the test there would keep the pulse running.
    dropClock();
}

// ---- ShimmerBar ----

ShimmerBar::ShimmerBar(double width, RoleTint track, RoleTint highlight, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_track(track)
    , m_highlight(highlight)
{
    setFixedSize(qCeil(width), qCeil(kHeight));
    setAccessibleName(QStringLiteral("shimmer"));
}

QRectF ShimmerBar::band() const
{
    return indicator_motion::shimmerBand(m_v, m_width, kHeight);
}

void ShimmerBar::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, m_width, kHeight), 2, 2);
    p.fillPath(shape, m_track.resolve(palette));
    // The band goes straight over the track (no opaque layer between them), and
    // filling the same rounded shape clips it with anti-aliased ends.
    const QRectF b = band();
    const QColor highlight = m_highlight.resolve(palette);
    QLinearGradient gradient(b.left(), 0, b.right(), 0);
    // Padding extends the transparent end stops past the band, so filling the whole shape leaves
    // the rest of the track unchanged.
    gradient.setSpread(QGradient::PadSpread);
    // Fades to the same colour at zero alpha, so the edges take no tint from another colour.
    gradient.setColorAt(0, withAlpha(highlight, 0));
    gradient.setColorAt(0.5, highlight);
    gradient.setColorAt(1, withAlpha(highlight, 0));
    p.fillPath(shape, gradient);
}

void ShimmerBar::showEvent(QShowEvent *)
{
    if (m_clock)
        return;
    m_v = 0;
    m_clock = startIndicatorClock(this, kCycleMs, false);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_v = std::fmod(v.toDouble(), 1.0);
        update();
    });
}

void ShimmerBar::hideEvent(QHideEvent *)
{
    releaseIndicatorClock(m_clock);
}

// ---- FadeSlideIn ----

FadeSlideIn::FadeSlideIn(QWidget *child, FadeSlideInOptions options, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_options(std::move(options))
{
    // A fixed vertical policy makes the parent layout use exactly m_boxHeight, which is what lets
    // the height be animated through the size hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (m_child) {
        m_child->setParent(this);
        m_child->installEventFilter(this);
    }
    // Holds no pixels of its own: growing paints only the strip that appeared.
    setAttribute(Qt::WA_StaticContents);
    // Measured at the row's width from the start, not at a new widget's 100 px:
    // a long text laid out that narrow costs more than at its real width.
    if (parent && parent->width() > 0)
        resize(parent->width(), height());
    applyProgress(m_options.animate ? 0 : 1);
    syncBox();
}

void FadeSlideIn::setAnimate(bool animate)
{
    // Before the first show this only picks the starting look. Afterwards, switching off ends a
    // running entry at once, while switching on does not replay one.
    m_options.animate = animate;
    if (!m_started)
        applyProgress(animate ? 0 : 1);
    else if (!animate && m_clock)
        finish();
}

void FadeSlideIn::applyProgress(double progress)
{
    m_opacity = indicator_motion::fadeSlideOpacity(progress);
    m_offset = indicator_motion::fadeSlideOffset(progress, m_options.slideDistance);
    if (m_child && m_opacity < 1) {
        // The effect is created only when the child is first less than opaque, so an item that
        // never animates never gets one.
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(m_child);
            m_child->setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(m_opacity);
    } else if (m_child && m_effect) {
        // At full opacity the child paints directly. Removed, not switched off:
        // a child with an effect repaints all of itself on every resize.
        m_child->setGraphicsEffect(nullptr);
        // setGraphicsEffect(nullptr) has already deleted the effect, so the pointer must not
        // outlive that call.
        m_effect = nullptr;
    }
    placeChild();
}

void FadeSlideIn::finish()
{
    // Harmless to repeat: a hide may finish the entry before the deferred call from the clock's
    // end arrives, and that call then finds no clock and sets the same final state.
    releaseIndicatorClock(m_clock);
    applyProgress(1);
}

void FadeSlideIn::showEvent(QShowEvent *)
{
    // The size on screen is taken as it is; only later changes are animated.
    m_boxSettled = false;
    syncBox();
    m_boxSettled = true;
    if (m_started)
        return;
    // Set even when nothing is animated, so only the first show can play the entry.
    m_started = true;
    const int ms = motion::duration(m_options.durationMs);
    if (!m_options.animate || ms <= 0) {
        applyProgress(1);
        return;
    }
    applyProgress(0);
    m_clock = new QVariantAnimation(this);
    m_clock->setDuration(ms);
    // The clock stays linear, because fadeSlideOpacity() applies the easing; a curve here would
    // ease twice.
    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    connect(m_clock, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { applyProgress(v.toDouble()); });
    // Deferred: finish() deletes the clock, which must not happen inside its own signal.
    connect(m_clock, &QAbstractAnimation::finished, this, [this] { QTimer::singleShot(0, this, [this] { finish(); }); });
    // The first frame shows the start; the motion begins after it, if still shown.
    QTimer::singleShot(0, this, [this] {
        if (m_clock && isVisible() && m_clock->state() == QAbstractAnimation::Stopped)
            m_clock->start();
    });
}

void FadeSlideIn::hideEvent(QHideEvent *)
{
    // Leaving the screen ends the effect: it never replays for this item.
    if (m_clock)
        finish();
    if (m_resizeClock)
        m_resizeClock->stop();
    // A resize cut off midway would leave the box at an in-between height, so it jumps to the
    // target.
    m_boxHeight = m_boxTarget;
    m_boxSettled = false;
    updateGeometry();
}

void FadeSlideIn::resizeEvent(QResizeEvent *)
{
    // A new width can change the height of a child with height-for-width, such as wrapped text.
    syncBox();
    placeChild();
}

bool FadeSlideIn::eventFilter(QObject *watched, QEvent *event)
{
    // Reports a change inside the child's own layout. The event is only observed, so the child
    // still handles it.
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        syncBox();
    return QWidget::eventFilter(watched, event);
}

bool FadeSlideIn::event(QEvent *event)
{
    // A child without a layout of its own reports a new size hint here.
    if (event->type() == QEvent::LayoutRequest)
        syncBox();
    return QWidget::event(event);
}

int FadeSlideIn::childHeight() const
{
    // A hidden child takes no height, so the row collapses instead of leaving a gap.
    if (!m_child || m_child->isHidden())
        return 0;
    if (m_child->hasHeightForWidth() && width() > 0)
        return m_child->heightForWidth(width());
    return m_child->sizeHint().height();
}

void FadeSlideIn::syncBox()
{
    const int target = childHeight();
    // Compared with the target, not the current height, so a repeated request during the animation
    // does not restart it.
    if (target == m_boxTarget) {
        placeChild();
        return;
    }
    m_boxTarget = target;
    const int ms = motion::duration(kResizeMs);
    // Jumps straight to the new height when the box has not settled since its last show, is not
    // visible or has no duration. The old clock is stopped first, or its next step would overwrite
    // the height.
    if (!m_boxSettled || ms <= 0 || !isVisible()) {
        if (m_resizeClock)
            m_resizeClock->stop();
        m_boxHeight = target;
        updateGeometry();
        placeChild();
        return;
    }
    if (!m_resizeClock) {
        m_resizeClock = new QVariantAnimation(this);
        m_resizeClock->setEasingCurve(motion::easeOut());
        connect(m_resizeClock, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_boxHeight = v.toInt();
            updateGeometry();
        });
    }
    m_resizeClock->stop();
    m_resizeClock->setDuration(ms);
    // Starts from the height now on screen. If a change from 40 to 100 has reached 70 when the
    // target becomes 130, the box goes on from 70 without a jump.
    m_resizeClock->setStartValue(m_boxHeight);
    m_resizeClock->setEndValue(target);
    m_resizeClock->start();
    // The child gets its full target height at once; only the box around it grows or shrinks.
    placeChild();
}

void FadeSlideIn::placeChild()
{
    if (!m_child)
        return;
    // Top-left aligned at its full height; the box clips what does not fit yet.
    m_child->setGeometry(0, qRound(m_offset.y()), width(), m_boxTarget);
}

QSize FadeSlideIn::sizeHint() const
{
    // Reports the animated height, not the child's, so the parent layout moves the neighbours
    // along with each step.
    return QSize(m_child ? m_child->sizeHint().width() : 0, m_boxHeight);
}

QSize FadeSlideIn::minimumSizeHint() const
{
    // The same height as the size hint, so a crowded layout does not squeeze the box below its
    // current step.
    return QSize(m_child ? m_child->minimumSizeHint().width() : 0, m_boxHeight);
}

// ---- AfterFrameTrigger ----

AfterFrameTrigger::AfterFrameTrigger(QWidget *child, std::function<void()> action, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_action(std::move(action))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
}

void AfterFrameTrigger::setInputs(bool enabled, const QVariant &watched)
{
    m_enabled = enabled;
    m_watched = watched;
    // A hidden view renders nothing; showing it renders with the latest inputs.
    if (isVisible())
        render();
}

void AfterFrameTrigger::render()
{
    if (!m_enabled) {
        // Disarming makes the next enabled render fire even if the watched value is unchanged.
        m_armed = false;
        return;
    }
    // Once armed, only a different watched value asks for another run.
    if (m_armed && m_last == m_watched)
        return;
    m_armed = true;
    m_last = m_watched;
    // One call is already queued and serves this change too: values 1 and 2 set in the same turn
    // run the action once.
    if (m_pending)
        return;
    m_pending = true;
    // With `this` as context the call is dropped if the widget is deleted first.
    QTimer::singleShot(0, this, [this] { afterFrame(); });
}

void AfterFrameTrigger::afterFrame()
{
    // Cleared before the action, so inputs the action sets itself can queue a new run.
    m_pending = false;
    // Checked again because the view may have been hidden or disabled since the call was queued.
    if (isVisible() && m_enabled && m_action)
        m_action();
}

void AfterFrameTrigger::showEvent(QShowEvent *)
{
    render();
}

void AfterFrameTrigger::hideEvent(QHideEvent *)
{
    // The next show runs the action again, even with the same watched value.
    m_armed = false;
}

} // namespace corvana

#include "moc_indicators.cpp"
