// The CallMe list, the MakeCallSoon queue and the tick duties, driven by the fake loop.
#include "core/main_calls.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "net/ticks.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace cl;

std::vector<std::string> events;

class Deferred : public testing::Test {
protected:
    void SetUp() override {
        events.clear();
        net::set_loop(&fake);
        ResetTickHooks();
        TLogin::ResetTicks();
        TLogin::self().LoggedIn = false;
        TLogin::CallMeInit();
        TLogin::PendingCallsInit();
        SetSendQueueStep([] { events.push_back("send"); });
    }
    void TearDown() override {
        SetSendQueueStep(nullptr);
        TLogin::PendingCallsDestroy();
        TLogin::CallMeDestroy();
        ResetTickHooks();
        TLogin::ResetTicks();
        TLogin::self().LoggedIn = false;
        net::set_loop(nullptr);
    }
    net::LoopFake::FakeTimer* timer(int ms) {
        for (auto* t : fake.timers)
            if (t && t->ms == ms) return t;
        return nullptr;
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            ASSERT_TRUE(timer(500) && timer(500)->on);
            timer(500)->fire();
        }
    }
    // Fires the pending-calls timer when it runs; false when it is idle.
    bool pending_event() {
        auto* t = timer(1);
        if (!t || !t->on) return false;
        t->fire();
        return true;
    }
    net::LoopFake fake;
};

void Keyed(void* data, std::int32_t* key) {
    events.push_back(std::string(static_cast<const char*>(data)) + (key ? " " + std::to_string(*key) : ""));
}
void Plain(void* data) { events.push_back(static_cast<const char*>(data)); }

// The tick after which each entry ran ("name@tick").
struct Stamp {
    static void Run(void* data) { events.push_back(std::string(static_cast<const char*>(data)) + "@" +
                                                   std::to_string(TLogin::TickCount())); }
};

TEST_F(Deferred, CallMeRunsOnTheTwoNthTickInScheduleOrder) {
    char a[] = "a3", b[] = "b0", c[] = "c3", d[] = "d1";
    CallMeIn2(Stamp::Run, a, 3);
    CallMeIn2(Stamp::Run, b, 0);
    CallMeIn2(Stamp::Run, c, 3);   // same delay: after a
    CallMeIn2(Stamp::Run, d, 1);   // later but shorter: before both
    EXPECT_EQ(CallMeCount(), 4);
    tick(5);
    EXPECT_EQ(events, (std::vector<std::string>{"b0@1", "d1@2"}));
    tick(1);
    EXPECT_EQ(events, (std::vector<std::string>{"b0@1", "d1@2", "a3@6", "c3@6"}));
    EXPECT_EQ(CallMeCount(), 0);
}

// Reschedules itself with one second while the count lasts.
std::int32_t again_left = 0;
void Again(void* data, std::int32_t* key) {
    Stamp::Run(data);
    if (--again_left > 0) CallMeIn(Again, data, 1, key);
}

TEST_F(Deferred, CallbackReschedulingItselfRunsTwoTicksLater) {
    char r[] = "r";
    again_left = 3;
    CallMeIn(Again, r, 0, nullptr);
    tick(6);
    EXPECT_EQ(events, (std::vector<std::string>{"r@1", "r@3", "r@5"}));
}

// A zero-second entry scheduled from a callback runs in the same walk.
void Chain(void*) {
    static char z[] = "zero";
    events.push_back("chain");
    CallMeIn2(Plain, z, 0);
}

TEST_F(Deferred, ZeroSecondsFromACallbackRunsInTheSameWalk) {
    CallMeIn2(Chain, nullptr, 0);
    tick();
    EXPECT_EQ(events, (std::vector<std::string>{"chain", "zero"}));
}

