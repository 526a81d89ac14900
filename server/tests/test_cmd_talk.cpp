// Talk commands: the member picked for a user-group talk (in process), and
// whole talks on real servers: requests, lines from browsers and the desktop
// client, listening, leaving with transcripts, and talks with a user of a
// second server.
#include "cmd_talk.h"

#include "talk.h"
#include "timer.h"
#include "ugroup.h"
#include "ugroup_rights.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_state.h"
#include "vars.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

#include "browser_driver.h"
#include "group_fixture.h"
#include "host_fixture.h"
#include "listen_peer.h"
#include "ugroup_make.h"

namespace {

// Plain substring search without patterns; checks on text with a varying number, such as a line's
// id, use std::regex_search instead.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- Picking a member of a user group ----

const user_state_link quiet_link = {
    [] { return 0; },
    [] { return 0; },
    [](chan*, const char*, const char*) { return 1; },
    [](int, int, int) {},
    [](int, int, int, int, int, const char*) {},
    [](int, int, int, int, const char*) {},
};

// The UMEMBER_ constants are bit positions, not masks, so bit(3) is 8. Passing one unshifted to
// umembers_set would set other rights than the one named.
constexpr int bit(int n) { return 1 << n; }

// admin (1) asks the support group of bob (3) and carol (4), both receiving
// and logged in; alice (2) is a member who does not receive.
class TalkPick : public UgroupUsersTest {
protected:
    // Stays 0 until SetUp has created the group; pick() reads it on each call.
    int ugid = 0;
    void SetUp() override {
        UgroupUsersTest::SetUp();
        // The functions of quiet_link do nothing and return constants, so state changes of the
        // three users reach no real connection. The link goes in before anyone is logged in.
        user_state_set_link(&quiet_link);
        ugroup* g = ugroup_create(1, "support", 1);
        ASSERT_NE(g, nullptr);
        ugid = g->ugid;
        // umembers_set takes the address of this pointer, so the head of the list may change with
        // each call. The test owns the list and frees it once it is saved.
        umember* list = ugroup_members_get(ugid);
        umembers_set(ugid, &list, 1, 2, "Alice", bit(UMEMBER_CAN_SEE), 0);
        umembers_set(ugid, &list, 1, 3, "Bob", bit(UMEMBER_RECEIVE) | bit(UMEMBER_CAN_SEE), 0);
        umembers_set(ugid, &list, 1, 4, "Carol", bit(UMEMBER_RECEIVE) | bit(UMEMBER_CAN_SEE), 0);
        umembers_clear_changed(list);
        ASSERT_EQ(umembers_save(ugid, list), 1);
        umember_list_free(list);
        // Alice is logged in like the other two, so when she is passed over the cause is her
        // lacking receive bit and not her being away.
        for (int uid : {2, 3, 4}) ASSERT_NE(user_login_complete(uinfo_find(1, uid, 0), "", 0, ""), nullptr);
    }
    // The link is reset last: whatever the freeing of talks, users and states may still report
    // meets the functions of quiet_link.
    void TearDown() override {
        talk_free_all();
        user_exit();
        user_state_free();
        user_prefs_free();
        user_pref_cache_clear();
        user_state_set_link(nullptr);
        UgroupUsersTest::TearDown();
    }
    // User 1 of host 1 does the asking, under the name Admin. The result is the uid of the member
    // chosen or -1 when nobody can be asked; with test_only it is a plain 1 for "somebody is
    // there".
    int pick(int pick_first = 0, int test_only = 0) {
        return cmd_talk_pick_user_group_member(1, 1, "Admin", ugid, pick_first, test_only);
    }
};

// Which of the two comes first is left open, so the test reads the first answer and derives the
// rest from it: after 3 it wants 4, 3, 4, and after 4 it wants 3, 4, 3.
TEST_F(TalkPick, RoundRobinAlternatesBetweenTheMembersThere) {
    const int first = pick();
    ASSERT_TRUE(first == 3 || first == 4) << first;
    const int second = pick();
    EXPECT_EQ(second, first == 3 ? 4 : 3);
    EXPECT_EQ(pick(), first);
    EXPECT_EQ(pick(), second);
    // If the round began with 4, the last pick was 3 and the round would go on with 4; the 3
    // wanted here then comes from pick_first alone.
    EXPECT_EQ(pick(1), 3) << "pick-first takes the first in list order";
    // This 1 is not a uid: admin, user 1, is no member of the group.
    EXPECT_EQ(pick(0, 1), 1) << "test-only tells that one is there";
}

TEST_F(TalkPick, OnlyMembersWhoMayBeAskedAreCandidates) {
    user_state_set(1, 3, USER_STATE_IDLE);
    // Three calls are more than the group has receivers, so a rotation that still counted bob
    // would come to him.
    for (int i = 0; i < 3; i++) EXPECT_EQ(pick(), 4) << "an idle member is passed over";
    // Carol was the last candidate. With this preference off nobody is left, and both the real
    // pick and the test-only one have to answer -1.
    user_value_set(4, "use_instant_messages", "false");
    EXPECT_EQ(pick(), -1);
    EXPECT_EQ(pick(0, 1), -1);
    EXPECT_EQ(cmd_talk_pick_user_group_member(1, 1, "Admin", ugid + 50, 0, 0), -1) << "no such group";
}

// ---- Whole talks on a real server ----

struct login_rec {
    // Sent as tok= with each request to say who makes it.
    std::string tok;
    // Read out of the token by login(); 0 means that the token did not have the expected form.
    int uid = 0;
};

// Runs each test against a server of its own with alice and bob logged in. Requests are form
// posts, and the v1= field decides how they are answered: as_client() sends it and gets the
// desktop client's text lines, as_browser() leaves it out and gets pages.
class TalkServer : public GroupServerTest {
protected:
    login_rec alice, bob;
    void SetUp() override {
        start();
        alice = login("alice");
        bob = login("bob");
        // A failed login leaves uid 0, and every later request would then fail for a reason hard
        // to trace.
        ASSERT_GT(alice.uid, 0);
        ASSERT_GT(bob.uid, 0);
    }
    // A token starts with the home server's id and the user's id, so "1_3_..." gives uid 3. A
    // token of another form leaves uid at 0 instead of throwing.
    login_rec login(const std::string& user) {
        login_rec r{token(user), 0};
        std::smatch m;
        if (std::regex_search(r.tok, m, std::regex("^\\d+_(\\d+)_"))) r.uid = std::stoi(m[1].str());
        return r;
    }
    std::string as_client(const login_rec& u, const std::string& form) {
        return post("v1=2.6b&tok=" + u.tok + "&" + form);
    }
    std::string as_browser(const login_rec& u, const std::string& form) { return post("tok=" + u.tok + "&" + form); }
    // alice starts a talk with bob from the desktop client; its id.
    int start_talk(const std::string& more = "") {
        // The text in more is appended as it stands, so it has to start with "&" and be
        // form-encoded already. The answer wanted looks like "talk 12:1:3:Bob": talk id, host id,
        // user id and name.
        const std::string out = as_client(alice, "cmd=u_talk&hid=1&uid=" + std::to_string(bob.uid) + more);
        std::smatch m;
        EXPECT_TRUE(std::regex_search(out, m, std::regex("talk (\\d+):1:(\\d+):Bob"))) << out;
        // After a failed search m is empty, and 0 is returned. The failed EXPECT above does not
        // end the test, so a test that cannot go on without a talk has to check the id.
        return m.size() > 1 ? std::stoi(m[1].str()) : 0;
    }
    std::string data(const login_rec& u, int tid) {
        return as_client(u, "cmd=cmd_talk_data&tid=" + std::to_string(tid));
    }
    // The text is not encoded here: callers pass "hello+bob" or "ping%3A1". Any value of how other
    // than "client" sends the line as a browser.
    std::string say(const login_rec& u, int tid, const std::string& how, int this_id, const std::string& text) {
        const std::string form = "cmd=cmd_talk_say&no_data_response=1&tid=" + std::to_string(tid) +
                                 "&this_id=" + std::to_string(this_id) + "&message=" + text;
        return how == "client" ? as_client(u, form) : as_browser(u, form);
    }
};

TEST_F(TalkServer, RequestAcceptLinesBothWaysAndTranscriptsOnLeaving) {
    const int tid = start_talk();
    ASSERT_GT(tid, 0);
    EXPECT_TRUE(has(as_client(bob, "cmd=cmd_request_accept&hid=1&tid=" + std::to_string(tid)), "result success"));
    EXPECT_TRUE(has(say(alice, tid, "client", 1, "hello+bob"), "result success"));
    EXPECT_TRUE(has(say(bob, tid, "client", 1, "hi+alice"), "result success"));
    // Both lines are read from bob's side, where alice's line is marked "him" and his own "me";
    // the same talk read by alice has the marks the other way round.
    const std::string seen = data(bob, tid);
    EXPECT_TRUE(std::regex_search(seen, std::regex("\nhim \\d+:hello bob\r?\n"))) << seen;
    EXPECT_TRUE(std::regex_search(seen, std::regex("\nme \\d+:hi alice\r?\n"))) << seen;
    EXPECT_TRUE(has(seen, "him_display Alice")) << seen;
    // Alice leaves first, and bob must still be able to leave and get his transcript afterwards.
    // The talk therefore has to outlive the first leave and end with the second.
    for (const login_rec* u : {&alice, &bob}) {
        const std::string left = as_client(*u, "cmd=cmd_talk_leave&hid=1&tid=" + std::to_string(tid));
        EXPECT_TRUE(has(left, "A talk transcript has been automatically saved")) << left;
        const std::string msgs = as_client(*u, "cmd=cmd_all_messages&mid_from=1");
        EXPECT_TRUE(has(msgs, "Transcript of private conversation between Alice and Bob")) << msgs;
    }
    EXPECT_TRUE(has(data(alice, tid), "That talk session doesn't exist anymore")) << "both gone: the talk ended";
}

TEST_F(TalkServer, BrowsersSayTheLineAfterTheirPageIdTheClientItsOwnId) {
    // A line id below the side's last one is a late repeat and dropped.
    const struct {
        const char *first, *second;
        // Traced with the id 4 that each case sends: a browser's 4 counts as 5, so a client's 4
        // after it is below the last id and dropped. A client's 4 after a client's 4 is equal, not
        // below, and kept. A browser's 4 after a client's 4 counts as 5 and is kept.
        bool second_kept;
    } cases[] = {{"browser", "client", false}, {"client", "client", true}, {"client", "browser", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.first) + " then " + k.second);
        // Each case needs a new talk, since the last line id of the case before would otherwise
        // decide about its lines.
        const int tid = start_talk();
        say(alice, tid, k.first, 4, "one");
        say(alice, tid, k.second, 4, "two");
        const std::string out = data(alice, tid);
        // The 0 is the line's place among alice's lines in the talk, not the this_id of 4 that was
        // sent.
        EXPECT_TRUE(has(out, "me 0:one")) << out;
        EXPECT_EQ(has(out, "me 1:two"), k.second_kept) << out;
    }
}

