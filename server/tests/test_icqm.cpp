// The ICQ gateway in process against a login server of the test's own on a
// free 127.0.0.1 UDP port, scrambled with the test table (icq_check.dat), on
// the faked server clock: alice's login, its resends and retries, her "@icq"
// friends as the contact list, messages both ways with their results, and
// senders named by information replies or by their number.
#include "icq_peer.h"
#include "icqm.h"

#include "chan.h"
#include "dfile.h"
#include "expand.h"
#include "friends.h"
#include "ini.h"
#include "msg_fixture.h"
#include "tcplib.h"
#include "timer.h"
#include "umsg.h"
#include "uinfo.h"
#include "user.h"
#include "user_list.h"
#include "user_prefs.h"
#include "user_state.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace icqpeer;

constexpr int ALICE = 2;
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

int finished = 0;
void on_finish(chan*, int, const char*) { finished++; }

class IcqGateway : public LoopUsersTest {
protected:
    peer udp;
    uint32_t session_id = 0;
    int seq = 1;

    void SetUp() override {
        LoopUsersTest::SetUp();
        fake_now = time_now_system() + 86400;
        time_set_system_clock_hook(fake_clock);
        fill_table();
        ASSERT_TRUE(udp.open());
        ktest::write_file(file_root("icq_check.dat"), std::string(reinterpret_cast<char*>(table), 256));
        listen_on();
        ini_set_by_name("bind_address", "127.0.0.1");
        ini_set_by_name("icq_enabled", "true");
        ini_set_by_name("jabber_gateways_enabled", "false");
        ini_set_by_name("icq_server", ("127.0.0.1:" + std::to_string(udp.port)).c_str());
        ini_apply();
        start_loop();
        user_value_set(ALICE, "icq_enabled", "true");
        user_value_set(ALICE, "icq_number", "12345");
        user_value_set(ALICE, "icq_password", "pw");
        finished = 0;
    }
    void TearDown() override {
        icqm_free_all();
        end_loop();
        LoopUsersTest::TearDown();
    }
    // Datagrams the peer got so far, unscrambled; the login tells the session id.
    std::vector<bytes> received() {
        std::vector<bytes> out = udp.received();
        for (const bytes& b : out)
            if (command_of(b) == 1000) session_id = get32(&b[10]);
        return out;
    }
    static std::vector<int> commands(const std::vector<bytes>& got) {
        std::vector<int> out;
        for (const bytes& b : got) out.push_back(command_of(b));
        return out;
    }
    // The peer sends a server packet to alice's session; the loop takes it in.
    void send(int command, const bytes& data = {}) {
        udp.send(server_packet(session_id, command, seq++, data, 12345));
        for (int i = 0; i < 5; i++) chan_run(10);
    }
    // Seconds pass on the clock, one tick each.
    void seconds(int n, std::vector<bytes>* sent = nullptr) {
        for (int i = 0; i < n; i++) {
            fake_now++;
            icqm_every_second();
            auto got = received();
            if (sent) sent->insert(sent->end(), got.begin(), got.end());
        }
    }
    void add_icq_friends(int n) {
        user_list* l = nullptr;
        std::vector<std::string> keep;
        for (int i = 0; i < n; i++) keep.push_back(std::to_string(1000 + i) + "@icq");
        std::vector<user_list> e(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            friend_temp_create2(&e[static_cast<size_t>(i)], 1, USER_LIST_ADDRESS_ID, keep[static_cast<size_t>(i)].c_str(),
                                keep[static_cast<size_t>(i)].c_str());
            e[static_cast<size_t>(i)].next = l;
            l = &e[static_cast<size_t>(i)];
        }
        ASSERT_EQ(user_friends_write(ALICE, l), 1);
    }
    void start_and_login() {
        icqm_init();
        ASSERT_EQ(icq_enabled(), 1);
        icqm_user_login(ALICE);
        ASSERT_EQ(commands(received()), std::vector<int>{1000});
    }
    // alice sends text to the address; the delivery's answer code and text once answered.
    struct sending {
        chan* c;
        std::string answer() {
            char bf[5000];
            const int code = cmd_deliver_messages_reponse(c, bf);
            return std::to_string(code) + " " + bf;
        }
    };
    sending alice_sends(const char* to, const std::string& text, int attachments = 0) {
        chan* c = chan_new(1);
        chan_add(c);
        user_list e{};
        friend_temp_create(&e, 1, USER_LIST_ADDRESS_ID, to);
        e.next = nullptr;
        umessage_parameters p = block_from_alice(1, USER_LIST_ADDRESS_ID, to, text.c_str());
        p.num_attachments = attachments;
        cmd_deliver_messages(c, on_finish, &e, &p, 0);
        return {c};
    }
    // The wait loop turns until the test holds, 3 s at most.
    template <class Test> bool pump(Test done) {
        for (int i = 0; i < 300; i++) {
            if (done()) return true;
            chan_run(10);
        }
        return done();
    }
    // The service reports contact num at a.b.c.d with its direct port.
    void report_contact(uint32_t num, std::initializer_list<unsigned char> ip, uint32_t port) {
        bytes d(21, 0);
        put32(&d[0], num);
        std::copy(ip.begin(), ip.end(), d.begin() + 4);
        put32(&d[8], port);
        send(110, d);
        received();
    }
    int message_count() { return umsg_get_summary(ALICE)->last_mid; }
    // Seconds on the clock until the sender has count answers; 30 at most.
    int seconds_until_answered(int count) {
        int waited = 0;
        while (finished < count && waited < 30) {
            seconds(1);
            waited++;
        }
        return waited;
    }
    // The newest accepted direct channel has read all that came and keeps left bytes of it.
    static bool taken_in(int left) {
        for (chan* c = chan_getlist(); c; c = c->next) {
            if (c->type != CHAN_ICQ || !c->incoming || c->to_free) continue;
            return c->socket != CHAN_NO_SOCKET && tcp_unread(c->socket) == 0 && c->cinlen == left;
        }
        return false;
    }
    std::string last_message_from() {
        const int mid = umsg_get_summary(ALICE)->last_mid;
        umsg* u = mid > 0 ? umsg_read(ALICE, mid) : nullptr;
        if (!u) return "";
        std::string out = std::string(u->from_display ? u->from_display : "") + "|" + (u->message ? u->message : "");
        umsg_free(u);
        return out;
    }
};

