// The chat-room window's frame: its connection states and their texts, the
// opener (one window per room, docking by the preferences), the saved
// placement and users-box width, and the deferred calls it withdraws when it
// goes. Headless, with a real controller on the test loop.
#include "../recorded.h"
#include "../core/gif_writer.h"
#include "app.h"
#include "lang_env.h"
#include "testsupport.h"
#include "ui/common/MivraConfirm.h"
#include "core/advert.h"
#include "core/colors.h"
#include "core/login_items.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/groups_tab.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "forms/file_menus.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/connection_state.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include "forms/fonts.h"
#include "forms/layout.h"
#include "../reset.h"

#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

// Fixture for the room window's tests. It builds a real main form over a copy of the current
// client context, with a fake loop in place of the real one and a local preferences block the
// tests read back directly. Several process-wide pointers lead into its members while a test runs,
// so SetUp and TearDown must stay matched.
class ChatWindow : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        // The fake loop goes in before anything else of the client is reset or built, so that
        // whatever the later steps schedule lands on it and not on a real loop.
        net::set_loop(&loop);
        cltest::ResetClient();
        TLogin::PendingCallsInit();
        context = std::make_unique<ClientContext>(CurrentContext());
        main = std::make_unique<TMainForm>(*context);
        // The block is emptied first and only then handed over by pointer. Windows write their
        // placement and users-box width straight into this member, which is how the tests see what
        // was saved.
        block = local_prefs{};
        TMain_Menu::SetLocalPrefsBlock(&block);
        Prefs().SetDefaults();
        // Notices that closing asks (the transcript note) are answered at once.
        SetModalHook([](const ModalQuestion&) { return ModalAnswer{1, ""}; });
    }
    // The order matters. The main window and the main form go while the preferences block is still
    // set, because a closing room saves its width there. The pending calls and the reconnection
    // state are dropped before the loop they were scheduled on is unset.
    void TearDown() override {
        SetModalHook(nullptr);
        FreeMain_Menu();
        main.reset();
        // The transcript note's box keeps a timer of this test's loop.
        FreeConfirm();
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        Prefs().SetDefaults();
        TLogin::PendingCallsDestroy();
        TMain_Menu::ReconnectStateReset();  // a room's failure schedules its host's reconnection
        net::set_loop(nullptr);
        cltest::ResetClient();
    }
    // Builds the smallest group the opener accepts as a chat room. The pair of hid and gid
    // identifies the window that FindChat later returns, and is_chat decides its kind: a copy with
    // the flag cleared opens a discussion window instead.
    static group Room(int hid, int gid, const std::string& title) {
        group g;
        ClearGroupStruct(g, false);
        g.hid = hid;
        g.gid = gid;
        g.is_chat = true;
        g.title = title;
        return g;
    }
    // Reads one text of the status bar. The index is not checked, so it must name an existing
    // panel; the callers use 0 for the state and 1 for its detail.
    static std::string Panel(const TChatExample& c, int i) { return c.status->Panels()[static_cast<size_t>(i)].text; }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TMainForm> main;
    local_prefs block;
};

// Walks one window through its states. The steps share that window, so a row's expected values
// depend on the rows above it, and moving or removing a row changes what the later ones start
// from.
TEST_F(ChatWindow, ConnectionStatesShowTheirTextsAndTheReconnectButton) {
    TMain::ShowGroupWindow(Room(1, 5, "Tea Room"), false);
    TChatExample* c = FindChat(1, 5);
    ASSERT_NE(c, nullptr);
    const std::string lost = std::string("Lost Connection to ") + CProgramName() + " Server";
    // The function drives the window and the other fields are what must hold afterwards. Being
    // connected is not enough to send: the first row expects connected 1 with sending disabled,
    // and the second shows that the first completed users refresh is what enables it.
    struct Step {
        const char* what;
        std::function<void(TChatExample&)> act;
        int connected;
        bool reconnecting, send, panel, button;
        std::string panel0, panel1;
    } const steps[] = {
        {"made and activated", [](TChatExample& w) { w.FormActivate(); }, 1, false, false, false, false, "", ""},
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
             // SetConnected(true) empties the first panel in the row before, where it held
             // "Reconnecting...". Here it must leave a text that does not belong to the connection
             // alone, so "Message Sent" survives the same call.
             StatusText(w.status, "Message Sent");
             w.SetConnected(true);
         },
         1, true, true, false, false, "Message Sent", ""},
    };
    // The reconnecting flag is expected to stay true after SetConnected(true). Code that wants to
    // know whether the room can send must therefore look at connected, not at this flag.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*c);
        EXPECT_EQ(c->connected, s.connected);
        EXPECT_EQ(c->reconnecting, s.reconnecting);
        EXPECT_EQ(c->send_text->isEnabled(), s.send);
        EXPECT_EQ(c->sendButton->isEnabled(), s.send);
        // isHidden reports the panel's own flag, whereas isVisible would also be false whenever a
        // parent is hidden. The check thus does not depend on the window being on screen.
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
    // Only the growth of the list is compared, since the starting number is no concern here.
    // Reopening room 5 on host 1 adds nothing; room 5 on host 2 and group 9 then add one each,
    // which gives registered + 2.
    const size_t registered = main->windows.size();
    TMain::ShowGroupWindow(Room(1, 5, "Tea Room"), false);
    EXPECT_EQ(main->windows.size(), registered) << "the open window comes forward";
    EXPECT_EQ(FindChat(1, 5), c);
    TMain::ShowGroupWindow(Room(2, 5, "Elsewhere"), false);
    ASSERT_NE(FindChat(2, 5), nullptr);
    EXPECT_NE(FindChat(2, 5), c) << "the same room id on another host is another room";
    group discussion = Room(1, 9, "News");
    // The same opener call is used with only the flag changed. The window must then be found under
    // the discussion kind and must be unknown to FindChat.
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
    // The width preference and the dock's present width differ on purpose. The docked case on the
    // right expects a users box of 450 / 3 = 150 pixels, so the third is taken from the
    // preference; a third of 500 would give 166.
    Prefs().chat_dock_width = 450;
    m->DockPages->DockWidth = 500;  // room for the users box beside the messages
    // The first three fields choose the path: auto_opened selects which of the two docking
    // preferences counts. The edge is compared only in the docked rows, so the value given for a
    // floating room has no effect.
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
    // Raised before use, so the cases open rooms 11 to 14 and no case meets a window of an earlier
    // one. The trace is set before the increment and names the number below: a failure under 10
    // concerns room 11.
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
        // Entry 1 of the splitter is the users box. QList's value() yields 0 for a missing entry
        // instead of asserting, so a splitter with a single pane fails the comparison without
        // ending the run.
        EXPECT_EQ(c->Splitter1->sizes().value(1), k.users_width);
        // Closed, so that the next room chooses the edge afresh.
        TMain::CloseWindow2(c, true);
        if (m->DockPages->IsDocked(c)) m->DockPages->DockedFormClosed(c);
        m->DockPages->DockMenuCheck();
    }
    m->hide();
}

