// The controller: its requests to the main server, the window registry and
// its placement rules, the server events it hands to chat and talk windows,
// and what it does to all windows at once. Headless, on the test loop.
#include "../recorded.h"
#include "app.h"
#include "core/controller.h"
#include "core/login_items.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/login_state.h"
#include "core/main_calls.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/window_kit.h"
#include "forms/wutil.h"
#include "net/connection_state.h"
#include "net/controller_events.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "net/ticks.h"
#include "ui/common/MivraConfirm.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/talk/MivraTalk.h"
#include "../reset.h"

#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

using Calls = std::vector<std::string>;

// Gives each test a controller of its own on a fake loop, and clears the state shared by the whole
// client both before and after it. Forms that a test makes as locals are gone before TearDown
// runs, so they leave the registry while the controller still exists. The main window is held by
// the fixture itself and outlives the controller.
class TheController : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        // The fake loop runs deferred work when a test calls run_deferred, so a test decides when
        // a reply or a failure arrives.
        net::set_loop(&loop);
        cltest::ResetClient();
        cltest::MivraHostCalls().clear();
        // This flag is global and some tests leave it set, so it is cleared at both ends. Left
        // true, it would make OpenWindow queue forms instead of showing them.
        showing_modal = false;
        context = std::make_unique<ClientContext>(CurrentContext());
        main = std::make_unique<TMainForm>(*context);
    }
    void TearDown() override {
        // The controller goes first, while its loop is still installed and the main window form is
        // still alive.
        main.reset();
        showing_modal = false;
        // Hooks set by tests capture locals by reference, so one left in place would point into a
        // finished test.
        SetModalHook(nullptr);
        // Calls a window queued are dropped with the queue's timer, which
        // lives on this test's loop, and a reconnection a lost room asked for.
        TLogin::PendingCallsDestroy();
        TMain_Menu::ReconnectStateReset();
        // So does the animation timer of a confirm window a test opened.
        FreeConfirm();
        // A room that wants encryption set up opens the preferences: a window
        // left showing would take the pointer of later tests.
        FreePreferencesWindow();
        // The loop is a member of the fixture and dies after this method, so the global pointer to
        // it must not stay. It is cleared after the calls above because the timers they drop live
        // on that loop.
        net::set_loop(nullptr);
        cltest::ResetClient();
    }
    // A form of the client with its own place and size.
    std::unique_ptr<TForm> form(const char* name, int x, int y, int w, int h) {
        // The caller owns the form. The registry keeps only the plain pointer, so the returned
        // object has to live as long as a test expects its record.
        auto f = std::make_unique<TForm>();
        f->setObjectName(name);
        f->SetSizeable(true);
        f->setGeometry(x, y, w, h);
        return f;
    }
    // The main window at 100,100, 400 x 300, known to the registry.
    TForm& main_window() {
        // The form is made once, so later calls in a test return the same window and its registry
        // record stays valid.
        if (!menu) menu = form("Main_Menu", 100, 100, 400, 300);
        TMain::SetMainWindow(menu.get(), window_placement{});
        return *menu;
    }
    // Makes a chat or talk window with its ids already set, then registers it. A talk is known by
    // tid and the other windows by gid, so the branch is taken at compile time, where only the
    // matching member has to exist.
    template <class W>
    std::unique_ptr<W> open(int type, int hid, int id) {
        auto w = std::make_unique<W>();
        w->hid = hid;
        if constexpr (std::is_same_v<W, TTalk>) w->tid = id;
        else w->gid = id;
        int i = main->OpenWindow(w.get());
        // OpenWindow returns the index of the record, and the type is written there by hand.
        // WindowIndex compares the type as well as the ids, so events would not find a window with
        // the wrong type.
        main->windows[static_cast<size_t>(i)].wind_type = type;
        return w;
    }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TForm> menu;
};

// The reply callback of the request tests. An empty header means that no reply came, and then the
// body carries the error text. The mark in front lets one string comparison check both.
void Record(void* calls, const std::string& header, const std::string& body) {
    static_cast<Calls*>(calls)->push_back((header.empty() ? "fail:" : "ok:") + body);
}

}  // namespace

TEST_F(TheController, FreshControllerHasItsCreationValues) {
    EXPECT_EQ(Main(), main.get());
    EXPECT_EQ(main->windowTitle().toStdString(), ProgramName() + "(a)");
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(controller_events(), main.get());
    EXPECT_EQ(main->close_timer->interval(), 1);
    EXPECT_FALSE(main->close_timer->isActive());
    EXPECT_EQ(main->focus_timer->interval(), 3000);
    EXPECT_FALSE(main->focus_timer->isActive());
    const controller_values& c = Controller();
    EXPECT_EQ(c.port, 8132);
    EXPECT_EQ(c.language, "English");
    EXPECT_EQ(c.ser.local_label, "Local");
    EXPECT_EQ(AttachmentSizeLimit(), 1000);
    EXPECT_EQ(c.categories[4], "Film/TV");
    // The heartbeat reaches the manager through the controller.
    TickHooks& ticks = tick_hooks();
    // Checked with an assertion that ends the test, because the next line calls the hook and an
    // empty one cannot be called.
    ASSERT_TRUE(ticks.HaveConsManager);
    EXPECT_FALSE(ticks.HaveConsManager());
    // The hook is installed with the controller but answers false until a server is set, which is
    // what creates the connection manager.
    main->SetMivraHost("127.0.0.1", 9, proxy_settings{}, connection_settings{});
    EXPECT_TRUE(ticks.HaveConsManager());
    main.reset();
    EXPECT_EQ(Main(), nullptr);
    EXPECT_EQ(controller_events(), nullptr);
    // There are no call brackets here: the hook itself has to be empty, since one left behind
    // would reach a destroyed controller.
    EXPECT_FALSE(ticks.HaveConsManager);
}

