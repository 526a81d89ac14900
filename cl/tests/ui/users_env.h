// Widget tests that read the recorded user lists and windows: the language
// table and the users' stand-ins reset around each test.
#pragma once

#include "app.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "core/standins.h"
#include "forms/standins_users.h"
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

class UsersTest : public LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        cl::UserStandInsReset();
    }
    void TearDown() override {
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