TEST_F(ChatWindow, ADockedRoomLeavesTheStandardShortcutsToTheMainWindowAndLendsItsOptionsMenu) {
    TMain_MenuForm* m = Main_Menu();
    m->resize(800, 500);
    m->show();
    m->activateWindow();
    // Shortcuts and focus work only in an active window. The assertion stops the test here if the
    // platform does not activate it, since the key presses further down would then prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    int logouts = 0;
    // Given back however the test ends: the counter dies with it.
    struct Restore {
        // The hooks are copied when this object is made, so its declaration has to come before the
        // assignment of the counting hook. It is also declared after the counter and therefore
        // destroyed first, so no hook outlives the variable it refers to.
        TMain::window_menu_hooks saved = TMain::WindowMenuHooks();
        ~Restore() { TMain::WindowMenuHooks() = saved; }
    } restore;
    TMain::WindowMenuHooks().logout = [&] { logouts++; };
    Prefs().chat_dock_manual_opened = true;
    Prefs().chat_dock_position = 3;
    TMain::ShowGroupWindow(Room(1, 7, "Docked"), false);
    TChatExample* c = FindChat(1, 7);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(m->DockPages->IsDocked(c));
    m->DockPages->DockMenuCheck();
    // Both File menus built, as their windows' activations build them: the same Ctrl+L in each.
    m->FileMenuItems();
    c->FormActivate();
    // A menu's action is the object a menu bar holds for it. Following this one pointer shows the
    // menu moving between the two bars: in the main window's bar while docked, back in the room's
    // own bar once it floats.
    QAction* options = c->OptionsMenu->menuAction();
    EXPECT_EQ(m->MainMenu1->actions().indexOf(options), 2) << "after File and Edit";
    EXPECT_FALSE(c->MainMenu1->actions().contains(options));
    EXPECT_FALSE(c->MainMenu1->isVisible());
    // One Alt+letter per menu of the bar: the room's options give "&Create" its C.
    QStringList keys;
    for (QAction* a : m->MainMenu1->actions()) {
        if (!a->isVisible()) continue;
        // The letter after the first ampersand is the menu's Alt key. A visible menu without one
        // gives -1 and fails, naming its caption.
        const qsizetype amp = a->text().indexOf('&');
        ASSERT_GE(amp, 0) << a->text().toStdString();
        keys << a->text().mid(amp + 1, 1).toLower();
    }
    // removeDuplicates returns how many entries it took out, so 0 means that all the letters
    // differ. They were lowercased above, because Alt+C and Alt+c are the same key.
    EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(QChar(32)).toStdString();
    // The ampersand is stripped from a copy of the title, since the docked menu may carry it
    // elsewhere to keep the letters apart. The floating menu is compared further down with its
    // ampersand in place.
    EXPECT_EQ(c->OptionsMenu->title().remove('&'), "Chat Room Options");
    // Ctrl+L is pressed once in the docked room and once on the main window's tabs, and two
    // logouts must result. If both File menus' actions were live in the one window, Qt would find
    // the shortcut ambiguous and trigger neither.
    for (QWidget* focus : std::initializer_list<QWidget*>{c->send_text, m->Tabs}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_L, Qt::ControlModifier);
    }
    EXPECT_EQ(logouts, 2) << "one Logout runs, from the docked room as from the main window's own tabs";

    // Floating again, the room has its bar and menu back, and its own shortcuts.
    m->DockPages->DockedFormClosed(c);
    EXPECT_FALSE(m->DockPages->IsDocked(c));
    EXPECT_FALSE(m->MainMenu1->actions().contains(options));
    EXPECT_EQ(c->MainMenu1->actions().indexOf(options), 2);
    EXPECT_EQ(c->OptionsMenu->title(), "&Chat Room Options");
    c->setGeometry(40, 40, 640, 420);
    c->show();
    c->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c));
    EXPECT_TRUE(c->MainMenu1->isVisible());
    // Now the room is a top-level window with a bar of its own, so the same key must reach its own
    // File menu. The third logout shows that the shortcuts given up while docked work again.
    c->send_text->setFocus();
    QTest::keyClick(c->send_text, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(logouts, 3);
    TMain::CloseWindow2(c, true);
    m->hide();
}