TEST_F(IcqGateway, LoginSentSixTimesThenRetriedLongAndShort) {
    start_and_login();
    // The first datagram as it goes on the wire: the head is never scrambled.
    const bytes head = {0x05, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0};
    std::vector<bytes> sent;
    seconds(61, &sent);
    EXPECT_EQ(commands(sent), std::vector<int>(5, 1000)); // with the first, six in all
    // No reply: the next try 120 to 129 s after the login.
    sent.clear();
    int at = 61;
    while (sent.empty() && at < 200) {
        seconds(1, &sent);
        at++;
    }
    EXPECT_GE(at, 120);
    EXPECT_LE(at, 130); // the five-second pass sees it up to 5 s late
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), sent[0].begin()));
    // "Try again" from the server: the next try 10 to 19 s later.
    send(250);
    received();
    sent.clear();
    int wait = 0;
    while (sent.empty() && wait < 60) {
        seconds(1, &sent);
        wait++;
    }
    EXPECT_GE(wait, 10);
    EXPECT_LE(wait, 24);
    EXPECT_EQ(commands(sent)[0], 1000);
}

TEST_F(IcqGateway, OffWithJabberOnOrWithoutTheServerOrTable) {
    struct {
        const char* jabber;
        const char* server;
        bool table;
    } cases[] = {{"true", nullptr, true}, {"false", "", true}, {"false", "127.0.0.1", true}, {"false", nullptr, false}};
    const std::string server = ini_get(INI_icq_server);
    for (const auto& c : cases) {
        ini_set_by_name("jabber_gateways_enabled", c.jabber);
        ini_set_by_name("icq_server", c.server ? c.server : server.c_str());
        ini_apply();
        if (!c.table) unlink(file_root("icq_check.dat"));
        icqm_init();
        icqm_user_login(ALICE);
        seconds(2);
        EXPECT_EQ(icq_enabled(), 0) << c.jabber << " " << (c.server ? c.server : server);
        EXPECT_TRUE(received().empty());
        EXPECT_EQ(icqm_num_from_email("777@icq"), 0);
    }
}

