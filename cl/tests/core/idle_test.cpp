// The idle detector on a fake clock and fake input: what counts as activity,
// when the level moves, and the state requests it sends and sends again.
#include "core/idle.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/times.h"
#include "platform/fake/idle_fake.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Drives the detector by hand: the tests advance the clock and call the timer handler themselves,
// so no real time passes, and requests land in posts instead of going out.
class IdleDetector : public testing::Test {
protected:
    void SetUp() override {
        PrefsReset();
        TMain_Menu::IdleReset();
        platform::set_idle(&input);
        // The lambda reads the member at each call, so raising now is all it takes to move the
        // detector's time.
        SetClientClock([this] { return now; });
        TMain_Menu::idle_hooks& h = TMain_Menu::IdleHooks();
        h.timer = [this](bool on) { timer_on = on; };
        h.connected = [this] { return connected; };
        // With auto_reply the answer arrives inside the post call, before it returns. Without it
        // the request stays open until the test calls SendStateCallback.
        h.post = [this](const std::string& args) {
            posts.push_back(args);
            if (auto_reply) TMain_Menu::SendStateCallback("200 OK", "result success\n");
        };
    }
    void TearDown() override {
        // The variable belongs to the process, so a value left here would change the idle
        // threshold of later tests.
        unsetenv("MIVRA_E2E_IDLE_SECONDS");
        TMain_Menu::IdleReset();
        platform::set_idle(nullptr);
        SetClientClock(nullptr);
        TLogin::self().FullScreenInFront = false;
        PrefsReset();
    }
    // One tick a second until the clock reaches t.
    void TicksUntil(std::int64_t t) {
        // The clock moves before the tick, so the last tick runs at t itself: after
        // TicksUntil(start + 120) the detector has seen exactly 120 seconds.
        while (now < t) {
            now++;
            TMain_Menu::IdleTimerTimer();
        }
    }
    void Tick() {
        now++;
        TMain_Menu::IdleTimerTimer();
    }
    // Builds the expected request. State 0 is online, 1 idle and 2 offline; msg must be given
    // already encoded, with a plus for a space.
    static std::string Report(int state, long long seconds, const std::string& msg = "") {
        return "&cmd_set_state_new=" + std::to_string(state) + "&idle_time=" + std::to_string(seconds) +
               "&state_msg=" + msg;
    }
    const TMain_Menu::idle_state& st() const { return TMain_Menu::IdleState(); }

    platform::FakeIdle input;
    std::int64_t now = 1'000'000;
    bool timer_on = false, connected = true;
    bool auto_reply = false;  // every request answered at once with success
    std::vector<std::string> posts;
};

TEST_F(IdleDetector, CursorMovesOfMoreThanFourPixelsAreActivity) {
    // The axes are judged one by one: -4,-4 is no activity although the diagonal is longer than
    // five pixels, while 3,5 is, through y alone.
    struct Row {
        int dx, dy;
        bool active;
    } rows[] = {{4, 0, false}, {0, 4, false}, {-4, -4, false}, {5, 0, true}, {0, -5, true}, {3, 5, true}};
    for (const Row& r : rows) {
        TMain_Menu::IdleReset();
        // The connected hook is set again after each reset, and the input starts over at 0,0 so
        // that a row does not measure from the one before.
        TMain_Menu::IdleHooks().connected = [] { return true; };
        input = platform::FakeIdle{};
        TMain_Menu::IdleListenStart();
        Tick();  // the cursor at 0,0: no move
        std::int64_t before = st().last_activity;
        input.x = r.dx;
        input.y = r.dy;
        Tick();
        EXPECT_EQ(st().last_activity != before, r.active) << r.dx << "," << r.dy;
        // The remembered position moves along with activity alone; a smaller move leaves it at 0.
        EXPECT_EQ(st().last_cursor_x, r.active ? r.dx : 0) << r.dx << "," << r.dy;
    }
}

TEST_F(IdleDetector, SlowDriftAddsUpUntilItPassesFourPixels) {
    TMain_Menu::IdleListenStart();
    std::int64_t start = st().last_activity;
    // Both steps are measured from the remembered position, still 0, and not from the previous
    // tick. So 2 and 4 stay within the limit and 5 passes it, though that last step is one pixel.
    for (int x : {2, 4}) {
        input.x = x;
        Tick();
        EXPECT_EQ(st().last_activity, start) << x;
    }
    input.x = 5;
    Tick();
    EXPECT_EQ(st().last_activity, now);
    EXPECT_EQ(st().last_cursor_x, 5);
}