// Compares what SavePrefs writes for a floating and for a docked room. The users-box width is
// stored from both, while the window placement is stored from the floating one only.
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

    // A copy, taken after the floating room has saved, so that the docked room's save can be
    // compared with it. A docked window's size is that of its page, and storing it would spoil the
    // place of the next floating room.
    const window_placement before = block.chat_window;
    Prefs().chat_dock_manual_opened = true;
    Prefs().chat_dock_position = 3;
    TMain::ShowGroupWindow(Room(1, 6, "Docked"), false);
    TChatExample* docked = FindChat(1, 6);
    ASSERT_NE(docked, nullptr);
    ASSERT_TRUE(m->DockPages->IsDocked(docked));
    // The splitter shares these sizes out over the space it really has, so the box need not end up
    // 123 pixels wide. That is why the saved value is compared with the box's actual width below.
    docked->Splitter1->setSizes({300, 123});
    docked->SavePrefs();
    EXPECT_EQ(block.chat_window.width, before.width) << "a docked room leaves the floating placement";
    EXPECT_EQ(block.chat_window.left, before.left);
    EXPECT_EQ(block.chat_users_width, docked->UsersBox->width());
    m->hide();
}

TEST_F(ChatWindow, ChatRoomsShowTheBannerOnlyWhereTheServerPutsAdverts) {
    TMain_MenuForm* m = Main_Menu();  // the banner's cycle lives in the main window
    m->resize(800, 600);
    // Plays the server's part for one advert. The hook records the requested path and the context
    // instead of fetching, the name and value pairs describe the banner, and AdItemsEnd makes the
    // request. The reply is then passed in with the recorded context, which ties it to that
    // request.
    auto advert = [](const char* image) {
        std::string path;
        void* context = nullptr;
        TMain_Menu::AdvertHooks().get_data = [&](const std::string& p, TMain_Menu::AdReplyFn, void* c) {
            path = p;
            context = c;
        };
        for (auto [name, value] : {std::pair{"image_name", image}, {"image_width", "468"}, {"image_height", "60"},
                                   {"image_message", "Test banner"}, {"image_id", "1"}})
            TMain_Menu::CheckImageValues(name, value);
        TMain_Menu::AdItemsEnd();
        ASSERT_EQ(path, image);
        // A plain image of exactly the announced size, 468 by 60, which is all the banner needs to
        // have a pixmap to show.
        cltest::GifWriter g(468, 60);
        g.solid(0, 0, 468, 60, 1);
        TMain_Menu::GotImage(context, "HTTP/1.1 200 OK\r\ncontent-type: image/gif\r\n", g.end());
    };
    // The two cases differ in the server's permission for chat rooms and in the height that
    // follows from it. Each has its own image name, so the path check proves that this case's
    // image was asked for and not the previous one's.
    struct Case {
        bool in_chats;
        int height;
        const char* image;
    } const cases[] = {{false, 0, "/ads/b.gif"}, {true, 60, "/ads/c.gif"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in_chats);
        // Drops the previous case's advert. Without it the second case would begin with a banner
        // already loaded, and its first window could not be expected to have an empty strip.
        TMain_Menu::AdvertReset();
        TMain_Menu::LoginItemsState().ads_in_chat_rooms = k.in_chats;
        // This room is open before the advert arrives and the next one is opened after it.
        // Together they cover both ways a window gets its banner: by being told of a new one and
        // by finding one present when made.
        TMain::ShowGroupWindow(Room(1, 5, "Before"), false);
        TChatExample* before = FindChat(1, 5);
        ASSERT_NE(before, nullptr);
        before->resize(632, 420);
        EXPECT_EQ(before->AdPanel->height(), 0) << "no strip before an advert";
        advert(k.image);
        TMain::ShowGroupWindow(Room(1, 6, "After"), false);
        TChatExample* after = FindChat(1, 6);
        ASSERT_NE(after, nullptr);
        after->resize(632, 420);
        for (TChatExample* c : {before, after}) {
            EXPECT_EQ(c->AdPanel->height(), k.height);
            EXPECT_EQ(c->MainPanel->y(), c->MainMenu1->height() + k.height) << "the room sits under the banner";
            if (!k.in_chats) continue;
            EXPECT_FALSE(c->ad_image->pixmap().isNull());
            // The banner is centred in the 632-pixel window: 316 - 234 = 82, so it spans 82 to 550
            // and leaves 82 pixels on either side.
            EXPECT_EQ(c->ad_image->geometry(), QRect(632 / 2 - 468 / 2, 0, 468, 60));
            EXPECT_EQ(c->ad_image->toolTip(), "Test banner");
        }
        // Both rooms are closed before the next case, which opens the same ids again and needs new
        // windows rather than the ones already laid out.
        Main()->CloseWindow(before);
        Main()->CloseWindow(after);
    }
    TMain_Menu::LoginItemsState().ads_in_chat_rooms = false;
}

