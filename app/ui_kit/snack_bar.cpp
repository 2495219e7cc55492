/*
 * Shows one line of text centred near the bottom of its window and deletes itself when a
 * single-shot timer runs out. The constructor fixes the size before it calls insert(), and
 * relayout() only moves the widget, working from that size.
 */
#include "app/ui_kit/snack_bar.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace corvana {

namespace {

constexpr int kSnackPadding = 16;
constexpr int kSnackBottom = 32;

QFont snackFont()
{
    return textStyle(14, QFont::Normal, {}).font;
}

} // namespace

SnackBar::SnackBar(QWidget *context, QString message, std::chrono::milliseconds duration)
    : OverlayEntry(context), m_message(std::move(message)), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(m_message);
    const QFontMetrics metrics(snackFont());
    // The width stops at 560: a text 600 wide would ask for 632, gets 560, and paintEvent() cuts
    // it with an ellipsis to the 528 left between the paddings.
    resize(std::min(metrics.horizontalAdvance(m_message) + 2 * kSnackPadding, 560), 44);
    m_timer->setSingleShot(true);
    // A pointer kept from show() dangles once the time is up, so hold it in a QPointer.
    connect(m_timer, &QTimer::timeout, this, &QObject::deleteLater);
    m_timer->start(duration);
    insert();
}

SnackBar *SnackBar::show(QWidget *context, const QString &message, std::chrono::milliseconds duration)
{
    if (!OverlayEntry::overlayFor(context))
        return nullptr;
    return new SnackBar(context, message, duration);
}

void SnackBar::relayout()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // In an 800 by 600 window a bar 200 wide lands at x 300, y 524.
    move((window->width() - width()) / 2, window->height() - height() - kSnackBottom);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // Inverted surface, readable over either palette.
    p.fillPath(shape, palette.textPrimary);
    p.setFont(snackFont());
    p.setPen(palette.background);
    p.drawText(rect().adjusted(kSnackPadding, 0, -kSnackPadding, 0), Qt::AlignCenter,
               QFontMetrics(snackFont()).elidedText(m_message, Qt::ElideRight, width() - 2 * kSnackPadding));
}

} // namespace corvana

#include "moc_snack_bar.cpp"
