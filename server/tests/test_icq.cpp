// The ICQ protocol module against a UDP peer of the test's own on 127.0.0.1:
// packet headers, sequences, scrambling that the peer can undo with the
// shared table, resends and the failure report, decoding with its length
// checks, and the commands the server sends and their handling.
#include "icq.h"
#include "icq_peer.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace icqpeer;

// Records what the protocol module reports and sends, so that tests can compare it with literal
// values. The callbacks below append to the one global ev, which the Icq fixture resets before
// each test. Server traffic goes over a real UDP socket to a peer in the same process, while
// direct channels exist only as calls to on_outgoing and on_tcp_write. A test typically sends a
// command or feeds in a packet, then looks at received(), ev.written and the recorded events.
struct events {
    std::vector<std::string> got;
    int connects = 0, disconnects = 0, last_short = -1;
    std::vector<std::pair<int, int>> results; // success, sequence
    std::vector<uint32_t> result_direct;
    std::vector<std::string> opened; // address:port of each outgoing direct channel
    bytes written;                   // what went out on direct channels
    int refuse_writes = 0;
} ev;

// No socket stands behind this number. It is the id handed to the module for an outgoing channel,
// and the one the tests pass when they feed data in.
constexpr int DIRECT_CHAN = 4711;
// Reports success at once, so the module can write to the channel within the same send call.
int on_outgoing(int* id, const char* address, int port, uint32_t, uint32_t, int mode) {
    ev.opened.push_back(std::string(address) + ":" + std::to_string(port) + " mode " + std::to_string(mode));
    *id = DIRECT_CHAN;
    return 1;
}
int on_tcp_write(int id, const unsigned char* b, int n) {
    // Returning 0 tells the module that the channel took nothing. Setting refuse_writes thus plays
    // a connection that has died after being opened.
    if (id != DIRECT_CHAN || ev.refuse_writes) return 0;
    ev.written.insert(ev.written.end(), b, b + n);
    return 1;
}

void on_disconnect(icq_session*, int short_retry) {
    ev.disconnects++;
    ev.last_short = short_retry;
}
void on_connect(icq_session*) { ev.connects++; }
void on_message(icq_session*, uint32_t from, const char* text, int64_t when) {
    ev.got.push_back("msg " + std::to_string(from) + " " + text + " @" + std::to_string(when));
}
// Both lists grow together, so the same index in results and result_direct belongs to one report.
void on_result(icq_session*, int ok, uint32_t direct, int seq) {
    ev.results.emplace_back(ok, seq);
    ev.result_direct.push_back(direct);
}
void on_status(icq_session*, uint32_t num, int status) {
    ev.got.push_back("status " + std::to_string(num) + " " + std::to_string(status));
}
// The brackets make an empty field visible and show which of the four it was.
void on_info(uint32_t num, const char* nick, const char* first, const char* last, const char* email, int auth) {
    ev.got.push_back("info " + std::to_string(num) + " [" + nick + "][" + first + "][" + last + "][" + email + "] " +
                     std::to_string(auth));
}

class Icq : public testing::Test {
protected:
    peer udp;
    int sock = -1;
    icq_session* s = nullptr;

