// Must-do requests against a real server: one at a time and in order, a
// refused one dropped, a failed connection sent again after 5 seconds of
// the deferred-call clock, and the bounded flush of a logout.
#include "controller_env.h"
#include "core/controller.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "ui/main/MivraMain.h"

#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

// The fixture drives the client's must-do queue by hand: tests put requests in with MustDoCommand,
// advance the deferred-call list with seconds(), and let network replies in through answered(). A
// tick starts a send and sets must_do_busy; pumping events then delivers the outcome, which clears
// the flag and decides whether the front entry leaves the queue. Ticks and event pumping are
// separate steps, so a test can look at the state between a send and its reply.
class MustDo : public cltest::ControllerOnServer {
protected:
    // The deferred-call list's clock, moved by hand: two ticks a second.
    void seconds(double s) {
        // The product is cut to a whole number, so 4.5 gives 9 ticks and anything under 0.5 gives
        // none.
        for (int i = 0; i < static_cast<int>(s * 2); i++) TLogin::CallMeTime();
    }
    // True at once when nothing is out, so a tick has to start the send before this is called.
    bool answered() { return nettest::pump_until([&] { return !main->must_do_busy; }, 20000); }
};

TEST_F(MustDo, OneAtATimeInOrderAndARefusedOneIsDropped) {
    ktest::TempDir log_dir;
    LogTo(log_dir.file("log.txt"));
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());

    main->MustDoCommand("&cmd_set_state_new=0&state_msg=first");
    main->MustDoCommand("&cmd=cmd_no_such_command");
    main->MustDoCommand("&cmd_set_state_new=0&state_msg=second");
    EXPECT_FALSE(main->must_do_busy) << "sent at the next tick of the list, not inside the call";
    seconds(0.5);
    ASSERT_TRUE(main->must_do_busy);
    ASSERT_EQ(main->must_do.size(), 3u) << "the first stays queued until the server takes it";
    // A request queued meanwhile waits for the reply.
    main->MustDoIn(0);
    seconds(0.5);
    ASSERT_TRUE(answered());
    EXPECT_EQ(main->must_do.size(), 2u);
    EXPECT_EQ(main->must_do.front(), "&cmd=cmd_no_such_command");
    seconds(0.5);
    ASSERT_TRUE(answered());
    EXPECT_EQ(main->must_do, std::vector<std::string>{"&cmd_set_state_new=0&state_msg=second"})
        << "a refused request is dropped, not sent again";
    seconds(0.5);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(main->must_do.empty());
    LogClose();
    std::string logged = ktest::read_file(log_dir.file("log.txt"));
    LogReset();
    // The second search starts one past the first hit, so it finds only a further refusal; the two
    // accepted state changes must leave no such line.
    size_t refused = logged.find("Must-do request refused by the server, dropped");
    EXPECT_NE(refused, std::string::npos);
    EXPECT_EQ(logged.find("Must-do request refused", refused + 1), std::string::npos) << "only the unknown command";
}

TEST_F(MustDo, AFailedConnectionIsSentAgainAfterFiveSeconds) {
    // The port is fixed before the server exists, so the client's settings still fit once the
    // server starts on it.
    server.fixed_port = ktest::free_port();  // nothing listens there yet
    main->SetMivraHost("127.0.0.1", server.fixed_port, proxy_settings{}, nettest::manager_settings(false));
    main->MustDoCommand("&cmd=ping");
    seconds(0.5);
    ASSERT_TRUE(main->must_do_busy);
    ASSERT_TRUE(answered());
    EXPECT_EQ(main->must_do.size(), 1u) << "kept after a failed connection";

    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    // Nine ticks, one short of the ten that make 5 seconds. Time spent starting the server does
    // not count, as only ticks move this clock.
    seconds(4.5);
    EXPECT_FALSE(main->must_do_busy) << "not before 5 seconds";
    seconds(0.5);
    EXPECT_TRUE(main->must_do_busy);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(main->must_do.empty()) << "the server answered it";
}

TEST_F(MustDo, TheFlushEndsWhenTheQueueIsSentOrAtAFailedConnection) {
    // Counts finished flushes; the exact values 1, 2 and 3 also show that no callback ran twice.
    int done = 0;
    main->MustDoFlush([&] { done++; });
    EXPECT_EQ(done, 1) << "nothing queued: at once";

    server.fixed_port = ktest::free_port();
    main->SetMivraHost("127.0.0.1", server.fixed_port, proxy_settings{}, nettest::manager_settings(false));
    main->MustDoCommand("&cmd=ping");
    main->MustDoFlush([&] { done++; });
    EXPECT_TRUE(main->must_do_busy) << "sent at once, not at the next tick";
    ASSERT_TRUE(nettest::pump_until([&] { return done == 2; }, 5000));
    EXPECT_EQ(main->must_do.size(), 1u) << "a failed connection ends the wait; the request stays";

    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    // The ping kept from the failed connection is still queued, so this makes two. No tick is
    // given here, so the flush itself has to send both.
    main->MustDoCommand("&cmd=ping");
    main->MustDoFlush([&] { done++; });
    ASSERT_TRUE(nettest::pump_until([&] { return done == 3; }, 5000));
    EXPECT_TRUE(main->must_do.empty()) << "both sent before the flush ended";
    // A logout's reset drops what is queued.
    main->MustDoCommand("&cmd=ping");
    main->ClearAll();
    EXPECT_TRUE(main->must_do.empty());
    EXPECT_FALSE(main->must_do_busy);
    seconds(1);
    EXPECT_FALSE(main->must_do_busy) << "nothing scheduled any more";
}

}  // namespace
