#include "ui/main/FriendActions.h"

#include "core/args.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/userref.h"
#include "forms/user_action.h"
#include "forms/userwin.h"
#include "net/capabilities.h"
#include "ui/accounts/MivraNewUser.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/prefs/MivraPreferences.h"
#include "ui/tray/ToolWindow.h"

#include <QPointer>

namespace cl::TMain_Menu {

namespace {

struct ListsState {
    QPointer<IListBox> online, offline, tool;
    bool tool_active = false;
    std::vector<user> multi_selected;
} lists;

void log_main(const std::string& text) { LogDebug("MAIN_MENU:%s", text.c_str()); }

// The friends-list entry of the popup's user, as the friend editor wants it.
user EditableFriend() {
    const user* f = FindFriend(PopupUser());
    user u = f ? *f : PopupUser();
    UserFixIfEmail(u);
    return u;
}

void OnSelectUsername(MMenuItem* sender) {
    if (!GetSelectedUser(sender)) return;
    const user& u = PopupUser();
    log_main("Selecting user =" + u.display);
    if (u.is_user_group) {
        ugroup g = UserToUGroup(u);
        if (ui::TMainForm* m = ui::Main()) m->OpenUGroupWindow(g.hid, g.ugid, g.name);
    } else if (u.is_group) {
        TMain::ComposeNewMessage(UserToGroup(u));
    } else {
        UserWindow(u);
    }
}

void OnViewUserDetails(MMenuItem* sender) {
    if (!GetSelectedUser(sender)) return;
    const user& u = PopupUser();
    log_main("Selecting user =" + u.display);
    log_main("Selecting user =" + u.display);
    if (u.is_user_group)
        TMain::OpenUGroupDetailsWindow(u.hid, u.uid, u.display, 0);
    else if (u.is_group)
        TMain::ShowGroupWindow(UserToGroup(u), false);
    else
        UserDetailsWindow(u);
}

// Another user's account, or any account for an administrator, in the account window.
void OnModifyUserDetails(MMenuItem* sender) {
    if (!GetSelectedUser(sender)) return;
    const user u = PopupUser();
    if (TMain::IsMe(u) && !TMain::IsAdmin()) {
        ui::OpenPreferences()->FocusUserDetailsPage();
        return;
    }
    TNewUser* w = NewUserWindow();
    w->Setup(u.hid, u.uid);
    TMain::OpenWindow(w);
}

void OnChat(MMenuItem* sender) {
    if (GetSelectedUser(sender)) UserChatWindow(PopupUser());
}

void OnTalk(MMenuItem* sender) {
    if (!GetSelectedUser(sender)) return;
    log_main("Talk privately to " + PopupUser().display);
    TMain::NewTalk(PopupUser());
}

void OnModifyFriend(MMenuItem* sender) {
    if (!GetSelectedUser(sender)) return;
    LogDebug("Modify Friend on %s", PopupUser().display.c_str());
    TMain::ModifyFriendWindow(EditableFriend(), false);
}

// The editor opens on its hot-key field; the hot keys themselves come with
// the friend hot keys.
void OnHotKeyFriend(MMenuItem* sender) {
    if (!GetSelectedUser(sender)) return;
    LogDebug("Modify Friend on %s", PopupUser().display.c_str());
    TMain::ModifyFriendWindow(EditableFriend(), true);
}

}  // namespace

void SetFriendListBoxes(IListBox* online, IListBox* offline) {
    lists.online = online;
    lists.offline = offline;
}

void SetToolFriendList(IListBox* list) { lists.tool = list; }

bool& ToolWindowListActive() { return lists.tool_active; }

std::vector<user>& MultiSelectedUsers() { return lists.multi_selected; }

void FriendCheckKeyDown(int& key) {
    LogDebug("check key down");
    FriendDoing(true);
    if (key == 46) {
        key = 0;
        FriendDelete();
    }
}

void FriendCheckKey(char key) {
    if (key == 13) FriendSelect();
    if (key == 8) FriendDelete();
}

bool GetSelectedFriend(user& out) {
    const std::vector<user>* entries = nullptr;
    IListBox* list = nullptr;
    if (lists.tool_active) {
        if (!lists.tool) return false;
        list = lists.tool;
        entries = &FriendsState().ToolListEntries;
    } else if (lists.online && lists.online->hasFocus()) {
        list = lists.online;
        entries = &FriendsState().OnlineListEntries;
    } else if (lists.offline && lists.offline->hasFocus()) {
        list = lists.offline;
        entries = &FriendsState().OfflineListEntries;
    } else {
        return false;
    }
    int row = list->ItemIndex();
    if (row < 0 || row >= static_cast<int>(entries->size())) return false;
    out = (*entries)[static_cast<size_t>(row)];
    return true;
}

void FriendSelect() {
    user f;
    if (!GetSelectedFriend(f)) return;
    LogDebug("Selecting friend %s", UserCString(f));
    UserDoubleClicked(f);
}

void friendsMouseDown(IListBox* list, const std::vector<user>& entries, Qt::KeyboardModifiers,
                      Qt::MouseButton button, int x, int y, QWidget* status_bar) {
    LogDebug("friendsMouseDown");
    FriendDoing(true);
    if (button != Qt::RightButton) return;
    list->setFocus();
    int row = list->ItemAtPos(QPoint(x, y), true);
    PopupUser().uid = -1;
    ui::TDToolWindow* tool = list == lists.tool && ui::DToolWindowExists() ? ui::DToolWindow() : nullptr;
    const bool tool_options = tool && tool->AddSystemPopupOptions();
    // A row without its friend counts as none.
    if (row < 0 || row >= static_cast<int>(entries.size())) {
        if (!tool_options) return;
        PopupClear();
        tool->ToolWindowAddOptions(nullptr);
        PopupShow(list->viewport(), x, y);
        return;
    }
    if (!list->Selected(row)) {
        list->clearSelection();
        list->item(row)->setSelected(true);
    }
    std::vector<user>& multi = lists.multi_selected;
    multi.clear();
    for (int r = 0; r < list->count() && r < static_cast<int>(entries.size()); r++)
        if (r != row && list->Selected(r)) multi.push_back(entries[static_cast<size_t>(r)]);
    list->setCurrentRow(row, QItemSelectionModel::Current);
    const user clicked = entries[static_cast<size_t>(row)];
    PopupClear();
    if (!multi.empty()) {
        PopupAddOption(alang_get("Message to selected friends"), [](MMenuItem* s) { MultiSelectedMessage(s); });
        PopupAddOption("-", nullptr);
        PopupAddOption(alang_get("Remove selected friends from friends list"),
                       [](MMenuItem* s) { MultiSelectedRemove(s); });
        PopupAddOption("-", nullptr);
    }
    PopupAddUserOptions(clicked, status_bar);
    if (tool_options) tool->ToolWindowAddOptions(PopupAddOption(alang_get("Quick Message Window Options"), nullptr));
    PopupShow(list->viewport(), x, y);
}

void MultiSelectedMessage(MMenuItem*) {
    if (ui::TMainForm* m = ui::Main()) m->OpenMultiUserMessageWindow(PopupUser(), lists.multi_selected);
}

void MultiSelectedRemove(QObject* sender) {
    // A popup entry has no window to centre the question on.
    QWidget* owner = nullptr;
    if (auto* w = qobject_cast<QWidget*>(sender)) owner = qobject_cast<TForm*>(w->window());
    if (TMain::ShowConfirm(owner, alang_get("Remove all selected friends from friends list?"),
                           alang_get("&Cancel"), alang_get("&OK")) == 2)
        return;
    lists.multi_selected.push_back(PopupUser());
    ServerRemoveFriends(lists.multi_selected);
}

ugroup UserToUGroup(const user& u) {
    ugroup g;
    g.hid = u.hid;
    g.ugid = u.uid;
    g.name = u.display;
    g.can_send = 1;
    g.receive = 1;
    g.can_change_receive = 1;  // can change receive
    g.is_public = 1;
    g.to_delete = 0;  // to delete
    return g;
}

group UserToGroup(const user& u) {
    group g;
    g.hid = u.hid;
    g.gid = u.uid;
    g.title = u.display;
    g.is_chat = false;
    return g;
}

void SaveFriendChanges(const user& u) {
    std::string args;
    AddArgs(args, "cmd", "cmd_set_friend");
    AddArgs(args, "hid", u.hid);
    AddArgs(args, "uid", u.uid);
    AddArgs(args, "display", u.display);
    AddArgs(args, "new_display", u.display);
    AddArgs(args, "email", u.email);
    AddArgs(args, "new_email", u.email.empty() ? std::to_string(u.hid) + ":" + std::to_string(u.uid) : u.email);
    AddArgs(args, "hot_key", u.hot_key);
    AddArgs(args, "online_tell", u.tell_online ? "1" : "");
    AddArgs(args, "offline_tell", u.tell_offline ? "1" : "");
    TMain::Post(args);
}

void FriendRemoveHotKey(int hid, int uid, const std::string& display) {
    for (user& f : Friends()) {
        if (f.hid != hid || f.uid != uid || f.display != display) continue;
        f.hot_key = 0;
        SaveFriendChanges(f);
        return;
    }
}

void InstallFriendActionHandlers() {
    TMain_Menu::SelectUsernameClick() = OnSelectUsername;
    TMain_Menu::ViewUserDetailsClick() = OnViewUserDetails;
    TMain_Menu::ChatClick() = OnChat;
    TMain_Menu::ModifyUserDetails() = OnModifyUserDetails;
    TMain_Menu::TalkClick() = OnTalk;
    TMain_Menu::ModifyFriendClick() = OnModifyFriend;
    TMain_Menu::HotKeyFriendClick() = OnHotKeyFriend;
}

}  // namespace cl::TMain_Menu
