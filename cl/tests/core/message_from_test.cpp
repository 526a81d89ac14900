// The message-from strip's queues: turns by priority, the one-second
// rotation, removal and clearing, on a clock the test moves.
#include "core/message_from.h"

#include "core/login_state.h"
#include "core/prefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;
using cl::TMessageFrom::MsgFrom;

namespace {

class Strip : public ::testing::Test {
protected:
    std::uint32_t now = 100000;
    // What the window was told, in order: "show <caption>", "hide", "timer on/off".
    std::vector<std::string> calls;
    std::vector<std::string> shown;  // captions, one per show
    int displays = 0;

    void SetUp() override {
        PrefsReset();
        TLogin::self().LoggedIn = false;
        TMessageFrom::Reset();
        TMessageFrom::SetTickSource([this] { return now; });
        TMessageFrom::window_hooks& h = TMessageFrom::WindowHooks();
        h.show = [this](const std::string& caption, bool highlight) {
            calls.push_back("show" + std::string(highlight ? "!" : "") + caption);
            shown.push_back(caption);
        };
        h.hide = [this] { calls.push_back("hide"); };
        h.set_timer = [this](bool on) { calls.push_back(on ? "timer on" : "timer off"); };
        h.display_new_message = [this] { displays++; };
    }
    void TearDown() override {
        TMessageFrom::WindowHooks() = {};
        TMessageFrom::SetTickSource(nullptr);
        TMessageFrom::Reset();
        TLogin::self().LoggedIn = false;
        PrefsReset();
    }
    // The strip's timer for that long: a tick every 200 ms.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 200) {
            now += 200;
            TMessageFrom::ShowMessageFrom();
        }
    }
    // The caption on the strip now, "" when it is hidden.
    std::string OnStrip() { return TMessageFrom::Showing() ? TMessageFrom::Caption() : ""; }
    // How many seconds a notice stays on the strip, up to a bound.
    int SecondsShown(int bound) {
        int seconds = 0;
        while (TMessageFrom::Showing() && seconds < bound) {
            Run(1000);
            seconds++;
        }
        return seconds;
    }
};