// One command with two outcomes, depending on the page in front: a chat room is really closed and
// can no longer be found, while the main window is hidden and remains the same object.
TEST_F(ChatWindow, CloseWindowClosesThePageInFrontButOnlyHidesTheMainWindow) {
    TMain::ShowGroupWindow(Room(1, 5, "Tea Room"), false);
    TChatExample* c = FindChat(1, 5);
    ASSERT_NE(c, nullptr);
    // No registered window is active here: the current page is the one closed.
    main->current_page = c;
    main->CloseWindowClick();
    EXPECT_EQ(FindChat(1, 5), nullptr);
    TMain_MenuForm* m = Main_Menu();
    m->show();
    main->current_page = m;
    main->CloseWindowClick();
    EXPECT_FALSE(m->isVisible()) << "to the tray";
    EXPECT_EQ(Main_Menu(), m) << "not closed";
}

// A window whose deferred method can close it, as a server event may.
class Deferring : public TChatExample {
public:
    int ran = 0;
    // A nonzero argument makes the call destroy its own window. Nothing may touch a member after
    // the delete, and such an object has to come from plain new; the survivor below is owned by a
    // unique_ptr and is therefore given only zeros.
    void Step(int close) {
        ran++;
        if (close) delete this;
    }
    // Converts a method of the derived class to the type that CallSoon takes. The language allows
    // calling the result only on an object that really is a Deferring, so the pointer must not be
    // queued on a plain chat window.
    static SoonMethod StepMethod() { return static_cast<SoonMethod>(&Deferring::Step); }
};

TEST_F(ChatWindow, AClosedWindowsDeferredCallsNeverRun) {
    // Still queued: withdrawn from the queue.
    auto* queued = new Deferring;
    queued->CallSoon(Deferring::StepMethod(), 0);
    queued->CallSoon(Deferring::StepMethod(), 0);
    EXPECT_EQ(queued->PendingSoonCalls(), 2);
    // Measured instead of assumed, so that calls other objects may have queued do not disturb the
    // check. Deleting the window must lower the count by exactly its own two.
    const int before = TLogin::PendingCallsCount();
    delete queued;
    EXPECT_EQ(TLogin::PendingCallsCount(), before - 2);

    // Taken out of the queue in the batch whose first call closes the window.
    auto* closing = new Deferring;
    // A QPointer turns null when its object is destroyed. The raw pointer would keep its old value
    // and could not show that the first call had closed the window.
    QPointer<TChatExample> alive(closing);
    // The 1 makes the first call delete the window while the second is already part of the same
    // batch. Withdrawing from the queue alone would not be enough here: the second call would run
    // on a destroyed object.
    closing->CallSoon(Deferring::StepMethod(), 1);
    closing->CallSoon(Deferring::StepMethod(), 0);
    // Runs the due calls directly, as the timer would, so the test has no need to turn the loop.
    TLogin::PendingCallsTimerCall();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(TLogin::PendingCallsCount(), 0);

    // A live window's calls run once each, in order, and leave its list.
    auto survivor = std::make_unique<Deferring>();
    survivor->CallSoon(Deferring::StepMethod(), 0);
    survivor->CallSoon(Deferring::StepMethod(), 0);
    TLogin::PendingCallsTimerCall();
    // Two calls were queued and the counter stands at 2, so neither was lost or repeated. The
    // window's own list must be empty as well, or it would later try to withdraw calls that have
    // already run.
    EXPECT_EQ(survivor->ran, 2);
    EXPECT_EQ(survivor->PendingSoonCalls(), 0);
}

// ---- The options menu, the captions and the panels.

