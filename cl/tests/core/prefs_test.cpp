// The preference values: the registry and the name table, values taken from
// the server's lines, this computer's copies, the request that sends them
// back, and what logs and the crash dump show of secret values.
#include "../recorded.h"
#include "collect.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "platform/fake/hotkeys_fake.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace cl;

namespace {

class Preferences : public testing::Test {
protected:
    platform::FakeHotKeys hot_keys;
    void SetUp() override {
        platform::set_hot_keys(&hot_keys);
        Reset();
    }
    void TearDown() override {
        platform::set_hot_keys(nullptr);
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        TLogin::self().LoggedIn = false;
        Reset();
    }
    static void Reset() {
        PrefsReset();
        cltest::Posts().clear();
        TMain::Features() = TMain::FeatureCaps{};
        TMain_Menu::HotKeysTable().clear();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
    }
    // A "prefs" value of count items (item i at position i), each followed by
    // ':' unless it is the last and last_colon is off.
    static std::string List(const std::map<int, std::string>& items, int count, bool last_colon = true) {
        std::string v;
        for (int i = 0; i < count; i++) {
            auto it = items.find(i);
            if (it != items.end()) v += it->second;
            if (i + 1 < count || last_colon) v += ':';
        }
        return v;
    }
    static std::string Saved() {
        cltest::Posts().clear();
        Prefs().ServerSavePrefs();
        return cltest::Posts().empty() ? "" : cltest::Posts().back();
    }
    static int Num(const char* name) { return TPreferences::GetPrefNum(name); }
};

TEST_F(Preferences, RegistryCountsTableAndDefaults) {
    TPreferences& p = Prefs();
    ASSERT_EQ(p.check_list.size(), 174u);
    ASSERT_EQ(p.int_list.size(), 29u);
    ASSERT_EQ(p.text_list.size(), 11u);
    ASSERT_EQ(p.memo_list.size(), 2u);
    ASSERT_EQ(p.hotkey_list.size(), 20u);
    int local_checks = 0, local_ints = 0;
    std::set<std::string> keys;
    for (const auto& e : p.check_list) {
        local_checks += e.local;
        keys.insert(e.name);
        EXPECT_LE(*e.value, 1) << e.name;
    }
    for (const auto& e : p.int_list) {
        local_ints += e.local;
        keys.insert(e.name);
        EXPECT_GE(*e.value, e.min_value) << e.name;
        EXPECT_LE(*e.value, e.max_value) << e.name;
    }
    for (const auto& e : p.text_list) {
        keys.insert(e.name);
        EXPECT_EQ(*e.value, "");
    }
    for (const auto& e : p.memo_list) {
        keys.insert(e.name);
        EXPECT_EQ(*e.value, "");
    }
    for (const auto& e : p.hotkey_list) {
        keys.insert(e.name);
        EXPECT_EQ(*e.value, 0);
    }
    EXPECT_EQ(local_checks, 15);
    EXPECT_EQ(local_ints, 1);
    ASSERT_EQ(keys.size(), 236u);  // no key twice

    std::set<std::string> table(kServerPrefNames, kServerPrefNames + kServerPrefCount);
    EXPECT_EQ(table.size(), 305u);
    for (const auto& k : keys) EXPECT_TRUE(table.count(k)) << k;
    EXPECT_EQ(Num("last_bid"), 0);
    EXPECT_EQ(Num("talk_beeps"), 32);
    EXPECT_EQ(Num("immediate_reconnect"), 304);
    EXPECT_EQ(Num("Talk_beeps"), -1);

    EXPECT_EQ(p.chat_dock_width, 250);
    EXPECT_EQ(p.offline_time, 30);
    EXPECT_EQ(p.use_instant_messages, 1);
    EXPECT_EQ(p.immediate_reconnect, 0);
    EXPECT_EQ(p.encrypt_warn, 1);
    EXPECT_EQ(p.encrypt_clear_password_time, 60);
    EXPECT_EQ(p.check_list[0].control, "FriendsOnlyInMessageUserList");
    // The window's hot-key list follows this order.
    std::vector<int> actions;
    for (const auto& e : p.hotkey_list) actions.push_back(e.action);
    EXPECT_EQ(actions, (std::vector<int>{0, 15, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 14, 18, 12, 19, 13, 16, 17}));
}

TEST_F(Preferences, PrefsListItemsColonsAndCounts) {
    TPreferences& p = Prefs();
    // Three values at their table positions, each item with its ':'.
    const int mf = Num("max_friends_in_menu"), jg = Num("jabber_gateways"), tb = Num("talk_beeps");
    EXPECT_TRUE(p.CheckValue("prefs", List({{tb, "0"}, {jg, "a\\cb"}, {mf, "42"}}, jg + 1)));
    EXPECT_EQ(p.talk_beeps, 0);
    EXPECT_EQ(p.jabber_gateways, "a:b");  // unescaped after the split
    EXPECT_EQ(p.max_friends_in_menu, 42);

    // Without the last ':' the last item is no item.
    p.CheckValue("prefs", List({{mf, "77"}}, mf + 1, false));
    EXPECT_EQ(p.max_friends_in_menu, 42);

    // Fewer items keep the rest; more than 305 ignore the extra ones.
    p.CheckValue("prefs", List({{tb, "1"}}, tb + 1));
    EXPECT_EQ(p.talk_beeps, 1);
    EXPECT_EQ(p.max_friends_in_menu, 42);
    int loaded = 0;
    TMain_Menu::PrefsLoadedHook() = [&loaded] { loaded++; };
    p.CheckValue("prefs", List({{mf, "50"}, {304, "1"}, {305, "junk"}}, 400));
    TMain_Menu::PrefsLoadedHook() = nullptr;
    EXPECT_EQ(p.max_friends_in_menu, 50);
    EXPECT_EQ(p.immediate_reconnect, 1);
    EXPECT_TRUE(p.prefs_received);
    EXPECT_EQ(loaded, 1);
}

TEST_F(Preferences, OneLineFormsAndValueRules) {
    TPreferences& p = Prefs();
    struct Line {
        const char* name;
        const char* value;
        bool taken;
        std::uint8_t talk_beeps;
    };
    const Line lines[] = {
        {"pref_talk_beeps", "0", true, 0}, {"pref_talk_beeps", "true", true, 1}, {"p_talk_beeps", "yes", true, 0},
        {"p_talk_beeps", "1", true, 1},    {"p_talk_beeps", "TRUE", true, 0},    {"p_talk_beeps", "", true, 0},
        {"pref_", "1", false, 0},          {"p_", "1", false, 0},                {"talk_beeps", "1", false, 0},
        {"p_no_such_pref", "1", false, 0},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(std::string(l.name) + "=" + l.value);
        EXPECT_EQ(p.CheckValue(l.name, l.value), l.taken);
        EXPECT_EQ(p.talk_beeps, l.talk_beeps);
    }
    p.CheckValue("prefs", List({{Num("talk_beeps"), "1"}}, Num("talk_beeps") + 1));
    EXPECT_EQ(p.talk_beeps, 1);

    // Ints are clamped to their bounds; not a number reads as 0.
    struct Int {
        const char* name;
        const char* value;
        std::int32_t TPreferences::*member;
        std::int32_t want;
    };
    const Int ints[] = {
        {"max_friends_in_menu", "2", &TPreferences::max_friends_in_menu, 5},
        {"max_friends_in_menu", "many", &TPreferences::max_friends_in_menu, 5},
        {"max_friends_in_menu", "99999999999", &TPreferences::max_friends_in_menu, 9999},
        {"auto_del_read_time", "5000", &TPreferences::auto_del_read_time, 999},
        {"auto_del_read_time", "x", &TPreferences::auto_del_read_time, 1},
        {"message_inform_priority", "-1", &TPreferences::message_inform_priority, -1},
        {"idle_time", "5000", &TPreferences::idle_time, 5000},  // named ints are stored as received
    };
    for (const auto& i : ints) {
        SCOPED_TRACE(std::string(i.name) + "=" + i.value);
        EXPECT_TRUE(p.CheckValue2(i.name, i.value));
        EXPECT_EQ(p.*i.member, i.want);
    }

    // A hot key takes value and pending key and is registered at once.
    EXPECT_TRUE(p.CheckValue2("todo_hot_key", "16468"));
    EXPECT_EQ(p.todo_hot_key, 16468);
    ASSERT_EQ(TMain_Menu::HotKeysTable().size(), 1u);
    EXPECT_EQ(TMain_Menu::HotKeysTable()[0].uid, 10);
    EXPECT_EQ(TMain_Menu::HotKeysTable()[0].key, 16468);
    EXPECT_EQ(hot_keys.calls, std::vector<std::string>{"grab 0 2 84"});
}

TEST_F(Preferences, LocalCopiesWinWhenSet) {
    local_prefs block;
    TMain_Menu::SetLocalPrefsBlock(&block);
    TPreferences& p = Prefs();
    const int sign = Num("encrypt_sign"), time = Num("encrypt_clear_password_time");

    block.encrypt_sign = 1;  // set on this computer: the server's 0 does not count
    p.CheckValue("prefs", List({{sign, "0"}}, sign + 1));
    EXPECT_EQ(p.encrypt_sign, 1);
    EXPECT_EQ(block.encrypt_sign, 1);

    block.encrypt_sign = 2;  // not set: the server's value is taken and kept
    p.CheckValue("prefs", List({{sign, "0"}}, sign + 1));
    EXPECT_EQ(p.encrypt_sign, 0);
    EXPECT_EQ(block.encrypt_sign, 0);

    block.encrypt_sign = 0;
    p.CheckValue2("encrypt_sign", "1");
    EXPECT_EQ(p.encrypt_sign, 0);

    // Not in the list: the end of the list settles it from the copy.
    block.encrypt_warn = 2;
    p.encrypt_warn = 1;
    p.CheckValue("prefs", "");
    EXPECT_EQ(block.encrypt_warn, 1);

    EXPECT_EQ(block.encrypt_clear_password_time, 60);  // settled by the list's end above
    block.encrypt_clear_password_time = -1;
    p.CheckValue("prefs", List({{time, "100000"}}, time + 1));
    EXPECT_EQ(p.encrypt_clear_password_time, 99999);
    EXPECT_EQ(block.encrypt_clear_password_time, 99999);
    block.encrypt_clear_password_time = 30;
    p.CheckValue("prefs", List({{time, "5"}}, time + 1));
    EXPECT_EQ(p.encrypt_clear_password_time, 30);

    // Saving writes the values into the copies.
    p.encrypt_sign = 1;
    p.encrypt_clear_password_time = 45;
    std::string args = Saved();
    EXPECT_EQ(block.encrypt_sign, 1);
    EXPECT_EQ(block.encrypt_clear_password_time, 45);
    EXPECT_NE(args.find("&p_" + std::to_string(sign) + "=1&"), std::string::npos);

    // Without an account there are no copies: the server's value stands.
    TMain_Menu::SetLocalPrefsBlock(nullptr);
    p.CheckValue("prefs", List({{sign, "0"}}, sign + 1));
    EXPECT_EQ(p.encrypt_sign, 0);
}

TEST_F(Preferences, SaveToDiskChoiceAndAlertFlag) {
    TPreferences& p = Prefs();
    EXPECT_TRUE(p.CheckValue2("save_messages_to_disk_default", "0"));
    EXPECT_EQ(p.save_messages_to_disk_choice, 2);
    EXPECT_EQ(p.save_messages_to_disk, 0);
    EXPECT_TRUE(p.CheckValue2("save_messages_to_disk_default", "1"));
    EXPECT_EQ(p.save_messages_to_disk_default, 1);
    EXPECT_EQ(p.save_messages_to_disk, 0);
    p.SetDefaults();  // this computer's choice stays
    EXPECT_EQ(p.save_messages_to_disk_choice, 2);

    const std::string popup = "&p_" + std::to_string(Num("popup_windows")) + "=";
    for (const char* v : {"1", "0"}) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(p.CheckValue2("popup_windows", v));
        EXPECT_EQ(p.flashing_alert, v[0] == '0');
        EXPECT_NE(Saved().find(popup + v + "&"), std::string::npos);
    }
}

