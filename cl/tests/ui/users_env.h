// Widget tests that read the recorded user lists and windows: the language
// table and the users' stand-ins reset around each test.
#pragma once

#include "user_calls.h"
#include "../recorded.h"
#include "app.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/user_action.h"
#include "forms/user_openers.h"
#include "core/userref.h"
#include "lang_env.h"
#include "../reset.h"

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
// own: each records "Name(hid:uid:display)" in cltest::UserCalls() (a window without
// chat handling as "OpenUserWindowNoChat") and makes a plain window,
// listed in cltest::OpenedWindows() so the reset deletes it; a new empty
// window and a late deletion ("DeleteSoon") likewise.
inline void RecordUserWindowOpeners() {
    auto make = [](const char* call, const cl::user& u) {
        auto* w = new cl::TUser_Action;
        w->SetUser(u);
        cltest::OpenedWindows().push_back(w);
        cltest::UserCalls().push_back(std::string(call) + "(" + cl::UserCString(u) + ")");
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
        [] {
            auto* w = new cl::TUser_Action;
            cltest::OpenedWindows().push_back(w);
            return w;
        },
        [](QObject* form) {
            cltest::UserCalls().push_back("DeleteSoon");
            std::erase(cltest::OpenedWindows(), form);
            form->deleteLater();
        },
    };
}

class UsersTest : public LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        cltest::ResetUserState();
        RecordUserWindowOpeners();
    }
    void TearDown() override {
        cl::TMain::UserWindowOpenerHooks() = {};
        cltest::ResetUserState();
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
        cltest::ResetClient();
        cl::TMain::Features() = {};
        cltest::Posts().clear();
    }
};

}  // namespace cltest
