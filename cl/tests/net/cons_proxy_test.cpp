// Proxy detection kept in ProxyHosts.dat: reading every line end the file
// may have, writing it back, the decision per host, and the switch of a
// host server to direct connections.
#include "core/config.h"
#include "core/files.h"
#include "core/paths.h"
#include "net/MivraConsManager.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "net_support.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace cl;

const char kComments[] =
    "# This specifies a list of Kestrum server hosts that have\n"
    "# been found to not need a proxy server (4), or need a\n"
    "# proxy server (3)\n";

class ProxyHosts : public testing::Test {
protected:
    void SetUp() override {
        nettest::ensure_app();
        TLogin::PendingCallsInit();
        proxy.enabled = true;
        proxy.host = "127.0.0.1";
        proxy.port = ktest::free_port();
        settings.program = "/kestrum";
        settings.keep_alive = true;
        settings.try_no_proxy_first = true;
        settings.time_out = 20;
    }
    void TearDown() override {
        cons.reset();
        TLogin::PendingCallsDestroy();
    }
    void make(const std::string& host = "127.0.0.1") {
        cons = std::make_unique<MivraConsManager>(&proxy, host, ktest::free_port(), settings);
    }
    std::string entries() const {
        std::string out;
        for (const ProxyHostEntry& e : cons->proxy_hosts) out += e.host + "=" + std::to_string(e.state) + " ";
        return out;
    }
    proxy_settings proxy;
    connection_settings settings;
    std::unique_ptr<MivraConsManager> cons;
};

TEST_F(ProxyHosts, ReadsEveryLineEndAndTakesOnlyStatesThreeAndFour) {
    ASSERT_TRUE(SaveFile(GetProxyHostsName(), std::string(kComments) +
                                                  "lf.example 4\n"
                                                  "crlf.example 3\r\n"
                                                  "crcrlf.example 4\r\r\n"
                                                  "two.example 2\n"
                                                  "bare.example\n"
                                                  "tab.example\t4\n"
                                                  "#x.example 4\n"
                                                  "\n"
                                                  "last.example 3"));
    make("lf.example");
    EXPECT_EQ(entries(), "lf.example=4 crlf.example=3 crcrlf.example=4 tab.example=4 last.example=3 ");
    // State 4: direct at once, no test started.
    ASSERT_FALSE(cons->host_servers.empty());
    EXPECT_FALSE(cons->host_servers[0]->use_proxy);
    EXPECT_EQ(cons->proxy_hosts[0].direct_http, nullptr);
    cons->ProxyHostsSave();
    EXPECT_EQ(ktest::read_file(GetProxyHostsName()),
              std::string(kComments) +
                  "lf.example 4\r\ncrlf.example 3\r\ncrcrlf.example 4\r\ntab.example 4\r\nlast.example 3\r\n");
    // Read back what was written: the same list.
    std::string before = entries();
    make("crlf.example");
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(cons->host_servers[0]->use_proxy);  // state 3 keeps the proxy
    EXPECT_EQ(cons->proxy_hosts[1].proxy_http, nullptr);
}

TEST_F(ProxyHosts, OnlyCommentsLoadNothingAndANewHostIsTested) {
    ASSERT_TRUE(SaveFile(GetProxyHostsName(), kComments));
    make();
    ASSERT_EQ(cons->proxy_hosts.size(), 1u);
    const ProxyHostEntry& e = cons->proxy_hosts[0];
    EXPECT_EQ(e.host, "127.0.0.1");
    EXPECT_EQ(e.state, 2);
    EXPECT_NE(e.direct_http, nullptr);
    EXPECT_NE(e.proxy_http, nullptr);
    EXPECT_EQ(e.direct_reply, 1);
    EXPECT_EQ(e.proxy_reply, 1);
    EXPECT_TRUE(cons->host_servers[0]->use_proxy);
    // Nothing final to keep: the file goes.
    cons->ProxyHostsSave();
    EXPECT_FALSE(ktest::file_exists(GetProxyHostsName()));
    // Both tests fail (nothing listens): unclear, still behind the proxy, nothing kept.
    ASSERT_TRUE(nettest::pump_until([&] { return e.direct_reply > 1 && e.proxy_reply > 1; }));
    EXPECT_EQ(e.direct_reply, 3);
    EXPECT_EQ(e.proxy_reply, 3);
    EXPECT_EQ(e.state, 2);
    EXPECT_FALSE(ktest::file_exists(GetProxyHostsName()));
    // The finished test objects are deleted from the pending calls.
    EXPECT_TRUE(nettest::pump_until([&] { return cons->proxy_delete_later.empty(); }));
}

TEST_F(ProxyHosts, SwitchToDirectOnlyWhileTheHostWasNeverUsed) {
    ASSERT_TRUE(SaveFile(GetProxyHostsName(), std::string(kComments) + "127.0.0.1 4\r\n"));
    settings.try_no_proxy_first = false;  // built behind the proxy
    make();
    ASSERT_TRUE(cons->host_servers[0]->use_proxy);
    cons->settings.try_no_proxy_first = true;
    // Already connected once: marked, kept.
    cons->host_servers[0]->never_connected = false;
    HostServer* before = cons->host_servers[0].get();
    cons->HostSwitchToNoProxy("127.0.0.1");
    EXPECT_EQ(cons->host_servers[0].get(), before);
    EXPECT_TRUE(before->switch_to_direct);
    cons->HostsCheckProxySwitch();
    EXPECT_EQ(cons->host_servers[0].get(), before);
    // Never used: rebuilt, now direct.
    before->never_connected = true;
    cons->HostsCheckProxySwitch();
    EXPECT_NE(cons->host_servers[0].get(), before);
    EXPECT_FALSE(cons->host_servers[0]->use_proxy);
    EXPECT_FALSE(cons->host_servers[0]->switch_to_direct);
    // A late close of an object no entry holds changes nothing.
    std::string list = entries();
    cons->ProxyCheckReply(cons->host_servers[0]->cons[1].http, 3);
    EXPECT_EQ(entries(), list);
}

}  // namespace

namespace {

// A secure server never reached: a plain ping to its plain port, and the
// login window's offer scheduled when it answers.
TEST(NonSslCheck, PlainPingOfANeverConnectedSecureServerSchedulesTheOffer) {
    nettest::ensure_app();
    TLogin::CallMeInit();
    ktest::ServerRun server;
    ASSERT_TRUE(server.start());
    int ever = Config.has_ever_connected, plain = Config.http_port_match;
    Config.has_ever_connected = 0;
    Config.http_port_match = server.port;
    proxy_settings proxy;
    connection_settings s;
    s.program = "/kestrum";
    s.time_out = 20;
    {
        MivraConsManager cons(&proxy, "https://127.0.0.1", ktest::free_port(), s);
        ASSERT_NE(cons.non_ssl_ping, nullptr);
        EXPECT_EQ(cons.non_ssl_proxy_ping, nullptr);
        bool scheduled = false;
        nettest::pump_until([&] {
            scheduled = scheduled || CallMeCancel(TLogin::NonSSLConnectionOK2, nullptr, nullptr);
            return scheduled;
        });
        EXPECT_TRUE(scheduled);
    }
    // Once connected, no check.
    Config.has_ever_connected = 1;
    {
        MivraConsManager cons(&proxy, "https://127.0.0.1", ktest::free_port(), s);
        EXPECT_EQ(cons.non_ssl_ping, nullptr);
    }
    Config.has_ever_connected = ever;
    Config.http_port_match = plain;
    TLogin::CallMeDestroy();
}

}  // namespace
