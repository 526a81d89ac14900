// The main pages through a real kestrumsvr: the pop-up poll (one shared page
// while nothing is new, the news of one user only for that user), the top
// page and the subscribed groups with the page they leave chosen, the record
// of a login's address and client, and the small commands.
#include "chan.h"
#include "cmd_main.h"
#include "friends.h"
#include "server_store.h"
#include "tcplib.h"
#include "umsg.h"
#include "user_fixture.h"
#include "web.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string curl(const std::vector<std::string>& args) {
    std::vector<std::string> cmd = {"/usr/bin/curl", "-sS", "--max-time", "15"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    return ktest::run_program(cmd).out;
}

class MainPages : public ::testing::Test {
protected:
    ktest::ServerRun s;
    ktest::TempDir jars;
    std::string last_page; // the answer to the last login

    virtual std::string settings() { return ""; }
    void SetUp() override {
        std::filesystem::copy(std::filesystem::path(ktest::source_dir()) / "lang", s.dir.file("lang"),
                              std::filesystem::copy_options::recursive);
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", settings()));
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }

    // A browser login (with its cookies kept); the session token.
    std::string login(const std::string& name, const std::string& extra = "") {
        std::string jar = jars.file(name);
        std::string page = curl({"-c", jar, "-b", jar, "-d", "user=" + name + "&pass=" + name + "pw&r_login=1" + extra,
                                 s.url("/kestrum")});
        last_page = page;
        std::smatch m;
        if (!std::regex_search(page, m, std::regex("cmd=r_popup_sub&amp;tok=([0-9_]+)"))) {
            ADD_FAILURE() << "no session for " << name << ": " << page;
            return "";
        }
        return m[1];
    }
    // A request of the logged-in browser user.
    std::string get(const std::string& name, const std::string& tok, const std::string& query) {
        std::string jar = jars.file(name);
        return curl({"-c", jar, "-b", jar, s.url("/kestrum?tok=" + tok + "&" + query)});
    }
    // A change the page sends by POST.
    std::string send(const std::string& name, const std::string& tok, const std::string& form) {
        std::string jar = jars.file(name);
        return curl({"-c", jar, "-b", jar, "-d", "tok=" + tok + "&" + form, s.url("/kestrum")});
    }
    std::string poll(const std::string& name, const std::string& tok) { return get(name, tok, "cmd=r_popup_sub"); }
    std::string post(const std::string& body) { return serverstore::post(s, body); }
};

TEST_F(MainPages, PollWithNothingNewIsOneSharedPageAndNewsReachOnlyItsUser) {
    std::string a = login("alice");
    std::string b = login("bob", "&change_lang=Deutsch(German)");
    ASSERT_TRUE(has(last_page, "Neue Nachrichten")) << last_page; // bob's pages are German
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    std::string first = poll("alice", a);
    ASSERT_TRUE(has(first, "location.reload")) << first;
    // The shared page carries no session and nothing of the user's, in any language.
    EXPECT_FALSE(has(first, "tok=")) << first;
    EXPECT_FALSE(has(first, a.substr(0, a.rfind('_')))) << first;
    EXPECT_EQ(poll("bob", b), first);
    EXPECT_EQ(poll("alice", a), first);

    ASSERT_TRUE(has(post("v1=2.5a&auth_user=bob&auth_pass=bobpw&cmd=u_send_message&extra_display=alice&message=hi"),
                    "result success"));
    std::string news = poll("alice", a);
    EXPECT_TRUE(has(news, "?tok=" + a.substr(0, a.rfind('_')))) << news;
    EXPECT_TRUE(has(news, "&amp;cmd=cmd_messages&amp;no_set_read=true")) << news;
    EXPECT_EQ(poll("bob", b), first);
}

