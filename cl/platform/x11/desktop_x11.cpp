// The desktop through EWMH on the X server of $DISPLAY, over a connection of
// its own (made on first use): the active window, its geometry and title,
// the skip-taskbar and above states, the work area and the struts that
// narrow it, the window manager and the stacking order. Without an X server every answer is "none".
#include "platform/x11/x11.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace cl::platform {

namespace {

constexpr size_t kTitleLimit = 999;

class X11Desktop : public Desktop {
public:
    ~X11Desktop() override {
        if (c_) xcb_disconnect(c_);
    }

    std::uint64_t foreground_window() override {
        if (!open()) return 0;
        std::vector<std::uint32_t> v = cardinals(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        return v.empty() ? 0 : v[0];
    }

    std::optional<WindowRect> window_rect(std::uint64_t window) override {
        if (!open() || !window) return std::nullopt;
        auto w = static_cast<xcb_window_t>(window);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        if (!g) return std::nullopt;
        xcb_translate_coordinates_reply_t* t =
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
        std::optional<WindowRect> r;
        if (t) r = WindowRect{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
        std::free(t);
        std::free(g);
        return r;
    }

    std::optional<std::string> window_title(std::uint64_t window) override {
        if (!open() || !window) return std::nullopt;
        auto w = static_cast<xcb_window_t>(window);
        // The desktop itself answers as the system's desktop window does.
        xcb_atom_t desktop_type = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        for (std::uint32_t type : cardinals(w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM))
            if (type == desktop_type) return std::string("Program Manager");
        std::string title = text(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (title.empty()) title = text(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        if (title.empty()) return std::nullopt;
        if (title.size() > kTitleLimit) title.resize(kTitleLimit);
        return title;
    }

    int screen_width() override { return open() ? screen_->width_in_pixels : 0; }
    int screen_height() override { return open() ? screen_->height_in_pixels : 0; }

    void set_skip_taskbar(std::uint64_t window, bool skip) override {
        set_state(window, "_NET_WM_STATE_SKIP_TASKBAR", skip);
    }

    void set_above(std::uint64_t window, bool above) override { set_state(window, "_NET_WM_STATE_ABOVE", above); }

    std::optional<WindowRect> work_area() override {
        if (!open()) return std::nullopt;
        std::vector<std::uint32_t> v = cardinals(root_, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL);
        if (v.size() < 4) return std::nullopt;
        auto i = [&](size_t k) { return static_cast<int>(v[k]); };
        return WindowRect{i(0), i(1), i(0) + i(2), i(1) + i(3)};
    }

    void set_strut(std::uint64_t window, int edge, const WindowRect& bar) override {
        if (!open() || !window) return;
        // left, right, top, bottom, then the start and end of each along its edge.
        std::uint32_t s[12] = {};
        // From the bar's inner side to the screen's edge: a bar one pixel
        // short of the edge keeps that pixel too, so that it stands wholly
        // beside the work area.
        const int reach = edge == 2 ? screen_width() - bar.left : bar.right;
        auto width = static_cast<std::uint32_t>(reach > 0 ? reach : 0);
        auto y0 = static_cast<std::uint32_t>(bar.top > 0 ? bar.top : 0);
        auto y1 = static_cast<std::uint32_t>(bar.bottom > bar.top ? bar.bottom - 1 : bar.top);
        if (edge == 2) s[1] = width, s[6] = y0, s[7] = y1;
        else s[0] = width, s[4] = y0, s[5] = y1;
        auto w = static_cast<xcb_window_t>(window);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, s);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, s);
        sync();
    }

    void clear_strut(std::uint64_t window) override {
        if (!open() || !window) return;
        auto w = static_cast<xcb_window_t>(window);
        xcb_delete_property(c_, w, atom("_NET_WM_STRUT_PARTIAL"));
        xcb_delete_property(c_, w, atom("_NET_WM_STRUT"));
        sync();
    }

    std::uint64_t window_manager() override {
        if (!open()) return 0;
        std::vector<std::uint32_t> v = cardinals(root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
        return v.empty() ? 0 : v[0];
    }

    bool active_fullscreen() override {
        std::uint64_t active = foreground_window();
        if (!active) return false;
        xcb_atom_t full = atom("_NET_WM_STATE_FULLSCREEN");
        for (std::uint32_t s : cardinals(static_cast<xcb_window_t>(active), atom("_NET_WM_STATE"), XCB_ATOM_ATOM))
            if (s == full) return true;
        return false;
    }

    std::vector<std::uint64_t> stacking() override {
        std::vector<std::uint64_t> out;
        if (!open()) return out;
        for (std::uint32_t w : cardinals(root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW)) out.push_back(w);
        return out;
    }

    bool window_shown(std::uint64_t window) override {
        if (!open() || !window) return false;
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
            c_, xcb_get_window_attributes(c_, static_cast<xcb_window_t>(window)), nullptr);
        bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }

private:
    void set_state(std::uint64_t window, const char* name, bool on) {
        if (!open() || !window) return;
        auto w = static_cast<xcb_window_t>(window);
        xcb_atom_t state = atom("_NET_WM_STATE"), state_atom = atom(name);
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!mapped) {
            // An unmapped window carries the state into its next mapping.
            std::vector<std::uint32_t> kept;
            for (std::uint32_t s : cardinals(w, state, XCB_ATOM_ATOM))
                if (s != state_atom) kept.push_back(s);
            if (on) kept.push_back(state_atom);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(kept.size()), kept.data());
        } else {
            // A mapped one's state is the window manager's: it is asked, as EWMH says.
            xcb_client_message_event_t e{};
            e.response_type = XCB_CLIENT_MESSAGE;
            e.format = 32;
            e.window = w;
            e.type = state;
            e.data.data32[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
            e.data.data32[1] = state_atom;
            e.data.data32[3] = 1;  // from an application
            xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&e));
        }
        sync();
    }

    // A round trip: the server has taken the requests before this returns.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    bool open() {
        if (c_ || tried_) return screen_ != nullptr;
        tried_ = true;
        screen_ = x11_connect(c_);
        if (screen_) root_ = screen_->root;
        return screen_ != nullptr;
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        std::vector<std::uint32_t> out;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1024), nullptr);
        if (r && r->format == 32 && r->type == type) {
            auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }

    std::string text(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        std::string out;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1024), nullptr);
        if (r && r->format == 8 && r->type == type)
            out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                       static_cast<size_t>(xcb_get_property_value_length(r)));
        std::free(r);
        return out;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
    bool tried_ = false;
};

}  // namespace

xcb_screen_t* x11_connect(xcb_connection_t*& c) {
    c = nullptr;
    if (!std::getenv("DISPLAY")) return nullptr;
    int n = 0;
    c = xcb_connect(nullptr, &n);
    if (xcb_connection_has_error(c)) return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < n && it.rem; i++) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

Desktop& x11_desktop() {
    static X11Desktop d;
    return d;
}

}  // namespace cl::platform