TEST_F(TheController, SerDataFillsItsPositionsAndAShortOneKeepsTheRest) {
    // The values go by position between the colons: 2048, 700 and 4 are the first three, the label
    // is the 12th, the encryption level 3 is the 22nd and the default filter 2 is the 25th. The
    // label's own colon is written as a backslash and c, so it does not shift the fields after it.
    TMain_Menu::TakeSerData("2048:700:4:1:1:0:1:0:1:0:1:Ours\\cHere:7:8:9:0:1:0:1:1:0:3:0:1:2:1");
    const server_values& s = Controller().ser;
    EXPECT_EQ(AttachmentSizeLimit(), 2048);
    EXPECT_EQ(s.max_message, 700);
    EXPECT_EQ(s.max_attachments, 4);
    EXPECT_TRUE(s.setup_check && s.invitations && s.email && s.mobile && s.group_search);
    EXPECT_FALSE(s.local_only || s.email_in || s.article_content);
    EXPECT_EQ(s.local_label, "Ours:Here");  // the text field is unescaped after the split
    EXPECT_FALSE(s.features.choice);
    EXPECT_TRUE(s.features.im);
    EXPECT_FALSE(s.features.ugroups);
    EXPECT_FALSE(s.features.chat);
    EXPECT_EQ(s.encryption_level, 3);
    EXPECT_FALSE(s.ignore_list);
    EXPECT_EQ(s.default_filter, 2);
    EXPECT_EQ(s.guest_logins, 1);
    // With one field only the first position is written. The 700 checked below comes from the call
    // before, not from the creation values, so a short string does not reset the rest.
    TMain_Menu::TakeSerData("5000");
    EXPECT_EQ(AttachmentSizeLimit(), 5000);
    EXPECT_EQ(Controller().ser.max_message, 700);
}

TEST_F(TheController, StripRemovesEveryListedCharacter) {
    // The second argument is a set of characters, not a substring: a blank and a tab together turn
    // "a b\tc" into "abc". An empty set leaves the text as it is.
    struct {
        std::string text, chars, expected;
    } cases[] = {
        {"abc", "xyz", "abc"}, {"abc", "", "abc"}, {"a--b-c", "-", "abc"}, {"--", "-", ""}, {"a b\tc", " \t", "abc"},
    };
    for (auto& c : cases) EXPECT_EQ(Strip(c.text, c.chars), c.expected) << c.chars;
}

// ---- Requests.

TEST_F(TheController, RequestsGoToTheMainServerAndFailWithoutAManager) {
    Calls seen;
    main->Post("&cmd=x", nullptr, {Record, &seen});
    // The static form finds the current controller by itself, so both calls must fail in the same
    // way and in the order they were made.
    TMain::Get("&cmd=y", nullptr, Record, &seen);
    EXPECT_TRUE(seen.empty()) << "the failure comes on the next loop turn, not inside the call";
    loop.run_deferred();
    EXPECT_EQ(seen, (Calls{"fail:Not connected to the server", "fail:Not connected to the server"}));

    connection_settings s;
    s.time_out = 30;
    TMain::SetMivraHost("127.0.0.1", 9, proxy_settings{}, s);
    ASSERT_TRUE(main->cons);
    main->cons->SetMainHid(7);
    EXPECT_EQ(main->GetMainHid(), 7);
    main->Get("&cmd=cmd_get_x&a=1", nullptr, {Record, &seen});
    TMain::Post("&cmd=cmd_set_prefs");  // the core's posts without a reply take the same way
    // A request may still wait in the queue or may already have been taken by a connection. Both
    // places are gathered into one text, so the test does not depend on how far the sending has
    // got.
    const HostServer& hs = *main->cons->host_servers[0];
    std::string queued;
    for (const QueueItem& q : hs.queue_b) queued += q.request + "\n";
    for (const ConItem& c : hs.cons) queued += c.current.request + "\n";
    EXPECT_NE(queued.find("cmd=cmd_get_x&a=1"), std::string::npos) << queued;
    EXPECT_NE(queued.find("cmd=cmd_set_prefs"), std::string::npos) << queued;
}

TEST_F(TheController, Get2AnswersWithTheStatusBarItWasGiven) {
    StatusBar a, b;
    std::vector<StatusBar*> bars;
    // A lambda without captures converts to the plain function pointer the callback needs, so the
    // list travels through the void pointer.
    auto fn = [](void* v, StatusBar* bar, const std::string&, const std::string&) {
        static_cast<std::vector<StatusBar*>*>(v)->push_back(bar);
    };
    // Two requests with the same text wait together, and only the status bar tells their replies
    // apart. One bar remembered for all requests would show up twice in the result.
    main->Get2("&cmd=x", &a, {fn, &bars});
    main->Get2("&cmd=x", &b, {fn, &bars});
    loop.run_deferred();
    EXPECT_EQ(bars, (std::vector<StatusBar*>{&a, &b}));
}

