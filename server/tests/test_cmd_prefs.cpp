// Preference commands and the feature selector inside one process: the
// limits and guards on values from outside the forms, the form readers'
// guard fields, saving and restoring, the push of chosen defaults, and the
// selector digits with their cookie.
#include "bare_chan.h"
#include "cmd_features.h"
#include "cmd_prefs.h"
#include "cmd_user.h"
#include "jabber.h"
#include "jabber_int.h"

#include "chan.h"
#include "page_fixture.h"
#include "pair.h"
#include "tcplib.h"
#include "user_fixture.h"
#include "user_prefs.h"
#include "user_restrict.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using form_fields = std::vector<std::pair<std::string, std::string>>;

// bob (2), Guest (3) and carol (4) of host 1 with the shipped templates; bob asks.
class PrefCommands : public UserDataTest {
protected:
    bare_chan c = make_bare_chan();
    // Order matters here: the accounts must be on disk before uinfo_hash_load reads them, and
    // c->head must be set before the closing request({}), which writes through it.
    void SetUp() override {
        UserDataTest::SetUp();
        pagetest::copy_template_sets(dir);
        save_test_user(2, "bob", "Bob");
        save_test_user(3, "Guest", "Guest");
        save_test_user(4, "carol", "Carol");
        ASSERT_EQ(uinfo_hash_load(), 1);
        // The highest uid saved above; a test that adds an account has to raise it too.
        vars[VAR_LAST_UID] = 4;
        for (int uid : {2, 3, 4}) std::filesystem::create_directories(dir.path() + "/users/u0/" + std::to_string(uid));
        user_pref_cache_clear();
        user_prefs_init_defaults();
        c->socket = CHAN_NO_SOCKET;
        c->head = chan_head_space(c.get());
        request({});
    }
    void TearDown() override {
        reset_request();
        user_pref_cache_clear();
        user_prefs_free_full();
        user_prefs_free_defaults();
        UserDataTest::TearDown();
    }
    // A fresh request of bob's: posted with the session token in its body unless told.
    void request(const form_fields& form, bool post = true, bool body_token = true) {
        // Clears what the previous request left, so a test can call this several times without
        // fields piling up. State such as is_admin_cmd is therefore set after the call, not before
        // it.
        reset_request();
        cur_chan = c.get();
        c->head->is_post = post;
        c->token_num = 55;
        cur_hid = 1;
        cur_uid = 2;
        cur_local = 1;
        // The arguments repeat the host, uid and token number set just above, so cur_token fits
        // this session. It is made even when body_token is false, which lets a test put the token
        // somewhere other than the body.
        cmd_make_toks(1, 2, 55);
        if (body_token) form_add("tok", cur_token);
        for (const auto& [n, v] : form) form_add(n.c_str(), v.c_str());
    }
    // Drops the cached and the loaded preferences first, so the answer shows what was stored and
    // not what a command merely changed in memory. Any unsaved user_pref_set is lost by calling
    // this.
    static std::string pref(int uid, const char* name) {
        user_pref_cache_clear();
        user_prefs_free();
        return user_value_get(uid, name);
    }
    // Returns the first cookie of that name among those queued for the reply. "(none)" keeps a
    // missing cookie apart from one with an empty value.
    static std::string cookie(const char* name) {
        for (const pair* p = cmd_cookies(); p; p = p->next)
            if (!strcmp(p->name, name)) return p->value;
        return "(none)";
    }
};

