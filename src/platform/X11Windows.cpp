/*
 * Opens a short-lived XCB connection, resolves the needed atoms once, then builds the window list
 * from the window manager's property or, failing that, from the root's children. Both paths read
 * titles through the same helper. Each request waits for its reply before the next is sent, so the
 * time taken grows with the number of windows. Replies and the connection are released by their
 * owners on every return path.
 */
#include "platform/X11Windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tally {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// A reply of xcb, freed with free().
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;
template <typename Reply> Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// The 1 asks only for an atom that already exists, so a name no client has interned gives
// XCB_ATOM_NONE and callers must test for it.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The value of a property; empty when the window has none of that type.
Owned<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t name, xcb_atom_t type) {
    // The length is counted in 4-byte units, so 1 << 20 reads at most 4 MiB. The 0 after the
    // connection leaves the property in place.
    return own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 1 << 20), nullptr));
}

QString title(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netName,
              xcb_atom_t utf8) {
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
        const auto reply = property(connection, window, netName, utf8);
        if (reply && reply->type == utf8 && xcb_get_property_value_length(reply.get()) > 0)
            return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                     xcb_get_property_value_length(reply.get()));
    }
    // Any type is accepted here because WM_NAME may be Latin-1 or another encoding. A window
    // destroyed since it was listed gives no reply, and so an empty title.
    const auto reply = property(connection, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    if (!reply || reply->format != 8)
        return {};
    // The bytes belong to the reply and need not end in a null, so the length goes with them and
    // the QString copies them before the reply is freed.
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return reply->type == utf8 ? QString::fromUtf8(bytes, length)
                               : QString::fromLatin1(bytes, length);
}

} // namespace

std::optional<std::vector<X11Window>> ListX11TopLevelWindows(const QByteArray& display) {
    int screenNumber = 0;
    const Connection connection(
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber));
    // xcb_connect returns an object even when it fails, so the error is asked for here, and that
    // object still has to be disconnected.
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    xcb_connection_t* const c = connection.get();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // For display ":0.1" the screen number is 1, so one step is taken; with a single screen none
    // remains and the result is nullopt.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return std::nullopt;
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");

    std::vector<X11Window> windows;
    const auto managed = clientList == XCB_ATOM_NONE
                             ? Owned<xcb_get_property_reply_t>(nullptr, &std::free)
                             : property(c, root, clientList, XCB_ATOM_WINDOW);
    if (managed && managed->type == XCB_ATOM_WINDOW && managed->format == 32) {
        // The window manager lists the windows it manages: shown or minimised, never withdrawn.
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(managed.get()));
        // The length is in bytes and an id takes four: 12 bytes are 3 windows. An empty list
        // returns no windows rather than falling through to the root's children.
        const int count = xcb_get_property_value_length(managed.get()) / 4;
        for (int i = 0; i < count; ++i)
            windows.push_back({ids[i], true, title(c, ids[i], netName, utf8)});
        return windows;
    }
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        const auto attributes = own(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        // Viewable means the window and all its ancestors are mapped; a window whose attributes
        // cannot be read counts as not visible.
        const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        windows.push_back({children[i], mapped, title(c, children[i], netName, utf8)});
    }
    return windows;
}

// Either variable is enough, even where an X11 display is reachable as well.
bool WaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace tally
