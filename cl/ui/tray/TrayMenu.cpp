/*
 * Builds the tray icon's popup menu anew for each showing and handles the clicks that change the
 * menu's own layout, its friend filter and the alert levels. ShowTrayPopup calls BuildTrayPopup,
 * which frees the last popup, starts an empty one and fills it by one of three routes: the
 * send-message list for a left click, the configured sections when logged in, or a short fixed
 * list when logged out. The section builders append to one shared popup, so the order of calls is
 * the order of entries. Captions, ticks and enabled states are read from Prefs(), TLogin and
 * TrayEnv() during the build, so that state must be current before it starts.
 */
#include "ui/tray/TrayMenu.h"

#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/groups_tab.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/tray_menu.h"
#include "core/unread_notice.h"
#include "core/version.h"
#include "forms/layout.h"
#include "forms/menustyle.h"
#include "forms/window_kit.h"
#include "net/capabilities.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/prefs/PrefsAttention.h"
#include "ui/tray/ToolWindow.h"
#include "ui/tray/TrayCommands.h"

#include <QCursor>
#include <QPointer>
#include <algorithm>

namespace cl {

namespace {

// Holds the one popup. A QPointer turns null by itself if Qt destroys the menu elsewhere, and the
// reference lets callers put a new menu in.
QPointer<QMenu>& Popup() {
    static QPointer<QMenu> menu;
    return menu;
}

// Stands before the captions of a merged section, so that they read as belonging to the heading
// above them.
const char kIndent[] = "  -  ";

bool LoggedIn() { return TLogin::self().LoggedIn; }
bool Ready() { return TLogin::self().ShellReady; }

std::string ProgramAndVersion(const std::string& version) { return std::string(CProgramName()) + " " + version; }

// A handler bound to a command of TrayCommands.h.
ClickHandler Cmd(void (*command)(MMenuItem*)) { return command; }

// The state is sampled once, at build time; an entry added before the shell is ready stays
// disabled until the menu is rebuilt.
void EnableWhileReady(MMenuItem* item) { item->setEnabled(Ready()); }

// The tag carries the value that the click handler reads back from the item. The item must be
// checkable for its tick to show.
void AddTick(MMenuItem* item, int tag, bool ticked) {
    item->Tag = tag;
    item->setCheckable(true);
    item->setChecked(ticked);
}

}  // namespace

// One environment for the whole program, handed out by reference for others to fill; the builders
// here only read it.
TrayMenuEnv& TrayEnv() {
    static TrayMenuEnv env;
    return env;
}

// Null before the first build and after TrayFreePopup, so a caller outside a build must check it.
QMenu* TrayPopupMenu() { return Popup().data(); }

namespace {
// The popup being built, made on the first entry when no build made it.
QMenu* BuildingPopup() {
    if (!Popup()) Popup() = NewTPopupMenu(nullptr);
    return Popup().data();
}
}  // namespace

// Joins the captions of the visible entries, so "Help" and "To Do" give "Help | To Do". A null
// menu gives an empty string.
std::string TrayMenuText(const QMenu* menu) {
    std::string line;
    if (!menu) return line;
    for (const MMenuItem* item : MenuItems(menu)) {
        if (!item->isVisible()) continue;
        line += (line.empty() ? "" : " | ") + item->Caption();
    }
    return line;
}

MMenuItem* TrayPopupAddOption(const std::string& caption, const ClickHandler& handler) {
    return GeneralPopupAddOption(BuildingPopup(), nullptr, caption, handler);
}

// A null parent puts the entry on the popup itself. Merged sections rely on this: they pass on the
// null that BeginExpandOption gave them.
MMenuItem* TrayPopupAddSubOption(MMenuItem* parent, const std::string& caption, const ClickHandler& handler) {
    return GeneralPopupAddOption(BuildingPopup(), parent, caption, handler);
}

// A null flag counts as not merged, which suits submenus that cannot be merged.
std::string SpaceIndent(const std::uint8_t* flag) { return flag && *flag ? kIndent : ""; }

std::string SpaceIndent2(const std::uint8_t* outer, const std::uint8_t* inner) {
    std::string out = SpaceIndent(inner);
    // The second indent needs both flags: inner alone gives one indent, both give two, and outer
    // alone gives none.
    if (outer && *outer && inner && *inner) out += kIndent;
    return out;
}

// Returns the parent that the section's entries must be added under. A set flag means merged: the
// heading becomes a clickable entry that undoes the merge, and the entries follow it in the same
// menu. A clear flag gives a real submenu. Pair each call with GeneralEndExpandOption, passing it
// the returned item and the same flag.
MMenuItem* GeneralBeginExpandOption(QMenu* popup, MMenuItem* parent, const std::string& caption, std::uint8_t* flag) {
    if (flag && *flag) {
        MMenuItem* heading = GeneralPopupAddOption(popup, parent, caption, TLogin::TrayChangeExpand);
        // The item keeps the flag's address, not its value, so the flag must outlive the menu. The
        // section flags used here are fields of Prefs().
        heading->PrefFlag = flag;
        return parent;
    }
    return GeneralPopupAddOption(popup, parent, caption, nullptr);
}

void GeneralEndExpandOption(QMenu* popup, MMenuItem* sub, std::uint8_t* flag) {
    // A merged section already has its clickable heading as the way back, so only an unmerged
    // submenu gets the merge entry at its end.
    if (!flag || *flag || !sub) return;
    GeneralPopupAddOption(popup, sub, "-", nullptr);
    GeneralPopupAddOption(popup, sub, alang_get("Merge this menu into parent menu"), TLogin::TrayChangeExpand)
        ->PrefFlag = flag;
}

MMenuItem* GeneralAddFilterOption(QMenu* popup, MMenuItem* parent, const std::string& caption, std::uint8_t* flag) {
    MMenuItem* item = GeneralPopupAddOption(popup, parent, caption, TLogin::TrayChangePref());
    item->PrefFlag = flag;
    // The tick shows the flag's value at build time, and a null flag shows as unticked.
    AddTick(item, 0, flag && *flag);
    return item;
}

MMenuItem* GeneralAddFilterOption2(QMenu* popup, MMenuItem* parent, const std::string& caption, int choice) {
    MMenuItem* item = GeneralPopupAddOption(popup, parent, caption, TLogin::TrayChangeFilterPref);
    // The tag is the choice number that TrayChangeFilterPref stores on a click. The five choices
    // act as one group, with the current one ticked.
    AddTick(item, choice, choice == TLogin::FilterPrefsIndex());
    return item;
}

void GeneralAddFilterOptions(const std::string& prefix, QMenu* popup, MMenuItem* parent) {
    TPreferences& p = Prefs();
    if (!p.show_friends_to_show_sub_menu) return;
    // The position in this table is the choice number: it becomes the tag and goes on to
    // SetFilterPref. Reordering the captions would make them select the wrong filter.
    static const char* const kChoices[] = {"Show all friends here", "Show only recently contacted friends here",
                                           "Show only online friends here", "Show only online or idle friends here",
                                           "Show no friends here"};
    MMenuItem* sub = GeneralPopupAddOption(popup, parent, prefix + alang_get("Friends To Show"), nullptr);
    for (int choice = 0; choice < 5; choice++) GeneralAddFilterOption2(popup, sub, alang_get(kChoices[choice]), choice);
    TMain_Menu::AddRecentFriendOptions(popup,
                                       GeneralPopupAddOption(popup, sub, alang_get("Recently contacted interval"), nullptr));
    GeneralPopupAddOption(popup, sub, "-", nullptr);
    GeneralAddFilterOption(popup, sub, alang_get("Show time since friends were last online in friend menus"),
                           &p.menu_show_offline_times);
    GeneralAddFilterOption(popup, sub, alang_get("Show status messages in friend menus"), &p.menu_show_status_messages);
}

// True means that the friend is left out. The set filters add up, so a friend must pass each of
// them. State 2 passes both online filters; state 3 passes the online-or-idle one but fails
// online-only.
bool MenuFriendTrim(const user& u) {
    const TPreferences& p = Prefs();
    if (p.menu_show_no_friends) return true;
    if (p.menu_show_recent_only && !TMain_Menu::RecentFriendMatch(u, ClientNow())) return true;
    if (p.menu_show_online_only && u.state != 2) return true;
    if (p.menu_show_online_or_idle_only && u.state != 2 && u.state != 3) return true;
    return false;
}

// The level is a threshold, and a higher one lets fewer messages through. Any value outside 0 to
// 2, negative ones included, reads as "None".
std::string PrioText(int level) {
    switch (level) {
        case 0: return alang_get("All Messages");
        case 1: return alang_get("Normal/High");
        case 2: return alang_get("High");
        default: return alang_get("None");
    }
}

namespace TLogin {

// Set only when the logged-in menu is built; a left-click or logged-out build leaves the earlier
// value standing.
bool TrayPopupFromToolWindow = false;

MMenuItem* BeginExpandOption(MMenuItem* parent, const std::string& caption, std::uint8_t* flag) {
    return GeneralBeginExpandOption(BuildingPopup(), parent, caption, flag);
}

void EndExpandOption(MMenuItem* sub, std::uint8_t* flag) { GeneralEndExpandOption(BuildingPopup(), sub, flag); }

void AddTraySeparator() { TrayPopupAddOption("-", nullptr); }

// The menu is deleted at once, so a pointer obtained earlier from TrayPopupMenu is dead after
// this. With no popup it does nothing.
void TrayFreePopup() {
    QMenu* menu = TrayPopupMenu();
    if (!menu) return;
    HideMenuItems(menu);
    delete menu;
    Popup() = nullptr;
}

void TrayChangePrefAndRepaint(MMenuItem* sender) {
    ChangePref(sender);
    // The repaint must follow the change of the preference, or the main window would be drawn with
    // the old value. It is skipped when there is no main window.
    if (QWidget* main = ui::Main()) RecursiveComponentInvalidateAndUpdate(main);
    LogDebug("Repaining Main_Menu");
}

void TrayChangeExpand(MMenuItem* sender) {
    // The result is the flag's new value: 1 after a merge, 0 after its undoing. Any other result
    // shows no message.
    const int now = ChangePref(sender);
    if (now == 1)
        TMain_Menu::AddOKMessageWrapped(alang_get("That menu has now been merged into it's parent menu. To undo the "
                                                  "merge, click on the merged menu's name in the parent menu"));
    else if (now == 0)
        TMain_Menu::AddOKMessageWrapped(alang_get("That menu has now been un-merged from it's parent menu."));
}

void TrayChangeFilterPref(MMenuItem* sender) {
    MMenuItem* item = GuardedMenuItem(sender);
    if (!item) return;
    const TPreferences& p = Prefs();
    // Counts the filter flags that are set. No flag set means that all friends show, and one set
    // is the usual filtered state, so 0 and 1 are both consistent.
    const int set = (p.menu_show_recent_only != 0) + (p.menu_show_online_only != 0) +
                    (p.menu_show_online_or_idle_only != 0) + (p.menu_show_no_friends != 0);
    // The ticked choice changes nothing, unless stored flags set two choices:
    // then the chosen one alone stays set.
    if (item->Tag == FilterPrefsIndex() && set <= 1) return;
    // The flags must change before the save below, which would otherwise send the old choice.
    SetFilterPref(item->Tag);
    Prefs().ServerSavePrefs();
}

// ---- Building.

void BuildTrayPopup(bool from_tool_window, bool left_click) {
    // Freeing comes first so that BuildingPopup makes an empty menu; otherwise the new entries
    // would pile up behind the old ones.
    TrayFreePopup();
    // The image list travels as a bare address, so it must outlive the menu and be read back as
    // the same type. This call also creates the popup, which the direct uses of TrayPopupMenu()
    // below depend on.
    BuildingPopup()->setProperty("imageList", QVariant::fromValue(static_cast<void*>(&TrayImages())));
    if (left_click) {
        TrayPopupAddOption(alang_get("Send Message To"), Cmd(TrayMessage))->Tag = -3;
        // These are named variables because the call below takes their addresses.
        const ClickHandler ugroup = Cmd(TrayUGroupMessage), group = Cmd(TrayGroupMessage);
        TMain_Menu::AddFriendsPopupEntries(TrayPopupMenu(), nullptr, false, false, false, Cmd(TrayMessage), &ugroup,
                                           &group, &TMain_Menu::FindUserButtonClick(), false, true, false, kIndent);
        // The tick is fixed: the entry sits in the very menu that it speaks of, and clicking it
        // leads to turning that menu off.
        if (Prefs().show_show_this_menu_option)
            AddTick(TrayPopupAddOption(alang_get("Show this menu on left click"), Cmd(TrayShowLeftMenu)), 0, true);
        if (Prefs().show_main_window_option) TrayPopupAddOption(alang_get("Main Window"), Cmd(TrayOpenMainWindow));
    } else if (LoggedIn()) {
        // Must be set before the sections are built, since AddTrayQuickMessageWindow reads it to
        // choose between its two forms.
        TrayPopupFromToolWindow = from_tool_window;
        AddTrayRightClickMenuItems();
    } else {
        AddTrayLoggedOutItems();
    }
}

void ShowTrayPopup(bool from_tool_window, bool left_click) {
    LogDebug("ShowTrayPopup()");
    BuildTrayPopup(from_tool_window, left_click);
    const QPoint at = QCursor::pos();
    LogDebug("pp1");
    LogDebug("pp2");
    // popup() returns at once while the menu is still open, so the menu must live on after this
    // function. It is freed by the next build.
    TrayPopupMenu()->popup(at);
    LogDebug("pp3");
    LogDebug("pp4");
}

void AddTrayRightClickMenuItems() {
    const TrayMenuEnv& env = TrayEnv();
    TPreferences& p = Prefs();
    // Gathers what decides which entries are offered. ForEachTrayMenuItem walks the configured
    // menu with it and calls back for the sections and separators.
    tray_menu_env shown;
    shown.admin = env.admin;
    shown.todo = env.todo;
    shown.use_im = p.UseIM();
    shown.use_disc = p.UseDisc();
    shown.use_chat = p.UseChat();
    ForEachTrayMenuItem(p, shown, AddTraySection, [] { AddTraySeparator(); });
    // A section that turned out empty can leave its separator first or
    // last: a separator only stands between entries.
    QMenu* menu = BuildingPopup();
    // The first pass strips leading separators, the second trailing ones. With "-", "-", Help, "-"
    // the first leaves Help, "-" and the second leaves Help alone.
    for (bool first : {true, false}) {
        // The list is fetched again after each deletion, because the old copy still holds the
        // deleted item. Deleting an action takes it out of its menu. The empty check ends the loop
        // for a popup made of separators alone.
        for (std::vector<MMenuItem*> items = MenuItems(menu);
             !items.empty() && (first ? items.front() : items.back())->IsSeparator(); items = MenuItems(menu))
            delete (first ? items.front() : items.back());
    }
}

void AddTraySection(int item) {
    // Indexed by the menu item number, so the order must match that numbering exactly. A new item
    // number needs its builder at the same position; a slot left unfilled would be a null pointer
    // and crash when called.
    static void (*const kBuilders[kRCItemCount])() = {
        AddTraySeparator,
        AddTrayHelpItems,
        AddTrayTalkItems,
        AddTrayMostRecentMessage,
        AddTrayMostRecentMessageFrom,
        AddTrayGoToGroup,
        AddTraySearch,
        AddTrayView,
        AddTrayState,
        AddTrayNotify,
        AddTraySendMessage,
        AddTraySendMessageTo,
        AddTrayToDo,
        AddTrayPreferences,
        AddTrayWhoOnline,
        AddTrayServerAdmin,
        AddTrayMainWindow,
        AddTrayQuickMessageWindow,
        AddTrayRestoreMin,
        AddTrayLogout,
        AddTrayAdvancedMode,
        AddTrayCustomizeMenu,
        AddTrayShutdown,
        AddTrayReconnect,
        AddTrayUpgrade,
        AddTrayDismissNotification,
        AddTrayDisplayNextMessage,
        AddTraySwitchAccount,
    };
    // A number outside the table adds nothing.
    if (item >= 0 && item < kRCItemCount) kBuilders[item]();
}

void AddTrayLoggedOutItems() {
    const TrayMenuEnv& env = TrayEnv();
    AddTrayHelpItems();
    AddTraySeparator();
    TrayPopupAddOption(LangAnsiStringf("Open %s", CProgramName()), Cmd(TrayOpen));
    AddTraySeparator();
    AddTrayRestoreMin();
    // The entry needs both a user name and a password in the login boxes, since it logs in without
    // asking for either.
    if (!env.user_box.empty() && !env.password_box.empty())
        EnableWhileReady(TrayPopupAddOption(LangAnsiStringf("Login as %s", env.user_box.c_str()), Cmd(TrayLogin)));
    AddTrayUpgradeDo(Cmd(TrayLoggedOutUpgrade));
    AddTrayShutdown();
}

// ---- The sections.

void AddTrayHelpItems() {
    // Both the logged-in and the logged-out menu use this section, hence the login checks: tips
    // need a login with instant messages on, and the password help is for those not yet logged in.
    MMenuItem* help = TrayPopupAddOption(alang_get("Help"), nullptr);
    if (LoggedIn() && Prefs().UseIM()) TrayPopupAddSubOption(help, alang_get("Tips"), Cmd(TrayTips));
    TrayPopupAddSubOption(help, alang_get("Contents"), Cmd(TrayHelpContents));
    TrayPopupAddSubOption(help, alang_get("Search"), Cmd(TrayHelpSearch));
    TrayPopupAddSubOption(help, alang_get("Changes made in recent versions"), Cmd(TrayHelpChanges));
    if (!LoggedIn())
        TrayPopupAddSubOption(help, alang_get("Forgot your password?"), Cmd(TrayHelpForgotPassword));
    TrayPopupAddSubOption(help, "-", nullptr);
    EnableWhileReady(TrayPopupAddSubOption(help, LangAnsiStringf("About %s", CProgramName()), Cmd(TrayHelpAbout)));
}

namespace {

// A section of friend entries (friends, All Friends and the filter only).
void AddFriendOnlySection(const char* caption, std::uint8_t* flag, const ClickHandler& handler, bool local_only) {
    // When the section is merged, sub is null and the friends land directly on the popup, set off
    // by the indent. BeginExpandOption has made the popup by then, so TrayPopupMenu() is not null
    // in the next call.
    MMenuItem* sub = BeginExpandOption(nullptr, alang_get(caption), flag);
    TMain_Menu::AddFriendsPopupEntries(TrayPopupMenu(), sub, false, false, false, handler, nullptr, nullptr, nullptr,
                                       false, false, local_only, SpaceIndent(flag));
    EndExpandOption(sub, flag);
}

}  // namespace

void AddTrayTalkItems() {
    // Leaving before the heading is added keeps an empty submenu out of the menu.
    if (TMain_Menu::Friends().empty() || !Prefs().show_talk_feature) return;
    AddFriendOnlySection("Talk Privately", &Prefs().menu_merge_talk, Cmd(TrayTalk), true);
}

void AddTrayMostRecentMessage() {
    TrayPopupAddOption(alang_get("Most Recent Message"), Cmd(TrayMostRecentMessage));
}

void AddTrayMostRecentMessageFrom() {
    if (TMain_Menu::Friends().empty()) return;
    AddFriendOnlySection("Most Recent Message From", &Prefs().menu_merge_recent_from, Cmd(TrayRecentMessageFrom),
                         false);
}

void AddTrayGoToGroup() {
    TPreferences& p = Prefs();
    std::uint8_t* flag = &p.menu_merge_go_to_group;
    const std::string indent = SpaceIndent(flag);
    MMenuItem* sub = BeginExpandOption(nullptr, alang_get("Go To Group"), flag);
    const std::vector<group>& groups = TMain_Menu::Groups();
    bool any = false;
    for (size_t i = 0; i < groups.size(); i++) {
        // A chat room is listed only while chat is in use, any other group only while discussions
        // are.
        if (groups[i].is_chat ? !p.UseChat() : !p.UseDisc()) continue;
        // The tag is the index in Groups(), not the position in the menu. With a chat room first,
        // two discussions after it and chat off, the entries carry tags 1 and 2.
        TrayPopupAddSubOption(sub, indent + groups[i].title, Cmd(TrayGoToGroup))->Tag = static_cast<int>(i);
        any = true;
    }
    if (any) TrayPopupAddSubOption(sub, "-", nullptr);
    if (!TMain_Menu::HideFindGroups()) TrayPopupAddSubOption(sub, indent + alang_get("Find Group"), Cmd(TrayFindGroup));
    EndExpandOption(sub, flag);
}

void AddTraySearch() {
    TPreferences& p = Prefs();
    const bool find_groups = !TMain_Menu::HideFindGroups();
    // With chat alone in use, finding a chat room is all the section could offer, so it is dropped
    // when group finding is hidden.
    if (!p.UseIM() && !p.UseDisc() && (!p.UseChat() || !find_groups)) return;
    std::uint8_t* flag = &p.menu_merge_search;
    const std::string indent = SpaceIndent(flag);
    MMenuItem* sub = BeginExpandOption(nullptr, alang_get("Search"), flag);
    if (p.UseIM() || TMain::IsAdmin()) TrayPopupAddSubOption(sub, indent + alang_get("Find User"), Cmd(TrayFindUser));
    if (find_groups && (p.UseChat() || p.UseDisc())) {
        // At least one of the two is in use here, so discussions off means chat only, chat off
        // means discussions only, and otherwise both are named.
        const char* caption = !p.UseDisc() ? "Find Chat Room" : !p.UseChat() ? "Find Discussion" : "Find Chat Room/Discussion";
        TrayPopupAddSubOption(sub, indent + alang_get(caption), Cmd(TrayFindGroup));
    }
    if (p.UseUGroups())
        TrayPopupAddSubOption(sub, indent + alang_get("Find User Group"), Cmd(TrayFindUserGroup));
    if (p.UseDisc())
        TrayPopupAddSubOption(sub, indent + alang_get("Search Discussion Messages"),
                              Cmd(TraySearchDiscussionMessages));
    if (p.UseIM())
        TrayPopupAddSubOption(sub, indent + alang_get("Search Instant Messages"), Cmd(TraySearchInstantMessages));
    EndExpandOption(sub, flag);
}

void AddTrayView() {
    TPreferences& p = Prefs();
    std::uint8_t* flag = &p.menu_merge_view;
    const std::string indent = SpaceIndent(flag);
    // The entries follow the features in use: messages and friends need instant messages, while
    // groups need either discussions or chat.
    MMenuItem* sub = BeginExpandOption(nullptr, alang_get("View"), flag);
    if (p.UseIM()) {
        TrayPopupAddSubOption(sub, indent + alang_get("Old Messages"), Cmd(TrayOldMessages));
        TrayPopupAddSubOption(sub, indent + alang_get("Friends"), Cmd(TrayFriends));
    }
    if (p.UseDisc() || p.UseChat()) TrayPopupAddSubOption(sub, indent + alang_get("Groups"), Cmd(TrayGroups));
    if (p.UseUGroups()) TrayPopupAddSubOption(sub, indent + alang_get("User Groups"), Cmd(TrayUserGroups));
    EndExpandOption(sub, flag);
}

void AddTraySendMessage() { TrayPopupAddOption(alang_get("Send Message"), Cmd(TrayMessage))->Tag = -3; }

void AddTraySendMessageTo() {
    TPreferences& p = Prefs();
    // Without instant messages the section still has a use if discussions are on and at least one
    // is subscribed to.
    if (!p.UseIM() && !(p.UseDisc() && TMain_Menu::IsAnySubscribedDiscussions())) return;
    std::uint8_t* flag = &p.menu_merge_messages;
    MMenuItem* sub = BeginExpandOption(nullptr, alang_get("Send Message To"), flag);
    const ClickHandler ugroup = Cmd(TrayUGroupMessage), group = Cmd(TrayGroupMessage);
    TMain_Menu::AddFriendsPopupEntries(TrayPopupMenu(), sub, false, false, false, Cmd(TrayMessage), &ugroup, &group,
                                       &TMain_Menu::FindUserButtonClick(), false, true, false, SpaceIndent(flag));
    EndExpandOption(sub, flag);
}

void AddTrayToDo() { TrayPopupAddOption(alang_get("To Do"), Cmd(TrayToDo)); }
void AddTrayPreferences() { TrayPopupAddOption(alang_get("Preferences"), Cmd(TrayPreferences)); }
void AddTrayWhoOnline() { TrayPopupAddOption(alang_get("Who is Online?"), Cmd(TrayListOnline)); }
void AddTrayServerAdmin() { TrayPopupAddOption(alang_get("Server Administration"), Cmd(TrayServerAdmin)); }
void AddTrayMainWindow() { TrayPopupAddOption(alang_get("Main Window"), Cmd(TrayOpenMainWindow)); }
void AddTrayCustomizeMenu() { TrayPopupAddOption(alang_get("Customize this menu"), Cmd(TrayCustomizeMenu)); }

void AddTrayAdvancedMode() {
    // The caption names the mode that a click switches to, not the current one.
    TrayPopupAddOption(alang_get(Prefs().only_show_simple ? "Advanced Mode" : "Simple Mode"), Cmd(TrayAdvancedMode));
}

void AddTrayQuickMessageWindow() {
    // A menu opened from the quick message window offers that window's options; one opened
    // elsewhere offers to show the window, unless it is already showing.
    if (TrayPopupFromToolWindow) {
        MMenuItem* sub = TrayPopupAddOption(alang_get("Quick Message Window Options"), nullptr);
        if (ui::DToolWindowExists()) ui::DToolWindow()->ToolWindowAddOptions(sub);
        return;
    }
    if (!TrayEnv().quick_window_showing)
        TrayPopupAddOption(alang_get("Quick Message Window"), Cmd(TrayFloatingWindow));
}

void AddTrayRestoreMin() {
    // Exactly one of the two entries is added, chosen by the window state recorded in TrayEnv().
    if (TrayEnv().minimized) EnableWhileReady(TrayPopupAddOption(alang_get("Restore"), Cmd(TrayRestore)));
    else EnableWhileReady(TrayPopupAddOption(alang_get("Minimize"), Cmd(TrayMinimize)));
}

void AddTrayLogout() {
    EnableWhileReady(TrayPopupAddOption(LangAnsiStringf("Logout %s", TrayEnv().user_name.c_str()), Cmd(TrayLogout)));
}

void AddTrayShutdown() {
    const std::string name = ProgramAndVersion(MivraVersion());
    EnableWhileReady(TrayPopupAddOption(LangAnsiStringf("Shut Down %s", name.c_str()), Cmd(TrayExit)));
}

void AddTrayReconnect() {
    // The entry is present only while the connection is down.
    if (TrayEnv().connected) return;
    EnableWhileReady(TrayPopupAddOption(alang_get("Reconnect to Server"), Cmd(TrayReconnect)));
}

void AddTrayUpgrade() { AddTrayUpgradeDo(Cmd(TrayLoggedinUpgrade)); }

// Shared by the logged-in and logged-out menus, which differ only in the handler they pass. An
// empty version means that no upgrade is on offer, and nothing is added.
void AddTrayUpgradeDo(const ClickHandler& handler) {
    const std::string& version = TrayEnv().upgrade_version;
    if (version.empty()) return;
    const std::string name = ProgramAndVersion(version);
    EnableWhileReady(TrayPopupAddOption(LangAnsiStringf("Upgrade to %s", name.c_str()), handler));
}

void AddTrayDismissNotification() {
    if (TrayEnv().pending_alerts > 0)
        TrayPopupAddOption(alang_get("Dismiss message alert"), Cmd(TraySetMessagesShown));
}

void AddTrayDisplayNextMessage() {
    if (TrayEnv().pending_alerts > 0)
        TrayPopupAddOption(alang_get("Display incoming message"), [](MMenuItem*) {
            // The login window is looked up at the click, not captured at the build, because it
            // may be gone by then.
            if (ui::TLoginForm* login = ui::Login()) login->TrayDoLeftButton();
        });
}

void AddTraySwitchAccount() {
    ui::TLoginForm* login = ui::Login();
    if (!login) return;
    std::uint8_t* flag = &Prefs().menu_merge_switch_account;
    // The login window is told whether the section is merged and supplies finished texts, so no
    // indent is added here.
    const SwitchMenu accounts = login->AddTraySwitchAccountItems(*flag);
    if (accounts.items.empty()) return;
    MMenuItem* sub = BeginExpandOption(nullptr, accounts.caption, flag);
    // The tag identifies the account and is handed back to the login window on a click. That
    // window is looked up afresh then, as it may have closed since the build.
    for (const SwitchMenuItem& account : accounts.items)
        AddTick(TrayPopupAddSubOption(sub, account.text,
                                      [](MMenuItem* sender) {
                                          if (ui::TLoginForm* l = ui::Login()) l->TraySwitchAccount(GetMenuTag(sender));
                                      }),
                account.tag, account.checked);
    EndExpandOption(sub, flag);
}

// ---- Notify.

void AddNotifyOptions(QMenu* popup, MMenuItem* parent, const std::uint8_t* indent, int notify, int inform,
                      const ClickHandler& on_notify, const ClickHandler& on_inform) {
    // The position is the level that is stored in the preferences, 0 for all messages up to 3 for
    // none, matching PrioText. The order must stay.
    static const char* const kNotify[] = {
        "Inform me about all messages", "Inform me only about high/normal priority messages",
        "Inform me only about high priority messages", "Don't inform me about new messages"};
    // Methods run from -1 to 2, so a caption sits at its method plus one: -1 picks the first and 0
    // picks "Normal alert methods".
    static const char* const kInform[] = {"Use \"Normal Priority\" alert method for low priority messages",
                                          "Normal alert methods",
                                          "Use \"Low Priority\" alert method for normal priority messages",
                                          "Use \"Low Priority\" alert method for all messages"};
    // A null indent gives an empty prefix, as for the full screen submenu, which has no merge flag
    // of its own.
    const std::string prefix = SpaceIndent(indent);
    for (int level = 0; level < 4; level++)
        AddTick(GeneralPopupAddOption(popup, parent, prefix + alang_get(kNotify[level]), on_notify), level,
                notify == level);
    GeneralPopupAddOption(popup, parent, "-", nullptr);
    for (int method = -1; method < 3; method++)
        AddTick(GeneralPopupAddOption(popup, parent, prefix + alang_get(kInform[method + 1]), on_inform), method,
                inform == method);
}

void AddTrayNotify() {
    TPreferences& p = Prefs();
    std::uint8_t* flag = &p.menu_merge_notify;
    // The heading shows the current level, so a stored 2 reads "Notify (High)" without the submenu
    // being opened.
    const std::string level = PrioText(p.message_notify_priority);
    MMenuItem* sub = BeginExpandOption(nullptr, LangAnsiStringf("Notify (%s)", level.c_str()), flag);
    AddNotifyOptions(TrayPopupMenu(), sub, flag, p.message_notify_priority, p.message_inform_priority, TraySetNotify,
                     TraySetInform);
    TrayPopupAddSubOption(sub, "-", nullptr);
    // This submenu hangs under the section, or directly on the popup when the section is merged.
    // Its options work on a separate pair of preferences through the two FS handlers.
    MMenuItem* fs = TrayPopupAddSubOption(
        sub, SpaceIndent(flag) + alang_get("When using a full screen application") + " (" +
                 PrioText(p.message_notify_priority_fs) + ")",
        nullptr);
    AddNotifyOptions(TrayPopupMenu(), fs, nullptr, p.message_notify_priority_fs, p.message_inform_priority_fs,
                     TraySetNotifyFS, TraySetInformFS);
    EndExpandOption(sub, flag);
}

namespace {

// The program makes the preferences window at its start; a window not made
// has no buttons to renew.
void RenewNotifyButtons() {
    if (ui::AttentionPages* a = ui::AttentionPagesOf(ui::PreferencesWindowIfMade())) a->DoNotifyButtonCaption();
}

}  // namespace

// Shared by the normal and full screen handlers: level points at the preference to change, inside
// Prefs(), so that the save below picks the new value up.
void TraySetNotifyDo(MMenuItem* sender, std::int32_t* level) {
    MMenuItem* item = GuardedMenuItem(sender);
    if (!item) return;
    // The clamp keeps a tag outside the menu's range from being stored. A click on the current
    // level ends below without a save. Going from 2 to 0 announces the unread messages, while
    // going from 0 to 2 only stores the level.
    const int chosen = std::clamp(item->Tag, 0, 3);
    if (chosen == *level) return;
    // A looser level tells about what the stricter one kept quiet.
    if (chosen < *level) TMain_Menu::TellUnreadMessages(TMain_Menu::UnreadMessageCount());
    *level = chosen;
    Prefs().ServerSavePrefs();
    // Comes after the new value is stored, so that the buttons' captions are made from it.
    RenewNotifyButtons();
}

void TraySetInformDo(MMenuItem* sender, std::int32_t* level) {
    MMenuItem* item = GuardedMenuItem(sender);
    if (!item) return;
    // The range starts at -1 here, unlike the notify levels. The method changes how an alert is
    // given, not which messages give one, so unread messages are not announced again.
    const int chosen = std::clamp(item->Tag, -1, 2);
    if (chosen == *level) return;
    *level = chosen;
    Prefs().ServerSavePrefs();
    RenewNotifyButtons();
}

// These four bind the shared code to one preference each, so that a plain function can serve as
// the click handler.
void TraySetNotify(MMenuItem* sender) { TraySetNotifyDo(sender, &Prefs().message_notify_priority); }
void TraySetInform(MMenuItem* sender) { TraySetInformDo(sender, &Prefs().message_inform_priority); }
void TraySetNotifyFS(MMenuItem* sender) { TraySetNotifyDo(sender, &Prefs().message_notify_priority_fs); }
void TraySetInformFS(MMenuItem* sender) { TraySetInformDo(sender, &Prefs().message_inform_priority_fs); }

}  // namespace TLogin
}  // namespace cl