TEST_F(PrefCommands, OutsideValuesAreUserPreferencesWithinTheFormsLimits) {
    // allowed is the expected return value, and stored is compared only when it is 1. Numbers out
    // of range are pulled to the nearest limit: page_size 500 gives 100 and 1 gives 2. Text
    // without a number counts as too low, so "seven" also gives 2.
    struct row {
        const char* name;
        const char* value;
        int allowed;
        const char* stored;
    } rows[] = {
        {"num_ugroups", "999", 0, ""},      {"page_size", "500", 1, "100"},       {"page_size", "1", 1, "2"},
        {"page_size", "seven", 1, "2"},     {"page_size", "7", 1, "7"},           {"compose_width", "-5", 1, "3"},
        {"page_size", "99999999999999999999", 1, "100"}, {"message_signature", "Bob <b>", 1, "Bob <b>"},
        {"use_chat_rooms", "", 1, ""},
    };
    for (const row& r : rows) {
        // Set anew for each row, so a result left from the row before cannot pass, and the empty
        // value expected for use_chat_rooms must really have been written.
        std::string out = "(unset)";
        EXPECT_EQ(cmd_pref_outside_value(user_pref_name_index(r.name), r.value, &out), r.allowed) << r.name;
        if (r.allowed) {
            EXPECT_EQ(out, r.stored) << r.name << "=" << r.value;
        }
    }
    std::string out;
    // The two indexes just outside the valid range, which runs from 0 to user_prefs_count() - 1.
    EXPECT_EQ(cmd_pref_outside_value(-1, "1", &out), 0);
    EXPECT_EQ(cmd_pref_outside_value(user_prefs_count(), "1", &out), 0);
}

TEST_F(PrefCommands, OnlyAPostCarryingTheSessionTokenIsTrusted) {
    request({});
    EXPECT_EQ(cmd_prefs_request_trusted(), 1);
    request({}, false);
    EXPECT_EQ(cmd_prefs_request_trusted(), 0) << "a GET";
    request({}, true, false);
    query_set("tok", cur_token);
    EXPECT_EQ(cmd_prefs_request_trusted(), 0) << "the token only in the address";
    // Near misses of host 1, user 2, number 55: another number, a longer number that begins with
    // the right one, another user, and an empty token. A comparison by prefix would let 1_2_551
    // through.
    for (const char* other : {"1_2_56", "1_2_551", "1_3_55", ""}) {
        request({{"tok", other}}, true, false);
        EXPECT_EQ(cmd_prefs_request_trusted(), 0) << other;
    }
    request({});
    // Zeroed after the request is built, so the body still carries the matching token and the
    // refusal can come only from the missing session number.
    c->token_num = 0;
    EXPECT_EQ(cmd_prefs_request_trusted(), 0) << "a login without a session token";
}

TEST_F(PrefCommands, RequestValuesSetFromATrustedPostOnly) {
    // Read beforehand and compared at the end, so the test does not depend on what the shipped
    // default is.
    const std::string groups = pref(2, "num_ugroups");
    // A GET with a valid token, carrying 7 in the form and 8 in the address. Neither may be
    // stored, so page_size stays at its default of 30.
    request({{"set_user_pref_page_size", "7"}}, false);
    query_set("set_user_pref_page_size", "8");
    cmd_user_check_input_vars();
    EXPECT_EQ(pref(2, "page_size"), "30");
    request({{"set_user_pref_page_size", "500"}, {"set_user_pref_num_ugroups", "999"}});
    cmd_user_check_input_vars();
    EXPECT_EQ(pref(2, "page_size"), "100");
    EXPECT_EQ(pref(2, "num_ugroups"), groups);
}

