// The tray icon's states: their pictures frame by frame on the 500 ms
// ticks, the alert sound and its repeat timer, the low-priority styles and
// the logged-in state; the icon operations and the tip.
#include "core/controller.h"
#include "core/idle.h"
#include "core/local_prefs.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/tray_state.h"
#include "core/tray_window.h"
#include "platform/fake/tray_fake.h"
#include "../reset.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

class TrayStates : public testing::Test {
protected:
    void SetUp() override {
        TrayStateReset();
        PrefsReset();
        TMain_Menu::IdleReset();
        TLogin::self() = TLogin::Members{};
        TLogin::self().TrayTip = "Kestrum";
        platform::set_tray(&tray);
        TrayStateHooks().play_sound = [this] { sounds++; };
        TrayStateHooks().sound_timer_on = [this](int ms) { timer_ms = ms; };
        TrayStateHooks().sound_timer_off = [this] { timer_ms = 0; };
        TrayInit([this](int type) { clicks.push_back(type); });
    }
    void TearDown() override {
        TrayStateReset();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        platform::set_tray(nullptr);
        TLogin::self() = TLogin::Members{};
        cltest::ResetClient();
        PrefsReset();
    }
    // The pictures shown over n ticks, the one set by the state first.
    std::vector<int> frames(int state, int ticks) {
        SetTrayState(state);
        std::vector<int> shown{tray.last_image()};
        for (int i = 0; i < ticks; i++) {
            TrayNextSubState();
            shown.push_back(tray.last_image());
        }
        return shown;
    }
    void log_in() {
        TLogin::self().LoggedIn = true;
        TMain_Menu::SetLocalPrefsBlock(&block);
    }
    platform::FakeTray tray;
    local_prefs block;
    int sounds = 0;
    int timer_ms = -1;
    std::vector<int> clicks;
};

}  // namespace

TEST_F(TrayStates, InitAddsIconOneTwoThreeWithTheProgramNameAndShowsNobodyLoggedIn) {
    ASSERT_FALSE(tray.calls.empty());
    EXPECT_EQ(tray.calls.front(), (platform::FakeTray::Call{"add", 123, 2, "Kestrum"}));
    EXPECT_EQ(TrayState(), 0);
    EXPECT_EQ(tray.last_image(), 2);
    tray.click(3);
    EXPECT_EQ(clicks, std::vector<int>{3}) << "clicks reach the callback";
}

TEST_F(TrayStates, EachStateShowsItsFramesOneATick) {
    struct {
        int state;
        std::vector<int> shown;  // over four ticks
    } cases[] = {
        {1, {3, 4, 2, 3, 4}}, {2, {0, 0, 0, 0, 0}}, {3, {1, 1, 1, 1, 1}}, {4, {8, 5, 8, 5, 8}},
        {6, {9, 9, 9, 9, 9}}, {7, {10, 10, 10, 10, 10}}, {8, {11, 11, 11, 11, 11}}, {0, {2, 2, 2, 2, 2}},
    };
    for (auto& c : cases) EXPECT_EQ(frames(c.state, 4), c.shown) << "state " << c.state;
    // Nobody logged in: no style applies to state 5.
    EXPECT_EQ(frames(5, 2), (std::vector<int>{5, 5, 5}));
    // One-frame states change nothing on a tick.
    SetTrayState(2);
    size_t calls = tray.calls.size();
    TrayNextSubState();
    EXPECT_EQ(tray.calls.size(), calls);
}

TEST_F(TrayStates, NoStepBeforeTheFirstState) {
    TrayStateReset();
    platform::set_tray(&tray);
    tray.calls.clear();
    TrayNextSubState();
    EXPECT_EQ(TrayState(), -1);
    EXPECT_TRUE(tray.calls.empty());
}

TEST_F(TrayStates, NewMessageSoundsOnceAndARepeatRestartsNothing) {
    log_in();
    block.sound_repeat_seconds = 7;
    block.sound_repeat_times = 3;
    SetTrayState(4);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(timer_ms, 7000);
    EXPECT_EQ(TLogin::self().SoundRepeatsLeft, 3);
    TrayNextSubState();
    SetTrayState(4);
    EXPECT_EQ(sounds, 1) << "the same state again plays nothing";
    EXPECT_EQ(TraySubState(), 1) << "and keeps the frame";
    SetTrayState(2);
    EXPECT_EQ(timer_ms, 0) << "another state stops the repeats";
}

