// The tray's own-state commands: the status-message lists and their
// defaults, applying a message, the state choices that clear an offline
// message, online-support availability and the setup page's address.
#include "../recorded.h"
#include "core/idle.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "core/tray_status.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;
using Strings = std::vector<std::string>;

namespace {

class TrayStatus : public testing::Test {
protected:
    void SetUp() override {
        PrefsReset();
        TMain_Menu::IdleReset();
        SetClientClock([this] { return now; });
        TMain_Menu::IdleHooks().connected = [] { return true; };
        TMain_Menu::IdleHooks().post = [this](const std::string& args) {
            states.push_back(args);
            TMain_Menu::SendStateCallback("200 OK", "result success\n");
        };
        cltest::Posts().clear();
        TLogin::self().AvailableForOnlineSupport = -1;
        TrayStatusHooks().keep_online_message = [](const std::string& text) { kept_message = text; };
        TrayStatusHooks().keep_support_available = [](int v) { kept_support = v; };
        kept_message = "-";
        kept_support = -9;
    }
    void TearDown() override {
        TrayStatusHooks() = {};
        TMain_Menu::IdleReset();
        SetClientClock(nullptr);
        TLogin::self().AvailableForOnlineSupport = -1;
        TLogin::self().LoginOnlineMessage.clear();
        PrefsReset();
    }
    // The preference saves so far (cmd_set_prefs posts).
    size_t saves() const { return cltest::Posts().size(); }
    TMain_Menu::idle_state& st() { return TMain_Menu::IdleState(); }

