// The listen push: bob's desktop client offers a port at login, the server
// checks it can reach it and then pushes his events there, through a real
// kestrumsvr and a push listener of the test's own.
#include "cgilib.h"
#include "chan.h"
#include "ini.h"
#include "listen_peer.h"
#include "net_fixture.h"
#include "sendmsg.h"
#include "user_fixture.h"
#include "user_login.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ListenServer : public ::testing::Test {
protected:
    ktest::ServerRun s;
    ListenPeer peer{77};

    virtual std::string settings() { return "client_listen_threshold 0\n"; }
    void SetUp() override { ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", settings())); }
    void TearDown() override { s.stop(); }

    std::string send(const std::string& text) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-d",
                                   "auth_user=alice&auth_pass=alicepw&cmd=u_send_message&extra_display=bob&message=" +
                                       text,
                                   s.url("/kestrum")})
            .out;
    }
    // bob's desktop client logs in with its listen flag and the form's extra
    // fields; the connection is left open (it may be held as his update channel).
    std::unique_ptr<nettest::Client> login(const std::string& extra) {
        auto c = keep_open_post(s.port, "v1=2.5a&halvex_listen=true&r_login=1&user=bob&pass=bobpw&" + extra);
        EXPECT_TRUE(ktest::wait_until([&] { c->drain(); return has(c->got(), "time_diff "); }, 15s)) << c->got();
        return c;
    }
    std::string offer() { return "lport=" + std::to_string(peer.port()) + "&ips=127.0.0.1&ctok=77"; }
};

TEST_F(ListenServer, CheckedLoginGetsTheMessagesPushed) {
    auto c = login(offer());
    EXPECT_EQ(peer.count("ks_client_check 77"), 1);
    EXPECT_TRUE(has(c->got(), "use_listening true")) << c->got();
    const std::string tok = session_token(c->got());
    ASSERT_FALSE(tok.empty()) << c->got();
    peer.push_answer("+OK " + tok);
    EXPECT_TRUE(has(send("hello1"), "Sent to online user"));
    const std::string p = peer.wait_for("ctok 77\r\n", "hello1", 1s);
    EXPECT_TRUE(has(p, "TYPE msg2")) << p;
    // Taken with the right token: the next one goes there too, and nothing came on the login connection.
    send("hello2");
    EXPECT_FALSE(peer.wait_for("ctok 77\r\n", "hello2", 1s).empty());
    c->drain();
    // (The login reply lists the account field "hello"; the messages are hello1 and hello2.)
    EXPECT_FALSE(has(c->got(), "hello1"));
    EXPECT_FALSE(has(c->got(), "hello2"));
}

TEST_F(ListenServer, RefusedUnreachableOrUnmatchedChecksLeaveHeldRequests) {
    const int dead = ktest::free_port(); // nobody listens there: the connection fails
    struct {
        bool refuse;
        int port;
        const char* ips;
        int checks;
    } cases[] = {
        {true, peer.port(), "127.0.0.1", 1},
        {false, dead, "127.0.0.1", 0},
        {false, peer.port(), "10.9.8.7 192.168.1.2", 0},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.port) + " " + k.ips);
        peer.refuse_checks(k.refuse);
        const int before = peer.count("ks_client_check");
        auto c = login("lport=" + std::to_string(k.port) + "&ips=" + k.ips + "&ctok=77");
        EXPECT_EQ(peer.count("ks_client_check") - before, k.checks);
        EXPECT_FALSE(has(c->got(), "use_listening")) << c->got();
        const std::string text = "held" + std::to_string(++n);
        send(text);
        EXPECT_TRUE(ktest::wait_until([&] { c->drain(); return has(c->got(), text); }, 10s)) << c->got();
        EXPECT_EQ(peer.count("ctok "), 0);
    }
}

TEST_F(ListenServer, PushTakenByAnOlderLoginStopsPushes) {
    auto c = login(offer());
    ASSERT_TRUE(has(c->got(), "use_listening true"));
    peer.push_answer("+OK 1_3_12345");
    send("first");
    ASSERT_FALSE(peer.wait_for("ctok 77\r\n", "first").empty());
    // The failed push took bob off listening: what follows is not pushed.
    ASSERT_TRUE(ktest::wait_until([&] { return peer.answered() >= 2; }, 10s)); // the check and the push
    const std::string second = send("second");
    EXPECT_TRUE(has(second, "Sent to online user")) << second;
    EXPECT_TRUE(peer.wait_for("ctok 77\r\n", "second", 1s).empty());
    EXPECT_EQ(peer.count("ctok "), 1);
}

