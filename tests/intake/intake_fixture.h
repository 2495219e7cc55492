#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace corvana::test {

// A PNG of w×h in `dir`; a different colour gives different bytes.
inline QString writePng(const QString &dir, const QString &name, int w, int h, QColor colour = Qt::white)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir + QLatin1Char('/') + name;
    image.save(path, "PNG");
    return path;
}

} // namespace corvana::test
