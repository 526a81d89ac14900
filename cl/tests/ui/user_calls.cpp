#include "user_calls.h"

#include "../recorded.h"
#include "forms/user_action.h"

namespace cltest {

std::vector<std::string>& UserCalls() {
    static std::vector<std::string> calls;
    return calls;
}

std::vector<cl::TUser_Action*>& OpenedWindows() {
    static std::vector<cl::TUser_Action*> windows;
    return windows;
}

void ResetUserState() {
    // Taken out first: a window may take itself out of the list as it goes.
    std::vector<cl::TUser_Action*> opened;
    opened.swap(OpenedWindows());
    for (cl::TUser_Action* w : opened) delete w;
    cl::UserStateReset();
    UserCalls().clear();
}

namespace {
const bool installed = [] {
    TestStartResets().push_back([] {
        UserCalls().clear();
        cl::UserCallObserver() = [](const std::string& call) { UserCalls().push_back(call); };
    });
    return true;
}();
}  // namespace

}  // namespace cltest