TEST_F(TalkServer, LinesAreCutAndGreetingsAreNoticesWithTheName) {
    // The first message is alice's own opening line; the other one is shown as coming from bob's
    // side. Both appearances of -NAME- in it have to be replaced with the name of the user asked.
    const int tid = start_talk("&talk_first_message=hello&talk_other_first_message=Hi+-NAME-%2C+I+am+-NAME-");
    say(alice, tid, "client", 1, std::string(1500, 'x'));
    const std::string out = data(alice, tid);
    EXPECT_TRUE(has(out, "me 0:hello\n")) << out;
    // Of 1500 characters 999 are kept. The newline in the text looked for is what proves the cut:
    // without it, a line kept at full length would match too.
    EXPECT_TRUE(has(out, "me 1:" + std::string(999, 'x') + "\n")) << out;
    EXPECT_TRUE(has(out, "him 1:[Hi Bob, I am Bob]\n")) << out;
    // On the other side the greeting is a notice, never a line bob said.
    const std::string his = data(bob, tid);
    // Bob reads the talk from his own side, so the greeting is under "me" for him; the square
    // brackets are what tells a notice from a line somebody typed.
    EXPECT_TRUE(std::regex_search(his, std::regex("\nme \\d+:\\[Hi Bob, I am Bob\\]"))) << his;
}

