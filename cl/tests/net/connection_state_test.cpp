// The main window's connection state and what a lost connection schedules
// and queues, on the real CallMe list driven by the fake loop.
#include "net/connection_state.h"

#include "core/config.h"
#include "core/idle.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/online.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/times.h"
#include "core/version.h"
#include "net/loop_fake.h"
#include "net/ticks.h"
#include "platform/fake/online_fake.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace cl;
using namespace cl::TMain_Menu;

// Reports lost connections and checks what they leave: a notice for the user, and a reconnect on
// the CallMe list that runs when the fake loop's 500 ms timer has fired often enough. The hooks
// record tray, status and menu calls in calls and the host ids reconnected in reconnected. The
// connection state, the preferences, the clock and the hooks are shared by the whole process, so
// SetUp and TearDown both reset them. The later tests follow the flags through going up, failing
// and reconnecting.
class ConnectionState : public testing::Test {
protected:
    void SetUp() override {
        // The fake loop goes in first, so that a timer started by the calls after it lands in
        // fake.timers, where tick() looks.
        net::set_loop(&fake);
        ResetTickHooks();
        TLogin::ResetTicks();
        TLogin::self().LoggedIn = true;
        TLogin::CallMeInit();
        ClearNotices();
        PrefsReset();
        // With this off a lost connection schedules nothing, and delay_of_next_reconnect would
        // return -1.
        Config.auto_try_reconnect = true;
        // The clock reads now at each call. tick() does not move it, so a test that needs time to
        // pass assigns now itself.
        SetClientClock([this] { return now; });
        ReconnectStateReset();
        connection_state_hooks& h = ConnectionStateHooks();
        h.check_tray_state = [this] { calls.push_back("tray"); };
        h.clear_status_and_file_menu = [this] { calls.push_back("status+file"); };
        // The hook owns hid and must free it. The lambda captures nothing, so the fixture comes in
        // through reconnect_data.
        h.reconnect = [](void* self, std::int32_t* hid) {
            static_cast<ConnectionState*>(self)->reconnected.push_back(*hid);
            delete hid;
        };
        h.reconnect_data = this;
    }
    void TearDown() override {
        // Answering frees each notice's context.
        while (!Notices().empty()) AnswerNotice(0, 2);
        // Answer 2 on a reconnect notice is Ignore, which raises this flag. It is therefore
        // lowered after the loop; left up, it would hold back the next test's notices.
        ignore_reconnect_notices = false;
        ReconnectStateReset();
        ConnectionStateHooks() = connection_state_hooks{};
        TLogin::CallMeDestroy();
        ResetTickHooks();
        TLogin::ResetTicks();
        TLogin::self().LoggedIn = false;
        // The clock captures this, so it must not outlive the fixture.
        SetClientClock(nullptr);
        Config.auto_try_reconnect = true;
        PrefsReset();
        ::cl::ConnectionStateReset();
        platform::set_online(nullptr);
        // The loop goes last, so the calls above still find it while they take down the list and
        // the ticks. fake is a member and dies with the fixture.
        net::set_loop(nullptr);
    }
    void tick() {
        for (auto* t : fake.timers)
            if (t && t->ms == 500 && t->on) {
                // One call is one heartbeat. Returning at once also avoids walking on through a
                // list of timers that firing may have changed.
                t->fire();
                return;
            }
        FAIL() << "no heartbeat";
    }
    // Seconds until the next reconnect runs (the heartbeat runs an entry
    // due in n seconds on its 2n-th tick, one due at once on the first).
    int delay_of_next_reconnect() {
        size_t before = reconnected.size();
        // 140 ticks are 70 seconds, more than the longest delay of 64. A reconnect due in 5
        // seconds runs on tick 10 and gives 10 / 2 = 5; one due at once runs on tick 1 and gives 1
        // / 2 = 0.
        for (int ticks = 1; ticks <= 2 * 70; ticks++) {
            tick();
            if (reconnected.size() > before) return ticks / 2;
        }
        return -1;
    }
    // Runs the reconnect to its end, so the next loss of the same host finds none pending and
    // schedules a new one.
    int lost(int hid, const std::string& reason = "Connection time-out") {
        AddReconnectMessageOnHid(hid, reason);
        return delay_of_next_reconnect();
    }
    std::vector<ok_message_type> reconnect_notices() {
        std::vector<ok_message_type> out;
        for (const ok_message_type& n : Notices())
            if (n.kind == 1) out.push_back(n);
        return out;
    }
    net::LoopFake fake;
    platform::FakeOnline online;
    std::int64_t now = 2000000000 - 1000000;
    std::vector<std::string> calls;
    std::vector<int> reconnected;
};