TEST_F(IcqGateway, FriendsGoOutAsTheContactList) {
    for (int n : {121, 122}) {
        add_icq_friends(n);
        received(); // what the last round's session was sent
        start_and_login();
        send(90, {1, 2, 3, 4});
        const auto got = received();
        std::vector<std::pair<int, size_t>> shape;
        for (const bytes& b : got)
            if (command_of(b) == 1030) shape.emplace_back(b[24], b.size());
        std::vector<std::pair<int, size_t>> want{{121, 509}};
        if (n == 122) want.emplace_back(1, 29);
        EXPECT_EQ(shape, want) << n;
        EXPECT_EQ(icqm_get_state(ALICE, 1000), 1); // offline until reported
        send(110, {0xE8, 0x03, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 1, 2, 3, 4, 4, 1, 0, 0, 0});
        EXPECT_EQ(icqm_get_state(ALICE, 1000), 3); // away reads as idle
        EXPECT_EQ(icqm_get_state(ALICE, 999), 5);
        icqm_free_all();
    }
}

TEST_F(IcqGateway, MessagesToIcqWithTheirResults) {
    start_and_login();
    sending early = alice_sends("Bob <777@icq>", "hi");
    EXPECT_EQ(early.answer(), "0 You have not been successfully connected to icq yet. Try again in a few minutes");
    send(90, {1, 2, 3, 4});
    received();

    sending ok = alice_sends("Bob <777@icq>", std::string(449, 'a'));
    auto got = received();
    ASSERT_EQ(commands(got), std::vector<int>{270});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[0][32])), std::string(449, 'a'));
    EXPECT_EQ(finished, 0);
    udp.send(server_packet(session_id, 10, seq1_of(got[0]), {}, 12345));
    for (int i = 0; i < 5; i++) chan_run(10);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(ok.answer(), "1 Successfully delivered ICQ message to ICQ server");

    sending silent = alice_sends("777@icq", "anyone?");
    received();
    const int waited = seconds_until_answered(2);
    EXPECT_GE(waited, 10);
    EXPECT_LE(waited, 15);
    EXPECT_EQ(silent.answer(), "0 No response from ICQ server");

    // Logging out while a result is awaited answers the sender at once.
    sending dropped = alice_sends("777@icq", "bye");
    received();
    icqm_user_logout(ALICE);
    EXPECT_EQ(dropped.answer(), "0 Failed to deliver ICQ message");
    EXPECT_EQ(commands(received()), std::vector<int>{1080});
    icqm_user_login(ALICE);
    received(); // the new session's id
    send(90, {1, 2, 3, 4});
    received();

    EXPECT_EQ(alice_sends("777@icq", std::string(450, 'a')).answer(), "0 Message too long (450 byte maximum)");
    EXPECT_EQ(alice_sends("777@icq", "file", 1).answer(),
              "0 ICQ messages with attachments are not currently supported");
    EXPECT_TRUE(received().empty());
}

