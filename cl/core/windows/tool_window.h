// The quick-message window's placement rules without a widget: docking to
// the left or right edge of the work area as a reserved strut, the drag
// with its threshold, the lower-half test and the button-row fitting. The
// window (ui/tray/ToolWindow) feeds it its bounds and applies what it says.
#pragma once

#include "core/desktop.h"

#include <cstdint>
#include <functional>
#include <string>

namespace cl {

struct ToolBounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ToolBounds&) const = default;
};

class ToolDock {
public:
    explicit ToolDock(platform::Desktop& desktop) : desktop_(desktop) {}

    std::uint64_t window = 0;  // the native window the strut belongs to
    ToolBounds bounds;         // the window's outer bounds as they stand
    bool docked = false;
    int edge = 0;              // 0 left, 2 right
    bool is_expanded = true;
    bool fullscreen_app = false;
    std::uint8_t changing = 0;
    // Applies new bounds to the window (the window's changes are then ours, changing is raised).
    std::function<void(const ToolBounds&)> set_bounds;
    // Docking asks the window to stay on top first when it is not.
    std::function<bool()> on_top;
    std::function<void()> keep_on_top_click;

    // The work area as it would be without this window's own strut.
    platform::WindowRect Area();
    void DockCheck(bool dock);
    void DockPosCheck(int l, int t, int r, int b);
    // A proposed move or resize of a docked window, corrected to its edge.
    ToolBounds PosChanging(ToolBounds pos);
    void PosChanged(const ToolBounds& pos);
    // The desktop changed its layout: the bar against the whole screen.
    void DesktopChanged();
    // A new window manager forgets struts: a docked window registers again.
    void ExplorerRestart();
    // Polled every second: true when the window manager changed since the last call.
    bool WindowManagerChanged();
    // Polled: 0 no change, 1 a full-screen window came to the front, 2 it went.
    int FullScreenCheck();

    // The drag of a captionless window; points are screen positions.
    bool dragging = false, past = false;
    int origin_x = 0, origin_y = 0;
    static constexpr int kDragThreshold = 30;
    // True when a drag starts (the caller grabs the mouse).
    bool DragDown(bool left_button, bool show_caption, int x, int y);
    void DragMove(int x, int y);
    bool DragUp(bool left_button);  // true: the caller releases the mouse

private:
    void Apply(const ToolBounds& b);
    // Expanded: the work area's height; collapsed: pushed back inside it.
    void PlaceVertically(ToolBounds& b, const platform::WindowRect& w) const;
    void SetBar(const ToolBounds& b);
    platform::Desktop& desktop_;
    std::uint64_t wm_ = 0;
    bool wm_known_ = false;
    bool strut_ = false;
    ToolBounds strut_bounds_;
};

// The window's vertical centre lies in the lower half of the work area.
bool ToolIsLowerHalf(int top, int height, const platform::WindowRect& w);
// The space between the two buttons for a row w pixels wide.
int ToolButtonSpace(int w);
// The widths the two buttons get in a row of a pixels for captions w1 and w2 wide.
void ToolButtonTargets(int a, int w1, int w2, int& b1, int& b2);
// Drops last characters of the caption until it measures at most target (never below one character).
std::string ToolFitCaption(std::string text, int target, const std::function<int(const std::string&)>& width);

}  // namespace cl