    std::int64_t now = 2'000'000;
    Strings states;
    static inline std::string kept_message;
    static inline int kept_support = 0;
};

TEST_F(TrayStatus, MessageListsTakeTheRememberedFirstAndTopUpWithDefaults) {
    TPreferences& p = Prefs();
    EXPECT_EQ(OnlineStatusMessageOptions(true),
              (Strings{"(No Message)", "At work", "At home", "Busy", "Custom message..."}));
    EXPECT_EQ(OnlineStatusMessageOptions(false), (Strings{"At work", "At home", "Busy"}));
    p.online_msg1 = "Busy";
    p.online_msg3 = "In a meeting";  // a gap in the middle is skipped
    EXPECT_EQ(OnlineStatusMessageOptions(true),
              (Strings{"(No Message)", "Busy", "In a meeting", "At work", "Custom message..."}));
    // The comparison is exact: "busy" is not "Busy".
    p.online_msg1 = "busy";
    EXPECT_EQ(OnlineStatusMessageOptions(false), (Strings{"busy", "In a meeting", "At work"}));
    p.online_msg2 = "x";
    EXPECT_EQ(OnlineStatusMessageOptions(false), (Strings{"busy", "x", "In a meeting"}));

    EXPECT_EQ(OfflineStatusMessageOptions(true),
              (Strings{"Back in a few minutes", "Gone to lunch", "Gone home", "Custom message..."}));
    p.offline_msg2 = "Gone home";
    EXPECT_EQ(OfflineStatusMessageOptions(false), (Strings{"Gone home", "Back in a few minutes", "Gone to lunch"}));
}

TEST_F(TrayStatus, OnlineMessageIsRememberedKeptSentAndMakesTheUserOnline) {
    TPreferences& p = Prefs();
    p.online_msg1 = "a";
    p.online_msg2 = "b";
    p.online_msg3 = "Busy";
    st().chosen_state = 3;
    st().chosen_state_time = 5;
    st().state_sent = true;
    SetOnlineMessage("Busy");
    // The third place moves to the front.
    EXPECT_EQ((Strings{p.online_msg1, p.online_msg2, p.online_msg3}), (Strings{"Busy", "a", "b"}));
    EXPECT_EQ(p.online_msg, "Busy");
    EXPECT_EQ(kept_message, "Busy");
    EXPECT_EQ(TLogin::self().LoginOnlineMessage, "Busy") << "a reconnection's login carries the new message";
    ASSERT_EQ(saves(), 1u);
    EXPECT_NE(cltest::Posts().back().find("cmd=cmd_set_prefs"), std::string::npos);
    EXPECT_EQ(st().chosen_state, 0);
    EXPECT_EQ(st().chosen_state_time, 5) << "the change time is not touched";
    ASSERT_EQ(states.size(), 1u);
    EXPECT_NE(states[0].find("cmd_set_state_new=0"), std::string::npos) << states[0];

    // "(No Message)": nothing remembered, the message goes; this computer's copy is cut at 199.
    SetOnlineMessage("");
    EXPECT_EQ(p.online_msg, "");
    EXPECT_EQ(p.online_msg1, "Busy");
    SetOnlineMessage(std::string(250, 'm'));
    EXPECT_EQ(kept_message.size(), 199u);
    EXPECT_EQ(TLogin::self().LoginOnlineMessage.size(), 199u);
    EXPECT_EQ(p.online_msg.size(), 250u);
}

TEST_F(TrayStatus, OfflineMessageMakesTheUserOfflineFromNow) {
    TPreferences& p = Prefs();
    SetOfflineMessage("Gone home");
    EXPECT_EQ(p.offline_msg, "Gone home");
    EXPECT_EQ(p.offline_msg1, "Gone home");
    EXPECT_EQ(st().chosen_state, 3);
    EXPECT_EQ(st().chosen_state_time, now);
    EXPECT_EQ(saves(), 1u);
    EXPECT_EQ(TrayStateCaption(), "State (Offline) (Gone home)");
}

TEST_F(TrayStatus, IdleAndOfflineClearAnOfflineMessageAndOnlineDoesNot) {
    TPreferences& p = Prefs();
    struct Row {
        int from, to;
        bool cleared;
        bool state_sent_again;
    } rows[] = {
        {3, 3, true, true},   // same state, but the message goes and the state is sent anew
        {3, 2, true, true},
        {3, 0, false, true},
        {0, 0, false, false},
    };
    for (const Row& r : rows) {
        p.offline_msg = "Gone to lunch";
        st().chosen_state = r.from;
        st().state_sent = true;
        cltest::Posts().clear();
        states.clear();
        TLogin::TrayStateSetInd(r.to);
        EXPECT_EQ(p.offline_msg.empty(), r.cleared) << r.from << "->" << r.to;
        EXPECT_EQ(saves(), r.cleared ? 1u : 0u) << r.from << "->" << r.to;
        EXPECT_EQ(st().chosen_state, r.to);
        EXPECT_EQ(states.size(), r.state_sent_again ? 1u : 0u) << r.from << "->" << r.to;
    }
}

TEST_F(TrayStatus, IdleUntilTheMouseMovesSendsOnlineAtOnce) {
    st().chosen_state = 3;
    TLogin::TrayStateSetInd2(2);
    EXPECT_EQ(st().chosen_state, 0);
    EXPECT_EQ(st().idle_forced_until, now + 3);
    EXPECT_EQ(st().offline_forced_until, 0);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_NE(states[0].find("cmd_set_state_new=0"), std::string::npos) << states[0];
}

TEST_F(TrayStatus, StateCaptionShowsTheMessageOnlyWhereItApplies) {
    TPreferences& p = Prefs();
    p.online_msg = "Busy";
    p.offline_msg = "Gone home";
    struct Row {
        int state;
        const char* caption;
    } rows[] = {{0, "State (Online) (Busy)"}, {2, "State (Idle)"}, {3, "State (Offline) (Gone home)"},
                {7, "State (Online)"}};
    for (const Row& r : rows) {
        st().chosen_state = r.state;
        EXPECT_EQ(TrayStateCaption(), r.caption);
    }
    p.online_msg.clear();
    st().chosen_state = 0;
    EXPECT_EQ(TrayStateCaption(), "State (Online)");
}

TEST_F(TrayStatus, SupportOnThisComputerFollowsTheAnyComputerChoiceUntilChosen) {
    TPreferences& p = Prefs();
    for (std::uint8_t all : {0, 1}) {
        p.available_for_online_support = all;
        TLogin::self().AvailableForOnlineSupport = -1;
        EXPECT_EQ(TLogin::SupportThisComputerTicked(), all != 0);
    }
    // Unset becomes available; then each click flips it.
    p.available_for_online_support = 0;
    TLogin::TraySupportAvailableThisComputer();
    EXPECT_EQ(TLogin::SupportAvailableThisComputer(), 1);
    EXPECT_EQ(p.available_for_online_support2, 1);
    EXPECT_EQ(kept_support, 1);
    TLogin::TraySupportAvailableThisComputer();
    EXPECT_EQ(TLogin::SupportAvailableThisComputer(), 0);
    EXPECT_EQ(p.available_for_online_support2, 0);
    EXPECT_FALSE(TLogin::SupportThisComputerTicked());
    EXPECT_EQ(saves(), 2u);
    // The any-computer choice flips and this computer follows it again.
    TLogin::TraySupportAvailableAllComputers();
    EXPECT_EQ(p.available_for_online_support, 1);
    EXPECT_EQ(TLogin::SupportAvailableThisComputer(), -1);
    EXPECT_EQ(p.available_for_online_support2, 1);
    EXPECT_EQ(kept_support, -1);
    EXPECT_TRUE(TLogin::SupportThisComputerTicked());
}

TEST(TrayStatusAddress, SetupPageKeepsTheConnectionsSchemeAndRefusesOddHosts) {
    struct Row {
        const char *base, *address;
    } rows[] = {
        {"https://chat.example.com:8133", "https://chat.example.com:8133/ks?cmd=cmd_online_support_setup&uid=42"},
        {"http://127.0.0.1:8132", "http://127.0.0.1:8132/ks?cmd=cmd_online_support_setup&uid=42"},
        {"", ""},
        {"http://:8132", ""},  // no host name
        {"ftp://example.com:21", ""},
        {"javascript:alert(1)", ""},
        {"http://evil.example/x?:8132", ""},
        {"http://user@evil.example:80", ""},
        {"http://a.example:80#", ""},
        {"http://a b:80", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(TLogin::OnlineSupportSetupAddress(r.base, 42), r.address) << r.base;
}

}  // namespace
