/*
 * Serves screen grabs by copying from one painted image, so a test can tell from the colours which
 * screen a grab came from. setScreens() lays out the screens and repaints the image; after
 * changing the list directly, a test has to call paintDesktop() itself. Platform name, pointer and
 * failing grabs are plain fields the test sets.
 */
#pragma once

#include "host/editor/screen_source.h"

#include <QPainter>

namespace corvana::host::test {

// Screens over one desktop image in device pixels; each screen is filled with
// its own colour and a marker square at its top-left corner.
class FakeScreenSource : public ScreenSource
{
public:
    QString platform = QStringLiteral("xcb");
    QList<ScreenInfo> all;
    QPoint pointer;
    // Makes both kinds of grab return a null image.
    bool nullGrabs = false;
    QImage desktop;

    // Screens side by side from the left, each (logical size, ratio).
    void setScreens(const QList<std::pair<QSize, qreal>> &layout)
    {
        all.clear();
        int x = 0;
        for (const auto &[size, ratio] : layout) {
            ScreenInfo info;
            info.name = QStringLiteral("fake-%1").arg(all.size());
            info.geometry = QRect(QPoint(x, 0), size);
            info.availableGeometry = info.geometry;
            info.devicePixelRatio = ratio;
            // Read before the append, so the first screen becomes the primary one.
            info.primary = all.isEmpty();
            all.append(info);
            // An 800 point wide screen at ratio 2 puts the next one at x = 1600, so the native
            // areas touch without overlapping.
            x += qRound(size.width() * ratio); // native top-left kept, as the toolkit does
        }
        paintDesktop();
    }

    static QColor colourOf(int index)
    {
        static const QColor colours[] = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(40, 80, 200)};
        // Colours repeat after three screens, so a fourth looks like the first.
        return colours[index % 3];
    }

    void paintDesktop()
    {
        // Native coordinates are used directly as image coordinates, which fits because
        // setScreens() starts at (0, 0).
        const QRect box = desktopNativeRect(all);
        desktop = QImage(box.size(), QImage::Format_RGB32);
        // Black remains where no screen reaches, such as below a shorter one.
        desktop.fill(Qt::black);
        QPainter painter(&desktop);
        for (int i = 0; i < all.size(); ++i) {
            const QRect native = all.at(i).nativeGeometry();
            painter.fillRect(native, colourOf(i));
            painter.fillRect(QRect(native.topLeft(), QSize(8, 8)), Qt::white);
        }
    }

    QString platformName() const override { return platform; }
    QList<ScreenInfo> screens() const override { return all; }
    QPoint pointerPosition() const override { return pointer; }
    QImage grab(const ScreenInfo &screen, const QRect &logicalRect) override
    {
        if (nullGrabs)
            return {};
        const qreal ratio = screen.devicePixelRatio;
        const QPoint origin = screen.geometry.topLeft();
        // Only the distance from the screen's corner is scaled. For a screen at (1600, 0) with
        // ratio 2, the logical point (1610, 5) lies at pixel (1620, 10).
        const QPointF offset = QPointF(logicalRect.topLeft() - origin) * ratio;
        QImage image = desktop.copy(QRect(origin + offset.toPoint(), (QSizeF(logicalRect.size()) * ratio).toSize()));
        image.setDevicePixelRatio(ratio);
        return image;
    }
    QImage grabDesktop(const QRect &nativeRect) override
    {
        if (nullGrabs)
            return {};
        // Stays in device pixels and gets no ratio, as the rectangle may span screens of different
        // ratios.
        return desktop.copy(nativeRect);
    }
};

} // namespace corvana::host::test