class ChatOptions : public ChatWindow {
protected:
    // The base set-up comes first because the rest needs the client it creates. The hooks are
    // replaced by an empty set with only the post filled in, so subscription saves end up in
    // sub_saves. The recorded posts are cleared last, so that PrefSaves starts from 0.
    void SetUp() override {
        ChatWindow::SetUp();
        PrefsReset();  // the registry's defaults, which SetDefaults leaves alone
        TMain_Menu::ClearGroups();
        saved_hooks = TMain_Menu::GroupsTabHooks();
        TMain_Menu::GroupsTabHooks() = {};
        TMain_Menu::GroupsTabHooks().post = [this](const std::string& a) { sub_saves.push_back(a); };
        cltest::Posts().clear();
    }
    // The hooks are given back first, since the one installed refers to this fixture. The base
    // tear-down comes last, as it takes away the client the other resets work on.
    void TearDown() override {
        TMain_Menu::GroupsTabHooks() = saved_hooks;
        TMain_Menu::ClearGroups();
        cltest::Posts().clear();
        LangReset();
        PrefsReset();
        ChatWindow::TearDown();
    }
    // Opens a room as if by hand and returns its window, or null if none was made; callers assert
    // on the result before using it.
    TChatExample* Open(int gid) {
        TMain::ShowGroupWindow(Room(1, gid, "Tea Room"), false);
        return FindChat(1, gid);
    }
    // The shipped schemes read: the forms' colouring hands each control the
    // window's font. Fonts and schemes are reset at its end.
    struct FormFonts {
        // The order of the members matters. The destructor's body resets the schemes while the
        // directory still exists, then the directory goes, and the font size scope, made first,
        // ends last.
        cltest::FontSizeScope fonts;
        ktest::TempDir dir;
        FormFonts() { ColorSchemeInit(dir.file("ColorSchemes.txt"), dir.file("ColorSchemes.default")); }
        ~FormFonts() { ColorSchemeReset(); }
    };
    // A room's window shown, its fonts the base of later changes.
    TChatExample* OpenShown(int gid) {
        TChatExample* c = Open(gid);
        if (!c) return nullptr;
        c->resize(760, 520);
        c->show();
        FontFixForm(c);
        return c;
    }
    // The forms' font size changed (0: the default) and the window's texts and fonts applied.
    static void AtSize(TChatExample* c, int size) {
        // The new size is applied at once by the explicit check, the captions and layout are then
        // redone, and the event loop is drained so that posted layout requests are finished before
        // a caller measures anything.
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        c->DoLang(true);
        QApplication::processEvents();
    }
    // Only the signal is sent. That runs the handlers which refresh the ticks, without popping up
    // a menu that would take over the input.
    static void OpenMenu(TChatExample& c) { emit c.OptionsMenu->aboutToShow(); }
    // Counts the recorded posts that carry the preferences command, each comparison adding 0 or 1.
    // The number runs from the last clearing, so a test that needs one action's effect takes the
    // difference.
    int PrefSaves() const {
        int n = 0;
        for (const std::string& a : cltest::Posts()) n += a.find("cmd_set_prefs") != std::string::npos;
        return n;
    }
    TMain_Menu::groups_tab_hooks saved_hooks;
    std::vector<std::string> sub_saves;
};

TEST_F(ChatOptions, TwelvePreferenceItemsShowInvertAndSaveTheirPreference) {
    TChatExample* c = Open(5);
    ASSERT_NE(c, nullptr);
    struct Case {
        // Pointers to members let one row name the menu item, the stored preference and the
        // widgets it governs, and one loop can check them all. A null panel or box means that the
        // item has no such widget and the check is skipped.
        QAction* TChatExample::*item;
        std::uint8_t TPreferences::*pref;
        const char* caption;
        bool by_default;
        IPanel* TChatExample::*panel;  // shown by the preference, if any
        ICheckBox* TChatExample::*box;  // the check box the item ticks, if any
    };
    using W = TChatExample;
    using P = TPreferences;
    const Case cases[] = {
        {&W::ShowTimesMenu, &P::chat_show_times, "Show message times", true, nullptr, nullptr},
        {&W::ShowPresentMessages, &P::chat_show_present_messages,
         "Show entered chat room and left chat room messages", true, nullptr, nullptr},
        {&W::ShowFullUserNamesList, &P::chat_show_full_user_name_list, "Show full user names in present user list",
         true, nullptr, nullptr},
        {&W::ShowFullUserNamesMessages, &P::chat_show_full_user_name_messages,
         "Show full user names in messages list", false, nullptr, nullptr},
        {&W::Showattachmentoption1, &P::chat_show_attachment_panel, "Show attachment option", true,
         &W::AttachmentPanel, nullptr},
        {&W::Showcheckboxoptions1, &P::chat_show_checkbox_panel, "Show checkbox options", true,
         &W::ButtonPanel, nullptr},
        {&W::ShowInviteButtonMenu, &P::chat_show_invite_button, "Show invite button", true,
         &W::InviteButtonPanel, nullptr},
        {&W::NotifySaidMenu, &P::notify_chats, "Notify when anything is said while chat room window is not focussed",
         false, nullptr, &W::FocusCheck},
        {&W::NotifyPresentMessages, &P::chat_notify_present_messages,
         "Notify when users enter chat room while chat room window is not focussed", true, nullptr, nullptr},
        {&W::SoundMenu, &P::chat_play_sound, "Play sound when anything is said", false, nullptr, &W::ChatPlaySound},
        {&W::DockManualOpenedMenu, &P::chat_dock_manual_opened, "Dock manually opened chat rooms to main window",
         false, nullptr, nullptr},
        {&W::DockAutoOpenedMenu, &P::chat_dock_auto_opened, "Dock automatically opened chat rooms to main window",
         false, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.caption);
        QAction* item = c->*k.item;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().toStdString(), k.caption);
        EXPECT_EQ(Prefs().*k.pref != 0, k.by_default) << "the registry's default";
        EXPECT_EQ(c->OptionsMenu->actions().count(item), 1);
        // Starts from both values, so the item is seen switching on as well as off. For a
        // preference that is on by default it goes from false to true, then from true to false.
        for (bool value : {!k.by_default, k.by_default}) {
            // The boxes are the window's own copies of their preferences.
            if (k.box) (c->*k.box)->setChecked(value);
            // Written after the box, because changing a box in a shown window stores the
            // preference and posts a save by itself. The number of saves is taken later still, so
            // that such a post is not counted as the item's.
            Prefs().*k.pref = value;
            OpenMenu(*c);
            EXPECT_EQ(item->isChecked(), value) << "ticked from the preference when the menu opens";
            const int saves = PrefSaves();
            item->trigger();
            EXPECT_EQ(Prefs().*k.pref != 0, !value) << "inverted";
            // For the two items with a box this is the delicate part: the item ticks the box, and
            // the box has a save of its own. The pair must still produce one post, not two.
            EXPECT_EQ(PrefSaves(), saves + 1) << "saved on the server once";
            if (k.panel) {
                EXPECT_EQ(Visible(c->*k.panel), !value);
            }
            if (k.box) {
                EXPECT_EQ((c->*k.box)->isChecked(), !value) << "the item ticks its box";
            }
            OpenMenu(*c);
            EXPECT_EQ(item->isChecked(), !value);
        }
    }
    EXPECT_TRUE(sub_saves.empty()) << "no preference item saves the subscriptions";
}

