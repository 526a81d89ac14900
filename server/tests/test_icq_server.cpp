// A real kestrumsvr with the ICQ gateway on, its login server played by the
// test on a free 127.0.0.1 UDP port with the test's check table: alice's ICQ
// preferences log her in, her messages go out with their results and
// refusals, an unknown sender is named by an information reply, a direct
// connection claiming a contact's number from another address is not
// heard, and the account's password shows on no page, client line or log.
#include "client_post.h"
#include "icq_peer.h"
#include "listen_peer.h"
#include "user_fixture.h"

#include <cerrno>
#include <future>
#include <memory>
#include <optional>
#include <gtest/gtest.h>
#include <string>

namespace {

using clientpost::has;
using namespace icqpeer;

constexpr const char* PASSWORD = "pwQ7x"; // alice's ICQ password: distinct enough to search for

class IcqServer : public testing::Test {
protected:
    peer udp;
    ktest::ServerRun s;
    std::string tok;
    std::string seen; // everything alice's client was told so far
    uint32_t session_id = 0;
    int seq = 1;

    bool start(const std::string& extra) {
        fill_table();
        if (!udp.open()) return false;
        ktest::write_file(s.dir.file("icq_check.dat"), std::string(reinterpret_cast<char*>(table), 256));
        if (!start_with_users(s, {"alice"}, "",
                              "bind_address 127.0.0.1\nicq_enabled true\nicq_server 127.0.0.1:" +
                                  std::to_string(udp.port) + "\nlog_debug on 4MB 2 flush\n" + extra))
            return false;
        tok = session_token(clientpost::post_form(s, "v1=2.5a&r_login=1&user=alice&pass=alice"));
        return !tok.empty();
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    std::string alice(const std::string& form) {
        const std::string out = clientpost::post_form(s, "v1=2.5a&tok=" + tok + "&" + form);
        seen += out;
        return out;
    }
    std::string save_icq_prefs() {
        return alice(std::string("cmd=cmd_save_prefs&is_icq_enabled=1&icq_enabled=on&is_icq_number=1&icq_number=12345"
                                 "&is_icq_password=1&icq_password=") +
                     PASSWORD);
    }
    bool alice_told(const std::string& text) {
        return ktest::wait_until(
            [&] {
                alice("cmd=cmd_update_data");
                return has(seen, text);
            },
            std::chrono::seconds(20));
    }
    // Datagrams until one of the command has come (10 s at most); all of them in got.
    bool wait_for(int command, std::vector<bytes>* got) {
        return ktest::wait_until(
            [&] {
                for (bytes& b : udp.received()) {
                    if (command_of(b) == 1000) session_id = get32(&b[10]);
                    got->push_back(std::move(b));
                    if (command_of(got->back()) == command) return true;
                }
                return false;
            },
            std::chrono::seconds(10));
    }
    void send(int command, const bytes& data = {}) {
        udp.send(server_packet(session_id, command, seq++, data, 12345));
    }
    void report_contact(uint32_t num, std::initializer_list<unsigned char> ip) {
        bytes d(21, 0);
        put32(&d[0], num);
        std::copy(ip.begin(), ip.end(), d.begin() + 4);
        send(110, d);
    }
    std::string logs() const { return s.logs(); }
    // The server's clock moves on n seconds, one scheduler pass each (a server
    // started with KESTRUM_TEST_CLOCK); alice is heard from first, so that a
    // long silence does not log her out.
    bool tick(int n) {
        alice("cmd=cmd_update_data");
        return advance(n);
    }
    // The same without a word from alice.
    bool advance(int n) {
        const std::string path = s.dir.file("work/kestrum.tick"), part = path + ".part";
        return ktest::write_file(part, std::to_string(n) + "\n") && rename(part.c_str(), path.c_str()) == 0 &&
               ktest::wait_until([&] { return !ktest::file_exists(path); }, std::chrono::seconds(20));
    }
    // The logins the peer got since it last looked.
    std::vector<int> login_seqs() {
        std::vector<int> out;
        for (const bytes& b : udp.received())
            if (command_of(b) == 1000) out.push_back(seq1_of(b));
        return out;
    }
    // A server whose clock moves only when told (from its first tick on), alice's
    // ICQ preferences saved and her login come; the datagrams up to it in got.
    bool start_on_test_clock(const std::string& extra, std::vector<bytes>* got) {
        s.env["KESTRUM_TEST_CLOCK"] = "1";
        if (!start("jabber_gateways_enabled false\n" + extra) || !tick(0)) return false;
        save_icq_prefs();
        return wait_for(1000, got);
    }
    // On the test clock, logged in to the service, with the contact 777 that
    // the service places on 127.0.0.1; the port of alice's direct listener, 0 on failure.
    int with_contact_here(const std::string& extra) {
        std::vector<bytes> got;
        if (!start_on_test_clock("icq_direct_connections true\n" + extra, &got)) return 0;
        const int direct_port = static_cast<int>(get32(&got[0][28]));
        send(90, {1, 2, 3, 4});
        if (!wait_for(1100, &got)) return 0;
        alice("cmd=cmd_set_friend&new_display=Bob&new_email=777%40icq");
        if (!wait_for(1030, &got)) return 0;
        report_contact(777, {127, 0, 0, 1});
        return direct_port;
    }
    std::string send_to_icq(const std::string& text) {
        return alice("cmd=u_send_message&extra_display=Bob+%3C777%40icq%3E&message=" + text);
    }
};

// A peer introducing itself as 777 and saying one thing.
bool say(const direct_peer& p, const std::string& text) {
    bytes b = framed(direct_init(777));
    const bytes m = framed(direct_packet(777, 2030, text, 5));
    b.insert(b.end(), m.begin(), m.end());
    return p.write(b);
}

TEST_F(IcqServer, LoginMessagesNamesDirectPeersAndThePasswordKept) {
    ASSERT_TRUE(start("jabber_gateways_enabled false\nicq_direct_connections true\n"));
    const std::string saved = save_icq_prefs();
    std::vector<bytes> got;
    ASSERT_TRUE(wait_for(1000, &got)) << saved;
    const bytes head = {0x05, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got[0].begin()));
    const int direct_port = static_cast<int>(get32(&got[0][28]));
    EXPECT_GT(direct_port, 0);

