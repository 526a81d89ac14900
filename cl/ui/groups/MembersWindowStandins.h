// Stand-ins until the group members editor lands: the group editor opens,
// retitles and closes the members window of a group by host id and group id
// through these three; they log and report no window open. The members
// editor's own opener and calls replace this file.
#pragma once

#include <string>

namespace cl::TMain {
// Opens the members editor of the group, or brings the open one forward.
void NewMembersWindow(int hid, int gid, const std::string& title, bool is_chat);
// The open one takes the new title and caption; false when none is open.
bool MembersTitleChange(int hid, int gid, const std::string& title);
// True when none is open or it closed; false when it refused.
bool CloseMembersWindow(int hid, int gid);
}  // namespace cl::TMain