TEST_F(Deferred, CancelMatchesKeyAndKind) {
    char data[] = "k";
    std::int32_t key1 = 7, key2 = 7, key3 = 9;
    CallMeIn(Keyed, data, 1, &key1);
    CallMeIn(Keyed, data, 1, nullptr);
    CallMeIn2(Plain, data, 1);
    // Another key pointer, even with the same value: nothing goes.
    EXPECT_FALSE(CallMeCancel(Keyed, data, &key2));
    // The plain kind does not cancel the keyed one, nor the keyed the plain one.
    CallMeCancel2(reinterpret_cast<CallMePlain>(reinterpret_cast<void (*)()>(Keyed)), data);
    EXPECT_FALSE(CallMeCancel(reinterpret_cast<CallMeKeyed>(reinterpret_cast<void (*)()>(Plain)), data, nullptr));
    EXPECT_EQ(CallMeCount(), 3);
    // By value: never the null key; only the equal value.
    CallMeCancel3(Keyed, data, key3);
    EXPECT_EQ(CallMeCount(), 3);
    CallMeCancel3(Keyed, data, 7);
    EXPECT_EQ(CallMeCount(), 2);
    tick(2);
    EXPECT_EQ(events, (std::vector<std::string>{"k", "k"}));
    events.clear();
    // Both of two equal entries go, and the answer says so.
    CallMeIn(Keyed, data, 1, &key1);
    CallMeIn(Keyed, data, 2, &key1);
    EXPECT_TRUE(CallMeCancel(Keyed, data, &key1));
    EXPECT_EQ(CallMeCount(), 0);
    CallMeIn2(Plain, data, 1);
    CallMeCancel2(Plain, data);
    EXPECT_EQ(CallMeCount(), 0);
}

void Throws(void*) { throw std::runtime_error("callme failure"); }

TEST_F(Deferred, ThrowingCallMeIsReportedAndTheWalkGoesOn) {
    char after[] = "after";
    CallMeIn2(Throws, nullptr, 0);
    CallMeIn2(Plain, after, 0);
    tick();
    EXPECT_EQ(events, (std::vector<std::string>{"after"}));
    EXPECT_EQ(CallMeCount(), 0);
}

TEST_F(Deferred, DestroyDropsPendingEntries) {
    char x[] = "x";
    CallMeIn2(Plain, x, 0);
    TLogin::CallMeDestroy();
    EXPECT_EQ(CallMeCount(), 0);
    TLogin::CallMeInit();
    tick();
    EXPECT_TRUE(events.empty());
}

struct Target {
    std::string name;
    void Say(int n) { events.push_back(name + std::to_string(n)); }
    void Other(int n) { events.push_back(name + "other" + std::to_string(n)); }
    void Requeue(int n) {
        events.push_back(name + std::to_string(n));
        TLogin::MakeCallSoonDo(&Target::Say, this, n + 1, __FILE__, __LINE__);
    }
    void Fail(int) { throw std::runtime_error("soon failure"); }
};

TEST_F(Deferred, IdenticalSoonEntriesAreCancelledOneAtATime) {
    Target t{"t"}, u{"u"};
    EXPECT_FALSE(TLogin::PendingCallsTimerRunning());
    TLogin::MakeCallSoonDo(&Target::Say, &t, 1, __FILE__, __LINE__);
    TLogin::MakeCallSoonDo(&Target::Say, &t, 1, __FILE__, __LINE__);
    TLogin::MakeCallSoonDo(&Target::Say, &u, 1, __FILE__, __LINE__);
    TLogin::MakeCallSoonDo(&Target::Other, &t, 1, __FILE__, __LINE__);
    TLogin::MakeCallbackSoonDo(nullptr, &t, "h", "b", __FILE__, __LINE__);
    EXPECT_TRUE(TLogin::PendingCallsTimerRunning());
    // Another argument, method or target matches nothing.
    EXPECT_FALSE(TLogin::MakeCallSoonCancel(&Target::Say, &t, 2));
    EXPECT_TRUE(TLogin::MakeCallSoonCancel(&Target::Say, &t, 1));
    EXPECT_EQ(TLogin::PendingCallsCount(), 4);
    ASSERT_TRUE(pending_event());
    EXPECT_EQ(events, (std::vector<std::string>{"send", "t1", "u1", "tother1"}));
    EXPECT_FALSE(TLogin::PendingCallsTimerRunning());
}

void Request(void* context, const std::string& header, const std::string& body) {
    events.push_back(*static_cast<std::string*>(context) + ":" + header + ":" + body);
}

