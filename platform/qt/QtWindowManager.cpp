// The window manager's side of the program's windows on X11: frame hints and frame extents.
#include "platform/qt/QtWindowManager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The Motif window manager hints: five 32-bit words, of which the first says which of the
// next two (functions, decorations) count.
constexpr std::uint32_t MOTIF_HINT_FUNCTIONS = 1u << 0;
constexpr std::uint32_t MOTIF_HINT_DECORATIONS = 1u << 1;
// Bit 0 of the functions word and of the decorations word means "all" in the Motif convention and
// turns the other bits into exceptions, so the constants for both words start at bit 1.
constexpr std::uint32_t MOTIF_FUNC_RESIZE = 1u << 1;
constexpr std::uint32_t MOTIF_FUNC_MOVE = 1u << 2;
constexpr std::uint32_t MOTIF_FUNC_MINIMIZE = 1u << 3;
constexpr std::uint32_t MOTIF_FUNC_MAXIMIZE = 1u << 4;
constexpr std::uint32_t MOTIF_FUNC_CLOSE = 1u << 5;
constexpr std::uint32_t MOTIF_DECOR_BORDER = 1u << 1;
constexpr std::uint32_t MOTIF_DECOR_RESIZEH = 1u << 2;
constexpr std::uint32_t MOTIF_DECOR_TITLE = 1u << 3;
constexpr std::uint32_t MOTIF_DECOR_MENU = 1u << 4;
constexpr std::uint32_t MOTIF_DECOR_MINIMIZE = 1u << 5;
constexpr std::uint32_t MOTIF_DECOR_MAXIMIZE = 1u << 6;
constexpr int MOTIF_HINT_WORDS = 5;

// How long a window not yet on the screen waits for the manager to tell its frame.
constexpr int FRAME_EXTENTS_WAIT_MS = 300;
constexpr int FRAME_EXTENTS_POLL_MS = 2;

// The connection is Qt's own, so callers may send requests on it but must not close it. The
// platform name is checked first; under any other platform plugin the result is null, which the
// functions below take as having nothing to do.
xcb_connection_t* Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Each call is a round trip to the server. The second argument of 0 has a name that is not yet
// known created, so XCB_ATOM_NONE comes back only when the request itself fails. The reply is the
// caller's to free, and freeing a null one does nothing.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

// Takes the root of the first screen in the connection's setup data.
xcb_window_t RootOf(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (!setup)
        return XCB_WINDOW_NONE;
    return xcb_setup_roots_iterator(setup).data->root;
}

// The 32-bit words of a window property, empty when it is missing or of another format.
std::vector<std::uint32_t> Words(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                 std::uint32_t maxWords) {
    std::vector<std::uint32_t> words;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes: 16 bytes make 4 words. The words are copied because the
        // data lies inside the reply, which is freed next.
        words.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return words;
}

// Whether the running window manager says it supports that part of the desktop conventions.
bool ManagerSupports(xcb_connection_t* c, const char* name) {
    // The manager lists the atoms it supports in a property of the root window; only the first
    // 1024 entries are looked at.
    const xcb_atom_t wanted = Atom(c, name);
    constexpr std::uint32_t MAX_SUPPORTED = 1024;
    for (std::uint32_t atom : Words(c, RootOf(c), Atom(c, "_NET_SUPPORTED"), MAX_SUPPORTED)) {
        if (atom == wanted)
            return true;
    }
    return false;
}

// The property holds left, right, top, bottom, while QMargins takes left, top, right, bottom,
// hence the swapped indices: {1, 2, 24, 3} becomes QMargins(1, 24, 2, 3). Anything but four words
// counts as no answer.
std::optional<QMargins> FrameExtents(xcb_connection_t* c, xcb_window_t w) {
    const std::vector<std::uint32_t> e = Words(c, w, Atom(c, "_NET_FRAME_EXTENTS"), 4);
    if (e.size() != 4)
        return std::nullopt;
    // Left, right, top, bottom.
    return QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]),
                    static_cast<int>(e[3]));
}

} // namespace