    void SetUp() override {
        // Events are global and would otherwise carry over from the test before.
        ev = events{};
        fill_table();
        // The peer must be open before icq_init, which is given its port.
        ASSERT_TRUE(udp.open());
        sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // As the tests below show, an unanswered packet fails after 60 seconds, is sent again
        // every 10, and a keep-alive goes out every 115.
        ASSERT_EQ(icq_init(sock, "127.0.0.1", udp.port, 60, 10, 115, "127.0.0.1"), 1);
        // The peer undoes the scrambling with this same table, so both sides have to be given it
        // before the first packet.
        icq_set_check_table(table);
        icq_callbacks cb{};
        cb.info_reply = on_info;
        cb.notify_connect = on_connect;
        cb.notify_disconnect = on_disconnect;
        cb.notify_message = on_message;
        cb.notify_message_result = on_result;
        cb.notify_status_change = on_status;
        cb.create_outgoing = on_outgoing;
        cb.tcp_write = on_tcp_write;
        icq_set_callbacks(&cb);
        s = icq_find_local_user(12345, 1);
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override {
        // The module goes first, while the socket it was given is still open; the test made that
        // socket and closes it itself.
        icq_shutdown();
        close(sock);
    }
    std::vector<bytes> received() { return udp.received(); }
    // Uses the id of the live session, because a packet with another one is refused. Tests that
    // want a refusal change the bytes afterwards or pass another user number.
    bytes server_packet(int command, int seq, const bytes& data = {}, uint32_t num = 12345) const {
        return icqpeer::server_packet(s->session_id, command, seq, data, num);
    }
};

TEST_F(Icq, FirstPacketHeaderSequencesAndScrambling) {
    const int start = s->seq1;
    EXPECT_LT(start, 0x8000);
    EXPECT_LT(s->session_id, 0x40000000u);
    ASSERT_NE(icq_login(s, "pw", 0), nullptr);
    ASSERT_NE(icq_keep_alive(s), nullptr);
    const auto got = received();
    ASSERT_EQ(got.size(), 2u);
    // The user number is stored low byte first: 0x39 + 0x30 * 256 = 57 + 12288 = 12345.
    const bytes head = {0x05, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got[0].begin()));
    EXPECT_EQ(command_of(got[0]), 1000);
    EXPECT_EQ(get32(&got[0][10]), s->session_id);
    // Two counters run side by side: the first starts at a value chosen for the session, the
    // second at 1. Both go up by one with the keep-alive.
    EXPECT_EQ(seq1_of(got[0]), start);
    EXPECT_EQ(seq2_of(got[0]), 1);
    EXPECT_EQ(seq1_of(got[1]), (start + 1) & 0xFFFF);
    EXPECT_EQ(seq2_of(got[1]), 2);
    // The password, its length with the zero, and the login's closing word.
    EXPECT_EQ(got[0][32] | (got[0][33] << 8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[0][34])), "pw");
    EXPECT_EQ(get32(&got[0][got[0].size() - 4]), 0x00980010u);
}

TEST_F(Icq, SequenceWrapsAndAcknowledgementMatches) {
    // The highest 16-bit value, so the next packet must carry 0. The first counter passes through
    // zero and does not skip it.
    s->seq1 = 65535;
    icq_udp_packet* a = icq_keep_alive(s);
    icq_udp_packet* b = icq_keep_alive(s);
    EXPECT_EQ(a->seq, 65535);
    EXPECT_EQ(b->seq, 0);
    // A value above 32767 shows whether the sequence is kept unsigned on its way through the queue
    // and into the report.
    s->seq1 = 40000;
    icq_udp_packet* m = icq_send_message(s, 777, 1, "hi");
    ASSERT_NE(m, nullptr);
    // Asks for a report of the outcome.
    m->notify = 1;
    // Both keep-alives wait for an acknowledgement as well. Command 10 with sequence 40000 removes
    // just the message and leaves the two.
    EXPECT_EQ(icq_queue_size(), 3);
    const bytes ack = server_packet(10, 40000);
    EXPECT_EQ(icq_incoming_udp_data(ack.data(), static_cast<int>(ack.size())), 1);
    EXPECT_EQ(icq_queue_size(), 2);
    ASSERT_EQ(ev.results.size(), 1u);
    EXPECT_EQ(ev.results[0], std::make_pair(1, 40000));
}

TEST_F(Icq, ReplaceKeepsLengthAndRefusesPastIt) {
    icq_udp_packet* p = icq_new_udp_packet(s, 1070, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->length, 24);
    // Two bytes at 22 end exactly at the length of 24 and are accepted. At 23 they would end at
    // 25, as four bytes at 21 would, and both calls return 0 without making the packet longer.
    EXPECT_EQ(icq_udp_packet_replace16(p, 7, 22), 24);
    EXPECT_EQ(p->length, 24);
    EXPECT_EQ(icq_udp_packet_replace16(p, 7, 23), 0);
    EXPECT_EQ(icq_udp_packet_replace32(p, 7, 21), 0);
    icq_free_chain(p);
}