TEST_F(Deferred, SoonCallQueuedByTheBatchRunsOnTheNextEvent) {
    Target t{"t"};
    std::string ctx = "req";
    TLogin::MakeCallSoonDo(&Target::Requeue, &t, 1, __FILE__, __LINE__);
    {
        std::string header = "H", body = "B";  // copied into the entry
        TLogin::MakeCallbackSoonDo(Request, &ctx, header, body, __FILE__, __LINE__);
    }
    TLogin::MakeCallSoonDo(&Target::Fail, &t, 0, __FILE__, __LINE__);
    TLogin::MakeCallSoonDo(&Target::Say, &t, 9, __FILE__, __LINE__);
    ASSERT_TRUE(pending_event());
    // The throwing call is reported; the rest of the batch ran.
    EXPECT_EQ(events, (std::vector<std::string>{"send", "t1", "req:H:B", "t9"}));
    ASSERT_TRUE(TLogin::PendingCallsTimerRunning());
    events.clear();
    ASSERT_TRUE(pending_event());
    EXPECT_EQ(events, (std::vector<std::string>{"send", "t2"}));
    EXPECT_FALSE(pending_event());
}

// A closure runs once in its place in the batch; one dropped unrun (the login
// window going) frees what it holds.
TEST_F(Deferred, SoonClosureRunsInOrderAndIsFreedWhenDropped) {
    Target t{"t"};
    auto held = std::make_shared<int>(7);
    TLogin::MakeCallSoonDo(&Target::Say, &t, 1, __FILE__, __LINE__);
    TLogin::MakeCallSoonRun([held] { events.push_back("run" + std::to_string(*held)); }, __FILE__, __LINE__);
    TLogin::MakeCallSoonDo(&Target::Say, &t, 2, __FILE__, __LINE__);
    ASSERT_TRUE(pending_event());
    EXPECT_EQ(events, (std::vector<std::string>{"send", "t1", "run7", "t2"}));
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(pending_event());

    TLogin::MakeCallSoonRun([held] { events.push_back("late"); }, __FILE__, __LINE__);
    EXPECT_EQ(held.use_count(), 2);
    TLogin::PendingCallsDestroy();
    EXPECT_EQ(held.use_count(), 1);
    TLogin::PendingCallsInit();
    EXPECT_FALSE(pending_event());
    EXPECT_EQ(std::count(events.begin(), events.end(), "late"), 0);
}

TEST_F(Deferred, PostedFromAnotherThreadIsQueuedOnTheLoop) {
    Target t{"t"};
    std::thread([&] {
        net::loop().post([&] { TLogin::MakeCallSoonDo(&Target::Say, &t, 5, __FILE__, __LINE__); });
    }).join();
    EXPECT_EQ(TLogin::PendingCallsCount(), 0);
    fake.run_deferred();
    ASSERT_TRUE(pending_event());
    EXPECT_EQ(events, (std::vector<std::string>{"send", "t5"}));
}

// Every duty hook records its name.
void RecordDuties() {
    TickHooks& h = tick_hooks();
    auto rec = [](const char* name) { return [name] { events.push_back(name); }; };
    h.TrayNextSubState = rec("tray");
    h.PaintMainIcon = [](const std::string& c) { events.push_back("icon " + c); };
    h.SavePrefs = rec("SavePrefs");
    h.SetupCheck = rec("SetupCheck");
    h.DownloadCacheDeleteOld = rec("DownloadCacheDeleteOld");
    h.SendStateCheck = rec("SendStateCheck");
    h.CheckToDoMessage = rec("CheckToDoMessage");
    h.CheckTipMessage = rec("CheckTipMessage");
    h.CheckTrayImage = rec("CheckTrayImage");
    h.HaveConsManager = [] { return true; };
    h.VerifyQuestionCheck = [](int n) { events.push_back("VerifyQuestionCheck " + std::to_string(n)); };
    h.HostsCheckProxySwitch = rec("HostsCheckProxySwitch");
    h.RemoveOldFriendMessages = rec("RemoveOldFriendMessages");
    h.PutFriendsInListsCheck = rec("PutFriendsInListsCheck");
    h.DisplayNewMessage = [] { events.push_back(TLogin::DisplayFromTick() ? "DisplayNewMessage tick" : "?"); };
    h.FriendRefresh = [](int n) { events.push_back("FriendRefresh " + std::to_string(n)); };
    h.ToolWindowEverySecond = rec("ToolWindowEverySecond");
    h.MainMenuEverySecond = rec("MainMenuEverySecond");
    h.PreferencesEverySecond = rec("PreferencesEverySecond");
    h.MutexHeld = [] { return false; };
    h.TryGetMutex = rec("TryGetMutex");
    h.MyApplicationActive = [] {
        events.push_back("active");
        return true;
    };
}

