// The desktop service on the X server of $DISPLAY: the window in front and
// the skip-taskbar state of a window.
#include "core/desktop.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// desktop-front: "front ID", "rect L T R B" (or "rect none"), "title TEXT"
// (or "title none"), "screen W H"; status 1 when nothing is in front.
int probe_desktop_front(int, char**) {
    cl::platform::Desktop& d = cl::platform::desktop();
    std::uint64_t w = d.foreground_window();
    std::printf("front %llu\n", static_cast<unsigned long long>(w));
    if (auto r = d.window_rect(w)) std::printf("rect %d %d %d %d\n", r->left, r->top, r->right, r->bottom);
    else std::printf("rect none\n");
    if (auto t = d.window_title(w)) std::printf("title %s\n", t->c_str());
    else std::printf("title none\n");
    std::printf("screen %d %d\n", d.screen_width(), d.screen_height());
    return w ? 0 : 1;
}

// desktop-skip-taskbar ID 0|1: keeps the window off the task bar (1) or puts it back.
int probe_desktop_skip(int argc, char** argv) {
    if (argc < 3) return 1;
    std::uint64_t w = std::strtoull(argv[1], nullptr, 0);
    cl::platform::desktop().set_skip_taskbar(w, std::string(argv[2]) == "1");
    return 0;
}

}  // namespace

PROBE_COMMAND("desktop-front", "desktop-front", probe_desktop_front);
PROBE_COMMAND("desktop-skip-taskbar", "desktop-skip-taskbar WINDOW_ID 0|1", probe_desktop_skip);
