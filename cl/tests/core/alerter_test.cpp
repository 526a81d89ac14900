// The alerter's ripple: its timer interval, its place on the desktop's
// corners, the shape table it builds and the steps through it.
#include "core/alerter.h"

#include "core/prefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

class Ripple : public ::testing::Test {
protected:
    TAlerter::Rect desktop{0, 0, 1280, 1024};
    std::vector<TAlerter::RippleTable> built;
    std::vector<int> entries;  // the table entry of every showing
    std::vector<std::string> calls;
    int left = 0, top = 0;

    void SetUp() override {
        PrefsReset();
        TAlerter::Reset();
        TAlerter::window_hooks& h = TAlerter::WindowHooks();
        h.build = [this](const TAlerter::RippleTable& t) { built.push_back(t); };
        h.show = [this](int l, int t, int entry) {
            left = l;
            top = t;
            entries.push_back(entry);
            calls.push_back("show");
        };
        h.hide = [this](bool) { calls.push_back("hide"); };
        h.set_timer = [this](bool on, int ms) { calls.push_back((on ? "timer " : "stop ") + std::to_string(ms)); };
        h.enable = [this] { calls.push_back("enable"); };
        h.desktop = [this] { return desktop; };
        TAlerter::Setup();
        calls.clear();
    }
    void TearDown() override {
        TAlerter::WindowHooks() = {};
        TAlerter::Reset();
        PrefsReset();
    }
    // The entries a full cycle of timer ticks shows after the start.
    std::vector<int> Cycle(int ticks) {
        entries.clear();
        for (int i = 0; i < ticks; i++) TAlerter::RippleNext();
        return entries;
    }
};

TEST(RippleGeometry, TheSpeedGivesTheTimerInterval) {
    struct Case {
        int speed, ms;
    } cases[] = {{0, 1100}, {1, 1000}, {9, 200}, {10, 100}, {19, 55}, {20, 50}, {35, 35},
                 {50, 20},  {51, 20},  {500, 20}, {-4, 1100}};
    for (const Case& c : cases) EXPECT_EQ(TAlerter::RippleInterval(c.speed), c.ms) << c.speed;
}

TEST(RippleGeometry, TheCentreSitsOnTheChosenCorner) {
    struct Case {
        int pos;
        TAlerter::Rect desktop;
        int left, top;
    } cases[] = {
        {0, {0, 0, 1280, 1024}, -400, -400},
        {1, {0, 0, 1280, 1024}, 880, -400},
        {2, {0, 0, 1280, 1024}, -400, 624},
        {3, {0, 0, 1280, 1024}, 880, 624},
        // All monitors together: a second screen left of the first.
        {1, {-1920, 0, 3200, 1080}, 880, -400},
        {2, {-1920, 0, 3200, 1080}, -2320, 680},
    };
    for (const Case& c : cases) {
        int left = 0, top = 0;
        TAlerter::RipplePosition(c.pos, c.desktop, left, top);
        EXPECT_EQ(left, c.left) << c.pos;
        EXPECT_EQ(top, c.top) << c.pos;
    }
}

TEST_F(Ripple, TheFirstStartBuildsTheTableFromThePreferences) {
    struct Case {
        int full, base, count, r0;
    } cases[] = {
        {10, 1, 11, 10},   // the defaults: the disc and 10 rings
        {0, 1, 1, 10},     // the bare disc
        {30, 5, 31, 50},   // the largest the preferences window allows
        {200, 1, 100, 10}, // more rings than the table holds: cut to its 100 entries
        {-3, 1, 1, 10},    // a count below one keeps the disc
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        TAlerter::Reset();
        TAlerter::Setup();
        built.clear();
        Prefs().icon_full = c.full;
        Prefs().icon_base = c.base;
        TAlerter::SetOn(true);
        ASSERT_EQ(built.size(), 1u);
        EXPECT_EQ(built[0].count, c.count);
        EXPECT_EQ(built[0].r0, c.r0);
        EXPECT_EQ(built[0].a, 1);
        EXPECT_EQ(built[0].b, 5);
        EXPECT_EQ(built[0].cx, 400);
        EXPECT_EQ(built[0].cy, 400);
        // However many rings the phase asks for, the entry shown is in the table.
        for (int e : Cycle(250)) EXPECT_LT(e, c.count);
    }
}

