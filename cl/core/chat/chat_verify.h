// A chat room's side of signed and encrypted lines without the window: the
// state and mark a signed line gets from its check, and the users a line is
// encrypted for.
#pragma once

#include "core/chat_users.h"
#include "core/records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// The library's result (0-5) with the room's own two: a good signature (4)
// whose header names another room becomes 6, one sent at another time 7.
int ChatVerifyState(int verify_result, bool wrong_room, bool time_skew);
// 0 no mark, 1 good, 2 bad, 3 good signature of a signer not yet known
// (shown by its note only, never with the good signature's tick).
int ChatVerifyMark(int state);

// Checks a signed line: verify (the library's check, 0-5) runs over the
// signed header and body in place of the text; the line's state, mark and
// note ("(" + label + ") ", none for states 0 and 4) follow. label gives the
// sentence for a state and the sender's global name.
void ChatVerifyLine(message& m, const std::function<int(message&)>& verify,
                    const std::function<std::string(int state, const std::string& name)>& label);

// The logged-in user first, then the chosen user, or everyone present who
// entered at least 2 seconds before now; each user once.
std::vector<user> ChatEncryptionRecipients(const user& me, const ChatUsers& present, std::int64_t now);

}  // namespace cl