TEST_F(Icq, LastWordReadsSpareZeroBytes) {
    // Scrambling works on four-byte words from offset 10, so these lengths end inside a word. With
    // 25 bytes the last word covers 22 to 25 and reads one spare byte; with 26 it fits exactly;
    // with 28 it covers 26 to 29 and reads two.
    for (int len : {25, 26, 28}) {
        icq_udp_packet* p = icq_new_udp_packet(s, 1070, 1);
        for (int i = 24; i < len; i++) {
            const unsigned char v = static_cast<unsigned char>(i);
            icq_udp_packet_append8(p, &v, 1);
        }
        const bytes before(p->data, p->data + len);
        ASSERT_EQ(icq_encrypt_packet(p), 1);
        // Words at 10..len-1 only: the bytes after the last word stay zero.
        const int end = 10 + ((len - 10 + 3) / 4) * 4;
        // The buffer extends past the largest packet, and the loop runs through that tail too, so
        // a word written too far would be caught there.
        for (int i = end; i < ICQ_MAX_PACKET + 3; i++) EXPECT_EQ(p->data[i], 0) << len << " " << i;
        bytes plain = unscramble(bytes(p->data, p->data + len));
        plain.resize(len);
        bytes want = before;
        put32(&want[20], get32(&plain[20])); // the check code written during the scrambling
        EXPECT_EQ(plain, want) << len;
        icq_free_chain(p);
    }
}

// Sends happen at once and after 10, 20, 30, 40 and 50 seconds, six in all. The 60th second brings
// the failure instead of a seventh.
TEST_F(Icq, UnacknowledgedSentSixTimesAndFailedOnce) {
    icq_udp_packet* p = icq_send_message(s, 777, 1, "hello");
    ASSERT_NE(p, nullptr);
    p->notify = 1;
    int sent = static_cast<int>(received().size());
    // Each call stands for one second, so no real time has to pass. Going on to 62 shows that the
    // failure is reported once and nothing is sent after it.
    for (int sec = 1; sec <= 62; sec++) {
        icq_process_queue();
        sent += static_cast<int>(received().size());
        if (sec == 59) {
            EXPECT_TRUE(ev.results.empty());
        }
        if (sec == 60) {
            EXPECT_EQ(ev.results.size(), 1u);
        }
    }
    EXPECT_EQ(sent, 6);
    ASSERT_EQ(ev.results.size(), 1u);
    EXPECT_EQ(ev.results[0].first, 0);
    EXPECT_EQ(icq_queue_size(), 0);
}

