/*
 * Writes an empty title straight into an X11 window's _NET_WM_NAME and WM_NAME properties over the
 * application's XCB connection. It does this only for a created top-level window whose title is
 * empty.
 */
#include "platform/WindowTitle.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace rowsmith {

namespace platform {

namespace {

// Looks up the atom with a blocking round trip, creating it if missing; it returns XCB_ATOM_NONE
// when no reply comes. XCB allocates the reply with malloc, so free releases it.
xcb_atom_t atomNamed(xcb_connection_t* Connection, const char* Name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(Connection, 0, uint16_t(std::strlen(Name)), Name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(Connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

void ShowEmptyTitle(QWidget* Window) {
    if (!Window || !Window->isWindow() || !Window->windowTitle().isEmpty() ||
        !Window->testAttribute(Qt::WA_WState_Created))
        return;
    // Off X11 the native interface is null, so the function returns without writing anything.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto window = xcb_window_t(Window->winId());
    const xcb_atom_t netWmName = atomNamed(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomNamed(connection, "UTF8_STRING");
    // _NET_WM_NAME is written only when both atoms were found; WM_NAME and STRING are predefined
    // atoms and need no lookup.
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(connection);
}

} // namespace platform

} // namespace rowsmith
