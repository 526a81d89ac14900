// SSL on socket channels against openssl s_server and socat.
#include "core/main_calls.h"
#include "net/tcplib.h"
#include "net_support.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace cl;
using nettest::Recorder;

namespace {

class Ssl : public testing::Test {
protected:
    void SetUp() override {
        nettest::ensure_app();
        tcp_ssl_init();
    }
    void TearDown() override {
        for (int c : taken) tcp_free(c);
        tcp_ssl_free();  // the next test reads its own trust file
    }
    // Opens an SSL channel; true once it connected or asked (or closed).
    int open(Recorder& r, int port) {
        int c = tcp_new(Recorder::callback, &r, 3, 1);
        taken.push_back(c);
        EXPECT_EQ(tcp_open(c, "127.0.0.1", port), 1);
        EXPECT_TRUE(nettest::pump_until([&] { return r.has(T_CONNECT) || r.has(T_VERIFY) || r.has(T_CLOSE); }));
        return c;
    }
    std::string trust() { return ktest::read_file(tcp_trust_file()); }
    std::vector<int> taken;
};

}  // namespace

TEST(SslNames, VerifyResultNames) {
    struct Row {
        int code;
        const char* name;
    };
    const Row rows[] = {{0, "OK"},
                        {1, "Unknown error"},
                        {2, "ERR_UNABLE_TO_GET_ISSUER_CERT"},
                        {10, "ERR_CERT_HAS_EXPIRED"},
                        {18, "ERR_DEPTH_ZERO_SELF_SIGNED_CERT"},
                        {19, "ERR_SELF_SIGNED_CERT_IN_CHAIN"},
                        {20, "ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY"},
                        {21, "ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE"},
                        {50, "ERR_APPLICATION_VERIFICATION"},
                        {64, "ERR_IP_ADDRESS_MISMATCH"},
                        {33, "Unknown error"}};
    for (const auto& r : rows) EXPECT_STREQ(tcp_verify_error_name(r.code), r.name) << r.code;
}

TEST_F(Ssl, SelfSignedIsAskedThenPinnedToItsHostAndPort) {
    ktest::TempDir dir;
    ASSERT_TRUE(nettest::self_signed(dir, "self"));
    nettest::Peer one, two;
    ASSERT_TRUE(nettest::s_server(one, dir.file("self.pem"), dir.file("self.key")));
    ASSERT_TRUE(nettest::s_server(two, dir.file("self.pem"), dir.file("self.key")));

    Recorder first;
    int c = open(first, one.port);
    ASSERT_TRUE(first.has(T_VERIFY));
    EXPECT_EQ(first.verify_result, 18);
    tcp_ssl_verify_complete(c, 1);
    ASSERT_TRUE(first.has(T_CONNECT));
    EXPECT_EQ(first.events.back().length, 0);
    std::string text = trust();
    EXPECT_EQ(nettest::count_of(text, "# pinned 127.0.0.1:" + std::to_string(one.port) + "\n-----BEGIN CERTIFICATE-----"), 1u);
    EXPECT_EQ(nettest::count_of(text, "-----BEGIN CERTIFICATE-----"), 1u);
    // A second answer changes nothing.
    tcp_ssl_verify_complete(c, 1);
    EXPECT_EQ(nettest::count_of(trust(), "# pinned"), 1u);
    ASSERT_EQ(tcp_write(c, "GET / HTTP/1.0\r\n\r\n", 18), 18);
    ASSERT_TRUE(nettest::pump_until([&] { return first.has(T_CLOSE); }));
    EXPECT_EQ(first.reads.rfind("HTTP/1.0 200 ok\r\n", 0), 0u) << first.reads.substr(0, 100);

    Recorder again;
    int second = open(again, one.port);
    EXPECT_FALSE(again.has(T_VERIFY));
    EXPECT_TRUE(again.has(T_CONNECT));
    tcp_free(second);  // s_server serves one connection at a time

    // The same certificate on another port is a new question.
    Recorder other;
    open(other, two.port);
    EXPECT_TRUE(other.has(T_VERIFY));
    EXPECT_EQ(other.verify_result, 18);

    // After a restart the pin comes from the trust file.
    tcp_ssl_free();
    tcp_ssl_init();
    Recorder later;
    open(later, one.port);
    EXPECT_FALSE(later.has(T_VERIFY));
    EXPECT_TRUE(later.has(T_CONNECT));
}