// Walks through the checks on a datagram from the outside in: length, session, user number, then
// the packets wrapped inside one.
TEST_F(Icq, DatagramLengthsSessionsAndSubPackets) {
    const bytes ok = server_packet(70, 5);
    // A packet without data is 21 bytes, the least that is taken. The call with 20 below is
    // therefore refused although its content is right.
    ASSERT_EQ(ok.size(), 21u);
    EXPECT_EQ(icq_incoming_udp_data(ok.data(), 21), 1);
    auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(command_of(got[0]), 10);
    EXPECT_EQ(seq1_of(got[0]), 5);
    EXPECT_EQ(icq_incoming_udp_data(ok.data(), 20), 0);
    bytes other = ok;
    // The session id stands at offset 3; changing one bit is enough for a refusal.
    put32(&other[3], s->session_id ^ 1);
    EXPECT_EQ(icq_incoming_udp_data(other.data(), 21), 0);
    const bytes unknown = server_packet(70, 5, {}, 999);
    EXPECT_EQ(icq_incoming_udp_data(unknown.data(), 21), 0);
    // Refused datagrams are not acknowledged either.
    EXPECT_TRUE(received().empty());

    icq_add_contact(&s->contacts, 777);
    bytes st1 = server_packet(420, 1, {0x09, 0x03, 0, 0, 1, 0, 0, 0});
    bytes st2 = st1;
    // The status follows the 21-byte header and the four-byte number, at offset 25. This copy says
    // 0 and carries a wrong session id, so an extra "status 777 0" would show that packets inside
    // a multi-packet escape the session check.
    put32(&st2[25], 0);
    put32(&st2[3], s->session_id ^ 1);
    // The data is a count byte, then each packet after its 16-bit length, low byte first. These
    // packets are 29 bytes long, so the high byte is 0.
    bytes multi = server_packet(530, 9, {2});
    for (const bytes* sub : {&st1, &st2}) {
        multi.push_back(static_cast<unsigned char>(sub->size()));
        multi.push_back(0);
        multi.insert(multi.end(), sub->begin(), sub->end());
    }
    EXPECT_EQ(icq_incoming_udp_data(multi.data(), static_cast<int>(multi.size())), 1);
    EXPECT_EQ(ev.got, std::vector<std::string>{"status 777 1"});
    // A contact report cut short is dropped, not read past its end.
    ev.got.clear();
    const bytes cut = server_packet(420, 2, {0x09, 0x03, 0, 0, 1});
    // The result is still 1: the datagram passed the header checks, and only its content was too
    // short to use.
    EXPECT_EQ(icq_incoming_udp_data(cut.data(), static_cast<int>(cut.size())), 1);
    EXPECT_TRUE(ev.got.empty());
    // A multi-packet inside a multi-packet: every packet of both is handled
    // (and freed), the inner one's own packets not cut off by the next.
    icq_add_contact(&s->contacts, 778);
    // Lengths are written as one byte and a zero, which holds for packets under 256 bytes. The
    // inner multi-packet comes to 21 + 1 + 2 + 29 = 53.
    auto multi_of = [this](int seq, std::initializer_list<const bytes*> subs) {
        bytes m = server_packet(530, seq, {static_cast<unsigned char>(subs.size())});
        for (const bytes* sub : subs) {
            m.push_back(static_cast<unsigned char>(sub->size()));
            m.push_back(0);
            m.insert(m.end(), sub->begin(), sub->end());
        }
        return m;
    };
    const bytes st777 = server_packet(420, 3, {0x09, 0x03, 0, 0, 1, 0, 0, 0});
    const bytes st778 = server_packet(420, 4, {0x0a, 0x03, 0, 0, 1, 0, 0, 0});
    const bytes inner = multi_of(5, {&st777});
    const bytes outer = multi_of(6, {&inner, &st778});
    EXPECT_EQ(icq_incoming_udp_data(outer.data(), static_cast<int>(outer.size())), 1);
    // The inner packet is worked through before the one after it, so 777 comes ahead of 778.
    EXPECT_EQ(ev.got, (std::vector<std::string>{"status 777 1", "status 778 1"}));
}

// A full packet holds 24 bytes of header, one count byte and 121 numbers of four bytes: 24 + 1 +
// 484 = 509. One contact more needs a second packet of 24 + 1 + 4 = 29, and an empty list sends
// nothing.
TEST_F(Icq, ContactListSplitsAt121) {
    for (int n : {0, 121, 122}) {
        icq_remove_contacts(&s->contacts);
        for (int i = 0; i < n; i++) icq_add_contact(&s->contacts, 1000 + i);
        // Throws away what is still waiting, so that only the list's own packets are counted.
        received();
        icq_contact_list(s);
        const auto got = received();
        std::vector<std::pair<size_t, int>> shape;
        for (const bytes& b : got) shape.emplace_back(b.size(), b[24]);
        std::vector<std::pair<size_t, int>> want;
        if (n >= 121) want.emplace_back(509, 121);
        if (n == 122) want.emplace_back(29, 1);
        EXPECT_EQ(shape, want) << n;
    }
}

