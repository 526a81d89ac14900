// The broadcast window against a real kestrumsvr: the server's types fill
// the list, the first chosen and the send buttons enabled; the recipient row
// and the Details tab are gone; a reply without types or a failure leaves
// every send stopped with "Select a type of broadcast".
#include "controller_env.h"
#include "core/prefs.h"
#include "forms/statusbar.h"
#include "forms/qtext.h"
#include "ui/messages/MivraUserAction.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

class BroadcastWindow : public cltest::ControllerOnServer {
protected:
    ui::TUserActionWindow* Open() {
        main->NewBroadcast();
        return main->windows.empty() ? nullptr : qobject_cast<ui::TUserActionWindow*>(main->windows.back().form);
    }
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

TEST_F(BroadcastWindow, WithoutTypesEverySendStops) {
    const struct {
        const char* what;
        const char* header;
        const char* body;
        bool enabled;
    } cases[] = {
        {"no types", "200 OK", "result success\nhid 1\nuid -2\n", true},
        {"a failure", "200 OK", "result fail\nmessage Not allowed\n", false},
        {"no reply", "", "", false},
    };
    for (const auto& c : cases) {
        ui::TUserActionWindow* w = Open();
        ASSERT_NE(w, nullptr);
        ui::TUserActionWindow::BroadcastLoadCallback(w, c.header, c.body);
        EXPECT_EQ(w->SendButton->isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(w->b_type->currentIndex(), -1) << c.what;
        w->send_text->setPlainText("to everyone");
        w->SetChangesMade(true);
        w->SendMessage();
        EXPECT_NE(Status(w).find("Select a type of broadcast"), std::string::npos) << c.what << ": " << Status(w);
    }
}

}  // namespace