    EXPECT_TRUE(has(send_to_icq("early"),
                    "You have not been successfully connected to icq yet. Try again in a few minutes"))
        << seen;
    send(90, {1, 2, 3, 4});
    got.clear();
    ASSERT_TRUE(wait_for(1100, &got));

    // 449 characters go out; the send waits for the login server's acknowledgement.
    auto pending = std::async(std::launch::async, [&] { return send_to_icq(std::string(449, 'a')); });
    got.clear();
    ASSERT_TRUE(wait_for(270, &got));
    const bytes& m = got.back();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[32])), std::string(449, 'a'));
    udp.send(server_packet(session_id, 10, seq1_of(m), {}, 12345));
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(has(pending.get(), "Successfully delivered ICQ message to ICQ server")) << seen;
    EXPECT_TRUE(has(send_to_icq(std::string(450, 'a')), "Message too long (450 byte maximum)"));
    const std::string file = s.dir.file("note.txt");
    ktest::write_file(file, "attached");
    const std::string with_file =
        ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "20", "-F", "v1=2.5a", "-F", "tok=" + tok,
                            "-F", "cmd=u_send_message", "-F", "extra_display=777@icq", "-F", "message=file", "-F",
                            "attach=@" + file, s.url("/kestrum")})
            .out;
    EXPECT_TRUE(has(with_file, "ICQ messages with attachments are not currently supported")) << with_file;

    // An unknown sender is named by the information reply.
    send(260, {0x0A, 0x03, 0, 0, 1, 0, 9, 0, 'h', 'i', ' ', 't', 'h', 'e', 'r', 'e', 0});
    got.clear();
    ASSERT_TRUE(wait_for(1120, &got));
    send(280, {0x0A, 0x03, 0, 0, 4, 0, 'b', 'o', 'b', 0, 4, 0, 'B', 'o', 'b', 0, 3, 0, 'S', 'm', 0, 1, 0, 0, 0});
    EXPECT_TRUE(alice_told("Bob Sm <778@icq>")) << seen;
    EXPECT_TRUE(has(seen, "hi there")) << seen;

    // 777 becomes a contact; the service puts it elsewhere, so a peer here claiming it is not heard.
    alice("cmd=cmd_set_friend&new_display=Bob&new_email=777%40icq");
    got.clear();
    ASSERT_TRUE(wait_for(1030, &got));
    report_contact(777, {10, 9, 8, 7});
    {
        direct_peer liar;
        ASSERT_TRUE(liar.connect_to(direct_port));
        ASSERT_TRUE(say(liar, "sneaky"));
        EXPECT_TRUE(ktest::wait_until([&] { return has(logs(), "icq direct init claiming 777 from 127.0.0.1 refused"); },
                                      std::chrono::seconds(20)))
            << logs();
    }
    report_contact(777, {127, 0, 0, 1});
    direct_peer peer;
    ASSERT_TRUE(peer.connect_to(direct_port));
    ASSERT_TRUE(say(peer, "real one"));
    EXPECT_TRUE(alice_told("real one")) << seen;
    EXPECT_FALSE(has(seen, "sneaky")) << seen;

    // The password never leaves: not on the page, not in the client's lines, not in a log.
    const std::string page = clientpost::post_form(s, "tok=" + tok + "&cmd=cmd_prefs");
    EXPECT_TRUE(has(page, "cmd_save_prefs")) << page;
    const std::string lines = alice("cmd=reload_prefs");
    EXPECT_TRUE(has(lines, ":12345:")) << lines; // the line carries the ICQ values
    for (const std::string& text : {saved, page, lines, seen, logs()}) EXPECT_FALSE(has(text, PASSWORD)) << text;
}

