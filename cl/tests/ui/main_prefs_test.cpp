// The main window's preferences: the local block stored in Users.dat only
// when it changed and applied again at the next login, the chat dock's place
// and size among the server-stored preferences, a preferences reload's
// lines, and the Reconnect action.
#include "../recorded.h"
#include "app.h"
#include "core/config.h"
#include "core/controller.h"
#include "core/folders.h"
#include "core/login_items.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/saved_users.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "forms/control.h"
#include "forms/window_kit.h"
#include "forms/fonts.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"
#include "../reset.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

// Each test starts with one saved user, ann, who is also the logged-in user, and shares
// process-wide state with the next: the preferences, the saved users, the recorded posts and the
// main window. SetUp and TearDown both reset what they can, so no test depends on the order of the
// others.
class MainPrefs : public testing::Test {
protected:
    // The recorded posts are cleared after the resets, so anything those send is not counted.
    // SavedUsers is emptied before ann is added, which leaves her the only entry written to disk.
    // A failed write here ends SetUp, and the test body is not run.
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        Config.Defaults();
        cltest::ResetClient();
        PrefsReset();
        cltest::Posts().clear();
        SavedUsers().clear();
        SetUser("ann", "", false);
        ASSERT_TRUE(TLogin::SaveUsers());
        OwnUser().user_name = "ann";
    }
    // The window goes first, while the state it works on is still there. FreeMain_Menu is also
    // reached with no window left, as after the reconnect test, which frees its own.
    void TearDown() override {
        FreeMain_Menu();
        SavedUsers().clear();
        cltest::ResetClient();
        PrefsReset();
        PreferencesFonts() = {};  // the block's, which the main window took
        cltest::Posts().clear();
    }
    // Users.dat is replaced through a new file on every write: a new inode.
    static ino_t UsersFile() {
        struct stat st {};
        // 0 means there is no file. A number can come back once the old file is gone, so the tests
        // compare after each single save and not after a run of them.
        return stat(GetSavedUsersFile().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // A fresh main window with ann's block, in the normal state.
    static TMain_MenuForm* Login() {
        // The window is fresh only if none is open: a test that logs in twice calls FreeMain_Menu
        // in between. LoadPrefs then applies the block stored for the current user.
        TMain_MenuForm* m = Main_Menu();
        TMain_Menu::LoadPrefs();
        return m;
    }
};

TEST_F(MainPrefs, SavingWritesUsersDatOnlyAfterAChangeAndTheSizeComesBack) {
    TMain_MenuForm* m = Login();
    m->setWindowState(Qt::WindowNoState);
    // This first save may write, since the new window can differ from the stored block. It sets
    // the baseline for the saves below.
    TMain_Menu::SavePrefs();
    ino_t first = UsersFile();
    ASSERT_NE(first, 0u);
    for (int i = 0; i < 3; i++) {
        TMain_Menu::SavePrefs();
        EXPECT_EQ(UsersFile(), first) << "save " << i << " without a change";
    }
    m->resize(700, 500);
    m->move(20, 30);  // within the test screen, so the next login need not move it
    m->Tabs->SetActivePage(m->UserGroupsTab);
    TMain_Menu::SavePrefs();
    ino_t second = UsersFile();
    EXPECT_NE(second, first);
    TMain_Menu::SavePrefs();
    EXPECT_EQ(UsersFile(), second);
    local_prefs stored = GetPrefs("ann");
    EXPECT_EQ(stored.main_window.width, 700);
    EXPECT_EQ(stored.main_window.height, 500);
    EXPECT_EQ(stored.main_window.left, 20);
    EXPECT_EQ(stored.main_window.top, 30);
    EXPECT_EQ(stored.main_window.state, 0);
    // Tabs are stored by number: 3 is the user groups tab, and 2, in the next test, is Messages.
    EXPECT_EQ(stored.main_tab, 3);

    // The next login's window takes them.
    FreeMain_Menu();
    m = Login();
    EXPECT_EQ(m->size(), QSize(700, 500));
    EXPECT_EQ(m->Tabs->ActivePage(), m->UserGroupsTab);
    // Applying a block and saving it straight away must give back the same block, or every login
    // would rewrite Users.dat.
    TMain_Menu::SavePrefs();
    EXPECT_EQ(UsersFile(), second);
}

TEST_F(MainPrefs, BlockValuesAppliedAndKept) {
    local_prefs b = GetPrefs("ann");
    b.main_tab = 7;  // no such tab: Messages
    b.main_window = window_placement{640, 480, 10, 20, 0};
    b.sound_file = "Bell.wav";  // no control here: kept as it came
    // This computer's choices are in force again after a restart.
    b.message_cache = 2;
    b.font_name = "Sans";
    b.font_size = 13;
    b.fixed_font_name = "Monospace";
    b.fixed_font_size = 11;
    SetPrefs("ann", b);
    // Emptied so that the names and sizes checked below can only have come from the block, through
    // LoadPrefs.
    PreferencesFonts() = {};
    TMain_MenuForm* m = Login();
    // The stored 2 comes back as the choice, while the value in force beside it is 0: the two
    // fields are separate.
    EXPECT_EQ(Prefs().save_messages_to_disk_choice, 2);
    EXPECT_EQ(Prefs().save_messages_to_disk, 0);
    EXPECT_EQ(PreferencesFonts().name, "Sans");
    EXPECT_EQ(PreferencesFonts().size, 13);
    EXPECT_EQ(PreferencesFonts().name2, "Monospace");
    EXPECT_EQ(PreferencesFonts().size2, 11);
    EXPECT_EQ(m->Tabs->ActivePage(), m->MessagesTab);
    EXPECT_EQ(m->size(), QSize(640, 480));
    // The block is the window's own member, so this pointer is good only until FreeMain_Menu.
    EXPECT_EQ(TMain_Menu::LocalPrefsBlock(), &m->LocalPrefs);
    m->resize(650, 480);
    TMain_Menu::SavePrefs();
    EXPECT_EQ(GetPrefs("ann").sound_file, "Bell.wav");
    // The unknown tab 7 is not kept: the save stores the tab really shown, 2.
    EXPECT_EQ(GetPrefs("ann").main_tab, 2);
    // A maximised window keeps its last normal size and is stored maximised.
    m->setWindowState(Qt::WindowMaximized);
    TMain_Menu::SavePrefs();
    // 650 is the width set before maximising; the maximised width must not replace it. State 2 is
    // maximised, 0 normal.
    EXPECT_EQ(GetPrefs("ann").main_window.width, 650);
    EXPECT_EQ(GetPrefs("ann").main_window.state, 2);
    PreferencesFonts() = {};
}

TEST_F(MainPrefs, DockPlaceAndSizeKeptInRangeAndSentOnlyWhenChanged) {
    TPreferences& p = Prefs();
    // The first row of the table expects no post, which holds only from these starting values.
    ASSERT_EQ(p.chat_dock_position, 1);
    ASSERT_EQ(p.chat_dock_width, 250);
    ASSERT_EQ(p.chat_dock_height, 200);
    using namespace TMain_Menu;
    // The first three numbers go in, the next three are the preferences expected afterwards. Rows
    // build on each other, so their order matters. A side edge takes only the width and top or
    // bottom only the height, within 50 to 999: left with 30 by 300 stores width 50 and keeps
    // height 300.
    struct Row {
        const char* what;
        int edge, width, height;
        int position, dock_width, dock_height;
        bool sent;
    } rows[] = {
        {"right, as it was", kDockRight, 250, 10, 1, 250, 200, false},
        {"right to bottom", kDockBottom, 250, 300, 3, 250, 300, true},
        {"bottom again", kDockBottom, 10, 300, 3, 250, 300, false},
        {"left, too narrow", kDockLeft, 30, 300, 0, 50, 300, true},
        {"left, too wide", kDockLeft, 5000, 300, 0, 999, 300, true},
        {"top, too low", kDockTop, 999, 20, 2, 999, 50, true},
        {"top, too high", kDockTop, 999, 1000, 2, 999, 999, true},
        {"nothing docked", kDockNone, 100, 100, 2, 999, 999, false},
        {"edge out of range", 4, 100, 100, 2, 999, 999, false},
    };
    for (const Row& r : rows) {
        size_t posts = cltest::Posts().size();
        EXPECT_EQ(SaveDockPlace(r.edge, r.width, r.height), r.sent) << r.what;
        EXPECT_EQ(cltest::Posts().size(), posts + (r.sent ? 1 : 0)) << r.what;
        EXPECT_EQ(p.chat_dock_position, r.position) << r.what;
        EXPECT_EQ(p.chat_dock_width, r.dock_width) << r.what;
        EXPECT_EQ(p.chat_dock_height, r.dock_height) << r.what;
    }
    // The window's dock area by its alignment and size, on each save; nothing
    // docked changes nothing.
    TMain_MenuForm* m = Login();
    // Counted after the login, so that only posts made by the saves are compared.
    size_t posts = cltest::Posts().size();
    TMain_Menu::SavePrefs();
    EXPECT_EQ(cltest::Posts().size(), posts);
    SetAlign(m->DockPages, alRight);
    m->DockPages->resize(180, 300);
    TMain_Menu::SavePrefs();
    // The table left position 2 and width 999; docking right at 180 changes both, yet they go in
    // one post.
    EXPECT_EQ(p.chat_dock_position, 1);
    EXPECT_EQ(p.chat_dock_width, 180);
    EXPECT_EQ(cltest::Posts().size(), posts + 1);
    TMain_Menu::SavePrefs();
    EXPECT_EQ(cltest::Posts().size(), posts + 1);
    // The preferences' arrival gives the dock its remembered sizes.
    p.chat_dock_width = 321;
    p.chat_dock_height = 123;
    // Changing the preferences alone does not touch the window; this call copies them to the dock.
    TMain_Menu::PrefsLoaded();
    EXPECT_EQ(m->DockPages->DockWidth, 321);
    EXPECT_EQ(m->DockPages->DockHeight, 123);
}

TEST_F(MainPrefs, QuickMessageWindowChoicesGoToTheServerOnceAndOnlyWhenChosen) {
    TMain_MenuForm* m = Login();
    TPreferences& p = Prefs();
    p.prefs_received = true;
    ASSERT_EQ(m->LocalPrefs.tool_show, 2);
    size_t posts = cltest::Posts().size();
    TMain_Menu::SavePrefs();
    EXPECT_EQ(cltest::Posts().size(), posts) << "not chosen yet: nothing copied";
    m->LocalPrefs.tool_show = 1;  // the on-top byte stays 2, not chosen: on
    // Choosing one value sends all three in a single post, and the two later saves find nothing
    // new.
    for (int i = 0; i < 3; i++) TMain_Menu::SavePrefs();
    EXPECT_EQ(cltest::Posts().size(), posts + 1);
    EXPECT_EQ(p.default_show_quick_message_window, 1);
    EXPECT_EQ(p.default_quick_message_on_top, 1);
    EXPECT_EQ(p.default_tool_dock_desktop, 1);
    // 0 is a real choice, unlike 2, so it is copied as it is and posted once more.
    m->LocalPrefs.tool_dock_desktop = 0;
    TMain_Menu::SavePrefs();
    EXPECT_EQ(cltest::Posts().size(), posts + 2);
    EXPECT_EQ(p.default_tool_dock_desktop, 0);
}

TEST_F(MainPrefs, ReloadedPreferenceLines) {
    TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
    ASSERT_EQ(Prefs().idle_time, 2);
    const std::string body =
        "result success\r\nonline_tellme true\r\noffline_tellme no\r\npref_idle_time 7\r\n"
        "p_online_msg at\\ndesk\r\npref_chat_dock_width 300\r\n";
    // An unanswered or failed reload changes nothing.
    for (auto [header, reply] : {std::pair{"", body.c_str()}, {"HTTP/1.0 200 OK", "result failure\r\npref_idle_time 9\r\n"}}) {
        // The first reply has good lines but no header, the second a good header but a failed
        // result. Its idle time of 9 must not be taken before the failure is noticed.
        EXPECT_FALSE(TMain_Menu::PreferencesReloadParse(header, reply, nullptr)) << reply;
        EXPECT_EQ(Prefs().idle_time, 2);
        EXPECT_FALSE(TMain_Menu::LoginItemsState().online_tellme);
    }
    // Set beforehand so that the "no" line has something to turn off.
    TMain_Menu::LoginItemsState().offline_tellme = true;
    ASSERT_TRUE(TMain_Menu::PreferencesReloadParse("HTTP/1.0 200 OK", body, nullptr));
    EXPECT_TRUE(TMain_Menu::LoginItemsState().online_tellme);
    EXPECT_FALSE(TMain_Menu::LoginItemsState().offline_tellme);
    EXPECT_EQ(Prefs().idle_time, 7);
    // The reply carries a backslash and an n, which the parser turns into a line break.
    EXPECT_EQ(Prefs().online_msg, "at\ndesk");
    EXPECT_EQ(Prefs().chat_dock_width, 300);
}

TEST_F(MainPrefs, ReconnectWhileDisconnectedReconnectsTheMainHostAndAllowsRelogin) {
    auto context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
    auto controller = std::make_unique<ui::TMainForm>(*context);
    TMain_MenuForm* m = Main_Menu();
    TMain_Menu::SetConnected(false);
    // Run after SetConnected(false), so that the items are set for the disconnected state; a
    // disabled button would ignore the click.
    m->FileMenuItems();
    TMain_Menu::ScheduledNotices().relogin_notice_given = true;
    m->ReconnecIButton->click();
    EXPECT_FALSE(TMain_Menu::ScheduledNotices().relogin_notice_given);
    EXPECT_TRUE(TMain_Menu::Reconnecting()) << "the main host's listen was started again";
    EXPECT_EQ(m->status->Panels()[0].text, "Reconnecting...");
    EXPECT_FALSE(m->ReconnecIButton->isEnabled()) << "one reconnect at a time";
    TMain_Menu::ReconnectStateReset();
    // Freed here because TearDown runs only after the controller is gone.
    FreeMain_Menu();
    controller.reset();
}

}  // namespace
