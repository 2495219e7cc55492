/*
 * Writes 32-bit pixel rows as an RGB PNG held in memory, using libpng. encodePng brings an image
 * to one pixel layout and hands its scan lines to encodePngRows, which asks for the rows from top
 * to bottom and gathers the output through a write callback. An empty array signals failure.
 */
#include "host/long_capture/png_encoder.h"

#include <QSysInfo>

#include <png.h>

#include <csetjmp>

namespace corvana::host {

namespace {

void appendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *bytes = static_cast<QByteArray *>(png_get_io_ptr(png));
    bytes->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void noPngFlush(png_structp) {}

} // namespace

QByteArray encodePngRows(int width, int height, const PngRowSource &row)
{
    if (width < 1 || height < 1 || !row)
        return {};
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by a longjmp back to this point, so a failure in a later png_ call
    // lands in this branch, which frees the structs and gives up the partial output.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &bytes, appendPngBytes, noPngFlush);
    // One cheap filter instead of the adaptive search over five: text and
    // flat areas compress almost as well, at a fraction of the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(png);
    // A little-endian pixel lies in memory as B, G, R, unused, hence the swap above and the filler
    // after the colour; a big-endian one lies as unused, R, G, B. Either way four bytes in become
    // three out.
    png_set_filler(png, 0, QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    for (int y = 0; y < height; ++y) {
        const uchar *pixels = row(y);
        if (!pixels) {
            png_destroy_write_struct(&png, &info);
            return {};
        }
        png_write_row(png, const_cast<png_bytep>(pixels));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    // A screen has no transparency: its 32-bit pixels go out as 8-bit RGB.
    const QImage pixels = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    return encodePngRows(pixels.width(), pixels.height(), [&pixels](int y) { return pixels.constScanLine(y); });
}

} // namespace corvana::host