TEST_F(IcqGateway, UnknownSenderHeldThenNamed) {
    start_and_login();
    send(90, {1, 2, 3, 4});
    received();
    const int before = umsg_get_summary(ALICE)->last_mid;
    send(260, {0x09, 0x03, 0, 0, 1, 0, 3, 0, 'h', 'i', 0});
    const auto got = received();
    ASSERT_EQ(commands(got), (std::vector<int>{10, 1120})); // acknowledged, then asked who it is
    EXPECT_EQ(umsg_get_summary(ALICE)->last_mid, before); // held
    send(280, {0x09, 0x03, 0, 0, 4, 0, 'b', 'o', 'b', 0, 4, 0, 'B', 'o', 'b', 0, 3, 0, 'S', 'm', 0, 1, 0, 0, 0});
    EXPECT_EQ(last_message_from(), "Bob Sm <777@icq>|hi");

    // A second sender whose information never comes: stored by number after 5 s.
    send(260, {0x0A, 0x03, 0, 0, 1, 0, 3, 0, 'y', 'o', 0});
    const int mid = umsg_get_summary(ALICE)->last_mid;
    seconds(5);
    EXPECT_EQ(umsg_get_summary(ALICE)->last_mid, mid);
    seconds(2);
    EXPECT_EQ(last_message_from(), "icq number 778 <778@icq>|yo");
    // The first name is cached now.
    send(260, {0x09, 0x03, 0, 0, 1, 0, 4, 0, 'a', 'g', 'n', 0});
    EXPECT_EQ(last_message_from(), "Bob Sm <777@icq>|agn");
    // An offline message from 2002 is stored at the current time.
    send(220, {0x09, 0x03, 0, 0, 0xD2, 0x07, 3, 4, 5, 6, 1, 0, 4, 0, 'o', 'l', 'd', 0});
    EXPECT_EQ(last_message_from(), "Bob Sm <777@icq>|old");
    umsg* u = umsg_read(ALICE, umsg_get_summary(ALICE)->last_mid);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->send_time, static_cast<int>(fake_now));
    umsg_free(u);
}

TEST_F(IcqGateway, AddressForms) {
    icqm_init();
    struct {
        const char* text;
        int num;
    } cases[] = {{"Bob <12345@icq>", 12345}, {"12345@icq", 12345}, {" 12345@icq", 12345},
                 {"12345@icq.org", 0},       {"12345@icqx", 0},     {"12345@ICQ", 0},
                 {"0@icq", 0},               {"x12345@icq", 0},     {"Bob <12345@icq>x", 0}};
    for (const auto& c : cases) EXPECT_EQ(icqm_num_from_email(c.text), c.num) << c.text;
    // An account number followed by a letter logs in as its digits (saving
    // the preference already logs in once).
    user_value_set(ALICE, "icq_number", "12345x");
    icqm_user_login(ALICE);
    const auto got = received();
    ASSERT_FALSE(got.empty());
    for (const bytes& b : got) EXPECT_EQ(get32(&b[6]), 12345u);
    EXPECT_EQ(commands(got), std::vector<int>(got.size(), 1000));
}

