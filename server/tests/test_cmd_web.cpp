// Requests against a real kestrumsvr: routing by path, the reply header
// forms of browsers and desktop clients, the version gate, and header values
// taken from request data.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Web : public testing::Test {
protected:
    static inline ktest::ServerRun* srv = nullptr;
    static inline ktest::TempDir* dir = nullptr;
    static inline int port = 0;

    // One server for the suite: every test only reads.
    static void SetUpTestSuite() {
        srv = new ktest::ServerRun;
        dir = &srv->dir;
        ASSERT_TRUE(srv->start()) << srv->proc.out();
        port = srv->port;
    }
    static void TearDownTestSuite() {
        delete srv;
        srv = nullptr;
        dir = nullptr;
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Headers and body as curl received them.
    std::string curl(const std::string& path, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "10", "-D", "-"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(url(path));
        return ktest::run_program(argv).out;
    }
    // A raw request; reads until the reply's announced body has arrived or the connection ends.
    std::string raw(const std::string& request) const {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        std::string got;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            for (;;) {
                pollfd p = {fd, POLLIN, 0};
                if (poll(&p, 1, 5000) <= 0) break;
                char bf[8192];
                ssize_t n = recv(fd, bf, sizeof bf, 0);
                if (n <= 0) break;
                got.append(bf, static_cast<size_t>(n));
                size_t end = got.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                std::string h = got.substr(0, end + 2);
                size_t l = h.find("CL: ");
                if (l == std::string::npos) l = h.find("Content-Length: ");
                if (l == std::string::npos) continue;
                size_t want = std::stoul(h.substr(h.find(' ', l) + 1));
                if (got.size() >= end + 4 + want) break;
            }
        }
        close(fd);
        return got;
    }
    static std::string head_of(const std::string& r) { return r.substr(0, r.find("\r\n\r\n") + 4); }
    static std::string body_of(const std::string& r) {
        size_t e = r.find("\r\n\r\n");
        return e == std::string::npos ? "" : r.substr(e + 4);
    }
    static std::string status_of(const std::string& r) { return r.substr(0, r.find("\r\n")); }
};

TEST_F(Web, BlankPageInTheBrowserForm) {
    std::string r = curl("/blank.htm");
    std::string h = head_of(r);
    EXPECT_EQ(status_of(r), "HTTP/1.1 200 OK") << r;
    for (const char* line : {"\r\nServer: Kestrum 2.6k\r\n", "\r\nContent-Length: 13\r\n", "\r\nConnection: close\r\n",
                             "\r\nMIME-version: 1.0\r\n", "\r\nDate: ", "\r\nPragma: no-cache\r\n",
                             "\r\nCache-control: no-cache\r\n", "\r\nContent-Type: text/html\r\n"})
        EXPECT_TRUE(has(h, line)) << line << "\n" << h;
    EXPECT_EQ(body_of(r), "<html></html>");
}