TEST_F(TalkServer, PagesListeningAndRefusals) {
    const int tid = start_talk();
    const std::string t = std::to_string(tid);
    EXPECT_TRUE(has(as_browser(alice, "cmd=cmd_talk_listen&tid=" + t), "Must be a halvex client to talk_listen"));
    // Without halvex_listen=true in the form, the client's listen request is answered with the
    // talk data and ends; the test of pushed lines sends that field to keep the connection open.
    EXPECT_TRUE(has(as_client(alice, "cmd=cmd_talk_listen&tid=" + t), "him_display Bob"));
    const std::string frame = as_browser(alice, "cmd=cmd_talk&tid=" + t);
    // The address stands inside an HTML attribute, hence "&amp;" between its fields.
    EXPECT_TRUE(has(frame, "cmd=cmd_talk_refresh&amp;talk_from_him=0&amp;hid=1&amp;tid=" + t)) << frame;
    const std::string me = as_browser(alice, "cmd=cmd_talk_say&tid=" + t + "&this_id=0&message=%3Cb%3Ebold%3C%2Fb%3E");
    EXPECT_TRUE(has(me, "&lt;b&gt;bold&lt;/b&gt;")) << me;
    // The page sent this_id 0 and gets 1 back in its form, so the next line typed there carries a
    // new id.
    EXPECT_TRUE(has(me, "name=\"this_id\" value=\"1\"")) << me;
    // Bob's page says that it has seen 0 lines of the other side. The answer has to hold alice's
    // line and name 1 as the count to send with the next poll.
    const std::string poll = as_browser(bob, "cmd=cmd_talk_refresh&talk_from_him=0&hid=1&tid=" + t);
    EXPECT_TRUE(has(poll, "&lt;b&gt;bold&lt;/b&gt;")) << poll;
    EXPECT_FALSE(has(poll, "<b>bold")) << poll;
    EXPECT_TRUE(has(poll, "talk_from_him=1")) << poll;

    const std::string nothing = as_client(alice, "cmd=cmd_talk_data&tid=999999");
    EXPECT_TRUE(has(nothing, "That talk session doesn't exist anymore. The server has probably been restarted"));
    // The administrator has no part in this talk, in contrast to dave below, who has none either
    // and is refused.
    login_rec admin = login("admin");
    EXPECT_TRUE(has(as_client(admin, "cmd=cmd_talk_me&tid=" + t), "result success")) << "administrators may look";
    ASSERT_TRUE(make_users(s, {"dave"}, "pw"));
    login_rec dave = login("dave");
    EXPECT_TRUE(has(as_client(dave, "cmd=cmd_talk_data&tid=" + t), "You aren't allowed to see that talk session"));
    // An id 40 above that of the newest user belongs to nobody.
    EXPECT_TRUE(has(as_client(alice, "cmd=u_talk&hid=1&uid=" + std::to_string(dave.uid + 40)),
                    "Talk request failed - "));
}