TEST_F(PrefCommands, FormChangesOnlyGuardedPreferences) {
    user_prefs_get(2);
    user_pref_set("play_sound", "true");
    // An is_ field tells the reader that the form showed that preference. Browsers send nothing
    // for an unchecked box, so is_play_sound without play_sound means "false", while play_sound
    // without its guard changes nothing.
    struct row {
        form_fields form;
        const char* page_size;
        const char* play_sound;
    } rows[] = {
        {{{"page_size", "50"}, {"play_sound", ""}}, "30", "true"},
        {{{"is_page_size", "1"}, {"page_size", "500"}}, "100", "true"},
        {{{"is_page_size", "1"}, {"page_size", "1"}, {"is_play_sound", "1"}}, "2", "false"},
        {{{"is_page_size", "1"}, {"page_size", "40"}, {"is_play_sound", "1"}, {"play_sound", "on"}}, "40", "true"},
    };
    for (const row& r : rows) {
        request(r.form);
        // Loads bob's preferences again and puts both back to known values, so that no row sees
        // the result of the one before.
        user_prefs_get(2);
        user_pref_set("page_size", "30");
        user_pref_set("play_sound", "true");
        cmd_get_prefs_from_form(2);
        // Read from the loaded set, because pref() would discard it and show the stored values
        // instead.
        EXPECT_STREQ(user_pref_get("page_size"), r.page_size);
        EXPECT_STREQ(user_pref_get("play_sound"), r.play_sound);
    }
}

TEST_F(PrefCommands, SaveShowsThePageAndRestoreBringsBackTheDefaults) {
    request({{"cmd", "cmd_save_prefs"}, {"is_page_size", "1"}, {"page_size", "44"}});
    cmd_save_prefs(c.get());
    EXPECT_EQ(pref(2, "page_size"), "44");
    EXPECT_STREQ(tpl_get("message"), "Preferences Saved");
    EXPECT_TRUE(pagetest::contains(cmd_get_hbuf(), "value=\"44\"")) << cmd_get_hbuf();

    // With the client flag and version set, the same command answers in lines of text instead of a
    // page.
    request({{"v1", "2.5a"}});
    is_halvex_client = 1;
    halvex_client_version = lib_version_to_int("2.5a");
    cmd_restore_default_prefs();
    EXPECT_EQ(pref(2, "page_size"), "30");
    EXPECT_TRUE(pagetest::contains(cmd_get_hbuf(), "result success\r\nonline_tellme ")) << cmd_get_hbuf();
}

TEST_F(PrefCommands, ClientPairsAndNumbersSetPreferences) {
    // Two notations in one request: c_i_3 announces a pair whose name and value are in c_name_3
    // and c_value_3, while p_211 gives a preference by number. The unknown name and the refused
    // num_ugroups are skipped without spoiling the rest or the success message.
    request({{"c_i_3", "1"}, {"c_name_3", "page_size"}, {"c_value_3", "7"}, {"p_211", ""},
             {"c_i_4", "1"}, {"c_name_4", "no_such_pref"}, {"c_value_4", "x"}, {"p_2", "999"}});
    const std::string groups = pref(2, "num_ugroups");
    cmd_set_prefs(c.get());
    EXPECT_EQ(pref(2, "page_size"), "7");
    EXPECT_EQ(pref(2, "use_discussions"), "false");
    EXPECT_EQ(pref(2, "num_ugroups"), groups);
    EXPECT_TRUE(pagetest::contains(cmd_get_hbuf(), "Preferences Saved")) << cmd_get_hbuf();
}

TEST_F(PrefCommands, PushedDefaultsCountOnlyUsersTheyChange) {
    // Bob already has the value about to be pushed, so only Guest and carol change and the message
    // must say 2.
    user_value_set(2, "page_size", "50");
    user_value_set(3, "page_size", "30");
    user_value_set(4, "page_size", "30");
    request({{"is_page_size", "1"}, {"page_size", "50"}, {"select_page_size", "on"}});
    is_admin_cmd = 1;
    cmd_save_default_prefs();
    EXPECT_EQ(user_value_get_default("page_size"), std::string("50"));
    EXPECT_EQ(pref(4, "page_size"), "50");
    EXPECT_EQ(pref(3, "page_size"), "50");
    EXPECT_TRUE(pagetest::contains(tpl_get("message"), "updated for 2 of ")) << tpl_get("message");

    // Without select_page_size only the default changes; carol keeps the 50 pushed to her before.
    request({{"is_page_size", "1"}, {"page_size", "60"}});
    is_admin_cmd = 1;
    cmd_save_default_prefs();
    EXPECT_STREQ(tpl_get("message"), "Default Preferences Saved");
    EXPECT_EQ(pref(4, "page_size"), "50");
}

