// Host commands to other servers: the form the other server gets, the
// failures the callback hears, and the check of a session of another server
// with its home server between two real servers on loopback.
#include "host_cmd.h"

#include "host_fixture.h"
#include "server_cli.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using hosttest::has;

struct heard {
    int calls = 0, id = 0, ctx = 0, ok = -1, further = -1;
    std::string text;
};
heard last;
void note(int id, int ctx, int ok, int further, const char* text, chan*) {
    last = heard{last.calls + 1, id, ctx, ok, further, text ? text : ""};
}

class HostCmd : public hosttest::HostNet {
protected:
    void SetUp() override {
        HostNet::SetUp();
        last = heard{};
    }
    // What the silent listener got on its first connection once it holds want.
    std::string sent(hosttest::Silent& peer, const std::string& want) {
        std::string got;
        pump_until([&] {
            const auto& all = peer.take();
            got = all.empty() ? "" : all[0];
            return has(got, want);
        });
        return got;
    }
};

TEST(SformEncode, EncodesEveryValueAndRefusesWhatDoesNotFit) {
    char bf[64] = "";
    EXPECT_EQ(sform_encode(bf, sizeof bf, "name", "a b&c=d\r\n%"), 26);
    EXPECT_STREQ(bf, "name=a+b%26c%3Dd%0D%0A%25&");
    EXPECT_EQ(sform_encode_int(bf, sizeof bf, "uid", -3), 9);
    EXPECT_STREQ(bf, "name=a+b%26c%3Dd%0D%0A%25&uid=%2D3&");
    EXPECT_EQ(sform_encode(bf, sizeof bf, "long", std::string(40, 'x').c_str()), 0);
    EXPECT_STREQ(bf, "name=a+b%26c%3Dd%0D%0A%25&uid=%2D3&") << "a field that does not fit is left out whole";
}

