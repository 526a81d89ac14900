// The desktop client's update channel (a held request, or its own port on a
// busy server) and the status message, through a real kestrumsvr.
#include "bare_chan.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_updates.h"
#include "listen_peer.h"
#include "net_fixture.h"
#include "server_store.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>

using namespace std::chrono_literals;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Starts a server with three accounts, signs bob in as a desktop client and keeps his token. Tests
// then play both sides: send() posts as alice with her password, while request() opens connections
// for bob that stay open for pushes. Passwords are the user name plus "pw", hence bobpw and
// alicepw.
class Updates : public ::testing::Test {
protected:
    ktest::ServerRun s;
    ListenPeer peer{77};
    // Bob's session token, filled in by SetUp and put into each request(), so the connections of
    // one test share one login.
    std::string tok;

    // Extra server settings for a derived fixture. SetUp reads them rather than a constructor, so
    // the override is the one that runs.
    virtual std::string settings() { return ""; }
    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", settings()));
        const std::string login = serverstore::post(s, "v1=2.5a&r_login=1&user=bob&pass=bobpw");
        tok = session_token(login);
        // A fatal failure here skips the test body, but TearDown still runs and stops the server.
        ASSERT_FALSE(tok.empty()) << login;
    }
    void TearDown() override { s.stop(); }

    // The text goes into the form body as it is, so it must already be form-encoded.
    std::string send(const std::string& text) {
        return serverstore::post(s, "auth_user=alice&auth_pass=alicepw&cmd=u_send_message&extra_display=bob&message=" +
                                        text);
    }
    // A desktop request of bob's on a connection of its own that is left open.
    std::unique_ptr<nettest::Client> request(const std::string& form) {
        auto c = keep_open_post(s.port, "v1=2.5a&tok=" + tok + "&" + form);
        // "result " matches success and failure alike, so callers must check which one came. This
        // is an EXPECT because ASSERT macros can't be used in a function that returns a value.
        EXPECT_TRUE(ktest::wait_until([&] { c->drain(); return has(c->got(), "result "); }, 15s)) << c->got();
        return c;
    }
    // Drains on every poll, so that got() is looked at with the newest bytes in it.
    static bool arrives(nettest::Client& c, const std::string& text, std::chrono::milliseconds limit = 10s) {
        return ktest::wait_until([&] { c.drain(); return has(c.got(), text); }, limit);
    }
    static bool closes(nettest::Client& c) {
        return ktest::wait_until([&] { c.drain(); return c.closed(); }, 10s);
    }
};

TEST_F(Updates, HeldRequestTakesTheNextMessage) {
    auto held = request("cmd=cmd_updates");
    EXPECT_TRUE(has(held->got(), "result success")) << held->got();
    EXPECT_FALSE(has(held->got(), "use_listening"));
    EXPECT_TRUE(has(send("hello"), "Sent to online user"));
    // One second instead of the default ten: the message has to be pushed promptly, not merely
    // turn up at some point.
    ASSERT_TRUE(arrives(*held, "DATA hello", 1s)) << held->got();
    EXPECT_TRUE(has(held->got(), "TYPE msg2\r\n")) << held->got();
    // Delivery doesn't use up the request; the connection stays open after the message.
    EXPECT_FALSE(held->closed());
}

// The three requests carry the same token. The second takes over from the first, which the server
// then closes, and cmd_noupdates closes the second without becoming an update channel itself. Bob
// still counts as online afterwards, so the send succeeds, yet nothing may show up on the last
// connection.
TEST_F(Updates, NewUpdateChannelClosesTheOldAndNoupdatesLeavesNone) {
    auto first = request("cmd=cmd_updates");
    auto second = request("cmd=cmd_updates");
    EXPECT_TRUE(closes(*first)) << first->got();
    EXPECT_FALSE(second->closed());
    auto off = request("cmd=cmd_noupdates");
    EXPECT_TRUE(has(off->got(), "result success")) << off->got();
    EXPECT_TRUE(closes(*second)) << second->got();
    // With no update channel the message waits for the client to ask.
    EXPECT_TRUE(has(send("queued"), "Sent to online user"));
    off->drain();
    EXPECT_FALSE(has(off->got(), "queued"));
}

TEST_F(Updates, StatusMessageKeepsItsFirstLineWithinTheField) {
    // Looked for in the bytes of users.dat, where each save appends bob's record.
    struct {
        std::string sent, kept, dropped;
    } cases[] = {
        {std::string(60, 'a'), std::string(49, 'a'), std::string(50, 'a')},
        {"out for lunch%0D%0Aback at two", "out for lunch", "back at two"},
        {"gone%0Afishing", "gone", "fishing"},
    };
    // Sixty letters come back as 49, so a run of 50 must not be found; CR LF and a lone LF both
    // end the line. Old records stay in the file, so a case must not list as dropped a text that
    // an earlier case stored.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sent);
        auto r = request("cmd=set_status_message&status_message=" + k.sent);
        EXPECT_TRUE(has(r->got(), "result success")) << r->got();
        // Read without waiting, which holds only because the record is saved before the answer
        // goes out.
        const std::string users = ktest::read_file(s.dir.file("users.dat"));
        EXPECT_TRUE(has(users, k.kept));
        EXPECT_FALSE(has(users, k.dropped));
    }
}

