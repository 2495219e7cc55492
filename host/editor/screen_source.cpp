#include "host/editor/screen_source.h"

namespace corvana::host {

QRect ScreenInfo::nativeGeometry() const
{
    const QSize size(qRound(geometry.width() * devicePixelRatio), qRound(geometry.height() * devicePixelRatio));
    return QRect(geometry.topLeft(), size);
}

std::optional<ScreenInfo> ScreenSource::screenUnderPointer() const
{
    const QList<ScreenInfo> all = screens();
    const QPoint pointer = pointerPosition();
    // QRect's right and bottom edges lie inside it by one pixel less: a point on
    // a shared edge belongs to the screen to its right (or below).
    for (const ScreenInfo &screen : all) {
        if (screen.geometry.contains(pointer))
            return screen;
    }
    for (const ScreenInfo &screen : all) {
        if (screen.primary)
            return screen;
    }
    if (!all.isEmpty())
        return all.first();
    return std::nullopt;
}

QRect desktopNativeRect(const QList<ScreenInfo> &screens)
{
    QRect box;
    for (const ScreenInfo &screen : screens)
        box = box.united(screen.nativeGeometry());
    return box;
}

} // namespace corvana::host
