// Finding messages of the in-memory list by contact: the other party of a
// message, and the step to the previous or next message that the reader
// window's arrows take (drafts are stepped over).
#pragma once

#include "core/records.h"

#include <vector>

namespace cl::TMain_Menu {

// The sender of a received message; of one the user sent, the first
// recipient (the user himself kept), or a cleared record when there is none.
user GetMessageContact(const message& m);
// The index of the message step (-1 or +1) places from the one with this
// id, drafts skipped, with same_contact only one whose contact is the same
// user; -1 when there is none. On an answer, shown tells whether that
// message was shown already (untouched otherwise).
int GetNextMessageIndex(int mid, int step, bool same_contact, bool& shown);

// The message indices of the selected rows of the Messages tab, in row order.
std::vector<int> SelectedMessageIndices();
// The focused message in a reader of its own (or the window that shows it):
// negative when no message is focused, else 1 when it opened, 0 when not.
int OpenSeparateWindowExecute();
// The selected messages marked read or unread through a status request
// reporting to the status bar.
void MarkReadExecute(void* status_bar);
void MarkUnreadExecute(void* status_bar);

}  // namespace cl::TMain_Menu