// Whether the server has closed its end of the peer's connection (within 10 s).
bool closed_by_server(const direct_peer& p) {
    return ktest::wait_until(
        [&] {
            unsigned char b[256];
            return recv(p.fd, b, sizeof b, MSG_DONTWAIT) == 0;
        },
        std::chrono::seconds(10));
}

// Whether the peer's connection is still open now: what has come is read, no end among it.
bool still_open(const direct_peer& p) {
    unsigned char b[256];
    for (;;) {
        const ssize_t n = recv(p.fd, b, sizeof b, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

TEST_F(IcqServer, DirectPeerThatNeverIntroducesItselfIsClosedAtTheDeadline) {
    const int direct_port = with_contact_here("socket_head_expire 20 seconds\n");
    ASSERT_GT(direct_port, 0);

    direct_peer silent, refused, known;
    ASSERT_TRUE(silent.connect_to(direct_port));
    ASSERT_TRUE(refused.connect_to(direct_port));
    ASSERT_TRUE(refused.write(framed(direct_init(778)))); // a number the service never reported
    ASSERT_TRUE(known.connect_to(direct_port));
    ASSERT_TRUE(say(known, "still here"));
    EXPECT_TRUE(alice_told("still here")) << seen;

    ASSERT_TRUE(tick(15));
    EXPECT_TRUE(still_open(silent)); // not yet
    ASSERT_TRUE(tick(10));
    EXPECT_TRUE(closed_by_server(silent)) << logs();
    EXPECT_TRUE(closed_by_server(refused)) << logs();
    EXPECT_TRUE(has(logs(), "it has not introduced itself in")) << logs();
    // The peer that said who it is keeps its connection and is still heard.
    EXPECT_TRUE(still_open(known));
    ASSERT_TRUE(known.write(framed(direct_packet(777, 2030, "later on", 6))));
    EXPECT_TRUE(alice_told("later on")) << seen;
}

// What the server sent before it closed its end (within 10 s); nullopt while it stays open.
std::optional<std::string> closing_words(const direct_peer& p) {
    std::string got;
    bool ended = ktest::wait_until(
        [&] {
            char b[256];
            for (;;) {
                const ssize_t n = recv(p.fd, b, sizeof b, MSG_DONTWAIT);
                if (n == 0) return true;
                if (n < 0) return false;
                got.append(b, static_cast<size_t>(n));
            }
        },
        std::chrono::seconds(10));
    return ended ? std::optional<std::string>(got) : std::nullopt;
}

// With every channel taken, a new direct peer closes the connection that has
// been silent longest without saying who it is; a peer that did stays.
TEST_F(IcqServer, AtTheChannelCapANewDirectPeerClosesTheOldestSilentConnection) {
    const int direct_port = with_contact_here("max_chans 40\nsocket_head_expire 10 minutes\n");
    ASSERT_GT(direct_port, 0);
    direct_peer known;
    ASSERT_TRUE(known.connect_to(direct_port));
    ASSERT_TRUE(say(known, "still here"));
    EXPECT_TRUE(alice_told("still here")) << seen;

    // The clock stands, so none of them is idle yet: those over the cap are refused.
    std::vector<std::unique_ptr<direct_peer>> silent;
    for (int i = 0; i < 40; i++) {
        silent.push_back(std::make_unique<direct_peer>());
        ASSERT_TRUE(silent.back()->connect_to(direct_port));
    }
    const std::optional<std::string> last = closing_words(*silent.back());
    ASSERT_TRUE(last) << logs();
    EXPECT_EQ(*last, "520 Rejecting connection  - too many existing connections\r\n");
    ASSERT_TRUE(still_open(*silent.front()));

    // Seconds on, without alice: a page request now would find no room either.
    ASSERT_TRUE(advance(3));
    direct_peer fresh;
    ASSERT_TRUE(fresh.connect_to(direct_port));
    const std::optional<std::string> oldest = closing_words(*silent.front());
    ASSERT_TRUE(oldest) << logs();
    EXPECT_EQ(*oldest, "");
    EXPECT_TRUE(still_open(fresh));
    EXPECT_TRUE(still_open(known));
    EXPECT_TRUE(still_open(*silent[1]));
    EXPECT_TRUE(has(logs(), "to make room for a new connection")) << logs();
    ASSERT_TRUE(known.write(framed(direct_packet(777, 2030, "heard after", 6))));
    EXPECT_TRUE(alice_told("heard after")) << seen;
}

TEST_F(IcqServer, TimedResendsRetriesResultsAndNames) {
    std::vector<bytes> got;
    ASSERT_TRUE(start_on_test_clock("", &got));
    const int first = seq1_of(got[0]);
    // Unacknowledged, the login goes out every 10 s, six times in all.
    ASSERT_TRUE(tick(61));
    EXPECT_EQ(login_seqs(), std::vector<int>(5, first));
    // No reply: the next try 120 to 129 s after the first, seen by a pass every 5 s.
    ASSERT_TRUE(tick(119 - 61));
    EXPECT_TRUE(login_seqs().empty());
    ASSERT_TRUE(tick(134 - 119));
    const std::vector<int> again = login_seqs(); // the new try, maybe with its first resend
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again[0], first);
    EXPECT_EQ(again, std::vector<int>(again.size(), again[0]));
    udp.send(server_packet(session_id, 10, again[0], {}, 12345));

    send(90, {1, 2, 3, 4});
    got.clear();
    ASSERT_TRUE(wait_for(1100, &got));
    // A message the server never acknowledges: "No response" 10 to 15 s after it went.
    auto pending = std::async(std::launch::async, [&] { return send_to_icq("anyone"); });
    ASSERT_TRUE(wait_for(270, &got));
    ASSERT_TRUE(tick(9));
    EXPECT_NE(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    ASSERT_TRUE(tick(6));
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(has(pending.get(), "No response from ICQ server")) << seen;

    // A sender the service never names is stored by number after 5 s.
    send(260, {0x0B, 0x03, 0, 0, 1, 0, 3, 0, 'y', 'o', 0});
    ASSERT_TRUE(wait_for(1120, &got));
    ASSERT_TRUE(tick(5));
    alice("cmd=cmd_update_data");
    EXPECT_FALSE(has(seen, "779@icq")) << seen;
    ASSERT_TRUE(tick(2));
    EXPECT_TRUE(alice_told("icq number 779 <779@icq>")) << seen;

    // "Try again" from the server: the next login 10 to 19 s later.
    send(250);
    ASSERT_TRUE(tick(9));
    EXPECT_TRUE(login_seqs().empty());
    ASSERT_TRUE(tick(24 - 9));
    EXPECT_FALSE(login_seqs().empty());
}

TEST_F(IcqServer, FriendsGoOutAsTheContactList) {
    ASSERT_TRUE(start("jabber_gateways_enabled false\n"));
    auto add_friends = [&](int from, int n) {
        std::string form = "cmd=r_friends_add";
        for (int i = 0; i < n; i++) {
            const std::string k = std::to_string(i), num = std::to_string(from + i);
            form += "&c_i_" + k + "=" + k + "&c_hid_" + k + "=1&c_uid_" + k + "=-3&c_display_" + k + "=" + num +
                    "&c_email_" + k + "=" + num + "%40icq";
        }
        return alice(form);
    };
    EXPECT_TRUE(has(add_friends(1000, 121), "Added 121 new friends to friends list")) << seen;
    save_icq_prefs();
    std::vector<bytes> got;
    ASSERT_TRUE(wait_for(1000, &got));
    send(90, {1, 2, 3, 4});
    got.clear();
    ASSERT_TRUE(wait_for(1030, &got));
    EXPECT_EQ(got.back().size(), 509u);
    EXPECT_EQ(got.back()[24], 121);
    // One more, added from the search page: the whole list again, in two packets.
    EXPECT_TRUE(has(add_friends(2000, 1), "Added 1 new friend to friends list")) << seen;
    std::vector<std::pair<int, size_t>> shape;
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            for (const bytes& b : udp.received())
                if (command_of(b) == 1030) shape.emplace_back(b[24], b.size());
            return shape.size() >= 2;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(shape, (std::vector<std::pair<int, size_t>>{{121, 509}, {1, 29}}));
}

TEST_F(IcqServer, NothingSentWithTheJabberGatewaysOn) {
    ASSERT_TRUE(start("jabber_gateways_enabled true\n"));
    save_icq_prefs();
    // A login would have gone out before the preferences were answered.
    EXPECT_TRUE(udp.received().empty());
    EXPECT_TRUE(has(logs() + s.proc.out(), "Initialisation Complete")) << s.proc.out();
}

} // namespace