TEST_F(Strip, TurnsComeFromThePriorityAndThePreferences) {
    struct Case {
        bool logged_in;
        int kind;
        bool check;
        int time;
        int turns;  // 0: nothing queued
    } cases[] = {
        {false, -1, true, 7, 3},  {false, 0, true, 7, 5},   {false, 1, true, 7, 600},  // before login
        {false, 2, false, 7, 600},                                                   // any positive kind is high
        {true, -1, true, 7, 7},   {true, 0, true, 12, 12},  {true, 1, true, 1, 1},
        {true, -3, true, 999, -1}, {true, 0, true, 999, -1}, {true, 1, true, 999, -1},  // 999: unlimited
        {true, -1, false, 7, 0},  {true, 0, false, 7, 0},   {true, 1, false, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logged_in << " kind " << c.kind << " check " << c.check);
        TMessageFrom::Reset();
        displays = 0;
        calls.clear();
        TLogin::self().LoggedIn = c.logged_in;
        TPreferences& p = Prefs();
        p.low_priority_info_check = p.normal_priority_info_check = p.high_priority_info_check = c.check;
        p.low_priority_info_time = p.normal_priority_info_time = p.high_priority_info_time = c.time;
        TMessageFrom::AddMessage(c.kind, "Message from Bob");
        const std::vector<MsgFrom>& q = TMessageFrom::Queue(c.kind);
        if (c.turns == 0) {
            EXPECT_TRUE(q.empty());
            EXPECT_EQ(displays, 0) << "a notice that is not queued asks for no display";
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(q.size(), 1u);
        // Shown at once: one turn is taken, an unlimited notice keeps its -1.
        EXPECT_EQ(q[0].turns, c.turns < 0 ? -1 : c.turns - 1);
        EXPECT_EQ(q[0].highlight, c.kind > 0);
        EXPECT_EQ(displays, 1);
        EXPECT_EQ(OnStrip(), " Message from Bob ");
    }
}

TEST_F(Strip, ANoticeStaysForItsTurnsAndThenHides) {
    struct Case {
        int kind;
        int seconds;
    } cases[] = {{-1, 3}, {0, 5}, {1, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TMessageFrom::Reset();
        calls.clear();
        TMessageFrom::AddMessage(c.kind, "Talk request from Bob");
        EXPECT_EQ(calls.front(), "timer on");
        EXPECT_EQ(SecondsShown(1000), c.seconds);
        EXPECT_EQ(OnStrip(), "");
        EXPECT_EQ(calls.back(), "hide");
        EXPECT_EQ(calls[calls.size() - 2], "timer off");
        // Spent notices stay queued until removed.
        EXPECT_EQ(TMessageFrom::Queue(c.kind).size(), 1u);
        EXPECT_EQ(TMessageFrom::Queue(c.kind)[0].turns, 0);
    }
    // A time of 999 keeps it until it is removed.
    TLogin::self().LoggedIn = true;
    Prefs().normal_priority_info_time = 999;
    TMessageFrom::Reset();
    TMessageFrom::AddMessage(0, "Chat Room request from Bob");
    EXPECT_EQ(SecondsShown(1200), 1200);
    TMessageFrom::RemoveMessage(0, "Chat Room request from Bob");
    EXPECT_EQ(OnStrip(), "");
}

TEST_F(Strip, TheNoticeChangesOnceASecondInTurn) {
    for (const char* t : {"one", "two", "three"}) TMessageFrom::AddMessage(0, t);
    // The first shows at once; the others wait for the next second.
    EXPECT_EQ(OnStrip(), " one ");
    Run(800);
    EXPECT_EQ(OnStrip(), " one ");
    std::vector<std::string> seen;
    for (int i = 0; i < 5; i++) {
        Run(1000);
        seen.push_back(OnStrip());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{" two ", " three ", " one ", " two ", " three "}));
    // Every add and every 200 ms tick shows the strip again (it re-raises itself).
    EXPECT_EQ(shown.size(), 3u + 4u + 25u);
}

TEST_F(Strip, AfterTheSecondOfThreeComeTheThirdTheFirstAndTheSecond) {
    TLogin::self().LoggedIn = true;
    Prefs().normal_priority_info_time = 999;
    for (const char* t : {"one", "two", "three"}) TMessageFrom::AddMessage(0, t);
    Run(1000);
    ASSERT_EQ(OnStrip(), " two ");
    ASSERT_EQ(TMessageFrom::LastIndex(), 1);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; i++) {
        Run(1000);
        seen.push_back(OnStrip());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{" three ", " one ", " two "}));
}

TEST_F(Strip, HigherPrioritiesGoFirstAndHighlighted) {
    TMessageFrom::AddMessage(0, "normal");
    TMessageFrom::AddMessage(-1, "low");
    TMessageFrom::AddMessage(1, "high");
    Run(1000);
    EXPECT_EQ(OnStrip(), " high ");
    EXPECT_EQ(calls.back(), "show! high ");
    // The high notice keeps the others off until it is removed.
    Run(5000);
    EXPECT_EQ(OnStrip(), " high ");
    TMessageFrom::RemoveMessage(1, "high");
    // The removal chooses at once; normal then keeps low off until its turns are spent.
    EXPECT_EQ(OnStrip(), " normal ");
    EXPECT_EQ(calls.back(), "show normal ");
    std::vector<std::string> seen;
    for (int i = 0; i < 7; i++) {
        Run(1000);
        seen.push_back(OnStrip());
    }
    // normal had 5 turns, two spent on the strip; low has all its 3.
    EXPECT_EQ(seen, (std::vector<std::string>{" normal ", " normal ", " normal ", " low ", " low ", " low ", ""}));
}

