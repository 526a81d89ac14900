// Remember-me tokens: a saved login is accepted while its token is one of the
// user's unexpired ones, the file keeps only hashes, and the oldest tokens
// give way when a user has saved too many.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dfile.h"
#include "dir.h"
#include "mfile.h"
#include "timer.h"
#include "user_fixture.h"
#include "user_remember.h"

namespace {

int64_t clock_at = 1700000000;
int64_t fixed_clock() { return clock_at; }

class Remember : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        clock_at = 1700000000;
        time_set_system_clock_hook(fixed_clock);
    }
    void TearDown() override {
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    static std::string make(int uid) {
        char t[2 * REMEMBER_TOKEN_BYTES + 1];
        EXPECT_EQ(user_remember_make(uid, t, sizeof t), 1);
        return t;
    }
};

TEST_F(Remember, TokenIsAcceptedUntilItExpires) {
    const std::string t = make(7);
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    EXPECT_EQ(user_remember_check(7, t.c_str()), 1);
    EXPECT_FALSE(ktest::read_file(file_user_file(7, "u_remember.dat")).find(t) != std::string::npos);
    struct {
        const char* what;
        std::string token;
        int uid;
    } refused[] = {{"another user", t, 8}, {"changed", std::string(t).replace(0, 1, t[0] == 'a' ? "b" : "a"), 7},
                   {"short", t.substr(1), 7}, {"empty", "", 7}};
    for (const auto& k : refused) EXPECT_EQ(user_remember_check(k.uid, k.token.c_str()), 0) << k.what;
    clock_at += REMEMBER_LIFETIME - 1;
    EXPECT_EQ(user_remember_check(7, t.c_str()), 1);
    clock_at += 2;
    EXPECT_EQ(user_remember_check(7, t.c_str()), 0);
}

TEST_F(Remember, SeveralBrowsersAndTheOldestGiveWay) {
    std::vector<std::string> tokens;
    for (int i = 0; i < REMEMBER_MAX + 1; i++) {
        clock_at++;
        tokens.push_back(make(3));
    }
    EXPECT_NE(tokens[0], tokens[1]);
    EXPECT_EQ(user_remember_check(3, tokens[0].c_str()), 0); // pushed out
    for (size_t i = 1; i < tokens.size(); i++) EXPECT_EQ(user_remember_check(3, tokens[i].c_str()), 1) << i;
}

// A log-out forgets that browser's token alone; a failed write says so and
// keeps the token, which a later log-out forgets.
TEST_F(Remember, ForgottenTokenIsRefusedOthersStay) {
    const std::string here = make(4), there = make(4);
    file_fault_add(file_op::rename, "u_remember.dat", 1, EIO);
    EXPECT_EQ(user_remember_forget(4, here.c_str()), 0);
    file_fault_clear();
    EXPECT_EQ(user_remember_check(4, here.c_str()), 1);
    EXPECT_EQ(user_remember_forget(4, here.c_str()), 1);
    EXPECT_EQ(user_remember_check(4, here.c_str()), 0);
    EXPECT_EQ(user_remember_check(4, there.c_str()), 1);
    for (const char* gone : {here.c_str(), "", "not a token"}) EXPECT_EQ(user_remember_forget(4, gone), 1) << gone;
    EXPECT_EQ(user_remember_check(4, there.c_str()), 1);
}

TEST_F(Remember, TooSmallBufferMakesNothing) {
    char t[8];
    EXPECT_EQ(user_remember_make(3, t, sizeof t), 0);
    EXPECT_FALSE(lib_exists(file_user_file(3, "u_remember.dat")));
}

} // namespace
