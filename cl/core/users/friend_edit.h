// One friend entry as the friend editor changes it and as the server
// announces it: the text that identifies the friend in the editor, the
// checks the editor makes before it saves (an identity that starts with
// "@", "name <address>", more than one word), the cmd_set_friend request
// and the entry made from its reply, and the seven-value friend line.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <string>

namespace cl {

// The identity box's text for an entry: the global user name, the user
// name, the e-mail address of an e-mail-only friend, "hid:uid" when either
// is set, else empty.
std::string FriendIdentityText(const user& f);

// What SaveNow does with the two boxes.
struct friend_save_check {
    enum Action { kRefuse, kReplace, kSend } action = kSend;
    std::string status;    // kRefuse: the status text
    std::string identity;  // kReplace: the identity box's new text; kSend: the box's text
    std::string display;   // kSend: the display box's text
};
friend_save_check CheckFriendSave(const std::string& display, const std::string& identity);

// The request: the entry as it was, then the new settings.
std::string SetFriendArgs(const user& f, const std::string& new_email, const std::string& new_display, int hot_key,
                          bool tell_online, bool tell_offline);
// The entry after a successful save: the reply's names and ids over the
// edited entry (hot key, tell flags and the rest stay).
user FriendFromSaveReply(const user& f, const std::string& reply);

// A friend line: state, host id, user id, seconds since last online,
// display name, status message, full user name; a missing or bad number
// reads 0, -1, -1, -1. Received now.
user ParseFriendMessage(const std::string& line, std::int64_t now);
user ParseFriendMessage(const std::string& line);

}  // namespace cl
