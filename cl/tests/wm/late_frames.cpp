// kestrum-late-frames: a window manager that frames a window in two steps,
// as openbox does when it is slow: a window that asks to be mapped is put
// into a frame of 1x1 pixels at its own place, and only on SIGUSR1 is that
// frame sized round it, the window moved into it by the border and title bar
// and the frame's extents (_NET_FRAME_EXTENTS) told. A client that reads its
// frame in between finds a frame smaller than itself. The window keeps its
// place on the screen throughout, so the client gets no move of its own.
// Standard output gets "ready" once the screen is taken, "held ID" for each
// window in the small frame and "framed ID" once it is framed. With the
// argument "sized" the frame it first puts a window into is already of the
// frame's size, but at the window's own place with the window in its corner
// (openbox under load too): a client that reads its frame then finds one
// that lies round it, without a border or a title bar above or left of it.
// Each place it gives a framed window's frame goes to standard output as
// "placed ID X Y W H". "area=X,Y,W,H" tells that work area (_NET_WORKAREA)
// for the screen, as a smaller screen or a strip a docked window keeps would
// leave; "later=X,Y,W,H" is the one it tells on SIGUSR2 (a window docked
// meanwhile), saying "area" once it has.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

constexpr int kLeft = 1, kTop = 20, kRight = 1, kBottom = 1;

xcb_connection_t* c;
xcb_window_t root;
bool sized = false;

struct Area {
    uint32_t v[4] = {0, 0, 0, 0};
    bool given = false;
};

Area area_of(const char* text) {
    Area a;
    a.given = std::sscanf(text, "%u,%u,%u,%u", &a.v[0], &a.v[1], &a.v[2], &a.v[3]) == 4;
    return a;
}

struct Managed {
    xcb_window_t frame = 0;
    int x = 0, y = 0, w = 1, h = 1;  // the window's place on the screen
    bool framed = false;
};
std::map<xcb_window_t, Managed> windows;

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

void say(const char* what, xcb_window_t w) {
    std::printf("%s 0x%x\n", what, w);
    std::fflush(stdout);
}

// The frame and the window inside it as the window's place asks, and the
// window told of its place on the screen (ICCCM 4.1.5).
void place(xcb_window_t win, const Managed& m) {
    const int l = m.framed ? kLeft : 0, t = m.framed ? kTop : 0;
    const bool full = m.framed || sized;
    const uint32_t frame[] = {static_cast<uint32_t>(m.x - l), static_cast<uint32_t>(m.y - t),
                              static_cast<uint32_t>(full ? m.w + kLeft + kRight : 1),
                              static_cast<uint32_t>(full ? m.h + kTop + kBottom : 1)};
    xcb_configure_window(c, m.frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         frame);
    if (m.framed) {
        std::printf("placed 0x%x %d %d %u %u\n", win, m.x - l, m.y - t, frame[2], frame[3]);
        std::fflush(stdout);
    }
    const uint32_t inside[] = {static_cast<uint32_t>(l), static_cast<uint32_t>(t), static_cast<uint32_t>(m.w),
                               static_cast<uint32_t>(m.h)};
    xcb_configure_window(c, win,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         inside);
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = win;
    e.window = win;
    e.x = static_cast<int16_t>(m.x);
    e.y = static_cast<int16_t>(m.y);
    e.width = static_cast<uint16_t>(m.w);
    e.height = static_cast<uint16_t>(m.h);
    xcb_send_event(c, 0, win, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&e));
}

void manage(xcb_window_t win) {
    if (windows.count(win)) return;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr);
    if (!g) return;
    Managed m;
    m.x = g->x;
    m.y = g->y;
    m.w = g->width;
    m.h = g->height;
    std::free(g);
    m.frame = xcb_generate_id(c);
    const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m.frame, root, static_cast<int16_t>(m.x), static_cast<int16_t>(m.y),
                      static_cast<uint16_t>(sized ? m.w + kLeft + kRight : 1),
                      static_cast<uint16_t>(sized ? m.h + kTop + kBottom : 1), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    xcb_change_save_set(c, XCB_SET_MODE_INSERT, win);
    xcb_reparent_window(c, win, m.frame, 0, 0);
    xcb_map_window(c, win);
    xcb_map_window(c, m.frame);
    windows[win] = m;
    xcb_flush(c);
    say("held", win);
}

