#pragma once

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>
#include <cstring>

// Generated pages for the stitcher: frames are cut from them at known offsets.
namespace corvana::host::test {

inline void fillGrey(QImage &image, const QRect &rect, int grey)
{
    const QRgb colour = qRgb(grey, grey, grey);
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            line[x] = colour;
    }
}

// Lines of glyphs in varied greys on a light ground: every band of rows (and
// of columns) is unlike the others, as text is.
inline QImage textPage(int width, int height, quint32 seed)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(qRgb(244, 244, 244));
    QRandomGenerator random(seed);
    // Lines of uneven height and spacing, as headings, paragraphs and lists
    // make them: a fixed pitch would match itself every few lines.
    for (int top = 2; top < height;) {
        const int lineHeight = 9 + int(random.bounded(12));
        for (int x = 3 + int(random.bounded(6)); x < width - 2;) {
            const int glyph = 3 + int(random.bounded(9));
            const int rise = int(random.bounded(lineHeight / 3 + 1));
            const int drop = int(random.bounded(lineHeight / 4 + 1));
            // Strokes a few rows thick, not solid blocks: a shift of one row
            // changes part of what a row shows, as it does on screen text.
            const int ink = 20 + int(random.bounded(180));
            for (int row = top + rise; row < top + lineHeight - drop;) {
                const int stroke = 4 + int(random.bounded(4));
                fillGrey(page, QRect(x, row, glyph, std::min(stroke, top + lineHeight - drop - row)), ink);
                row += stroke + 1 + int(random.bounded(2));
            }
            x += glyph + 1 + int(random.bounded(random.bounded(8) == 0 ? 14 : 3));
        }
        top += lineHeight + 2 + int(random.bounded(9));
    }
    return page;
}

// Every row the same: each overlap matches as well as any other.
inline QImage repeatedRowsPage(int width, int height, quint32 seed)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    auto *first = reinterpret_cast<QRgb *>(page.scanLine(0));
    for (int x = 0; x < width; ++x) {
        const int grey = 20 + int(random.bounded(200));
        first[x] = qRgb(grey, grey, grey);
    }
    for (int y = 1; y < height; ++y)
        std::memcpy(page.scanLine(y), first, size_t(width) * 4);
    return page;
}

// Independent grey noise per pixel.
inline QImage noisePage(int width, int height, quint32 seed)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grey = 10 + int(random.bounded(230));
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return page;
}

inline QImage flatPage(int width, int height)
{
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(qRgb(200, 200, 200));
    return page;
}

} // namespace corvana::host::test
