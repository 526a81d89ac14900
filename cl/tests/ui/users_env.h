// Widget tests that read the recorded user lists and windows: the language
// table and the users' stand-ins reset around each test.
#pragma once

#include "forms/standins_users.h"
#include "lang_env.h"

namespace cltest {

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

}  // namespace cltest