TEST_F(Icq, MessagesLimitAndIncomingForms) {
    // With its closing zero this text is exactly 450 bytes, the most that is accepted. One more
    // letter is refused, and the reason is left in the session's error_text.
    EXPECT_NE(icq_send_message(s, 777, 1, std::string(449, 'a').c_str()), nullptr);
    EXPECT_EQ(icq_send_message(s, 777, 1, std::string(450, 'a').c_str()), nullptr);
    EXPECT_STREQ(s->error_text, "Message too long (450 byte maximum)");

    // An offline message carries its own time: 0xD2, 0x07 is the year 2002, then month, day, hour
    // and minute. In a link 0xFE parts description and address; without it all the text is
    // description and the address stays empty. In the last reply the length 40 reaches past the
    // end, so the strings are empty and the final number is 98, the code of the "b" left over.
    struct {
        int command;
        bytes data;
        std::string want;
    } cases[] = {
        // offline, 2002-03-04 05:06 UTC, text
        {220, {0x09, 0x03, 0, 0, 0xD2, 0x07, 3, 4, 5, 6, 1, 0, 3, 0, 'h', 'i', 0}, "msg 777 hi @1015218360"},
        // online link: description, 0xFE, address
        {260, {0x09, 0x03, 0, 0, 4, 0, 6, 0, 'd', 0xFE, 'h', ':', '/', 0}, "msg 777 d\n\nh:/ @"},
        {260, {0x09, 0x03, 0, 0, 4, 0, 3, 0, 'd', 'x', 0}, "msg 777 dx\n\n @"},
        // an unknown type, and a length past the datagram, are dropped
        {260, {0x09, 0x03, 0, 0, 2, 0, 3, 0, 'd', 'x', 0}, ""},
        {260, {0x09, 0x03, 0, 0, 1, 0, 9, 0, 'd', 'x', 0}, ""},
        // information reply with empty first and last names
        {280, {0x09, 0x03, 0, 0, 4, 0, 'b', 'o', 'b', 0, 0, 0, 0, 0, 4, 0, 'b', '@', 'x', 0, 1},
         "info 777 [bob][][][b@x] 1"},
        {280, {0x09, 0x03, 0, 0, 40, 0, 'b'}, "info 777 [][][][] 98"},
    };
    int seq = 100;
    for (const auto& c : cases) {
        ev.got.clear();
        const bytes b = server_packet(c.command, seq++, c.data);
        EXPECT_EQ(icq_incoming_udp_data(b.data(), static_cast<int>(b.size())), 1);
        std::string got = ev.got.empty() ? "" : ev.got[0];
        // Command 260 carries no time in its data, so what follows the "@" cannot be known in
        // advance and is cut off.
        if (c.command == 260 && !got.empty()) got = got.substr(0, got.find('@') + 1);
        EXPECT_EQ(got, c.want) << c.command;
    }
}

TEST_F(Icq, LoginReplyRefusalsAndOfflineEnd) {
    const bytes login = server_packet(90, 1, {1, 2, 3, 4});
    icq_incoming_udp_data(login.data(), static_cast<int>(login.size()));
    const bytes again = server_packet(90, 2, {9, 9, 9, 9});
    icq_incoming_udp_data(again.data(), static_cast<int>(again.size()));
    EXPECT_EQ(icq_our_external_ip(), 0x04030201u);
    EXPECT_EQ(ev.connects, 2);
    EXPECT_EQ(s->connected, 1);
    received();
    const bytes end = server_packet(230, 3);
    icq_incoming_udp_data(end.data(), static_cast<int>(end.size()));
    auto got = received();
    // The first packet acknowledges the server's 230; the second, 1090, is the module's own answer
    // to it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(command_of(got[1]), 1090);
    // Each refusal sets its own text and ends in a disconnect. Only 240 and 250 ask for the short
    // wait before the next attempt.
    struct {
        int command;
        const char* text;
        int short_retry;
    } refusals[] = {{40, "40 - Could not connect, try again in a few minutes.", 0},
                    {100, "100 - Invalid password.", 0},
                    {240, "240 - Not connected.", 1},
                    {250, "250 - Try Again.", 1}};
    for (const auto& r : refusals) {
        const bytes b = server_packet(r.command, 4);
        icq_incoming_udp_data(b.data(), static_cast<int>(b.size()));
        EXPECT_STREQ(s->error_text, r.text);
        EXPECT_EQ(ev.last_short, r.short_retry);
    }
    // One for each refusal, so neither the login replies nor the end of the offline messages
    // counted as a disconnect.
    EXPECT_EQ(ev.disconnects, 4);
}

