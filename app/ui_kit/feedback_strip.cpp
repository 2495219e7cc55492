/*
 * Measures and paints a message strip and maps severities to theme colours and glyphs. The caller
 * sets the texts, edgeColor, glyph and showClose, then layout() turns a card width into the height
 * and the boxes, and paint() draws into those boxes without placing them again. After a change to
 * a text, showClose or the width, layout() has to run before the next paint(), or the old boxes
 * are used. paintSoftShadow() does not depend on the strip; the dropdown menu draws its shadow
 * with it too.
 */
#include "app/ui_kit/feedback_strip.h"

#include "app/ui_kit/text_styles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {
constexpr qreal kPadH = 12;
constexpr qreal kPadV = 10;
constexpr qreal kIcon = 18;
constexpr qreal kCloseIcon = 16;

QFont titleFont() { return textStyle(13, QFont::DemiBold, {}).font; }
QFont messageFont() { return textStyle(12, QFont::Normal, {}).font; }
QFont actionFont() { return textStyle(13, QFont::Medium, {}).font; }
} // namespace

QColor severityColor(const AppPalette &p, OverlayFeedbackSeverity s)
{
    // Without a default label the compiler can warn about a severity that has no case; the return
    // after the switch takes a number outside the enum and treats it as info.
    switch (s) {
    case OverlayFeedbackSeverity::success:
        return p.success;
    case OverlayFeedbackSeverity::warning:
        return p.warning;
    case OverlayFeedbackSeverity::error:
        return p.danger;
    case OverlayFeedbackSeverity::info:
        return p.accent;
    }
    return p.accent;
}

QColor severityColor(const AppPalette &p, InfoBarSeverity s)
{
    // Converts by number, so both enums have to keep their severities in the same order. Inserting
    // a value into one of them would shift the colours of the other.
    return severityColor(p, static_cast<OverlayFeedbackSeverity>(static_cast<int>(s)));
}

Glyph severityGlyph(OverlayFeedbackSeverity s)
{
    switch (s) {
    case OverlayFeedbackSeverity::success:
        return Glyph::checkCircle;
    case OverlayFeedbackSeverity::warning:
        return Glyph::warning;
    case OverlayFeedbackSeverity::error:
        return Glyph::errorOutline;
    case OverlayFeedbackSeverity::info:
        return Glyph::infoOutline;
    }
    return Glyph::infoOutline;
}

Glyph severityGlyph(InfoBarSeverity s)
{
    return severityGlyph(static_cast<OverlayFeedbackSeverity>(static_cast<int>(s)));
}

QColor toastTypeColor(const AppPalette &p, CorvanaToastType type)
{
    switch (type) {
    case CorvanaToastType::success:
        return p.success;
    case CorvanaToastType::error:
        return p.danger;
    case CorvanaToastType::warning:
        return p.warning;
    case CorvanaToastType::info:
        return p.accent;
    }
    return p.accent;
}

void paintSoftShadow(QPainter &painter, const QRectF &card, qreal radius, const QColor &color, qreal blur,
                     QPointF offset)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // One ring per pixel of blur and at least one, so that a blur of 0 does not divide by zero
    // below.
    const int steps = qMax(1, qRound(blur));
    const qreal total = color.alphaF();
    // Runs from the widest ring to the narrowest, so the fills pile up towards the card. With a
    // blur of 8 the first ring reaches 4 pixels out with 1/36 of the alpha and the last 0.5 pixels
    // with 8/36; the shares sum to 36/36.
    for (int i = steps; i >= 1; --i) {
        const qreal grow = blur * i / steps / 2.0;
        QColor c = color;
        // Rings add up to roughly the requested alpha near the card's edge.
        c.setAlphaF(total * 2.0 / (steps + 1) * (steps - i + 1) / steps);
        painter.setBrush(c);
        painter.drawRoundedRect(card.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow,
                                radius + grow);
    }
    painter.restore();
}

void FeedbackStrip::layout(qreal cardWidth)
{
    const QFontMetricsF tm(titleFont());
    const QFontMetricsF mm(messageFont());
    const QFontMetricsF am(actionFont());
    // Space is handed out from the right edge inwards: close icon, action, then the text gets the
    // rest. For a card 400 wide with a close icon and a label 40 wide, the icon starts at 372, the
    // action at 308, and the text runs from 43 to 304.
    qreal right = cardWidth - kPadH;
    if (showClose) {
        closeRect = QRectF(right - kCloseIcon, 0, kCloseIcon, kCloseIcon);
        right -= kCloseIcon + 8;
    } else {
        // A null box tells paint() that the part is absent; it also drops the box of an earlier
        // layout.
        closeRect = {};
    }
    if (!actionLabel.isEmpty()) {
        const qreal w = am.horizontalAdvance(actionLabel) + 16;
        actionRect = QRectF(right - w, 0, w, 28);
        right -= w + 4;
    } else {
        actionRect = {};
    }
    const qreal left = 3 + kPadH + kIcon + 10;
    // The floor of 20 keeps a positive width for wrapping the message on a very narrow card.
    const qreal textWidth = qMax<qreal>(20, right - left);
    const qreal titleH = tm.height();
    const qreal messageH = message.isEmpty()
        ? 0
        : mm.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, message).height();
    const qreal columnH = titleH + (message.isEmpty() ? 0 : 2 + messageH);
    // The tallest of text column, icon and action decides. A title 17 high beside an action of 28
    // gives 28 + 20 = 48, and the title then starts at 15.5. The boxes placed at y 0 above can
    // only be centred after this.
    height = qMax(columnH, qMax<qreal>(kIcon, actionRect.height())) + 2 * kPadV;
    const qreal top = (height - columnH) / 2;
    titleRect = QRectF(left, top, textWidth, titleH);
    messageRect = message.isEmpty() ? QRectF() : QRectF(left, top + titleH + 2, textWidth, messageH);
    iconRect = QRectF(3 + kPadH, (height - kIcon) / 2, kIcon, kIcon);
    if (!actionRect.isNull())
        actionRect.moveTop((height - actionRect.height()) / 2);
    if (!closeRect.isNull())
        closeRect.moveTop((height - kCloseIcon) / 2);
}

void FeedbackStrip::paint(QPainter &painter, const QRectF &card, const AppPalette &palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    painter.fillPath(shape, palette.surfaceRaised);
    // The clip makes the square edge bar follow the card's rounded corners; it is off again before
    // the contents are drawn.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(card.left(), card.top(), 3, card.height()), edgeColor);
    painter.setClipping(false);
    // From here on the origin is the card's corner, which is what the boxes from layout() are
    // relative to.
    painter.translate(card.topLeft());
    paintGlyph(painter, glyph, iconRect, edgeColor);
    painter.setFont(titleFont());
    painter.setPen(palette.textPrimary);
    const QFontMetricsF tm(titleFont());
    // The title has the height of one line, so it is cut with an ellipsis, while the message wraps
    // into the height measured for it.
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     tm.elidedText(title, Qt::ElideRight, titleRect.width()));
    if (!message.isEmpty()) {
        painter.setFont(messageFont());
        painter.setPen(palette.textSecondary);
        painter.drawText(messageRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, message);
    }
    if (!actionRect.isNull()) {
        painter.setFont(actionFont());
        painter.setPen(palette.accent);
        painter.drawText(actionRect, Qt::AlignCenter, actionLabel);
    }
    if (!closeRect.isNull())
        paintGlyph(painter, Glyph::close, closeRect, palette.textSecondary);
    painter.restore();
}

} // namespace corvana
