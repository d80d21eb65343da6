/*
 * Sets X11 window-manager state for a Qt window over the XCB connection Qt already holds. It can
 * add or remove the skip-taskbar state and blank the window's name properties. Atoms are interned
 * by name on each call, and each reply is freed through ReplyPtr. While the window is hidden,
 * skip-taskbar is written straight into its _NET_WM_STATE property. While it is shown, the state
 * is requested from the window manager with a client message to the root window. Off the xcb
 * platform, both public functions return without doing anything.
 */
#include "native_window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace native {
namespace {

// Only the xcb platform has an X connection; elsewhere (offscreen, wayland) nothing is done.
xcb_connection_t *connection() {
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// xcb replies are allocated with malloc and must be released with free; this deleter lets
// unique_ptr do that on every return path.
template <typename Reply> struct FreeReply {
    void operator()(Reply *r) const { std::free(r); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    // A failed request yields a null reply and so XCB_ATOM_NONE, which callers test before use.
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window) {
    const ReplyPtr<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The root is taken from the geometry reply; on failure, XCB_WINDOW_NONE makes requestState
    // give up.
    return reply ? reply->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// A window that is not mapped carries _NET_WM_STATE into its next map.
void editStateProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t state, xcb_atom_t value,
                       bool present) {
    std::vector<xcb_atom_t> atoms;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The value length is in bytes: three atoms give 12 bytes and so 3 entries.
        atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    // Removing first and appending only when wanted leaves exactly one copy or none, whatever the
    // property held before.
    std::erase(atoms, value);
    if (present)
        atoms.push_back(value);
    // Replaces the whole property with the edited list, keeping the other states that were read.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

// A mapped window asks the window manager through the root window.
void requestState(xcb_connection_t *c, xcb_window_t window, xcb_atom_t state, xcb_atom_t value,
                  bool present) {
    const xcb_window_t root = rootOf(c, window);
    if (root == XCB_WINDOW_NONE)
        return;
    // Zero-initialised, so the data fields not set below stay 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = state;
    event.data.data32[0] = present ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    event.data.data32[1] = value;
    event.data.data32[3] = 1; // the request comes from an application
    // Not propagated; the substructure masks reach the window manager that watches the root
    // window.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

void setSkipTaskbar(QWidget *window, bool skip) {
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    // winId() gives the widget a native window if it has none yet.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    // A shown window is already mapped, so its property belongs to the window manager and must be
    // requested; a hidden one is edited directly.
    if (window->isVisible())
        requestState(c, id, state, skipTaskbar, skip);
    else
        editStateProperty(c, id, state, skipTaskbar, skip);
    // xcb buffers requests; flushing sends them now rather than at Qt's next flush.
    xcb_flush(c);
}

void applyTitle(QWidget *window, const QString &title) {
    // Qt puts the application name in place of an empty title; the window is meant to have none.
    xcb_connection_t *c = connection();
    // Non-empty titles return early: Qt's own setWindowTitle already carries them.
    if (!c || !window || !title.isEmpty())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    // Both WM_NAME and _NET_WM_NAME are set to zero length; the latter only when its atoms were
    // interned.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, nullptr);
    xcb_flush(c);
}

} // namespace native
