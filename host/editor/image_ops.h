#pragma once

#include "host/editor/screenshot_types.h"

#include <QImage>

class QPainter;

namespace corvana::host {

inline const QString kScreenshotStem = QStringLiteral("corvana_screenshot_");
inline const QString kPngSuffix = QStringLiteral(".png");
// One stroke in the painter's brush colour: one point a disc of the radius,
// more a polyline 2r wide with round caps and joins plus discs on both ends.
// The overlay's preview and the burn into the output both draw with it.
void drawBurnStroke(QPainter &painter, const QList<QPointF> &points, qreal radius);

// The selection (logical pixels of the image) cut out at the image's pixel
// ratio, widened to whole pixels; with strokes, burnt in opaque black at the
// capture's density. Null when nothing of the rectangle lies in the image.
[[nodiscard]] QImage cropImage(const QImage &image, const QRectF &rect, const QList<MosaicStroke> &strokes);

// Writes a PNG through a new private file; its path, or empty with the reason
// in `error` (a failed write removes what it began).
[[nodiscard]] QString writePrivatePng(const QByteArray &png, const PrivateFileMaker &makeFile, const QString &stem,
                                      QString *error);

} // namespace corvana::host
