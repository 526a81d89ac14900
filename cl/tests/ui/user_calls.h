// What the popup actions and message windows without a window of their own
// noted (cl::NoteUserCall) during the running test, in order.
#pragma once

#include <string>
#include <vector>

namespace cl {
class TUser_Action;
}

namespace cltest {
std::vector<std::string>& UserCalls();
// The message windows a test's openers made, deleted by ResetUserState.
std::vector<cl::TUser_Action*>& OpenedWindows();
// The popup state, friend and ignore lists put back, the windows above
// deleted and the lists emptied.
void ResetUserState();
}  // namespace cltest
