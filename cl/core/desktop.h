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
};

Desktop& desktop();
void set_desktop(Desktop* d);  // the caller keeps it alive; nullptr: the system's
void set_system_desktop(Desktop* d);

}  // namespace cl::platform
