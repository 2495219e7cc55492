#pragma once

#include "host/editor/long_capture_services.h"

#include <memory>

namespace corvana::host {

// Long capture needs an X11 desktop with XInput2 2.1 (raw wheel clicks from
// every window), XTest (posted clicks) and Shape (the editor's hole).
[[nodiscard]] bool longCaptureSupported();

// The user's wheel on any window: XInput2 raw button presses 4–7 on the root,
// over a connection of its own so Qt's selections on the root stay as they
// are. Smooth-scroll devices arrive as the server's emulated clicks, one per
// valuator increment; each click counts 16 points.
class X11ScrollInputSource : public ScrollInputSource
{
public:
    X11ScrollInputSource();
    ~X11ScrollInputSource() override;
    X11ScrollInputSource(const X11ScrollInputSource &) = delete;
    X11ScrollInputSource &operator=(const X11ScrollInputSource &) = delete;

    bool start(std::function<void(const ScrollInputEvent &)> onScroll) override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override;
    void expectPostedClicks(int clicks) override;

private:
    struct Connection;
    void deliver(const ScrollInputEvent &scroll);

    Connection *m_connection = nullptr; // the process's one, never freed
    std::function<void(const ScrollInputEvent &)> m_onScroll;
    int m_postedClicks = 0;
};

// One XTest click of button 5 (7 sideways) at a root pixel, the pointer put
// back where it was.
class X11ScrollPoster : public ScrollPoster
{
public:
    bool postWheelClick(QPoint rootPixel, bool horizontal) override;
};

} // namespace corvana::host
