// Pairs an authentication process returns with a login that name
// memberships and friends rather than fields: user groups, discussion
// groups and the friends list.
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "ugroup.h"
#include "ugroup_make.h"
#include "ugroup_rights.h"
#include "user.h"
#include "user_ext_auth.h"
#include "user_list.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int b(int n) { return 1 << n; }

class AuthActions : public UgroupUsersTest {
protected:
    // Applies the returned values to bob (3) as a login does.
    static void apply(const std::string& text) {
        uinfo* held = uinfo_find(1, 3, 0);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(user_parse_authent_values(held, text.c_str()), held);
    }
    static std::string friends_of(int uid) {
        std::string out;
        user_list* l = user_friends_read(uid);
        for (const user_list* e = l; e; e = e->next) out += std::to_string(e->id) + ",";
        user_friends_free(l);
        return out;
    }
};

TEST_F(AuthActions, UserGroupsJoinAndRenewOnlyWhenAsked) {
    ugroup* made = ugroup_create(1, "team", 1);
    ASSERT_NE(made, nullptr);
    const int ugid = made->ugid;
    const std::string id = std::to_string(ugid);
    apply("ugroups=\"x-" + id + "\"");
    EXPECT_EQ(ugroup_is_member(ugid, 1, 3, 1), 1) << "a new member with the default receiving flags";
    user_list* own = user_ugroup_find(3, 1, ugid);
    ASSERT_NE(own, nullptr) << "the group is in his own list";
    user_friend_free_one(own);

    // He stopped receiving; a plain join leaves that, a renewing one gives the defaults again.
    umember* list = ugroup_members_get(ugid);
    umembers_set(ugid, &list, 1, 3, "Bob", b(UMEMBER_CAN_SEE), 0);
    umembers_clear_changed(list);
    ASSERT_EQ(umembers_save(ugid, list), 1);
    umember_list_free(list);
    struct {
        const char* name;
        int receiving;
    } steps[] = {{"ugroups", 0}, {"ugroups_set", 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        apply(std::string(s.name) + "=\"" + id + "\"");
        EXPECT_EQ(ugroup_is_member(ugid, 1, 3, 1), s.receiving);
    }
}

TEST_F(AuthActions, FriendsClearAndSetEmptiesTheListWhenGivenNone) {
    user_friends_add(3, 1, 2, "Alice", nullptr);
    struct {
        const char* text;
        const char* friends;
    } steps[] = {
        {"friends=\"carol\"", "4,2,"},
        {"friends_clear_and_set=\"admin\"", "1,"},
        {"friends_clear_and_set=\"\"", ""},
        {"friends_clear_and_set=\"nobody\"", ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        apply(s.text);
        EXPECT_EQ(friends_of(3), s.friends);
    }
}

TEST_F(AuthActions, GroupsPairReachesSubscriptionsAndSetsNoField) {
    ini_set_by_name("log_debug", "on 1MB 2 flush");
    ini_apply();
    imsg_set_enabled(1);
    const std::string before = ktest::read_file(dir.file("users.dat"));
    const int version = uinfo_geti(uinfo_find(1, 3, 0), field_update_num);
    apply("groups=\"12,x-13\"");
    imsg_flush();
    const std::string log = ktest::read_file(dir.file("log/debug.log"));
    imsg_set_enabled(0);
    EXPECT_NE(log.find("groups=[12,x-13]"), std::string::npos);
    EXPECT_NE(log.find("groups_join_list(12,x-13)"), std::string::npos);
    EXPECT_NE(log.find("on auth - info not changed"), std::string::npos);
    EXPECT_EQ(ktest::read_file(dir.file("users.dat")), before);
    EXPECT_EQ(uinfo_geti(uinfo_find(1, 3, 0), field_update_num), version);
}

} // namespace