const std::vector<std::string> kEvery1{"RemoveOldFriendMessages", "PutFriendsInListsCheck", "DisplayNewMessage tick",
                                       "FriendRefresh 1", "ToolWindowEverySecond", "MainMenuEverySecond",
                                       "PreferencesEverySecond", "TryGetMutex", "HostsCheckProxySwitch"};
const std::vector<std::string> kEvery2{"SendStateCheck", "CheckToDoMessage", "CheckTipMessage", "CheckTrayImage",
                                       "VerifyQuestionCheck 0"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(Deferred, Tick20And120RunTheirDutiesInOrderBeforeDueEntries) {
    RecordDuties();
    TLogin::self().LoggedIn = true;
    tick(18);
    ASSERT_TRUE(TLogin::SetupDone());  // the first two-second duty of the login
    char due[] = "due";
    tick(1);
    CallMeIn2(Plain, due, 0);
    events.clear();
    tick(1);
    EXPECT_EQ(TLogin::TickCount(), 20);
    EXPECT_EQ(events, Join({{"tray", "icon Alerter Secondary", "SavePrefs", "SetupCheck", "DownloadCacheDeleteOld"},
                            kEvery2, kEvery1, {"active", "due"}}));
    tick(99);
    events.clear();
    tick(1);
    EXPECT_EQ(TLogin::TickCount(), 120);
    EXPECT_EQ(events, Join({{"tray", "icon Alerter Secondary", "SavePrefs", "SetupCheck", "DownloadCacheDeleteOld"},
                            kEvery2, kEvery1, {"FriendRefresh 60", "active"}}));
}

// The end-to-end runs' period of the ten-second duties in seconds; a value
// that is no positive number leaves the 20 ticks.
TEST_F(Deferred, SaveSecondsOfTheEndToEndRunsSetTheTenSecondDuties) {
    RecordDuties();
    TLogin::self().LoggedIn = true;
    for (auto [value, every] : {std::pair{"1", 2}, {"3", 6}, {"0", 20}, {"-1", 20}, {"1s", 20}, {"", 20}}) {
        setenv("MIVRA_E2E_SAVE_SECONDS", value, 1);
        TLogin::ResetTicks();
        std::vector<int> saved_at;
        for (int i = 1; i <= 40; i++) {
            events.clear();
            tick(1);
            if (std::count(events.begin(), events.end(), "SavePrefs")) saved_at.push_back(i);
        }
        std::vector<int> expected;
        for (int i = every; i <= 40; i += every) expected.push_back(i);
        EXPECT_EQ(saved_at, expected) << '"' << value << '"';
    }
    unsetenv("MIVRA_E2E_SAVE_SECONDS");
}

TEST_F(Deferred, TicksWithNobodyLoggedIn) {
    RecordDuties();
    tick(3);
    events.clear();
    tick(1);  // tick 4: two- and one-second duties
    EXPECT_EQ(events, (std::vector<std::string>{"tray", "CheckTrayImage", "VerifyQuestionCheck 0", "TryGetMutex",
                                                "HostsCheckProxySwitch", "active"}));
    EXPECT_EQ(TLogin::IconPhase(), 0);
    // The first login's set-up check comes from the next two-second duty.
    TLogin::self().LoggedIn = true;
    events.clear();
    tick(4);
    EXPECT_EQ(std::count(events.begin(), events.end(), "SetupCheck"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "icon Alerter Primary"), 2);
}

TEST_F(Deferred, PrivateKeyForgottenAfterThePasswordTime) {
    TickHooks& h = tick_hooks();
    std::time_t now = 1000;
    h.Now = [&] { return now; };
    h.ClearPasswordTimeOn = [] { return true; };
    h.ClearPasswordTime = [] { return 60; };
    h.ReadPasswordTime = [] { return std::time_t(940); };
    h.FreePrivateKey = [] { events.push_back("free"); };
    h.SavePrefs = [] { throw std::runtime_error("duty failure"); };  // reported; the others run
    TLogin::self().LoggedIn = true;
    tick(20);
    EXPECT_TRUE(events.empty());
    now = 1001;
    tick(2);
    EXPECT_EQ(events, (std::vector<std::string>{"free"}));
}

}  // namespace
