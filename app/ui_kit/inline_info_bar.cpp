/*
 * Shows a notice strip that slides in, may time out, and hides itself once dismissed. One
 * animation drives m_progress from 0 to 1 and runs backward for the exit, and paintEvent turns
 * that value into a vertical offset. The timer, a mouse release and outside callers all go through
 * dismiss, which reaches onSlideFinished either directly or through the animation's finished
 * signal. m_dismissing marks the start of the exit and m_dismissed its end.
 */
#include "app/ui_kit/inline_info_bar.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/motion.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace corvana {

namespace {
constexpr int kOuterH = 12;
constexpr int kOuterV = 4;
constexpr int kSlideMs = 250;
} // namespace

InlineInfoBar::InlineInfoBar(QString title, QString message, InfoBarSeverity severity, QWidget *parent)
    : QWidget(parent)
    , m_severity(severity)
{
    m_strip.title = std::move(title);
    m_strip.message = std::move(message);
    m_strip.glyph = severityGlyph(severity);
    setAccessibleName(m_strip.title);
    setAccessibleDescription(m_strip.message);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_slide = new QVariantAnimation(this);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(kSlideMs);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    // The entrance ends with this signal too, so the flag keeps a bar that has just slid in from
    // being hidden.
    connect(m_slide, &QAbstractAnimation::finished, this, [this] {
        if (m_dismissing)
            onSlideFinished();
    });
    if (motion::duration(kSlideMs) > 0)
        m_slide->start();
    else
        m_progress = 1.0;

    if (const int delay = autoHideMs(); delay > 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &InlineInfoBar::dismiss);
        m_timer->start(delay);
    }
}

int InlineInfoBar::autoHideMs() const
{
    return m_severity == InfoBarSeverity::error ? 0 : 3000;
}

void InlineInfoBar::dismiss()
{
    // A second tap, or a tap just before the timeout, is ignored, so dismissed() is emitted once.
    if (m_dismissing)
        return;
    m_dismissing = true;
    if (m_timer)
        m_timer->stop();
    if (motion::duration(kSlideMs) == 0) {
        m_progress = 0;
        onSlideFinished();
        return;
    }
    // Turning a running entrance around continues from its current value without a jump. An
    // entrance that has already ended must be started again, and a backward start begins at the
    // end value.
    m_slide->setDirection(QAbstractAnimation::Backward);
    if (m_slide->state() != QAbstractAnimation::Running)
        m_slide->start();
}

void InlineInfoBar::onSlideFinished()
{
    m_dismissed = true;
    hide(); // a hidden widget takes no room in its layout
    Q_EMIT dismissed();
}

int InlineInfoBar::heightForWidth(int width) const
{
    // A width of 320 leaves 320 - 24 = 296 for the strip. The floor of 40 keeps a very narrow
    // widget from asking for a negative width.
    m_strip.layout(qMax(40, width - 2 * kOuterH));
    return qCeil(m_strip.height) + 2 * kOuterV;
}

QSize InlineInfoBar::sizeHint() const
{
    const int w = qMax(width(), 320);
    return {w, heightForWidth(w)};
}

void InlineInfoBar::resizeEvent(QResizeEvent *event)
{
    m_strip.layout(qMax(40, width() - 2 * kOuterH));
    QWidget::resizeEvent(event);
}

void InlineInfoBar::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    m_strip.edgeColor = severityColor(palette, m_severity);
    m_strip.layout(qMax(40, width() - 2 * kOuterH));
    QPainter p(this);
    // At an eased value of 0 a strip 40 high is drawn 12 pixels above its place; at 1 the offset
    // is 0.
    const qreal slide = -0.3 * m_strip.height * (1.0 - motion::easeOut().valueForProgress(m_progress));
    const QRectF card(kOuterH, kOuterV + slide, width() - 2 * kOuterH, m_strip.height);
    paintSoftShadow(p, card, 8, QColor(0, 0, 0, 26), 8, QPointF(0, 2));
    m_strip.paint(p, card, palette);
}

void InlineInfoBar::mouseReleaseEvent(QMouseEvent *event)
{
    dismiss();
    event->accept();
}

} // namespace corvana

#include "moc_inline_info_bar.cpp"
