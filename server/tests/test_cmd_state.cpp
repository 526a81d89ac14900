// State, certificate and to-do commands, and the friends page of a browser,
// on a real server with admin (1), alice (2) and bob (3).
#include "client_post.h"
#include "listen_peer.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

using clientpost::as;
using clientpost::has;
using clientpost::post_form;

namespace {

class StateCmds : public testing::Test {
protected:
    ktest::ServerRun s;
    std::string tok;
    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}));
        const std::string login = post_form(s, "v1=2.5a&r_login=1&user=bob&pass=bob");
        tok = session_token(login);
        ASSERT_FALSE(tok.empty()) << login;
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    // The state bob's friend lines give alice.
    std::string alice_state() {
        const std::string out = post_form(s, "v1=2.5a&tok=" + tok + "&cmd=r_friends_add");
        const size_t at = out.find("f 1:2:");
        return at == std::string::npos ? "" : out.substr(at + 6, 1);
    }
};

TEST_F(StateCmds, StateCommandsSetWhatBobSees) {
    post_form(s, "v1=2.5a&tok=" + tok + "&cmd=u_friends_add&hid=1&uid=2&display=Alice");
    const struct {
        const char* form;
        const char* state;
    } cases[] = {
        {"cmd=cmd_set_state_new&cmd_set_state_new=2&idle_time=300", "1"},
        {"cmd=cmd_set_state_new&cmd_set_state_new=0", "2"},
        {"cmd=cmd_set_state_new&cmd_set_state_new=1&idle_time=60", "3"},
        {"cmd=cmd_state_idle&set_state_index=0&cmd_state_idle=2&idle_time=9", "1"},
        {"cmd=cmd_state_not_idle&set_state_index=0", "2"},
        {"cmd=cmd_state_idle&set_state_index=0&cmd_state_idle=1&idle_time=9", "3"},
        {"cmd=cmd_set_state&cmd_set_state=offline&idle_time=5", "1"},
        {"cmd=cmd_set_state&cmd_set_state=online", "2"},
        {"cmd=cmd_set_state&cmd_set_state=sideways", "2"}, // changes nothing
    };
    for (const auto& c : cases) {
        const std::string out = as(s, "2.5a", "alice", c.form);
        EXPECT_TRUE(has(out, "result success")) << c.form << "\n" << out;
        EXPECT_EQ(alice_state(), c.state) << c.form;
    }
}

TEST_F(StateCmds, BrowserGetsTheQuickMenuBack) {
    post_form(s, "v1=2.5a&tok=" + tok + "&cmd=u_friends_add&hid=1&uid=2&display=Alice");
    const std::string out = post_form(s, "auth_user=alice&auth_pass=alice&cmd=cmd_set_state&cmd_set_state=offline");
    EXPECT_TRUE(has(out, "<p id=\"state\">Offline</p>")) << out.substr(0, 600);
    EXPECT_FALSE(has(out, "result success")) << out.substr(0, 400);
    EXPECT_EQ(alice_state(), "1");
}

TEST_F(StateCmds, GetStateNeedsNoLogin) {
    EXPECT_EQ(post_form(s, "cmd=get_state&user=&user_id="), "0 No Such User\r\n");
    EXPECT_EQ(post_form(s, "cmd=get_state&user=nobody"), "0 No Such User\r\n");
    EXPECT_EQ(post_form(s, "cmd=get_state&user=bob").rfind("1 ", 0), 0u);
    EXPECT_EQ(post_form(s, "cmd=get_state&user_id=2").rfind("1 ", 0), 0u);
}

TEST_F(StateCmds, ToDoTextUpToItsLimitAndVisibility) {
    const std::string limit(50000, 'x');
    std::string out = as(s, "2.5a", "alice", "cmd=save_todo&visible_to=0&todo=" + limit);
    EXPECT_TRUE(has(out, "result success")) << out.substr(0, 200);
    EXPECT_FALSE(has(as(s, "2.5a", "bob", "cmd=todo&uid=2"), "result success"));
    // One more byte is refused; the visibility is saved all the same.
    out = as(s, "2.5a", "alice", "cmd=save_todo&visible_to=1&todo=" + limit + "y");
    EXPECT_TRUE(has(out, "result failure") && has(out, "Error\\c Maximum size is")) << out.substr(0, 200);
    out = as(s, "2.5a", "bob", "cmd=todo&uid=2");
    EXPECT_TRUE(has(out, "result success")) << out.substr(0, 300);
    EXPECT_TRUE(has(out, "todo " + limit + "\r\n"));
    EXPECT_TRUE(has(out, "\r\nmsg To Do list for Alice. Visible to ")) << out.substr(50000);
    EXPECT_TRUE(has(out, "\r\ndisplay Alice\r\n"));
    // The owner gets the text and its time.
    out = as(s, "2.5a", "alice", "cmd=todo");
    EXPECT_TRUE(has(out, "todo " + limit + "\r\nvalidity ")) << out.substr(50000);
}

TEST_F(StateCmds, ToDoForFriendsOnly) {
    as(s, "2.5a", "alice", "cmd=save_todo&visible_to=3&todo=milk");
    EXPECT_FALSE(has(as(s, "2.5a", "bob", "cmd=todo&uid=2"), "todo milk"));
    as(s, "2.5a", "alice", "cmd=u_friends_add&hid=1&uid=3&display=Bob");
    EXPECT_TRUE(has(as(s, "2.5a", "bob", "cmd=todo&uid=2"), "todo milk\r\n"));
    // The browser's own page lists the choices with the current one selected.
    const std::string page = as(s, "", "alice", "cmd=todo");
    EXPECT_TRUE(has(page, "<option value=\"3\" selected>Friends</option>")) << page;
    EXPECT_TRUE(has(page, ">milk</textarea>")) << page;
}

TEST_F(StateCmds, OwnCertificateIsStoredAndRead) {
    EXPECT_TRUE(has(as(s, "2.5a", "alice", "cmd=set_my_certificate&cert=abc%0Adef"), "result success"));
    const std::string out = as(s, "2.5a", "bob", "cmd=get_certificate&uname=alice");
    EXPECT_TRUE(has(out, "result success\r\ncert abc\\ndef\r\n")) << out;
    // A form field of that name does not select the command.
    EXPECT_FALSE(has(as(s, "2.5a", "bob", "cmd=ping&get_certificate=1&uname=alice"), "cert "));
}

TEST_F(StateCmds, FriendsPageEncodesNames) {
    post_form(s, "v1=2.5a&tok=" + tok + "&cmd=u_friends_add&hid=1&uid=-3&display=%3Cb%3EZed&email=zed%40example.com");
    const std::string page = post_form(s, "tok=" + tok + "&cmd=cmd_friends");
    EXPECT_TRUE(has(page, "<option>&lt;b&gt;Zed</option>")) << page;
    EXPECT_FALSE(has(page, "<b>Zed")) << page;
    EXPECT_TRUE(has(page, "'\\x3cb>Zed'")) << page;
    EXPECT_TRUE(has(page, "zed@example.com")) << page;
    const std::string page2 = post_form(s, "tok=" + tok + "&cmd=cmd_friends2");
    EXPECT_TRUE(has(page2, "&lt;b&gt;Zed")) << page2;
}

} // namespace
