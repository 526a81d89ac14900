// The quick-message window's docking, drag and layout rules against a fake
// desktop whose work area follows the struts set on it.
#include "core/tool_window.h"

#include "platform/fake/desktop_fake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

class Dock : public ::testing::Test {
protected:
    platform::FakeDesktop desktop;  // 1280 x 1024
    ToolDock dock{desktop};
    std::vector<ToolBounds> applied;
    int on_top_clicks = 0;
    bool on_top = true;

    void SetUp() override {
        dock.window = 7;
        dock.set_bounds = [this](const ToolBounds& b) { applied.push_back(b); };
        dock.on_top = [this] { return on_top; };
        dock.keep_on_top_click = [this] { on_top_clicks++; };
    }
    platform::WindowRect Strut() { return desktop.struts.at(7).second; }
    int StrutEdge() { return desktop.struts.at(7).first; }
};

TEST_F(Dock, RightHalfDocksOnePixelInsideAndSpansTheHeight) {
    dock.bounds = {900, 300, 120, 400};
    dock.DockCheck(true);
    EXPECT_TRUE(dock.docked);
    EXPECT_EQ(dock.edge, 2);
    EXPECT_EQ(dock.bounds, (ToolBounds{1280 - 1 - 120, 0, 120, 1024}));
    EXPECT_EQ(StrutEdge(), 2);
    EXPECT_EQ(Strut().right - Strut().left, 120);
    // The work area loses the bar and the pixel beside it, so that the bar
    // stands wholly beside it; the rules still see the area without it.
    EXPECT_EQ(desktop.work_area()->right, 1280 - 1 - 120);
    EXPECT_EQ(dock.Area().right, 1280);
    // Docking again does nothing more.
    size_t n = applied.size();
    dock.DockCheck(true);
    EXPECT_EQ(applied.size(), n);
}

TEST_F(Dock, SidesByCentre) {
    struct Case {
        int left, width, edge, docked_left;
    } cases[] = {
        {100, 200, 0, 0},             // left half
        {640 - 100, 200, 0, 0},       // centre exactly at the middle counts as left
        {640 - 99, 200, 2, 1280 - 1 - 200},
        {1279 - 200, 200, 2, 1279 - 200},  // already one pixel inside: kept
    };
    for (const Case& c : cases) {
        platform::FakeDesktop d;
        ToolDock t{d};
        t.bounds = {c.left, 10, c.width, 300};
        t.DockCheck(true);
        EXPECT_EQ(t.edge, c.edge) << c.left;
        EXPECT_EQ(t.bounds.left, c.docked_left) << c.left;
    }
}

TEST_F(Dock, DockPosCheckMovesRightSideFlushUnlessOnePixelInside) {
    dock.docked = true;
    dock.bounds = {1000, 0, 100, 200};
    dock.DockPosCheck(0, 0, 1280, 1024);
    EXPECT_EQ(dock.bounds.left, 1180);  // flush to r
    dock.bounds = {1179, 0, 100, 200};
    dock.DockPosCheck(0, 0, 1280, 1024);
    EXPECT_EQ(dock.bounds.left, 1179);  // r - 1 kept
    dock.bounds = {300, 0, 100, 200};
    dock.DockPosCheck(50, 0, 1280, 1024);
    EXPECT_EQ(dock.bounds.left, 50);  // the left side always starts at l
}

// The window shown docks, and is placed again before the window manager has
// read its strut (its frame became known): the work area still holds the
// bar, and the bar stays where it is on the screen, at either edge; once the
// area has narrowed, placing again keeps it there too.
TEST_F(Dock, PlacedAgainBeforeTheWorkAreaHasNarrowedStaysOnTheScreen) {
    for (int left : {1000, 20}) {
        SCOPED_TRACE(left);
        platform::FakeDesktop d;
        ToolDock t{d};
        t.window = 7;
        d.area_before_struts = platform::WindowRect{0, 0, 1280, 1024};
        t.bounds = {left, 300, 276, 400};
        t.DockCheck(true);
        const ToolBounds docked = t.bounds;
        EXPECT_EQ(docked.left, left > 640 ? 1280 - 1 - 276 : 0);
        for (bool narrowed : {false, true}) {
            if (narrowed) d.area_before_struts.reset();
            const platform::WindowRect a = t.Area();
            EXPECT_EQ(a.right - a.left, 1280) << narrowed;
            t.DockPosCheck(a.left, a.top, a.right, a.bottom);
            EXPECT_EQ(t.bounds, docked) << narrowed;
            EXPECT_GE(t.bounds.left, 0);
            EXPECT_LE(t.bounds.left + t.bounds.width, 1280);
        }
    }
}

TEST_F(Dock, UndecidedOnTopIsSwitchedOnByDockingAndUndockFreesTheEdge) {
    on_top = false;
    dock.bounds = {10, 10, 100, 100};
    dock.DockCheck(true);
    EXPECT_EQ(on_top_clicks, 1);
    EXPECT_EQ(desktop.struts.size(), 1u);
    dock.DockCheck(false);
    EXPECT_FALSE(dock.docked);
    EXPECT_TRUE(desktop.struts.empty());
    EXPECT_EQ(desktop.work_area()->right, 1280);
    dock.DockCheck(false);  // not docked: nothing
    EXPECT_TRUE(desktop.struts.empty());
}

TEST_F(Dock, CollapsedKeepsItsHeightInsideTheArea) {
    dock.is_expanded = false;
    dock.bounds = {900, 1000, 100, 60};
    dock.DockCheck(true);
    dock.PosChanged({1180, 1000, 100, 60});
    EXPECT_EQ(dock.bounds, (ToolBounds{1180, 1024 - 60, 100, 60}));
}