// The poll pops up what arrived unread during this login: a message of an
// earlier login, read in the list or not, does not come back at the next
// one, while a message arriving after it does.
TEST_F(MainPages, PollPopsUpOnlyMessagesOfTheCurrentLogin) {
    const std::string say =
        "v1=2.5a&auth_user=bob&auth_pass=bobpw&cmd=u_send_message&extra_display=alice&message=";
    std::string a = login("alice");
    ASSERT_FALSE(a.empty());
    ASSERT_TRUE(has(post(say + "read+in+the+list"), "result success"));
    ASSERT_TRUE(has(post(say + "left+unread"), "result success"));
    ASSERT_TRUE(has(poll("alice", a), "id=\"messages_ref\""));
    send("alice", a, "cmd=cmd_msg_set_read&mid=1");
    ASSERT_TRUE(has(poll("alice", a), "id=\"messages_ref\"")); // the second is still unread

    a = login("alice");
    ASSERT_FALSE(a.empty());
    for (int i = 0; i < 2; i++) {
        const std::string quiet = poll("alice", a);
        EXPECT_FALSE(has(quiet, "id=\"messages_ref\"")) << quiet;
        EXPECT_FALSE(has(quiet, "cmd=cmd_messages")) << quiet;
    }
    // Still unread in the list.
    EXPECT_TRUE(has(get("alice", a, "cmd=read_old_messages&type=1"), "left unread"));
    ASSERT_TRUE(has(post(say + "new+now"), "result success"));
    const std::string news = poll("alice", a);
    EXPECT_TRUE(has(news, "&amp;cmd=cmd_messages&amp;no_set_read=true")) << news;
    EXPECT_TRUE(has(get("alice", a, "cmd=cmd_messages&no_set_read=true"), "new now"));
}

TEST_F(MainPages, PollMarksAWaitingTalkRequestApartFromUnreadMessages) {
    std::string a = login("alice");
    ASSERT_FALSE(a.empty());
    ASSERT_TRUE(has(post("v1=2.5a&auth_user=bob&auth_pass=bobpw&cmd=u_send_message&extra_display=alice&message=hi"),
                    "result success"));
    std::string unread = poll("alice", a);
    ASSERT_TRUE(has(unread, "id=\"messages_ref\"")) << unread;
    EXPECT_FALSE(has(unread, "data-request=\"true\"")) << unread;

    const std::string asked = post("v1=2.6b&auth_user=bob&auth_pass=bobpw&cmd=u_talk&hid=1&uid=2");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(asked, m, std::regex("talk (\\d+):1:2:Alice"))) << asked;
    std::string waiting = poll("alice", a);
    EXPECT_TRUE(has(waiting, "data-request=\"true\"")) << waiting;
    EXPECT_TRUE(has(waiting, "&amp;cmd=cmd_messages&amp;no_set_read=true")) << waiting;
    // The message page answers with the request until it is answered.
    EXPECT_TRUE(has(get("alice", a, "cmd=cmd_messages&no_set_read=true"), "id=\"request\"")) << "talk_request.htm";

    send("alice", a, "cmd=cmd_request_accept&hid=1&tid=" + m[1].str());
    std::string after = poll("alice", a);
    EXPECT_TRUE(has(after, "id=\"messages_ref\"")) << after; // the message is still unread
    EXPECT_FALSE(has(after, "data-request=\"true\"")) << after;
}

TEST_F(MainPages, FriendChangeIsShownOnceThenTheSharedPageAgain) {
    serverstore::in_store(s, [] { user_friends_add(2, 1, 3, "bob", ""); });
    std::string a = login("alice");
    std::string quiet = poll("alice", a);
    ASSERT_FALSE(has(quiet, "friend_updates")) << quiet;
    login("bob");
    std::string news = poll("alice", a);
    EXPECT_TRUE(has(news, "id=\"friend_updates\"")) << news;
    EXPECT_TRUE(has(news, "FriendState(1,'3','Online');")) << news;
    EXPECT_EQ(poll("alice", a), quiet);
}

