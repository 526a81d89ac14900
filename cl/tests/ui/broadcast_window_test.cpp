// The broadcast window against a real kestrumsvr: the server's types fill
// the list, the first chosen and the send buttons enabled; the recipient row
// and the Details tab are gone; an ended session, a server gone or a reply
// without types leaves every send stopped with "Select a type of broadcast".
#include "controller_env.h"
#include "core/prefs.h"
#include "forms/statusbar.h"
#include "forms/qtext.h"
#include "ui/messages/MivraUserAction.h"

#include <functional>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class BroadcastWindow : public cltest::ControllerOnServer {
protected:
    ui::TUserActionWindow* Open() {
        main->NewBroadcast();
        return main->windows.empty() ? nullptr : qobject_cast<ui::TUserActionWindow*>(main->windows.back().form);
    }
    void TearDown() override {
        cl::LogReset();
        ControllerOnServer::TearDown();
    }
    // How many answers to the types' request the windows took, by the client's log.
    int Answers() const {
        return static_cast<int>(nettest::count_of(ktest::read_file(log), "Broadcast-Loadcallback done"));
    }
    std::string log;
    static std::string Status(ui::TUserActionWindow* w) {
        std::string all;
        for (const StatusBar::Panel& p : w->status->Panels()) all += p.text + "|";
        return all;
    }
};

TEST_F(BroadcastWindow, TheServersTypesFillTheListAndTheFirstIsChosen) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    ui::TUserActionWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(StdStr(w->windowTitle()), "Send Broadcast Message");
    EXPECT_FALSE(w->MessageTo->isVisibleTo(w));
    EXPECT_TRUE(w->BroadcastBox->isVisibleTo(w));
    EXPECT_FALSE(w->MainTab->isTabVisible(w->MainTab->indexOf(w->UserDetailstab)));
    EXPECT_FALSE(w->SendButton->isEnabled()) << "until the types are there";
    ASSERT_TRUE(nettest::pump_until([&] { return w->b_type->count() > 0; }, 5000)) << Status(w);
    EXPECT_EQ(w->b_type->count(), 4);
    EXPECT_EQ(w->b_type->currentIndex(), 0);
    EXPECT_EQ(StdStr(w->b_type->itemText(0)), "All logged in users");
    EXPECT_TRUE(w->SendButton->isEnabled());
    EXPECT_TRUE(w->SendButton2->isEnabled());
    EXPECT_EQ(w->recipient.uid, -2);
    EXPECT_GT(w->recipient.hid, 0);
}

// A session another login took over, and a server gone before the window
// asks: the window gets no types and every send stops.
TEST_F(BroadcastWindow, WithoutASessionOrAServerEverySendStops) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    log = server.dir.file("client.log");
    LogTo(log);
    ASSERT_TRUE(LogInUser1());
    int answers = 0;
    const struct {
        const char* what;
        std::function<void()> before;
        const char* told;
    } cases[] = {
        {"a session taken over",
         [&] { CurlServer(curl, {"-d", "r_login=1&user=user1&pass=pw1&v1=2.6b"}); },
         "You are logged in from another window or computer."},
        {"no server", [&] { server.stop(); }, ""},
    };
    for (const auto& c : cases) {
        c.before();
        ui::TUserActionWindow* w = Open();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(nettest::pump_until([&] { return Answers() > answers; })) << c.what;
        answers = Answers();
        EXPECT_NE(Status(w).find(c.told), std::string::npos) << c.what << ": " << Status(w);
        EXPECT_FALSE(w->SendButton->isEnabled()) << c.what;
        EXPECT_EQ(w->b_type->currentIndex(), -1) << c.what;
        w->send_text->setPlainText("to everyone");
        w->SetChangesMade(true);
        w->SendMessage();
        EXPECT_NE(Status(w).find("Select a type of broadcast"), std::string::npos) << c.what << ": " << Status(w);
    }
}

// The server always lists its four types: a reply without any is made here.
TEST_F(BroadcastWindow, WithoutTypesEverySendStops) {
    ui::TUserActionWindow* w = Open();
    ASSERT_NE(w, nullptr);
    ui::TUserActionWindow::BroadcastLoadCallback(w, "200 OK", "result success\nhid 1\nuid -2\n");
    EXPECT_TRUE(w->SendButton->isEnabled());
    EXPECT_EQ(w->b_type->currentIndex(), -1);
    w->send_text->setPlainText("to everyone");
    w->SetChangesMade(true);
    w->SendMessage();
    EXPECT_NE(Status(w).find("Select a type of broadcast"), std::string::npos) << Status(w);
}

}  // namespace
