// The tray icon's clicks: one single-click action at a time, the double
// clicks beside it, and what each click does by login, start-up and the
// click preferences.
#include "app.h"
#include "core/controller.h"
#include "core/groups_tab.h"
#include "core/message_arrival.h"
#include "core/message_display.h"
#include "core/notices.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/ugroups_tab.h"
#include "core/main_calls.h"
#include "net/deferred.h"
#include "platform/fake/instance_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/TrayMenu.h"
#include "../reset.h"

#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class TrayClicks : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        platform::set_instance(&inst);
        PrefsReset();
        // No message or notice left waiting by an earlier test: a click would show it.
        // The message ids an earlier test kept are freed first: the reset alone would lose them.
        TMain_Menu::GotMIDClear();
        TMain_Menu::ArrivalState() = TMain_Menu::message_arrival_state{};
        TMain_Menu::ClearDisplayState();
        TMain_Menu::ClearNotices();
        // Nor the groups of an earlier test's login: the send menu would list them.
        TMain_Menu::ClearGroups();
        TMain_Menu::ClearUGroups();
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);
        login->ToolWindowShowing = [this] { return tool_showing; };
        login->ToolWindowMakeVisible = [this] { tool_shown++; };
        run_queue();  // the window's own queued start-up calls
    }
    void TearDown() override {
        login.reset();
        FreeMain_Menu();  // the send menu's friends come from it
        SetTaskBar(true);
        platform::set_instance(nullptr);
        cltest::ResetClient();
        PrefsReset();
    }
    void run_queue() {
        for (int i = 0; i < 5 && TLogin::PendingCallsCount() > 0; i++) TLogin::PendingCallsTimerCall();
    }
    // The state before a click: nothing shown.
    void settle(bool logged_in, bool shell_ready) {
        login->hide();
        if (login->TrayPopup()) login->TrayPopup()->hide();
        login->LoggedIn = logged_in;
        login->ShellReady = shell_ready;
        tool_shown = 0;
    }
    // What a click ended in.
    std::string outcome() {
        std::string o;
        if (login->TrayPopup() && login->TrayPopup()->isVisible())
            o += "menu(" + std::to_string(login->TrayPopup()->actions().size()) + ")";
        if (tool_shown) o += "tool";
        if (login->isVisible()) o += "login";
        return o.empty() ? "nothing" : o;
    }
    std::string click(int type) {
        process_tray_icon_event(type);
        run_queue();
        return outcome();
    }
    platform::FakeInstance inst;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    bool tool_showing = false;
    int tool_shown = 0;
};

}  // namespace

TEST_F(TrayClicks, SecondSingleClickIsDroppedWhileTheFirstWaitsButDoubleClicksQueue) {
    settle(false, true);
    const int before = TLogin::PendingCallsCount();
    process_tray_icon_event(1);
    process_tray_icon_event(1);
    process_tray_icon_event(2);
    EXPECT_EQ(TLogin::PendingCallsCount(), before + 1) << "one single-click action";
    EXPECT_TRUE(login->TrayClickBusy);
    process_tray_icon_event(3);
    EXPECT_EQ(TLogin::PendingCallsCount(), before + 3) << "the repaint and the double-click action";
    process_tray_icon_event(7);
    EXPECT_EQ(TLogin::PendingCallsCount(), before + 3) << "an unknown type does nothing";
    run_queue();
    EXPECT_FALSE(login->TrayClickBusy);
    process_tray_icon_event(2);
    EXPECT_EQ(TLogin::PendingCallsCount(), 1) << "a click is taken again once the action ran";
    run_queue();
}

