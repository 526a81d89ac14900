// The chat-room window's frame: its connection states and their texts, the
// opener (one window per room, docking by the preferences), the saved
// placement and users-box width, and the deferred calls it withdraws when it
// goes. Headless, with a real controller on the test loop.
#include "app.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/prefs.h"
#include "core/standins.h"
#include "core/startconfig.h"
#include "forms/modal.h"
#include "forms/status.h"
#include "net/connection_state.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class ChatWindow : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        net::set_loop(&loop);
        ControllerReset();
        TLogin::PendingCallsInit();
        context = std::make_unique<ClientContext>(CurrentContext());
        main = std::make_unique<TMainForm>(*context);
        block = local_prefs{};
        TMain_Menu::SetLocalPrefsBlock(&block);
        Prefs().SetDefaults();
        // Notices that closing asks (the transcript note) are answered at once.
        SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, ""}; });
    }
    void TearDown() override {
        SetModalHook(nullptr);
        FreeMain_Menu();
        main.reset();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        Prefs().SetDefaults();
        TLogin::PendingCallsDestroy();
        TMain_Menu::ReconnectStateReset();  // a room's failure schedules its host's reconnection
        net::set_loop(nullptr);
        ControllerReset();
    }
    static group Room(int hid, int gid, const std::string& title) {
        group g;
        ClearGroupStruct(g, false);
        g.hid = hid;
        g.gid = gid;
        g.is_chat = true;
        g.title = title;
        return g;
    }
    static std::string Panel(const TChatExample& c, int i) { return c.status->Panels()[static_cast<size_t>(i)].text; }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TMainForm> main;
    local_prefs block;
};

TEST_F(ChatWindow, ConnectionStatesShowTheirTextsAndTheReconnectButton) {
    TMain::ShowGroupWindow(Room(1, 5, "Tea Room"), false);
    TChatExample* c = FindChat(1, 5);
    ASSERT_NE(c, nullptr);
    const std::string lost = std::string("Lost Connection to ") + CProgramName() + " Server";
    struct Step {
        const char* what;
        std::function<void(TChatExample&)> act;
        int connected;
        bool reconnecting, send, panel, button;
        std::string panel0, panel1;
    } const steps[] = {
        {"made", [](TChatExample&) {}, 1, false, false, false, false, "", ""},
        {"first users refresh", [](TChatExample& w) { w.CheckUsersEnd(); }, 1, false, true, false, false, "", ""},
        {"failure", [](TChatExample& w) { w.ChatFailure("Server gone"); }, 0, false, false, true, true, lost,
         "Server gone"},
        {"the button", [](TChatExample& w) { w.RefreshButton->click(); }, 0, true, false, true, false,
         "Reconnecting...", ""},
        {"a failure while reconnecting", [](TChatExample& w) { w.ChatFailure("Still gone"); }, 0, false, false, true,
         true, lost, "Still gone"},
        {"the controller's reconnect", [](TChatExample&) { Main()->ReconnectOn(1); }, 0, true, false, true, false,
         "Reconnecting...", ""},
        {"connected", [](TChatExample& w) { w.SetConnected(true); }, 1, true, true, false, false, "", ""},
        {"a text of its own",
         [](TChatExample& w) {
             StatusText(w.status, "Message Sent");
             w.SetConnected(true);
         },
         1, true, true, false, false, "Message Sent", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*c);
        EXPECT_EQ(c->connected, s.connected);
        EXPECT_EQ(c->reconnecting, s.reconnecting);
        EXPECT_EQ(c->send_text->isEnabled(), s.send);
        EXPECT_EQ(c->sendButton->isEnabled(), s.send);
        EXPECT_EQ(!c->ReconnectButtonPanel->isHidden(), s.panel);
        EXPECT_EQ(c->RefreshButton->isEnabled(), s.button);
        EXPECT_EQ(c->RefreshButton->text().toStdString(), "Reconnect");
        EXPECT_EQ(Panel(*c, 0), s.panel0);
        EXPECT_EQ(Panel(*c, 1), s.panel1);
    }
    EXPECT_EQ(c->AdPanel->height(), 0) << "no advert in chat rooms";
}

TEST_F(ChatWindow, OneWindowPerRoomAndHostCaptionedByTheTitle) {
    TMain::ShowGroupWindow(Room(1, 5, "Tea Room"), false);
    TChatExample* c = FindChat(1, 5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle().toStdString(), "Chat Room - Tea Room");
    EXPECT_EQ(c->title, "Tea Room");
    EXPECT_TRUE(c->isVisible());
    const size_t registered = main->windows.size();
    TMain::ShowGroupWindow(Room(1, 5, "Tea Room"), false);
    EXPECT_EQ(main->windows.size(), registered) << "the open window comes forward";
    EXPECT_EQ(FindChat(1, 5), c);
    TMain::ShowGroupWindow(Room(2, 5, "Elsewhere"), false);
    ASSERT_NE(FindChat(2, 5), nullptr);
    EXPECT_NE(FindChat(2, 5), c) << "the same room id on another host is another room";
    group discussion = Room(1, 9, "News");
    discussion.is_chat = false;
    TMain::ShowGroupWindow(discussion, false);
    EXPECT_EQ(main->windows.size(), registered + 2) << "a discussion group gets its own kind of window";
    EXPECT_GE(main->WindowIndex(kWindowDiscussion, 1, 9), 0);
    EXPECT_EQ(FindChat(1, 9), nullptr);
}

