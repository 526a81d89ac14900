// Notices when a friend comes online, goes offline or becomes idle: the
// comparison of a friend's old and new state, the notice texts and their
// queueing, the Friends tab's two tell-me settings and each friend's own
// tell-me flags, and two small updates of a friend's times.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>

namespace cl::TMain_Menu {

// The text of the notice the friend's present state calls for, empty when
// none is wanted; kind becomes 2 or 3 (the Friends tab's boxes asked for
// it) or 6 or 7 (the friend's own flag), online or offline/idle.
std::string GetFriendMessage(int hid, int uid, const std::string& display, int& kind);
// Queues the notice (even with an empty text: it is built again when shown);
// nothing while Closing() is set.
void AddFriendMessage(int hid, int uid, const std::string& display);
// The "&Send Message" answer: a message window to the notice's friend.
void StateChangeSendMessage(int hid, int uid, const std::string& name);
// Raises the notice a change from old_entry's state to new_entry's calls for;
// a first state (old state 0) never raises one.
void StateCheckMessage(const user& old_entry, const user& new_entry);
// Each friend against each of its previous entries, then the notices shown.
void CheckFriendStateChanges();
void UpdateIfFriendOnlineAgo(const user& u);
// True when the friend's contact time was set to now (it carries no mark).
bool UpdateIfFriendLastContacted(const user& u);
// Switches one tell-me flag of the friend and saves the friend on the server.
void TellStateDo(const user& popup_user, bool online);
// Saves the Friends tab's two boxes (as LoginItemsState holds them) on the server.
void offline_tellmeClick();
// Set while the program logs out or quits: no notice is queued.
bool& Closing();

// What the notices need of the windows; empty ones are skipped.
struct notice_hooks {
    std::function<void(const user&)> open_user_window;
    std::function<void()> display_new_message;
};
notice_hooks& NoticeHooks();

}  // namespace cl::TMain_Menu
