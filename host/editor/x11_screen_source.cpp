#include "host/editor/x11_screen_source.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>

namespace corvana::host {

namespace {

ScreenInfo describe(QScreen *screen)
{
    ScreenInfo info;
    info.name = screen->name();
    info.geometry = screen->geometry();
    info.availableGeometry = screen->availableGeometry();
    info.devicePixelRatio = screen->devicePixelRatio();
    info.primary = screen == QGuiApplication::primaryScreen();
    info.screen = screen;
    return info;
}

} // namespace

QString X11ScreenSource::platformName() const
{
    return QGuiApplication::platformName();
}

QList<ScreenInfo> X11ScreenSource::screens() const
{
    QList<ScreenInfo> all;
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        all.append(describe(screen));
    return all;
}

QPoint X11ScreenSource::pointerPosition() const
{
    return QCursor::pos();
}

std::optional<ScreenInfo> X11ScreenSource::screenUnderPointer() const
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return describe(screen);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return describe(screen);
    const auto screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        return describe(screens.first());
    return std::nullopt;
}

QImage X11ScreenSource::grab(const ScreenInfo &screen, const QRect &logicalRect)
{
    if (!screen.screen || logicalRect.isEmpty())
        return {};
    const qreal ratio = screen.devicePixelRatio;
    const QPoint origin = screen.geometry.topLeft();
    if (origin.isNull() || qFuzzyCompare(ratio, 1.0)) {
        // The toolkit scales the rectangle by the screen's ratio, which is exact
        // for a screen at the root's origin.
        const QPixmap pixmap =
            screen.screen->grabWindow(0, logicalRect.x(), logicalRect.y(), logicalRect.width(), logicalRect.height());
        if (pixmap.isNull())
            return {};
        return pixmap.toImage();
    }
    // A scaled screen keeps its native top-left: map the rectangle by hand.
    const QPointF offset = QPointF(logicalRect.topLeft() - origin) * ratio;
    const QRect native(origin + offset.toPoint(), (QSizeF(logicalRect.size()) * ratio).toSize());
    QImage image = grabDesktop(native);
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage X11ScreenSource::grabDesktop(const QRect &nativeRect)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary || nativeRect.isEmpty())
        return {};
    // The whole root at device pixels (a negative size asks for all of it), then
    // the monitors' box out of it: no rounding through any screen's ratio.
    const QPixmap root = primary->grabWindow(0, 0, 0, -1, -1);
    if (root.isNull())
        return {};
    QImage image = root.toImage();
    image.setDevicePixelRatio(1.0);
    return image.copy(nativeRect);
}

} // namespace corvana::host