TEST_F(ConnectionState, ReconnectDelayIsFiveToSixtyFourSecondsAndFollowsTheSeed) {
    std::vector<int> first;
    for (unsigned seed = 1; seed <= 12; seed++) {
        // Seeded anew before each loss: otherwise a delay would depend on the draws before it, and
        // the second loop could not repeat the first.
        ReconnectRandom().seed(seed);
        int d = lost(1);
        EXPECT_GE(d, 5) << seed;
        EXPECT_LE(d, 64) << seed;
        first.push_back(d);
    }
    EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 1u) << "the delay is drawn, not fixed";
    for (unsigned seed = 1; seed <= 12; seed++) {
        ReconnectRandom().seed(seed);
        EXPECT_EQ(lost(1), first[seed - 1]) << seed;
    }
    // Two loops of 12 losses, each reconnected exactly once on host 1.
    EXPECT_EQ(reconnected, std::vector<int>(24, 1));
}

TEST_F(ConnectionState, ImmediateReconnectAtMostOncePerMinute) {
    Prefs().immediate_reconnect = 1;
    EXPECT_EQ(lost(1), 0);
    EXPECT_EQ(last_immediate_reconnect, now);
    std::int64_t first = now;
    now = first + 30;
    int d = lost(1);
    EXPECT_GE(d, 5);
    EXPECT_LE(d, 64);
    now = first + 60;  // not yet more than a minute
    EXPECT_GE(lost(1), 5);
    // 61 seconds after the first immediate reconnect the next is allowed. The delayed ones at 30
    // and 60 do not restart the minute: had the one at 60 done so, this loss would wait.
    now = first + 61;
    EXPECT_EQ(lost(1), 0);
    Prefs().immediate_reconnect = 0;
    // The minute is long over, so the delay comes from the option being off.
    now = first + 1000;
    EXPECT_GE(lost(1), 5);
}

TEST_F(ConnectionState, AModemLineWaitsFiveSeconds) {
    online.flags = platform::kOnlineModem;
    platform::set_online(&online);
    // Called for its effect: it looks at the flags set above, which IsUsingModem then answers
    // from.
    IsConnectedToInternet();
    ASSERT_TRUE(IsUsingModem());
    for (unsigned seed = 1; seed <= 3; seed++) {
        ReconnectRandom().seed(seed);
        // The same 5 for three seeds: on a modem the delay is fixed, not drawn.
        EXPECT_EQ(lost(1), 5);
    }
    Prefs().immediate_reconnect = 1;
    EXPECT_EQ(lost(1), 0) << "an immediate reconnect still goes first";
}