TEST_F(PrefCommands, SelectorDigitsFollowWishesAndAllowances) {
    // m, d and c are the wishes for instant messages, discussions and chat rooms. All three and
    // none both give 0, one alone gives 1 to 3, and a pair gives 4 to 6. A feature that is
    // switched off drops out first: with discussions off, m and c are everything on offer, so the
    // digit is 0 and not 5.
    struct row {
        int m, d, c;
        const char* off; // a setting switched off, or ""
        int value;
    } rows[] = {
        {1, 1, 1, "", 0}, {0, 0, 0, "", 0}, {1, 0, 0, "", 1}, {0, 1, 0, "", 2}, {0, 0, 1, "", 3},
        {0, 1, 1, "", 4}, {1, 0, 1, "", 5}, {1, 1, 0, "", 6}, {1, 0, 1, "use_discussions", 0},
        {1, 1, 0, "use_chat_rooms", 0}, {1, 0, 1, "use_chat_rooms", 1},
    };
    for (const row& r : rows) {
        if (*r.off) ini_set_by_name(r.off, "false");
        ini_apply();
        EXPECT_EQ(user_tpl_set_show_features_get(2, r.m, r.d, r.c), r.value) << r.m << r.d << r.c << r.off;
        EXPECT_EQ(user_tpl_set_show_features_get(USER_PREFS_DEFAULTS_UID, r.m, r.d, r.c), r.value);
        // Takes effect at the next ini_apply, either at the top of the following row or after the
        // loop.
        if (*r.off) ini_set_by_name(r.off, "true");
    }
    ini_apply();
}

TEST_F(PrefCommands, SubmittedSelectorSetsPreferencesAndCookie) {
    // The rows run in order on the same stored preferences. The last one has neither show_features
    // nor a guard field, so it sets no cookie and its expected values are those left by the row
    // before. In the row with 12 the digit ends as 7, and the header text behind the number does
    // not get into the cookie.
    struct row {
        form_fields form;
        const char* cookie;
        const char* m;
        const char* d;
        const char* c;
    } rows[] = {
        {{{"show_features", "7"}}, "7", "false", "false", "false"},
        {{{"show_features", "5"}}, "5", "true", "false", "true"},
        {{{"show_features", "12\r\nSet-Cookie: x=1"}}, "7", "false", "false", "false"},
        {{{"show_features", "0"}}, "0", "true", "true", "true"},
        {{{"is_use_chat_rooms", "1"}, {"use_discussions", "on"}, {"use_chat_rooms", "on"}}, "4", "false", "true",
         "true"},
        {{{"use_discussions", "on"}}, "(none)", "false", "true", "true"},
    };
    for (const row& r : rows) {
        request(r.form);
        user_set_show_features(1, 2);
        EXPECT_EQ(cookie("SHOW_FEATURES"), r.cookie) << r.cookie;
        EXPECT_EQ(pref(2, "use_instant_messages"), r.m) << r.cookie;
        EXPECT_EQ(pref(2, "use_discussions"), r.d) << r.cookie;
        EXPECT_EQ(pref(2, "use_chat_rooms"), r.c) << r.cookie;
    }
    // The loop left discussions and chat rooms on and messages off, which is digit 4.
    request({});
    user_tpl_set_show_features(2);
    EXPECT_STREQ(tpl_get("show_features_4"), "selected");
}

// A permission group that allows everything but chat rooms.
uinfo* no_chat_group = nullptr;
// Ignores the user it is asked about, so while the hook is set everybody belongs to this group.
const uinfo* no_chat_pgroup(const uinfo*) { return no_chat_group; }

