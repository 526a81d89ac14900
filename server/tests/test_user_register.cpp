/*
 * Checks which names are valid, how a slave's users are registered with its master, how a quota is
 * found, and two small helpers. The fixture replaces the link to the master by a zeroed channel
 * and by a sender that notes each user id in sent. A pass is started by user_register_all_begin
 * and moved on by user_register_all_continue, which returns 1 when it got on and 0 when it did
 * not. Saving a user on a slave sends him too, so sent is cleared between making users and
 * starting a pass.
 */
#include "user_register.h"

#include "chan.h"
#include "dfile.h"
#include "dir.h"
#include "ini.h"
#include "lib_file.h"
#include "mivra.h"
#include "uinfo.h"
#include "user.h"
#include "user_pgroups.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

TEST(UserRegisterNames, Validity) {
    struct {
        const char* text;
        const char* forbidden; // null: user_isvalid
        int valid;
    } cases[] = {
        {"a", nullptr, 0},      {"ab", nullptr, 1},     {"a b", nullptr, 0},     {"", nullptr, 0},
        {"x", "", 0},           {"x", ":|", 0},         {"anne", ":|", 1},       {"an:ne", ":|", 0},
        {"a|", ":|", 0},        {"a b", ":|", 1},
    };
    for (const auto& c : cases) {
        // The rows show two rules: one character is too short for both functions, and a blank is
        // refused in a user name but accepted in a field.
        int got = c.forbidden ? user_field_isvalid(c.text, c.forbidden) : user_isvalid(c.text);
        EXPECT_EQ(got, c.valid) << "[" << c.text << "] " << (c.forbidden ? c.forbidden : "(names)");
    }
}

// Local users 1..n on host 1, every third one confirmed by the master.
class UserRegister : public UserDataTest {
protected:
    // Static because user_register_set_link takes plain functions, which cannot reach the fixture
    // object. The values outlive a test, so SetUp resets them.
    static std::vector<int> sent;
    static chan* master;
    static chan* fake_master() { return master; }
    static void fake_send(const uinfo* u) { sent.push_back(uinfo_uid(u)); }

    chan link{};
    void SetUp() override {
        UserDataTest::SetUp();
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        sent.clear();
        master = &link;
        user_register_set_link(fake_master, fake_send);
    }
    void TearDown() override {
        user_register_set_link(nullptr, nullptr);
        while (user_register_running()) user_register_all_continue(); // ends a pass left half done
        ini_set_by_name("master", "");
        ini_apply();
        mivra_reload();
        user_pgroups_free();
        UserDataTest::TearDown();
    }
    void make_users(int n) {
        for (int uid = 1; uid <= n; uid++) {
            uinfo* u = uinfo_new();
            u->hid = 1;
            u->uid = uid;
            uinfo_sets(u, field_user, ("u" + std::to_string(uid)).c_str());
            ASSERT_EQ(uinfo_save(u, 1), 1);
            uinfo_free(u);
            // As the master's confirmation would leave the held record.
            if (uid % 3 == 0) uinfo_setf(uinfo_find(1, uid, 0), f_master_ok, 1);
        }
        vars[VAR_LAST_UID] = n;
    }
    void become_slave() {
        ini_set_by_name("master", "127.0.0.1:1");
        ini_apply();
        mivra_reload();
    }
};
std::vector<int> UserRegister::sent;
chan* UserRegister::master;

