// HEAD answers with the head a GET would get (its length included) and no
// body, for template pages and static files alike; a download that is not
// there answers 404 with its text, on a real server.
#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "testsupport.h"

namespace {

using namespace std::chrono;

struct Reply {
    std::string head, body;
    // The value of a head line, "" when absent.
    std::string line(const std::string& name) const {
        const size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        const size_t from = at + name.size() + 4;
        return head.substr(from, head.find("\r\n", from) - from);
    }
    std::string status() const { return head.substr(0, head.find("\r\n")); }
};

// One request on its own connection, read until the server closes it.
Reply ask(int port, const std::string& method, const std::string& path) {
    Reply r;
    const int fd = ktest::connect_local(port);
    EXPECT_GE(fd, 0);
    if (fd < 0) return r;
    const std::string req = method + " /" + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    std::string all;
    const auto until = steady_clock::now() + seconds(15);
    while (steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) < 0) break;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char bf[65536];
        const ssize_t n = read(fd, bf, sizeof bf);
        if (n <= 0) break;
        all.append(bf, static_cast<size_t>(n));
    }
    close(fd);
    const size_t end = all.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos) << all;
    if (end == std::string::npos) return r;
    r.head = all.substr(0, end + 2);
    r.body = all.substr(end + 4);
    return r;
}

class HeadAndFiles : public testing::Test {
protected:
    ktest::ServerRun s;
    void SetUp() override {
        ASSERT_TRUE(ktest::write_file(s.dir.file("msgpost.exe"), std::string(3000, 'M')));
        ASSERT_TRUE(s.start());
    }
};

TEST_F(HeadAndFiles, HeadGivesTheHeadOfTheGet) {
    for (const char* path : {"tpl/ok.htm", "tpl/error.htm", "img/rating1.gif", "files/msgpost.exe",
                             "files/nothing.exe"}) {
        SCOPED_TRACE(path);
        const Reply get = ask(s.port, "GET", path);
        const Reply head = ask(s.port, "HEAD", path);
        ASSERT_FALSE(get.head.empty());
        EXPECT_EQ(head.status(), get.status());
        EXPECT_FALSE(get.line("Content-Length").empty()) << get.head;
        EXPECT_EQ(head.line("Content-Length"), get.line("Content-Length")) << head.head << "\n----\n" << get.head;
        EXPECT_EQ(head.line("Content-Length"), std::to_string(get.body.size()));
        EXPECT_EQ(head.line("Content-Type"), get.line("Content-Type"));
        EXPECT_EQ(head.line("X-CRC"), get.line("X-CRC"));
        EXPECT_EQ(head.body, "") << "a HEAD has no body";
    }
}

TEST_F(HeadAndFiles, AMissingDownloadIsNotFound) {
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {
        {"files/", "There is no such file ()"},
        {"files/nothing.exe", "There is no such file (nothing.exe)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const Reply r = ask(s.port, "GET", k.path);
        EXPECT_NE(r.status().find(" 404 "), std::string::npos) << r.head;
        EXPECT_NE(r.body.find(k.text), std::string::npos) << r.body;
    }
    // One that is there still answers 200.
    const Reply ok = ask(s.port, "GET", "files/msgpost.exe");
    EXPECT_NE(ok.status().find(" 200 "), std::string::npos) << ok.head;
    EXPECT_EQ(ok.body, std::string(3000, 'M'));
}

} // namespace