TEST_F(Ssl, RefusedCertificateClosesAndIsNotRemembered) {
    ktest::TempDir dir;
    ASSERT_TRUE(nettest::self_signed(dir, "self"));
    nettest::Peer peer;
    ASSERT_TRUE(nettest::s_server(peer, dir.file("self.pem"), dir.file("self.key")));
    Recorder r;
    int c = open(r, peer.port);
    ASSERT_TRUE(r.has(T_VERIFY));
    tcp_ssl_verify_complete(c, 0);
    ASSERT_TRUE(r.has(T_CLOSE));
    EXPECT_FALSE(r.has(T_CONNECT));
    EXPECT_FALSE(ktest::file_exists(tcp_trust_file()));
    Recorder again;
    open(again, peer.port);
    EXPECT_TRUE(again.has(T_VERIFY));
}

TEST_F(Ssl, LeavesOfATrustedCaOpenWhenTheyNameTheServer) {
    ktest::TempDir dir;
    ASSERT_TRUE(nettest::make_ca(dir));
    ASSERT_TRUE(nettest::make_leaf(dir, "ip", "IP:127.0.0.1"));
    ASSERT_TRUE(nettest::make_leaf(dir, "name", "DNS:other.example"));
    // A plain block of the trust file is an anchor.
    ASSERT_TRUE(SaveFile(tcp_trust_file(), ktest::read_file(dir.file("ca.pem"))));
    tcp_ssl_free();
    tcp_ssl_init();
    nettest::Peer ip, name;
    ASSERT_TRUE(nettest::s_server(ip, dir.file("ip.pem"), dir.file("ip.key")));
    ASSERT_TRUE(nettest::s_server(name, dir.file("name.pem"), dir.file("name.key")));
    Recorder good;
    open(good, ip.port);
    EXPECT_FALSE(good.has(T_VERIFY));
    ASSERT_TRUE(good.has(T_CONNECT));
    EXPECT_EQ(good.events[0].length, 0);
    Recorder wrong;
    open(wrong, name.port);
    ASSERT_TRUE(wrong.has(T_VERIFY));
    EXPECT_EQ(wrong.verify_result, 64);  // the address is not the certificate's
    EXPECT_EQ(nettest::count_of(trust(), "# pinned"), 0u);
}

TEST_F(Ssl, RepeatedWriteMustOfferTheSameLength) {
    ktest::TempDir dir;
    ASSERT_TRUE(nettest::self_signed(dir, "self"));
    nettest::Peer peer;
    peer.port = ktest::free_port();
    // A peer that stops reading: its program never takes what comes in.
    ASSERT_TRUE(peer.start({nettest::which("socat"),
                            "OPENSSL-LISTEN:" + std::to_string(peer.port) + ",bind=127.0.0.1,reuseaddr,cert=" +
                                dir.file("self.pem") + ",key=" + dir.file("self.key") + ",verify=0",
                            "SYSTEM:sleep 30"}));
    Recorder r;
    int c = open(r, peer.port);
    ASSERT_TRUE(r.has(T_VERIFY));
    tcp_ssl_verify_complete(c, 1);
    ASSERT_TRUE(r.has(T_CONNECT));
    std::string block(16384, 'x');
    int got = 1;
    for (int i = 0; i < 4000 && got > 0; i++) got = tcp_write(c, block.data(), static_cast<int>(block.size()));
    ASSERT_EQ(got, 0) << "the peer kept reading";
    try {
        tcp_write(c, block.data(), 100);
        FAIL() << "a shorter repeat was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Invalid ssl write len");
    }
}
