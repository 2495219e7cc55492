#include "host/editor/image_ops.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvana::host {

namespace ScreenCoordinate {

QRectF toCGRect(const QRectF &rect, const std::optional<QRectF> &firstScreenFrame)
{
    const qreal top = firstScreenFrame ? firstScreenFrame->y() + firstScreenFrame->height() : 0.0;
    return QRectF(rect.x(), top - (rect.y() + rect.height()), rect.width(), rect.height());
}

} // namespace ScreenCoordinate

void drawBurnStroke(QPainter &painter, const QList<QPointF> &points, qreal radius)
{
    if (points.isEmpty())
        return;
    const QColor colour = painter.brush().color();
    painter.save();
    if (points.size() > 1) {
        QPainterPath path(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points.at(i));
        painter.setPen(QPen(colour, 2 * radius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(points.first(), radius, radius);
    if (points.size() > 1)
        painter.drawEllipse(points.last(), radius, radius);
    painter.restore();
}

QImage cropImage(const QImage &image, const QRectF &rect, const QList<MosaicStroke> &strokes)
{
    if (image.isNull() || rect.isEmpty())
        return {};
    const qreal ratio = image.devicePixelRatio();
    // Qt's origin is top-left like the bitmap's: no flip, only the ratio.
    const int left = int(std::floor(rect.left() * ratio));
    const int top = int(std::floor(rect.top() * ratio));
    const int right = int(std::ceil((rect.left() + rect.width()) * ratio));
    const int bottom = int(std::ceil((rect.top() + rect.height()) * ratio));
    const QRect pixels = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(image.rect());
    if (pixels.isEmpty())
        return {};
    QImage cut = image.copy(pixels);
    cut.setDevicePixelRatio(ratio);
    if (strokes.isEmpty())
        return cut;
    if (cut.format() != QImage::Format_ARGB32_Premultiplied && cut.format() != QImage::Format_RGB32)
        cut = cut.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&cut);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter works in logical pixels of the cut: strokes keep their size
    // at the capture's density (a 2r pen becomes 2r × ratio pixels).
    painter.translate(-pixels.left() / ratio, -pixels.top() / ratio);
    painter.setBrush(QColor(0, 0, 0));
    for (const MosaicStroke &stroke : strokes)
        drawBurnStroke(painter, stroke.points, stroke.radius);
    painter.end();
    return cut;
}

QString writePrivatePng(const QByteArray &png, const PrivateFileMaker &makeFile, const QString &stem, QString *error)
{
    if (!makeFile) {
        if (error)
            *error = QStringLiteral("没有可用的私有临时目录");
        return {};
    }
    std::unique_ptr<QFile> file = makeFile(stem, kPngSuffix, error);
    if (!file)
        return {};
    const bool written = file->write(png) == png.size() && file->flush();
    if (!written) {
        if (error)
            *error = file->errorString();
        file->close();
        file->remove();
        return {};
    }
    file->close();
    return file->fileName();
}

} // namespace corvana::host