TEST_F(TheController, ChangingTheServerClearsTheRememberedLoginButNotAProxyChange) {
    connection_settings s;
    proxy_settings p;
    main->SetMivraHost("example.test", 8132, p, s);
    main->cons->last_mid = 99;  // tells the first manager from a new one
    TLogin::self().SavedUserName = "ann";
    TLogin::self().SavedPassword = "pw";
    p.enabled = true;
    p.host = "proxy.test";
    p.port = 3128;
    // Host and port are the same and only the proxy differs. The manager is still replaced, which
    // the marker falling from 99 to 0 shows, yet the remembered login stays.
    main->SetMivraHost("example.test", 8132, p, s);
    EXPECT_EQ(main->cons->last_mid, 0);
    EXPECT_TRUE(main->cons->proxy->enabled);
    EXPECT_EQ(TLogin::self().SavedUserName, "ann");
    EXPECT_EQ(main->GetMainHostPort(), "example.test:8132");
    // Only the port changes, from 8132 to 8133, and that already counts as another server: the
    // name and the password are both forgotten.
    main->SetMivraHost("example.test", 8133, p, s);
    EXPECT_EQ(TLogin::self().SavedUserName, "");
    EXPECT_EQ(TLogin::self().SavedPassword, "");
}

// ---- The registry and placement.

TEST_F(TheController, PlacementRulesOfOpening) {
    TForm& m = main_window();
    // The main window's centre is at 300,250. A form of 200 x 100 centred there starts at 300 -
    // 100 = 200 and 250 - 50 = 200, and its saved place 50,50 is ignored. With a left of -1 the
    // saved width 240 is used for centring, 300 - 120 = 180, while the saved top 40 is taken as it
    // is.
    struct {
        const char* name;
        window_placement saved;
        QRect expected;
        Qt::WindowStates state;
    } cases[] = {
        // Width 0 keeps the size and still centres on the main window.
        {"no saved size", {0, 0, 50, 50, 0}, QRect(200, 200, 200, 100), Qt::WindowNoState},
        {"saved size and place", {240, 120, 30, 40, 0}, QRect(30, 40, 240, 120), Qt::WindowNoState},
        // A left of -1 keeps the centred left but takes the width.
        {"left -1", {240, 120, -1, 40, 0}, QRect(180, 40, 240, 120), Qt::WindowNoState},
        {"maximised without a size", {0, 0, 0, 0, 2}, QRect(), Qt::WindowMaximized},
    };
    for (auto& c : cases) {
        auto f = form(c.name, 0, 0, 200, 100);
        main->OpenWindow(f.get(), c.saved.width, c.saved.height, c.saved.left, c.saved.top, c.saved.state);
        // A null rectangle marks the case where only the window state is checked, since the size
        // of a maximised window depends on the screen.
        if (!c.expected.isNull()) {
            EXPECT_EQ(QRect(f->pos(), f->size()), c.expected) << c.name;
        }
        EXPECT_EQ(f->windowState(), c.state) << c.name;
        EXPECT_TRUE(f->isVisible()) << c.name;
        main->CloseWindow(f.get());
    }
    // The main window keeps a minimised or maximised state when opened again.
    m.setWindowState(Qt::WindowMaximized);
    main->main_placement = window_placement{300, 200, 10, 10, 0};
    // The saved state 0 would mean a normal window, but the main window is already maximised, so
    // neither its state nor its width of 400 gives way to the saved 300.
    main->WindowSizeAndStateInit(&m, 300, 200, 10, 10, 0);
    EXPECT_EQ(m.windowState(), Qt::WindowMaximized);
    EXPECT_EQ(m.width(), 400);
}

TEST_F(TheController, OpeningWhileAModalDialogShowsQueuesOrShowsDisabled) {
    main_window();
    auto a = form("A", 0, 0, 100, 100), b = form("B", 0, 0, 100, 100);
    showing_modal = true;
    // Without the flags the form is only put in the waiting list. It becomes the current page at
    // once all the same, though it is not visible yet.
    main->OpenWindow(a.get());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(main->waiting_to_be_showed, std::vector<TForm*>{a.get()});
    EXPECT_EQ(main->current_page, a.get());
    // With both flags set the form is shown during the dialog but disabled, so it takes no input.
    // It does not join the waiting list, whose size stays 1.
    main->OpenWindow(b.get(), true, true);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(main->current_page, b.get());
    EXPECT_EQ(main->waiting_to_be_showed.size(), 1u);
}

TEST_F(TheController, CurrentPageIsTheLastActivatedAndTheMainWindowWithoutOne) {
    TForm& m = main_window();
    auto a = form("A", 0, 0, 100, 100), b = form("B", 0, 0, 100, 100);
    main->OpenWindow(a.get(), false, true, false, false);
    main->OpenWindow(b.get(), false, true, false, false);
    EXPECT_EQ(main->GetCurrentPage(), b.get());
    main->SetCurrentPage(a.get());
    EXPECT_EQ(main->GetCurrentPage(), a.get());
    // The current page is picked by the activation numbers in the records. Zero in every record
    // means that no window counts as activated, and the main window is the answer.
    for (auto& w : main->windows) w.activation = 0;
    EXPECT_EQ(main->GetCurrentPage(), &m);
    // With equal numbers the order of registration decides, and a was opened before b.
    for (auto& w : main->windows) w.activation = 5;
    EXPECT_EQ(main->GetCurrentPage(), a.get()) << "equal numbers: the earliest record";
    // Opening again reuses the record.
    size_t count = main->windows.size();
    main->OpenWindow(a.get());
    EXPECT_EQ(main->windows.size(), count);
}