// The call stands for one second. The first 115 pass without a session being connected, and the
// packets then come at calls 230 and 345, the next two multiples of 115.
TEST_F(Icq, KeepAliveEvery115SecondsOnlyWhenConnected) {
    for (int i = 0; i < 115; i++) icq_do_keep_alive();
    EXPECT_TRUE(received().empty()); // not connected: the counter runs all the same
    s->connected = 1;
    std::vector<int> at;
    for (int i = 116; i <= 345; i++) {
        icq_do_keep_alive();
        for (const bytes& b : received()) {
            EXPECT_EQ(command_of(b), 1070);
            at.push_back(i);
        }
    }
    EXPECT_EQ(at, (std::vector<int>{230, 345}));
}

} // namespace

namespace {

constexpr uint32_t LOOPBACK = 0x0100007F; // 127.0.0.1 as the module keeps addresses

// The length at offset 16 counts the closing zero, so "hi" is stored as 3 and n - 1 letters are
// taken. A length of 0 means no text at all and must not reach the subtraction.
std::string text_of(const bytes& m) {
    const size_t n = m[16] | (m[17] << 8);
    return n ? std::string(reinterpret_cast<const char*>(&m[18]), n - 1) : "";
}
// Direct packets end with their sequence, so its place depends on the length of the text.
uint32_t seq_of(const bytes& m) { return get32(&m[m.size() - 4]); }
int command_at6(const bytes& m) { return m[6] | (m[7] << 8); }
std::vector<int> commands_of(const std::vector<bytes>& got) {
    std::vector<int> out;
    for (const bytes& b : got) out.push_back(command_of(b));
    return out;
}

} // namespace

// Sending returns 1 when the message left on a direct channel and -1 when it went through the
// server. With 1, direct holds the contact's number and seq the value that the later report will
// carry.
TEST_F(Icq, DirectRouteFirstSequenceAcknowledgementAndFallBack) {
    icq_add_contact(&s->contacts, 777);
    icq_contact_extended_info(s, 777, LOOPBACK, 0, 5000, 4);
    uint32_t direct = 0;
    int seq = 0;
    ASSERT_EQ(icq_send_icq_message(12345, 777, "hi", &direct, &seq), 1);
    EXPECT_EQ(direct, 777u);
    // Direct sequences start here and count down. As an int this is -2, the form in which it
    // appears in ev.results.
    EXPECT_EQ(static_cast<uint32_t>(seq), 0xFFFFFFFEu);
    EXPECT_EQ(ev.opened, std::vector<std::string>{"127.0.0.1:5000 mode 1"});
    // unframe also empties what it has split, so each later call shows only the packets written
    // since.
    auto got = unframe(ev.written);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].size(), 26u); // the init packet first
    EXPECT_EQ(got[0][0], 0xFF);
    EXPECT_EQ(get32(&got[0][9]), 12345u);
    EXPECT_EQ(get32(&got[0][13]), LOOPBACK);
    const bytes& m = got[1];
    // The fixed part of a message is 39 bytes, and "hi" adds 3 with its zero.
    ASSERT_EQ(m.size(), 39u + 3);
    EXPECT_EQ(get32(&m[0]), 12345u);
    EXPECT_EQ(command_at6(m), 2030);
    EXPECT_EQ(text_of(m), "hi");
    EXPECT_EQ(m[36] | (m[37] << 8), 16); // flags of a message
    EXPECT_EQ(seq_of(m), 0xFFFFFFFEu);

    // The next one goes on the same channel, one sequence further down.
    ASSERT_EQ(icq_send_icq_message(12345, 777, "again", &direct, &seq), 1);
    got = unframe(ev.written);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(seq_of(got[0]), 0xFFFFFFFDu);
    // Still one, because the open channel was used again.
    EXPECT_EQ(ev.opened.size(), 1u);

    // The acknowledgement echoes the first sequence; the result names the channel's contact.
    const bytes ack = direct_packet(999, 2010, "", 0xFFFFFFFE);
    EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, ack.data(), static_cast<int>(ack.size()), 12345, 777, 1, LOOPBACK), 1);
    ASSERT_EQ(ev.results, (std::vector<std::pair<int, int>>{{1, -2}}));
    EXPECT_EQ(ev.result_direct, std::vector<uint32_t>{777});
    EXPECT_TRUE(unframe(ev.written).empty()); // an acknowledgement is not answered

    // A channel that takes nothing any more: the message goes through the server.
    ev.refuse_writes = 1;
    EXPECT_EQ(icq_send_icq_message(12345, 777, "via server", &direct, &seq), -1);
    EXPECT_EQ(direct, 0u);
    EXPECT_EQ(commands_of(received()), std::vector<int>{270});
}

