// Adding and removing friends from the main window: the requests that
// mirror each change to the server, deleting the selected friends, the
// "Add Friend >>" menu, adding all users, the contact-mark entries.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

class QObject;
class QWidget;

namespace cl {
class IListBox;
class MMenuItem;
namespace ui {
class TMain_MenuForm;
}
}  // namespace cl

namespace cl::TMain_Menu {

// The window's lists and notices behind the friend changes, and the popup
// entries served here; the removal puts the hooks back to none.
void InstallFriendChangeHandlers(ui::TMain_MenuForm* form);
void RemoveFriendChangeHandlers();

// Listed at once, then asked of the server; a record with uid -1 does nothing.
void ServerAddFriend(user u);
// The add-friend request's arguments for the record.
std::string FriendAddArgs(const user& u);
// When the server says the friend is online, the entry takes its state.
void ServerAddFriendCallback(void* context, const std::string& header, const std::string& body);
void ServerRemoveFriend(user u);
// Removed here and sent in one request, even when none qualified.
void ServerRemoveFriends(const std::vector<user>& users);
// The selected friends of the list with the focus (none: nothing).
void FriendDelete();
void FriendDeleteOneType(IListBox* list, std::vector<user>& entries);
// Replaces the friends with a reply's friend lines; tells why new ones may not show.
void AddBulkFriendsData(const std::vector<user>& added, const std::string& body);

// Pop-up entries and actions.
void Addusernametofriendslist1Click(MMenuItem* sender);
void AddFriendActionExecute(QObject* sender);
void DeleteFriendActionExecute(QObject* sender);
void Button6Click(QObject* sender);
void AddFriendButtonMouseDown(QWidget* button, int x, int y);
void AddFriendClick(MMenuItem* sender);
void AddAllFriendsClick(MMenuItem* sender);
void AddAllFriendsCallback(void* context, const std::string& header, const std::string& body);
void SetNotRecentlyContacted(MMenuItem* sender);
void SetRecentlyContacted(MMenuItem* sender);
void FlagAlwaysRecentlyContacted(MMenuItem* sender);
void FlagNeverRecentlyContacted(MMenuItem* sender);

}  // namespace cl::TMain_Menu
