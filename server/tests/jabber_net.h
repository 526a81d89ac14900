// The gateway's streams driven in-process (faked server clock, bounded loop
// turns) in a network namespace of the test's own, with peers played by the
// test on 127.0.0.2 and 127.0.0.3 or real ones (jabber_fixture.h).
#pragma once

#include "jabber.h"
#include "jabber_int.h"

#include "jabber_netns.h"
#include "net_fixture.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace jtest {

using nettest::Client;
using nettest::set;

inline const std::string STREAM_NS = "http://etherx.jabber.org/streams";
inline const std::string OUR_HEAD = "<stream:stream xmlns:stream='" + STREAM_NS +
                             "' xmlns='jabber:server' xmlns:db='jabber:server:dialback'";

// A peer's header in prosody's form: declaration, version, any order.
inline std::string peer_head(const std::string& id = "", const std::string& xmlns = "jabber:server",
                      const std::string& db = "jabber:server:dialback") {
    return "<?xml version='1.0'?><stream:stream xmlns:db='" + db + "' xmlns='" + xmlns +
           "' xmlns:stream=\"" + STREAM_NS + "\" version='1.0' to='127.0.0.1' from='127.0.0.2' id='" + id + "'>";
}

inline std::string text_between(const std::string& s, const std::string& open, const std::string& close) {
    const size_t a = s.find(open);
    if (a == std::string::npos) return "";
    const size_t b = s.find(close, a + open.size());
    return b == std::string::npos ? "" : s.substr(a + open.size(), b - a - open.size());
}

inline chan_hooks hooks{nullptr, nullptr, jabber_chan_free, nullptr, jabber_mask_traffic};

class JabberNet : public nettest::Net {
protected:
    jtest::FirstNetwork first_network;  // first: the last member to go
    void settings() override {
        set("jabber_domain", "127.0.0.1");
        set("bind_address", "127.0.0.1");
        set("jabber_gateways_enabled", "true");
        set("jabber_server_port", "5269");
    }
    void SetUp() override {
        ASSERT_TRUE(jtest::own_network()) << "no network namespace";
        Net::SetUp();
        set("log_tcp_data", "on 1MB 2 flush");
        nettest::debug_log_on();
        chan_set_hooks(&hooks);
        jabber_xml_init();
        jabber_free_all(); // a listener record an earlier test in the process left would stand for ours
        jabber_s_listen_check();
        ASSERT_EQ(jabber_s_listen_port(), 5269);
    }
    void TearDown() override {
        jabber_free_all();
        for (int fd : listeners)
            if (fd >= 0) close(fd);
        Net::TearDown();
    }

    std::vector<int> listeners;
    int listen_peer(const char* addr, int port = 5269) {
        const int fd = jtest::listen_on(addr, port);
        listeners.push_back(fd);
        return fd;
    }
    // A peer connection from addr to our Jabber port.
    std::unique_ptr<Client> dial(const char* from = "127.0.0.2") {
        return std::make_unique<Client>(5269, "127.0.0.1", from);
    }
    std::unique_ptr<Client> accept_on(int lfd) {
        int fd = -1;
        pump_until([&] { return (fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; });
        return Client::adopt(fd);
    }
    bool wait_for(Client& c, const std::string& text) {
        return pump_until([&] {
            c.drain();
            return c.got().find(text) != std::string::npos || c.closed();
        }) && c.got().find(text) != std::string::npos;
    }
    // One second of the gateway: the clock moves and the idle step runs.
    void second() {
        advance(1);
        jabber_idle();
        pump(3);
    }
    // Our reply header's id after the peer's header.
    std::string open_accepted(Client& c) {
        c.send_text(peer_head());
        if (!wait_for(c, "'>")) return "";
        std::smatch m;
        const std::regex re(std::regex_replace(OUR_HEAD, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            " id='([0-9A-F]{50})'>");
        if (!std::regex_match(c.got(), m, re)) return "";
        c.forget();
        return m[1];
    }
    std::string log() { return nettest::debug_log(dir); }
    std::string data_log() {
        imsg_flush();
        return ktest::read_file(dir.file("log/tcp_data.log"));
    }
};

} // namespace jtest