TEST_F(TalkServer, ListeningClientsGetRequestsLinesAndTypingPushed) {
    using namespace std::chrono_literals;
    // drain() takes in what has arrived so far and got() is searched as a whole, so a push that
    // came in several pieces, or before the wait began, is found too. The wait gives up after ten
    // seconds.
    const auto arrives = [](nettest::Client& c, const std::string& text) {
        return ktest::wait_until([&] { c.drain(); return has(c.got(), text); }, 10s);
    };
    // bob's update channel takes the request at once.
    auto updates = keep_open_post(s.port, "v1=2.6b&tok=" + bob.tok + "&cmd=cmd_updates");
    // The start of the answer shows that the server has taken the channel on. Starting the talk
    // before that could let the request go by unpushed.
    ASSERT_TRUE(arrives(*updates, "result ")) << updates->got();
    const int tid = start_talk();
    const std::string t = std::to_string(tid), a = std::to_string(alice.uid);
    EXPECT_TRUE(arrives(*updates, "TYPE talk 1:" + a + ":" + t + ":Alice\r\n")) << updates->got();
    EXPECT_FALSE(has(updates->got(), "HOST_DATA")) << "the requester is this server's";

    auto held = keep_open_post(s.port, "v1=2.6b&halvex_listen=true&tok=" + bob.tok + "&cmd=cmd_talk_listen&tid=" + t);
    ASSERT_TRUE(arrives(*held, "him_next")) << "registered, with the talk data first: " << held->got();
    // The text decodes to "ping:1". Colons separate fields in the client's lines, so the colon is
    // expected back as \c.
    say(alice, tid, "client", 1, "ping%3A1");
    EXPECT_TRUE(arrives(*held, "TYPE talk 1:" + t + ":0:1:" + a + "\r\nDATA ping\\c1\r\n")) << held->got();
    // Text still being typed is pushed as "stalk" with -1 where a line that was said has its
    // number, so the client can tell a draft from a line.
    as_client(alice, "cmd=cmd_talk_saying&tid=" + t + "&this_id=2&message=typ");
    EXPECT_TRUE(arrives(*held, "TYPE stalk 1:" + t + ":-1:1:" + a + "\r\nDATA typ\r\n")) << held->got();
}

