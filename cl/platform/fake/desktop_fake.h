// A desktop a test sets: the windows it knows, with their rectangles and
// titles, the one in front, the screen size; task-bar changes are recorded.
#pragma once

#include "core/desktop.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace cl::platform {

class FakeDesktop : public Desktop {
public:
    struct Window {
        std::optional<WindowRect> rect;
        std::optional<std::string> title;
        bool shown = true;
    };
    std::map<std::uint64_t, Window> windows;
    // An id for another program's window that none of this process has: the
    // offscreen platform numbers windows from 1 up across the whole run.
    static constexpr std::uint64_t kForeign = std::uint64_t{1} << 40;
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

    // The work area follows the struts set, as a window manager's does.
    std::map<std::uint64_t, std::pair<int, WindowRect>> struts;
    std::uint64_t wm = 1;
    bool fullscreen = false;
    std::vector<std::uint64_t> stack;
    // Set: the work area the window manager last gave, before it read the struts set since.
    std::optional<WindowRect> area_before_struts;
    std::optional<WindowRect> work_area() override {
        if (area_before_struts) return area_before_struts;
        WindowRect r{0, 0, width, height};
        for (const auto& [id, s] : struts) {
            // As the X strut: from the bar's inner side to the screen's edge.
            if (s.first == 0) r.left = std::max(r.left, s.second.right);
            else r.right = std::min(r.right, s.second.left);
        }
        return r;
    }
    void set_strut(std::uint64_t w, int edge, const WindowRect& bar) override { struts[w] = {edge, bar}; }
    void clear_strut(std::uint64_t w) override { struts.erase(w); }
    std::uint64_t window_manager() override { return wm; }
    bool active_fullscreen() override { return fullscreen; }
    std::vector<std::uint64_t> stacking() override { return stack; }
    bool window_shown(std::uint64_t w) override {
        auto it = windows.find(w);
        return it == windows.end() || it->second.shown;
    }
};

}  // namespace cl::platform