TEST_F(TheController, WindowIndexMatchesOnlyChatAndTalkWindowsByTheirIds) {
    auto chat = open<TChatExample>(kWindowChat, 1, 5);
    auto talk = open<TTalk>(kWindowTalk, 1, 12);
    auto other = form("other", 0, 0, 10, 10);
    main->OpenWindow(other.get());
    EXPECT_EQ(main->WindowIndex(kWindowChat, 1, 5), 0);
    EXPECT_EQ(main->WindowIndex(kWindowTalk, 1, 12), 1);
    EXPECT_EQ(main->WindowIndex(kWindowChat, 2, 5), -1);
    // Id 5 belongs to the open chat, not to a talk. Chat and talk ids are separate ranges of
    // numbers, so the type has to match too.
    EXPECT_EQ(main->WindowIndex(kWindowTalk, 1, 5), -1);
    // A window of the general kind is registered, but it has no ids to compare, so even zeros do
    // not find it.
    EXPECT_EQ(main->WindowIndex(kWindowOther, 0, 0), -1);
    EXPECT_EQ(main->WindowIndex(kWindowDiscussion, 1, 5), -1);
    EXPECT_EQ(FindChat(1, 5), chat.get());
    EXPECT_EQ(main->FormFromHandle(static_cast<std::uint64_t>(talk->winId())), talk.get());
    // This widget has a real window handle but was never registered. The search goes through the
    // registry and must not turn just any handle into a form.
    QWidget stranger;
    EXPECT_EQ(main->FormFromHandle(static_cast<std::uint64_t>(stranger.winId())), nullptr);
}

// ---- Server events.

