// A talk answer against a real server: the word goes to the main server
// with the talk's id and host, and the server takes it.
#include "controller_env.h"
#include "core/log.h"
#include "core/message_display.h"
#include "ui/main/MivraMain.h"
#include "ui/talk/MivraTalk.h"
#include "ui/talk/TalkRequest.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

using TalkAnswerOnServer = cltest::ControllerOnServer;

// Queues two talk requests, answers them with different results through
// TMain_Menu::TalkRequestDone, and waits until the server has taken both. The outcome is read from
// the log file, where the response callback writes taken, refused or no reply, so logging has to
// start before the answers go out.
TEST_F(TalkAnswerOnServer, ADeclineAndAnAcceptAreTakenByTheMainServer) {
    ktest::TempDir log_dir;
    LogTo(log_dir.file("log.txt"));
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    const int hid = TMain::GetMainHid();
    message r;
    r.from.hid = hid;
    r.from.uid = 2;
    r.from.display = "Ed";
    r.is_shown = true;
    r.mid = 40;
    TMain_Menu::pending_requests() = {r};
    r.mid = 41;
    TMain_Menu::pending_requests().push_back(r);
    // Request 40 is answered with 2 and request 41 with 1. The queue is checked before this test
    // pumps events for the replies.
    for (int tid : {40, 41}) {
        auto* d = new TTalkRequest;
        d->hid = hid;
        d->tid = tid;
        TMain_Menu::TalkRequestDone(d, tid == 40 ? 2 : 1);
    }
    EXPECT_TRUE(TMain_Menu::pending_requests().empty());
    const auto taken = [&] {
        const std::string logged = ktest::read_file(log_dir.file("log.txt"));
        size_t n = 0;
        // Each search starts one past the last match, so every entry counts once and the wait ends
        // at exactly two.
        for (size_t at = logged.find("TalkRequestResponseCallback(taken)"); at != std::string::npos;
             at = logged.find("TalkRequestResponseCallback(taken)", at + 1))
            n++;
        return n == 2;
    };
    EXPECT_TRUE(nettest::pump_until(taken, 20000));
    const std::string logged = ktest::read_file(log_dir.file("log.txt"));
    EXPECT_EQ(logged.find("TalkRequestResponseCallback(refused)"), std::string::npos);
    EXPECT_EQ(logged.find("TalkRequestResponseCallback(no reply)"), std::string::npos);
    // Talk windows left by the answers are closed before the display state is cleared.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TTalk*>(w)) TMain::CloseWindow(w);
    TMain_Menu::ClearDisplayState();
    LogClose();
    LogReset();
}

}  // namespace