TEST_F(PrefCommands, AFeatureTheUserMayNotUseKeepsItsPreference) {
    no_chat_group = uinfo_new();
    uinfo_setf2_num(no_chat_group, f_disable_chat_rooms, 1);
    uinfo_set_pgroup_hook(no_chat_pgroup);
    vars[VAR_FIRST_ADMIN_UID] = 0; // bob, the first account, is no administrator here
    const uinfo* u = uinfo_find(1, 2, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_FALSE(uinfo_isroot(u));
    EXPECT_FALSE(user_can_use_chat_rooms(u));
    // Both start as "false", so digit 0, which asks for everything, shows the difference:
    // discussions turn on, while the forbidden chat rooms stay as they were.
    user_value_set(2, "use_chat_rooms", "false");
    user_value_set(2, "use_discussions", "false");
    request({{"show_features", "0"}});
    user_set_show_features(1, 2);
    EXPECT_EQ(pref(2, "use_chat_rooms"), "false");
    EXPECT_EQ(pref(2, "use_discussions"), "true");
    // The hook goes before the group is freed; otherwise a later lookup could be handed freed
    // memory.
    uinfo_set_pgroup_hook(nullptr);
    uinfo_free(no_chat_group);
    no_chat_group = nullptr;
}

TEST_F(PrefCommands, GatewayAccountsFromThePageNeverShowThePassword) {
    // Emptied first, so the gateway added next is the only one configured.
    ini_clear_multi(INI_jabber_gateway);
    ini_add_multi(INI_jabber_gateway, "gw.test 127.0.0.2 @gw 'GW' 'GW Name' 'GW Password' 1");
    jabber_transports_init();
    ASSERT_EQ(jabber_transport_users_load(), 1);
    request({{"cmd", "cmd_save_prefs"}, {"is_jabber_gateways_listed", "1"}, {"tr__gw_user", "12345"},
             {"tr__gw_pass", "secretpw"}});
    cmd_save_prefs(c.get());
    EXPECT_EQ(pref(2, "jabber_gateways"), "5||@gw||12345|secretpw|");
    const std::string page = cmd_get_hbuf();
    EXPECT_TRUE(pagetest::contains(page, "name=\"tr__gw_user\" value=\"12345\"")) << page;
    EXPECT_TRUE(pagetest::contains(page, "name=\"tr__gw_pass\" value=\"********\"")) << page;
    // Searches the whole page, not just the password field.
    EXPECT_FALSE(pagetest::contains(page, "secretpw"));
    // The save must also reach the account held in memory, since nothing reloads it here.
    const transport_user* tu = jabber_transport_find_user("bob", "gw.test");
    ASSERT_NE(tu, nullptr);
    EXPECT_STREQ(tu->gateway_password, "secretpw");
    // The placeholder sent back keeps the password; a field too long is refused with a message.
    request({{"cmd", "cmd_save_prefs"}, {"is_jabber_gateways_listed", "1"}, {"tr__gw_user", "12345"},
             {"tr__gw_pass", "********"}});
    cmd_save_prefs(c.get());
    EXPECT_EQ(pref(2, "jabber_gateways"), "5||@gw||12345|secretpw|");
    // The name of 600 characters makes the whole change fail, so the short password "x" sent with
    // it is not stored either.
    request({{"cmd", "cmd_save_prefs"}, {"is_jabber_gateways_listed", "1"}, {"tr__gw_user", std::string(600, 'u')},
             {"tr__gw_pass", "x"}});
    cmd_save_prefs(c.get());
    EXPECT_EQ(pref(2, "jabber_gateways"), "5||@gw||12345|secretpw|");
    EXPECT_STREQ(tpl_get("message"),
                 "The GW account name or password is too long; your gateway preferences were not changed.");
    jabber_free_transport_users();
    jabber_transports_free();
    // Settings outlive the test, so the gateway is removed to keep it out of the next ones.
    ini_clear_multi(INI_jabber_gateway);
}

} // namespace
