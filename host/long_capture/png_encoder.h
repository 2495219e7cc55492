#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

namespace corvana::host {

// zlib level of the screenshot PNGs: lossless either way, and far quicker
// than the default on a dense screen (bench-capture shows the size it costs).
inline constexpr int kPngCompressionLevel = 1;

// PNG bytes at the screenshot level; empty when encoding failed.
[[nodiscard]] QByteArray encodePng(const QImage &image);

// The same encoder over rows handed out one at a time: `row(y)` gives the
// 32-bit pixels (RGB32 or premultiplied ARGB32 of opaque content, alpha
// dropped) of row y, top-down, valid until the next call. Lets a stitched
// image that lives in strips go out without being composed first.
using PngRowSource = std::function<const uchar *(int y)>;
[[nodiscard]] QByteArray encodePngRows(int width, int height, const PngRowSource &row);

} // namespace corvana::host