TEST_F(ConnectionState, TwoFailuresGiveOneNoticeAndOneScheduledReconnect) {
    Prefs().lost_connections = 1;
    AddReconnectMessageOnHid(1, "Connection time-out");
    // Host 1 already has a notice and a pending reconnect, so this adds neither, and the notice
    // keeps the first reason.
    AddReconnectMessageOnHid(1, "Connection refused");
    EXPECT_EQ(ReconnectsPending(), 1);
    EXPECT_EQ(CallMeCount(), 1);
    std::vector<ok_message_type> notices = reconnect_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].caption, ProgramName() + " Message");
    EXPECT_EQ(notices[0].text, "Lost Connection to " + ProgramName() + " (Connection time-out)\r\n");
    EXPECT_EQ(notices[0].button1_caption, "Reconnect");
    EXPECT_EQ(notices[0].button2_caption, "Ignore");
    EXPECT_TRUE(notices[0].focus_first);
    EXPECT_FALSE(notices[0].first_is_default);
    EXPECT_EQ(notices[0].option_check, 1);
    EXPECT_GE(delay_of_next_reconnect(), 5);
    EXPECT_EQ(reconnected, std::vector<int>{1});
    EXPECT_EQ(ReconnectsPending(), 0);

    // Another host gets its own notice and its own reconnect.
    AddReconnectMessageOnHid(2, "Lost");
    // Host 1's notice is still unanswered, although its reconnect has run and no longer counts as
    // pending.
    EXPECT_EQ(reconnect_notices().size(), 2u);
    EXPECT_EQ(ReconnectsPending(), 1);
}

TEST_F(ConnectionState, IgnoreHoldsNoticesBackUntilTheConnectionIsUp) {
    Prefs().lost_connections = 1;
    AddReconnectMessageOnHid(1, "Lost");
    ASSERT_EQ(reconnect_notices().size(), 1u);
    AnswerNotice(0, 2);  // Ignore
    EXPECT_TRUE(ignore_reconnect_notices);
    AddReconnectMessageOnHid(1, "Lost");
    // Ignore was answered for host 1, but it holds back host 2's notice as well.
    AddReconnectMessageOnHid(2, "Lost");
    EXPECT_TRUE(reconnect_notices().empty());
    EXPECT_EQ(ReconnectsPending(), 2) << "reconnects go on";

    SetConnected(true);
    SetConnected(true);  // already up: still lifts the Ignore
    ignore_reconnect_notices = true;
    SetConnected(true);
    EXPECT_FALSE(ignore_reconnect_notices);
    AddReconnectMessageOnHid(1, "Lost");
    EXPECT_EQ(reconnect_notices().size(), 1u);
}

TEST_F(ConnectionState, WithoutTheOptionsNothingIsScheduledOrQueued) {
    Config.auto_try_reconnect = false;
    Prefs().lost_connections = 1;
    AddReconnectMessageOnHid(1, "Lost");
    EXPECT_EQ(ReconnectsPending(), 0);
    EXPECT_EQ(CallMeCount(), 0);
    ASSERT_EQ(reconnect_notices().size(), 1u) << "the notice still offers Reconnect";
    Config.auto_try_reconnect = true;
    Prefs().lost_connections = 0;
    // A new host is needed: host 1's notice is still queued and would keep out a second one
    // whatever the option says.
    AddReconnectMessageOnHid(2, "Lost");
    EXPECT_EQ(reconnect_notices().size(), 1u);
    EXPECT_EQ(ReconnectsPending(), 1);
    server s;
    s.hid = 3;
    AddReconnectMessage(s, "Lost");
    EXPECT_EQ(ReconnectsPending(), 2);
}

TEST_F(ConnectionState, SetConnectedActsOnChangesOnly) {
    IdleState().state_sent = true;
    SetConnected(false);
    EXPECT_EQ(calls, std::vector<std::string>{"tray"});
    EXPECT_TRUE(IdleState().state_sent);
    SetConnected(true);
    // The first call, which changed nothing, gave one "tray"; the change adds "tray", "tray" and
    // "status+file".
    EXPECT_EQ(calls, (std::vector<std::string>{"tray", "tray", "tray", "status+file"}));
    EXPECT_TRUE(Connected());
    EXPECT_FALSE(IdleState().state_sent) << "the online state goes again";
    calls.clear();
    IdleState().state_sent = true;
    SetConnected(true);
    EXPECT_EQ(calls, std::vector<std::string>{"tray"});
    EXPECT_TRUE(IdleState().state_sent);
    SetConnected(false);
    EXPECT_FALSE(Connected());
    EXPECT_FALSE(IdleState().state_sent);
}