// Builds the two hint words from the request and stores them on the native window, which winId()
// creates if there is none yet, so this can run before the window is shown. For the message box
// (caption, movable, windowMenu, closeBox) functions are 4 | 32 = 36 and decorations 2 | 8 | 16 =
// 26.
void ApplyFrameRequest(QWidget* window, const FrameRequest& r) {
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->isWindow())
        return;
    std::uint32_t functions = 0;
    std::uint32_t decorations = 0;
    if (r.movable)
        functions |= MOTIF_FUNC_MOVE;
    if (r.resizable) {
        functions |= MOTIF_FUNC_RESIZE;
        decorations |= MOTIF_DECOR_RESIZEH;
    }
    if (r.caption)
        decorations |= MOTIF_DECOR_BORDER | MOTIF_DECOR_TITLE;
    if (r.windowMenu)
        decorations |= MOTIF_DECOR_MENU;
    // The hints have no decoration bit for a close button, so the function bit alone asks for it;
    // the window menu is the reverse case, a decoration without a function.
    if (r.closeBox)
        functions |= MOTIF_FUNC_CLOSE;
    if (r.minimizeBox) {
        functions |= MOTIF_FUNC_MINIMIZE;
        decorations |= MOTIF_DECOR_MINIMIZE;
    }
    if (r.maximizeBox) {
        functions |= MOTIF_FUNC_MAXIMIZE;
        decorations |= MOTIF_DECOR_MAXIMIZE;
    }
    // Both flags are set even when a word is 0, so that 0 reads as "none" instead of "not
    // specified". The last two words are not flagged and do not count.
    const std::uint32_t hints[MOTIF_HINT_WORDS] = {MOTIF_HINT_FUNCTIONS | MOTIF_HINT_DECORATIONS,
                                                   functions, decorations, 0, 0};
    const xcb_atom_t atom = Atom(c, "_MOTIF_WM_HINTS");
    // The property's type is the same atom as its name, and the length counts 32-bit items, not
    // bytes.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom,
                        atom, 32, MOTIF_HINT_WORDS, hints);
    // xcb only buffers requests; the flush sends the hints now instead of with some later request.
    xcb_flush(c);
}

// Tries the property already on the window first, then, for a hidden window only, asks the manager
// and waits. CentreWindow takes an empty result as zero margins and corrects the position once the
// window is exposed.
std::optional<QMargins> FrameMarginsOf(QWidget* window) {
    if (!window || !window->isWindow())
        return std::nullopt;
    xcb_connection_t* c = Connection();
    if (!c)
        return std::nullopt;
    const auto w = static_cast<xcb_window_t>(window->winId());
    if (std::optional<QMargins> known = FrameExtents(c, w))
        return known;
    if (window->isVisible() || !ManagerSupports(c, "_NET_REQUEST_FRAME_EXTENTS"))
        return std::nullopt;
    // A window not yet mapped asks the manager what frame it would get.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = w;
    request.type = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    // The message goes to the root window with the substructure masks, because that is where a
    // window manager listens; its field w names the window meant.
    xcb_send_event(c, 0, RootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    // The answer arrives as the property itself, so it is read again every 2 ms. No Qt events are
    // handled meanwhile: a manager that stays silent holds the calling thread for about 300 ms.
    while (waited.elapsed() < FRAME_EXTENTS_WAIT_MS) {
        if (std::optional<QMargins> told = FrameExtents(c, w))
            return told;
        QThread::msleep(FRAME_EXTENTS_POLL_MS);
    }
    return std::nullopt;
}

std::uint32_t X11Atom(const char* name) {
    xcb_connection_t* c = Connection();
    return c ? Atom(c, name) : 0;
}

// Properties longer than 1024 words are cut there.
std::vector<std::uint32_t> X11PropertyWords(std::uint32_t window, const char* property) {
    xcb_connection_t* c = Connection();
    if (!c)
        return {};
    constexpr std::uint32_t MAX_WORDS = 1024;
    return Words(c, window ? window : RootOf(c), Atom(c, property), MAX_WORDS);
}
