// Shared set-up of the network tests: a temporary data folder, a free
// loopback port for the one plain listener, a faked server clock (so idle
// rules move only when a test says so) and a small non-blocking client.
// Tests drive the server's wait with bounded numbers of turns.
#pragma once

#include "chan.h"
#include "emsg.h"
#include "ini.h"
#include "left_behind.h"
#include "ssl.h"
#include "tcplib.h"
#include "testsupport.h"
#include "timer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

inline int64_t fake_now = 0;
inline int64_t fake_clock() { return fake_now; }

inline void set(const char* name, const std::string& value) { ASSERT_TRUE(ini_set_by_name(name, value.c_str())) << name; }

// Turns the debug log on (log/debug.log of the data folder), flushed at every line.
inline void debug_log_on() {
    set("log_debug", "on 1MB 2 flush");
    imsg_set_enabled(0);
    ini_apply();
    imsg_set_enabled(1);
}
inline std::string debug_log(const ktest::TempDir& dir) {
    imsg_flush();
    return ktest::read_file(dir.file("log/debug.log"));
}

// The process's soft descriptor limit for the life of the guard; the network
// layer reads it again on both ends.
class FdLimit {
public:
    explicit FdLimit(rlim_t n) {
        getrlimit(RLIMIT_NOFILE, &old_);
        rlimit r = old_;
        r.rlim_cur = n;
        ok_ = n <= old_.rlim_max && setrlimit(RLIMIT_NOFILE, &r) == 0;
        tcp_startup();
    }
    ~FdLimit() {
        setrlimit(RLIMIT_NOFILE, &old_);
        tcp_startup();
    }
    FdLimit(const FdLimit&) = delete;
    FdLimit& operator=(const FdLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

// A plain client socket on loopback; reads never block.
class Client {
public:
    // from: the local address to connect from (another loopback address is another client).
    explicit Client(int port, const char* addr = "127.0.0.1", const char* from = nullptr) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in b{};
            b.sin_family = AF_INET;
            inet_pton(AF_INET, from, &b.sin_addr);
            bind(fd_, reinterpret_cast<sockaddr*>(&b), sizeof b);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, addr, &a.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    // Takes over a socket accepted elsewhere (made non-blocking here).
    static std::unique_ptr<Client> adopt(int fd) {
        std::unique_ptr<Client> c(new Client());
        c->fd_ = fd;
        c->connected_ = fd >= 0;
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        return c;
    }
    ~Client() { close_now(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    void send_text(const std::string& s) { ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }
    // Takes what has arrived; notes the end of the stream or a reset.
    void drain() {
        char bf[65536];
        for (;;) {
            ssize_t n = recv(fd_, bf, sizeof bf, 0);
            if (n > 0) {
                got_.append(bf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
            return;
        }
    }
    const std::string& got() const { return got_; }
    void forget() { got_.clear(); } // what arrived so far is read
    bool closed() const { return closed_; }
    void close_now() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Replies received so far, counted by their status lines.
    int replies() const {
        int n = 0;
        for (size_t p = 0; (p = got_.find("HTTP/1.", p)) != std::string::npos; p++) n++;
        return n;
    }

private:
    Client() = default;
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string got_;
};

class Net : public testing::Test {
protected:
    ktest::TempDir dir;
    int port = 0;

    // Settings a test wants before the listeners open.
    virtual void settings() {}

    void SetUp() override {
        fake_now = 1000000;
        time_set_system_clock_hook(fake_clock);
        port = ktest::free_port();
        set("path", dir.path());
        set("port", std::to_string(port));
        set("extra_ports", "");
        set("ssl_port", "0");
        set("extra_ssl_ports", "");
        settings();
        ASSERT_EQ(chan_init(), 1);
    }

    void TearDown() override {
        chan_exit();
        // The server's release hook forgets the request's channel as it goes; here no hook is set.
        guard::reset_request();
        chan_set_hooks(nullptr);
        tcp_cleanup();
        // Keys a test loaded go: a load that fails leaves none.
        if (tcp_ssl_has_keys()) {
            char err[200] = "";
            tcp_ssl_set_keys("", "", err, sizeof err);
        }
        time_set_system_clock_hook(nullptr);
        // The logs leave the data folder with its setting.
        ini_reset_defaults();
        ini_apply();
        EXPECT_EQ(chan_get_num_chans(), 0);
    }

    // Runs loop turns (and the idle sweep) until pred holds; false after max turns.
    bool pump_until(const std::function<bool()>& pred, int max_turns = 300) {
        for (int i = 0; i < max_turns; i++) {
            chan_run(10);
            chan_idle();
            if (pred()) return true;
        }
        return false;
    }
    void pump(int turns) {
        pump_until([] { return false; }, turns);
    }
    // Pumps until the client holds n replies (or has been closed with fewer).
    bool await_replies(Client& c, int n) {
        return pump_until([&] {
            c.drain();
            return c.replies() >= n || c.closed();
        }) && c.replies() >= n;
    }
    bool await_close(Client& c) {
        return pump_until([&] {
            c.drain();
            return c.closed();
        });
    }
    void advance(int64_t secs) { fake_now += secs; }
};

} // namespace nettest
