#include "core/friend_changes.h"

#include "core/args.h"
#include "core/friend_lists.h"
#include "core/friend_notices.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"

#include <algorithm>
#include <strings.h>

namespace cl {

int SplitEmail(const std::string& text, std::string& display, std::string& address) {
    CL_FN_HERE();
    const std::string whole = text;  // the outputs may be the text
    const std::string cut = whole.substr(0, 499);
    size_t open = cut.find('<');
    size_t close = open == std::string::npos ? open : cut.find('>', open + 1);
    if (close != std::string::npos) {
        std::string name = cut.substr(0, open);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        std::string addr = cut.substr(open + 1, close - open - 1);
        if (!name.empty() && !addr.empty()) {
            display = name;
            address = addr;
            return 1;
        }
    }
    display = whole;
    address = whole;
    return 1;
}

void UserFixIfEmail(user& u) {
    CL_FN_HERE();
    if (u.uid == kEmailUid && u.email.empty()) SplitEmail(u.display, u.display, u.email);
}

bool MessageUserEqual(const user& message_user, const user& u) { return SameUser(message_user, u); }

}  // namespace cl

namespace cl::TMain_Menu {

namespace {

void Changed() {
    if (FriendChangeHooks().FriendsChanged) FriendChangeHooks().FriendsChanged();
}

}  // namespace

friend_change_hooks& FriendChangeHooks() {
    static friend_change_hooks hooks;
    return hooks;
}

void AddFriend(user u) {
    CL_FN("TMain_Menu::AddFriend");
    LogDebug("AddFriend st=%d", u.state);
    std::vector<user>& friends = FriendsState().Friends;
    bool found = false;
    // Every entry of the friend, not only the first.
    for (size_t i = 0; i < friends.size(); i++) {
        if (!SameUser(friends[i], u)) continue;
        found = true;
        const user old = friends[i];
        LogDebug("ff2");
        LogDebug("AddFriend at st=%d new st=%d", old.state, u.state);
        FriendUpdate(friends[i], u);
        StateCheckMessage(old, friends[i]);
        LogDebug("AddFriend at new st=%d", friends[i].state);
    }
    if (!found) OrderedAddFriend(u);
    HotKeyEnabled(u.hid, u.uid, u.display, u.hot_key);
    FriendDoing(false);
    PutFriendsInListsNow();
    if (FriendChangeHooks().DisplayNewMessage) FriendChangeHooks().DisplayNewMessage();
    Changed();
}

void OrderedAddFriend(user u) {
    CL_FN("TMain_Menu::OrderedAddFriend");
    std::vector<user>& f = FriendsState().Friends;
    // After the equal names, so that equal names keep their arrival order.
    auto at = std::upper_bound(f.begin(), f.end(), u, [](const user& a, const user& b) {
        return strcasecmp(a.display.c_str(), b.display.c_str()) < 0;
    });
    HotKeyEnabled(u.hid, u.uid, u.display, u.hot_key);
    f.insert(at, std::move(u));
    Changed();
}

void QuickAddFriend(user u) { OrderedAddFriend(std::move(u)); }

void SmallUpdateAddFriend(user u) {
    CL_FN("TMain_Menu::SmallUpdateAddFriend");
    std::vector<user>& friends = FriendsState().Friends;
    auto it = std::find_if(friends.begin(), friends.end(), [&](const user& f) { return SameUser(f, u); });
    if (it != friends.end()) FriendUpdate(*it, u);
}

void RemoveFriend(user u) {
    CL_FN("TMain_Menu::RemoveFriend");
    std::vector<user>& friends = FriendsState().Friends;
    // The hot key is held under the entry's own name: a removal by ids alone
    // (the server's del_friend) must still give it up.
    bool removed = false;
    for (const user& f : friends)
        if (SameUser(f, u)) {
            HotKeyEnabled(f.hid, f.uid, f.display, 0);
            removed = true;
        }
    if (!removed) HotKeyEnabled(u.hid, u.uid, u.display, 0);
    std::erase_if(friends, [&](const user& f) { return SameUser(f, u); });
    FriendDoing(false);
    PutFriendsInListsNow();
    Changed();
}

void ClearFriends() {
    CL_FN("TMain_Menu::ClearFriends");
    friends_state& s = FriendsState();
    s.PreviousFriends = s.Friends;
    s.Friends.clear();
    if (FriendChangeHooks().ClearLists) FriendChangeHooks().ClearLists();
    s.OnlineListEntries.clear();
    s.OfflineListEntries.clear();
    s.ToolListEntries.clear();
    Changed();
}

void SmallUpdateClearFriends() {
    CL_FN("TMain_Menu::SmallUpdateClearFriends");
    friends_state& s = FriendsState();
    s.PreviousFriends = s.Friends;
    // The update sets the states of the friends it names; the others stay offline.
    for (user& f : s.Friends)
        if (f.state != 5) f.state = 1;
}

void FriendsBeginUpdate() {
    if (FriendChangeHooks().ListsUpdating) FriendChangeHooks().ListsUpdating(true);
}

void FriendsEndUpdate() {
    if (FriendChangeHooks().ListsUpdating) FriendChangeHooks().ListsUpdating(false);
}

void ChangeRecentlyContacted(const user& who, std::int64_t value) {
    CL_FN("TMain_Menu::ChangeRecentlyContacted");
    for (user& f : FriendsState().Friends) {
        if (!SameUser(f, who)) continue;
        f.contacted = value;
        f.contacted_ago = 0;
        std::string args;
        AddArgs(args, "cmd", "set_contacted");
        AddArgs(args, "hid", f.hid);
        AddArgs(args, "uid", f.uid);
        AddArgs(args, "display", f.display);
        AddArgs(args, "email", f.email);
        AddArgs(args, "time", value);
        TMain::Post(args);
    }
    // Lists restricted to recently contacted friends change at once.
    PutFriendsInListsNow();
}

}  // namespace cl::TMain_Menu