// Friends see an administrator's status with the administrator text once the
// account's rights change, and again when the settings change that text.
TEST_F(Updates, FriendsSeeTheAdministratorTextWhenRightsOrTheTextChange) {
    auto added = request("cmd=u_friends_add&hid=1&uid=2&display=Alice");
    ASSERT_TRUE(has(added->got(), "result success")) << added->got();
    auto held = request("cmd=cmd_updates");
    // No friend entry may be there yet, or the match further down would prove nothing about the
    // change of rights.
    ASSERT_FALSE(has(held->got(), "TYPE friend ")) << held->got();
    // The rights change comes from the command line program, not from a request, so the running
    // server has to notice it and push the new status to bob.
    const ktest::RunResult made = servercli::kestrum(s, {"-admin", "alice"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // The friend data: state, host, user, seconds ago, display, status, address.
    const std::regex admin("TYPE friend 1:1:2:-?\\d+:[^:\r\n]*:Administrator:");
    EXPECT_TRUE(ktest::wait_until([&] { held->drain(); return std::regex_search(held->got(), admin); }, 10s))
        << held->got();

    const std::string ini = s.dir.file("kestrumsvr.ini");
    ASSERT_TRUE(ktest::write_file(ini, ktest::read_file(ini) + "append_admin_status_text Chief\n"));
    // The empty reload file tells the server to read its settings again. It must be written after
    // the ini file, or the server could read the old text.
    ASSERT_TRUE(ktest::write_file(s.dir.file("work/kestrum.reload"), ""));
    const std::regex chief("TYPE friend 1:1:2:-?\\d+:[^:\r\n]*:Chief:");
    EXPECT_TRUE(ktest::wait_until([&] { held->drain(); return std::regex_search(held->got(), chief); }, 10s))
        << held->got();
}

// The word "admin" is refused anywhere in the text and in either case, even inside "badminton"
// (b-admin-ton). "Adm in" passes because the space breaks the word, and an empty status is fine.
TEST(StatusMessageOk, AdministratorMarkIsRefused) {
    struct {
        const char* text;
        int ok;
    } cases[] = {
        {"out for lunch", 1}, {"", 1},           {"the ADMINISTRATOR", 0},
        {"ask the admin", 0}, {"badminton", 0}, {"Adm in", 1},
    };
    for (const auto& k : cases) EXPECT_EQ(cmd_status_message_ok(k.text), k.ok) << k.text;
}

TEST(UpdatesListenCb, ChannelWithoutLoginIsToldSo) {
    // The login went away while its check was out.
    auto c = make_bare_chan();
    *c = chan{};
    // The answer buffer is shared, so it is emptied before the call to hold this answer alone, and
    // again at the end for the next test.
    hclear();
    cmd_updates_listen_cb(c.get(), 1);
    EXPECT_STREQ(cmd_get_hbuf(), "result failure\r\nmessage Not logged in anymore\r\n");
    EXPECT_EQ(c->listening, 0);
    hclear();
}

class ListeningUpdates : public Updates {
protected:
    // With a threshold of 0 a single client is enough for the server to try the client's own port.
    std::string settings() override { return "client_listen_threshold 0\n"; }
    // The ctok value must equal the 77 given to the peer in the base fixture and the 77 in the
    // strings the tests search for.
    std::string offer() { return "lport=" + std::to_string(peer.port()) + "&ips=127.0.0.1&ctok=77"; }
};

TEST_F(ListeningUpdates, ReachableClientGetsPushesOnItsPort) {
    // Must be set before the request, because the server makes its check while the request is
    // still waiting. The answer carries bob's token.
    peer.push_answer("+OK " + tok);
    auto r = request("cmd=cmd_updates&" + offer());
    // Counted as soon as the result is in, so the check has to be finished before the client is
    // answered.
    EXPECT_EQ(peer.count("ks_client_check 77"), 1);
    EXPECT_TRUE(has(r->got(), "use_listening true")) << r->got();
    send("pushed");
    // The push opens with the ctok line on the peer's port. The request's own connection must stay
    // without the message, or the client would get it twice.
    const std::string p = peer.wait_for("ctok 77\r\n", "pushed", 1s);
    EXPECT_TRUE(has(p, "TYPE msg2")) << p;
    r->drain();
    EXPECT_FALSE(has(r->got(), "pushed"));
}

TEST_F(ListeningUpdates, RefusedCheckFallsBackToTheHeldRequest) {
    peer.refuse_checks(true);
    auto r = request("cmd=cmd_updates&" + offer());
    // One refusal settles it: the check isn't repeated, and the request becomes the held channel.
    EXPECT_EQ(peer.count("ks_client_check 77"), 1);
    EXPECT_FALSE(has(r->got(), "use_listening")) << r->got();
    send("held");
    EXPECT_TRUE(arrives(*r, "DATA held")) << r->got();
    // No push was even tried on the refused port.
    EXPECT_EQ(peer.count("ctok "), 0);
}

} // namespace
