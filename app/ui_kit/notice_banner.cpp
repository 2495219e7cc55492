/*
 * Shows a banner at the top of a window and removes it by timer, close icon or action. The
 * constructor fills the strip, inserts the entry and then registers its click areas; relayout()
 * lays out the strip, whose rects drive painting, hit zones and the release handler alike. The
 * three ways out meet in remove(). showNoticeBanner() waits for the timer without owning the
 * banner, which belongs to the window.
 */
#include "app/ui_kit/notice_banner.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/theme_provider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <qcoro/qcorotimer.h>

namespace corvana {

namespace {
constexpr int kMargin = 10;  // shadow room (blur 8, offset 2)
constexpr int kSide = 12;
constexpr int kTop = 8;      // below the top safe-area inset, none on the desktop
} // namespace

NoticeBanner::NoticeBanner(QWidget *context, OverlayFeedbackSeverity severity, QString title,
                           NoticeBannerOptions options)
    : OverlayEntry(context)
    , m_severity(severity)
    , m_options(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_strip.title = std::move(title);
    m_strip.message = m_options.message;
    // The label is passed on only together with a callback, because mouseReleaseEvent() calls
    // onAction without checking it.
    if (m_options.onAction && !m_options.actionLabel.isEmpty())
        m_strip.actionLabel = m_options.actionLabel;
    m_strip.showClose = true;
    m_strip.glyph = severityGlyph(severity);
    setAccessibleName(m_strip.title);
    setAccessibleDescription(m_strip.message);
    // insert() calls the virtual relayout(), so it has to run from this constructor rather than
    // the base's, and after the strip has its texts.
    insert();
    setClickAreas([this] { return QList<QRect>{closeButtonRect().adjusted(-4, -4, 4, 4), actionButtonRect()}; });
}

// The widget is larger than the card by kMargin on each side to leave room for the shadow. The
// height is valid once m_strip.layout() has run.
QRectF NoticeBanner::cardRect() const
{
    return QRectF(kMargin, kMargin, width() - 2 * kMargin, m_strip.height);
}

QRect NoticeBanner::closeButtonRect() const
{
    return m_strip.closeRect.translated(cardRect().topLeft()).toAlignedRect();
}

QRect NoticeBanner::actionButtonRect() const
{
    if (m_strip.actionRect.isNull())
        return {};
    return m_strip.actionRect.translated(cardRect().topLeft()).toAlignedRect();
}

void NoticeBanner::relayout()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // In a window 800 wide the card gets 776 and the widget 796 at x = 2, which puts the card 12
    // px from both edges. Below 144 the card stays 120 wide.
    const int cardWidth = qMax(120, window->width() - 2 * kSide);
    m_strip.layout(cardWidth);
    // The largest of the caller's inset, the page header and the lower edge of each visible
    // window-button strip wins; they are not added up.
    int inset = qMax(m_options.topInset, noticeTop());
    for (QWidget *strip : window->findChildren<QWidget *>()) {
        if (strip->property(kWindowButtonsStripProperty).toBool() && strip->isVisible())
            inset = qMax(inset, strip->mapTo(window, QPoint(0, strip->height())).y());
    }
    setGeometry(kSide - kMargin, kTop + inset - kMargin, cardWidth + 2 * kMargin,
                qCeil(m_strip.height) + 2 * kMargin);
    syncClickAreas();
}

void NoticeBanner::remove()
{
    // The flag is set before the signal, so a slot that calls remove() again returns here.
    // Deletion is deferred because this can run inside the banner's own mouse event.
    if (m_removed)
        return;
    m_removed = true;
    hide();
    Q_EMIT removed();
    deleteLater();
}

bool NoticeBanner::event(QEvent *event)
{
    if (event->type() == themeChangeEventType())
        update();
    return OverlayEntry::event(event);
}

void NoticeBanner::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    // Looked up on each paint, so the repaint after a theme change picks up the new colour.
    m_strip.edgeColor = severityColor(palette, m_severity);
    QPainter p(this);
    const QRectF card = cardRect();
    paintSoftShadow(p, card, 8, QColor(0, 0, 0, 26), 8, QPointF(0, 2));
    m_strip.paint(p, card, palette);
}

void NoticeBanner::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The same 4 px of slack as in the constructor's click areas; change both together. Close is
    // tested first and wins where the two rects overlap.
    if (closeButtonRect().adjusted(-4, -4, 4, 4).contains(pos)) {
        remove();
    } else if (!actionButtonRect().isNull() && actionButtonRect().contains(pos)) {
        // Removed first, so the action may open another banner or close the window.
        auto action = m_options.onAction;
        remove();
        action();
    }
    event->accept();
}

QCoro::Task<> showNoticeBanner(QWidget *context, OverlayFeedbackSeverity severity, QString title,
                               NoticeBannerOptions options)
{
    // Without a context there is no window to hold the banner, so nothing is shown.
    if (!OverlayEntry::overlayFor(context))
        co_return;
    const auto duration = options.duration;
    QPointer<NoticeBanner> banner = new NoticeBanner(context, severity, std::move(title), std::move(options));
    if (duration < std::chrono::milliseconds(1))
        co_return;
    co_await QCoro::sleepFor(duration);
    // The banner may be gone by now, which clears the pointer, or be removed but not yet deleted,
    // in which case remove() does nothing.
    if (banner)
        banner->remove();
}

} // namespace corvana

#include "moc_notice_banner.cpp"
