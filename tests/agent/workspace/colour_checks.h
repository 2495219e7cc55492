#pragma once

#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace corvana::test {

// What a translucent `layer` painted over an opaque `below` shows.
inline QColor layerOver(const QColor &below, const QColor &layer)
{
    const double a = layer.alphaF();
    auto mix = [a](int top, int bottom) { return qRound(top * a + bottom * (1 - a)); };
    return QColor(mix(layer.red(), below.red()), mix(layer.green(), below.green()), mix(layer.blue(), below.blue()));
}

// Every channel within `tolerance` (antialiasing and rounding move a few steps).
inline bool nearColour(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())})
        <= tolerance;
}

} // namespace corvana::test
