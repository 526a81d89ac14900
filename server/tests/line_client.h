// A client of a line protocol (news, mail) for exact replies: lines sent
// with CR LF, replies read with a bound.
#pragma once

#include "testsupport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

class LineClient {
public:
    explicit LineClient(int port) : fd_(ktest::connect_local(port)) {}
    // From a source address of the loopback range.
    LineClient(int port, const std::string& source) : fd_(ktest::connect_local_from(port, source.c_str())) {}
    ~LineClient() {
        if (fd_ >= 0) close(fd_);
    }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;
    bool ok() const { return fd_ >= 0; }
    void send(const std::string& line) {
        const std::string l = line + "\r\n";
        ASSERT_EQ(write(fd_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    // The next line without its CR LF; "" after 10 s or at the end.
    std::string line() {
        for (;;) {
            const size_t lf = buf_.find('\n');
            if (lf != std::string::npos) {
                std::string l = buf_.substr(0, lf);
                buf_.erase(0, lf + 1);
                if (!l.empty() && l.back() == '\r') l.pop_back();
                return l;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return "";
            char b[65536];
            const ssize_t n = read(fd_, b, sizeof b);
            if (n <= 0) return "";
            buf_.append(b, static_cast<size_t>(n));
        }
    }
    // Whether the server closed the connection within 10 s, whatever it sent before.
    bool closed() {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) return false;
            char b[4096];
            const ssize_t n = read(fd_, b, sizeof b);
            if (n <= 0) return true;
        }
    }
    std::string ask(const std::string& cmd) {
        send(cmd);
        return line();
    }

protected:
    int fd_;
    std::string buf_;
};