// The main frame keeps the frame names a page names for its parent frames;
// the user's later pages read them (none uses them yet, so pages of the test's).
TEST_F(MainPages, FrameNamesOfTheMainFrameReachTheUsersLaterPages) {
    ASSERT_TRUE(ktest::write_file(s.dir.file("tpl/frame_names.htm"),
                                  "<p id=\"dot\">||u_dot_top||</p>\n<p id=\"win\">||u_window_top||</p>\n"
                                  "<p id=\"name\">||u_main_window_name||</p>\n<p id=\"top\">||u_top||</p>\n"
                                  "<p id=\"is\">||u_is_main_window||</p>\n<p id=\"hide\">||hide_menu_and_friends||</p>\n"));
    const std::string poll_page = s.dir.file("tpl/popup_sub.htm");
    ASSERT_TRUE(ktest::write_file(poll_page, ktest::read_file(poll_page) + "<p id=\"poll_dot\">||u_dot_top||</p>\n"));
    const std::string none = "<p id=\"dot\"></p>\n<p id=\"win\"></p>\n<p id=\"name\"></p>\n<p id=\"top\"></p>\n"
                             "<p id=\"is\"></p>\n<p id=\"hide\"></p>\n";
    std::string a = login("alice");
    std::string b = login("bob");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const std::string long_name(60, 'n');
    get("alice", a, "cmd=cmd_main_frame&hide_menu_and_friends=1&override_dot_top=.parent&override_main_name=" +
                        long_name + "&override_check_main_window=opener.name%3D%3D%22k%22%3Cx");
    const std::string name49(49, 'n');
    EXPECT_EQ(get("alice", a, "cmd=cmd_friends&tpl_page=frame_names.htm"),
              "<p id=\"dot\">.parent</p>\n<p id=\"win\">window.parent</p>\n<p id=\"name\">" + name49 +
                  "</p>\n<p id=\"top\">\"" + name49 +
                  "\"</p>\n<p id=\"is\">opener.name==&quot;k&quot;&lt;x</p>\n<p id=\"hide\">true</p>\n");
    // The pop-up poll of a user with frame names is rendered for that user, not shared.
    EXPECT_TRUE(has(poll("bob", b), "<p id=\"poll_dot\"></p>"));
    EXPECT_TRUE(has(poll("alice", a), "<p id=\"poll_dot\">.parent</p>"));
    EXPECT_TRUE(has(poll("bob", b), "<p id=\"poll_dot\"></p>"));
    // The same page, prepared once, shows another user nothing of alice's.
    EXPECT_EQ(get("bob", b, "cmd=cmd_friends&tpl_page=frame_names.htm"), none);
    // A main frame without them forgets them.
    get("alice", a, "cmd=cmd_main_frame");
    EXPECT_EQ(get("alice", a, "cmd=cmd_friends&tpl_page=frame_names.htm"), none);
    EXPECT_TRUE(has(poll("alice", a), "<p id=\"poll_dot\"></p>"));
}

TEST_F(MainPages, TopPageShowsNewMessagesOnceAndGroupsPageSetsItBack) {
    serverstore::in_store(s, [] { EXPECT_TRUE(serverstore::store_message(2, 3, "bob", "alice", "unread one")); });
    const std::string as_alice = "auth_user=alice&auth_pass=alicepw&cmd=";
    std::string menu = post(as_alice + "quick_menu");
    EXPECT_TRUE(has(menu, "id=\"new_messages\"")) << menu;
    EXPECT_FALSE(has(menu, "id=\"new_user\"")) << menu; // no administrator
    std::string top = post(as_alice + "cmd_top");
    EXPECT_TRUE(has(top, "value=\"0\" selected")) << top;
    EXPECT_TRUE(has(top, "unread one")) << top;
    // Seen once: while the message page stays chosen, the received messages.
    top = post(as_alice + "cmd_main_window");
    EXPECT_TRUE(has(top, "value=\"3\" selected")) << top;
    std::string groups = post(as_alice + "cmd_list_groups");
    EXPECT_TRUE(has(groups, "id=\"no_groups\"")) << groups;
    EXPECT_TRUE(has(groups, "id=\"waiting\"")) << groups;
    // The groups page is chosen now.
    EXPECT_TRUE(has(post(as_alice + "cmd_top"), "id=\"no_groups\""));
}

TEST_F(MainPages, LoginRecordsTheAddressAndClientOfTheUser) {
    login("alice");
    std::string ip;
    int used = 0;
    serverstore::in_store(s, [&] {
        uinfo_hash_load();
        const uinfo* u = uinfo_find(1, 2, 0);
        ASSERT_NE(u, nullptr);
        ip = uinfo_gets(u, field_last_ip);
        used = uinfo_geti(u, field_last_used);
        uinfo_hash_free();
    });
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(used, web_type_encode(0, 0, 0)); // curl names no browser
}

TEST_F(MainPages, SmallCommandsAndTestPagesWithTestingOff) {
    std::string refused = curl({s.url("/kestrum?cmd=atest1&x=1")});
    EXPECT_TRUE(has(refused, "Must have testing enabled to call test functions")) << refused;
    EXPECT_FALSE(has(refused, "id=\"tc\"")) << refused;
    struct show_case {
        const char* name;
        bool shown;
    } cases[] = {{"close.htm", true},       {"blank.htm", true},         {"login.htm", true},
                 {"../kestrumsvr.ini", false}, {"test%2Fatest1.htm", false}, {"a%5Cb.htm", false}};
    for (const show_case& c : cases) {
        std::string page = curl({s.url(std::string("/kestrum?cmd=cmd_show&cmd_show=") + c.name)});
        EXPECT_EQ(has(page, "Invalid name ("), !c.shown) << c.name << ": " << page;
        if (c.shown) {
            EXPECT_FALSE(has(page, "Unable to read")) << c.name << ": " << page;
        }
    }
    // Any page by name is the page itself; the desktop client gets its own.
    EXPECT_TRUE(has(curl({s.url("/kestrum?cmd=cmd_show&cmd_show=login.htm")}), "name=\"user\"")) << "login.htm";
    for (const char* name : {"blank.htm", "close.htm"}) {
        const std::string reply = post(std::string("v1=2.5a&fake_client=true&cmd=cmd_show&cmd_show=") + name);
        EXPECT_TRUE(has(reply, "result success")) << name << ": " << reply;
        EXPECT_FALSE(has(reply, "Unable to read")) << name << ": " << reply;
    }
    std::string ping = post("cmd=ping");
    EXPECT_TRUE(has(ping, "OK")) << ping;
    EXPECT_EQ(post("auth_user=alice&auth_pass=alicepw&cmd=u_invite"), "");
}

