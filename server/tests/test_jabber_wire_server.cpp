// What anyone may send to the Jabber server port of a real kestrumsvr: a
// stream header and stanzas of any shape are answered or closed, and the
// server goes on serving its pages.
#include <gtest/gtest.h>

#include "testsupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Sends bytes on a new connection to port and reads until the reply holds
// want, the server closes, or the time is up.
std::string exchange(int port, const std::string& bytes, const std::string& want) {
    const int fd = ktest::connect_local(port);
    if (fd < 0) return "(no connection)";
    std::string got;
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        return "(not sent)";
    }
    ktest::wait_until(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) return false;
            char bf[8192];
            const ssize_t n = recv(fd, bf, sizeof bf, 0);
            if (n <= 0) return true;
            got.append(bf, static_cast<size_t>(n));
            return got.find(want) != std::string::npos;
        },
        10s);
    close(fd);
    return got;
}

class JabberWireServer : public testing::Test {
protected:
    ktest::ServerRun s;
    int jport = 0;
    void SetUp() override {
        jport = ktest::free_port();
        ASSERT_TRUE(s.start("jabber_gateways_enabled true\njabber_domain localhost\njabber_server_port " +
                            std::to_string(jport) + "\n"))
            << s.proc.out();
        ASSERT_TRUE(ktest::wait_until(
            [&] { return ktest::read_file(s.dir.file("log/info.log")).find("for jabber server connections") !=
                         std::string::npos; },
            10s))
            << s.logs();
    }
    void TearDown() override {
        s.stop();
        EXPECT_EQ(s.proc.out().find("Sanitizer"), std::string::npos) << s.proc.out();
        EXPECT_EQ(s.proc.out().find("runtime error"), std::string::npos) << s.proc.out();
    }
    bool page_answers() {
        const auto r = ktest::run_program({"/usr/bin/curl", "-s", "-m", "10", "-o", "/dev/null", "-w", "%{http_code}",
                                           s.url("/tpl/blank.htm")});
        return r.out == "200";
    }
};

std::string attributes(int n) {
    std::string a;
    for (int i = 0; i < n; i++) a += " a" + std::to_string(i) + "='v'";
    return a;
}

// One element with many attributes once crashed the whole server; the header
// may carry as many.
TEST_F(JabberWireServer, ElementsWithManyAttributesAreAnsweredAndPagesStillServed) {
    const std::string head = "<stream:stream xmlns='jabber:server' xmlns:db='jabber:server:dialback' "
                             "xmlns:stream='http://etherx.jabber.org/streams'";
    struct {
        std::string head_attrs;
        int stanza_attrs;
    } cases[] = {{"", 16}, {"", 12}, {"", 40}, {attributes(16), 1}};
    for (const auto& k : cases) {
        const std::string wire = head + k.head_attrs + ">" + "<message from='a@x.test' to='b@localhost'" +
                                 attributes(k.stanza_attrs) + "><body>hi</body></message>";
        const std::string got = exchange(jport, wire, "</message>");
        EXPECT_NE(got.find("code='401'"), std::string::npos) << k.stanza_attrs << " " << got;
        EXPECT_TRUE(page_answers()) << k.stanza_attrs << "\n" << s.proc.out();
    }
    EXPECT_TRUE(s.proc.running());
}

} // namespace