TEST_F(TrayClicks, LeftClickByLoginStartUpAndPreferences) {
    struct {
        const char* name;
        bool logged_in, ready, send_menu, quick, tool_showing;
        const char* outcome;
    } cases[] = {
        {"nobody logged in", false, true, true, true, false, "login"},
        {"the send menu", true, true, true, true, false, "menu(5)"},
        {"the send menu before start-up ends", true, false, true, false, false, "nothing"},
        {"the quick-message window", true, true, false, true, false, "tool"},
        {"the quick-message window already showing", true, true, false, true, true, "nothing"},
        {"neither preference", true, true, false, false, false, "nothing"},
    };
    for (auto& c : cases) {
        settle(c.logged_in, c.ready);
        Prefs().tray_left_click_send_message = c.send_menu;
        Prefs().tray_click_quick_message = c.quick;
        tool_showing = c.tool_showing;
        EXPECT_EQ(click(1), c.outcome) << c.name;
    }
    // Without instant messages neither preference counts: the client comes back.
    TMain::Features().im = false;
    settle(true, true);
    Prefs().tray_left_click_send_message = 1;
    Prefs().tray_click_quick_message = 1;
    EXPECT_EQ(click(1), "nothing");
}

TEST_F(TrayClicks, RightClickShowsTheMenuOnceStartedElseRestores) {
    settle(false, false);
    EXPECT_EQ(click(2), "login") << "before start-up ends, also logged out";
    settle(false, true);
    EXPECT_EQ(click(2), "menu(6)") << "the logged-out menu";
    settle(true, true);
    EXPECT_EQ(click(2), "menu(9)") << "the built-in order in simple mode";
    settle(true, true);
    showing_modal = true;
    EXPECT_EQ(click(2), "nothing") << "the modal dialog comes to front instead";
    showing_modal = false;
}

// "Display incoming message" does what a left click does: here, by the
// preferences, the quick-message window shows.
TEST_F(TrayClicks, DisplayIncomingMessageIsTheLeftClickAction) {
    settle(true, true);
    Prefs().tray_left_click_send_message = 0;
    Prefs().tray_click_quick_message = 1;
    Prefs().tray_menu_items = "26";
    Prefs().only_show_simple = 0;
    TrayEnv().pending_alerts = 1;
    TLogin::BuildTrayPopup(false, false);
    TrayEnv() = TrayMenuEnv{};
    std::vector<MMenuItem*> items = MenuItems(TrayPopupMenu());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Caption(), "Display incoming message");
    items[0]->trigger();
    EXPECT_EQ(outcome(), "tool");
}

TEST_F(TrayClicks, DoubleClicksByPreferences) {
    struct {
        const char* name;
        bool send_menu, quick, no_quick_on_double, tool_showing;
        const char* outcome;
    } cases[] = {
        {"both on, tool hidden", true, true, false, false, "tool"},
        {"both off, tool hidden", false, false, false, false, "tool"},
        {"both on, tool showing", true, true, false, true, "nothing"},
        {"preferences differ", false, true, false, false, "nothing"},
        {"no quick message on double", true, true, true, false, "nothing"},
    };
    for (auto& c : cases) {
        settle(true, false);  // no single-click menu in the way
        Prefs().tray_left_click_send_message = c.send_menu;
        Prefs().tray_click_quick_message = c.quick;
        Prefs().no_quick_message_on_double = c.no_quick_on_double;
        tool_showing = c.tool_showing;
        process_tray_icon_event(3);
        run_queue();
        EXPECT_EQ(outcome(), c.outcome) << c.name;
    }
    settle(false, true);
    EXPECT_EQ(click(3), "login") << "logged out, the double click restores";
    // A right double click without instant messages only repaints the task bar.
    TMain::Features().im = false;
    settle(false, true);
    process_tray_icon_event(4);
    EXPECT_EQ(TLogin::PendingCallsCount(), 1);
    run_queue();
    EXPECT_EQ(outcome(), "nothing");
    TMain::Features().im = true;
    settle(false, true);
    // The message command needs a logged-in user: logged out it opens nothing.
    EXPECT_EQ(click(4), "nothing") << "logged out, a right double click opens nothing";
}