TEST_F(IcqGateway, StatesFriendsAndPreferencesWithThePasswordNeverLogged) {
    ini_set_by_name("log_debug", "on 1MB 2 flush");
    ini_apply();
    imsg_set_enabled(1);
    user_value_set(ALICE, "icq_password", "Pw7qz");
    add_icq_friends(1);
    start_and_login();
    send(90, {1, 2, 3, 4});
    received();
    // A contact's change within 6 s of the login, then alice's own states.
    send(420, {0xE8, 0x03, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(icqm_get_state(ALICE, 1000), USER_STATE_ONLINE);
    EXPECT_EQ(commands(received()), std::vector<int>{10});
    struct {
        int state;
        uint32_t status;
    } states[] = {{USER_STATE_IDLE, 1}, {USER_STATE_OFFLINE, 0x100}, {USER_STATE_ONLINE, 0}};
    for (const auto& c : states) {
        icqm_user_set_state(ALICE, c.state);
        const auto got = received();
        ASSERT_EQ(commands(got), std::vector<int>{1240});
        EXPECT_EQ(get32(&got[0][24]), c.status);
    }
    icqm_user_set_state(ALICE, USER_STATE_ONLINE); // no change: nothing sent
    EXPECT_TRUE(received().empty());
    // A friend added while connected: the whole list again, the known state kept.
    add_icq_friends(2);
    icqm_user_friends_changed(ALICE);
    auto got = received();
    ASSERT_EQ(commands(got), std::vector<int>{1030});
    EXPECT_EQ(got[0][24], 2);
    EXPECT_EQ(icqm_get_state(ALICE, 1000), USER_STATE_ONLINE);
    EXPECT_EQ(icqm_get_state(ALICE, 1001), USER_STATE_UNKNOWN);
    // Saving unchanged preferences keeps the session; a new display name logs in again.
    icqm_user_prefs_changed(ALICE);
    EXPECT_TRUE(received().empty());
    save_test_user(ALICE, "alice", "Alice B");
    icqm_user_prefs_changed(ALICE);
    EXPECT_EQ(commands(received()), (std::vector<int>{1080, 1000}));
    // ICQ switched off in the preferences: logged out.
    user_value_set(ALICE, "icq_enabled", "false");
    EXPECT_EQ(icqm_get_state(ALICE, 1000), USER_STATE_UNKNOWN);
    imsg_flush();
    const std::string log = ktest::read_file(dir.file("log/debug.log"));
    imsg_set_enabled(0);
    EXPECT_NE(log.find("icqm_user_prefs_changed(2) - changed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Pw7qz"), std::string::npos) << log;
}

} // namespace

namespace {

// A listening ICQ client on a free 127.0.0.1 port.
struct direct_listener {
    int fd = -1, port = 0;
    ~direct_listener() {
        if (fd >= 0) close(fd);
    }
    bool open() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) return false;
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        return true;
    }
    int take() const { return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

} // namespace

TEST_F(IcqGateway, DirectConnectionTakenOnlyFromTheReportedAddress) {
    ini_set_by_name("icq_direct_connections", "true");
    ini_apply();
    add_icq_friends(1); // 1000@icq
    icqm_init();
    icqm_user_login(ALICE);
    const auto login = received();
    ASSERT_EQ(commands(login), std::vector<int>{1000});
    const int port = static_cast<int>(get32(&login[0][28]));
    ASSERT_GT(port, 0);
    EXPECT_EQ(login[0][34 + 3 + 8], 4); // direct connections offered
    send(90, {1, 2, 3, 4});
    received();
    const int before = message_count();

    // The service puts 1000 elsewhere: a peer here claiming that number is not heard.
    report_contact(1000, {10, 9, 8, 7}, 0);
    {
        direct_peer liar;
        ASSERT_TRUE(liar.connect_to(port));
        bytes b = framed(direct_init(1000));
        const bytes m = framed(direct_packet(1000, 2030, "sneaky", 5));
        b.insert(b.end(), m.begin(), m.end());
        ASSERT_TRUE(liar.write(b));
        ASSERT_TRUE(pump([] { return taken_in(0); }));
        EXPECT_EQ(message_count(), before);
        EXPECT_TRUE(liar.packets().empty());
    }

    // Reported here: a packet cut after its length and half its body waits for the rest.
    report_contact(1000, {127, 0, 0, 1}, 0);
    direct_peer peer;
    ASSERT_TRUE(peer.connect_to(port));
    bytes b = framed(direct_init(1000));
    const bytes m = framed(direct_packet(1000, 2030, "hello", 0xFFFFFFFE));
    b.insert(b.end(), m.begin(), m.begin() + 12);
    ASSERT_TRUE(peer.write(b));
    ASSERT_TRUE(pump([] { return taken_in(12); }));
    EXPECT_EQ(message_count(), before);
    ASSERT_TRUE(peer.write(bytes(m.begin() + 12, m.end())));
    ASSERT_TRUE(pump([&] { return message_count() == before + 1; }));
    EXPECT_EQ(last_message_from(), "1000@icq <1000@icq>|hello");
    std::vector<bytes> acks;
    ASSERT_TRUE(pump([&] {
        auto got = peer.packets();
        acks.insert(acks.end(), got.begin(), got.end());
        return !acks.empty();
    }));
    EXPECT_EQ(acks[0][6] | (acks[0][7] << 8), 2010);
    EXPECT_EQ(get32(&acks[0][acks[0].size() - 4]), 0xFFFFFFFEu);

    // Two packets in one write: both are taken.
    b = framed(direct_packet(1000, 2030, "one", 0xFFFFFFFD));
    const bytes two = framed(direct_packet(1000, 2030, "two", 0xFFFFFFFC));
    b.insert(b.end(), two.begin(), two.end());
    ASSERT_TRUE(peer.write(b));
    ASSERT_TRUE(pump([&] { return message_count() == before + 3; }));
    EXPECT_EQ(last_message_from(), "1000@icq <1000@icq>|two");
}

TEST_F(IcqGateway, DirectMessageToAContactWithItsResult) {
    add_icq_friends(1);
    start_and_login();
    send(90, {1, 2, 3, 4});
    received();
    direct_listener client;
    ASSERT_TRUE(client.open());
    report_contact(1000, {127, 0, 0, 1}, static_cast<uint32_t>(client.port));

    sending ok = alice_sends("1000@icq", "direct hi");
    direct_peer peer;
    ASSERT_TRUE(pump([&] { return (peer.fd = client.take()) >= 0; }));
    std::vector<bytes> got;
    ASSERT_TRUE(pump([&] {
        auto more = peer.packets();
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 2;
    }));
    ASSERT_EQ(got[0].size(), 26u);
    EXPECT_EQ(get32(&got[0][9]), 12345u);
    const bytes& m = got[1];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[18])), "direct hi");
    EXPECT_EQ(get32(&m[m.size() - 4]), 0xFFFFFFFEu);
    EXPECT_TRUE(commands(received()).empty()); // nothing through the server
    ASSERT_TRUE(peer.write(framed(direct_packet(1000, 2010, "", 0xFFFFFFFE))));
    ASSERT_TRUE(pump([] { return finished == 1; }));
    EXPECT_EQ(ok.answer(), "1 Successfully delivered ICQ message to ICQ client");

    // Unanswered on the same connection: reported 10 to 15 s later.
    sending silent = alice_sends("1000@icq", "anyone?");
    ASSERT_TRUE(pump([&] { return !peer.packets().empty(); }));
    const int waited = seconds_until_answered(2);
    EXPECT_GE(waited, 10);
    EXPECT_LE(waited, 15);
    EXPECT_EQ(silent.answer(), "0 No response from remote ICQ client");
}

