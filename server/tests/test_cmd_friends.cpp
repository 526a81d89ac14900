// Friends and ignore commands, friend editing and certificates on real
// servers: one server with admin (1), alice (2) and bob (3), and two servers
// that know each other for users of the other one.
#include "client_post.h"
#include "host_fixture.h"
#include "listen_peer.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <regex>

using clientpost::as;
using clientpost::has;
using clientpost::post_form;

namespace {

// Every test starts its own server, so friend lists and ignore entries never carry over from one
// test to the next. The helpers share alice's one session token, and that is why a test can act
// for her without logging in again.
class FriendCmds : public testing::Test {
protected:
    ktest::ServerRun s;
    std::string tok;
    // Each account's password is its user name. The ASSERTs matter here: a fatal failure in SetUp
    // skips the test body, so no test runs with an empty token.
    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}));
        const std::string login = post_form(s, "v1=2.5a&r_login=1&user=alice&pass=alice");
        tok = session_token(login);
        ASSERT_FALSE(tok.empty()) << login;
    }
    // The server is stopped before its output is searched, so the check also covers what it prints
    // while shutting down. A sanitizer report fails the test even when all its answers were right.
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    // A request of alice's logged-in client of that version.
    std::string alice(const std::string& version, const std::string& form) {
        // The version goes with each request and need not be the 2.5a used at login, so one
        // session can ask in the manner of several clients. The form must start without an
        // ampersand, since one is added here.
        return post_form(s, "v1=" + version + "&tok=" + tok + "&" + form);
    }
    // Alice's friend lines, as the friends-added answer gives them.
    std::string lines(const std::string& version, const std::string& word = "r_friends_add") {
        // With no c_i_ rows in the form, r_friends_add adds nobody and just returns the list, so
        // this can be called between steps without changing what is tested.
        return alice(version, "cmd=" + word);
    }
};

TEST_F(FriendCmds, AddingAFriendAnswersByClientVersion) {
    std::string out = alice("2.0a", "cmd=u_friends_add&hid=1&uid=3&display=Bob");
    EXPECT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(has(out, "message Bob has been added to your list of friends")) << out;
    // A newer client gets the plain success; the name and address form splits.
    out = alice("2.5a", "cmd=u_friends_add&hid=1&uid=-3&display=Carl+%3Ccarl%40example.com%3E");
    EXPECT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(has(out, "message OK")) << out;
    out = lines("2.5a");
    EXPECT_TRUE(has(out, ":Carl::") && has(out, ":carl@example.com:")) << out;
    // Carl was stored under uid -3 and bob under 3. Both entries must be there, so the negative
    // number must not be taken for bob's.
    EXPECT_TRUE(has(out, "f 1:3:")) << out;
    EXPECT_TRUE(has(out, ":bob:bob-localhost:")) << out;
}

TEST_F(FriendCmds, FriendLinesFollowTheClientVersion) {
    alice("2.5a", "cmd=u_friends_add&hid=1&uid=3&display=Bob");
    // Bob is offline (1); the short form after r_friends_add ends at the display.
    const struct {
        const char* version;
        const char* word;
        // A regular expression: \\d+ stands for a number that varies from run to run. The line
        // breaks at both ends pin the whole line, so an extra or missing field fails. For 1.3e,
        // for example, a number between the state and Bob would not match.
        const char* line;
    } cases[] = {
        {"1.3e", "r_friends_add", "\nfriend 1:3:1:Bob\r\n"},
        {"1.6c", "r_friends_add", "\nfriend 1:3:1:\\d+:Bob\r\n"},
        {"2.0a", "cmd_add_all_friends", "\nfriend 1:3:1:\\d+:Bob\r\n"},
        {"2.0f", "r_friends_add", "\nfriend 1:3:1:\\d+:Bob:bob:bob-localhost:0:0:0:\\d+\r\n"},
        {"2.0g", "r_friends_add", "\nf 1:3:1:\\d+:Bob:bob:bob-localhost:0:0:0:\\d+\r\n"},
        {"2.1g", "r_friends_add", "\nf 1:3:1:\\d+:Bob::bob:bob-localhost:0:0:0:\\d+\r\n"},
    };
    for (const auto& c : cases) {
        const std::string out = lines(c.version, c.word);
        EXPECT_TRUE(std::regex_search(out, std::regex(c.line))) << c.version << " " << c.word << "\n" << out;
    }
    // Only friends who are on are sent with small_update.
    EXPECT_FALSE(has(alice("2.0g", "cmd=r_friends_add&small_update=1"), "f 1:3:"));
}