TEST_F(ChatOptions, TheBoxesSaveOnlyOnceTheWindowIsShown) {
    Prefs().notify_chats = true;
    Prefs().chat_play_sound = true;
    // Made directly and not through the opener, so it is never shown. Its boxes take their ticks
    // from the preferences while it is being built, and those changes must not be sent back as if
    // the user had made them.
    TChatExample hidden;
    EXPECT_TRUE(hidden.FocusCheck->isChecked()) << "ticked from the preferences while made";
    EXPECT_TRUE(hidden.ChatPlaySound->isChecked());
    hidden.FocusCheck->setChecked(false);
    EXPECT_EQ(PrefSaves(), 0) << "a hidden window saves nothing";
    EXPECT_TRUE(Prefs().notify_chats);

    TChatExample* c = Open(5);
    ASSERT_NE(c, nullptr);
    c->ChatPlaySound->setChecked(false);
    EXPECT_FALSE(Prefs().chat_play_sound);
    EXPECT_EQ(PrefSaves(), 1);
}

TEST_F(ChatOptions, AutoOpenFollowsTheRoomsSubscription) {
    // Not subscribed: hidden, and it stays hidden once the room is subscribed.
    TChatExample* unsubscribed = Open(7);
    ASSERT_NE(unsubscribed, nullptr);
    OpenMenu(*unsubscribed);
    EXPECT_FALSE(unsubscribed->AutoOpenMenu->isVisible());
    TMain_Menu::AddGroup(Room(1, 7, "Tea Room"));
    OpenMenu(*unsubscribed);
    EXPECT_FALSE(unsubscribed->AutoOpenMenu->isVisible()) << "hidden for the rest of the window's life";
    EXPECT_FALSE(unsubscribed->AutoOpenMenu->isVisible());

    // Opened by the server: ticked and disabled.
    group fixed = Room(1, 8, "Fixed");
    // Both flags are set for a room that the server opens. Its item shows the state but is
    // disabled, so the user cannot turn it off from the menu.
    fixed.auto_open = fixed.open_requested = true;
    TMain_Menu::AddGroup(fixed);
    TChatExample* server_opened = Open(8);
    ASSERT_NE(server_opened, nullptr);
    OpenMenu(*server_opened);
    EXPECT_TRUE(server_opened->AutoOpenMenu->isChecked());
    EXPECT_FALSE(server_opened->AutoOpenMenu->isEnabled());

    // The user's own choice: one save of every subscription, none removed.
    group other = Room(1, 9, "Other");
    // A subscription already marked for deletion when another room's auto-open is saved. The mark
    // must not travel with that save, which is why the post is searched for any c_delete_ field
    // and the number of groups is compared.
    other.delete_mark = true;
    TMain_Menu::AddGroup(other);
    TMain_Menu::AddGroup(Room(1, 5, "Tea Room"));
    TChatExample* c = Open(5);
    ASSERT_NE(c, nullptr);
    OpenMenu(*c);
    EXPECT_TRUE(c->AutoOpenMenu->isVisible());
    EXPECT_TRUE(c->AutoOpenMenu->isEnabled());
    EXPECT_FALSE(c->AutoOpenMenu->isChecked());
    const size_t subscribed = TMain_Menu::Groups().size();
    c->AutoOpenMenu->trigger();
    ASSERT_EQ(sub_saves.size(), 1u);
    // The field's name contains the room's position in the subscription list, so it is looked up
    // instead of assumed. At position 2, for example, the post has to contain c_auto_open_2=true.
    const int index = TMain_Menu::FindSubscribedGroupIndex(1, 5);
    ASSERT_GE(index, 0);
    EXPECT_NE(sub_saves[0].find("c_auto_open_" + std::to_string(index) + "=true"), std::string::npos) << sub_saves[0];
    EXPECT_EQ(sub_saves[0].find("c_delete_"), std::string::npos) << sub_saves[0];
    EXPECT_EQ(TMain_Menu::Groups().size(), subscribed) << "no subscription removed";
    OpenMenu(*c);
    EXPECT_TRUE(c->AutoOpenMenu->isChecked());
    c->AutoOpenMenu->trigger();
    ASSERT_EQ(sub_saves.size(), 2u);
    // Switching off is expressed by leaving the field out, not by sending false. The search text
    // ends in the equals sign, so position 1 is not mistaken for position 10.
    EXPECT_EQ(sub_saves[1].find("c_auto_open_" + std::to_string(index) + "="), std::string::npos) << sub_saves[1];
    EXPECT_EQ(PrefSaves(), 0) << "auto-open is no preference";
}

