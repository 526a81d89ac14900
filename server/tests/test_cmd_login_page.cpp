#include "cmd_login_page.h"

#include "lang.h"
#include "lib.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "vars.h"

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "page_fixture.h"
#include "user_fixture.h"

namespace {

using pagetest::contains;

// What the modules not built yet answer in these tests.
const char* group_two(int ugid, char* bf) { return ugid == 2 ? ncpy(bf, "Helpdesk", 4999) : nullptr; }
int picked = 0;
int pick(int, int, const char*, int, int, int) { return picked; }
int available_value = 1;
int value_true(int, const char* name) { return !strcmp(name, "available_for_online_support2") && available_value; }
int guests_free = 1;
int guest_free() { return guests_free; }

// The shipped template sets, host 1 with alice (2) and bob (3), and the
// modules of the talk links answering as the test says.
class LoginPage : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pagetest::copy_template_sets(dir);
        vars_defaults();
        set_host_id(1);
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(2, "alice", "Alice");
        save_test_user(3, "bob", "Bob");
        picked = 0;
        available_value = 1;
        guests_free = 1;
        static const cmd_login_guest_sources fake = {group_two, pick, value_true, guest_free};
        cmd_login_set_guest_sources(&fake);
    }
    void TearDown() override {
        cmd_login_set_guest_sources(nullptr);
        user_exit();
        users_file_close();
        uinfo_hash_free();
        vars_defaults();
        PageTest::TearDown();
    }
    // Settings for one case, applied at once.
    static void set(const char* name, const char* value) {
        ini_set_by_name(name, value);
        ini_apply();
    }
    void cookies(const char* header) { ncpy(c->head->cookie, header, sizeof c->head->cookie - 1); }
    static std::string get(const char* name) { return tpl_get(name); }
    // Every guest value the page holds, as "name=value;" in a fixed order.
    static std::string guest_values() {
        std::string out;
        for (const char* n : {"guest_login_options", "guest_login_chat_room_name1", "guest_login_chat_room_id1",
                              "guest_login_discussion_name1", "guest_login_talk_isgroup1", "guest_login_talk_id1",
                              "guest_login_talk_name1", "guest_login_talk_available1", "guest_login_talk_state1",
                              "guest_login_talk_isgroup2", "guest_login_talk_name2"})
            if (*tpl_get(n)) out += std::string(n) + "=" + tpl_get(n) + ";";
        return out;
    }
};

TEST_F(LoginPage, NoGuestValuesWithoutGuestLogins) {
    set("guest_logins", "0");
    set("guest_login_chat_rooms", "1,2");
    set("guest_login_discussions", "3");
    set("guest_login_private_talks", "2,g2");
    user_login_complete(uinfo_find(1, 2, 0), "", 0, "");
    cmd_login(c.get());
    EXPECT_EQ(guest_values(), "");
    EXPECT_TRUE(contains(body(), "</html>")) << body();
    EXPECT_FALSE(contains(body(), "$$Enter as a guest")) << body();
}

// Online support only: no chat-room link is asked for, the talk links are made.
TEST_F(LoginPage, OnlineSupportOnlyMakesTalkLinksAlone) {
    set("guest_logins", "5");
    set("guest_logins_for_online_support_only", "true");
    set("guest_login_chat_rooms", "1");
    set("guest_login_private_talks", "2,g2");
    picked = 3;
    user_login_complete(uinfo_find(1, 2, 0), "", 0, "");
    cmd_login(c.get());
    EXPECT_EQ(guest_values(), "guest_login_options=true;guest_login_talk_isgroup1=0;guest_login_talk_id1=2;"
                              "guest_login_talk_name1=Alice;guest_login_talk_available1=true;"
                              "guest_login_talk_state1=Online;guest_login_talk_isgroup2=1;guest_login_talk_name2=Helpdesk;");
    EXPECT_EQ(get("guest_login_talk_online_message1"), "Live chat with Alice");
    EXPECT_EQ(get("guest_login_talk_offline_message2"), "Live chat with Helpdesk is currently unavailable");
    EXPECT_EQ(get("guest_login_talk_available2"), "true");
    EXPECT_TRUE(contains(body(), "cmd_guest_talk=2\">Live chat with Alice</a>")) << body();
    EXPECT_TRUE(contains(body(), "cmd_guest_talk=g2\">Live chat with Helpdesk</a>")) << body();
}