TEST_F(IcqGateway, NameCacheKeepsTwentyAndMovesAHitToTheFront) {
    start_and_login();
    send(90, {1, 2, 3, 4});
    received();
    // Each exchange waits on its event, not on a number of loop turns.
    auto message_from = [&](uint32_t num) {
        bytes d = {0, 0, 0, 0, 1, 0, 2, 0, 'm', 0};
        put32(&d[0], num);
        const int before = message_count();
        udp.send(server_packet(session_id, 260, seq++, d, 12345));
        std::vector<int> got;
        pump([&] {
            for (int c : commands(received())) got.push_back(c);
            return message_count() > before || got.size() >= 2;
        });
        received(); // an acknowledgement still on its way
        return message_count() > before ? "stored" : got == std::vector<int>{10, 1120} ? "held" : "?";
    };
    auto named = [&](uint32_t num) {
        bytes d = {0, 0, 0, 0, 2, 0, 'n', 0, 0, 0, 0, 0, 0, 0, 0};
        put32(&d[0], num);
        d[6] = static_cast<unsigned char>('A' + num % 26);
        const int before = message_count();
        udp.send(server_packet(session_id, 280, seq++, d, 12345));
        const bool stored = pump([&] { return message_count() > before; });
        received(); // its acknowledgement
        return stored;
    };
    // Twenty names, each newest at the front once its message went: 20 .. 1.
    for (uint32_t n = 1; n <= 20; n++) {
        ASSERT_STREQ(message_from(n), "held") << n;
        ASSERT_TRUE(named(n)) << n;
    }
    // Entry 7 (number 13) is used: it moves to the front, the seven before it one place back.
    ASSERT_STREQ(message_from(13), "stored");
    // Thirteen new names push out the last ones: 1 .. 12 and then 14, not 13.
    for (uint32_t n = 21; n <= 33; n++) {
        ASSERT_STREQ(message_from(n), "held") << n;
        ASSERT_TRUE(named(n)) << n;
    }
    EXPECT_STREQ(message_from(13), "stored");
    EXPECT_STREQ(message_from(15), "stored");
    EXPECT_STREQ(message_from(14), "held");
    EXPECT_STREQ(message_from(12), "held");
}