TEST_F(ListenServer, LateAnswerOfAnOldLoginChangesNothing) {
    auto first = login(offer());
    ASSERT_TRUE(has(first->got(), "use_listening true"));
    peer.hold_pushes();
    peer.push_answer("-ERR no message");
    send("early");
    ASSERT_FALSE(peer.wait_for("ctok 77\r\n", "early").empty());
    // bob logs in again while that push waits; its failed answer then comes late.
    auto again = login(offer());
    ASSERT_TRUE(has(again->got(), "use_listening true"));
    peer.push_answer("+OK " + session_token(again->got()));
    const int before = peer.answered();
    peer.release();
    ASSERT_TRUE(peer.wait_answered(before + 1));
    send("later1");
    EXPECT_FALSE(peer.wait_for("ctok 77\r\n", "later1").empty());
    send("later2");
    EXPECT_FALSE(peer.wait_for("ctok 77\r\n", "later2").empty());
}

// bob's client listens over TLS with a self-signed certificate, as the
// desktop client does, and introduces it by its digest at login.
class TlsListenServer : public ListenServer {
protected:
    ListenPeer tls{78, ListenPeer::Tls{}};
    std::string tls_offer(const std::string& cert) {
        std::string o = "slport=" + std::to_string(tls.port()) + "&ips=127.0.0.1&ctok=78";
        return cert.empty() ? o : o + "&slcert=" + cert;
    }
};

TEST_F(TlsListenServer, ListenerIntroducedByItsCertificateGetsThePushes) {
    std::string upper = tls.cert_sha256();
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    auto c = login(tls_offer(upper));
    EXPECT_EQ(tls.count("ks_client_check 78"), 1);
    ASSERT_TRUE(has(c->got(), "use_listening true")) << c->got() << s.proc.out();
    tls.push_answer("+OK " + session_token(c->got()));
    EXPECT_TRUE(has(send("secure1"), "Sent to online user"));
    EXPECT_TRUE(has(tls.wait_for("ctok 78\r\n", "secure1"), "TYPE msg2"));
    send("secure2");
    EXPECT_FALSE(tls.wait_for("ctok 78\r\n", "secure2").empty());
    EXPECT_EQ(tls.refused_handshakes(), 0);
}

TEST_F(TlsListenServer, OtherOrNoCertificateIsRefusedAndTheLoginIsHeldAtOnce) {
    // The login reply comes as soon as the handshake is refused (login()
    // waits less than the failed connection's old shutdown and time-out took).
    const std::string other(64, '0');
    int n = 0;
    for (const std::string& cert : {std::string(), other}) {
        SCOPED_TRACE(cert.empty() ? "no certificate" : "another certificate");
        const int refused = tls.refused_handshakes();
        auto c = login(tls_offer(cert));
        EXPECT_FALSE(has(c->got(), "use_listening")) << c->got();
        EXPECT_TRUE(ktest::wait_until([&] { return tls.refused_handshakes() == refused + 1; }, 10s));
        EXPECT_EQ(tls.count("ks_client_check"), 0);
        const std::string text = "held" + std::to_string(++n);
        send(text);
        EXPECT_TRUE(ktest::wait_until([&] { c->drain(); return has(c->got(), text); }, 10s)) << c->got();
    }
    EXPECT_EQ(tls.count("ctok "), 0);
}

class BusyThreshold : public ListenServer {
protected:
    std::string settings() override { return ""; }
};

TEST_F(BusyThreshold, QuietServerDoesNotAskClientsToListen) {
    // The default threshold of 400 channels is far off: no check, long polling.
    auto c = login(offer());
    EXPECT_EQ(peer.count("ks_client_check"), 0);
    EXPECT_FALSE(has(c->got(), "use_listening"));
}

// In-process: the form's port, the threshold and what a check records.
class ListenRecord : public UserDataTest {
protected:
    void TearDown() override {
        form_and_query_clear();
        UserDataTest::TearDown();
    }
};

