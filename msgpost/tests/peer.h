// A loopback listener of the test's own standing in for the server: it
// records each request whole (head and Content-Length body) and answers it
// with a canned reply, then closes; a silent one records and never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Peer {
public:
    // reply: what each request gets; silent: no answer and no close;
    // address: where it listens (network order).
    explicit Peer(std::string reply, bool silent = false, in_addr_t address = htonl(INADDR_LOOPBACK))
        : reply_(std::move(reply)), silent_(silent) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0) {
            socklen_t l = sizeof a;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
            port_ = ntohs(a.sin_port);
        }
        thread_ = std::thread([this] { loop(); });
    }
    ~Peer() {
        stop_ = true;
        thread_.join();
        for (int s : held_) close(s);
        close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }
    std::string last() {
        auto r = requests();
        return r.empty() ? "" : r.back();
    }

private:
    int fd_ = -1, port_ = 0;
    std::string reply_;
    bool silent_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;

    // True once the head and as many body bytes as it announces are in.
    static bool complete(const std::string& r) {
        size_t end = r.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t at = r.find("Content-Length: ");
        size_t want = at == std::string::npos || at > end ? 0 : strtoul(r.c_str() + at + 16, nullptr, 10);
        return r.size() >= end + 4 + want;
    }

    void loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int s = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (s < 0) continue;
            std::string r;
            char bf[65536];
            while (!stop_ && !complete(r)) {
                pollfd q{s, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0) continue;
                ssize_t n = read(s, bf, sizeof bf);
                if (n <= 0) break;
                r.append(bf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> l(m_);
                requests_.push_back(r);
            }
            if (silent_) {
                held_.push_back(s);
                continue;
            }
            for (size_t at = 0; at < reply_.size();) {
                ssize_t n = write(s, reply_.data() + at, reply_.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            close(s);
        }
    }
};