TEST_F(TrayStates, SoundTimerIntervalByLoginAndItsBounds) {
    struct {
        const char* name;
        bool logged_in;
        int seconds;
        int ms;
    } cases[] = {
        {"nobody logged in", false, 7, 5000},
        {"an interval of 0", true, 0, 1000},
        {"a huge interval", true, 1000000, 999999000},
        {"an ordinary one", true, 5, 5000},
    };
    for (auto& c : cases) {
        TLogin::self().LoggedIn = c.logged_in;
        TMain_Menu::SetLocalPrefsBlock(c.logged_in ? &block : nullptr);
        block.sound_repeat_seconds = c.seconds;
        SetTrayState(0);
        SetTrayState(4);
        EXPECT_EQ(timer_ms, c.ms) << c.name;
    }
}

TEST_F(TrayStates, LowPriorityOnlySoundsWhenAskedAndShowsByItsStyle) {
    log_in();
    SetTrayState(5);
    EXPECT_EQ(sounds, 0);
    SetTrayState(2);
    Prefs().low_priority_sound = 1;
    SetTrayState(5);
    EXPECT_EQ(sounds, 1);
    TMain_Menu::IdleState().chosen_state = 2;  // away
    struct {
        int style;
        std::vector<int> shown;
    } cases[] = {
        {0, {8, 5, 8}},  // flashes like a new message
        {1, {5, 5, 5}},  // steady in the other colour
        {2, {9, 9, 9}},  // the logged-in picture: away
    };
    for (auto& c : cases) {
        Prefs().low_priority_action = c.style;
        SetTrayState(2);
        EXPECT_EQ(frames(5, 2), c.shown) << "style " << c.style;
    }
}

TEST_F(TrayStates, LoggedInStateFollowsTheChosenStateAndIdleness) {
    struct {
        bool use_im;
        int chosen, idle;
        bool support;
        int state;
    } cases[] = {
        {true, 0, 0, true, 2},  {true, 0, 1, true, 6},  {true, 0, 2, true, 7}, {true, 0, 0, false, 8},
        {true, -1, 1, true, 6}, {true, 2, 0, true, 6},  {true, 3, 0, true, 7}, {true, 1, 2, false, 2},
        {false, 2, 0, true, 2}, {false, 3, 2, false, 2},
    };
    TMain::Features().choice = true;  // the user may turn instant messages off
    TMain::Features().im = true;
    for (auto& c : cases) {
        Prefs().use_instant_messages = c.use_im;
        TMain_Menu::IdleState().chosen_state = c.chosen;
        TMain_Menu::IdleState().idle_level = c.idle;
        Prefs().available_for_online_support2 = c.support;
        EXPECT_EQ(TrayLoggedinState(), c.state)
            << "im " << c.use_im << " chosen " << c.chosen << " idle " << c.idle << " support " << c.support;
    }
}

TEST_F(TrayStates, NewTipIsShownAtOnceAndCutTo63Characters) {
    SetTrayState(2);
    TLogin::self().TrayTip = std::string(100, 't');
    TrayShowAgain();
    EXPECT_EQ(tray.calls.back(), (platform::FakeTray::Call{"modify", 123, 0, std::string(63, 't')}));
}

TEST_F(TrayStates, RefusedChangeAddsTheIconAgain) {
    tray.modify_result = false;
    SetTrayState(2);
    ASSERT_GE(tray.calls.size(), 2u);
    EXPECT_EQ(tray.calls[tray.calls.size() - 2].op, "modify");
    EXPECT_EQ(tray.calls.back(), (platform::FakeTray::Call{"add", 123, 0, "Kestrum"}));
}

TEST_F(TrayStates, IconOperationsDoNothingWithoutATray) {
    TrayStateReset();
    platform::set_tray(&tray);
    tray.calls.clear();
    tray.create_result = false;
    EXPECT_EQ(init_win_for_tray_events([](int) {}), 0);
    EXPECT_FALSE(AddThisIcon(0, "tip", 123));
    EXPECT_FALSE(SetThisIcon(0, "tip", 123));
    EXPECT_FALSE(DeleteThisIcon(123));
    SetTrayState(4);
    EXPECT_TRUE(tray.calls.empty());
}

TEST_F(TrayStates, DoneRemovesTheIconAndReAddBringsItBack) {
    SetTrayState(4);
    TrayNextSubState();
    TrayDone();
    EXPECT_EQ(tray.calls.back(), (platform::FakeTray::Call{"remove", 123, -1, ""}));
    EXPECT_FALSE(tray.created);
    TrayReAdd();
    EXPECT_EQ(tray.calls.back(), (platform::FakeTray::Call{"add", 123, 5, "Kestrum"})) << "the frame on show";
}
