// A desktop a test sets: the windows it knows, with their rectangles and
// titles, the one in front, the screen size; task-bar changes are recorded.
#pragma once

#include "core/desktop.h"

#include <map>
#include <utility>
#include <vector>

namespace cl::platform {

class FakeDesktop : public Desktop {
public:
    struct Window {
        std::optional<WindowRect> rect;
        std::optional<std::string> title;
    };
    std::map<std::uint64_t, Window> windows;
    std::uint64_t foreground = 0;
    int width = 1280, height = 1024;
    std::vector<std::pair<std::uint64_t, bool>> skip_taskbar_calls;
    std::vector<std::pair<std::uint64_t, bool>> above_calls;

    std::uint64_t foreground_window() override { return foreground; }
    std::optional<WindowRect> window_rect(std::uint64_t w) override {
        auto it = windows.find(w);
        return it == windows.end() ? std::nullopt : it->second.rect;
    }
    std::optional<std::string> window_title(std::uint64_t w) override {
        auto it = windows.find(w);
        return it == windows.end() ? std::nullopt : it->second.title;
    }
    int screen_width() override { return width; }
    int screen_height() override { return height; }
    void set_skip_taskbar(std::uint64_t w, bool skip) override { skip_taskbar_calls.emplace_back(w, skip); }
    void set_above(std::uint64_t w, bool above) override { above_calls.emplace_back(w, above); }
};

}  // namespace cl::platform
