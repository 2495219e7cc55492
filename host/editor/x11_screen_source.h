#pragma once

#include "host/editor/screen_source.h"

namespace corvana::host {

// The toolkit's screens on X11: the root window holds every monitor at device
// pixels, so one grab of the root covers them all.
class X11ScreenSource : public ScreenSource
{
public:
    [[nodiscard]] QString platformName() const override;
    [[nodiscard]] QList<ScreenInfo> screens() const override;
    [[nodiscard]] QPoint pointerPosition() const override;
    [[nodiscard]] QImage grab(const ScreenInfo &screen, const QRect &logicalRect) override;
    [[nodiscard]] QImage grabDesktop(const QRect &nativeRect) override;
    [[nodiscard]] std::optional<ScreenInfo> screenUnderPointer() const override;
};

} // namespace corvana::host
