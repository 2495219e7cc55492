#pragma once

#include "host/editor/screen_source.h"

#include <memory>

namespace corvana::host {

// The toolkit's screens on X11: the root window holds every monitor at device
// pixels, so one grab of the root covers them all. Grabs go through a shared
// memory segment when the server offers MIT-SHM to this client, else through
// the toolkit's grab.
class X11ScreenSource : public ScreenSource
{
public:
    X11ScreenSource();
    ~X11ScreenSource() override;
    X11ScreenSource(const X11ScreenSource &) = delete;
    X11ScreenSource &operator=(const X11ScreenSource &) = delete;

    [[nodiscard]] QString platformName() const override;
    [[nodiscard]] QList<ScreenInfo> screens() const override;
    [[nodiscard]] QPoint pointerPosition() const override;
    [[nodiscard]] QImage grab(const ScreenInfo &screen, const QRect &logicalRect) override;
    [[nodiscard]] QImage grabDesktop(const QRect &nativeRect) override;
    [[nodiscard]] std::optional<ScreenInfo> screenUnderPointer() const override;

private:
    class SharedMemoryGrab;
    std::unique_ptr<SharedMemoryGrab> m_sharedGrab;
};

} // namespace corvana::host
