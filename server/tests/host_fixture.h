// Shared set-up of the tests of host commands: this process as host 1 on the
// network fixture's faked clock, listeners of our own that take what a
// server sends and never answer, and real servers on loopback that name each
// other in their host tables.
#pragma once

#include "host_queue.h"
#include "hosts.h"
#include "lib.h"
#include "net_fixture.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace hosttest {

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The records of a hosts.dat text without its header line, sorted.
inline std::string host_records(const std::string& file) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < file.size();) {
        size_t nl = file.find('\n', at);
        if (nl == std::string::npos) nl = file.size() - 1;
        std::string line = file.substr(at, nl - at + 1);
        if (line[0] != '#') lines.push_back(line);
        at = nl + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l;
    return out;
}

inline int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = 0; (p = text.find(part, p)) != std::string::npos; p += part.size()) n++;
    return n;
}

// Listens on a loopback port of its own; take() accepts what is waiting and
// reads what arrived, but nothing is ever answered.
class Silent {
public:
    Silent() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Silent() {
        for (int c : conns_) close(c);
        close(fd_);
    }
    Silent(const Silent&) = delete;
    Silent& operator=(const Silent&) = delete;
    int port() const { return port_; }
    int connections() const { return static_cast<int>(conns_.size()); }
    // Everything received so far, one text per connection.
    const std::vector<std::string>& take() {
        for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            conns_.push_back(c);
            got_.emplace_back();
        }
        char bf[65536];
        for (size_t i = 0; i < conns_.size(); i++)
            for (ssize_t n; (n = recv(conns_[i], bf, sizeof bf, 0)) > 0;) got_[i].append(bf, static_cast<size_t>(n));
        return got_;
    }

private:
    int fd_ = -1, port_ = 0;
    std::vector<int> conns_;
    std::vector<std::string> got_;
};

// The channel layer of this process as host 1 with an empty host table.
class HostNet : public nettest::Net {
protected:
    void SetUp() override {
        nettest::Net::SetUp();
        set_host_id(1);
        mkdir(dir.file("work").c_str(), 0700);
    }
    void TearDown() override {
        hosts_must_tell_free();
        hosts_free();
        nettest::Net::TearDown();
        set_host_id(1);
    }
    // Host hid at 127.0.0.1 on port.
    static void host_at(int hid, int port) {
        ASSERT_EQ(hosts_set(hid, ("h" + std::to_string(hid) + ".example").c_str(), "127.0.0.1", port, "/kestrum", "",
                            0),
                  1);
    }
};

// A real kestrumsvr with this host id whose hosts.dat holds the lines given.
inline bool start_host(ktest::ServerRun& s, int hid, const std::string& hosts_lines, const std::string& extra = "") {
    std::ofstream(s.dir.file("hosts.dat")) << hosts_lines;
    return s.start("hid " + std::to_string(hid) + "\n" + extra);
}

// Server a as host 1 with admin and alice, b as host 2 "peer" with dora and
// carol, each in the other's host table; more: further settings of both;
// b_hosts: further lines of b's host table.
// b answers on the connection a opened, so its record of a needs no real port.
class ServerPair : public testing::Test {
protected:
    ktest::ServerRun a, b;
    void start_pair(const std::string& more = "", const std::string& b_hosts = "") {
        ASSERT_TRUE(start_host(b, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n" + b_hosts, more)) << b.proc.out();
        ASSERT_TRUE(start_host(a, 1, "2 peer 127.0.0.1 " + std::to_string(b.port) + " /kestrum\n", more))
            << a.proc.out();
        ASSERT_TRUE(make_users(a, {"admin", "alice"}));
        ASSERT_TRUE(make_users(b, {"dora", "carol"}));
    }
    void TearDown() override {
        a.stop();
        b.stop();
        EXPECT_FALSE(has(a.proc.out() + b.proc.out(), "Sanitizer")) << a.proc.out() << b.proc.out();
    }
};

// What a server wrote to its information log.
inline std::string info_log(ktest::ServerRun& s) { return ktest::read_file(s.dir.file("log/info.log")); }

} // namespace hosttest
