// The logged-in user's friends changed in place: added or updated, inserted
// by display name, removed, cleared before a full or a small update; friends
// that are plain e-mail addresses; contact marks set by the user.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// "Name <address>": the name (trailing blanks and tabs off) and the address
// between the brackets; without both parts both outputs get the whole text.
// The outputs may be the text itself. Always 1.
int SplitEmail(const std::string& text, std::string& display, std::string& address);
// An e-mail friend (uid -3) without an address takes it from its display text.
void UserFixIfEmail(user& u);
bool MessageUserEqual(const user& message_user, const user& u);

}  // namespace cl

namespace cl::TMain_Menu {

// What the friend changes need of the windows above; each may be empty.
struct friend_change_hooks {
    std::function<void()> ClearLists;               // the friend list boxes emptied
    std::function<void(bool begin)> ListsUpdating;  // redrawing of the lists held (true) or resumed
    std::function<void()> DisplayNewMessage;        // a queued notice may show
    // After a friend is added, inserted or removed, or the friends cleared
    // (not after the small updates): the main menu points it at the send-to
    // entries, which rebuild the desktop's send-to menu from the friends.
    std::function<void()> FriendsChanged;
};
friend_change_hooks& FriendChangeHooks();

// Updates every entry that is the same friend (raising its state notice),
// or inserts the new one; then the lists are redrawn at once.
void AddFriend(user u);
// Inserts after every entry whose name is not greater (case ignored); no redraw.
void OrderedAddFriend(user u);
void QuickAddFriend(user u);
// Updates the first entry that is the same friend; adds nothing.
void SmallUpdateAddFriend(user u);
// Takes out every entry that is the same friend and gives up its hot key.
void RemoveFriend(user u);
// The friends become the previous friends; friends, lists and rows emptied.
void ClearFriends();
// The friends become the previous friends and all but the unknown (5) read offline.
void SmallUpdateClearFriends();
void FriendsBeginUpdate();
void FriendsEndUpdate();

// Sets the contact value (0, 2, 3 or a clock value) of every entry of the
// friend and sends each to the server; then the lists are rebuilt.
void ChangeRecentlyContacted(const user& who, std::int64_t value);

}  // namespace cl::TMain_Menu