// The talk link of a support user or user group, as his state and the guest accounts allow.
TEST_F(LoginPage, TalkLinkAvailability) {
    set("guest_logins", "5");
    struct {
        const char* value;
        bool online;
        int available_pref, member, free;
        int result;
        const char* state;
    } rows[] = {
        {"2", true, 1, 0, 1, 1, "Online"},
        {"2", true, 0, 0, 1, 0, "Online"}, // his login said he is not available
        {"2", false, 1, 0, 1, 0, "Offline (last online "}, // a blank at the end: the text begins so
        {"2", true, 1, 0, 0, 0, "Too many guests are currently online"},
        {"g2", false, 1, 0, 1, 0, "No member of Helpdesk is currently online"},
        {"g2", false, 1, 3, 1, 1, ""},
        {"g2", false, 1, 3, 0, 0, "Too many guests are currently online"},
    };
    for (const auto& r : rows) {
        reset();
        user_exit();
        if (r.online) user_login_complete(uinfo_find(1, 2, 0), "", 0, "");
        available_value = r.available_pref;
        picked = r.member;
        guests_free = r.free;
        EXPECT_EQ(cmd_login_set_guest_to_talk_refs_do(r.value, "1"), r.result) << r.value << " " << r.online;
        EXPECT_EQ(get("guest_login_talk_available1"), r.result ? "true" : "") << r.value;
        const std::string state = get("guest_login_talk_state1");
        const std::string want = r.state;
        if (!want.empty() && want.back() == ' ') EXPECT_EQ(state.rfind(want, 0), 0u) << state;
        else EXPECT_EQ(state, want) << r.value;
        EXPECT_EQ(get("guest_login_options"), "true");
    }
    // No such user, no such user group: the kind and id only.
    for (const char* value : {"9", "g7", ""}) {
        reset();
        EXPECT_EQ(cmd_login_set_guest_to_talk_refs_do(value, "2"), 0) << value;
        EXPECT_EQ(get("guest_login_talk_isgroup2"), value[0] == 'g' ? "1" : "0");
        EXPECT_EQ(get("guest_login_talk_name2"), "");
        EXPECT_EQ(get("guest_login_options"), "");
    }
}

// Saved cookies preselect the saved-login choice, unless a failed login tried another name.
TEST_F(LoginPage, SavedLoginChoice) {
    struct {
        const char* cookie;
        const char* tried; // the name a failed login tried
        const char* user;
        const char* checked;
    } rows[] = {
        {"ks_user=bob; ks_pass=Zq9x", "anne", "anne", "save_neither_checked"},
        {"ks_user=bob; ks_pass=Zq9x", "bob", "bob", "save_pass_checked"},
        {"ks_user=bob; ks_pass=Zq9x", "", "bob", "save_pass_checked"},
        {"ks_user=bob", "", "bob", "save_name_checked"},
        {"ks_pass=Zq9x", "", "", "save_neither_checked"},
        {"", "", "", "save_neither_checked"},
    };
    for (const auto& r : rows) {
        reset();
        cookies(r.cookie);
        if (*r.tried) tpl_set("user", r.tried);
        cmd_login(c.get());
        EXPECT_EQ(get("user"), r.user) << r.cookie << " " << r.tried;
        for (const char* n : {"save_pass_checked", "save_name_checked", "save_neither_checked"})
            EXPECT_EQ(get(n), strcmp(n, r.checked) ? "" : "checked") << r.cookie << " " << r.tried << " " << n;
        EXPECT_FALSE(contains(body(), "Zq9x")) << body();
    }
    cookies("");
}

TEST_F(LoginPage, OneLanguageShowsTheTestRows) {
    ASSERT_LE(lang_num_languages(), 1);
    query_decode("lang=Dutch&show_features=3");
    cmd_login(c.get());
    EXPECT_EQ(get("language_options"), "");
    EXPECT_EQ(get("test_number"), "1234567");
    EXPECT_EQ(get("change_lang"), "Dutch");
    EXPECT_EQ(get("change_template"), "");
    EXPECT_EQ(get("show_features_3"), "selected");
    std::string page = body();
    EXPECT_FALSE(contains(page, "<select name=\"lang\">")) << page;
    // The shipped page shows visitors no test rows; a page that asks for them gets them in order.
    EXPECT_FALSE(contains(page, "HELLO")) << page;
    reset();
    ktest::write_file(dir.file("tpl/rows.htm"), "||begin_line||\n<!-- ||i|| ||hello|| -->\n||end_line||\n");
    query_decode("lang=Dutch&show_features=3");
    tpl_set_override("rows.htm");
    cmd_login(c.get());
    page = body();
    size_t row0 = page.find("<!-- 0 HELLO -->"), row2 = page.find("<!-- 2 HELLO -->");
    EXPECT_NE(row0, std::string::npos) << page;
    EXPECT_NE(row2, std::string::npos) << page;
    EXPECT_LT(row0, page.find("<!-- 1 HELLO -->"));
    EXPECT_LT(page.find("<!-- 1 HELLO -->"), row2);
}

// Two languages and two template sets: one row each, the current ones marked.
TEST_F(LoginPage, LanguageAndTemplateRows) {
    mkdir(dir.file("lang").c_str(), 0700);
    testing::internal::CaptureStdout();
    lang_init_do("English,French");
    testing::internal::GetCapturedStdout();
    for (int n = 0; n < lang_num_languages(); n++) lang_init_tpl_sets(n, "Standard,Blue");
    lang_set_num(1);
    lang_set_tpl_name("Blue");
    cmd_login(c.get());
    std::string page = body();
    EXPECT_EQ(get("language_options"), "true");
    EXPECT_EQ(get("template_options"), "true");
    EXPECT_TRUE(contains(page, "<option value=\"English\" >English</option>")) << page;
    EXPECT_TRUE(contains(page, "<option value=\"French\" selected>French</option>")) << page;
    EXPECT_TRUE(contains(page, "<option value=\"Standard\" >")) << page;
    EXPECT_TRUE(contains(page, "<option value=\"Blue\" selected>")) << page;
    EXPECT_FALSE(contains(page, "HELLO")) << page;
    lang_free();
}