TEST_F(Web, RoutingByPath) {
    // Only the request driver runs the desktop client's version gate, so a
    // too-old client marks the paths that reach it.
    struct {
        const char* path;
        bool driver;
    } cases[] = {
        {"/", true},
        {"/cgi/x", true},
        {"/helpdesk.htm", true},
        {"/help", true},
        {"/filesx", true},
        {"/index.htm", true},
        {"/pages/a.htm", true},
        {"/admin.htm", false},
        {"/administrator", false},
        {"/help/contents.htm", false},
        {"/files/setup.exe", false},
        {"/img/a.gif", false},
        {"/tplsource/a/b.htm", false},
        {"/sounds/ding", false},
        {"/include/a.js", false},
        {"/js/a.js", false},
        {"/css/a.css", false},
        {"/ads/none.gif", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        std::string r = curl(std::string(k.path) + "?v1=101");
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(has(body_of(r), "You need"), k.driver) << r;
    }
    // Advert files that no advert names are refused in plain text.
    std::string ad = curl("/ads/none.gif");
    EXPECT_EQ(body_of(ad), "Invalid advert file (none.gif)\n");
    EXPECT_TRUE(has(head_of(ad), "Content-Type: text/plain\r\n"));
}

TEST_F(Web, DesktopClientHeaderForms) {
    // Below 1.5a: the status and Server lines, no Date, MIME-version or no-cache lines.
    for (const char* q : {"/?fake_client=true", "/?v1=1.4z"}) {
        SCOPED_TRACE(q);
        std::string h = head_of(curl(q));
        EXPECT_EQ(h.find("HTTP/1.1 200 OK\r\nServer: Kestrum 2.6k\r\nContent-Length: "), 0u) << h;
        for (const char* never : {"Date:", "MIME-version", "no-cache"}) EXPECT_FALSE(has(h, never)) << never;
    }
    // From 1.5a on, keep-alive: the compact form.
    std::string r = raw("GET /?v1=2.0a HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n");
    std::string h = head_of(r);
    EXPECT_EQ(h.find("CL: "), 0u) << r;
    EXPECT_TRUE(has(h, "\r\nKA: 1\r\n")) << h;
    EXPECT_FALSE(has(h, "HTTP/") || has(h, "Server:") || has(h, "Date:")) << h;
    // The same client asking for no caching gets the browser form.
    r = raw("GET /?v1=2.0a HTTP/1.1\r\nHost: x\r\nPragma: no-cache\r\n\r\n");
    EXPECT_EQ(r.find("HTTP/1.1 200 OK\r\n"), 0u) << r;
    EXPECT_TRUE(has(head_of(r), "\r\nDate: "));
}

TEST_F(Web, DesktopClientPingAnswersSuccessLines) {
    std::string r = curl("/", {"-d", "fake_client=true&cmd=ping"});
    EXPECT_EQ(r.find("HTTP/1.1 200 OK\r\n"), 0u) << r;
    EXPECT_FALSE(has(head_of(r), "Date:")) << r; // the desktop-client form
    EXPECT_EQ(body_of(r), "result success\r\nmessage OK\r\n") << r;
    // A browser gets the result page.
    r = curl("/?cmd=ping");
    EXPECT_TRUE(has(head_of(r), "\r\nContent-Type: text/html")) << r;
    EXPECT_TRUE(has(body_of(r), "OK")) << r;
}

TEST_F(Web, VersionGateRefusesOldClients) {
    std::string r = curl("/?v1=101&cmd=ping");
    EXPECT_TRUE(has(body_of(r), "You need Kestrum Version 0.4c or later")) << r;
    EXPECT_FALSE(has(head_of(r), "Date:")); // still answered in the client form
    // A client that needs a newer server than this one.
    r = raw("GET /?v1=2.0a&v2=9.9z HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(has(body_of(r), "server (version 2.6k) is too old to handle your version (2.0a)")) << r;
    // Exactly the required version passes the gate.
    EXPECT_FALSE(has(curl("/?v1=0.4c"), "You need"));
}

TEST_F(Web, HeaderValuesFromRequestData) {
    // The language cookie names the language chosen, not the text sent.
    std::string r = raw("GET /?lang=fr%0D%0AX-Evil:%201 HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n");
    std::string h = head_of(r);
    EXPECT_FALSE(has(h, "X-Evil")) << h;
    EXPECT_TRUE(has(h, "\r\nSet-Cookie: LANG=English; path=/; expires=")) << h;
    EXPECT_TRUE(has(h, "\r\nConnection: keep-alive\r\n")) << h;
    h = head_of(raw("GET /?template=a%0D%0AX-Evil:%201 HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_FALSE(has(h, "X-Evil")) << h;
    // A cookie that already names the language is not set again.
    h = head_of(raw("GET /?lang=English HTTP/1.1\r\nHost: x\r\nCookie: LANG=English\r\n\r\n"));
    EXPECT_FALSE(has(h, "Set-Cookie: LANG")) << h;
}

} // namespace
