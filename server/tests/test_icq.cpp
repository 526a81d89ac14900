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

struct events {
    std::vector<std::string> got;
    int connects = 0, disconnects = 0, last_short = -1;
    std::vector<std::pair<int, int>> results; // success, sequence
} ev;

void on_disconnect(icq_session*, int short_retry) {
    ev.disconnects++;
    ev.last_short = short_retry;
}
void on_connect(icq_session*) { ev.connects++; }
void on_message(icq_session*, uint32_t from, const char* text, int64_t when) {
    ev.got.push_back("msg " + std::to_string(from) + " " + text + " @" + std::to_string(when));
}
void on_result(icq_session*, int ok, uint32_t, int seq) { ev.results.emplace_back(ok, seq); }
void on_status(icq_session*, uint32_t num, int status) {
    ev.got.push_back("status " + std::to_string(num) + " " + std::to_string(status));
}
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
        ev = events{};
        fill_table();
        ASSERT_TRUE(udp.open());
        sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(icq_init(sock, "127.0.0.1", udp.port, 60, 10, 115, "127.0.0.1"), 1);
        icq_set_check_table(table);
        icq_callbacks cb{};
        cb.info_reply = on_info;
        cb.notify_connect = on_connect;
        cb.notify_disconnect = on_disconnect;
        cb.notify_message = on_message;
        cb.notify_message_result = on_result;
        cb.notify_status_change = on_status;
        icq_set_callbacks(&cb);
        s = icq_find_local_user(12345, 1);
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override {
        icq_shutdown();
        close(sock);
    }
    std::vector<bytes> received() { return udp.received(); }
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
    const bytes head = {0x05, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), got[0].begin()));
    EXPECT_EQ(command_of(got[0]), 1000);
    EXPECT_EQ(get32(&got[0][10]), s->session_id);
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
    s->seq1 = 65535;
    icq_udp_packet* a = icq_keep_alive(s);
    icq_udp_packet* b = icq_keep_alive(s);
    EXPECT_EQ(a->seq, 65535);
    EXPECT_EQ(b->seq, 0);
    s->seq1 = 40000;
    icq_udp_packet* m = icq_send_message(s, 777, 1, "hi");
    ASSERT_NE(m, nullptr);
    m->notify = 1;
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
    EXPECT_EQ(icq_udp_packet_replace16(p, 7, 22), 24);
    EXPECT_EQ(p->length, 24);
    EXPECT_EQ(icq_udp_packet_replace16(p, 7, 23), 0);
    EXPECT_EQ(icq_udp_packet_replace32(p, 7, 21), 0);
    icq_free_chain(p);
}

TEST_F(Icq, LastWordReadsSpareZeroBytes) {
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
        for (int i = end; i < ICQ_MAX_PACKET + 3; i++) EXPECT_EQ(p->data[i], 0) << len << " " << i;
        bytes plain = unscramble(bytes(p->data, p->data + len));
        plain.resize(len);
        bytes want = before;
        put32(&want[20], get32(&plain[20])); // the check code written during the scrambling
        EXPECT_EQ(plain, want) << len;
        icq_free_chain(p);
    }
}

TEST_F(Icq, UnacknowledgedSentSixTimesAndFailedOnce) {
    icq_udp_packet* p = icq_send_message(s, 777, 1, "hello");
    ASSERT_NE(p, nullptr);
    p->notify = 1;
    int sent = static_cast<int>(received().size());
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

TEST_F(Icq, DatagramLengthsSessionsAndSubPackets) {
    const bytes ok = server_packet(70, 5);
    ASSERT_EQ(ok.size(), 21u);
    EXPECT_EQ(icq_incoming_udp_data(ok.data(), 21), 1);
    auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(command_of(got[0]), 10);
    EXPECT_EQ(seq1_of(got[0]), 5);
    EXPECT_EQ(icq_incoming_udp_data(ok.data(), 20), 0);
    bytes other = ok;
    put32(&other[3], s->session_id ^ 1);
    EXPECT_EQ(icq_incoming_udp_data(other.data(), 21), 0);
    const bytes unknown = server_packet(70, 5, {}, 999);
    EXPECT_EQ(icq_incoming_udp_data(unknown.data(), 21), 0);
    EXPECT_TRUE(received().empty());

    icq_add_contact(&s->contacts, 777);
    bytes st1 = server_packet(420, 1, {0x09, 0x03, 0, 0, 1, 0, 0, 0});
    bytes st2 = st1;
    put32(&st2[25], 0);
    put32(&st2[3], s->session_id ^ 1);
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
    EXPECT_EQ(icq_incoming_udp_data(cut.data(), static_cast<int>(cut.size())), 1);
    EXPECT_TRUE(ev.got.empty());
}

TEST_F(Icq, ContactListSplitsAt121) {
    for (int n : {0, 121, 122}) {
        icq_remove_contacts(&s->contacts);
        for (int i = 0; i < n; i++) icq_add_contact(&s->contacts, 1000 + i);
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
    EXPECT_NE(icq_send_message(s, 777, 1, std::string(449, 'a').c_str()), nullptr);
    EXPECT_EQ(icq_send_message(s, 777, 1, std::string(450, 'a').c_str()), nullptr);
    EXPECT_STREQ(s->error_text, "Message too long (450 byte maximum)");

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
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(command_of(got[1]), 1090);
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
    EXPECT_EQ(ev.disconnects, 4);
}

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
