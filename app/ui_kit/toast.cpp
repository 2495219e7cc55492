/*
 * Shows short messages over a window, in two separate ways. showToast creates a ToastView, which
 * measures its text once and paints itself as a card; the error, warning, success and info
 * functions fill in options for showNoticeBanner instead. In a ToastView one progress value from 0
 * to 1 drives both the slide and the opacity. It runs forward on show, and dismiss, reached from
 * the timer or the close button, takes it back to 0 before the toast deletes itself.
 */
#include "app/ui_kit/toast.h"

#include "app/core/api_errors.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/feedback_strip.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace corvana {

namespace {
constexpr qreal kMargin = 10;      // room for the shadow (blur 8, offset 2)
constexpr qreal kTop = 20;
constexpr qreal kMinWidth = 280;
constexpr qreal kMaxWidth = 400;
constexpr qreal kEdge = 4;
constexpr qreal kPadLeft = 16;
constexpr qreal kPadRight = 12;
constexpr qreal kPadV = 12;
constexpr qreal kClose = 16;
constexpr int kAnimationMs = 250;

// Layout and painting both take their fonts from these three helpers, so the measured rectangles
// fit the drawn text. The empty colour goes unused, as paintEvent sets its own pen.
QFont messageFont() { return textStyle(14, QFont::Medium, {}).font; }
QFont descriptionFont() { return textStyle(13, QFont::Normal, {}).font; }
QFont actionFont() { return textStyle(13, QFont::Medium, {}).font; }
} // namespace

ToastView::ToastView(QWidget *context, QString message, ToastOptions options)
    : OverlayEntry(context)
    , m_message(std::move(message))
    , m_options(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setAccessibleName(m_message);
    setAccessibleDescription(m_options.description);
    m_controller = new QVariantAnimation(this);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(kAnimationMs);
    connect(m_controller, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setProgress(v.toReal()); });
    // The signal comes at the end of either direction; only the closing run may remove the toast.
    connect(m_controller, &QAbstractAnimation::finished, this, [this] {
        if (m_closing)
            onReverseFinished();
    });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ToastView::dismiss);

    // Comes before any setProgress, because relayout positions the widget from m_cardSize and
    // width().
    computeLayout();
    insert();
    // The close area grows by 4 on each side, matching the test in mouseReleaseEvent.
    setClickAreas([this] { return QList<QRect>{closeButtonRect().adjusted(-4, -4, 4, 4), actionButtonRect()}; });
    if (motion::duration(kAnimationMs) > 0)
        m_controller->start();
    else
        setProgress(1.0);
    // Counts from construction, so the 250 ms slide-in is part of the display time.
    m_timer->start(m_options.duration);
}

QRectF ToastView::cardRect() const
{
    return QRectF(QPointF(kMargin, kMargin), m_cardSize);
}

QRect ToastView::closeButtonRect() const
{
    return m_closeRect.translated(cardRect().topLeft()).toAlignedRect();
}

QRect ToastView::actionButtonRect() const
{
    return m_actionRect.isNull() ? QRect() : m_actionRect.translated(cardRect().topLeft()).toAlignedRect();
}

void ToastView::computeLayout()
{
    const QFontMetricsF mm(messageFont());
    const QFontMetricsF dm(descriptionFont());
    const QFontMetricsF am(actionFont());
    // 4 + 16 + 8 + 16 + 12 = 56, the part of the width that is not text. A message 300 wide gives
    // a card of 357 and a text column of 301; the limits 280 and 400 hold the column between 224
    // and 344.
    const qreal chrome = kEdge + kPadLeft + 8 + kClose + kPadRight;
    qreal natural = mm.horizontalAdvance(m_message);
    if (!m_options.description.isEmpty())
        natural = qMax(natural, dm.horizontalAdvance(m_options.description));
    const qreal width = qBound(kMinWidth, natural + chrome + 1, kMaxWidth);
    const qreal textWidth = width - chrome;
    const qreal left = kEdge + kPadLeft;
    qreal y = kPadV;
    // The height of 10000 is only a generous bound, so the column's width alone decides the
    // wrapping.
    const qreal messageH = mm.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, m_message).height();
    m_messageRect = QRectF(left, y, textWidth, messageH);
    y += messageH;
    if (!m_options.description.isEmpty()) {
        y += 4;
        const qreal h =
            dm.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, m_options.description).height();
        m_descriptionRect = QRectF(left, y, textWidth, h);
        y += h;
    } else {
        m_descriptionRect = {};
    }
    if (hasAction()) {
        y += 8;
        // Starting 4 to the left and being 8 wider, the centred label lines up with the text above
        // it.
        m_actionRect = QRectF(left - 4, y, am.horizontalAdvance(m_options.actionLabel) + 8, am.height() + 6);
        y += m_actionRect.height();
    } else {
        m_actionRect = {};
    }
    const qreal height = y + kPadV;
    m_cardSize = QSizeF(width, height);
    m_closeRect = QRectF(width - kPadRight - kClose, (height - kClose) / 2, kClose, kClose);
    resize((m_cardSize + QSizeF(2 * kMargin, 2 * kMargin)).toSize());
}

void ToastView::relayout()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // A card 60 high starts 18 above its resting place and reaches it at progress 1. Subtracting
    // kMargin in the move puts the card's edge, not the widget's, 20 below noticeTop().
    const qreal slide = -0.3 * m_cardSize.height() * (1.0 - motion::easeOut().valueForProgress(m_progress));
    move(qRound((window->width() - width()) / 2.0), qRound(noticeTop() + kTop - kMargin + slide));
    syncClickAreas();
}

void ToastView::setProgress(qreal value)
{
    m_progress = value;
    relayout();
    update();
}