TEST_F(FriendCmds, ContactedMarksAndTimes) {
    alice("2.5a", "cmd=u_friends_add&hid=1&uid=3&display=Bob");
    // A time above the marks stores now: contacted a moment ago.
    EXPECT_TRUE(has(alice("2.5a", "cmd=set_contacted&hid=1&uid=3&display=Bob&time=7"), "result success"));
    std::string out = lines("2.5a");
    // The last field is captured as digits only, so a mark, which is reported with a minus sign,
    // cannot pass for a time. The ASSERT keeps std::stoi from being given an empty capture.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(":0:0:0:(\\d+)\r\n"))) << out;
    EXPECT_LT(std::stoi(m[1]), 30) << out;
    alice("2.5a", "cmd=set_contacted&hid=1&uid=3&display=Bob&time=3");
    out = lines("2.5a");
    // A mark comes back negated: time=3 is listed as -3. The sign is what tells it from the
    // elapsed time checked above.
    EXPECT_TRUE(has(out, ":0:0:0:-3\r\n")) << out;
}

TEST_F(FriendCmds, IgnoredSendersAreRefusedAndFreedAgain) {
    std::string out = alice("2.0a", "cmd=u_ignore_add&hid=1&uid=1&display=admin");
    EXPECT_TRUE(has(out, "Ignoring ") && has(out, "You will not receive any more messages from them")) << out;
    // Admin is uid 1, the one just ignored, and writes to alice, uid 2. The same message is sent
    // again after the ignore entry is removed, so that entry is the only difference between the
    // two answers.
    out = as(s, "2.5a", "admin", "cmd=u_send_message&hid=1&uid=2&to_display=alice&message=hi");
    EXPECT_TRUE(has(out, "Alice is ignoring you")) << out;
    out = alice("2.0a", "cmd=u_ignore_del&hid=1&uid=1&display=admin");
    EXPECT_TRUE(has(out, "You can now receive messages from")) << out;
    out = as(s, "2.5a", "admin", "cmd=u_send_message&hid=1&uid=2&to_display=alice&message=hi");
    EXPECT_FALSE(has(out, "is ignoring you")) << out;
}

