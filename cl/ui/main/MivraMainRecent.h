// From a friend to the messages exchanged with that friend: the newest
// message from or to the friend, or the whole history filtered to the friend.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {
class MMenuItem;
}

namespace cl::TMain_Menu {

// The indexes in the message list of the newest message received from the
// user and the newest one sent to it (-1 for none).
void GetUserMessageHistory(const user& u, int& from_index, int& to_index);

// Modes: 0 newest from, 2 newest to, 3 the history.
void MostRecentMessageDoUser(const user& u, int mode);
void MostRecentMessageDo(MMenuItem* sender, int mode);
void MostRecentFrom(MMenuItem* sender);
void MostRecentTo(MMenuItem* sender);
void ViewMessageHistoryWith(MMenuItem* sender);

}  // namespace cl::TMain_Menu