TEST_F(ChatOptions, HiddenPanelsShrinkTheSendAreaAndStayHiddenAfterALanguageChange) {
    TChatExample* c = Open(5);
    ASSERT_NE(c, nullptr);
    c->resize(632, 420);
    // The height the send area should have when the given row is its last: the row's bottom edge
    // plus a margin of 3 pixels. It is worked out on every call, so it follows the row after a new
    // layout.
    auto rows_end = [c](QWidget* row) { return row->y() + row->height() + 3; };
    EXPECT_TRUE(Visible(c->AttachmentPanel));
    EXPECT_EQ(c->SendMessagePanel->height(), rows_end(c->AttachmentPanel));
    EXPECT_GT(c->AttachmentPanel->y(), c->TopSendPanel->y()) << "the attachment row under the send row";
    const int full = c->SendMessagePanel->height();

    c->Showattachmentoption1->trigger();
    c->Showcheckboxoptions1->trigger();
    c->ShowInviteButtonMenu->trigger();
    EXPECT_FALSE(Visible(c->AttachmentPanel));
    EXPECT_FALSE(Visible(c->ButtonPanel));
    EXPECT_FALSE(Visible(c->InviteButtonPanel));
    EXPECT_EQ(c->SendMessagePanel->height(), rows_end(c->TopSendPanel)) << "the first row plus 3 pixels";
    EXPECT_LT(c->SendMessagePanel->height(), full);
    EXPECT_EQ(c->SendMessagePanel->y() + c->SendMessagePanel->height(), c->status->y())
        << "the send area sits on the status bar without the check boxes";

    c->DoLang(true);
    for (QAction* menu : c->MainMenu1->actions())
        EXPECT_TRUE(c->MainMenu1->actionGeometry(menu).isValid()) << "every menu on the bar: " << StdStr(menu->text());
    EXPECT_FALSE(Visible(c->AttachmentPanel)) << "a language change keeps the row hidden";
    EXPECT_EQ(c->SendMessagePanel->height(), rows_end(c->TopSendPanel));
    EXPECT_EQ(c->RefreshButton->text().toStdString(), "Check for new messages");
    EXPECT_EQ(c->FocusCheck->text().toStdString(),
              "Notify me when anything is said while I don't have this window focussed");
    EXPECT_EQ(c->UsersBox->title().toStdString().rfind("Users Present (", 0), 0u);
    // The language step has just given the button its general caption; building the File menu
    // gives it the room's own. A language change therefore needs this call after it for the button
    // to read "Reconnect" again.
    c->FileMenuItems();
    EXPECT_EQ(c->RefreshButton->text().toStdString(), "Reconnect");

    // With the language step switched off nothing changes.
    lang_set_adding();
    // Changed while the language step is off, so neither call below may act on it. Once LangReset
    // has switched the step on again, DoCaptions alone picks up the preference and brings the row
    // back.
    Prefs().chat_show_attachment_panel = true;
    c->DoLang(true);
    c->DoCaptions();
    EXPECT_FALSE(Visible(c->AttachmentPanel));
    EXPECT_EQ(c->RefreshButton->text().toStdString(), "Reconnect");
    LangReset();
    c->DoCaptions();
    EXPECT_TRUE(Visible(c->AttachmentPanel));
    EXPECT_EQ(c->AttachmentPanel->y(), c->TopSendPanel->y() + c->TopSendPanel->height());
    EXPECT_EQ(c->SendMessagePanel->height(), rows_end(c->AttachmentPanel));
}

