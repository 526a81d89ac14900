#include "ui/groups/MembersWindowStandins.h"

#include "core/log.h"

namespace cl::TMain {

// Stand-in: replaced by the members editor's opener.
void NewMembersWindow(int hid, int gid, const std::string& title, bool is_chat) {
    LogInfo("NewMembersWindow(%d,%d,%s,%d) not built yet", hid, gid, title.c_str(), is_chat ? 1 : 0);
}
// Stand-in: no members window is ever open.
bool MembersTitleChange(int, int, const std::string&) { return false; }
bool CloseMembersWindow(int, int) { return true; }

}  // namespace cl::TMain
