// What a new account is given and what account files join, against a real
// kestrumsvr: friends (himself, the friends of all users, the users who
// befriend every newcomer), the default preferences, and the user-group and
// discussion-group pairs of -setusers.
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

#include "client_post.h"
#include "server_cli.h"
#include "testsupport.h"
#include "ugroup_make.h"
#include "user_fixture.h"

using clientpost::has;
using clientpost::post_form;

namespace {

class NewAccount : public testing::Test {
protected:
    ktest::ServerRun s;
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    std::string user_file(int uid, const std::string& name) const {
        return ktest::read_file(s.dir.file("users/u0/" + std::to_string(uid) + "/" + name));
    }
    // The session token of a desktop-client login (password = name + "pw").
    std::string client_login(const std::string& user) {
        std::smatch m;
        const std::string r = post_form(s, "v1=2.5a&r_login=1&user=" + user + "&pass=" + user + "pw");
        if (!std::regex_search(r, m, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):"))) return "";
        return m[1];
    }
};

TEST_F(NewAccount, GetsFriendsAndTheDefaultPreferences) {
    std::filesystem::create_directories(s.dir.file("users/u0/-4"));
    ASSERT_TRUE(ktest::write_file(s.dir.file("users/u0/-4/info.dat"), "online_msg Hello from the defaults\n"));
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    // alice befriends every newcomer.
    const std::string tok = client_login("alice");
    ASSERT_FALSE(tok.empty());
    const std::string set = post_form(
        s, "v1=2.5a&tok=" + tok + "&cmd=cmd_set_prefs&c_i_1=1&c_name_1=all_users_friends&c_value_1=true");
    ASSERT_TRUE(has(set, "result success")) << set;

    auto made = servercli::kestrum(s, {"-set_user", "zed", "zedpw"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // Himself and the first user (friends_of_all_users is first_user).
    const std::string friends = user_file(4, "friends.dat");
    EXPECT_TRUE(has(friends, "\n1|4|Zed|zed-localhost|")) << friends;
    EXPECT_TRUE(has(friends, "\n1|1|Admin|admin-localhost|")) << friends;
    EXPECT_FALSE(has(friends, "|Bob|")) << friends;
    // alice has him; bob, who did not ask, has not.
    EXPECT_TRUE(has(user_file(2, "friends.dat"), "|Zed|zed-localhost|")) << user_file(2, "friends.dat");
    EXPECT_FALSE(has(user_file(3, "friends.dat"), "|Zed|")) << user_file(3, "friends.dat");
    const std::string defaults = user_file(-4, "info.dat");
    EXPECT_TRUE(has(defaults, "Hello from the defaults")) << defaults;
    EXPECT_EQ(user_file(4, "info.dat"), defaults);
}

TEST_F(NewAccount, FileLinesJoinUserGroupsAndDiscussionGroups) {
    ASSERT_TRUE(ugtest::make_group_in(s.dir.path(), 1, "Team", ugtest::PUBLIC | ugtest::FINDABLE, 1,
                                      {{1, 1, ugtest::RECEIVE | ugtest::SEE, "admin"}}));
    ASSERT_TRUE(start_with_users(s, {"admin"}, "pw"));
    for (const char* title : {"First", "Second"}) {
        const std::string out = post_form(s, std::string("v1=2.5a&auth_user=admin&auth_pass=adminpw&cmd=r_newgroup&gid=&title=") +
                                                 title + "&days=30&defaultpost=on");
        ASSERT_TRUE(has(out, "Create new group succeeded")) << out;
    }
    ASSERT_TRUE(ktest::write_file(s.dir.file("team.txt"), "alice pass=alicepw ugroups=1 groups=2\n"));
    auto made = servercli::kestrum(s, {"-setusers", s.dir.file("team.txt")});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string members = ktest::read_file(s.dir.file("ugroups/u0xxxx/u0xx/1/members.txt"));
    EXPECT_TRUE(has(members, "\n1:2:1:Alice")) << members;
    const std::string subs = ktest::read_file(s.dir.file("items/2/members.dat"));
    EXPECT_TRUE(has(subs, "Alice")) << subs;
    EXPECT_FALSE(has(ktest::read_file(s.dir.file("items/1/members.dat")), "Alice"));
}

// A group stored into a server's new folder keeps the folder's own numbering:
// the save writes every persistent variable, and this process's highest user
// id of an earlier store (4 here) made the server's first account number 5.
TEST_F(NewAccount, AGroupStoredBeforeTheStartLeavesTheFirstAccountNumberOne) {
    vars[VAR_LAST_UID] = 4;
    ASSERT_TRUE(ugtest::make_group_in(s.dir.path(), 1, "Team", ugtest::PUBLIC, 1,
                                      {{1, 1, ugtest::RECEIVE | ugtest::SEE, "admin"}}));
    vars_defaults();
    ASSERT_TRUE(start_with_users(s, {"admin"}, "pw"));
    EXPECT_TRUE(std::filesystem::exists(s.dir.file("users/u0/1"))) << s.proc.out();
    EXPECT_FALSE(std::filesystem::exists(s.dir.file("users/u0/5")));
}

} // namespace