// A browser's result page links the user; the desktop client reads the same words as text.
TEST_F(FriendCmds, ResultsLinkTheUserInBrowsersAndAreTextForClients) {
    // The display name decodes to Bob & "Co". Its ampersand and quotes show whether a page escapes
    // them and whether a client gets them raw.
    const std::string bob = "hid=1&uid=3&display=Bob+%26+%22Co%22";
    const struct {
        const char* form;
        const char* text;
    } cases[] = {
        {"cmd=u_friends_add&", " has been added to your list of friends"},
        {"cmd=u_ignore_add&", "Ignoring %s - You will not receive any more messages from them"},
        {"cmd=u_ignore_del&", "You can now receive messages from %s"},
        {"cmd=u_friends_del&", " has been deleted from your list of friends"},
    };
    // The cases run in order against one server: the friend and ignore entries made by the first
    // two are the ones the last two remove.
    for (const auto& c : cases) {
        std::string text = c.text;
        // Puts the name where %s stands, or in front when there is none: "Ignoring %s - You" gives
        // "Ignoring Bob - You", and " has been added" gives "Bob has been added". It refers to
        // this pass's text, so it must not outlive the pass.
        auto with = [&](const std::string& name) {
            const size_t at = text.find("%s");
            return at == std::string::npos ? name + text : text.substr(0, at) + name + text.substr(at + 2);
        };
        const std::string page = post_form(s, "auth_user=alice&auth_pass=alice&" + std::string(c.form) + bob);
        // The [^\"<>]* parts cannot cross a quote or a bracket, so the whole match stays within
        // one href and its link text.
        const std::regex link("<a href=\"/kestrum\\?[^\"<>]*cmd=user_list[^\"<>]*&uid=3[^\"<>]*\">"
                              "Bob &amp; &quot;Co&quot;</a>");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(page, m, link)) << c.form << "\n" << page;
        // The link found on the page is put back into the sentence, which proves that the words
        // stand directly around the link and not elsewhere on the page.
        EXPECT_TRUE(has(page, with(m.str()))) << c.form << "\n" << page;
        EXPECT_FALSE(has(page, "&lt;a")) << page;
        // The browser request has already carried out this command, so the client repeats it. A
        // repeated add or delete must give the same sentence.
        const std::string client = alice("2.0a", std::string(c.form) + bob);
        EXPECT_TRUE(has(client, "message " + with("Bob & \"Co\"") + "\r\n")) << c.form << "\n" << client;
        EXPECT_FALSE(has(client, "<a ")) << client;
    }
}

TEST_F(FriendCmds, DeletingAFriendAndAnUnknownOne) {
    alice("2.5a", "cmd=u_friends_add&hid=1&uid=3&display=Bob");
    // The second pass deletes an entry that is already gone and must get the same answer as the
    // first.
    for (int i = 0; i < 2; i++) {
        const std::string out = alice("2.0a", "cmd=u_friends_del&hid=1&uid=3&display=Bob");
        EXPECT_TRUE(has(out, "has been deleted from your list of friends")) << out;
    }
    EXPECT_FALSE(has(lines("2.5a"), "f 1:3:"));
}

TEST_F(FriendCmds, SettingAFriendByTypedName) {
    // The typed text may be a user name, a host and user number such as 1:3, a local address or an
    // outside one. The outside address is accepted with uid -3, while the bare unknown name after
    // the loop is refused.
    const struct {
        const char* typed;
        const char* want;
    } cases[] = {
        {"bob", "hid 1\r\nuid 3\r\ndisplay Bobby\r\nemail bob-localhost\r\nusername bob-localhost\r\nstate 1\r\n"},
        {"1:3", "uid 3\r\n"},
        {"bob-localhost", "uid 3\r\n"},
        {"zed%40example.com", "uid -3\r\ndisplay Bobby\r\nemail zed@example.com\r\n"},
    };
    for (const auto& c : cases) {
        const std::string out =
            alice("2.5a", std::string("cmd=cmd_set_friend&new_display=Bobby&new_email=") + c.typed);
        EXPECT_TRUE(has(out, "result success") && has(out, c.want)) << c.typed << "\n" << out;
    }
    const std::string out = alice("2.5a", "cmd=cmd_set_friend&new_display=X&new_email=nobody");
    EXPECT_TRUE(has(out, "Unknown user name (nobody)")) << out;
    // One entry for bob: each edit replaced the one before.
    const std::string list = lines("2.5a");
    // The first and the last position agree only if the text does not occur twice, so a second
    // entry for bob would fail here.
    EXPECT_EQ(list.find("f 1:3:"), list.rfind("f 1:3:")) << list;
}