class MainPagesTesting : public MainPages {
protected:
    std::string settings() override { return "testing true\n"; }
};

TEST_F(MainPagesTesting, TestPageCountsItsCallsAndEncodesItsValue) {
    std::string one = curl({s.url("/kestrum?cmd=atest1&x=%3Cb%3E")});
    std::string two = curl({s.url("/kestrum?cmd=atest1")});
    EXPECT_TRUE(has(one, "<p id=\"x\">&lt;b&gt;</p>")) << one;
    std::smatch m1, m2;
    ASSERT_TRUE(std::regex_search(one, m1, std::regex("id=\"tc\">([0-9]+)<"))) << one;
    ASSERT_TRUE(std::regex_search(two, m2, std::regex("id=\"tc\">([0-9]+)<"))) << two;
    EXPECT_EQ(std::stoi(m2[1]), std::stoi(m1[1]) + 1);
}

} // namespace

// ---- The client and address record, in the test process ----

namespace {

class ClientRecord : public UserDataTest {
protected:
    chan c{};
    int listener = -1, peer = -1, accepted = -1;
    void SetUp() override {
        UserDataTest::SetUp();
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(2, "alice", "Alice");
        c.socket = 0; // an address the channel cannot tell: "Unknown"
        c.head = chan_head_space(&c);
        cur_chan = &c;
        cur_hid = 1;
        cur_uid = 2;
        cur_inf = uinfo_find(1, 2, 0);
    }
    void TearDown() override {
        for (int fd : {accepted, peer, listener})
            if (fd >= 0) close(fd);
        reset_request();
        tcp_chan_gone(&c); // replies queued on it marked it for the wait loop
        chan_head_release(&c);
        UserDataTest::TearDown();
    }
    // The channel's peer becomes 127.0.0.1 over a real loopback connection.
    void loopback_peer() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n), 0);
        peer = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        accepted = accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        c.socket = accepted;
    }
    std::string store() { return ktest::read_file(dir.file("users.dat")); }
    std::string record() {
        const uinfo* u = uinfo_find(1, 2, 0);
        return std::string(uinfo_gets(u, field_last_ip)) + " " + std::to_string(uinfo_geti(u, field_last_used));
    }
};

TEST_F(ClientRecord, StoreIsWrittenOnlyWhenAddressOrClientChanged) {
    c.head->browser = 2;
    c.head->browser_version = 5;
    c.head->os = 3;
    const int firefox = web_type_encode(2, 5, 3);
    cmd_save_client_type_and_ip(&c, 0);
    EXPECT_EQ(record(), "Unknown " + std::to_string(firefox));
    EXPECT_EQ(cur_inf, uinfo_find(1, 2, 0)); // the current record is the stored one again
    EXPECT_EQ(c.uinfo, cur_inf);

    std::string written = store();
    cmd_save_client_type_and_ip(&c, 0); // the same login again
    cmd_save_client_type_and_ip(&c, 1); // a request of the session
    EXPECT_EQ(store(), written);

    loopback_peer();
    cmd_save_client_type_and_ip(&c, 1); // a request from a new address keeps the client
    EXPECT_EQ(record(), "127.0.0.1 " + std::to_string(firefox));
    c.head->browser = 3;
    cmd_save_client_type_and_ip(&c, 0); // another browser from the same address
    EXPECT_EQ(record(), "127.0.0.1 " + std::to_string(web_type_encode(3, 5, 3)));

    // A user of another host, or none: nothing is recorded.
    written = store();
    cur_inf = nullptr;
    cmd_save_client_type_and_ip(&c, 0);
    EXPECT_EQ(store(), written);
}

} // namespace
