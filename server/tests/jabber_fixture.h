// Real Jabber peers for the gateway's tests: Debian's prosody with a
// configuration, data, pid and log of its own in a temporary folder,
// speaking server-to-server with dialback and without TLS on one loopback
// address, and the scripted gateway component jabber_gw.py on it. Call
// jtest::own_network() first, so that port 5269 is the test's own.
#pragma once

#include "jabber_netns.h"
#include "testsupport.h"

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace jtest {

// prosody on addr: s2s on port 5269, components on 5347, nothing else.
class Prosody {
public:
    ktest::TempDir dir;
    ktest::Process proc;
    std::string addr = "127.0.0.2";
    struct component {
        std::string domain, secret;
    };
    std::vector<component> components{{"gw.test", "gwsecret"}};

    ~Prosody() { stop(); }
    // The shared configuration (jabber_prosody.cfg.lua) for this folder and address.
    std::string config() const {
        std::string c = ktest::read_file(ktest::source_dir() + "/server/tests/jabber_prosody.cfg.lua");
        for (const auto& [k, v] : {std::pair<std::string, std::string>{"@ROOT@", dir.path()}, {"@ADDR@", addr}})
            for (size_t at; (at = c.find(k)) != std::string::npos;) c.replace(at, k.size(), v);
        for (const auto& k : components) c += "Component \"" + k.domain + "\"\n  component_secret = \"" + k.secret + "\"\n";
        return c;
    }
    // True once prosody takes connections on its s2s port.
    bool start() {
        ktest::write_file(dir.file("prosody.cfg.lua"), config());
        mkdir(dir.file("data").c_str(), 0700);
        mkdir(dir.file("certs").c_str(), 0700);
        if (!proc.start({"/usr/bin/prosody", "--config", dir.file("prosody.cfg.lua"), "-F"})) return false;
        return ktest::wait_until([&] { return port_open(5269) || !proc.running(); }, std::chrono::seconds(20)) &&
               port_open(5269);
    }
    void stop() {
        if (!proc.running()) return;
        kill(proc.pid(), SIGTERM);
        if (!proc.wait(std::chrono::seconds(10))) proc.kill_now();
    }
    bool port_open(int port) const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }
    std::string log() const { return ktest::read_file(dir.file("prosody.log")); }
};

// The scripted gateway (jabber_gw.py) as a component of a Prosody.
class Gateway {
public:
    ktest::TempDir dir;
    ktest::Process proc;
    ~Gateway() { stop(); }
    // extra: further options of the script (--fn NAME, --contact 123, --bench).
    bool start(const Prosody& p, const std::vector<std::string>& extra = {}, size_t which = 0) {
        ktest::write_file(dir.file("commands"), "");
        std::vector<std::string> argv = {"/usr/bin/python3", ktest::source_dir() + "/server/tests/jabber_gw.py",
                                         "--domain", p.components[which].domain, "--secret",
                                         p.components[which].secret, "--host", p.addr, "--commands",
                                         dir.file("commands")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!proc.start(argv)) return false;
        return wait_line("READY", std::chrono::seconds(20));
    }
    void stop() {
        if (!proc.running()) return;
        kill(proc.pid(), SIGTERM);
        if (!proc.wait(std::chrono::seconds(5))) proc.kill_now();
    }
    // One command line (see the script) for the gateway to carry out.
    void command(const std::string& line) {
        ktest::write_file(dir.file("commands"), ktest::read_file(dir.file("commands")) + line + "\n");
    }
    std::string out() const { return proc.out(); }
    // Waits until the output holds text (after position from).
    bool wait_line(const std::string& text, std::chrono::milliseconds limit, size_t from = 0) {
        return ktest::wait_until([&] { return proc.out().find(text, from) != std::string::npos || !proc.running(); },
                                 limit) &&
               proc.out().find(text, from) != std::string::npos;
    }
};

} // namespace jtest
