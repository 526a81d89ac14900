// Message pushes through a real kestrumsvr: bob's desktop client holds its
// login connection open as the update channel, alice sends, and the block
// that arrives on it follows the client's version.
#include "lib_encode.h"
#include "lib_time.h"
#include "net_fixture.h"
#include "server_store.h"
#include "umsg.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Push : public ::testing::Test {
protected:
    ktest::ServerRun s;

    void SetUp() override { ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw")); }
    void TearDown() override { s.stop(); }

    std::string post(const std::string& body) { return serverstore::post(s, body); }
    std::string send(const std::string& user, const std::string& form) {
        return post("auth_user=" + user + "&auth_pass=" + user + "pw&cmd=u_send_message&" + form);
    }
    // bob's desktop client of that version logged in with its listen flag: the
    // connection stays open after the login data as his update channel.
    std::unique_ptr<nettest::Client> hold(const std::string& version, const std::string& more = "") {
        auto c = std::make_unique<nettest::Client>(s.port);
        const std::string body = "v1=" + version + "&halvex_listen=true&r_login=1&user=bob&pass=bobpw" + more;
        c->send_text("POST /kestrum HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_TRUE(ktest::wait_until([&] { c->drain(); return has(c->got(), "my_uid 3"); }, 10s)) << c->got();
        return c;
    }
    // What arrives after the login data once it holds `until`; empty when nothing does.
    static std::string pushed(nettest::Client& c, const std::string& until) {
        const size_t from = c.got().find("my_uid 3");
        bool ok = ktest::wait_until(
            [&] {
                c.drain();
                return c.got().find(until, from) != std::string::npos;
            },
            10s);
        return ok ? c.got().substr(from) : "";
    }
    // bob's store from this process: the message's read flag and the unread counters.
    struct seen {
        int read = -1, unread = -1, unread_online = -1;
    };
    seen bob(int mid) {
        seen out;
        serverstore::in_store(s, [&] {
            if (umsg* m = umsg_read(3, mid)) {
                out.read = m->is_read;
                umsg_free(m);
            }
            umsg_summary sum{};
            if (umsg_read_summary(3, &sum)) {
                out.unread = sum.num_unread;
                out.unread_online = sum.num_unread_online;
            }
        });
        return out;
    }
};

TEST_F(Push, BlockFollowsTheClientVersion) {
    struct {
        const char* version;
        std::vector<std::string> present, absent;
        int read; // the oldest client shows the message as read
    } cases[] = {
        {"1.1r",
         {"MivraMessage: true\r\n", "TYPE msg2\r\nMSG2 1:0:0:1:2:Alice:", "DATA hello 1.1r\n"},
         {"TYPE msg "},
         0},
        {"1.0d",
         {"TYPE msg 2:1:2:Alice\r\n", "DATA hello 1.0d\r\n", "TIMES ", "TO 0:bob\r\n"},
         {"TYPE msg2", "ATTACH "},
         0},
        {"0.4f", {"TYPE msg 3:1:2:Alice\r\n", "DATA hello 0.4f\r\n", "TO bob\r\n"}, {"TO 0:"}, 1},
    };
    int unread = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        auto held = hold(k.version);
        std::string answer = send("alice", std::string("extra_display=bob&message=hello ") + k.version);
        EXPECT_TRUE(has(answer, "Sent to online user")) << answer;
        std::string p = pushed(*held, std::string("hello ") + k.version);
        for (const std::string& want : k.present) EXPECT_TRUE(has(p, want)) << want << "\n" << p;
        for (const std::string& not_want : k.absent) EXPECT_FALSE(has(p, not_want)) << not_want << "\n" << p;
        // The read push lowers the counters exactly once. Each hold is a new
        // login, which starts the count of what arrived unread during it.
        if (!k.read) unread++;
        const int online = k.read ? 0 : 1;
        const int mid = static_cast<int>(&k - cases) + 1;
        // The summary file is written behind, within about a second.
        ktest::wait_until([&] { seen b = bob(mid); return b.unread == unread && b.unread_online == online; }, 5s);
        seen b = bob(mid);
        EXPECT_EQ(b.read, k.read);
        EXPECT_EQ(b.unread, unread);
        EXPECT_EQ(b.unread_online, online);
    }
}

TEST_F(Push, DraftsReachOnlyClientsFrom10d) {
    // Clients before 1.0d have no folders: bob's own draft is not pushed to them.
    struct {
        const char* version;
        bool draft_pushed;
    } cases[] = {{"0.4f", false}, {"1.0d", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        auto held = hold(k.version);
        std::string draft = std::string("draft ") + k.version;
        send("bob", "save_draft=1&extra_display=alice&message=" + draft);
        send("alice", std::string("extra_display=bob&message=after ") + k.version);
        std::string p = pushed(*held, std::string("after ") + k.version);
        ASSERT_FALSE(p.empty()) << held->got();
        EXPECT_EQ(has(p, "DATA " + draft), k.draft_pushed) << p;
        if (k.draft_pushed) {
            EXPECT_TRUE(has(p, "TO 3:")) << p;
        }
    }
}

TEST_F(Push, LineFormNamesTheFirstAttachment) {
    auto held = hold("1.0d");
    const std::string file = s.dir.file("upload.txt");
    ktest::write_file(file, "abc");
    ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-F", "auth_user=alice", "-F", "auth_pass=alicepw", "-F",
                        "cmd=u_send_message", "-F", "extra_display=bob", "-F", "message=with file", "-F",
                        "attach=@" + file + ";filename=a:b.txt", s.url("/kestrum")});
    std::string p = pushed(*held, "TO 0:");
    EXPECT_TRUE(has(p, "DATA with file\r\nATTACH a\\cb.txt\r\nTIME ")) << p;
}

TEST_F(Push, TimesFollowTheRecipientsClock) {
    // bob's clock is two hours ahead of the server's: his login tells it.
    const int64_t ahead = time(nullptr) + 7200;
    struct tm his{};
    const time_t t = static_cast<time_t>(ahead);
    localtime_r(&t, &his);
    auto held = hold("1.0d", "&u_day=" + std::to_string(his.tm_mday) + "&u_hour=" + std::to_string(his.tm_hour) +
                                 "&u_min=" + std::to_string(his.tm_min) + "&u_sec=" + std::to_string(his.tm_sec));
    send("alice", "extra_display=bob&message=clock");
    std::string p = pushed(*held, "TO 0:");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(p, m, std::regex("TIME (.*)\r\nDATE .*\r\nTIMES (\\d+):"))) << p;
    const int64_t sent = std::stoll(m[2]);
    // His offset is two hours give or take the seconds the login took.
    bool matches = false;
    for (int off : {7195, 7200, 7205}) {
        lib_set_time_offset(off);
        matches = matches || m[1] == lib_string_encode(lib_time_string(sent));
        lib_revert_time_offset();
    }
    EXPECT_TRUE(matches) << p;
    lib_set_time_offset(0);
    EXPECT_NE(m[1], lib_string_encode(lib_time_string(sent))) << p;
    lib_revert_time_offset();
}

TEST_F(Push, BrowserLoginIsOnlineWithoutPush) {
    EXPECT_TRUE(has(send("alice", "extra_display=bob&message=before"), "Sent to offline user"));
    std::string login = post("r_login=1&user=bob&pass=bobpw");
    ASSERT_TRUE(has(login, "tok=")) << login;
    EXPECT_TRUE(has(send("alice", "extra_display=bob&message=now"), "Sent to online user"));
    seen b = bob(2);
    EXPECT_EQ(b.read, 0);
    EXPECT_EQ(b.unread, 2);
}

} // namespace