void frame_held(xcb_atom_t extents) {
    for (auto& [win, m] : windows) {
        if (m.framed) continue;
        m.framed = true;
        place(win, m);
        const uint32_t e[] = {kLeft, kRight, kTop, kBottom};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, extents, XCB_ATOM_CARDINAL, 32, 4, e);
        xcb_flush(c);
        say("framed", win);
    }
}

void configure(const xcb_configure_request_event_t* r) {
    auto it = windows.find(r->window);
    if (it == windows.end()) {
        // Not mapped yet: as it asks.
        uint32_t values[7];
        int n = 0;
        const uint16_t mask = r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                               XCB_CONFIG_WINDOW_HEIGHT);
        if (mask & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<uint32_t>(r->x);
        if (mask & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<uint32_t>(r->y);
        if (mask & XCB_CONFIG_WINDOW_WIDTH) values[n++] = r->width;
        if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = r->height;
        xcb_configure_window(c, r->window, mask, values);
        xcb_flush(c);
        return;
    }
    Managed& m = it->second;
    // The place asked is the window's own on the screen (static gravity, as Qt asks).
    if (r->value_mask & XCB_CONFIG_WINDOW_X) m.x = r->x;
    if (r->value_mask & XCB_CONFIG_WINDOW_Y) m.y = r->y;
    if (r->value_mask & XCB_CONFIG_WINDOW_WIDTH) m.w = r->width;
    if (r->value_mask & XCB_CONFIG_WINDOW_HEIGHT) m.h = r->height;
    place(r->window, m);
    xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
    Area area, later;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "sized") == 0) sized = true;
        else if (std::strncmp(argv[i], "area=", 5) == 0) area = area_of(argv[i] + 5);
        else if (std::strncmp(argv[i], "later=", 6) == 0) later = area_of(argv[i] + 6);
    }
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "late-frames: no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    root = screen->root;
    const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    if (xcb_generic_error_t* e = xcb_request_check(
            c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, mask))) {
        std::fprintf(stderr, "late-frames: another window manager holds the screen\n");
        std::free(e);
        return 1;
    }
    // The frame's extents are among what it supports, so that a client reads them once told.
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS"), supported = atom("_NET_SUPPORTED"),
                     check = atom("_NET_SUPPORTING_WM_CHECK"), name = atom("_NET_WM_NAME"),
                     utf8 = atom("UTF8_STRING"), workarea = atom("_NET_WORKAREA");
    const xcb_atom_t list[] = {extents, check, name, workarea};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, area.given ? 4 : 3, list);
    if (area.given) xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, workarea, XCB_ATOM_CARDINAL, 32, 4, area.v);
    const xcb_window_t wm = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, wm, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wm, check, XCB_ATOM_WINDOW, 32, 1, &wm);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wm, name, utf8, 8, 11, "late-frames");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &wm);
    xcb_flush(c);

    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigaddset(&usr1, SIGUSR2);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const int sig = signalfd(-1, &usr1, SFD_CLOEXEC);
    std::printf("ready\n");
    std::fflush(stdout);
    pollfd fds[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {sig, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            switch (ev->response_type & 0x7f) {
                case XCB_MAP_REQUEST: manage(reinterpret_cast<xcb_map_request_event_t*>(ev)->window); break;
                case XCB_CONFIGURE_REQUEST: configure(reinterpret_cast<xcb_configure_request_event_t*>(ev)); break;
                case XCB_DESTROY_NOTIFY: {
                    auto it = windows.find(reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window);
                    if (it != windows.end()) {
                        xcb_destroy_window(c, it->second.frame);
                        windows.erase(it);
                        xcb_flush(c);
                    }
                    break;
                }
                default: break;
            }
            std::free(ev);
        }
        if (xcb_connection_has_error(c)) return 0;
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info;
            if (read(sig, &info, sizeof info) != sizeof info) continue;
            if (info.ssi_signo == SIGUSR1) {
                frame_held(extents);
            } else if (later.given) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, workarea, XCB_ATOM_CARDINAL, 32, 4, later.v);
                xcb_flush(c);
                std::printf("area\n");
                std::fflush(stdout);
            }
        }
    }
}
