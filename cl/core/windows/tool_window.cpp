/*
 * Computes the bounds of a window docked to the left or right screen edge and reserves a strut of
 * the same size there. Moves of a docked window pass through PosChanging as proposals and
 * PosChanged as facts; the latter picks the edge by the window's centre, renews the strut and
 * applies the bounds. These steps measure against Area, which adds the window's own strut back, so
 * the strut flag and its remembered bounds must match what the desktop was told. Free functions at
 * the end fit buttons and captions.
 */
#include "core/tool_window.h"

#include <cstdlib>

namespace cl {

platform::WindowRect ToolDock::Area() {
    platform::WindowRect w{0, 0, desktop_.screen_width(), desktop_.screen_height()};
    if (auto a = desktop_.work_area()) w = *a;
    // Our own strut narrows the work area, from the bar's inner side to the
    // screen's edge; the rules place the bar within the area without it.
    // Until the window manager has read the strut, the area still holds the
    // bar: taking the bar off then put it past the screen's edge.
    if (strut_) {
        const int bar_left = strut_bounds_.left, bar_right = strut_bounds_.left + strut_bounds_.width;
        // On a 1920 wide screen with a bar at 1720, an area ending at 1720 is widened by 200 to
        // 1920; one still ending at 1920 is left alone.
        if (edge == 2 && w.right <= bar_left) w.right += desktop_.screen_width() - bar_left;
        else if (edge != 2 && w.left >= bar_right) w.left -= bar_right;
    }
    return w;
}

void ToolDock::Apply(const ToolBounds& b) {
    // While this is above 0, PosChanging passes proposals through unchanged, so bounds set from
    // here are not corrected a second time.
    changing++;
    bounds = b;
    if (set_bounds) set_bounds(b);
    changing--;
}

void ToolDock::SetBar(const ToolBounds& b) {
    platform::WindowRect bar{b.left, b.top, b.left + b.width, b.top + b.height};
    strut_ = true;
    strut_bounds_ = b;
    desktop_.set_strut(window, edge, bar);
}

void ToolDock::DockCheck(bool dock) {
    if (!dock && !docked) return;
    if (dock && on_top && !on_top() && keep_on_top_click) keep_on_top_click();
    if (dock && docked) return;
    if (docked && !dock) {
        desktop_.clear_strut(window);
        strut_ = false;
        docked = false;
        return;
    }
    platform::WindowRect w = Area();
    int middle = (w.left + w.right) / 2;
    ToolBounds b = bounds;
    if (b.left + b.width / 2 > middle) {
        // With the area ending at 1920 and a width of 200 this gives 1719, a position DockPosCheck
        // accepts as it stands instead of moving it to 1720.
        if (b.left + b.width != w.right - 1) b.left = w.right - 1 - b.width;
    } else if (b.left != w.left) {
        b.left = w.left;
    }
    if (!(b == bounds)) Apply(b);
    // Set after the Apply above, so a PosChanged call raised by that move still returns at once.
    docked = true;
    DockPosCheck(w.left, w.top, w.right, w.bottom);
}

void ToolDock::DockPosCheck(int l, int t, int r, int b) {
    ToolBounds rc = bounds;
    if (rc.left + rc.width / 2 > (l + r) / 2) {
        edge = 2;
        if (rc.left + rc.width != r - 1) rc.left = r - rc.width;
    } else {
        edge = 0;
        rc.left = l;
    }
    if (is_expanded) {
        rc.top = t;
        rc.height = b - t;
    }
    SetBar(rc);
    Apply(rc);
}

void ToolDock::PlaceVertically(ToolBounds& b, const platform::WindowRect& w) const {
    if (is_expanded) {
        b.top = w.top;
        b.height = w.bottom - w.top;
        return;
    }
    // The top is checked last, so a window taller than the area lines up with its top and
    // overhangs the bottom.
    if (b.top + b.height > w.bottom) b.top = w.bottom - b.height;
    if (b.top < w.top) b.top = w.top;
}

ToolBounds ToolDock::PosChanging(ToolBounds pos) {
    if (!docked || changing) return pos;
    platform::WindowRect w = Area();
    int middle = (w.left + w.right) / 2;
    PlaceVertically(pos, w);
    if (!is_expanded) pos.height = bounds.height;  // a docked collapsed window keeps its height
    if (pos.left + pos.width / 2 > middle) {
        // On the right edge a resize keeps the right side: bounds 1720 plus 200 and a new width of
        // 300 give left 1620. A window crossing over from the left goes to the area's end.
        pos.left = edge == 2 ? bounds.left + bounds.width - pos.width : w.right - pos.width;
    } else {
        pos.left = edge != 0 ? w.left : bounds.left;
    }
    return pos;
}

void ToolDock::PosChanged(const ToolBounds& pos) {
    if (!docked) return;
    platform::WindowRect w = Area();
    // Top and height come from bounds, not from pos, so a vertical move must be stored in bounds
    // before this call, as DragMove does.
    ToolBounds rc{pos.left, bounds.top, pos.width, bounds.height};
    edge = pos.left + pos.width / 2 > (w.left + w.right) / 2 ? 2 : 0;
    PlaceVertically(rc, w);
    SetBar(rc);
    Apply(rc);
}

void ToolDock::DesktopChanged() {
    if (docked) DockPosCheck(0, 0, desktop_.screen_width(), desktop_.screen_height());
}

void ToolDock::ExplorerRestart() {
    if (!docked) return;
    // Both flags are dropped first: DockCheck(true) returns early for a docked window, and Area
    // would add back a strut that no longer exists.
    docked = false;
    strut_ = false;  // the new manager knows no strut of ours
    DockCheck(true);
}

bool ToolDock::WindowManagerChanged() {
    std::uint64_t wm = desktop_.window_manager();
    // The first call only records the manager. The sequence 5, 0, 5 reports a change on the last
    // call alone, when a manager is there again.
    bool changed = wm_known_ && wm != wm_ && wm != 0;
    wm_ = wm;
    wm_known_ = true;
    return changed;
}

int ToolDock::FullScreenCheck() {
    bool now = desktop_.active_fullscreen();
    if (now == fullscreen_app) return 0;
    fullscreen_app = now;
    return now ? 1 : 2;
}

bool ToolDock::DragDown(bool left_button, bool show_caption, int x, int y) {
    if (!left_button || show_caption) return false;
    dragging = true;
    past = false;
    origin_x = x;
    origin_y = y;
    return true;
}

void ToolDock::DragMove(int x, int y) {
    if (!dragging) return;
    int dx = x - origin_x, dy = y - origin_y;
    // Exactly 30 pixels do not start the move. Once passed, the flag stays set until the next
    // DragDown, so later small steps count too.
    if (std::abs(dx) > kDragThreshold || std::abs(dy) > kDragThreshold) past = true;
    if (!past) return;
    if (docked) {
        platform::WindowRect w = Area();
        int middle = (w.left + w.right) / 2;
        ToolBounds b = bounds;
        if (is_expanded) {
            b.top = w.top;
            b.height = w.bottom - w.top;
        } else {
            b.top = bounds.top + dy;
        }
        // For an expanded window the origin stays put while bounds do not change, so dx adds up
        // until the centre crosses the middle and the window jumps to the other edge.
        int centre = bounds.left + dx + bounds.width / 2;
        if (centre > middle && edge != 2) b.left = w.right - bounds.width;
        else if (centre <= middle && edge != 0) b.left = w.left;
        if (!(b == bounds)) {
            // The move goes through the edge rules as any other move of a docked window does.
            bounds = b;
            PosChanged(b);
            origin_x = x;
            origin_y = y;
        }
        return;
    }
    ToolBounds b = bounds;
    b.left += dx;
    b.top += dy;
    bounds = b;
    if (set_bounds) set_bounds(b);
    // The next dx is then measured from here; with the old origin the distance already moved would
    // be added again.
    origin_x = x;
    origin_y = y;
}

bool ToolDock::DragUp(bool left_button) {
    if (!left_button) return false;
    dragging = false;
    return true;
}

bool ToolIsLowerHalf(int top, int height, const platform::WindowRect& w) {
    // For an area from 0 to 1000 the limit is 499, one pixel above the middle.
    return top + height / 2 >= (w.top + w.bottom) / 2 - 1;
}

int ToolButtonSpace(int w) {
    if (w >= 23) return 5;
    if (w < 15) return 0;
    // Widths 15 to 22 give 1 to 4, which joins the fixed 0 below and 5 above.
    return (w - 13) / 2;
}

void ToolButtonTargets(int a, int w1, int w2, int& b1, int& b2) {
    b1 = w1;
    b2 = w2;
    if (w1 + w2 <= a) return;
    if (w2 < w1) {
        // In a row of 100, captions of 80 and 30 get 70 and 30, as the narrower fits in its half;
        // 80 and 60 get 50 each.
        if (2 * w2 < a) b1 = a - w2;
        else b1 = b2 = a / 2;
    } else {
        if (2 * w1 < a) b2 = a - w1;
        else b1 = b2 = a / 2;
    }
}

std::string ToolFitCaption(std::string text, int target, const std::function<int(const std::string&)>& width) {
    auto chars = [](const std::string& s) {
        size_t n = 0;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the other bytes are
        // counted.
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) n++;
        return n;
    };
    while (chars(text) > 1 && width(text) > target) {
        // One whole UTF-8 character off the end.
        size_t i = text.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) i--;
        text.erase(i);
    }
    return text;
}

}  // namespace cl