TEST_F(Ripple, EachTickAddsARingAndTheCycleStartsAgain) {
    TAlerter::SetOn(true);
    EXPECT_EQ(entries, (std::vector<int>{0}));
    // F + 1 pictures a cycle: the bare disc, then one ring more a tick.
    EXPECT_EQ(Cycle(13), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1, 2}));
    // icon_full 0: a bare disc that never grows.
    TAlerter::SetOn(false);
    TAlerter::ClearSetup();
    Prefs().icon_full = 0;
    TAlerter::SetOn(true);
    EXPECT_EQ(Cycle(4), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(Ripple, SetOnStartsOnceAndStopsAndHides) {
    Prefs().icon_speed = 50;
    TAlerter::SetOn(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop 20", "enable", "show", "timer 20"}));
    EXPECT_TRUE(TAlerter::On());
    calls.clear();
    TAlerter::SetOn(true);
    EXPECT_TRUE(calls.empty()) << "a second start changes nothing";
    EXPECT_EQ(built.size(), 1u);
    TAlerter::SetOn(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"enable", "hide", "stop 20"}));
    EXPECT_FALSE(TAlerter::On());
    // On again: from the bare disc.
    TAlerter::SetOn(true);
    EXPECT_EQ(entries.back(), 0);
    EXPECT_EQ(built.size(), 1u) << "the table is built once";
}

TEST_F(Ripple, AHidingFromOutsideShowsAgainAtTheNextTick) {
    TAlerter::SetOn(true);
    TAlerter::RippleNext();
    TAlerter::HideRipple();
    EXPECT_TRUE(TAlerter::On());
    EXPECT_FALSE(TAlerter::State().shown);
    calls.clear();
    TAlerter::RippleNext();
    EXPECT_EQ(calls, (std::vector<std::string>{"show"}));
    EXPECT_EQ(entries.back(), 2);
}

// A window docked to the desktop's edge between two steps: the ripple shown
// goes to the new corner at once, at the step it had reached; hidden, it
// waits for its next showing.
TEST_F(Ripple, ADesktopChangedBetweenStepsPlacesTheShownRippleAgainAtItsStep) {
    TAlerter::SetOn(true);
    TAlerter::RippleNext();
    TAlerter::RippleNext();
    const int entry = entries.back();
    desktop = {0, 0, 1000, 1024};
    calls.clear();
    TAlerter::RipplePlaceAgain();
    EXPECT_EQ(calls, (std::vector<std::string>{"show"}));
    EXPECT_EQ(std::make_pair(left, top), std::make_pair(600, 624));
    EXPECT_EQ(entries.back(), entry);
    TAlerter::HideRipple();
    calls.clear();
    TAlerter::RipplePlaceAgain();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Ripple, ReInitTakesOverChangedPreferencesWhileOn) {
    struct Case {
        int pos, left, top;
    } cases[] = {{3, 880, 624}, {0, -400, -400}, {1, 880, -400}, {2, -400, 624}};
    TAlerter::SetOn(true);
    EXPECT_EQ(left, 880);
    EXPECT_EQ(top, 624);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        Prefs().icon_pos = c.pos;
        Prefs().icon_speed = 0;
        Prefs().icon_full = 4;
        calls.clear();
        TAlerter::ReInit();
        EXPECT_EQ(calls, (std::vector<std::string>{"timer 1100"}));
        EXPECT_EQ(built.back().count, 5);
        TAlerter::RippleNext();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(entries.back(), 1) << "the phase starts again";
    }
}

TEST_F(Ripple, ClearedSetUpRebuildsAtTheNextStart) {
    TAlerter::SetOn(true);
    TAlerter::SetOn(false);
    Prefs().icon_full = 3;
    TAlerter::SetOn(true);
    EXPECT_EQ(built.size(), 1u) << "without clearing the old table serves";
    TAlerter::SetOn(false);
    TAlerter::ClearSetup();
    TAlerter::SetOn(true);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built.back().count, 4);
}

}  // namespace