TEST_F(FriendCmds, FriendsPageRowsAreEditedOnlyWhenChanged) {
    alice("2.5a", "cmd=u_friends_add&hid=1&uid=3&display=Bob");
    // Fields ending in _0 belong to the row announced by c_i_0. c_display_0 and c_email_0 hold the
    // values the page was built with, and the c_change_ fields added below hold what the user left
    // in the inputs.
    const std::string row = "cmd=cmd_delete_friends&c_i_0=0&c_hid_0=1&c_uid_0=3&c_display_0=Bob&c_email_0=bob";
    EXPECT_TRUE(has(alice("2.5a", row + "&c_change_display_0=Bob&c_change_email_0=bob"), "result success"));
    EXPECT_TRUE(has(lines("2.5a"), ":Bob:")) << lines("2.5a");
    alice("2.5a", row + "&c_change_display_0=Robert&c_change_email_0=bob&add_friend_name=admin");
    const std::string out = lines("2.5a");
    EXPECT_TRUE(has(out, "f 1:3:") && has(out, ":Robert:")) << out;
    EXPECT_TRUE(has(out, "f 1:1:") && has(out, ":admin:admin-localhost:")) << out;
    // The row still says Bob although the entry is now called Robert. It must be deleted all the
    // same, so the old display name must not decide which entry is meant.
    alice("2.5a", row + "&c_delete_0=on");
    EXPECT_FALSE(has(lines("2.5a"), "f 1:3:"));
}

TEST_F(FriendCmds, SearchPageAddsCountNewFriendsOnly) {
    const std::string form = "cmd=r_friends_add&c_i_0=0&c_hid_0=1&c_uid_0=3&c_display_0=Bob&c_uname_0=bob-localhost"
                             "&c_i_1=1&c_hid_1=1&c_uid_1=-3&c_display_1=Zed&c_email_1=zed%40example.com";
    std::string out = alice("2.5a", form);
    EXPECT_TRUE(has(out, "Added 2 new friends to friends list")) << out;
    // The same two rows again: both are friends by now, so the count is 0, yet the answer still
    // lists them.
    out = alice("2.5a", form);
    EXPECT_TRUE(has(out, "Added 0 new friends to friends list")) << out;
    EXPECT_TRUE(has(out, "f 1:3:") && has(out, ":zed@example.com:")) << out;
    // One is a friend, not "1 new friends".
    out = alice("2.5a", "cmd=r_friends_add&c_i_0=0&c_hid_0=1&c_uid_0=-3&c_display_0=Yan&c_email_0=yan%40example.com");
    EXPECT_TRUE(has(out, "Added 1 new friend to friends list")) << out;
}

// A new account joins the friends of the logged-in users who befriend every
// new user; each client hears of it by a "new_friend" notice: from 2.1h with
// the friend data (state and status among them), before that in the short form.
TEST_F(FriendCmds, NewFriendNoticeFollowsTheClientVersion) {
    const struct {
        const char* user;
        const char* version;
        // Four backslashes and a c in the source match \\c in the data, which stands for a colon.
        // The 4 is carol's uid, as she is created after the three users of SetUp.
        const char* notice; // as the update data shows it, colons escaped
    } cases[] = {
        {"admin", "2.1g", "\nxmsg new_friend 1\\\\c4\\\\c[^\\r\\n\\\\]+\r?\n"},
        {"bob", "2.1h", "\nxmsg new_friend 1\\\\c1\\\\c4\\\\c-?\\d+\\\\c[^\\r\\n\\\\]+\\\\c\\\\ccarol-localhost\r?\n"},
    };
    // Kept in the order of cases, so toks[i] belongs to cases[i] in the second loop.
    std::vector<std::string> toks;
    for (const auto& c : cases) {
        const std::string login =
            post_form(s, std::string("v1=") + c.version + "&r_login=1&user=" + c.user + "&pass=" + c.user);
        toks.push_back(session_token(login));
        ASSERT_FALSE(toks.back().empty()) << login;
        // The preference has to be set in both sessions before carol is created, because her
        // creation is what causes the notices.
        post_form(s, std::string("v1=") + c.version + "&tok=" + toks.back() +
                         "&cmd=login_check&set_user_pref_all_users_friends=true");
    }
    ASSERT_TRUE(make_users(s, {"carol"}));
    for (size_t i = 0; i < std::size(cases); i++) {
        const std::string data =
            post_form(s, std::string("v1=") + cases[i].version + "&tok=" + toks[i] + "&cmd=cmd_update_data");
        EXPECT_TRUE(std::regex_search(data, std::regex(cases[i].notice))) << cases[i].version << "\n" << data;
        // The search above would also succeed with a second notice present. The count makes sure
        // that a client gets one form and not both.
        EXPECT_EQ(clientpost::count(data, "xmsg new_friend"), 1u) << data;
    }
}

