/*
 * Counts the user's wheel clicks during a long capture and posts synthetic ones, over two separate
 * X connections. A process-wide connection selects raw button presses on the root; its notifier
 * drains the queue and hands each wheel press to the one listening source, which either swallows
 * it as a posted click or passes it to the handler. Posting goes over Qt's connection, and the
 * server reports those clicks as raw presses too, so they have to be announced through
 * expectPostedClicks(). The announcement belongs after start(), since start() and stop() both zero
 * the count.
 */
#include "host/x11/x11_long_capture.h"

#include "host/x11/x11_connection.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace corvana::host {

namespace {

// The sign carries the direction: two clicks down and one up add up to 32 - 16 = 16.
constexpr double kPointsPerWheelClick = 16.0;

// Takes the first screen in the server's setup. An iterator with nothing remaining has no data to
// read, hence the explicit none.
xcb_window_t rootOf(xcb_connection_t *connection)
{
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return roots.rem ? roots.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

bool extensionPresent(xcb_connection_t *connection, xcb_extension_t *extension)
{
    // xcb keeps this reply in the connection's own cache, so it must not be freed, unlike the
    // version reply below.
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(connection, extension);
    return data && data->present;
}

bool xinputAtLeast21(xcb_connection_t *connection)
{
    if (!extensionPresent(connection, &xcb_input_id))
        return false;
    // Asking for the version also declares what this client speaks, so it has to come before any
    // XInput selection on the same connection. From 2.1 on, raw events arrive even while another
    // client holds a grab.
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 1), nullptr);
    // The major number decides first: 3.0 passes although its minor is below 1, and 2.0 does not.
    const bool ok = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    return ok;
}

} // namespace

bool longCaptureSupported()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    if (!qtConnection())
        return false;
    // A connection of its own: the server holds a client to the XInput
    // version it first asked for, and Qt's connection asked for its own.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && !xcb_connection_has_error(connection) && xinputAtLeast21(connection)
        && extensionPresent(connection, &xcb_test_id) && extensionPresent(connection, &xcb_shape_id);
    // xcb_connect returns an object even when connecting failed, and that one has to be
    // disconnected as well.
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

// One connection for the process, opened at the first capture and kept: a
// connection and its notifier made anew for every capture lost the events of
// later captures (the notifier of a reused descriptor stayed silent).
struct X11ScrollInputSource::Connection
{
    // Null when the opening failed; the other fields then keep their defaults and shared() answers
    // null.
    xcb_connection_t *xcb = nullptr;
    // The server assigns this number at run time; drain() needs it to tell XInput's generic events
    // from those of other extensions.
    quint8 xinputOpcode = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    // Not owned. One source at a time receives the clicks, and its stop() clears the pointer
    // before the source is gone.
    X11ScrollInputSource *listener = nullptr;