TEST_F(ChatWindow, DockingFollowsTheOpenedByPreferenceAndItsEdge) {
    TMain_MenuForm* m = Main_Menu();
    m->resize(800, 500);
    m->show();
    block.chat_users_width = 200;
    Prefs().chat_dock_width = 450;
    m->DockPages->DockWidth = 500;  // room for the users box beside the messages
    struct Case {
        bool manual, automatic, auto_opened;
        int position;
        bool docked;
        TAlign edge;
        int users_width;
    } const cases[] = {
        {true, false, false, 1, true, alRight, 150},  // narrowed to a third of the dock width
        {true, false, true, 1, false, alClient, 200},  // a room the login opened follows the other preference
        {false, true, true, 2, true, alTop, 200},      // top: not narrowed
        {false, false, false, 0, false, alClient, 200},
    };
    int gid = 10;
    for (const Case& k : cases) {
        SCOPED_TRACE(gid);
        Prefs().chat_dock_manual_opened = k.manual;
        Prefs().chat_dock_auto_opened = k.automatic;
        Prefs().chat_dock_position = k.position;
        block.chat_users_width = 200;  // closing the last room saved its own
        TMain::ShowGroupWindow(Room(1, ++gid, "Room"), k.auto_opened);
        TChatExample* c = FindChat(1, gid);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(m->DockPages->IsDocked(c), k.docked);
        EXPECT_TRUE(c->isVisible());
        if (k.docked) {
            EXPECT_EQ(Align(m->DockPages), k.edge);
            EXPECT_EQ(m->DockPages->currentWidget(), c);
        }
        EXPECT_EQ(c->Splitter1->sizes().value(1), k.users_width);
        // Closed, so that the next room chooses the edge afresh.
        TMain::CloseWindow2(c, true);
        if (m->DockPages->IsDocked(c)) m->DockPages->DockedFormClosed(c);
        m->DockPages->DockMenuCheck();
    }
    m->hide();
}

TEST_F(ChatWindow, SavePrefsKeepsTheFloatingPlacementAndEveryUsersWidth) {
    TMain_MenuForm* m = Main_Menu();
    m->resize(621, 500);
    m->show();
    Prefs().chat_dock_manual_opened = false;
    TMain::ShowGroupWindow(Room(1, 5, "Floating"), false);
    TChatExample* floating = FindChat(1, 5);
    ASSERT_NE(floating, nullptr);
    floating->setGeometry(40, 50, 640, 420);
    floating->SavePrefs();
    EXPECT_EQ(block.chat_window.width, 640);
    EXPECT_EQ(block.chat_window.height, 420);
    EXPECT_EQ(block.chat_users_width, floating->UsersBox->width());

    const window_placement before = block.chat_window;
    Prefs().chat_dock_manual_opened = true;
    Prefs().chat_dock_position = 3;
    TMain::ShowGroupWindow(Room(1, 6, "Docked"), false);
    TChatExample* docked = FindChat(1, 6);
    ASSERT_NE(docked, nullptr);
    ASSERT_TRUE(m->DockPages->IsDocked(docked));
    docked->Splitter1->setSizes({300, 123});
    docked->SavePrefs();
    EXPECT_EQ(block.chat_window.width, before.width) << "a docked room leaves the floating placement";
    EXPECT_EQ(block.chat_window.left, before.left);
    EXPECT_EQ(block.chat_users_width, docked->UsersBox->width());
    m->hide();
}

// A window whose deferred method can close it, as a server event may.
class Deferring : public TChatExample {
public:
    int ran = 0;
    void Step(int close) {
        ran++;
        if (close) delete this;
    }
    static SoonMethod StepMethod() { return static_cast<SoonMethod>(&Deferring::Step); }
};

TEST_F(ChatWindow, AClosedWindowsDeferredCallsNeverRun) {
    // Still queued: withdrawn from the queue.
    auto* queued = new Deferring;
    queued->CallSoon(Deferring::StepMethod(), 0);
    queued->CallSoon(Deferring::StepMethod(), 0);
    EXPECT_EQ(queued->PendingSoonCalls(), 2);
    const int before = TLogin::PendingCallsCount();
    delete queued;
    EXPECT_EQ(TLogin::PendingCallsCount(), before - 2);

    // Taken out of the queue in the batch whose first call closes the window.
    auto* closing = new Deferring;
    QPointer<TChatExample> alive(closing);
    closing->CallSoon(Deferring::StepMethod(), 1);
    closing->CallSoon(Deferring::StepMethod(), 0);
    TLogin::PendingCallsTimerCall();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(TLogin::PendingCallsCount(), 0);

    // A live window's calls run once each, in order, and leave its list.
    auto survivor = std::make_unique<Deferring>();
    survivor->CallSoon(Deferring::StepMethod(), 0);
    survivor->CallSoon(Deferring::StepMethod(), 0);
    TLogin::PendingCallsTimerCall();
    EXPECT_EQ(survivor->ran, 2);
    EXPECT_EQ(survivor->PendingSoonCalls(), 0);
}

}  // namespace