TEST_F(FriendCmds, HostCommandsNameUsersOfThisServer) {
    const std::string head = "cmd=host_cmd&host_id=1&host_cmd=";
    // This process knows no other host: the server refuses the asker.
    const std::string out = post_form(s, head + "get_uname&uname_or_uid=bob");
    // rfind with position 0 tests whether the answer starts with "0 ", the mark of a refused
    // asker.
    EXPECT_TRUE(out.rfind("0 ", 0) == 0) << out;
}

// ---- Two servers ----

class FriendCmdsRemote : public hosttest::ServerPair {
protected:
    // The domain is set before the servers start, so that b's users have addresses ending in
    // -peer, such as carol-peer.
    void SetUp() override {
        b.domain = "peer";
        start_pair();
    }
};

TEST_F(FriendCmdsRemote, AFriendOnAnotherServerIsNamedByThatServer) {
    std::string out = as(a, "2.5a", "alice", "cmd=cmd_set_friend&new_display=Carol&new_email=carol-peer");
    EXPECT_TRUE(has(out, "result success")) << out;
    // hid 2 is server b as a knows it, and uid 2 is carol's number on b. The uid means nothing
    // without its hid, since each server numbers its own users.
    EXPECT_TRUE(has(out, "hid 2\r\nuid 2\r\ndisplay Carol\r\n")) << out;
    EXPECT_TRUE(has(out, "username carol-peer\r\n")) << out;
    out = as(a, "2.5a", "alice", "cmd=cmd_set_friend&new_display=X&new_email=nobody-peer");
    EXPECT_TRUE(has(out, "Unknown user name (nobody-peer)")) << out;
    // B's answers as they stand.
    const std::string head = "cmd=host_cmd&host_id=1&host_cmd=get_uname&uname_or_uid=";
    EXPECT_EQ(post_form(b, head + "2"), "1 2 carol-peer\r\n");
    // The leading 1 stands even before "No such user": it says that the asker was accepted, not
    // that the user was found.
    EXPECT_EQ(post_form(b, head + "nobody"), "1 No such user\r\n");
}

TEST_F(FriendCmdsRemote, CertificatesComeFromTheUsersOwnServer) {
    std::string out = as(b, "2.5a", "carol", "cmd=set_my_certificate&cert=BEGIN%0Acarol+key%0AEND");
    EXPECT_TRUE(has(out, "result success")) << out;
    out = as(a, "2.5a", "alice", "cmd=get_certificate&uname=carol-peer");
    EXPECT_TRUE(has(out, "result success")) << out;
    // The certificate was sent with real line breaks (%0A). They come back as a backslash and an
    // n, which keeps the value on one line of an answer that has one field per line.
    EXPECT_TRUE(has(out, "cert BEGIN\\ncarol key\\nEND\r\n")) << out;
    // Unknown on B: an empty certificate; unknown here: a failure.
    out = as(a, "2.5a", "alice", "cmd=get_certificate&uname=nobody-peer");
    EXPECT_TRUE(has(out, "result success") && has(out, "cert \r\n")) << out;
    out = as(a, "2.5a", "alice", "cmd=get_certificate&uname=nobody");
    EXPECT_TRUE(has(out, "No such user")) << out;
    EXPECT_FALSE(has(out, "result success")) << out;
    EXPECT_EQ(post_form(b, "cmd=host_cmd&host_id=1&host_cmd=get_certificate&uname=2&ask_uid=2"),
              "1 2 BEGIN\\ncarol key\\nEND\r\n");
}

} // namespace
