#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

#include <optional>

namespace corvana::host {

// One monitor as the toolkit reports it: logical geometry (top-left origin,
// a screen's native top-left kept) and its device pixel ratio.
struct ScreenInfo
{
    QString name;
    QRect geometry;
    QRect availableGeometry;
    qreal devicePixelRatio = 1.0;
    bool primary = false;
    QPointer<QScreen> screen; // null for a fake screen

    // The monitor's area in the root window's device pixels.
    [[nodiscard]] QRect nativeGeometry() const;
};

// The screens, the pointer and the grabs the capture needs, behind one
// interface so tests run without a display. Grabs answer a null image when the
// display gives nothing.
class ScreenSource
{
public:
    virtual ~ScreenSource() = default;

    // The windowing platform ("xcb", "wayland", "offscreen" …).
    [[nodiscard]] virtual QString platformName() const = 0;
    // In the system's order.
    [[nodiscard]] virtual QList<ScreenInfo> screens() const = 0;
    [[nodiscard]] virtual QPoint pointerPosition() const = 0;
    // The logical rectangle of one screen, at that screen's full pixels (the
    // image carries the ratio).
    [[nodiscard]] virtual QImage grab(const ScreenInfo &screen, const QRect &logicalRect) = 0;
    // A rectangle of the root window in device pixels (all monitors).
    [[nodiscard]] virtual QImage grabDesktop(const QRect &nativeRect) = 0;

    // The screen under the pointer, else the primary one, else the first.
    [[nodiscard]] virtual std::optional<ScreenInfo> screenUnderPointer() const;
};

// The bounding box of every monitor in device pixels.
[[nodiscard]] QRect desktopNativeRect(const QList<ScreenInfo> &screens);

} // namespace corvana::host