TEST_F(IdleDetector, IdleAfterTwoMinutesReportsAtLeast121Seconds) {
    // The expected 120 and 121 seconds below rest on this default of two minutes.
    ASSERT_EQ(Prefs().idle_time, 2);
    TMain_Menu::IdleListenStart();
    EXPECT_TRUE(timer_on);
    std::int64_t start = now;
    // Exactly 120 seconds are not yet idle; the limit has to be exceeded, which happens on the
    // next tick.
    TicksUntil(start + 120);
    EXPECT_EQ(st().idle_level, 0);
    EXPECT_TRUE(posts.empty());
    Tick();
    EXPECT_EQ(st().idle_level, 1);
    EXPECT_TRUE(TMain_Menu::IsIdle());
    EXPECT_EQ(posts, std::vector<std::string>{Report(1, 121)});
    // A key press brings the user back, reported as online with no idle time.
    TMain_Menu::SendStateCallback("200 OK", "result success\n");
    // A changed key counter is activity by itself; the cursor has not moved.
    input.count++;
    Tick();
    EXPECT_EQ(st().idle_level, 0);
    EXPECT_EQ(posts.back(), Report(0, 0));
}

// The end-to-end runs' threshold in seconds; a value that is no positive
// number leaves the preference's minutes in force.
TEST_F(IdleDetector, TestIdleSecondsReplaceTheMinutesOnlyWhenPositive) {
    // The limit is passed one tick after idle_after: with 3 the level is still 0 after three ticks
    // and 1 after the fourth. The text must be a number as a whole, so 3x falls back to the 120
    // seconds of the preference.
    struct Row {
        const char* value;
        int idle_after;
    } rows[] = {{"3", 3}, {"1", 1}, {"0", 120}, {"-5", 120}, {"3x", 120}, {"", 120}, {"x", 120}};
    for (const Row& r : rows) {
        setenv("MIVRA_E2E_IDLE_SECONDS", r.value, 1);
        TMain_Menu::IdleReset();
        TMain_Menu::IdleHooks().connected = [] { return true; };
        TMain_Menu::IdleListenStart();
        std::int64_t start = now;
        TicksUntil(start + r.idle_after);
        EXPECT_EQ(st().idle_level, 0) << '"' << r.value << '"';
        Tick();
        EXPECT_EQ(st().idle_level, 1) << '"' << r.value << '"';
    }
}

TEST_F(IdleDetector, OfflineTimeBelowIdleTimeGoesStraightToTwo) {
    Prefs().offline_idle_on = 1;
    Prefs().idle_time = 5;
    Prefs().offline_time = 1;
    TMain_Menu::IdleListenStart();
    std::int64_t start = now;
    // The offline limit is 60 seconds and the idle limit 300, so the offline one is passed first,
    // at 61.
    TicksUntil(start + 61);
    EXPECT_EQ(st().idle_level, 2);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], Report(2, 61));
    // Past idle_time the level stays 2: 1 is never reported.
    TMain_Menu::SendStateCallback("200 OK", "result success\n");
    // By 400 seconds the idle limit is long passed as well. An unchanged level sends nothing, even
    // though the idle time keeps growing.
    TicksUntil(start + 400);
    EXPECT_EQ(st().idle_level, 2);
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(IdleDetector, ForcedIdleHoldsForThreeSecondsThenActivityEndsIt) {
    auto_reply = true;
    TMain_Menu::IdleListenStart();
    // The command forces idle without choosing a state: chosen_state stays 0, so the detector
    // remains in charge and can end it. The idle seconds reported below count from this moment.
    TLogin::TrayStateSetInd2(2);
    EXPECT_EQ(st().idle_forced_until, now + 3);
    EXPECT_EQ(st().chosen_state, 0);
    // The key press of the command itself is no activity.
    input.count++;
    Tick();
    EXPECT_EQ(st().idle_level, 1);
    EXPECT_EQ(posts.back(), Report(1, 1));
    input.x = 50;
    Tick();
    EXPECT_EQ(st().idle_level, 1) << "still within the three seconds";
    EXPECT_EQ(posts.back(), Report(1, 2));
    Tick();
    Tick();  // now = forced end: the hold is over
    // The same kind of move that was ignored during the hold now counts and brings the user back.
    input.x = 100;
    Tick();
    EXPECT_EQ(st().idle_level, 0);
    EXPECT_EQ(posts.back(), Report(0, 0));
}