TEST_F(Strip, TextsAreQueuedInTheirShortForm) {
    TMessageFrom::AddMessage(0, std::string(200, 'x'));
    TMessageFrom::AddMessage(0, "a\tb\r\nc");
    const std::vector<MsgFrom>& q = TMessageFrom::Queue(0);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].text, std::string(147, 'x') + "...");
    EXPECT_EQ(q[1].text, "a b  c");
    // The same short form finds them again.
    TMessageFrom::RemoveMessage(0, std::string(200, 'x'));
    TMessageFrom::RemoveMessage(0, "a\tb\r\nc");
    EXPECT_TRUE(q.empty());
}

TEST_F(Strip, RemovalFindsTheTextOrItsShortenedForm) {
    const std::string sentence = "Bobby Friendly is online now. He says hello to everybody here";
    const std::string cut = "Bobby Friendly is online now";
    TMessageFrom::AddMessage(-1, cut);
    TMessageFrom::AddMessage(-1, "other");
    // A removal looks only in the queue of its kind.
    TMessageFrom::RemoveMessage(0, sentence);
    EXPECT_EQ(TMessageFrom::Queue(-1).size(), 2u);
    TMessageFrom::RemoveMessage(-1, sentence);
    ASSERT_EQ(TMessageFrom::Queue(-1).size(), 1u);
    EXPECT_EQ(TMessageFrom::Queue(-1)[0].text, "other");

    // A notice that is not queued changes nothing, but the next redraw chooses at once.
    TMessageFrom::Reset();
    TMessageFrom::AddMessage(0, "one");
    TMessageFrom::AddMessage(0, "two");
    Run(200);
    ASSERT_EQ(OnStrip(), " one ");
    TMessageFrom::RemoveMessage(0, "three");
    EXPECT_EQ(TMessageFrom::Queue(0).size(), 2u);
    TMessageFrom::ReDraw();
    EXPECT_EQ(OnStrip(), " two ");

    // Removing the only notice hides the strip at once.
    TMessageFrom::Reset();
    TMessageFrom::AddMessage(1, "Talk request from Bob");
    calls.clear();
    TMessageFrom::RemoveMessage(1, "Talk request from Bob");
    EXPECT_EQ(OnStrip(), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"timer off", "hide"}));
}

TEST_F(Strip, TheSameTextMayWaitTwice) {
    TMessageFrom::AddMessage(0, "Message from Bob");
    TMessageFrom::AddMessage(0, "Message from Bob");
    TMessageFrom::RemoveMessage(0, "Message from Bob");
    EXPECT_EQ(TMessageFrom::Queue(0).size(), 1u);
    EXPECT_NE(OnStrip(), "");
}

TEST_F(Strip, ClearAllEmptiesAndHides) {
    TMessageFrom::AddMessage(1, "a");
    TMessageFrom::AddMessage(0, "b");
    TMessageFrom::AddMessage(-1, "c");
    Run(2000);
    calls.clear();
    TMessageFrom::ClearAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"timer off", "hide"}));
    for (int kind : {-1, 0, 1}) EXPECT_TRUE(TMessageFrom::Queue(kind).empty());
    EXPECT_EQ(TMessageFrom::LastIndex(), 0);
    EXPECT_FALSE(TMessageFrom::Showing());
    // A notice after the clearing shows at once.
    TMessageFrom::AddMessage(0, "d");
    EXPECT_EQ(OnStrip(), " d ");
}

TEST_F(Strip, ANewSecondComesAfterAThousandMillisecondsAlsoAcrossTheWrap) {
    struct Case {
        std::uint32_t start;
        std::uint32_t step;
        bool new_second;
    } cases[] = {
        {5000, 999, false}, {5000, 1000, true}, {0xFFFFFE00u, 999, false}, {0xFFFFFE00u, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        now = c.start;
        TMessageFrom::ClearNewSecond();
        ASSERT_TRUE(TMessageFrom::IsNewSecond());
        now += c.step;
        EXPECT_EQ(TMessageFrom::IsNewSecond(), c.new_second);
    }
}

}  // namespace
