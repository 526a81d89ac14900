// Every recipient menu of the client, built by one routine: the friends that
// pass the menu's filters, "All Friends" when the preferences' filter hid
// some, the user groups, the add-friend entries and the discussion groups;
// the New Message button's menu; and the recently-contacted interval entries.
#pragma once

#include "core/records.h"
#include "forms/popup.h"

#include <QMenu>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace cl::TMain_Menu {

// Entries into popup (none: the shared popup), under parent (none: top
// level). A friend entry's tag is its index into Friends(), -1 for "Type
// User Name"; a user group's its index into UGroups(), a discussion
// group's its index into Groups(). Handlers left null leave their section out.
void AddFriendsPopupEntries(QMenu* popup, MMenuItem* parent, bool recent_only, bool online_only, bool hot_key_only,
                            const ClickHandler& on_friend, const ClickHandler* on_ugroup,
                            const ClickHandler* on_group, const ClickHandler* on_find_user, bool with_type_name,
                            bool with_add_friend, bool local_only, const std::string& prefix);
// The entry of Friends()[index]: display name, status message, time since online.
MMenuItem* AddOneFriendMenu(QMenu* popup, MMenuItem* parent, int index, const std::string& prefix,
                            const ClickHandler& on_friend);
// A friend entry's picture by the friend's state: with drawn menus the large
// one of the state, else the away (2, 4) or busy (3) picture; others unchanged.
void SetFriendMenuImageIndex(MMenuItem* item, int state);
// Some subscribed group is not a chat room.
bool IsAnySubscribedDiscussions();
// A New Message button's menu: the right or middle button; Shift keeps the
// recently contacted friends, Ctrl the online ones, Alt those with a hot key.
void FriendPopup(QWidget* button, Qt::MouseButton mouse_button, Qt::KeyboardModifiers shift, int x, int y,
                 bool clear_first, bool with_quick_options);

// The sixteen interval entries into popup (none: the shared popup) under
// parent (none: top level), tag = minutes, the one of recent_friends_time checked.
void AddRecentFriendOptions(QMenu* popup, MMenuItem* parent);
void PopupSetRecentFriendsOptions();
void RecentFriendsChange(MMenuItem* sender);

// Aged friends are left out of the menus: FriendHide of the friend lists, now.
bool FriendHide(const user& u);
// Whether the user may invite others (stands for the controller's can_invite_users).
bool CanInviteUsers();
// The user search window, the user-group search window, and the user
// search in invite mode (ui/main/MivraMainCommands.cpp).
const ClickHandler& FindUserButtonClick();
const ClickHandler& FindUGroupButtonClick();
const ClickHandler& InviteFriendClick();

}  // namespace cl::TMain_Menu