TEST_F(IdleDetector, FailedReportIsSentAgainAndOnlyOneRequestGoesAtATime) {
    TMain_Menu::IdleListenStart();
    TicksUntil(now + 121);
    ASSERT_EQ(posts.size(), 1u);
    // No reply yet: further checks send nothing, though the state changes.
    input.x = 10;
    Tick();
    EXPECT_EQ(posts.size(), 1u);
    struct Row {
        const char *header, *body;
        bool again;
    } rows[] = {{"", "", true}, {"200 OK", "result failure\n", true}, {"200 OK", "", true},
                {"200 OK", "result success\n", false}};
    for (const Row& r : rows) {
        size_t before = posts.size();
        TMain_Menu::SendStateCallback(r.header, r.body);
        // A reply of any of these kinds ends the wait. What goes out next is the present state:
        // the unanswered report was idle with 121 seconds, yet the repeat says online with 0.
        EXPECT_FALSE(st().state_sending);
        TMain_Menu::SendStateCheck();
        EXPECT_EQ(posts.size(), before + (r.again ? 1 : 0)) << r.header << " " << r.body;
        if (r.again) {
            EXPECT_EQ(posts.back(), Report(0, 0));
        }
    }
}

TEST_F(IdleDetector, NothingGoesOutWhileDisconnected) {
    TMain_Menu::IdleListenStart();
    connected = false;
    // The level moves without a connection; just the report waits, and the first tick after
    // reconnecting sends it.
    TicksUntil(now + 130);
    EXPECT_EQ(st().idle_level, 1);
    EXPECT_TRUE(posts.empty());
    connected = true;
    Tick();
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(IdleDetector, ChosenStatesAndMessages) {
    Prefs().online_msg = "at my desk";
    Prefs().offline_msg = "gone fishing";
    TMain_Menu::IdleListenStart();
    // Chosen offline (as the tray's offline-message command leaves it): state
    // 2 with the offline message, idle time from the moment it was chosen.
    TMain_Menu::IdleState().chosen_state = 3;
    TMain_Menu::IdleState().chosen_state_time = now - 30;
    TMain_Menu::IdleState().state_sent = false;
    TMain_Menu::SendStateCheck();
    EXPECT_EQ(posts.back(), Report(2, 30, "gone+fishing"));
    TMain_Menu::SendStateCallback("200 OK", "result success\n");
    // Back to online through the tray: the detector decides, the user is active.
    TLogin::TrayStateSetInd(0);
    EXPECT_EQ(posts.back(), Report(0, 0, "at+my+desk"));
}

TEST_F(IdleDetector, IdleOffStartsNothingAndCheckFollowsThePreference) {
    Prefs().idle_on = 0;
    TMain_Menu::IdleListenCheck();
    EXPECT_FALSE(st().idle_listening);
    EXPECT_FALSE(timer_on);
    Prefs().idle_on = 1;
    // The check works in both directions: it starts or stops the listening, and the timer with it,
    // to match the preference.
    TMain_Menu::IdleListenCheck();
    EXPECT_TRUE(st().idle_listening);
    EXPECT_TRUE(timer_on);
    Prefs().idle_on = 0;
    TMain_Menu::IdleListenCheck();
    EXPECT_FALSE(st().idle_listening);
    EXPECT_FALSE(timer_on);
}

TEST_F(IdleDetector, WithoutAKeyCounterTheMouseAloneCounts) {
    input.has_counter = false;
    TMain_Menu::IdleListenStart();
    EXPECT_FALSE(st().have_key_count);
    input.count = 7;
    // Had the counter's change been taken as activity on the first tick, just 120 seconds would
    // have passed by the last one and the level would still be 0.
    TicksUntil(now + 121);
    EXPECT_EQ(st().idle_level, 1);
    input.x = 20;
    Tick();
    EXPECT_EQ(st().idle_level, 0);
}

}  // namespace