TEST_F(TheController, ChatEventsReachTheOpenRoomAndAreDroppedForAnother) {
    auto chat = open<TChatExample>(kWindowChat, 1, 5);
    // A room that wants encryption set up asks once, while connected.
    std::vector<std::string> asked;
    // The hook answers in place of a dialog, which would otherwise wait for a user, and keeps each
    // title for the count at the end of the test.
    SetModalHook([&asked](const ModalQuestion& q) {
        asked.push_back(q.title);
        return ModalAnswer{0, ""};
    });
    // Through the manager's entry points.
    EXPECT_EQ(TMain::NewChatItem(1, 6, "33:1:0:0:0:0::12:00", "1:7:bo:Bo", "hi"), -1) << "no window of room 6";
    // For an open room the result is the item's own id, the first field of the info. Without a
    // window it is -1, as on the line before.
    EXPECT_EQ(TMain::NewChatItem(1, 5, "33:1:4:1:0:9:f.txt:12:00", "1:7:bo:Bo", "hi:rest"), 33);
    // These calls have no visible result to check here. They show that presence and idle events
    // can be handled, also for host 2, which has no window.
    TMain::ChatUserPresent(1, 5, "1:8:cy:Cy", true);
    TMain::ChatUserPresent(1, 5, "1:8:cy:Cy", false);
    TMain::ChatUserIdle(1, 5, "1:8:cy:Cy", 300);
    TMain::ChatUserIdle(2, 5, "1:8:cy:Cy", 300);

    // Each change code's effect on the room's window, in order.
    struct {
        int code;
        std::string text;
        std::function<bool(const TChatExample&)> holds;
        const char* what;
    } cases[] = {
        {6, "", [](const TChatExample&) { return true; }, "users refresh begins"},
        {7, "", [](const TChatExample& c) { return c.send_text->isEnabled(); }, "the first refresh enables sending"},
        {8, "need_encryption",
         [](const TChatExample& c) {
             return !c.connected && c.status->Panels()[1].text ==
                                         "You need to set up your encryption preferences before you can use this "
                                         "chat room";
         },
         "the set-up reason"},
        {8, "Not allowed", [](const TChatExample& c) { return !c.connected && c.status->Panels()[1].text == "Not allowed"; },
         "the reason as sent"},
        {14, "", [](const TChatExample& c) { return c.connected && c.status->Panels()[1].text.empty(); }, "connected"},
        {9, "1", [](const TChatExample& c) { return c.ModifyChatRoom1->isEnabled(); }, "may modify"},
        {9, "2", [](const TChatExample& c) { return !c.ModifyChatRoom1->isEnabled(); }, "only 1 is true"},
        {10, "x", [](const TChatExample& c) { return c.max_file_size == 0; }, "no number"},
        {10, "4096", [](const TChatExample& c) { return c.max_file_size == 4096; }, "a size"},
        {11, "1", [](const TChatExample& c) { return c.can_add; }, "may add"},
        {12, "0", [](const TChatExample& c) { return c.can_add; }, "posting changes nothing"},
        {13, "Welcome", [](const TChatExample& c) { return c.intro == "Welcome"; }, "introduction"},
        {15, "", [](const TChatExample& c) { return c.connected && c.intro == "Welcome"; }, "15 changes nothing"},
        {16, "1", [](const TChatExample& c) { return c.can_moderate; }, "may moderate"},
        {18, "2", [](const TChatExample& c) { return c.is_encrypted; }, "any non-zero number"},
        {18, "0", [](const TChatExample& c) { return c.is_encrypted; }, "a room once encrypted stays so"},
        {19, "", [](const TChatExample& c) { return c.is_encrypted; }, "set-up needed"},
        {17, "x", [](const TChatExample& c) { return c.can_moderate && c.can_add; }, "unknown code"},
    };
    for (auto& c : cases) {
        TMain::GroupChangeCallback(1, 5, c.code, c.text);
        EXPECT_TRUE(c.holds(*chat)) << c.code << " " << c.text << ": " << c.what;
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Encrypted Chat Room", "Encrypted Chat Room"}))
        << "one notice for each refusal while connected (8 need_encryption, then 19 after 14 connected)";
    // Opened only now, so the events above cannot have touched it. Group 9 has no window and its
    // event is dropped rather than given to another room of the same host.
    auto other = open<TChatExample>(kWindowChat, 1, 6);
    TMain::GroupChangeCallback(1, 9, 11, "1");
    TMain::GroupChangeCallback(1, 6, 16, "1");
    EXPECT_FALSE(other->can_add) << "a group without a window";
    EXPECT_TRUE(other->can_moderate);
}

TEST_F(TheController, ChatItemFieldsFromItsInfo) {
    // The fields are id, not accepted, private, encrypted, signed, file id, file name and time.
    // The colon inside the time is escaped, so "12\c00" stays one field and becomes 12:00 after
    // the split.
    const message m = ChatItemFromEvent("41:1:77:1:1:9:f.txt:12\\c00", "1:7:bo:Bo", "a:b");
    EXPECT_EQ(m.mid, 41);
    EXPECT_TRUE(m.not_accepted);
    EXPECT_EQ(m.is_private, 77);  // the third number passes unchanged
    EXPECT_TRUE(m.is_encrypted);
    EXPECT_TRUE(m.is_signed);
    EXPECT_EQ(m.file_id, 9);
    EXPECT_EQ(m.file_name, "f.txt");
    EXPECT_EQ(m.send_time, "12:00");
    EXPECT_EQ(m.body, "a") << "the text is the first field";
    EXPECT_EQ(m.from.hid, 1);
    EXPECT_EQ(m.from.uid, 7);
    EXPECT_EQ(m.from.display, "Bo");
    // The room is open for the calls below, so a result of -1 comes from the id and not from a
    // missing window.
    auto chat = open<TChatExample>(kWindowChat, 1, 5);
    EXPECT_EQ(main->NewChatItem(1, 5, "x:y:z", "1:7:bo:Bo", "t"), -1) << "a non-numeric id reads as -1";
    EXPECT_EQ(main->NewChatItem(1, 5, "", "1:7:bo:Bo", "t"), -1);
    // A negative number is still a number and passes through unchanged, so a result below zero
    // does not by itself mean that the room has no window.
    EXPECT_EQ(main->NewChatItem(1, 5, "-4", "1:7:bo:Bo", "t"), -4);
}

TEST_F(TheController, TalkEventsReachEveryWindowOfTheTalk) {
    auto one = open<TTalk>(kWindowTalk, 1, 12);
    auto two = open<TTalk>(kWindowTalk, 1, 12);
    auto other_host = open<TTalk>(kWindowTalk, 2, 12);
    // What each event leaves in a window: his lines, his typing, my lines, my typing, connected.
    auto state = [](const TTalk& t) {
        auto join = [](const std::vector<std::string>& v) {
            std::string out;
            for (const std::string& s : v) out += s + ";";
            return out;
        };
        return join(t.him.lines) + "|" + t.him.typing + "|" + join(t.me.lines) + "|" + t.me.typing + "|" +
               std::to_string(t.connected);
    };
    // Each row continues from the one before. Types 0 and 1 add a line for him and for me, 4 and 5
    // set the typing, 2 empties all four texts but keeps the connection, 3 ends it, and 7 changes
    // nothing. Line number 3 on an empty side still gives one line, not three.
    struct {
        int type, line;
        std::string after;
    } cases[] = {
        {6, 0, "||||1"},  {0, 3, "x;||||1"},   {1, 3, "x;||x;||1"},  {4, 0, "x;|x|x;||1"},
        {5, 0, "x;|x|x;|x|1"}, {2, 0, "||||1"}, {3, 0, "||||0"},     {7, 0, "||||0"},
    };
    for (auto& c : cases) {
        // The line number comes before the type here, the reverse of the order in the table. Both
        // are integers, so the compiler would not notice a swap.
        TMainForm::TalkDataCallbackFn(main.get(), 1, 12, c.line, c.type, "x");
        EXPECT_EQ(state(*one), c.after) << c.type;
        EXPECT_EQ(state(*two), c.after) << c.type;
    }
    // A talk window counts as connected from the start, so this is the untouched first state. The
    // talk number is the same 12, and only the host differs.
    EXPECT_EQ(state(*other_host), "||||1") << "another host's talk is left alone";
}

TEST_F(TheController, ReconnectingTouchesOnlyTheHostsWindowsThatNeedIt) {
    auto chat = open<TChatExample>(kWindowChat, 2, 5);
    chat->connected = 0;
    auto connected = open<TChatExample>(kWindowChat, 2, 6);
    auto other_host = open<TChatExample>(kWindowChat, 3, 5);
    other_host->connected = 0;
    auto talk = open<TTalk>(kWindowTalk, 2, 12);
    auto live = open<TTalk>(kWindowTalk, 2, 13);
    auto elsewhere = open<TTalk>(kWindowTalk, 3, 12);
    // A failure is what makes a talk need a reconnection. For the rooms above, connected is set to
    // 0 directly.
    talk->TalkFailure("Lost");
    elsewhere->TalkFailure("Lost");
    // Calls recorded while the windows were being set up must not count, as the checks below want
    // the list empty after the reconnection.
    cltest::MainCalls().clear();
    auto* hid = new std::int32_t(2);
    TMainForm::ReconnectOnP(main.get(), hid);
    EXPECT_TRUE(chat->reconnecting);
    EXPECT_EQ(chat->status->Panels()[0].text, "Reconnecting...");
    EXPECT_FALSE(connected->reconnecting);
    EXPECT_FALSE(other_host->reconnecting);
    EXPECT_TRUE(talk->reconnecting);
    EXPECT_EQ(talk->status->Panels()[0].text, "Reconnecting...");
    EXPECT_FALSE(live->reconnecting) << "a live talk needs no reconnect";
    EXPECT_FALSE(elsewhere->reconnecting) << "another host";
    EXPECT_TRUE(cltest::MainCalls().empty()) << "host 2 is not the main host";
    // A marker text: a second attempt would write "Reconnecting..." over it. It survives because
    // the room is already reconnecting and is passed over.
    StatusText(chat->status, "unchanged");
    main->ReconnectOn(2);
    EXPECT_TRUE(cltest::MainCalls().empty()) << "already reconnecting";
    EXPECT_EQ(chat->status->Panels()[0].text, "unchanged");
}

// ---- All windows at once.

TEST_F(TheController, CloseBoxHidesTheMainWindowAndClosesOthersThroughTheRegistry) {
    TForm& m = main_window();
    main->OpenWindow(&m);
    auto f = form("F", 0, 0, 100, 100);
    bool refuse = true;
    // The handler reads refuse by reference, so the same handler later lets the window close once
    // the flag changes.
    f->OnCloseQuery = [&](bool& can_close) { can_close = !refuse; };
    main->OpenWindow(f.get());
    m.reject();
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(main->RegistryIndex(&m), 0) << "the main window stays registered";
    f->reject();
    EXPECT_TRUE(f->isVisible()) << "its own close query refused";
    EXPECT_EQ(main->RegistryIndex(f.get()), 1);
    refuse = false;
    f->reject();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(main->RegistryIndex(f.get()), -1);
    // Opening puts the registry's own handlers on the form, and closing restores what was there
    // before. This form had no activation handler, so it must be empty again.
    EXPECT_FALSE(f->OnActivate) << "its own handlers are given back";
}

TEST_F(TheController, CloseAllWindowsStopsAtARefusingWindow) {
    auto a = form("A", 0, 0, 10, 10), b = form("B", 0, 0, 10, 10), c = form("C", 0, 0, 10, 10);
    b->OnCloseQuery = [](bool& can_close) { can_close = false; };
    main->OpenWindow(a.get());
    main->OpenWindow(b.get());
    main->OpenWindow(c.get());
    // Closing runs from the newest record to the oldest: c closes, b refuses, and a is not
    // reached, which leaves two records. The closing flag must be cleared on this way out too.
    EXPECT_FALSE(main->CloseAllWindows(0));
    EXPECT_FALSE(Controller().closing_all);
    ASSERT_EQ(main->windows.size(), 2u);
    EXPECT_EQ(main->RegistryIndex(c.get()), -1) << "the window registered after it closed first";
    b->OnCloseQuery = nullptr;
    // On opening, the form's own close query was moved into its record, so clearing the form's
    // handler alone would leave the refusal in force. With c gone, index 1 is b.
    main->windows[1].previous_close_query = nullptr;
    EXPECT_TRUE(main->CloseAllWindows(0));
    EXPECT_TRUE(main->windows.empty());
}

TEST_F(TheController, MinimisingAllHidesTheMainWindowWithoutItsTaskBarButton) {
    TForm& m = main_window();
    main->OpenWindow(&m);
    auto f = form("F", 0, 0, 100, 100);
    main->OpenWindow(f.get());
    // Without a task bar button a minimised main window would leave nothing to bring it back with,
    // so it is hidden instead, while the other form is really minimised.
    Prefs().task_bar_main = 0;
    MyApplicationMinimize();  // the application's minimising is the controller's
    EXPECT_FALSE(m.isVisible());
    EXPECT_TRUE(f->windowState() & Qt::WindowMinimized);
    main->EnableAll(false);
    EXPECT_FALSE(f->isEnabled());
    main->EnableAll(true);
    EXPECT_TRUE(f->isEnabled());
}

TEST_F(TheController, SystemMenuCommands) {
    TForm& m = main_window();
    main->OpenWindow(&m);
    auto talk = open<TTalk>(kWindowTalk, 1, 12);
    AddStayOnTopSystemMenu(talk.get());
    AddTaskBarSystemMenu(talk.get());
    // Finds a menu item by the command number stored as its data, so the test does not depend on
    // captions or positions. It gives null when the window's menu lacks the command.
    auto item = [](QWidget* w, int command) -> QAction* {
        for (QAction* a : SystemMenu(w)->actions())
            if (a->data().toInt() == command) return a;
        return nullptr;
    };
    QAction* on_top = item(talk.get(), kStayOnTopCommand);
    ASSERT_TRUE(on_top);
    // One trigger has to move three things together: the window flag, the window's own
    // always-on-top item and the check mark in the system menu. The second trigger must take all
    // three back.
    on_top->trigger();
    EXPECT_TRUE(talk->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(talk->alwaystop->isChecked());
    EXPECT_TRUE(on_top->isChecked());
    on_top->trigger();
    EXPECT_FALSE(talk->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(talk->alwaystop->isChecked());
    EXPECT_FALSE(on_top->isChecked());
    // The task-bar choice belongs to the main window alone.
    int before = Prefs().task_bar_main;
    // The talk window has the same item in its menu, but triggering it there must leave the shared
    // preference alone.
    item(talk.get(), kTaskBarCommand)->trigger();
    EXPECT_EQ(Prefs().task_bar_main, before);
    AddTaskBarSystemMenu(&m);
    item(&m, kTaskBarCommand)->trigger();
    EXPECT_EQ(Prefs().task_bar_main, !before);
    EXPECT_EQ(item(&m, kTaskBarCommand)->isChecked(), !before);
    // The preference is global, so the value from before the test is put back.
    Prefs().task_bar_main = before;
}

TEST_F(TheController, TaskBarChoiceFromThePreferencesChecksTheMainWindowsItem) {
    TForm& m = main_window();
    AddTaskBarSystemMenu(&m);
    QAction* item = nullptr;
    for (QAction* a : SystemMenu(&m)->actions())
        if (a->data().toInt() == kTaskBarCommand) item = a;
    ASSERT_TRUE(item);
    const int before = Prefs().task_bar_main;
    // The item may already match the first value, so that round alone could prove little. The two
    // rounds after it each need a real change, one in each direction.
    for (bool show : {false, true, false}) {
        Prefs().SetTaskBarMain(show);
        EXPECT_EQ(item->isChecked(), show) << show;
    }
    // Gone, the main window is no longer called.
    main.reset();
    EXPECT_FALSE(TMain::TaskBarPrefChangedHook());
    // The loop left the item unchecked. If the preference still called into the destroyed
    // controller's hook, the item would become checked. The item itself is still valid, because
    // the fixture keeps the main window.
    Prefs().SetTaskBarMain(true);
    EXPECT_FALSE(item->isChecked());
    Prefs().task_bar_main = before;
}

TEST_F(TheController, TalkRequestAndItsReplies) {
    TMain::SetMivraHost("127.0.0.1", 9, proxy_settings{}, connection_settings{});
    // The user asked for is on host 4, so making 4 the main host puts the request into the first
    // host's queue, where it is looked for below.
    main->cons->SetMainHid(4);
    user bo = MakeUser(4, 7, "Bo Day");
    main->NewTalk(bo);
    ASSERT_EQ(main->status_boxes.size(), 1u);
    // The controller owns the box. This pointer stays good while more boxes are added and removed
    // below, because the list holds pointers and not the boxes themselves.
    TKSStatus* box = main->status_boxes[0].get();
    EXPECT_EQ(box->windowTitle().toStdString(), "Requesting talk with Bo Day");
    std::string queued;
    for (const QueueItem& q : main->cons->host_servers[0]->queue_b) queued += q.request;
    for (const ConItem& c : main->cons->host_servers[0]->cons) queued += c.current.request;
    // The display name goes into the request in encoded form, with the space of "Bo Day" as a plus
    // sign.
    EXPECT_NE(queued.find("u_talk=u_talk&uid=7&hid=4&display=Bo+Day"), std::string::npos) << queued;

    TMain_Menu::ClearNotices();
    // A talk is requested while logged in: its notices are queued, not asked.
    TLogin::self().LoggedIn = true;
    // An accepted talk can be described by separate keys or by one item in the order talk, host,
    // user, name: 13:4:7:Bo Day opens talk 13 on host 4. A refusal shows the server's text as it
    // is, while an empty header gets a prefix before the connection error.
    struct {
        const char* name;
        std::string header, body;
        std::string talk;  // the title of the talk window opened
        std::string notice;
    } cases[] = {
        {"accepted", "HTTP/1.0 200 OK\r\n", "result success\r\ntid 12\r\nuser_display Bo\r\nuser_hid 4\r\nuser_uid 7\r\n",
         "Talk with Bo 4:12", ""},
        {"the server's one item", "HTTP/1.0 200 OK\r\n", "result success\r\ntalk 13:4:7:Bo Day\r\n",
         "Talk with Bo Day 4:13", ""},
        {"refused with a text", "HTTP/1.0 200 OK\r\n", "result failure\r\nmessage Bo is away\r\n", "", "Bo is away"},
        {"no reply", "", "Connection refused", "", "Talk Request Failed - Connection refused"},
    };
    for (auto& c : cases) {
        main->NewTalk(bo);
        // Each round makes its own request, and the new box is the last one. Its status bar is how
        // the reply finds the box to remove, so the first box stays.
        StatusBar* bar = main->status_boxes.back()->status;
        // Talk windows from earlier rounds stay registered, so the search below looks only at
        // records added by this reply.
        const size_t before = main->windows.size();
        TMainForm::NewTalkCallbackFn(main.get(), bar, c.header, c.body);
        std::string talk;
        for (size_t i = before; i < main->windows.size(); i++)
            if (auto* t = qobject_cast<TTalk*>(main->windows[i].form))
                talk = StdStr(t->windowTitle()) + " " + std::to_string(t->hid) + ":" + std::to_string(t->tid);
        EXPECT_EQ(talk, c.talk) << c.name;
        std::string notice = TMain_Menu::Notices().empty() ? "" : TMain_Menu::Notices().back().text;
        EXPECT_EQ(notice, c.notice) << c.name;
        EXPECT_EQ(main->status_boxes.size(), 1u) << c.name << ": its box went, the first stays";
        TMain_Menu::ClearNotices();
    }
    TLogin::self().LoggedIn = false;
    main->DeleteStatusWindow(box);
    EXPECT_TRUE(main->status_boxes.empty());
}

TEST_F(TheController, ClearAllEmptiesThePerLoginStateAndMakesTheMainWindowAgain) {
    ui::TMain_MenuForm* before = Main_Menu();
    TMain::SetMainWindow(before, window_placement{});
    main->OpenWindow(before);
    auto f = form("F", 0, 0, 10, 10);
    main->OpenWindow(f.get());
    main->NewTalk(MakeUser(1, 2, "Bo"));
    // These three are moved away from their creation values, otherwise the checks after ClearAll
    // would pass without it doing anything.
    Controller().groups_locked = true;
    Controller().categories_from_server = true;
    Controller().ser.group_search = false;
    ASSERT_TRUE(main->CloseAllWindows(0));
    main->ClearAll();
    EXPECT_TRUE(main->windows.empty());
    EXPECT_TRUE(main->status_boxes.empty());
    EXPECT_EQ(main->current_page, nullptr) << "the login window, none in this test";
    EXPECT_FALSE(Controller().groups_locked || Controller().categories_from_server);
    EXPECT_TRUE(Controller().ser.group_search);
    // This has to be checked before the next line, because Main_Menu() makes the window when there
    // is none.
    EXPECT_EQ(main->main_menu, nullptr);
    EXPECT_NE(Main_Menu(), nullptr);
    // The window made by the check above belongs to the client and not to this test, so it is
    // freed here before later tests run.
    FreeMain_Menu();
}

TEST_F(TheController, AFormFreedWhileRegisteredLeavesNoRecord) {
    auto a = form("A", 0, 0, 10, 10);
    auto b = form("B", 0, 0, 10, 10);
    main->OpenWindow(a.get());
    // With a dialog showing, b ends up in three places: the registry, the waiting list and the
    // current page. Freeing it has to clear all of them, or a plain pointer to a dead form would
    // remain.
    showing_modal = true;
    main->OpenWindow(b.get());
    b.reset();
    EXPECT_EQ(main->windows.size(), 1u);
    EXPECT_TRUE(main->waiting_to_be_showed.empty());
    EXPECT_EQ(main->current_page, nullptr);
    // The stored current page is null by now, but the lookup goes by the records and falls back to
    // the window that is left.
    EXPECT_EQ(main->GetCurrentPage(), a.get());
}

TEST_F(TheController, MenusRebuildWhenStaleOrNearlyEmpty) {
    QMenu small, big;
    small.addAction("a");
    for (const char* t : {"a", "b", "c"}) big.addAction(t);
    // With the stale flag off, only the number of items decides. One item asks for a rebuild and
    // three do not; this test does not settle what two would do.
    Controller().menus_stale = false;
    EXPECT_TRUE(main->DoGetMenuItems(&small));
    EXPECT_FALSE(main->DoGetMenuItems(&big));
    auto f = form("F", 0, 0, 10, 10);
    main->OpenWindow(f.get());
    EXPECT_TRUE(main->DoGetMenuItems(&big)) << "opening a window makes the menus stale";
}

TEST_F(TheController, AStatusBarRegisteredTwiceGetsItsTwoHalvesAgain) {
    auto f = form("F", 0, 0, 300, 100);
    auto* bar = new IStatusBar(f.get(), 3);
    bar->setGeometry(0, 80, 300, 20);
    TMain::RegisterStatus(bar);
    ASSERT_EQ(bar->Panels().size(), 2u);
    EXPECT_EQ(bar->Panels()[0].width, 150);
    EXPECT_EQ(bar->Tag, -1);
    // The text is there to be lost: registering again builds the two panels anew instead of adding
    // to them. After the resize each half is 200 / 2 = 100 wide, where it was 300 / 2 = 150
    // before.
    bar->Panels()[0].text = "busy";
    bar->resize(200, 20);
    TMain::RegisterStatus(bar);
    ASSERT_EQ(bar->Panels().size(), 2u);
    EXPECT_EQ(bar->Panels()[1].width, 100);
    EXPECT_EQ(bar->Panels()[0].text, "");
}