TEST_F(TalkServer, AUserGroupTalkGoesToAMemberOfThisServer) {
    // ugid=0 asks for a new group, and the answer names the id given, 1 on this fresh server. The
    // member entry is made of host id, user id, a row of flag digits and the name.
    const std::string made = post("v1=2.5a&auth_user=admin&auth_pass=adminpw&cmd=cmd_ugroup_save_admin&ugid=0"
                                  "&ugroup_name=desk&mv_1=1:" + std::to_string(bob.uid) + ":011110000:Bob");
    ASSERT_TRUE(has(made, "message 1")) << made;
    // The form's host id names no server: the member picked is this server's user.
    const std::string out = as_client(alice, "cmd=u_talk&hid=7&ugid=1");
    EXPECT_TRUE(std::regex_search(out, std::regex("talk \\d+:1:" + std::to_string(bob.uid) + ":Bob"))) << out;
    EXPECT_TRUE(has(as_client(alice, "cmd=u_talk&ugid=2"), "User group 2 does not exist"));
}

TEST_F(TalkServer, ALineIsTextInTheBrowsersTalkWindow) {
    // Without a usable browser the test fails and says what is lacking; it is not skipped.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    const int tid = start_talk();
    say(bob, tid, "client", 1, "%3Cimg+src%3Dx+onerror%3Dalert(1)%3E");
    // Alice opens the talk page and the script looks into the frame with the other side's lines.
    // It counts two things: text lines that equal the markup bob sent, and image elements. The
    // talk id is handed over as an argument and read as sys.argv[3].
    const auto run = browser::run(R"(
tok = login("alice", "alicepw")
d.get(base + "/kestrum?tok=" + tok + "&cmd=cmd_talk&tid=" + sys.argv[3])
d.switch_to.frame("t_him")
said = d.find_element(By.ID, "him_said")
print("lines %d" % said.text.splitlines().count("<img src=x onerror=alert(1)>"))
print("images %d" % count_now(By.CSS_SELECTOR, "#him_said img"))
d.quit()
)",
                                  s.url(""), {std::to_string(tid)});
    // An image element here would mean that the browser had taken bob's line as markup.
    EXPECT_EQ(browser::finding(run.out, "images"), "0") << run.out;
    EXPECT_EQ(browser::finding(run.out, "lines"), "1") << "shown as text: " << run.out;
}

TEST_F(TalkServer, DeclineTellsTheRequester) {
    const int tid = start_talk();
    const std::string t = std::to_string(tid);
    EXPECT_TRUE(has(as_browser(bob, "cmd=cmd_request_decline&hid=1&tid=" + t), "<html")) << "browsers: closing page";
    // The talk is still there for alice after the refusal, with the notice among its lines.
    EXPECT_TRUE(has(data(alice, tid), "[Bob has declined your talk request]"));
}

TEST_F(TalkServer, GuestTalkPageEncodesItsValues) {
    // This post carries no token, as the page is meant for visitors without a login. Each field
    // tries another place in the page: a link target, running text, a quoted attribute value and
    // the title.
    const std::string out =
        post("cmd_guest_talk=" + std::to_string(bob.uid) +
             "&secondary_link=javascript%3Aalert(1)&online_msg=%3Cscript%3Ex%3C%2Fscript%3E&initial_message=%22%3E%3Cb%3E"
             "&title_message=Help+%26+more");
    // The javascript link has to be absent altogether. Encoding would not do, since a link with
    // that scheme works without any special characters.
    EXPECT_FALSE(has(out, "javascript:alert")) << out;
    EXPECT_FALSE(has(out, "<script>x")) << out;
    EXPECT_FALSE(has(out, "\"><b>")) << out;
    EXPECT_TRUE(has(out, "Help &amp; more")) << out;
    EXPECT_TRUE(has(post("cmd_guest_talk=" + std::to_string(bob.uid) + "&offline_msg=Back+%3Cb%3Esoon%3C%2Fb%3E"),
                    "Back &lt;b&gt;soon&lt;/b&gt;"));
    // The counterpart to the javascript link: an https address is kept and becomes the link's
    // target.
    const std::string linked = post("cmd_guest_talk=" + std::to_string(bob.uid) + "&secondary_link=https%3A%2F%2Fa.example%2F");
    EXPECT_TRUE(has(linked, "href=\"https://a.example/\"")) << linked;
}

// ---- A talk with a user of a second server ----

