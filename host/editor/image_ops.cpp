#include "host/editor/image_ops.h"

#include <QPainter>
#include <QPainterPath>

#include <png.h>

#include <cmath>
#include <csetjmp>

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

namespace {

void appendToBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *bytes = static_cast<QByteArray *>(png_get_io_ptr(png));
    bytes->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void noFlush(png_structp) {}

} // namespace

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    // A screen has no transparency: its 32-bit pixels go out as 8-bit RGB.
    const QImage pixels = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &bytes, appendToBytes, noFlush);
    // One cheap filter instead of the adaptive search over five: text and
    // flat areas compress almost as well, at a fraction of the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_IHDR(png, info, png_uint_32(pixels.width()), png_uint_32(pixels.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(png);
    png_set_filler(png, 0, QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    for (int y = 0; y < pixels.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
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
