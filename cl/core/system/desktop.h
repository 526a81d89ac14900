// Desktop: the foreground window, its rectangle and title, and the
// task-bar button of a window, as the desktop reports them (window ids are
// the native ones, 0 for none). Whether the client is the active
// application and whether a full-screen program is in front come from here.
// The core declares the service; the platform layer implements it:
// platform/x11/desktop_x11.cpp (EWMH through xcb), platform/fake/desktop_fake.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cl::platform {

struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;
    // The window the desktop has in front (_NET_ACTIVE_WINDOW), 0 when none.
    virtual std::uint64_t foreground_window() = 0;
    // Its outer rectangle on the screen; none when it cannot be read.
    virtual std::optional<WindowRect> window_rect(std::uint64_t window) = 0;
    // Its title; none when it has none or it cannot be read. A desktop-type
    // window is "Program Manager".
    virtual std::optional<std::string> window_title(std::uint64_t window) = 0;
    virtual int screen_width() = 0;
    virtual int screen_height() = 0;
    // Keeps the window off the task bar (_NET_WM_STATE_SKIP_TASKBAR) or puts it back.
    virtual void set_skip_taskbar(std::uint64_t window, bool skip) = 0;
    // Keeps a shown window above the others (_NET_WM_STATE_ABOVE) or lets it go, without hiding it.
    virtual void set_above(std::uint64_t window, bool above) = 0;
    // The work area the other windows leave free (_NET_WORKAREA); none when unknown.
    virtual std::optional<WindowRect> work_area() { return std::nullopt; }
    // Reserves the edge a docked window holds (_NET_WM_STRUT_PARTIAL): edge
    // 0 left, 2 right, bar its rectangle on the screen; clear_strut frees it.
    virtual void set_strut(std::uint64_t window, int edge, const WindowRect& bar) {
        (void)window, (void)edge, (void)bar;
    }
    virtual void clear_strut(std::uint64_t window) { (void)window; }
    // The window manager's check window (_NET_SUPPORTING_WM_CHECK): a new value means it restarted.
    virtual std::uint64_t window_manager() { return 0; }
    // The active window fills the screen (_NET_WM_STATE_FULLSCREEN).
    virtual bool active_fullscreen() { return false; }
    // The managed windows bottom first (_NET_CLIENT_LIST_STACKING).
    virtual std::vector<std::uint64_t> stacking() { return {}; }
    // The window is mapped on the screen (not iconified or withdrawn).
    virtual bool window_shown(std::uint64_t window) {
        (void)window;
        return true;
    }
};

Desktop& desktop();
void set_desktop(Desktop* d);  // the caller keeps it alive; nullptr: the system's
void set_system_desktop(Desktop* d);

}  // namespace cl::platform