TEST_F(HostCmd, FormGoesToTheRecordsAddressWithTheFixedPairsFirst) {
    hosttest::Silent peer;
    // The name cannot be looked up: only the address is used, also with remote_use_ip off.
    ASSERT_EQ(hosts_set(2, "no-such-name.invalid", "127.0.0.1", peer.port(), "/kestrum", "", 0), 1);
    nettest::set("remote_use_ip", "off");
    hosts_request(11, 12, 2, "user_lookup", "uid=4&tok=9", note);
    const std::string got = sent(peer, "tok=9");
    // An answer is awaited: the time the sender gives up on it comes with the fixed pairs.
    const std::string give_up = std::to_string(nettest::fake_now + 10);
    const std::string body = "cmd=host%5Fcmd&host_id=1&host_cmd=user%5Flookup&give_up=" + give_up + "&uid=4&tok=9";
    EXPECT_TRUE(has(got, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n")) << got;
    EXPECT_FALSE(has(got, "Content-Type")) << "the short form";
    EXPECT_EQ(last.calls, 0) << "no answer yet";
    // Told without awaiting an answer, the request never gives up.
    hosttest::Silent told;
    host_at(4, told.port());
    hosts_tell(4, "user_lookup", "uid=5");
    const std::string plain = sent(told, "uid=5");
    EXPECT_TRUE(has(plain, "\r\n\r\ncmd=host%5Fcmd&host_id=1&host_cmd=user%5Flookup&uid=5\r\n")) << plain;

    // The whole body is cut at 4999 characters.
    hosttest::Silent second;
    host_at(3, second.port());
    hosts_request(13, 0, 3, "w", ("a=" + std::string(6000, 'x')).c_str(), note);
    pump_until([&] { return has(second.take()[0], std::string(100, 'x') + "\r\n"); });
    EXPECT_TRUE(has(second.take()[0], "Content-Length: 4999\r\n")) << second.take()[0].substr(0, 200);
}

TEST_F(HostCmd, MultipartFormCarriesTheFixedPartsThenTheBody) {
    hosttest::Silent peer;
    host_at(2, peer.port());
    const std::string part = "--bnd\r\nContent-Disposition: form-data; name=\"msg\"\r\n\r\nhi\r\n";
    hosts_mime_request(5, 0, 2, "send_message", "bnd", part.data(), static_cast<int>(part.size()), note);
    const std::string got = sent(peer, "--bnd--\r\n");
    EXPECT_TRUE(has(got, "Content-Type: multipart/form-data; boundary=bnd\r\n")) << got;
    EXPECT_TRUE(has(got, "--bnd\r\nContent-Disposition: form-data; name=\"cmd\"\r\n\r\nhost_cmd\r\n"
                         "--bnd\r\nContent-Disposition: form-data; name=\"host_id\"\r\n\r\n1\r\n"
                         "--bnd\r\nContent-Disposition: form-data; name=\"host_cmd\"\r\n\r\nsend_message\r\n"
                         "--bnd\r\nContent-Disposition: form-data; name=\"give_up\"\r\n\r\n" +
                         std::to_string(nettest::fake_now + 10) + "\r\n" + part + "--bnd--\r\n"))
        << got;
}

TEST_F(HostCmd, FailuresReachTheCallbackOnce) {
    const int closed = ktest::free_port();
    host_at(2, closed);
    hosttest::Silent silent;
    host_at(3, silent.port());
    struct {
        int hid;
        bool mime;
        int ok, further;
        const char* text;
        int64_t wait; // seconds the clock moves on
    } cases[] = {
        {9, false, 0, 0, "No such host 9", 0}, // at once, before the call returns
        {9, true, 0, 0, "No such host 9", 0},
        {2, false, 0, 1, "Could not connect to remote server", 0},
        {3, false, 0, 1, "No reply received from remote server", 11},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        last = heard{};
        if (k.mime) hosts_mime_request(21, 22, k.hid, "w", "b", "", 0, note);
        else hosts_request(21, 22, k.hid, "w", "a=1", note);
        if (k.hid != 9) {
            EXPECT_EQ(last.calls, 0);
            pump(5);
            advance(k.wait);
            pump_until([] { return last.calls > 0; });
            pump(5);
        }
        EXPECT_EQ(last.calls, 1);
        EXPECT_EQ(last.id, 21);
        EXPECT_EQ(last.ctx, 22);
        EXPECT_EQ(last.ok, k.ok);
        EXPECT_EQ(last.further, k.further);
        EXPECT_TRUE(has(last.text, k.text)) << last.text;
    }
    hosts_tell(9, "w", "a=1"); // no callback to call
}

} // namespace

namespace {

// Two servers that name each other: B (host 2) and A (host 1), which also
// names a host 3 that takes connections and never answers.
class HomeServer : public testing::Test {
protected:
    ktest::ServerRun a, b;
    hosttest::Silent silent;
    std::string tok;

    void SetUp() override {
        const std::string flush = "log_info on 1MB 2 flush\n";
        // B never sends to A here, so its record of A needs no real port.
        ASSERT_TRUE(hosttest::start_host(b, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n", flush)) << b.proc.out();
        ASSERT_TRUE(hosttest::start_host(a, 1,
                                         "2 b.localhost 127.0.0.1 " + std::to_string(b.port) +
                                             " /kestrum\n3 c.localhost 127.0.0.1 " + std::to_string(silent.port()) +
                                             " /kestrum\n",
                                         flush + "remote_server_timeout 2 seconds\n"))
            << a.proc.out();
        ASSERT_EQ(servercli::kestrum(b, {"-set_user", "carol", "carolpw"}).status, 0);
        const std::string login = client(b, "v1=2.5a&r_login=1&user=carol&pass=carolpw");
        const size_t at = login.find("user_data 2:");
        ASSERT_NE(at, std::string::npos) << login;
        // user_data hid:uid:name:display:token:...
        std::string rest = login.substr(at + 10);
        for (int i = 0; i < 4; i++) rest = rest.substr(rest.find(':') + 1);
        tok = rest.substr(0, rest.find(':'));
        ASSERT_TRUE(has(tok, "2_")) << login;
    }
    static std::string client(ktest::ServerRun& s, const std::string& form) {
        return ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "10", "-H", "Pragma: no-cache",
                                   "-d", form, s.url("/kestrum")})
            .out;
    }
    static std::string browser(ktest::ServerRun& s, const std::string& form) {
        return ktest::run_program(
                   {"/usr/bin/curl", "-s", "--max-time", "10", "-H", "Pragma: no-cache", "-d", form, s.url("/kestrum")})
            .out;
    }
};

TEST_F(HomeServer, SessionOfAnotherServerIsAskedOnceThenCached) {
    const std::string asked = "Receiving cmd_host with host_id=1";
    const std::string first = browser(a, "tok=" + tok + "&cmd=cmd_close");
    EXPECT_TRUE(has(first, "window.close()")) << first;
    EXPECT_EQ(hosttest::count(hosttest::info_log(b), asked), 1);
    const std::string second = browser(a, "tok=" + tok + "&cmd=cmd_close");
    EXPECT_TRUE(has(second, "window.close()")) << second;
    EXPECT_EQ(hosttest::count(hosttest::info_log(b), asked), 1) << "the second comes from the cache";

    struct {
        std::string token, outcome;
    } rows[] = {
        {tok + "1", "Could not authenticate you with your home Kestrum server - User lookup failed (either invalid "
                    "user, not loggedin, or invalid token)"},
        {"3_5_9", "Could not authenticate you with your home Kestrum server - No reply from remote server"},
        {"7_5_9", "Could not authenticate you with your home Kestrum server - No such host 7"},
    };
    for (const auto& row : rows) {
        const std::string got = browser(a, "tok=" + row.token + "&cmd=cmd_close");
        EXPECT_TRUE(has(got, row.outcome)) << row.token << "\n" << got;
        EXPECT_FALSE(has(got, "window.close()")) << row.token;
    }
    EXPECT_EQ(silent.take().size(), 1u) << "host 3 was asked";
    const std::string number = tok.substr(tok.rfind('_') + 1);
    EXPECT_FALSE(has(hosttest::info_log(a), number)) << "the token number is never logged";
}

} // namespace
