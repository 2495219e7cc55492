#include "host/x11/x11_desktop_session.h"

#include "host/x11/x11_connection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace corvana::host {

namespace {

struct Root
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
    int screenNumber = 0;
};

std::optional<Root> root()
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return std::nullopt;
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (!roots.rem)
        return std::nullopt;
    return Root{connection, roots.data->root, 0};
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

bool selectionOwned(const Root &r, const QByteArray &name)
{
    const xcb_atom_t selection = atom(r.connection, name);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(r.connection, xcb_get_selection_owner(r.connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// One 32-bit value of a window property (a WINDOW or a CARDINAL).
std::optional<quint32> cardinal(const Root &r, xcb_window_t window, const QByteArray &name, xcb_atom_t type)
{
    const xcb_atom_t property = atom(r.connection, name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        r.connection, xcb_get_property(r.connection, 0, window, property, type, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        quint32 v = 0;
        std::memcpy(&v, xcb_get_property_value(reply), 4);
        value = v;
    }
    std::free(reply);
    return value;
}

// Every 32-bit value of a list property (_NET_CLIENT_LIST_STACKING, a type list).
QList<quint32> cardinalList(const Root &r, xcb_window_t window, const QByteArray &name, xcb_atom_t type)
{
    QList<quint32> out;
    const xcb_atom_t property = atom(r.connection, name);
    if (property == XCB_ATOM_NONE)
        return out;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        r.connection, xcb_get_property(r.connection, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const int count = xcb_get_property_value_length(reply) / 4;
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < count; ++i)
            out.append(values[i]);
    }
    std::free(reply);
    return out;
}

bool windowHolds(const Root &r, xcb_window_t window, qint16 x, qint16 y)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(r.connection, xcb_get_window_attributes(r.connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return false;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(r.connection, xcb_get_geometry(r.connection, window), nullptr);
    if (!geometry)
        return false;
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        r.connection, xcb_translate_coordinates(r.connection, window, r.window, 0, 0), nullptr);
    if (!origin)
        return false;
    const int left = origin->dst_x;
    const int top = origin->dst_y;
    std::free(origin);
    return x >= left && x < left + width && y >= top && y < top + height;
}

} // namespace

std::optional<RunningApplication> X11DesktopSession::windowUnderPointer() const
{
    const std::optional<Root> r = root();
    if (!r)
        return std::nullopt;
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(r->connection, xcb_query_pointer(r->connection, r->window), nullptr);
    if (!pointer)
        return std::nullopt;
    const qint16 px = pointer->root_x;
    const qint16 py = pointer->root_y;
    std::free(pointer);
    QList<quint32> stacking = cardinalList(*r, r->window, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    if (stacking.isEmpty()) {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(r->connection, xcb_query_tree(r->connection, r->window), nullptr);
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                stacking.append(children[i]);
        }
        std::free(tree);
    }
    const qint64 ownPid = QCoreApplication::applicationPid();
    const xcb_atom_t desktopType = atom(r->connection, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t dockType = atom(r->connection, "_NET_WM_WINDOW_TYPE_DOCK");
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        const xcb_window_t window = *it;
        if (!windowHolds(*r, window, px, py))
            continue;
        const std::optional<quint32> pid = cardinal(*r, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        if (pid && qint64(*pid) == ownPid)
            continue;
        const QList<quint32> types = cardinalList(*r, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        if (types.contains(desktopType) || types.contains(dockType))
            continue;
        // Opacity is a fraction of 0xffffffff; a window without it is opaque.
        if (const std::optional<quint32> opacity = cardinal(*r, window, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
            opacity && double(*opacity) / 4294967295.0 < 0.05)
            continue;
        RunningApplication application;
        application.window = window;
        if (pid)
            application.pid = qint64(*pid);
        return application;
    }
    return std::nullopt;
}

bool X11DesktopSession::compositorActive() const
{
    const std::optional<Root> r = root();
    return r && selectionOwned(*r, "_NET_WM_CM_S" + QByteArray::number(r->screenNumber));
}

bool X11DesktopSession::windowManagerRunning() const
{
    const std::optional<Root> r = root();
    if (!r)
        return false;
    if (selectionOwned(*r, "WM_S" + QByteArray::number(r->screenNumber)))
        return true;
    // EWMH managers that skip the ICCCM selection still name their check window.
    const std::optional<quint32> check = cardinal(*r, r->window, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return check && *check != XCB_WINDOW_NONE;
}

std::optional<RunningApplication> X11DesktopSession::activeApplication() const
{
    const std::optional<Root> r = root();
    if (!r)
        return std::nullopt;
    const std::optional<quint32> active = cardinal(*r, r->window, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    RunningApplication application;
    application.window = *active;
    if (const std::optional<quint32> pid = cardinal(*r, *active, "_NET_WM_PID", XCB_ATOM_CARDINAL))
        application.pid = qint64(*pid);
    return application;
}

void X11DesktopSession::activate(const RunningApplication &application)
{
    const std::optional<Root> r = root();
    if (!r || !application.window)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = application.window;
    message.type = atom(r->connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // a pager-like request: the manager honours it without a user time
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = 0;
    xcb_send_event(r->connection, 0, r->window,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(r->connection);
}

} // namespace corvana::host
