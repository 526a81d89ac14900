// The new-message alerter: a disc with rings spreading outwards, one ring a
// step, centred on a corner of the desktop so that a quarter of it shows.
// This module holds the ripple's state, its geometry and its steps; the
// window (ui/tray/MivraAlerter) builds the shapes and shows what it is told
// through the hooks. Without a window the state still moves.
#pragma once

#include <functional>

namespace cl::TAlerter {

// The window's size and the centre of the disc in it.
constexpr int kWindowSize = 800;
constexpr int kCentre = 400;
// Entries of the shape table; entry k holds the disc and rings 1 to k.
constexpr int kRegionTable = 100;

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The shape table to build: count entries from a disc of radius r0 + a,
// ring i between r0 + i(a + b) and that plus a.
struct RippleTable {
    int cx = kCentre, cy = kCentre;
    int count = 0, r0 = 0, a = 0, b = 0;
};

struct ripple_state {
    int cx = kCentre, cy = kCentre;
    int a = 1;      // ring width
    int b = 5;      // gap between rings
    int f = 15;     // rings at full size
    int r = 20;     // radius of the bare disc
    int s = 6;      // phase step a tick
    int t = 90;     // (a + b) f: the phase at full size
    int phase = 0;
    bool running = false, shown = false, window_showing = false, setup = false;
    bool on = false;
    bool initialised = false;  // the first SetOn built the table from the preferences
    int interval_ms = 50;
    RippleTable table;  // as last built
    int entry = 0;      // the table entry shown last
};
const ripple_state& State();

// The timer's interval for an icon_speed (limited to 0..50).
int RippleInterval(int speed);
// The window's top left corner that puts its centre on the corner of the
// desktop: pos 0 top left, 1 top right, 2 bottom left, 3 bottom right.
void RipplePosition(int pos, const Rect& desktop, int& left, int& top);
// The table for a phase, ring geometry and base radius; the count is kept
// within the table's 100 entries.
RippleTable RipplePlan(int phase, int a, int b, int r);
// The table entry a phase shows (never past the table built).
int RippleEntry(int phase);

// Start or stop the alert (nothing when unchanged); the first start builds
// the table from the preferences.
void SetOn(bool on);
bool On();
// Takes over changed preferences: rings, base radius, speed, corner.
void ReInit();
// Takes the shape away and hides the window; the on state and timer stay.
void HideRipple();
// The window was shown once: hiding redraws from now on.
void RippleSetWindowShowing();
// The next SetOn builds the table again (the controller's clearing at logout).
void ClearSetup();
// Once: the set-up values, then hidden.
void Setup();
// Every timer tick.
void RippleNext();
// The desktop changed (a window docked to its edge): shown, the ripple is
// placed on its corner again at the step it has reached.
void RipplePlaceAgain();

struct window_hooks {
    std::function<void(const RippleTable&)> build;  // the table, replacing the old one
    // Places the window, shows it without activating it with the table's
    // entry as its shape, and raises it above the other top-most windows.
    std::function<void(int left, int top, int entry)> show;
    std::function<void(bool redraw)> hide;  // no shape, hidden
    std::function<void(bool on, int interval_ms)> set_timer;
    std::function<void()> enable;
    std::function<Rect()> desktop;  // all monitors together
};
window_hooks& WindowHooks();

// Back to the start state (tests); hooks stay.
void Reset();

}  // namespace cl::TAlerter
