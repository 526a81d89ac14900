// The start is reported complete only once the listeners the settings ask
// for accept: a mail sent or a news reader or a Jabber server connecting
// right after it is taken, not refused until the first idle turn.
#include <gtest/gtest.h>

#include "testsupport.h"

#include <string>
#include <unistd.h>

namespace {

TEST(StartListeners, EveryListenerAcceptsWhenTheStartIsComplete) {
    const int smtp = ktest::free_port(), nntp = ktest::free_port(), jabber = ktest::free_port();
    ktest::ServerRun s;
    ASSERT_TRUE(s.start("smtp_listen true\nsmtp_port " + std::to_string(smtp) + "\nnntp_listen true\nnntp_port " +
                        std::to_string(nntp) + "\njabber_gateways_enabled true\njabber_server_port " +
                        std::to_string(jabber) + "\n"))
        << s.proc.out();
    // start() returns as soon as the console says the start is complete.
    const std::string said = s.proc.out();
    EXPECT_NE(said.find("Initialisation Complete. Server running at "), std::string::npos) << said;
    EXPECT_EQ(said.find("not listening on port"), std::string::npos) << said;
    const struct {
        const char* what;
        int port;
    } listeners[] = {{"web", s.port}, {"SMTP", smtp}, {"NNTP", nntp}, {"Jabber", jabber}};
    for (const auto& l : listeners) {
        const int fd = ktest::connect_local(l.port);
        EXPECT_GE(fd, 0) << l.what << " port " << l.port << "\n" << said;
        if (fd >= 0) close(fd);
    }
}

// One that cannot be had is named with the complete start, not left unsaid.
TEST(StartListeners, AListenerThatCannotListenIsNamedAtTheStart) {
    const int smtp = ktest::free_port();
    const int hold = ktest::hold_port(smtp);
    ASSERT_GE(hold, 0);
    ktest::ServerRun s;
    ASSERT_TRUE(s.start("smtp_listen true\nsmtp_port " + std::to_string(smtp) + "\n")) << s.proc.out();
    const std::string said = s.proc.out();
    EXPECT_NE(said.find("Initialisation Complete. Server running at "), std::string::npos) << said;
    EXPECT_NE(said.find(", not listening on port " + std::to_string(smtp) + " (see log/error.log)"), std::string::npos)
        << said;
    close(hold);
}

} // namespace
