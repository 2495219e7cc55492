#pragma once

#include <QtGlobal>

#include <optional>

namespace corvana::host {

// The application that had the focus when a capture began: its top-level
// window and, when the window names it, its process.
struct RunningApplication
{
    quint32 window = 0;
    std::optional<qint64> pid;
};

// What the capture flow asks of the desktop around it, behind one interface so
// the flow runs offscreen against a fake. The X11 one lives in host/x11.
class DesktopSession
{
public:
    virtual ~DesktopSession() = default;

    // A compositing manager runs: a window at opacity 0 then vanishes from view
    // (without one it would stay painted, so the flow hides it instead).
    [[nodiscard]] virtual bool compositorActive() const = 0;
    [[nodiscard]] virtual bool windowManagerRunning() const = 0;
    // The focused top-level window, none when the desktop names none.
    [[nodiscard]] virtual std::optional<RunningApplication> activeApplication() const = 0;
    // Asks the window manager to give `application` the focus again.
    virtual void activate(const RunningApplication &application) = 0;
    // The topmost client window under the pointer that is not ours, not the
    // desktop or a dock and not (nearly) transparent; none when there is none.
    [[nodiscard]] virtual std::optional<RunningApplication> windowUnderPointer() const { return std::nullopt; }
};

} // namespace corvana::host