// The contact's external address is used when it differs from ours. When it is the same, both are
// behind one address, so the inner one is taken if there is one. Without an external address the
// inner one serves, and without any address or port the message goes through the server.
TEST_F(Icq, DirectAddressChosenFromWhatTheServiceReported) {
    // The login reply names our external address 1.2.3.4.
    const bytes reply = server_packet(90, 1, {1, 2, 3, 4});
    ASSERT_EQ(icq_incoming_udp_data(reply.data(), static_cast<int>(reply.size())), 1);
    received();
    const uint32_t ext = 0x04030201, other = 0x08070605, lan = 0x0500000A;
    struct {
        uint32_t ip, real;
        int port;
        const char* opened; // "" when nothing is opened
    } cases[] = {
        {other, lan, 4000, "5.6.7.8:4000 mode 1"}, {ext, lan, 4000, "10.0.0.5:4000 mode 1"},
        {ext, 0, 4000, "1.2.3.4:4000 mode 1"},     {0, lan, 4000, "10.0.0.5:4000 mode 1"},
        {0, 0, 4000, ""},                          {other, 0, 0, ""},
    };
    uint32_t num = 800;
    for (const auto& c : cases) {
        ev.opened.clear();
        // A new number for each case, so that no channel or address of an earlier one can be used
        // again.
        icq_add_contact(&s->contacts, ++num);
        icq_contact_extended_info(s, num, c.ip, c.real, c.port, 4);
        uint32_t direct = 0;
        int seq = 0;
        const int r = icq_send_icq_message(12345, num, "x", &direct, &seq);
        EXPECT_EQ(ev.opened.empty() ? "" : ev.opened[0], std::string(c.opened)) << num;
        EXPECT_EQ(r, *c.opened ? 1 : -1) << num;
    }
}

