/*
 * Keeps the friends list held here and the one on the server in step. Menu entries and actions
 * first settle on a user, mostly through PopupUser, then call the ServerAdd and ServerRemove
 * functions, which change the local list at once and post the matching request. Some replies come
 * back through callbacks: one updates a single friend's state, the other rebuilds the whole list.
 * InstallFriendChangeHandlers has to run first, since it sets the form pointer, the hooks and the
 * menu handlers that the rest depends on.
 */
#include "ui/main/MivraMainFriends.h"
#include "forms/qtext.h"

#include "core/message_display.h"
#include "core/args.h"
#include "core/controller.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "forms/popup.h"
#include "forms/window_kit.h"
#include "forms/user_action.h"
#include "forms/status.h"
#include "forms/wutil.h"
#include "net/capabilities.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/FriendActions.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainRecent.h"

#include <QAction>

namespace cl::TMain_Menu {

namespace {

// Set by InstallFriendChangeHandlers and null again after RemoveFriendChangeHandlers. The form is
// not owned here, so code that touches its lists or status bar tests the pointer first.
ui::TMain_MenuForm* form_ = nullptr;

StatusBar* MainStatus() { return form_ ? form_->status : nullptr; }

}  // namespace

// The hooks capture the form's raw pointer, so RemoveFriendChangeHandlers must run before the form
// is destroyed. The two actions are children of the form and go with it.
void InstallFriendChangeHandlers(ui::TMain_MenuForm* form) {
    form_ = form;
    friend_change_hooks& h = FriendChangeHooks();
    h.ClearLists = [form] {
        // The online and offline lists must exist by the time a hook runs; the tool list is
        // optional and tested each time.
        form->online->clear();
        form->offline->clear();
        if (form->tool_list) form->tool_list->clear();
    };
    // A begin turns painting off, so that many changes show as one redraw. Each begin needs its
    // end, or the lists stay frozen on screen.
    h.ListsUpdating = [form](bool begin) {
        form->online->setUpdatesEnabled(!begin);
        form->offline->setUpdatesEnabled(!begin);
        if (form->tool_list) form->tool_list->setUpdatesEnabled(!begin);
    };
    h.DisplayNewMessage = [] { DisplayNewMessage(); };
    form->AddFriendAction = new QAction(QStr(alang_get("Add Friend")), form);
    form->AddFriendAction->setObjectName("AddFriendAction");
    // The form is the receiver of the connection, so Qt drops the connection when the form goes
    // and the lambda cannot run with a dead pointer.
    QObject::connect(form->AddFriendAction, &QAction::triggered, form,
                     [form] { AddFriendActionExecute(form->AddFriendAction); });
    form->DeleteFriendAction = new QAction(QStr(alang_get("Delete Friend")), form);
    form->DeleteFriendAction->setObjectName("DeleteFriendAction");
    QObject::connect(form->DeleteFriendAction, &QAction::triggered, form,
                     [form] { DeleteFriendActionExecute(form->DeleteFriendAction); });
    // Called without arguments, the name gives a handler slot that can be assigned; called with a
    // menu item, it is the function doing the work. These lambdas capture no form, and the removal
    // leaves them in place.
    Addusernametofriendslist1Click() = [](MMenuItem* s) { Addusernametofriendslist1Click(s); };
    SetNotRecentlyContacted() = [](MMenuItem* s) { SetNotRecentlyContacted(s); };
    SetRecentlyContacted() = [](MMenuItem* s) { SetRecentlyContacted(s); };
    FlagAlwaysRecentlyContacted() = [](MMenuItem* s) { FlagAlwaysRecentlyContacted(s); };
    FlagNeverRecentlyContacted() = [](MMenuItem* s) { FlagNeverRecentlyContacted(s); };
    MostRecentFrom() = [](MMenuItem* s) { MostRecentFrom(s); };
    MostRecentTo() = [](MMenuItem* s) { MostRecentTo(s); };
    ViewMessageHistoryWith() = [](MMenuItem* s) { ViewMessageHistoryWith(s); };
}

void RemoveFriendChangeHandlers() {
    form_ = nullptr;
    FriendChangeHooks() = friend_change_hooks{};
}

// Works on its own copy, because UserFixIfEmail may change the record. The uid is tested after
// that, so the corrected record is the one judged, listed and sent.
void ServerAddFriend(user u) {
    CL_FN("TMain_Menu::ServerAddFriend");
    UserFixIfEmail(u);
    if (u.uid == -1) return;
    AddFriend(u);
    TMain::Post(FriendAddArgs(u), nullptr, ServerAddFriendCallback, form_);
}

std::string FriendAddArgs(const user& u) {
    std::string args;
    AddArgs(args, "u_friends_add", "1");
    AddArgs(args, "uid", u.uid);
    AddArgs(args, "hid", u.hid);
    AddArgs(args, "display", u.display);
    AddArgs(args, "email", u.email);
    // The only argument that is left out when empty; the others are sent even without a value.
    if (!u.global_user_name.empty()) AddArgs(args, "uname", u.global_user_name);
    return args;
}

void ServerAddFriendCallback(void*, const std::string& header, const std::string& body) {
    CL_FN("TMain_Menu::ServerAddFriendCallback");
    // An empty header means no usable reply. The friend stays in the local list, where
    // ServerAddFriend has already put it.
    if (header.empty()) return;
    if (GetItem(body, "friend_online") != "true") return;
    int uid = WholeNumber(GetItem(body, "friend_uid"));
    int hid = WholeNumber(GetItem(body, "friend_hid"));
    for (user& f : FriendsState().Friends) {
        // Both numbers must match: the same uid under another hid is a different user.
        if (f.uid != uid || f.hid != hid) continue;
        std::string state = GetItem(body, "friend_state");
        int n = WholeNumber(state);
        // Tells a real -1 from text that merely comes out as -1: "-1" stays -1 and "2" gives 2,
        // but any other text converted to -1 becomes state 0.
        f.state = n == -1 && state != "-1" ? 0 : n;
        PutFriendsInListsNow();
        return;
    }
}

// Posted without a callback, so the local removal stands whatever the server answers.
void ServerRemoveFriend(user u) {
    CL_FN("TMain_Menu::ServerRemoveFriend");
    UserFixIfEmail(u);
    if (u.uid == -1) return;
    RemoveFriend(u);
    std::string args;
    AddArgs(args, "u_friends_del", "1");
    AddArgs(args, "uid", u.uid);
    AddArgs(args, "hid", u.hid);
    AddArgs(args, "display", u.display);
    TMain::Post(args);
}

void ServerRemoveFriends(const std::vector<user>& users) {
    CL_FN("TMain_Menu::ServerRemoveFriends");
    std::string args;
    AddArgs(args, "cmd", "cmd_delete_friends");
    // Brackets the removals so that the lists are refreshed as one change; the end call below has
    // to be reached on every path, which is why the loop skips records with continue and never
    // returns.
    FriendsBeginUpdate();
    int n = 0;
    for (const user& each : users) {
        user u = each;
        UserFixIfEmail(u);
        if (u.uid == -1) continue;  // takes no number
        RemoveFriend(u);
        // Numbers only the records really sent, so the suffixes have no gaps: of three users whose
        // second has uid -1, the first goes out as 0 and the third as 1.
        std::string i = std::to_string(n);
        AddArgs(args, "c_i_" + i, "c_i_" + i);
        AddArgs(args, "c_hid_" + i, u.hid);
        AddArgs(args, "c_uid_" + i, u.uid);
        AddArgs(args, "c_delete_" + i, "1");
        AddArgs(args, "c_display_" + i, u.display);
        n++;
    }
    FriendsEndUpdate();
    TMain::Post(args);
}

void FriendDelete() {
    CL_FN("TMain_Menu::FriendDelete");
    if (!form_) return;
    friends_state& s = FriendsState();
    // The tool window's list is asked first, then the main lists by keyboard focus. Each list is
    // passed with its own entries, whose index must equal the row on screen.
    if (ToolWindowListActive() && form_->tool_list)
        FriendDeleteOneType(form_->tool_list, s.ToolListEntries);
    else if (form_->online->hasFocus())
        FriendDeleteOneType(form_->online, s.OnlineListEntries);
    else if (form_->offline->hasFocus())
        FriendDeleteOneType(form_->offline, s.OfflineListEntries);
}

void FriendDeleteOneType(IListBox* list, std::vector<user>& entries) {
    CL_FN("TMain_Menu::FriendDeleteOneType");
    std::vector<int> selected;
    for (int r = 0; r < list->count(); r++)
        if (list->Selected(r)) selected.push_back(r);
    int row = list->ItemIndex();
    // With none or one selected, the current row decides, not the selection. A row outside the
    // entries, such as -1 in an empty list, does nothing.
    if (selected.size() < 2) {
        if (row < 0 || row >= static_cast<int>(entries.size())) return;
        // The entry is passed by value, so a rebuild of the entries during the removal cannot
        // change the user being sent.
        ServerRemoveFriend(entries[static_cast<size_t>(row)]);
        // Selects the same row number again, which now holds the friend that moved up, so that
        // deleting can go on from there.
        ListBoxReSelect(list, row);
        return;
    }
    // The selection is split the way MultiSelectedRemove takes it: the current row becomes the
    // pop-up user and the remaining rows the others. With rows 1, 3 and 4 selected and 3 current,
    // PopupUser is row 3 and the others are rows 1 and 4.
    if (row >= 0 && row < static_cast<int>(entries.size())) PopupUser() = entries[static_cast<size_t>(row)];
    std::vector<user>& others = MultiSelectedUsers();
    others.clear();
    for (int r : selected)
        if (r != row && r < static_cast<int>(entries.size())) others.push_back(entries[static_cast<size_t>(r)]);
    MultiSelectedRemove(nullptr);
}

// The body must hold the complete list, since the present friends are cleared first. The added
// users serve only to count which of them will not show; with none given, as from
// AddAllFriendsCallback, no notice appears.
void AddBulkFriendsData(const std::vector<user>& added, const std::string& body) {
    CL_FN("TMain_Menu::AddBulkFriendsData");
    ClearFriends();
    int aged = 0, hidden_main = 0, hidden_tool = 0;
    std::string rest = body, name, value;
    while (UtilNextLine(rest, name, value, false)) {
        if (name != "friend" && name != "f") continue;
        user f = ParseFriendData(value);
        for (const user& a : added) {
            if (!SameUser(a, f)) continue;
            // A friend hidden for age is counted only as aged; the break keeps it out of the two
            // filter counts.
            if (FriendHide(f)) {
                aged++;
                break;
            }
            if (!MainMenuFriendMatch(f, ClientNow())) hidden_main++;
            if (!ToolFriendMatch(f, ClientNow())) hidden_tool++;
        }
        // Hidden friends are added as well, because hiding only affects what the lists display.
        // The lists are filled once, after the loop.
        QuickAddFriend(f);
    }
    PutFriendsInListsNow();
    // At most one notice is shown and age goes first: with one aged and two filtered friends only
    // the age message appears. Friends missing from the tool list alone count only while its
    // window is visible.
    if (aged > 0)
        AddOKMessageWrapped(
            LangAnsiStringf("One or more friends you just added are hidden from your friends list since they have not "
                            "been online for more than %d days. You can adjust this time in your preferences",
                            static_cast<int>(Prefs().hide_aged_friends_time)));
    else if (hidden_main > 0 || (hidden_tool > 0 && form_ && form_->tool_window && form_->tool_window->isVisible()))
        AddOKMessageWrapped(alang_get("One or more friends you just added are hidden from your friends list due to "
                                      "the 'recently contacted' or 'online only' options currently on"));
}

void Addusernametofriendslist1Click(MMenuItem* sender) {
    CL_FN("TMain_Menu::Addusernametofriendslist1Click");
    if (!GetSelectedUser(sender)) return;
    // Copied before the change, as the status text is built afterwards and the pop-up user might
    // be different by then.
    const std::string name = PopupUser().display;
    LogDebug("MAIN_MENU:%s", ("Friend Action to " + name).c_str());
    // Null when the pop-up did not come from a status bar; the friend is changed all the same,
    // just without a text.
    auto* bar = qobject_cast<StatusBar*>(PopupStatusBar());
    if (IsFriend(PopupUser())) {
        ServerRemoveFriend(PopupUser());
        if (bar) StatusText(bar, LangAnsiStringf("%s removed from friends list", name.c_str()));
    } else {
        ServerAddFriend(PopupUser());
        if (bar) StatusText(bar, LangAnsiStringf("%s added to friends list", name.c_str()));
    }
}

namespace {
// The pop-up user stands; a menu entry that names nobody acts on nobody.
bool ActionUser(QObject* sender) { return GetSelectedUser(sender) || !qobject_cast<MMenuItem*>(sender); }
}  // namespace

// The action passes itself as sender. It is no menu item, so ActionUser accepts the standing
// pop-up user even when GetSelectedUser finds nobody.
void AddFriendActionExecute(QObject* sender) {
    if (ActionUser(sender)) ServerAddFriend(PopupUser());
}

void DeleteFriendActionExecute(QObject* sender) {
    if (ActionUser(sender)) ServerRemoveFriend(PopupUser());
}

void Button6Click(QObject*) { TMain::DoGroupSearch(); }

void AddFriendButtonMouseDown(QWidget* button, int x, int y) {
    CL_FN("TMain_Menu::AddFriendButtonMouseDown");
    PopupClear();
    PopupAddOption(alang_get("By Finding User"), FindUserButtonClick());
    PopupAddOption(alang_get("By Specifying User Name or Email Address"),
                   [](MMenuItem* s) { AddFriendClick(s); });
    // Offered only when the server's capabilities allow it; the invitation entry below likewise
    // depends on the server's setting.
    if (TMain::Capabilities().add_all_friends)
        PopupAddOption(LangAnsiStringf("Add all %s users to friends list", Controller().ser.local_label.c_str()),
                       [](MMenuItem* s) { AddAllFriendsClick(s); });
    if (Controller().ser.invitations)
        PopupAddOption(LangAnsiStringf("By inviting user to join %s", CProgramName()), InviteFriendClick());
    PopupShow(button, x, y);
}

void AddFriendClick(MMenuItem* sender) {
    CL_FN("TMain_Menu::AddFriendClick");
    // The result does not matter: the user found goes only into the log line, and the window opens
    // with a blank record.
    GetSelectedUser(sender);
    LogInfo("%s", ("Modify Friend on " + PopupUser().display).c_str());
    user empty;
    ClearUserStruct(empty);
    TMain::ModifyFriendWindow(empty, false);
}

void AddAllFriendsClick(MMenuItem*) {
    CL_FN("TMain_Menu::AddAllFriendsClick");
    std::string args;
    AddArgs(args, "cmd", "cmd_add_all_friends");
    if (MainStatus())
        StatusText(MainStatus(),
                   LangAnsiStringf("Adding all %s users to friends list", Controller().ser.local_label.c_str()));
    TMain::Post(args, MainStatus(), AddAllFriendsCallback, form_);
}

void AddAllFriendsCallback(void*, const std::string& header, const std::string& body) {
    CL_FN("TMain_Menu::AddAllFriendsCallback");
    // Has to come before the rebuild, which starts by clearing the friends: a failed reply must
    // leave the list as it was.
    if (!Success3(header, body, MainStatus())) return;
    AddBulkFriendsData({}, body);
}

// This entry and the next three differ only in the value they store. It is either a time, from
// ClientNow(), or a small mark: 0 for not contacted, 2 for never and 3 for always counted as
// recent.
void SetNotRecentlyContacted(MMenuItem* sender) {
    if (GetSelectedUser(sender)) ChangeRecentlyContacted(PopupUser(), 0);
}
void SetRecentlyContacted(MMenuItem* sender) {
    if (GetSelectedUser(sender)) ChangeRecentlyContacted(PopupUser(), ClientNow());
}
void FlagAlwaysRecentlyContacted(MMenuItem* sender) {
    if (GetSelectedUser(sender)) ChangeRecentlyContacted(PopupUser(), 3);
}
void FlagNeverRecentlyContacted(MMenuItem* sender) {
    if (GetSelectedUser(sender)) ChangeRecentlyContacted(PopupUser(), 2);
}

}  // namespace cl::TMain_Menu