void ToastView::dismiss()
{
    // The timer and a click can both ask; later calls do nothing, so the closing run starts once.
    if (m_closing)
        return;
    m_closing = true;
    m_timer->stop();
    if (motion::duration(kAnimationMs) == 0) {
        setProgress(0.0);
        onReverseFinished();
        return;
    }
    // Reverses from wherever the slide-in got to (a zero duration slides straight back).
    m_controller->setDirection(QAbstractAnimation::Backward);
    // A slide-in still running just turns round, say from 0.4 back to 0. A finished one must be
    // started again, and a backward start begins at the end value.
    if (m_controller->state() != QAbstractAnimation::Running)
        m_controller->start();
}

void ToastView::onReverseFinished()
{
    hide();
    Q_EMIT dismissed();
    // Deferred because this can run inside a signal of m_controller or m_timer, both children of
    // this object.
    deleteLater();
}

bool ToastView::event(QEvent *event)
{
    if (event->type() == themeChangeEventType())
        update();
    return OverlayEntry::event(event);
}

void ToastView::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_progress);
    const QRectF card = cardRect();
    paintSoftShadow(p, card, 8, QColor(0, 0, 0, 38), 8, QPointF(0, 2));
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    p.fillPath(shape, palette.surfaceRaised);
    p.save();
    // The clip gives the square-cornered strip the card's rounded left corners; restore lifts it
    // before the text is drawn.
    p.setClipPath(shape);
    p.fillRect(QRectF(card.left(), card.top(), kEdge, card.height()), toastTypeColor(palette, m_options.type));
    p.restore();
    // From here on the card-relative rectangles from computeLayout can be used as they are.
    p.translate(card.topLeft());
    p.setFont(messageFont());
    p.setPen(palette.textPrimary);
    p.drawText(m_messageRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_message);
    if (!m_descriptionRect.isNull()) {
        p.setFont(descriptionFont());
        p.setPen(palette.textSecondary);
        p.drawText(m_descriptionRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_options.description);
    }
    if (!m_actionRect.isNull()) {
        p.setFont(actionFont());
        p.setPen(palette.accent);
        p.drawText(m_actionRect, Qt::AlignCenter, m_options.actionLabel);
    }
    paintGlyph(p, Glyph::close, m_closeRect, palette.textTertiary);
}

void ToastView::mouseMoveEvent(QMouseEvent *event)
{
    const bool overButton = closeButtonRect().contains(event->position().toPoint())
        || actionButtonRect().contains(event->position().toPoint());
    setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    OverlayEntry::mouseMoveEvent(event);
}

void ToastView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (closeButtonRect().adjusted(-4, -4, 4, 4).contains(pos)) {
        dismiss();
    } else if (hasAction() && actionButtonRect().contains(pos)) {
        event->accept();
        // A copy: the action may close the window and this toast with it.
        auto action = m_options.onAction;
        // No member may be used after this call. The click itself does not dismiss the toast: that
        // is left to the action, the timer or the close button.
        action();
        return;
    }
    event->accept();
}

ToastView *showToast(QWidget *context, const QString &message, ToastOptions options)
{
    // Callers must expect null when the context has no overlay. A returned view deletes itself
    // after closing, so a plain pointer kept past that dangles.
    if (!OverlayEntry::overlayFor(context))
        return nullptr;
    return new ToastView(context, message, std::move(options));
}

namespace {

void showError(QWidget *context, const QString &message, ErrorToastOptions options)
{
    NoticeBannerOptions banner;
    banner.message = message;
    if (options.onRetry) {
        banner.actionLabel = QStringLiteral("重试");
        banner.onAction = std::move(options.onRetry);
    }
    showNoticeBanner(context, OverlayFeedbackSeverity::error, options.title.value_or(QStringLiteral("操作失败")),
                     std::move(banner));
}

// With a title: title over the text; without: the text alone as the title.
void showTitled(QWidget *context, OverlayFeedbackSeverity severity, const QString &text, TitleOption options)
{
    NoticeBannerOptions banner;
    if (options.title) {
        banner.message = text;
        showNoticeBanner(context, severity, *options.title, std::move(banner));
    } else {
        showNoticeBanner(context, severity, text, std::move(banner));
    }
}

} // namespace

void showErrorToast(QWidget *context, const QString &message, ErrorToastOptions options)
{
    showError(context, message, std::move(options));
}

void showErrorToastFor(QWidget *context, const QString &error, ErrorToastOptions options)
{
    // Words the error string through userMessageForError, whereas showErrorToast passes its
    // message on unchanged.
    showError(context, userMessageForError(error), std::move(options));
}

void showErrorToastFor(QWidget *context, const HttpError &error, ErrorToastOptions options)
{
    showError(context, userMessageForError(error), std::move(options));
}

void showErrorToastFor(QWidget *context, std::exception_ptr error, ErrorToastOptions options)
{
    showError(context, userMessageForError(error), std::move(options));
}

void showWarningToast(QWidget *context, const QString &message, TitleOption options)
{
    // The text stays the message even when no title is given, unlike success and info, where it
    // moves up into the title.
    NoticeBannerOptions banner;
    banner.message = message;
    showNoticeBanner(context, OverlayFeedbackSeverity::warning, options.title.value_or(QStringLiteral("请注意")),
                     std::move(banner));
}

void showSuccessToast(QWidget *context, const QString &text, TitleOption options)
{
    showTitled(context, OverlayFeedbackSeverity::success, text, std::move(options));
}

void showInfoToast(QWidget *context, const QString &text, TitleOption options)
{
    showTitled(context, OverlayFeedbackSeverity::info, text, std::move(options));
}

} // namespace corvana

#include "moc_toast.cpp"
