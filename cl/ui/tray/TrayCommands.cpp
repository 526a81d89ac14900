// The tray menu's commands: each guard decides when a click counts, then the
// window or action of the main window or the controller runs.
#include "ui/tray/TrayCommands.h"
#include "ui/main/MivraMainHelp.h"

#include "core/controller.h"
#include "core/files.h"
#include "core/group_open.h"
#include "core/groups_tab.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/ugroups_tab.h"
#include "core/version.h"
#include "forms/wutil.h"
#include "forms/window_kit.h"
#include "net/connection_state.h"
#include "net/prompts.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/friends/FriendWindows.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/main/MivraMainRecent.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/tray/TrayMenu.h"

namespace cl::TLogin {

namespace {

// The guards: L a user is logged in, R the login window is ready, S start-up done.
bool L() { return self().LoggedIn; }
bool R() { return self().TrayCommandsEnabled; }
bool S() { return self().ShellReady; }

// A window without a task-bar button of its own is opened with the
// application restored first, so that it can be reached.
void OpenWithRestore(bool has_task_bar_presence, void (*open)()) {
    // The guards come before the restore, so a click that does not count leaves the application as
    // it is. The function pointer takes only lambdas without captures, which is why the callers
    // below pass such.
    if (!L() || !R()) return;
    if (!has_task_bar_presence) TMain::RestoreApplication();
    open();
}

// The main window in front at the page chosen; nothing while the
// application cannot be restored (a modal dialog holds the focus).
ui::TMain_MenuForm* OpenMainPage(ITabSheet* ui::TMain_MenuForm::*page) {
    // The result is null when the click does not count, when the restore fails or when there is no
    // main window form, so callers that go on to use the form must test it.
    if (!L() || !R()) return nullptr;
    ui::TLoginForm* login = ui::Login();
    if (!login || !login->RestoreAndShow2()) return nullptr;
    if (QWidget* main = TMain::MainWindow()) TMain::OpenWindow(main);
    ui::TMain_MenuForm* m = cl::Main_MenuExists() ? cl::Main_Menu() : nullptr;
    // A null page means the current tab stays, as TrayOpenMainWindow wants. The page member itself
    // is tested too, since the form may hold no such tab.
    if (m && page && m->*page) m->Tabs->SetActivePage(m->*page);
    return m;
}

// The item of a list the clicked item's Tag names; null when the click does
// not count or the list changed meanwhile.
template <typename T>
const T* TagEntry(MMenuItem* sender, const std::vector<T>& list) {
    // The tag is a position in the list as it was when the menu was filled. With three items left,
    // a tag of 3 is out of range and gives null. The pointer returned goes into the list itself,
    // so it must be used before the list changes.
    const int t = TraySelectedMenuTag(sender);
    if (t < 0 || t >= static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<size_t>(t)];
}

}  // namespace

// Has no guard of its own, as it only brings the application back; TrayRestore adds the start-up
// check before calling it.
void TrayOpen(MMenuItem*) {
    if (ui::TLoginForm* login = ui::Login()) login->RestoreAndShow();
}

// Also what the quick-message window's "Main" button runs, so the login and ready checks in
// OpenMainPage hold for that button too.
void TrayOpenMainWindow(MMenuItem*) { OpenMainPage(nullptr); }
void TrayOldMessages(MMenuItem*) { OpenMainPage(&ui::TMain_MenuForm::MessagesTab); }
void TrayFriends(MMenuItem*) { OpenMainPage(&ui::TMain_MenuForm::FriendsTab); }
void TrayGroups(MMenuItem*) { OpenMainPage(&ui::TMain_MenuForm::GroupsTab); }
void TrayUserGroups(MMenuItem*) { OpenMainPage(&ui::TMain_MenuForm::UserGroupsTab); }

void TraySearchInstantMessages(MMenuItem*) {
    // The focus can be set only after the page is in front, and not at all when OpenMainPage
    // refused the click.
    if (ui::TMain_MenuForm* m = OpenMainPage(&ui::TMain_MenuForm::MessagesTab))
        if (m->search_for) MySetFocus(m->search_for);
}

void TrayMostRecentMessage(MMenuItem*) {
    if (!L() || !R()) return;
    // The newest message is the last one: with 12 messages the index is 11. The test keeps an
    // empty list from giving -1.
    if (messages_len > 0)
        TMain_Menu::ViewMessageWindow(messages_len - 1, true, true);
    else
        TMain_Menu::AddOKMessage(alang_get("No matching message"), false, true);
}

void TrayExit(MMenuItem*) {
    // Login is not required, so that the program can be left from the login window as well.
    if (R()) TMain::Quit();
}

void TrayLogout(MMenuItem*) {
    if (L() && R()) TMain::Logout();
}

void TrayLogin(MMenuItem*) {
    // The reverse of the usual guard: this counts only while nobody is logged in, so a second
    // login cannot start over a running one.
    if (L() || !R()) return;
    // Must come before the attempt it is meant for, here as in TrayReconnect.
    ForceNextConnection();
    if (ui::TLoginForm* login = ui::Login()) login->login();
}

// Carries no guard here; the click goes straight to the main window's logic.
void TrayFloatingWindow(MMenuItem*) { TMain_Menu::ToolWindowMakeVisible(); }

void TrayToDo(MMenuItem*) {
    // The to-do window goes by the task-bar preference for messages, while the windows below go by
    // the one for other windows.
    OpenWithRestore(Prefs().task_bar_messages2 != 0, [] { TMain::ShowToDo(); });
}
void TrayTips(MMenuItem*) {
    OpenWithRestore(Prefs().task_bar_other != 0, [] { TMain::ShowTips(); });
}
void TrayPreferences(MMenuItem*) {
    OpenWithRestore(Prefs().task_bar_other != 0, [] { ui::OpenPreferences(); });
}
void TrayServerAdmin(MMenuItem*) {
    OpenWithRestore(Prefs().task_bar_other != 0, [] { TMain::MivraMainConfig(); });
}
void TrayCustomizeMenu(MMenuItem*) {
    // Opens the preferences at a page chosen by its title, so this text has to match the title
    // used there.
    OpenWithRestore(Prefs().task_bar_other != 0, [] { ui::OpenPreferences("Popup Menus - Tray Right Click"); });
}

void TrayAdvancedMode(MMenuItem*) {
    TPreferences& p = Prefs();
    // Any value other than 0 becomes 0, and 0 becomes 1. The flip comes before the message, which
    // therefore names the mode just entered.
    p.only_show_simple = p.only_show_simple != 0 ? 0 : 1;
    p.ServerSavePrefs();
    TMain_Menu::AddOKMessageWrapped(alang_get(p.only_show_simple ? "The right click menu is now in simple mode."
                                                                 : "The right click menu is now in advanced mode."));
    // The command has no login guard, so the main window's form may not exist yet.
    if (cl::Main_MenuExists()) cl::Main_Menu()->DoLang(false);
}

void TrayMinimize(MMenuItem*) {
    // Minimizing and restoring need only a finished start-up, not a login.
    if (S()) MyApplicationMinimize();
}

void TrayRestore(MMenuItem*) {
    if (S()) TrayOpen();
}

void TrayLoggedinUpgrade(MMenuItem*) {
    if (!L() || !R()) return;
    TMain_Menu::OptionalUpgradeExecute();
}

void TrayLoggedOutUpgrade(MMenuItem*) {
    // The counterpart of TrayLoggedinUpgrade: without a user the login window does the work, and
    // its presence is the only condition tested here.
    if (ui::TLoginForm* login = ui::Login()) login->TrayLoggedOutUpgrade();
}

void TrayFindUser(MMenuItem*) {
    if (R() && L()) TMain_Menu::FindUserExecute();
}

void TrayListOnline(MMenuItem*) {
    if (R() && L()) TMain_Menu::WhoisOnlineMenuClick();
}

void TrayFindGroup(MMenuItem*) {
    if (R() && L()) TMain::DoGroupSearch();
}

void TrayFindUserGroup(MMenuItem*) {
    if (R() && L()) TMain::DoUGroupSearch();
}

void TraySearchDiscussionMessages(MMenuItem*) {
    if (R() && L()) TMain::FTSWindow("", "");
}

void TraySetMessagesShown(MMenuItem*) {
    if (L() && R()) TMain_Menu::SetMessagesShown();
}

void TrayHelpContents(MMenuItem*) {
    // The help commands ask only for a finished start-up, so they work without a login, which
    // matters above all for a forgotten password.
    if (S()) TMain::HelpContentsMenuClick();
}
void TrayHelpSearch(MMenuItem*) {
    if (S()) TMain::HelpSearchMenuClick();
}
void TrayHelpChanges(MMenuItem*) {
    if (S()) TMain::HelpChangesMenuClick();
}
void TrayHelpForgotPassword(MMenuItem*) {
    if (S()) TMain::HelpForgotPassword();
}
void TrayHelpAbout(MMenuItem*) {
    if (R()) TMain::HelpAboutMenuClick();
}

void TrayReconnect(MMenuItem*) {
    // Does nothing while the connection stands, so a stray click cannot disturb it.
    if (!L() || !R() || TMain_Menu::Connected()) return;
    LogStep("TrayReconnect");
    ForceNextConnection();
    TMain_Menu::ReconnectExecute();
}

void TrayMessage(MMenuItem* sender) {
    CL_FN("TLogin::TrayMessage");
    if (!R() || !L()) return;
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    // The value -3 stands for a blank message window and is also the default when there is no
    // sender. TagEntry is not used here because it would turn that negative tag, and a missing
    // sender, into no entry at all.
    int tag = -3;
    if (sender) {
        tag = sender->Tag;
    } else {
        // A double right click: a marker file beside the program opens a
        // window to the user themself (checked once per run).
        static const bool to_self = lib_exists(FilePath("double_right_click_test.txt").c_str()) == 1;
        if (to_self) {
            main->OpenUserWindow(OwnUser(), false);
            return;
        }
    }
    // Read at the time of the click, so the tag is checked against the friends as they are now.
    // With 5 friends, tags 0 to 4 open a window and 5 does nothing, as does any negative tag other
    // than -3.
    const std::vector<user>& friends = TMain_Menu::FriendsState().Friends;
    if (tag == -3)
        main->OpenBlankUserWindow();
    else if (tag >= 0 && tag < static_cast<int>(friends.size()))
        main->OpenUserWindow(friends[static_cast<size_t>(tag)], false);
}

void TrayUGroupMessage(MMenuItem* sender) {
    // The second test is separate because a valid group does not mean that the main form exists.
    if (const ugroup* g = TagEntry(sender, TMain_Menu::UGroups()))
        if (ui::Main()) ui::Main()->OpenUGroupWindow(g->hid, g->ugid, g->name);
}

void TrayGroupMessage(MMenuItem* sender) {
    // The entry is used at once, within the same statement, so the list cannot change while the
    // pointer is held.
    if (const group* g = TagEntry(sender, TMain_Menu::Groups())) TMain::ComposeNewMessage(*g);
}

void TrayRecentMessageFrom(MMenuItem* sender) {
    if (const user* u = TagEntry(sender, TMain_Menu::FriendsState().Friends)) TMain_Menu::MostRecentMessageDoUser(*u, 0);
}

void TrayTalk(MMenuItem* sender) {
    if (const user* u = TagEntry(sender, TMain_Menu::FriendsState().Friends))
        if (ui::Main()) ui::Main()->NewTalk(*u);
}

void TrayGoToGroup(MMenuItem* sender) {
    if (const group* g = TagEntry(sender, TMain_Menu::Groups())) TMain::ShowGroupWindow(*g, false);
}

// Asks before switching off the left-click menu. What the clicks do afterwards depends on
// tray_click_quick_message, so the texts come in two versions that swap the quick-message and the
// main window.
void TrayShowLeftMenu(MMenuItem*) {
    CL_FN("TLogin::TrayShowLeftMenu");
    TPreferences& p = Prefs();
    const bool quick = p.tray_click_quick_message != 0;
    std::string text =
        alang_get("Are you sure you don't want the message sending menu displayed when you left click on the tray "
                  "icon?") +
        "\n \n" + alang_get("Currently when you left click on the tray icon a message sending menu is displayed.") +
        " " +
        alang_get(quick ? "When you double left click on the tray icon, the quick message window is displayed."
                        : "When you double left click on the tray icon, the main window is displayed.") +
        "\n \n" +
        alang_get(quick ? "If you disable this feature now, left clicking will show the quick message window and "
                          "double left clicking will show the main window."
                        : "If you disable this feature now, left clicking will show the main window and double left "
                          "clicking will show the quick message window.") +
        " " + alang_get("You can enable this feature again from the preferences window.");
    // Added only when a single left click would from now on show the quick-message window, the one
    // case where this advice applies.
    if (quick)
        text += "\n \n" + alang_get("Note: If you don't want the quick message window displayed when you click on the "
                                    "tray icon, you can disable it by right clicking on the quick message window and "
                                    "unchecking the first option");
    // 1 is the second button's answer; cancel (also while a modal dialog shows) is 2.
    if (TMain::ShowConfirm(TMain::MainWindow(), TMain::ConfirmWrapMessageToWidth(text, 400), alang_get("&Cancel"),
                           alang_get("&OK")) != 1)
        return;
    // Reached only when the second button was chosen; any other answer returned above with nothing
    // changed or saved.
    p.tray_left_click_send_message = 0;
    p.ServerSavePrefs();
}

}  // namespace cl::TLogin
