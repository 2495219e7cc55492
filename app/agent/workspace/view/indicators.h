#pragma once

#include "app/agent/workspace/session/chat_message.h"
#include "app/ui_kit/app_palette.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace corvana {

// A palette role at an opacity; indicators resolve it at each paint, so a
// theme switch recolours them without being told.
struct RoleTint
{
    QColor AppPalette::*role = &AppPalette::accent;
    double alpha = 1.0;

    [[nodiscard]] QColor resolve(const AppPalette &palette) const { return withAlpha(palette.*role, alpha); }
};

// The animation positions, kept apart from the widgets so they can be checked
// without a clock.
namespace indicator_motion {

// Opacity of dot `index` (0..2) at cycle position `t` in [0, 1): 30 % to 100 %,
// the dots peaking a third of a cycle apart.
[[nodiscard]] double typingDotOpacity(double t, int index);
// The running dot's halo opacity and its core's scale at pulse position `v`.
[[nodiscard]] double pulseHaloOpacity(double v);
[[nodiscard]] double pulseCoreScale(double v);
// The shimmer band of a bar `width` wide at cycle position `v`: a quarter
// width before the left edge at 0, past the right edge at 1.
[[nodiscard]] QRectF shimmerBand(double v, double width, double height);
// The appear effect at clock progress `progress` (0..1), through the ease-out curve.
[[nodiscard]] double fadeSlideOpacity(double progress);
[[nodiscard]] QPointF fadeSlideOffset(double progress, double slideDistance);

} // namespace indicator_motion

// Three dots pulsing one after another while the agent types. The clock exists
// only while the view is shown; a cycle lasts three periods.
class TypingDots : public QWidget
{
    Q_OBJECT
public:
    explicit TypingDots(double dotSize, int periodMs = 380, RoleTint colour = {}, QWidget *parent = nullptr);

    [[nodiscard]] int cycleMs() const { return 3 * m_periodMs; }
    // The running clock, null while hidden (tests drive it through setCurrentTime).
    [[nodiscard]] QVariantAnimation *clock() const { return m_clock; }
    // Position in the cycle, in [0, 1).
    [[nodiscard]] double position() const { return m_t; }
    // Centre of dot `index` in the view's coordinates.
    [[nodiscard]] QPointF dotCentre(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_dotSize;
    int m_periodMs;
    RoleTint m_colour;
    QVariantAnimation *m_clock = nullptr;
    double m_t = 0;
};

// The status mark of one step: a pulsing accent dot while running, a check on
// the success colour, a cross on the error colour. Only a running, shown dot
// holds a clock.
class StepStatusDot : public QWidget
{
    Q_OBJECT
public:
    explicit StepStatusDot(ProcessState state, double size = 12, QWidget *parent = nullptr);

    [[nodiscard]] ProcessState state() const { return m_state; }
    void setState(ProcessState state);
    [[nodiscard]] QVariantAnimation *clock() const { return m_clock; }
    // Pulse position, 0 → 1 → 0 over 1.8 s.
    [[nodiscard]] double position() const { return m_v; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncClock();
    void dropClock();

    ProcessState m_state;
    double m_size;
    QVariantAnimation *m_clock = nullptr;
    double m_v = 0;
};

// A thin bar with a highlight band sweeping across its track once every
// 1200 ms, under work that has no other progress signal. The band is painted
// over the track, which stays visible in both palettes.
class ShimmerBar : public QWidget
{
    Q_OBJECT
public:
    explicit ShimmerBar(double width, RoleTint track = {&AppPalette::accent, 0.15},
                        RoleTint highlight = {&AppPalette::accent, 0.5}, QWidget *parent = nullptr);

    static constexpr int kCycleMs = 1200;
    static constexpr double kHeight = 4;

    [[nodiscard]] QVariantAnimation *clock() const { return m_clock; }
    [[nodiscard]] double position() const { return m_v; }
    [[nodiscard]] QRectF band() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_width;
    RoleTint m_track;
    RoleTint m_highlight;
    QVariantAnimation *m_clock = nullptr;
    double m_v = 0;
};

struct FadeSlideInOptions
{
    bool animate = true;
    int durationMs = 250;
    double slideDistance = 8;
    // The item this view shows; an owner that rebuilds its rows reuses the view
    // of the same key, so an item plays its appear effect at most once.
    QString key;
};

// The appear effect of a conversation item: the child fades in while sliding
// up, inside a box whose height follows the child's over 180 ms.
class FadeSlideIn : public QWidget
{
    Q_OBJECT
public:
    FadeSlideIn(QWidget *child, FadeSlideInOptions options, QWidget *parent = nullptr);

    static constexpr int kResizeMs = 180;

    [[nodiscard]] QWidget *child() const { return m_child; }
    [[nodiscard]] const QString &key() const { return m_options.key; }
    // Turning it off while the effect still plays ends the effect at once.
    void setAnimate(bool animate);
    [[nodiscard]] double opacity() const { return m_opacity; }
    [[nodiscard]] QPointF offset() const { return m_offset; }
    // The appear clock while it plays, else null.
    [[nodiscard]] QVariantAnimation *clock() const { return m_clock; }
    [[nodiscard]] QVariantAnimation *resizeClock() const { return m_resizeClock; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyProgress(double progress);
    void finish();
    [[nodiscard]] int childHeight() const;
    void syncBox();
    void placeChild();

    QPointer<QWidget> m_child;
    FadeSlideInOptions m_options;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QVariantAnimation *m_clock = nullptr;
    QVariantAnimation *m_resizeClock = nullptr;
    bool m_started = false;
    bool m_boxSettled = false;
    double m_opacity = 1;
    QPointF m_offset;
    int m_boxHeight = 0;
    int m_boxTarget = 0;
};

// Runs its action once after the frame in which it was first enabled or in
// which its watched value changed while enabled (opening the plan board, or
// switching partner while it is open, loads the board once). Each
// `setInputs` is one render; being hidden drops the armed state, as a view
// that left the screen.
class AfterFrameTrigger : public QWidget
{
    Q_OBJECT
public:
    AfterFrameTrigger(QWidget *child, std::function<void()> action, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return m_child; }
    void setInputs(bool enabled, const QVariant &watched);
    [[nodiscard]] bool isArmed() const { return m_armed; }
    [[nodiscard]] bool isPending() const { return m_pending; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    void afterFrame();

    QPointer<QWidget> m_child;
    std::function<void()> m_action;
    bool m_enabled = false;
    QVariant m_watched;
    bool m_armed = false;
    QVariant m_last;
    bool m_pending = false;
};

} // namespace corvana
