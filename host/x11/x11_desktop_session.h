#pragma once

#include "host/editor/desktop_session.h"

namespace corvana::host {

// The desktop's facts from the root window of Qt's own X connection: the
// compositor and window-manager selections of screen 0, and the EWMH focus
// properties. Off X11 every answer is "none".
class X11DesktopSession : public DesktopSession
{
public:
    [[nodiscard]] bool compositorActive() const override;
    [[nodiscard]] bool windowManagerRunning() const override;
    [[nodiscard]] std::optional<RunningApplication> activeApplication() const override;
    void activate(const RunningApplication &application) override;
    // From the top of _NET_CLIENT_LIST_STACKING (the root's children without a
    // window manager), skipping our own process by _NET_WM_PID.
    [[nodiscard]] std::optional<RunningApplication> windowUnderPointer() const override;
};

} // namespace corvana::host
