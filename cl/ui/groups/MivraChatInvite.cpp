// The chat-room window's "Invite >>" button: a menu of the user's user
// groups and online friends, and the invitation request to the room's host.
#include "ui/groups/MivraChatExample.h"

#include "core/args.h"
#include "core/chat_commands.h"
#include "core/friend_lists.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/ugroups_tab.h"
#include "forms/popup.h"
#include "forms/status.h"
#include "net/MivraConsManager.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"

namespace cl {

// Each press builds the popup anew, with user groups in one submenu and friends below it. An entry
// keeps only an index in its Tag; InviteUser or InviteUserGroup looks the record up at the click
// and hands its ids to SendInvite, and InviteCallback shows the answer in the status line.
void TChatExample::InviteButtonMouseDown(int x, int y) {
    PopupClear();
    bool added = false;
    // The handlers run when an entry is clicked; if the window has been destroyed by then, this
    // pointer is null and the click does nothing.
    QPointer<TChatExample> self(this);
    const std::vector<ugroup>& groups = TMain_Menu::UGroups();
    if (!groups.empty()) {
        MMenuItem* parent = PopupAddOption(alang_get("User Group"), nullptr);
        for (std::size_t i = 0; i < groups.size(); i++)
            PopupAddSubOption(parent, groups[i].name, [self](MMenuItem* item) {
                if (self) self->InviteUserGroup(item);
            })->Tag = static_cast<int>(i);
        added = true;
    }
    const std::vector<user>& friends = TMain_Menu::FriendsState().Friends;
    for (int i : InviteMenuFriends(friends, Prefs().max_friends_in_menu,
                                   [](const user& u) { return TMain_Menu::FriendHide(u); })) {
        // The Tag is the index in the full friends list, not the place in the menu: if
        // InviteMenuFriends returns 1 and 4, the second entry carries 4 and InviteUser reads
        // friends[4].
        PopupAddOption(friends[static_cast<std::size_t>(i)].display, [self](MMenuItem* item) {
            if (self) self->InviteUser(item);
        })->Tag = i;
        added = true;
    }
    if (added) {
        PopupShow(InviteButton, x, y);
        return;
    }
    StatusText(status, alang_get("You have no online friends to invite"), true);
    StatusText2(status, "");
}

void TChatExample::InviteUser(MMenuItem* item) {
    const std::vector<user>& friends = TMain_Menu::FriendsState().Friends;
    // The index was stored when the menu was built, so it is checked against the size the list has
    // now.
    if (!item || item->Tag < 0 || item->Tag >= static_cast<int>(friends.size())) return;
    const user& f = friends[static_cast<std::size_t>(item->Tag)];
    SendInvite(f.hid, f.uid, false);
}

void TChatExample::InviteUserGroup(MMenuItem* item) {
    const std::vector<ugroup>& groups = TMain_Menu::UGroups();
    if (!item || item->Tag < 0 || item->Tag >= static_cast<int>(groups.size())) return;
    const ugroup& g = groups[static_cast<std::size_t>(item->Tag)];
    SendInvite(g.hid, g.ugid, true);
}

void TChatExample::SendInvite(int hid_of, int id, bool is_ugroup) {
    std::string args;
    AddArgs(args, "cmd", "chat_invite");
    AddArgs(args, "gid", gid);
    // This is the host of the invited user or group; the request itself is posted to the room's
    // own hid. The uid below holds a user's uid or a group's ugid, and is_ugroup tells which.
    AddArgs(args, "hid", hid_of);
    AddArgs(args, "uid", id);
    AddArgs(args, "is_ugroup", is_ugroup ? "1" : "0");
    StatusText(status, alang_get("Sending Invitation"));
    ui::TMainForm* main = ui::Main();
    if (main && main->cons) main->cons->Post(hid, args, status, {&InviteCallback, this});
    else TMain::Post(args, status, &InviteCallback, this);
}

void TChatExample::InviteCallback(void* self, const std::string& header, const std::string& body) {
    auto* w = static_cast<TChatExample*>(self);
    if (Success3(header, body, w->status)) StatusText(w->status, GetItem(body, "message"));
}

}  // namespace cl
