#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace corvana::host {

// The application's own X connection, or null off X11.
inline xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace corvana::host