    // The static is initialised once, and a failed opening is remembered too: later calls answer
    // null without trying again.
    static Connection *shared()
    {
        static Connection *connection = [] {
            auto *c = new Connection;
            c->xcb = xcb_connect(nullptr, nullptr);
            if (!c->xcb || xcb_connection_has_error(c->xcb) || !xinputAtLeast21(c->xcb)) {
                if (c->xcb)
                    xcb_disconnect(c->xcb);
                c->xcb = nullptr;
                return c;
            }
            c->xinputOpcode = xcb_get_extension_data(c->xcb, &xcb_input_id)->major_opcode;
            c->root = rootOf(c->xcb);
            // The notifier lives in the thread that makes the first call, so drain() and the
            // scroll handlers run in that thread's event loop.
            c->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c->xcb), QSocketNotifier::Read);
            QObject::connect(c->notifier.get(), &QSocketNotifier::activated, c->notifier.get(), [c] { c->drain(); });
            return c;
        }();
        return connection->xcb ? connection : nullptr;
    }

    bool select(bool on)
    {
        // The request reads the mask words straight after the header, so the two members must stay
        // adjacent and in this order; mask_len counts 32-bit words.
        struct
        {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{};
        mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        mask.head.mask_len = 1;
        // An empty mask withdraws this client's selection for the device.
        mask.bits = on ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
        xcb_generic_error_t *error = xcb_request_check(xcb, xcb_input_xi_select_events_checked(xcb, root, 1, &mask.head));
        std::free(error);
        // The round trip may have queued events the notifier will not announce.
        QMetaObject::invokeMethod(notifier.get(), [this] { drain(); }, Qt::QueuedConnection);
        return !error;
    }

    // Empties the whole queue in one go. Events xcb has already read no longer make the descriptor
    // readable, so one left behind would wait for later traffic.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(xcb)) {
            ScrollInputEvent scroll;
            bool counted = false;
            // The top bit only marks events sent by another client: 0xa3 and 0x23 both give 35,
            // the generic event.
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
                // Event type numbers are private to each extension, so the opcode has to match as
                // well.
                if (generic->extension == xinputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    const auto *press = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
                    switch (press->detail) {
                    case 4: scroll.dy = -kPointsPerWheelClick; counted = true; break;
                    case 5: scroll.dy = kPointsPerWheelClick; counted = true; break;
                    case 6: scroll.dx = -kPointsPerWheelClick; counted = true; break;
                    case 7: scroll.dx = kPointsPerWheelClick; counted = true; break;
                    default: break;
                    }
                }
            }
            std::free(event);
            // The listener is looked up anew for each event, because a handler may call stop()
            // halfway through the queue; the remaining presses are then dropped.
            if (counted && listener)
                listener->deliver(scroll);
        }
    }
};

X11ScrollInputSource::X11ScrollInputSource() = default;

X11ScrollInputSource::~X11ScrollInputSource()
{
    stop();
}

bool X11ScrollInputSource::start(std::function<void(const ScrollInputEvent &)> onScroll)
{
    // Stopping first means a failed start leaves the source stopped, with neither the former
    // handler nor a stale count.
    stop();
    Connection *connection = Connection::shared();
    if (!connection || !connection->select(true))
        return false;
    connection->listener = this;
    m_connection = connection;
    m_onScroll = std::move(onScroll);
    m_postedClicks = 0;
    return true;
}

void X11ScrollInputSource::stop()
{
    // If source B started after A, the listener is B, and A's stop() must not switch off the
    // selection B relies on.
    if (m_connection && m_connection->listener == this) {
        m_connection->listener = nullptr;
        m_connection->select(false);
    }
    m_connection = nullptr;
    m_onScroll = {};
    m_postedClicks = 0;
}

bool X11ScrollInputSource::isRunning() const
{
    return m_connection != nullptr;
}

// Announcements add up: 1 and then 2 swallow the next three wheel presses. Matching goes by count,
// not by button.
void X11ScrollInputSource::expectPostedClicks(int clicks)
{
    m_postedClicks += clicks;
}

void X11ScrollInputSource::deliver(const ScrollInputEvent &scroll)
{
    if (m_postedClicks > 0) {
        --m_postedClicks;
        return;
    }
    if (m_onScroll) {
        const auto onScroll = m_onScroll; // the handler may stop this source
        onScroll(scroll);
    }
}

// Scrolls forward, down or to the right. True means the requests went out on a working connection,
// not that a window scrolled.
bool X11ScrollPoster::postWheelClick(QPoint rootPixel, bool horizontal)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection || !extensionPresent(connection, &xcb_test_id))
        return false;
    const xcb_window_t root = rootOf(connection);
    xcb_query_pointer_reply_t *pointer = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (!pointer)
        return false;
    const qint16 backX = pointer->root_x;
    const qint16 backY = pointer->root_y;
    std::free(pointer);
    const quint8 button = horizontal ? 7 : 5;
    // Detail 0 makes the motion absolute on the given root. The server handles one client's
    // requests in order, so the click lands on the target before the last motion takes the pointer
    // back.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, qint16(rootPixel.x()),
                        qint16(rootPixel.y()), 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, backX, backY, 0);
    // Requests sit in xcb's buffer until flushed; without this the click could be delayed until
    // something else is sent.
    xcb_flush(connection);
    return !xcb_connection_has_error(connection);
}

} // namespace corvana::host