TEST_F(UserRegister, StandAloneStartsNoPass) {
    make_users(3);
    sent.clear();
    user_register_all_begin();
    EXPECT_EQ(user_register_running(), 0);
    EXPECT_EQ(user_register_all_continue(), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(UserRegister, PassSendsUnconfirmedUsersAHundredAStep) {
    become_slave();
    make_users(160);
    EXPECT_EQ(sent.size(), 160u); // each save of a slave's user goes to the master
    sent.clear();
    user_register_all_begin();
    ASSERT_EQ(user_register_running(), 1);
    EXPECT_EQ(user_register_all_continue(), 1);
    // Of 160 users 53 are confirmed, so 107 are to be sent. The hundredth is user 149, and the
    // second step sends the remaining seven, 151 to 160 without the multiples of 3.
    ASSERT_EQ(sent.size(), 100u); // confirmed users do not count
    EXPECT_EQ(sent.front(), 1);
    EXPECT_EQ(sent[2], 4);
    int next = user_register_next_uid();
    // Either 150 or 151 would do, as user 150 is confirmed and needs no sending.
    EXPECT_GT(next, sent.back());
    EXPECT_EQ(user_register_all_continue(), 1);
    EXPECT_EQ(user_register_running(), 0);
    EXPECT_EQ(user_register_next_uid(), 1);
    std::vector<int> expected;
    for (int uid = 1; uid <= 160; uid++)
        if (uid % 3) expected.push_back(uid);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(user_register_all_continue(), 0);
}

TEST_F(UserRegister, BusyOrMissingLinkMakesNoProgress) {
    become_slave();
    make_users(4);
    sent.clear();
    user_register_all_begin();
    std::vector<char> queued(5001, 'x');
    link.out = queued.data();
    link.outlen = 5001;
    // One byte above 5000 queued holds the pass back; at exactly 5000 it goes on, provided there
    // is a link.
    EXPECT_EQ(user_register_all_continue(), 0);
    EXPECT_EQ(user_register_all_continue(), 0);
    EXPECT_TRUE(sent.empty());
    link.outlen = 5000;
    master = nullptr;
    EXPECT_EQ(user_register_all_continue(), 0);
    master = &link;
    EXPECT_EQ(user_register_all_continue(), 1);
    // queued is freed when the test body ends, before TearDown runs, so link must not keep
    // pointing at it.
    link.out = nullptr;
    link.outlen = 0;
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 4}));
}

TEST_F(UserRegister, SavedUserOfAnotherHostIsNotSent) {
    uinfo* u = uinfo_new();
    u->hid = 7;
    u->uid = 3;
    user_register(u);
    EXPECT_TRUE(sent.empty());
    u->hid = 1;
    EXPECT_EQ(user_register_test(u), 1);
    uinfo_setf(u, f_master_ok, 1);
    EXPECT_EQ(user_register_test(u), 0);
    // The one entry comes from the first user_register_test: neither the user of host 7 nor the
    // confirmed one was sent.
    EXPECT_EQ(sent, (std::vector<int>{3}));
    uinfo_free(u);
}

TEST_F(UserRegister, QuotaFromGroupThenSetting) {
    make_users(2);
    uinfo* g = user_pgroup_find_or_create(5);
    uinfo_sets(g, field_quota, "2MB");
    uinfo* u = uinfo_find_dup(1, 1, 0);
    uinfo_seti(u, field_permissions, 5);
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_free(u);
    EXPECT_EQ(user_get_quota(2), 0);
    // No quota gives 0, and the used share is then -1, which keeps it apart from 0 percent of a
    // real quota below.
    EXPECT_FLOAT_EQ(user_quota_percent_used(2), -1.0f);
    ini_set_by_name("user_quota", "1MB");
    ini_apply();
    // The group's quota goes before the general setting. User 2, who was given no group, and the
    // unknown user 99 get the setting.
    EXPECT_EQ(user_get_quota(1), 2 * 1024 * 1024);
    EXPECT_EQ(user_get_quota(2), 1024 * 1024);
    EXPECT_EQ(user_get_quota(99), 1024 * 1024);
    EXPECT_FLOAT_EQ(user_quota_percent_used(2), 0.0f);
}

TEST_F(UserRegister, EmptyWelcomeSendsNothing) {
    mkdir(dir.file("tpl").c_str(), 0700);
    ktest::write_file(file_tpl("welcome.htm"), "");
    EXPECT_EQ(user_welcome(1), 0);
}

TEST_F(UserRegister, WildRemoveTakesOnlyMatches) {
    for (const char* n : {"a.tmp", "b.tmp", "c.dat"}) ktest::write_file(dir.file(n), "x");
    // The 1 is not the number of files, since two are removed here.
    EXPECT_EQ(lib_wild_remove(dir.file("*.tmp").c_str()), 1);
    EXPECT_FALSE(lib_exists(dir.file("a.tmp").c_str()));
    EXPECT_FALSE(lib_exists(dir.file("b.tmp").c_str()));
    EXPECT_TRUE(lib_exists(dir.file("c.dat").c_str()));
}

} // namespace