TEST_F(ConnectionState, AReplacedOrDroppedReconnectFreesItsContext) {
    // Runs under the leak checker: every context made is freed.
    for (int i = 0; i < 5; i++) ReconnectSoonOn(1);
    ReconnectSoonOn(2);
    EXPECT_EQ(ReconnectsPending(), 2);
    EXPECT_EQ(CallMeCount(), 2);
    TLogin::CallMeDestroy();  // the list dropped under the schedule
    TLogin::CallMeInit();
    ReconnectSoonOn(1);
    // Host 2 still counts though its list entry went with the old list: the schedule keeps its own
    // record of pending hosts.
    EXPECT_EQ(ReconnectsPending(), 2);
    ReconnectStateReset();
    EXPECT_EQ(ReconnectsPending(), 0);
    EXPECT_EQ(CallMeCount(), 0);
}

}  // namespace

namespace {

// The lost main listen and the reconnect: which flag each step leaves, what
// the status bar shows, and whether the controller's reconnect starts one.
TEST_F(ConnectionState, ListenFailureAndReconnectFlags) {
    connection_state_hooks& h = ConnectionStateHooks();
    std::vector<std::string> status;
    int listens = 0;
    // These hooks capture the test's local variables by reference.
    h.main_status = [&](const std::string& a, const std::string& b) { status.push_back(a + "|" + b); };
    h.file_menu_items = [&] { calls.push_back("file"); };
    h.listen = [&] { listens++; };
    Prefs().lost_connections = 1;
    struct Step {
        const char* what;
        bool connected, reconnecting;
        int listens;
    };
    auto check = [&](const Step& s) {
        EXPECT_EQ(Connected(), s.connected) << s.what;
        EXPECT_EQ(Reconnecting(), s.reconnecting) << s.what;
        EXPECT_EQ(listens, s.listens) << s.what;
    };
    SetConnected(true);
    check({"connected", true, false, 0});
    // False means that no reconnect was started; being connected is enough for that.
    EXPECT_FALSE(ReconnectMainIfDown());
    ReconnectToMessages();
    check({"connected: only a check for messages", true, false, 0});

    ListenFailure(false, "Connection time-out");
    check({"lost", false, false, 0});
    EXPECT_EQ(status.back(), "Lost Connection to " + std::string(CProgramName()) + "|Connection time-out");
    EXPECT_EQ(reconnect_notices().size(), 1u) << "the reconnect notice is queued";
    EXPECT_TRUE(ReconnectMainIfDown());
    check({"reconnecting", false, true, 1});
    EXPECT_EQ(status.back(), "Reconnecting...|");
    // Down, but already reconnecting: the call is refused and listens stays at 1.
    EXPECT_FALSE(ReconnectMainIfDown());
    check({"a second reconnect waits", false, true, 1});

    ListenFailure(true, "Your login has expired");
    // The failure has to lower the reconnecting flag, or the next ReconnectMainIfDown would be
    // refused as the last one was.
    check({"a failure while reconnecting clears it", false, false, 1});
    EXPECT_EQ(reconnect_notices().size(), 1u) << "already told: no second notice";
    EXPECT_TRUE(ReconnectMainIfDown());
    check({"the next reconnect runs", false, true, 2});
    SetConnected(true);
    check({"a successful listen leaves the reconnecting flag", true, true, 2});
    // Both flags are up now, and either alone is enough to refuse.
    EXPECT_FALSE(ReconnectMainIfDown());
    // Cleared here and not left to TearDown, which runs when status and listens are already gone.
    h.main_status = nullptr;
    h.file_menu_items = nullptr;
    h.listen = nullptr;
}

}  // namespace