TEST_F(Dock, SidewaysMovesStayAtTheEdge) {
    dock.bounds = {900, 300, 120, 400};
    dock.DockCheck(true);
    // Right edge: a move to the left (still right of the middle) keeps the right edge.
    ToolBounds p = dock.PosChanging({900, 500, 120, 400});
    EXPECT_EQ(p, (ToolBounds{dock.bounds.left, 0, 120, 1024}));
    // Across the middle it goes to the left edge.
    p = dock.PosChanging({100, 500, 120, 400});
    EXPECT_EQ(p.left, 0);
    // While the window changes itself the proposal stands.
    dock.changing++;
    EXPECT_EQ(dock.PosChanging({100, 500, 120, 400}), (ToolBounds{100, 500, 120, 400}));
}

TEST_F(Dock, DesktopChangePlacesAgainstTheWholeScreen) {
    desktop.struts[99] = {2, {1200, 0, 1280, 1024}};  // 80 wide  // another bar on the right
    dock.bounds = {900, 300, 100, 400};
    dock.DockCheck(true);
    EXPECT_EQ(dock.bounds.left + dock.bounds.width, 1199);
    dock.DesktopChanged();
    EXPECT_EQ(dock.bounds.left, 1180);
}

TEST_F(Dock, WindowManagerRestartRegistersADockedWindowAgain) {
    EXPECT_FALSE(dock.WindowManagerChanged());  // the first reading
    dock.bounds = {900, 300, 100, 400};
    dock.DockCheck(true);
    desktop.wm = 2;
    desktop.struts.clear();  // a new manager knows none
    ASSERT_TRUE(dock.WindowManagerChanged());
    dock.ExplorerRestart();
    EXPECT_TRUE(dock.docked);
    ASSERT_EQ(desktop.struts.count(7), 1u);
    EXPECT_EQ(dock.bounds.left, 1179);
    EXPECT_FALSE(dock.WindowManagerChanged());
    // An undocked window is left alone.
    ToolDock other{desktop};
    other.ExplorerRestart();
    EXPECT_FALSE(other.docked);
}

TEST_F(Dock, FullScreenOpensAndCloses) {
    EXPECT_EQ(dock.FullScreenCheck(), 0);
    desktop.fullscreen = true;
    EXPECT_EQ(dock.FullScreenCheck(), 1);
    EXPECT_TRUE(dock.fullscreen_app);
    EXPECT_EQ(dock.FullScreenCheck(), 0);
    desktop.fullscreen = false;
    EXPECT_EQ(dock.FullScreenCheck(), 2);
}

TEST_F(Dock, DragPastThirtyPixelsMovesTheWholeDistance) {
    dock.bounds = {100, 100, 100, 200};
    EXPECT_FALSE(dock.DragDown(false, false, 0, 0));  // right button
    EXPECT_FALSE(dock.DragDown(true, true, 0, 0));    // the caption moves it
    ASSERT_TRUE(dock.DragDown(true, false, 500, 500));
    dock.DragMove(530, 470);
    EXPECT_EQ(dock.bounds, (ToolBounds{100, 100, 100, 200}));
    dock.DragMove(531, 500);
    EXPECT_EQ(dock.bounds, (ToolBounds{131, 100, 100, 200}));
    dock.DragMove(535, 505);  // past: every move follows
    EXPECT_EQ(dock.bounds, (ToolBounds{135, 105, 100, 200}));
    EXPECT_FALSE(dock.DragUp(false));
    EXPECT_TRUE(dock.DragUp(true));
    dock.DragMove(700, 700);
    EXPECT_EQ(dock.bounds.left, 135);
}

TEST_F(Dock, DockedDragJumpsEdgesOnly) {
    dock.bounds = {100, 100, 100, 200};
    dock.DockCheck(true);
    ASSERT_EQ(dock.edge, 0);
    dock.DragDown(true, false, 50, 500);
    dock.DragMove(150, 600);  // sideways within the left half: stays
    EXPECT_EQ(dock.bounds, (ToolBounds{0, 0, 100, 1024}));
    dock.DragMove(700, 600);  // centre past the middle
    EXPECT_EQ(dock.edge, 2);
    EXPECT_EQ(dock.bounds.left, 1180);
    EXPECT_EQ(StrutEdge(), 2);
}

TEST(ToolLayout, LowerHalfAndButtonRow) {
    platform::WindowRect w{0, 0, 1280, 1024};
    EXPECT_TRUE(ToolIsLowerHalf(511 - 100, 200, w));
    EXPECT_FALSE(ToolIsLowerHalf(510 - 100 - 1, 200, w));
    const int spaces[][2] = {{30, 5}, {23, 5}, {22, 4}, {21, 4}, {20, 3}, {19, 3}, {18, 2},
                             {17, 2}, {16, 1}, {15, 1}, {14, 0}, {0, 0}};
    for (const auto& s : spaces) EXPECT_EQ(ToolButtonSpace(s[0]), s[1]) << s[0];
    const int targets[][5] = {{200, 90, 50, 90, 50}, {120, 90, 50, 70, 50}, {80, 90, 50, 40, 40}, {80, 30, 90, 30, 50}};
    for (const auto& t : targets) {
        int b1 = 0, b2 = 0;
        ToolButtonTargets(t[0], t[1], t[2], b1, b2);
        EXPECT_EQ(b1, t[3]) << t[0] << " " << t[1] << " " << t[2];
        EXPECT_EQ(b2, t[4]) << t[0] << " " << t[1] << " " << t[2];
    }
    auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(ToolFitCaption("New Message", 45, width), "New ");
    EXPECT_EQ(ToolFitCaption("Main", 1, width), "M");
    EXPECT_EQ(ToolFitCaption("Ä", 0, width), "Ä");
}

}  // namespace
