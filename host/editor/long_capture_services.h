#pragma once

#include "host/editor/desktop_session.h"
#include "host/editor/screen_source.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

namespace corvana::host {

class AccessibilityTree;

// One wheel movement of the user's, in points along each axis, signed as the
// content moves: positive when the page goes on (down, right).
struct ScrollInputEvent
{
    double dx = 0;
    double dy = 0;
};

// The desktop's wheel, seen system-wide while a long capture records. Events
// arrive on the main thread; clicks the capture posted itself are announced
// first (`expectPostedClicks`) and not reported.
class ScrollInputSource
{
public:
    virtual ~ScrollInputSource() = default;
    // False when the desktop gives no such stream.
    virtual bool start(std::function<void(const ScrollInputEvent &)> onScroll) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    virtual void expectPostedClicks(int clicks) = 0;
};

// Scrolls whatever window lies under a point of the root by one wheel click.
class ScrollPoster
{
public:
    virtual ~ScrollPoster() = default;
    // `rootPixel` in device pixels of the root window; true when posted.
    virtual bool postWheelClick(QPoint rootPixel, bool horizontal) = 0;
};

// A pending one-shot item of the clock; cancelling a run or cancelled item does nothing.
class LongCaptureWork
{
public:
    virtual ~LongCaptureWork() = default;
    virtual void cancel() = 0;
};

// Time for the capture's timers: seconds of a steady clock, and one-shot
// items on the main thread. Tests drive a fake.
class LongCaptureClock
{
public:
    virtual ~LongCaptureClock() = default;
    [[nodiscard]] virtual double now() const = 0;
    [[nodiscard]] virtual std::shared_ptr<LongCaptureWork> schedule(double seconds, std::function<void()> work) = 0;
};

// The main-thread clock over QTimer and a steady timer.
[[nodiscard]] std::shared_ptr<LongCaptureClock> makeSystemLongCaptureClock();

// What the editor's long capture needs of the desktop, handed in by the host.
// Without `supported` answering true the mode refuses to start.
struct LongCaptureServices
{
    ScreenSource *screens = nullptr;
    DesktopSession *desktop = nullptr;
    std::shared_ptr<ScrollInputSource> scrollInput;
    std::shared_ptr<ScrollPoster> poster;
    std::shared_ptr<LongCaptureClock> clock;
    // A fresh accessibility tree for each tracker; none: no tracker attaches.
    std::function<std::shared_ptr<AccessibilityTree>()> accessibility;
    std::function<bool()> supported;
    // Runs stitch and export steps off the main thread; empty: the capture pool.
    std::function<void(std::function<void()>)> runInBackground;
    // The host's own process (targets of ours are skipped).
    qint64 ownPid = 0;
};

} // namespace corvana::host