class TalkPair : public hosttest::ServerPair {
protected:
    // Takes the server as an argument because each test here talks to two. curl gives up after 15
    // seconds, so a server that does not answer cannot hang the test.
    std::string post(ktest::ServerRun& s, const std::string& body) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                                   s.url("/kestrum")})
            .out;
    }
    // Every user's stored preferences.
    static std::string prefs_of(ktest::ServerRun& s) {
        // A directory walk comes in no fixed order. The set sorts the paths, so two snapshots
        // differ only when a file's path or content does.
        std::set<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.file("users")))
            if (e.is_regular_file() && e.path().filename() == "info.dat") files.insert(e.path().string());
        std::string all;
        for (const auto& f : files) all += f + "\n" + ktest::read_file(f);
        return all;
    }
    // The password equals the user name. The token is the fifth colon-separated field of the
    // user_data line; the pattern shuts out line ends so that the match cannot run into the next
    // line. The result is empty when the login gave no such line.
    std::string token(ktest::ServerRun& s, const std::string& user) {
        std::string login = post(s, "r_login=1&user=" + user + "&pass=" + user + "&v1=2.6b");
        std::smatch m;
        std::regex_search(login, m, std::regex("user_data [^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:([^:\\r\\n]+):"));
        return m.size() > 1 ? m[1].str() : "";
    }
};

TEST_F(TalkPair, TalkWithAUserOfAnotherServer) {
    start_pair();
    const std::string ta = token(a, "alice"), td = token(b, "dora");
    ASSERT_FALSE(ta.empty());
    ASSERT_FALSE(td.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(td, m, std::regex("^2_(\\d+)_")));
    // m refers into the string searched and is used again for the next search, so the id is copied
    // out first.
    const std::string dora_uid = m[1].str();
    const std::string out = post(a, "v1=2.6b&tok=" + ta + "&cmd=u_talk&hid=2&uid=" + dora_uid +
                                        "&talk_other_first_message=Hello+-NAME-");
    ASSERT_TRUE(std::regex_search(out, m, std::regex("talk (\\d+):2:" + dora_uid + ":Dora"))) << out;
    const std::string tid = m[1].str();
    const std::string seen = post(a, "v1=2.6b&tok=" + ta + "&cmd=cmd_talk_data&tid=" + tid);
    EXPECT_TRUE(has(seen, ":[Hello -NAME-]")) << "another server's user keeps the placeholder: " << seen;

    // dora, whose home is the other server, polls the talk here: she has no preferences here.
    const std::string before = post(a, "v1=2.6b&tok=" + td + "&cmd=cmd_talk_data&tid=" + tid);
    EXPECT_TRUE(has(before, "him_display Alice")) << before;
    // Snapshot for the two comparisons below: dora's refresh must leave it unchanged, alice's must
    // not.
    const std::string prefs_before = prefs_of(a);
    const std::string poll = post(a, "tok=" + td + "&cmd=cmd_talk_refresh&talk_from_him=0&talk_show_typing=false&tid=" + tid);
    EXPECT_TRUE(has(poll, "talk_from_him=")) << poll;
    EXPECT_EQ(prefs_of(a), prefs_before) << "no local user's preference changed";
    // Same form as dora's with another token. It shows that the setting sent really is stored for
    // a local user; otherwise the equality above would prove nothing.
    post(a, "tok=" + ta + "&cmd=cmd_talk_refresh&talk_from_him=0&talk_show_typing=false&tid=" + tid);
    EXPECT_NE(prefs_of(a), prefs_before) << "alice's own refresh stores hers";

    // Her server tells that she turned the talk down and left.
    const std::string host = "cmd=host_cmd&host_id=2&tid=" + tid + "&uid=" + dora_uid + "&host_cmd=";
    EXPECT_EQ(post(a, host + "talk_decline"), "1 ok\r\n");
    EXPECT_EQ(post(a, host + "talk_leave"), "1 ok\r\n");
    const std::string after = post(a, "v1=2.6b&tok=" + ta + "&cmd=cmd_talk_data&tid=" + tid);
    EXPECT_TRUE(has(after, "[Dora has declined your talk request]")) << after;
    EXPECT_TRUE(has(after, "[Dora has left]")) << after;

    // For a single user the host id counts, unlike in the user-group talk: host 7 is unknown and
    // the request is refused.
    const std::string unknown = post(a, "v1=2.6b&tok=" + ta + "&cmd=u_talk&hid=7&uid=2");
    EXPECT_TRUE(has(unknown, "Could not talk to user - ")) << unknown;
    EXPECT_TRUE(has(unknown, "No such host")) << unknown;
}

} // namespace