// The peer's address decides whether a number is believed: it must be the one the service reported
// for that contact. Only the last row meets that, and the call returns the number 777 for the
// channel.
TEST_F(Icq, DirectInitTakenOnlyFromTheReportedAddressAndMessagesAcknowledged) {
    icq_add_contact(&s->contacts, 777);
    icq_contact_extended_info(s, 777, LOOPBACK, 0, 0, 4);
    const bytes init = direct_init(777), stranger = direct_init(778);
    struct {
        const bytes* packet;
        int length;
        uint32_t peer;
        int result;
    } inits[] = {
        {&init, 26, LOOPBACK + 0x01000000, 0}, // 127.0.0.2 claims 777
        {&stranger, 26, LOOPBACK, 0},          // a number the service never reported
        {&init, 25, LOOPBACK, 0},              // too short
        {&init, 26, 0, 0},                     // no address known
        {&init, 26, LOOPBACK, 777},
    };
    for (const auto& c : inits)
        EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, c.packet->data(), c.length, 12345, 0, 0, c.peer), c.result)
            << c.length << " " << c.peer;
    EXPECT_TRUE(ev.written.empty());
    EXPECT_TRUE(received().empty()); // the contact was known: nothing to tell the server
    // Packets before the number is known, or of a session that has gone, are dropped.
    const bytes hi = direct_packet(777, 2030, "hi", 9);
    // The fifth argument is the number the channel is known by. It is still 0 here, so the message
    // is dropped although the packet names 777 itself.
    EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, hi.data(), static_cast<int>(hi.size()), 12345, 0, 0, LOOPBACK), 0);
    EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, hi.data(), static_cast<int>(hi.size()), 54321, 777, 0, LOOPBACK), 0);

    // 34 bytes are too few for a message; 35 with no text are one.
    bytes empty(35, 0);
    put32(&empty[0], 777);
    put16(empty, 6, 2030);
    put32(&empty[31], 7);
    EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, empty.data(), 34, 12345, 777, 0, LOOPBACK), 0);
    EXPECT_TRUE(ev.got.empty());
    EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, empty.data(), 35, 12345, 777, 0, LOOPBACK), 1);
    EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, hi.data(), static_cast<int>(hi.size()), 12345, 777, 0, LOOPBACK), 1);
    // A text length past the packet is cut at its end.
    bytes cut = direct_packet(777, 2030, "abc", 10);
    // Claims 400 bytes of text where four are present, the three letters and their zero.
    put16(cut, 16, 400);
    EXPECT_EQ(icq_tcp_data(DIRECT_CHAN, cut.data(), static_cast<int>(cut.size()), 12345, 777, 0, LOOPBACK), 1);
    ASSERT_EQ(ev.got.size(), 3u);
    // Two blanks, because the text between them is empty. The time after the "@" is left out of
    // all three comparisons.
    EXPECT_EQ(ev.got[0].substr(0, 10), "msg 777  @");
    EXPECT_EQ(ev.got[1].substr(0, 12), "msg 777 hi @");
    EXPECT_EQ(ev.got[2].substr(0, 13), "msg 777 abc @");
    const auto acks = unframe(ev.written);
    ASSERT_EQ(acks.size(), 3u);
    // Each acknowledgement repeats the sequence of the message it answers, in order of arrival.
    // Packets that were dropped got none.
    const uint32_t want[] = {7, 9, 10};
    for (size_t i = 0; i < acks.size(); i++) {
        EXPECT_EQ(command_at6(acks[i]), 2010);
        EXPECT_EQ(text_of(acks[i]), ""); // the away text
        EXPECT_EQ(seq_of(acks[i]), want[i]);
    }
    // The peer opened the connection: our own sequence started from its first one.
    EXPECT_EQ(icq_find_contact(s->contacts, 777)->direct_seq, 7 - 3);
}

TEST_F(Icq, DirectSequenceWrapsAtTheLowestValue) {
    // A peer's first sequence is taken as ours; counting down from the lowest
    // 32-bit value goes on at the highest.
    icq_add_contact(&s->contacts, 777);
    icq_contact_extended_info(s, 777, LOOPBACK, 0, 0, 4);
    const bytes init = direct_init(777);
    ASSERT_EQ(icq_tcp_data(DIRECT_CHAN, init.data(), 26, 12345, 0, 0, LOOPBACK), 777);
    // Ties the contact to the channel the peer opened. No port was reported for it, so a reply
    // could not go out directly on a channel of our own.
    icq_find_contact(s->contacts, 777)->direct_chan = DIRECT_CHAN;
    // The lowest 32-bit value, so the very first step down has to wrap.
    const bytes low = direct_packet(777, 2030, "low", 0x80000000u);
    ASSERT_EQ(icq_tcp_data(DIRECT_CHAN, low.data(), static_cast<int>(low.size()), 12345, 777, 0, LOOPBACK), 1);
    uint32_t direct = 0;
    int seq = 0;
    ASSERT_EQ(icq_send_icq_message(12345, 777, "next", &direct, &seq), 1);
    const auto sent = unframe(ev.written);
    // The acknowledgement and then the message, both on the peer's channel.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(seq_of(sent[0]), 0x80000000u); // the acknowledgement echoes the peer's
    EXPECT_EQ(seq_of(sent[1]), 0x7FFFFFFFu); // the acknowledgement used up the lowest
    EXPECT_EQ(static_cast<uint32_t>(seq), 0x7FFFFFFFu);
}