TEST_F(ListenRecord, ThresholdCountsChannelsInUse) {
    // The setting moved around the channels in use rather than opening 400 sockets.
    const int in_use = chan_get_num_chans();
    struct {
        int threshold;
        int allowed;
    } cases[] = {{in_use + 1, 0}, {in_use, 1}, {0, 1}};
    for (const auto& k : cases) {
        ASSERT_TRUE(ini_set_by_name("client_listen_threshold", std::to_string(k.threshold).c_str()));
        EXPECT_EQ(sendmsg_allow_listen_login(), k.allowed) << k.threshold;
    }
    ini_reset_defaults();
    EXPECT_EQ(ini_get_int(INI_client_listen_threshold), 400);
}

TEST_F(ListenRecord, FormPortAndRecordedListening) {
    struct {
        const char* lport;
        const char* slport;
        int port, ssl, found;
    } cases[] = {
        {"5000", nullptr, 5000, 0, 1},
        {"5000", "5001", 5001, 1, 1},
        {nullptr, "5001", 5001, 1, 1},
        {nullptr, nullptr, 0, 0, 0},
        {"-4", nullptr, -4, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.lport ? k.lport : "-") + "/" + (k.slport ? k.slport : "-"));
        form_and_query_clear();
        if (k.lport) form_add("lport", k.lport);
        if (k.slport) form_add("slport", k.slport);
        int port = 0, ssl = 0;
        EXPECT_EQ(sendmsg_form_find_lport(&port, &ssl), k.found);
        EXPECT_EQ(port, k.port);
        EXPECT_EQ(ssl, k.ssl);
    }
    // Without a channel no address is known; the rest is recorded as given.
    loggedin r{};
    EXPECT_EQ(sendmsg_record(&r, nullptr, 5001, 1, nullptr, 77), 1);
    EXPECT_EQ(r.listen_port, 5001);
    EXPECT_EQ(r.listen_ssl, 1);
    EXPECT_EQ(r.ctok, 77);
    EXPECT_STREQ(r.listen_ip, "");
    ncpy(r.listen_ip, "127.0.0.1", 28);
    EXPECT_EQ(sendmsg_match(&r, 5001, 1, nullptr, 77, "10.0.0.1 127.0.0.1"), 1);
    EXPECT_EQ(sendmsg_match(&r, 5001, 0, nullptr, 77, "127.0.0.1"), 0);
    EXPECT_EQ(sendmsg_match(&r, 5001, 1, nullptr, 78, "127.0.0.1"), 0);
    EXPECT_EQ(sendmsg_match(&r, 5001, 1, nullptr, 77, "127.0.0.11"), 0);
    // The listener's certificate digest: 64 hex digits, lower-cased, else none;
    // a recorded pin must be offered again, and only SSL listeners carry one.
    const std::string digest(64, 'A'), lower(64, 'a'), not_hex = std::string(63, 'a') + "g", longer = digest + "0";
    struct {
        const char* given;
        std::string pin;
    } pins[] = {{nullptr, ""}, {"", ""}, {digest.c_str(), lower}, {"abc", ""}, {not_hex.c_str(), ""}, {longer.c_str(), ""}};
    for (const auto& k : pins) {
        form_and_query_clear();
        if (k.given) form_add("slcert", k.given);
        char pin[65];
        EXPECT_EQ(sendmsg_form_pin(pin), k.pin) << (k.given ? k.given : "-");
    }
    form_and_query_clear();
    EXPECT_EQ(sendmsg_record(&r, nullptr, 5001, 1, lower.c_str(), 77), 1);
    ncpy(r.listen_ip, "127.0.0.1", 28);
    EXPECT_EQ(sendmsg_match(&r, 5001, 1, lower.c_str(), 77, "127.0.0.1"), 1);
    EXPECT_EQ(sendmsg_match(&r, 5001, 1, nullptr, 77, "127.0.0.1"), 0);
    EXPECT_EQ(sendmsg_match(&r, 5001, 1, std::string(64, 'b').c_str(), 77, "127.0.0.1"), 0);
    EXPECT_EQ(sendmsg_record(&r, nullptr, 5000, 0, lower.c_str(), 77), 1);
    EXPECT_STREQ(r.listen_pin, "");
    // Without a channel nothing is reachable; a user not logged in gets no push.
    EXPECT_EQ(sendmsg_login(nullptr, 3, 1, 5001, 1, nullptr, "127.0.0.1", 77, 0), 0);
    EXPECT_EQ(sendmsg_user(3, "TYPE x\r\n"), 0);
}

} // namespace
