// Malformed requests against the real kestrumsvr: each one gets an answer or
// a closed connection within a few seconds, and a normal request right after
// it is still served. A page that includes itself must end too.
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <arpa/inet.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"

namespace {

using namespace std::chrono;

struct Exchange {
    std::string reply;
    bool closed = false; // the server ended the connection
};

// Sends bytes (optionally ending our side after them) and reads until the
// server closes or the time is up. Sending stops quietly when the server
// has already closed.
Exchange exchange(int port, const std::string& bytes, bool half_close, milliseconds limit = seconds(10)) {
    Exchange ex;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return ex;
    }
    const auto until = steady_clock::now() + limit;
    size_t sent = 0;
    bool writing = true;
    while (steady_clock::now() < until) {
        pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (poll(&p, 1, 50) < 0) break;
        if (writing && (p.revents & POLLOUT)) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN) writing = false;
            if (sent == bytes.size()) {
                writing = false;
                if (half_close) shutdown(fd, SHUT_WR);
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char bf[65536];
            ssize_t n = recv(fd, bf, sizeof bf, MSG_DONTWAIT);
            if (n > 0) {
                ex.reply.append(bf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                ex.closed = true;
                break;
            }
        }
    }
    close(fd);
    return ex;
}

class BadRequests : public testing::Test {
protected:
    static inline ktest::ServerRun* srv = nullptr;
    static inline ktest::TempDir* dir = nullptr;
    static inline int port = 0;

    // One server for the whole table: starting it is the slow part.
    static void SetUpTestSuite() {
        srv = new ktest::ServerRun;
        dir = &srv->dir;
        mkdir(dir->file("tpl").c_str(), 0700);
        ktest::write_file(dir->file("tpl/self.htm"), "a||include||self.htm||b\n");
        srv->start("max_tcp_data_size 200k\n");
        port = srv->port;
    }
    static void TearDownTestSuite() {
        delete srv;
        srv = nullptr;
        dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ktest::file_exists(dir->file("work/kestrum.pid"))) << srv->proc.out(); }

    static bool answered(const Exchange& e) { return e.reply.rfind("HTTP/1.", 0) == 0; }
    static void normal_request_is_served(const std::string& after) {
        Exchange e = exchange(port, "GET / HTTP/1.0\r\nHost: localhost\r\n\r\n", false);
        EXPECT_TRUE(answered(e)) << "after " << after << ": " << e.reply.substr(0, 200);
        EXPECT_TRUE(e.closed) << after;
    }
};

std::string multipart_head(size_t length, const char* type) {
    return "POST /kestrum HTTP/1.0\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST_F(BadRequests, EachGetsAnAnswerOrAClosedConnectionAndTheServerGoesOn) {
    using namespace std::string_literals;
    enum Outcome { ANSWER, CLOSE };
    const std::string endless = "--xx\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n" + std::string(50000, 'a');
    const std::string unclosed_file = "--xx\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n\r\n" +
                                      std::string(3000, '-') + "\r\n--x";
    std::string garbage;
    for (unsigned i = 0, seed = 7; i < 4096; i++) garbage += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    std::string many_headers = "GET / HTTP/1.0\r\n";
    for (int i = 0; i < 3000; i++) many_headers += "X-" + std::to_string(i) + ": v\r\n";
    many_headers += "\r\n";
    const struct {
        const char* what;
        std::string bytes;
        bool half_close; // our side ends after the bytes
        Outcome outcome;
    } cases[] = {
        {"truncated request line", "GET /ind", true, CLOSE},
        {"truncated head", "GET / HTTP/1.0\r\nHost: x\r\nCookie: a=", true, CLOSE},
        {"truncated body", "POST / HTTP/1.0\r\nContent-Length: 100\r\n\r\nabc", true, CLOSE},
        {"header line of 50000 bytes", "GET / HTTP/1.0\r\nX-Big: " + std::string(50000, 'a') + "\r\n\r\n", false,
         ANSWER},
        {"folded line of 50000 bytes", "GET / HTTP/1.0\r\nCookie: a\r\n" + std::string(50000, ' ') + "\r\n\r\n",
         false, ANSWER},
        {"3000 header lines", many_headers, false, ANSWER},
        {"head beyond the input limit", "GET / HTTP/1.0\r\nX-Big: " + std::string(300000, 'a'), false, ANSWER},
        {"content length beyond the limit", "POST / HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\nabc", false,
         ANSWER},
        {"content length not a number", "POST / HTTP/1.0\r\nContent-Length: abc\r\n\r\n", false, ANSWER},
        {"negative content length", "POST / HTTP/1.0\r\nContent-Length: -5\r\n\r\n", false, ANSWER},
        {"two content lengths", "POST / HTTP/1.0\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\n12345", false,
         ANSWER},
        {"NUL bytes in the head", "GET /a\0b HTTP/1.0\r\nCookie: s\0=1\r\n\0: x\r\nUser-Agent: \0\r\n\r\n"s, false,
         ANSWER},
        {"NUL bytes in the body", "POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\na\0=\0b"s, false, ANSWER},
        {"bad % escapes in the query", "GET /?a=%zz&b=%4&c=%&%%=%00&%41%4 HTTP/1.0\r\n\r\n", false, ANSWER},
        {"bad % escapes in a form",
         "POST / HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 16\r\n\r\n"
         "a=%zz&%=%4&b=%%%",
         false, ANSWER},
        {"endless multipart", multipart_head(endless.size(), "multipart/form-data; boundary=xx") + endless, false,
         ANSWER},
        {"multipart file never closed",
         multipart_head(unclosed_file.size(), "multipart/form-data; boundary=xx") + unclosed_file, false, ANSWER},
        {"multipart without a boundary", multipart_head(6, "multipart/form-data") + "--\r\n\r\n", false, ANSWER},
        {"binary garbage", garbage, true, CLOSE},
        {"only line ends", std::string(4000, '\n') + std::string(2000, '\r'), true, CLOSE},
        {"page that includes itself", "GET /tpl/self.htm HTTP/1.0\r\n\r\n", false, ANSWER},
    };
    for (const auto& c : cases) {
        auto start = steady_clock::now();
        Exchange e = exchange(port, c.bytes, c.half_close);
        EXPECT_TRUE(e.closed) << c.what << ": still open after 10 s";
        if (c.outcome == ANSWER) {
            EXPECT_TRUE(answered(e)) << c.what << ": " << e.reply.substr(0, 200);
        }
        EXPECT_LT(steady_clock::now() - start, seconds(5)) << c.what;
        normal_request_is_served(c.what);
    }
}

} // namespace