TEST_F(Preferences, SendingOrderAndAccounts) {
    TPreferences& p = Prefs();
    p.message_signature = "a b\r\nc";
    p.im_hot_key = 16468;
    std::string args = Saved();
    EXPECT_EQ(args.rfind("&p_38=0&p_40=1&p_41=1&p_34=0&p_32=1&", 0), 0u) << args.substr(0, 60);
    // The named values, then the check list from its first entry.
    EXPECT_NE(args.find("&p_63=1&p_303=1&"), std::string::npos) << args.substr(0, 200);
    EXPECT_NE(args.find("&p_17=a+b%0D%0Ac&"), std::string::npos);
    EXPECT_NE(args.find("&p_79=16468&"), std::string::npos);
    EXPECT_EQ(args.substr(args.size() - 35), "&is_check_email=1&cmd=cmd_set_prefs");
    size_t pairs = 0;
    for (char c : args) pairs += c == '&';
    EXPECT_EQ(pairs, 22u + 236u + 2u);

    EXPECT_TRUE(p.CheckValue2("ce_enabled", "2"));
    for (const char* v : {"pop.a:ann:s1:1:0:1:300:1:rule", "pop.b:bob:s2:0:1:0:60", "pop.c:cy:s3:1:1:1:10"})
        EXPECT_TRUE(p.CheckValue2("ce_value", v));
    ASSERT_EQ(p.ce_accounts.size(), 2u);
    EXPECT_TRUE(p.ce_accounts[0].fifth);
    EXPECT_EQ(p.ce_accounts[1].match, "");
    args = Saved();
    size_t ce = args.find("&is_check_email=1&");
    ASSERT_NE(ce, std::string::npos);
    EXPECT_EQ(args.substr(ce), "&is_check_email=1"
                               "&ce_host_1=pop.a&ce_user_1=ann&ce_pass_1=s1&ce_match_1=rule&ce_interval_1=300"
                               "&ce_enabled_1=true&ce_send_full_message_1=true"
                               "&ce_host_2=pop.b&ce_user_2=bob&ce_pass_2=s2&ce_match_2=&ce_interval_2=60"
                               "&ce_notify_offline_2=true&cmd=cmd_set_prefs");

    // Setters post only on a change.
    cltest::Posts().clear();
    p.SetAlerts(true);
    EXPECT_TRUE(cltest::Posts().empty());
    p.SetAlerts(false);
    p.SetConnectionMessages(true);
    EXPECT_EQ(cltest::Posts().size(), 2u);
}

