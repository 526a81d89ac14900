// The tray icon's menus, built anew on every click on the one tray popup:
// the adding calls, sections the user may merge into their parent menu with
// the "  -  " indent of merged entries, the guard every tray command applies
// to its clicked entry, the section builders of the right-click order, the
// left-click send menu and the short menu while nobody is logged in, and the
// notify levels. The commands behind the entries are in TrayCommands.h.
#pragma once

#include "core/records.h"
#include "forms/menu_guard.h"
#include "forms/popup.h"

#include <QMenu>
#include <cstdint>
#include <string>

namespace cl {

// What the builders read of the login window and the main window besides
// the login record's LoggedIn and ShellReady (core/login_state.h); the login
// window fills it before each build (tests and the probe set it directly).
struct TrayMenuEnv {
    bool connected = true;
    bool minimized = false;
    bool quick_window_showing = false;
    std::string user_box, password_box;  // the login window's two boxes
    std::string user_name;               // the logged-in user
    std::string upgrade_version;         // the offered upgrade, empty: none
    int pending_alerts = 0;              // message alerts the main window counts
    bool admin = false;                  // an administrator or the server-administration right
    bool todo = false;                   // the server offers the to-do list
};
TrayMenuEnv& TrayEnv();

// The current tray popup, null when none.
QMenu* TrayPopupMenu();
// The popup as one line: top-level captions joined by " | ", "-" a separator.
std::string TrayMenuText(const QMenu* menu);

MMenuItem* TrayPopupAddOption(const std::string& caption, const ClickHandler& handler);
// parent null: the top level.
MMenuItem* TrayPopupAddSubOption(MMenuItem* parent, const std::string& caption, const ClickHandler& handler);

// "  -  " when the flag is given and set, else empty; the second form adds
// a second mark when both flags are given and set.
std::string SpaceIndent(const std::uint8_t* flag);
std::string SpaceIndent2(const std::uint8_t* outer, const std::uint8_t* inner);

// A section: merged (flag given and set), a heading entry in parent whose
// entries follow it there (parent returned); else a sub-menu entry returned.
// The end adds "Merge this menu into parent menu" to an unmerged section.
MMenuItem* GeneralBeginExpandOption(QMenu* popup, MMenuItem* parent, const std::string& caption, std::uint8_t* flag);
void GeneralEndExpandOption(QMenu* popup, MMenuItem* sub, std::uint8_t* flag);

// "Friends To Show": a check entry bound to a preference flag (the toggle
// as handler), one bound to a filter choice 0-4, and the whole sub-menu
// (the five choices, the recently-contacted intervals and the two caption
// flags) under parent of popup (null popup: the shared one), unless the
// preferences hide it.
MMenuItem* GeneralAddFilterOption(QMenu* popup, MMenuItem* parent, const std::string& caption, std::uint8_t* flag);
MMenuItem* GeneralAddFilterOption2(QMenu* popup, MMenuItem* parent, const std::string& caption, int choice);
void GeneralAddFilterOptions(const std::string& prefix, QMenu* popup, MMenuItem* parent);
// True when the friend-menu filter leaves the friend out: no friends at
// all, not recently contacted, not online (2), neither online nor idle (3).
bool MenuFriendTrim(const user& u);

// The translated name of a notify level: 0 "All Messages", 1 "Normal/High",
// 2 "High", any other "None".
std::string PrioText(int level);

namespace TLogin {

// Set at each logged-in right-click menu: asked for from the quick-message window's "Main" button.
extern bool TrayPopupFromToolWindow;

MMenuItem* BeginExpandOption(MMenuItem* parent, const std::string& caption, std::uint8_t* flag);
void EndExpandOption(MMenuItem* sub, std::uint8_t* flag);
void AddTraySeparator();
void TrayFreePopup();

// The guard, TraySelectedMenuTag and the ChangePref toggle are forms/menu_guard.h's.
void TrayChangePrefAndRepaint(MMenuItem* sender);
// A merge toggle: flips and tells what it did.
void TrayChangeExpand(MMenuItem* sender);
// A filter choice (the entry's Tag): set and saved unless already chosen.
void TrayChangeFilterPref(MMenuItem* sender);

// Builds the menu into a new tray popup (no showing).
void BuildTrayPopup(bool from_tool_window, bool left_click);
// Builds it and pops it up at the cursor.
void ShowTrayPopup(bool from_tool_window, bool left_click);

// The sections of the right-click order (by number) and the menu of a logged-out click.
void AddTraySection(int item);
void AddTrayRightClickMenuItems();
void AddTrayLoggedOutItems();

void AddTrayHelpItems();
void AddTrayTalkItems();
void AddTrayMostRecentMessage();
void AddTrayMostRecentMessageFrom();
void AddTrayGoToGroup();
void AddTraySearch();
void AddTrayView();
void AddTrayNotify();
void AddTraySendMessage();
void AddTraySendMessageTo();
void AddTrayToDo();
void AddTrayPreferences();
void AddTrayWhoOnline();
void AddTrayServerAdmin();
void AddTrayMainWindow();
void AddTrayQuickMessageWindow();
void AddTrayRestoreMin();
void AddTrayLogout();
void AddTrayAdvancedMode();
void AddTrayCustomizeMenu();
void AddTrayShutdown();
void AddTrayReconnect();
void AddTrayUpgrade();
void AddTrayUpgradeDo(const ClickHandler& handler);
void AddTrayDismissNotification();
void AddTrayDisplayNextMessage();
// The saved accounts to switch to (none for fewer than two), the current one ticked.
void AddTraySwitchAccount();

// The eight notify choices under parent of popup (null popup: the shared
// popup), prefixed with the flag's indent.
void AddNotifyOptions(QMenu* popup, MMenuItem* parent, const std::uint8_t* indent, int notify, int inform,
                      const ClickHandler& on_notify, const ClickHandler& on_inform);
void TraySetNotify(MMenuItem* sender);
void TraySetInform(MMenuItem* sender);
void TraySetNotifyFS(MMenuItem* sender);
void TraySetInformFS(MMenuItem* sender);
void TraySetNotifyDo(MMenuItem* sender, std::int32_t* level);
void TraySetInformDo(MMenuItem* sender, std::int32_t* level);

}  // namespace TLogin
}  // namespace cl