// The relogin page names the token's user, says when his session lives on
// under another token, and tells about missing cookies only when they are required.
TEST_F(LoginPage, ReloginValues) {
    loggedin* r = user_login_complete(uinfo_find(1, 2, 0), "", 0, "");
    ASSERT_NE(r, nullptr);
    char live[64], stale[64];
    user_token_text(live, 1, 2, r->token);
    user_token_text(stale, 1, 2, r->token + 1);
    struct {
        std::string tok;
        const char* cookie;
        const char* require;
        const char* user;
        const char* bad_token;
        const char* no_cookie;
    } rows[] = {
        {stale, "", "true", "alice", "true", "true"},
        {stale, "", "false", "alice", "true", ""},
        {stale, "TOKEN_2=5", "true", "alice", "true", ""},
        {stale, "TOKEN=5", "true", "alice", "true", ""},
        {"1_3_77", "", "false", "bob", "", ""}, // bob is not logged in
        {"1_9_77", "", "true", "", "", ""},     // no such user
        {"7_2_77", "", "true", "", "", ""},     // another host
        {"1", "", "true", "", "", ""},
    };
    for (const auto& row : rows) {
        reset();
        set("require_cookies", row.require);
        cookies(row.cookie);
        query_decode(("cmd=relogin&tok=" + row.tok).c_str());
        EXPECT_EQ(process_no_user_commands(c.get(), "relogin"), 1);
        EXPECT_EQ(get("user"), row.user) << row.tok;
        EXPECT_EQ(get("relogin"), *row.user ? "true" : "") << row.tok;
        EXPECT_EQ(get("bad_token"), row.bad_token) << row.tok;
        EXPECT_EQ(get("no_cookie"), row.no_cookie) << row.tok << " " << row.cookie << " " << row.require;
        EXPECT_TRUE(contains(body(), "name=\"user\"")) << body();
    }
    cookies("");
    (void)live;
}

TEST_F(LoginPage, OnlineSupportSetupSample) {
    cmd_online_support_setup(c.get());
    EXPECT_EQ(get("online_support_setup_sample_uid"), "1");
    EXPECT_TRUE(contains(body(), "cmd_guest_talk=1\"")) << body();
    reset();
    query_decode("uid=3");
    cmd_online_support_setup(c.get());
    EXPECT_EQ(get("online_support_setup_sample_uid"), "3");

    reset();
    set("guest_logins", "2");
    set("guest_login_private_talks", "g2");
    cmd_login_sample(c.get());
    EXPECT_EQ(get("online_support_setup_sample_uid"), "1");
    EXPECT_TRUE(contains(body(), "No member of Helpdesk is currently online")) << body();
}

// A peer outside local_users_from is named on the page; one inside is not.
TEST_F(LoginPage, BadIpOutsideLocalUsers) {
    int port = ktest::free_port();
    int listener = ktest::hold_port(port);
    ASSERT_GE(listener, 0);
    int client = ktest::connect_local(port);
    ASSERT_GE(client, 0);
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    c->socket = server;
    for (const char* from : {"10.1.*", "127.0.0.*", ""}) {
        reset();
        set("local_users_from", from);
        cmd_login(c.get());
        EXPECT_EQ(get("bad_ip"), strcmp(from, "10.1.*") ? "" : "127.0.0.1") << from;
    }
    c->socket = CHAN_NO_SOCKET;
    close(server);
    close(client);
    close(listener);
}

// Every page of this module renders whole with its values set or not.
TEST_F(LoginPage, PagesRender) {
    set("guest_logins", "5");
    set("guest_login_private_talks", "2,g2");
    user_login_complete(uinfo_find(1, 2, 0), "", 0, "");
    for (const char* page : {"login.htm", "login_sample.htm", "user_online_support_setup.htm", "top_frame_error.htm"}) {
        for (int full = 0; full < 2; full++) {
            reset();
            if (full) {
                for (const char* n : {"relogin", "bad_token", "no_cookie", "bad_ip", "message", "can_create",
                                      "change_lang", "change_template", "ce_login_pass_offer"})
                    tpl_set(n, "true");
                cmd_login_set_guest_to_group_refs();
            }
            tpl_set_callback(cmd_login_test_cb);
            tpl_show(page);
            std::string text = body();
            EXPECT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u) << page << ": " << text;
            EXPECT_TRUE(contains(text, "</html>")) << page;
            EXPECT_FALSE(contains(text, "||") || contains(text, "$$") || contains(text, "Unable to read"))
                << page << ": " << text;
        }
    }
    reset();
    cmd_top_frame_error();
    EXPECT_TRUE(contains(body(), "target=\"_top\"")) << body();
}

} // namespace