TEST_F(Preferences, FeatureTestsAndChecksByName) {
    TPreferences& p = Prefs();
    auto& caps = TMain::Features();
    p.use_instant_messages = 0;
    caps.choice = false;
    EXPECT_TRUE(p.UseIM());  // the server alone decides
    caps.choice = true;
    EXPECT_FALSE(p.UseIM());
    EXPECT_FALSE(p.UseUGroups());
    p.use_instant_messages = 1;
    EXPECT_TRUE(p.UseUGroups());
    caps.im = false;
    EXPECT_FALSE(p.UseUGroups());

    EXPECT_FALSE(p.GetCheckByName("no_such_key"));
    // The dock choice is the account's block's byte: none without an account.
    EXPECT_FALSE(p.GetCheckByName("tool_dock_desktop"));
    local_prefs block;
    TMain_Menu::SetLocalPrefsBlock(&block);
    EXPECT_TRUE(p.GetCheckByName("tool_dock_desktop"));  // 2, undecided, counts as set
    p.SetCheckByName("tool_dock_desktop", false);
    EXPECT_EQ(block.tool_dock_desktop, 0);
    EXPECT_FALSE(p.GetCheckByName("tool_dock_desktop"));
    p.SetCheckByName("tool_dock_desktop", true);
    EXPECT_EQ(block.tool_dock_desktop, 1);
    TMain_Menu::SetLocalPrefsBlock(nullptr);
    int repaints = 0;
    TMain_Menu::FriendListsRepaintHook() = [&repaints] { repaints++; };
    p.SetCheckByName("show_status_messages", true);
    TMain_Menu::FriendListsRepaintHook() = nullptr;
    EXPECT_EQ(p.show_status_messages, 1);
    EXPECT_TRUE(p.GetCheckByName("show_status_messages"));
    EXPECT_EQ(repaints, 1);
}