// The send area's rows at the forms' own font and at size 22: each button at
// its caption's width with its edit ending 5 pixels before it, the label, the
// recipient box and the text laid out left to right 5 pixels apart, the
// reconnect panel as wide as its button and 10 pixels, the invite button at
// its caption's width; every row as high as its text needs and inside the
// send area, whose right edge the send button reaches.
TEST_F(ChatOptions, TheSendRowsFitTheirCaptionsAtTheDefaultFontAndAtSize22) {
    // Declared before the window is opened and kept to the end of the test, so the window is built
    // and measured with the schemes and font scope in force.
    const FormFonts fonts;
    TChatExample* c = OpenShown(5);
    ASSERT_NE(c, nullptr);
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        AtSize(c, size);
        if (size) {
            // Guards the checks below: if the larger size never reached the window, every fit
            // would hold trivially at the default font.
            ASSERT_GT(c->send_text->fontMetrics().height(), 20) << "the size reached the window";
        }
        for (auto [edit, button] : {std::pair<QWidget*, QWidget*>{c->attach_name, c->attach_browse},
                                    std::pair<QWidget*, QWidget*>{c->send_text, c->sendButton}}) {
            const std::string name = StdStr(button->objectName());
            EXPECT_EQ(button->width(), ButtonWidth(button)) << name;
            EXPECT_EQ(button->x() - (edit->x() + edit->width()), 5) << name;
            EXPECT_GT(edit->width(), 40) << name;
        }
        EXPECT_EQ(c->Label1->width(), LabelWidth(c->Label1));
        EXPECT_EQ(c->send_to->x() - (c->Label1->x() + c->Label1->width()), 5);
        EXPECT_EQ(c->send_to->width(), ComboBoxWidth(c->send_to));
        EXPECT_EQ(c->send_text->x() - (c->send_to->x() + c->send_to->width()), 5);
        EXPECT_EQ(c->RefreshButton->width(), ButtonWidth(c->RefreshButton));
        EXPECT_EQ(c->ReconnectButtonPanel->width(), ButtonWidth(c->RefreshButton) + 10);
        EXPECT_EQ(c->InviteButton->width(), ButtonWidth(c->InviteButton));
        for (QWidget* control : std::initializer_list<QWidget*>{c->Label1, c->send_to, c->send_text, c->sendButton,
                                                                c->ILabel1, c->attach_name, c->attach_browse,
                                                                c->RefreshButton, c->FocusCheck, c->InviteButton}) {
            if (!control->isVisible()) continue;  // the reconnect button while connected
            const std::string name = StdStr(control->objectName());
            EXPECT_GE(control->height(), control->fontMetrics().height()) << name;
            if (!c->SendMessagePanel->isAncestorOf(control)) continue;
            // The controls lie in panels nested inside the send area, and their own positions are
            // relative to those panels. The rectangle is therefore mapped to the send area before
            // it is compared with its bounds.
            const QRect in_area(control->mapTo(c->SendMessagePanel, QPoint(0, 0)), control->size());
            EXPECT_TRUE(c->SendMessagePanel->rect().contains(in_area)) << name;
        }
        EXPECT_LE(c->AttachmentPanel->y() + c->AttachmentPanel->height(), c->SendMessagePanel->height());
        EXPECT_GE(c->ButtonPanel->height(), c->FocusCheck->fontMetrics().height());
    }
    c->close();
}

// The check box bar shown: at any width and font both boxes lie in the bar
// and their captions break into lines that the bar's height holds; at the
// design width the long one lost "focussed".
TEST_F(ChatOptions, TheCheckBoxBarBreaksItsLongCaptionAndGrowsToItsLines) {
    const FormFonts fonts;
    Prefs().chat_show_checkbox_panel = true;
    TChatExample* c = OpenShown(7);
    ASSERT_NE(c, nullptr);
    // Nine combinations on one window, so the bar has to shrink as well as grow: after 420 pixels
    // at the default size it goes back to 760 at size 16. A height that only ever increased would
    // not suffice.
    for (int size : {0, 16, 22})
        for (int width : {760, 632, 420}) {
            SCOPED_TRACE(std::to_string(size) + " pt, " + std::to_string(width) + " px");
            AtSize(c, size);
            c->resize(width, 520);
            QApplication::processEvents();
            ASSERT_TRUE(c->ButtonPanel->isVisible());
            for (QWidget* box : {static_cast<QWidget*>(c->FocusCheck), static_cast<QWidget*>(c->ChatPlaySound)})
                EXPECT_TRUE(c->ButtonPanel->rect().contains(box->geometry())) << StdStr(box->objectName());
            // Compares the height the broken caption needs with the height it is given. The box
            // lying inside the bar does not prove this, as its text could still be cut off within
            // it.
            for (ICheckBox* box : {c->FocusCheck, c->ChatPlaySound})
                EXPECT_LE(box->CaptionHeight(), box->CaptionRect().height()) << StdStr(box->objectName());
            EXPECT_LE(c->ButtonPanel->y() + c->ButtonPanel->height(), c->status->y());
        }
    c->close();
}

// The users present at the default font keep their 16-pixel rows; at size 22
// a row is as high as the font's lines, so the name drawn at its top is whole.
TEST_F(ChatOptions, TheUsersPresentRowsFollowTheirFont) {
    const FormFonts fonts;
    TChatExample* c = OpenShown(6);
    ASSERT_NE(c, nullptr);
    user ann;
    ann.hid = 1;
    ann.uid = 2;
    ann.display = "Ann";
    ann.global_user_name = "ann.localhost";
    c->AddUser(ann);
    ASSERT_EQ(c->user_list->count(), 1);
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        AtSize(c, size);
        const QFontMetrics metrics(c->user_list->font());
        // The default size must give exactly 16 pixels, while a larger font is only bound from
        // below by its line height. An exact value there would tie the test to the font installed.
        if (size == 0) {
            EXPECT_EQ(c->user_list->ItemHeight, 16);
        } else {
            ASSERT_GT(metrics.height(), 20) << "the size reached the list";
        }
        EXPECT_GE(c->user_list->ItemHeight, metrics.height());
        // The item height is the list's own setting; the visual rectangle is what the view really
        // lays out. Comparing the two shows that existing rows were laid out again after the font
        // changed, and not only later ones.
        EXPECT_EQ(c->user_list->visualItemRect(c->user_list->item(0)).height(), c->user_list->ItemHeight);
    }
    c->close();
}

}  // namespace
