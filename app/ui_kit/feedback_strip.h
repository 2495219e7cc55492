#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/design_enums.h"
#include "app/ui_kit/glyph_icons.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace corvana {

[[nodiscard]] QColor severityColor(const AppPalette &palette, OverlayFeedbackSeverity severity);
[[nodiscard]] QColor severityColor(const AppPalette &palette, InfoBarSeverity severity);
[[nodiscard]] Glyph severityGlyph(OverlayFeedbackSeverity severity);
[[nodiscard]] Glyph severityGlyph(InfoBarSeverity severity);
[[nodiscard]] QColor toastTypeColor(const AppPalette &palette, CorvanaToastType type);

// Soft shadow under a rounded card: `blur` rings fading out, moved by `offset`.
void paintSoftShadow(QPainter &painter, const QRectF &card, qreal radius, const QColor &color, qreal blur,
                     QPointF offset);

// The strip shared by the notice banner and the inline info bar: a raised card
// with a 3-pixel severity edge, icon, title, optional message, optional action
// and optional close icon. Geometry is computed once and reused for hit tests.
struct FeedbackStrip
{
    QString title;
    QString message;
    QString actionLabel;
    bool showClose = false;
    QColor edgeColor;
    Glyph glyph = Glyph::infoOutline;

    // Filled by layout(): in the coordinates of the card.
    QRectF iconRect;
    QRectF titleRect;
    QRectF messageRect;
    QRectF actionRect;
    QRectF closeRect;
    qreal height = 0;

    void layout(qreal cardWidth);
    void paint(QPainter &painter, const QRectF &card, const AppPalette &palette) const;
};

} // namespace corvana