// The gateway list and values whose names hold "pass" show only their length.
TEST_F(Preferences, SecretsStayOutOfTheLogAndTheDump) {
    TPreferences& p = Prefs();
    const int jg = Num("jabber_gateways"), ecp = Num("encrypt_clear_password");
    const int level = LogLevel();
    LogRingInit(1000);
    LogSetLevel(3);
    p.CheckValue("prefs", List({{ecp, "1"}, {jg, "gw\\cuser\\cs3cret"}}, jg + 1));
    collected.clear();
    LogRingDump(collect);
    LogRingFree();
    LogSetLevel(level);
    std::string log;
    for (const auto& l : collected) log += l + "\n";
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_NE(log.find("Got [jabber_gateways]=[14 characters]"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("Got [encrypt_clear_password]=[1 characters]"), std::string::npos);
    EXPECT_NE(log.find(":[14 characters]:"), std::string::npos);  // in the whole list's line
    EXPECT_EQ(p.jabber_gateways, "gw:user:s3cret");

    collected.clear();
    DumpPreferenceValues(collect);
    EXPECT_EQ(collected, std::vector<std::string>{"Not logged in"});

    TLogin::self().LoggedIn = true;
    p.CheckValue2("ce_enabled", "1");
    p.CheckValue2("ce_value", "pop.a:ann:mailpw:1:0:0:60");
    collected.clear();
    DumpPreferenceValues(collect);
    ASSERT_EQ(collected.size(), 2u * (22 + 236) + 1);
    EXPECT_EQ(collected[0], "[task_bar_main]=[0]");
    EXPECT_EQ(collected[22 + 236], "[ce_on]=[pop.a]");
    EXPECT_EQ(collected[22 + 236 + 1], "38 0");
    std::string dump;
    for (const auto& l : collected) dump += l + "\n";
    EXPECT_EQ(dump.find("s3cret"), std::string::npos);
    EXPECT_EQ(dump.find("mailpw"), std::string::npos);
    // The crash report's dump shows not even a secret's length.
    EXPECT_NE(dump.find("\n[jabber_gateways]=[****]\n"), std::string::npos);
    EXPECT_NE(dump.find("\n" + std::to_string(jg) + " ****\n"), std::string::npos);
    EXPECT_NE(dump.find("\n[encrypt_clear_password]=[****]\n"), std::string::npos);
    EXPECT_TRUE(cltest::Posts().empty());  // a dump sends nothing
}

}  // namespace
