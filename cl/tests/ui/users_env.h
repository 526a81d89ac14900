// Widget tests that read the recorded user lists and windows: the language
// table and the users' stand-ins reset around each test.
#pragma once

#include "app.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "core/standins.h"
#include "forms/standins_users.h"
#include "forms/user_openers.h"
#include "core/userref.h"
#include "lang_env.h"

namespace cltest {

// A friend record of the main server (host 1).
inline cl::user Friend(const char* name, int uid, int state = 1) {
    cl::user u;
    u.hid = 1;
    u.uid = uid;
    u.display = name;
    u.state = state;
    return u;
}

// Message-window openers standing where a main window would install its
// own: each records "Name(hid:uid:display)" in UserCalls() (a window without
// chat handling as "OpenUserWindowNoChat") and makes a recording window,
// listed in OpenedWindows() so the reset deletes it.
inline void RecordUserWindowOpeners() {
    auto make = [](const char* call, const cl::user& u) {
        auto* w = new cl::TUser_Action;
        w->SetUser(u);
        cl::TMain::OpenedWindows().push_back(w);
        cl::UserCalls().push_back(std::string(call) + "(" + cl::UserCString(u) + ")");
        return w;
    };
    cl::TMain::UserWindowOpenerHooks() = {
        [make](const cl::user& u, bool chat) { return make(chat ? "OpenUserWindow" : "OpenUserWindowNoChat", u); },
        [make](const cl::user& u) {
            cl::TUser_Action* w = make("OpenUserChatWindow", u);
            w->chat_mode = true;
            return w;
        },
        [make](const cl::user& u) {
            cl::TUser_Action* w = make("OpenUserDetailsWindow", u);
            w->details_shown = true;
            return w;
        },
    };
}

class UsersTest : public LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        cl::UserStandInsReset();
        RecordUserWindowOpeners();
    }
    void TearDown() override {
        cl::TMain::UserWindowOpenerHooks() = {};
        cl::UserStandInsReset();
        LangTest::TearDown();
    }
};

// Besides: fresh preferences and controller values, every feature on, no posts.
class FriendsTest : public UsersTest {
protected:
    void SetUp() override {
        UsersTest::SetUp();
        TestApp();
        cl::PrefsReset();
        cl::ControllerReset();
        cl::TMain::Features() = {};
        cl::TMain::Posts().clear();
    }
};

}  // namespace cltest
