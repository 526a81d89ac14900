#include "core/alerter.h"

#include "core/log.h"
#include "core/prefs.h"

#include <algorithm>

namespace cl::TAlerter {

namespace {

ripple_state& St() {
    static ripple_state s;
    return s;
}

Rect DesktopRect() {
    if (WindowHooks().desktop) return WindowHooks().desktop();
    return {};
}

void RePositionRipple(int& left, int& top) { RipplePosition(Prefs().icon_pos, DesktopRect(), left, top); }

void MakeRipplesRegions(const RippleTable& table) {
    ripple_state& s = St();
    s.table = table;
    LogDebug("r0=%d tot=%d", table.r0, table.count);
    if (WindowHooks().build) WindowHooks().build(table);
}

void InitRipple(int cx, int cy, int a, int b, int f, int r, int step) {
    ripple_state& s = St();
    s.cx = cx;
    s.cy = cy;
    s.a = a;
    s.b = b;
    s.f = f;
    s.r = r;
    s.s = step;
    s.running = false;
    s.phase = 0;
    s.t = (a + b) * f;
    s.shown = false;
    HideRipple();
}

void ShowRipple() {
    ripple_state& s = St();
    int left = 0, top = 0;
    RePositionRipple(left, top);
    s.entry = RippleEntry(s.phase);
    if (WindowHooks().show) WindowHooks().show(left, top, s.entry);
    s.shown = true;
}

void RippleStart() {
    ripple_state& s = St();
    if (s.shown) return;
    s.running = true;
    s.phase = 0;
    ShowRipple();
}

void ReInitRipple() {
    ripple_state& s = St();
    const TPreferences& p = Prefs();
    s.f = p.icon_full;
    s.r = p.icon_base * 10;
    s.t = (s.a + s.b) * s.f;
    s.interval_ms = RippleInterval(p.icon_speed);
    if (WindowHooks().set_timer) WindowHooks().set_timer(s.on, s.interval_ms);
    // Placing the window waits for its next showing: ShowRipple places it at every step.
    int phase = s.phase;
    while (phase <= s.t) phase += s.s;
    phase -= s.s;
    MakeRipplesRegions(RipplePlan(phase, s.a, s.b, s.r));
    s.phase = 0;
}

}  // namespace

const ripple_state& State() { return St(); }

window_hooks& WindowHooks() {
    static window_hooks hooks;
    return hooks;
}

int RippleInterval(int speed) {
    const int s = std::clamp(speed, 0, 50);
    if (s >= 20) return 70 - s;
    if (s >= 10) return 150 - 5 * s;
    return 1100 - 100 * s;
}

void RipplePosition(int pos, const Rect& d, int& left, int& top) {
    left = (pos == 0 || pos == 2) ? d.left - kCentre : d.left + d.width - kCentre;
    top = (pos == 0 || pos == 1) ? d.top - kCentre : d.top + d.height - kCentre;
}

RippleTable RipplePlan(int phase, int a, int b, int r) {
    RippleTable t;
    t.a = a;
    t.b = b;
    const int ab = a + b;
    // The ring count may reach the preference by other ways than its window:
    // the table holds 100 entries, and at least the bare disc.
    t.count = std::clamp(phase / ab + 1, 1, kRegionTable);
    t.r0 = phase % ab + r;
    return t;
}

int RippleEntry(int phase) {
    const ripple_state& s = St();
    const int count = std::max(s.table.count, 1);
    return std::clamp(phase / (s.a + s.b), 0, count - 1);
}

void Setup() {
    ripple_state& s = St();
    if (s.setup) return;
    s.setup = true;
    InitRipple(kCentre, kCentre, 1, 5, 15, 20, 6);
}

void SetOn(bool on) {
    ripple_state& s = St();
    if (on == s.on) return;
    if (!s.initialised) {
        ReInitRipple();
        s.initialised = true;
    }
    if (WindowHooks().enable) WindowHooks().enable();
    if (on) {
        RippleStart();
        if (WindowHooks().set_timer) WindowHooks().set_timer(true, s.interval_ms);
    } else {
        HideRipple();
        if (WindowHooks().set_timer) WindowHooks().set_timer(false, s.interval_ms);
    }
    s.on = on;
}

bool On() { return St().on; }

void ReInit() { ReInitRipple(); }

void HideRipple() {
    LogDebug("Hide Ripple()");
    ripple_state& s = St();
    if (WindowHooks().hide) WindowHooks().hide(s.window_showing);
    s.shown = false;
}

void RippleSetWindowShowing() { St().window_showing = true; }

void ClearSetup() { St().initialised = false; }

void RippleNext() {
    ripple_state& s = St();
    if (!s.running) return;
    s.phase += s.s;
    if (s.phase > s.t) s.phase = 0;
    ShowRipple();
}

void RipplePlaceAgain() {
    if (St().shown) ShowRipple();
}

void Reset() { St() = ripple_state{}; }

}  // namespace cl::TAlerter
