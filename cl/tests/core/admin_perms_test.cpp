// The permission-group page's reply reader, save arguments and the one-default rule.
#include "core/admin_perms.h"

#include <gtest/gtest.h>
#include <string>

using namespace cl;

namespace {

std::string Values(const PGType& g) {
    std::string out;
    for (const PGValueType& v : g.values) out += v.name + "=" + (v.on ? "1" : "0") + ";";
    return out;
}

TEST(AdminPerms, ReplyLinesMakeGroupsClosedByTheirIdLine) {
    const pgroups_listing l = ParsePermissionGroups(
        "result success\r\ntop_help Groups\\nof rights\\c all\r\n"
        "cb f_chat Create Chats\r\ncb f_post Post\r\ncb nolabel\r\ncb  lead\r\n"
        "pg Staff\\bA\r\npg_default 1\r\npg_default2 2\r\npg_quota 5 MB\r\n"
        "pg_cb f_chat 10\r\npg_cb f_post x\r\npg_cb f_none\r\npg_cb f_zero 0\r\npg_id 7\r\n"
        "pg Leftover\r\npg_default2 1\r\npg_cb f_chat 1\r\npg_id abc\r\n"
        "pg Unclosed\r\npg_quota 1 MB\r\nother line\r\n");
    EXPECT_EQ(l.top_help, "Groups\nof rights: all");
    EXPECT_EQ(l.labels, (std::vector<std::string>{"Create Chats", "Post"}));
    ASSERT_EQ(l.groups.size(), 2u);  // "Unclosed" has no pg_id line
    const PGType& a = l.groups[0];
    EXPECT_EQ(a.name, "Staff|A");
    EXPECT_EQ(a.id, 7);
    EXPECT_TRUE(a.is_default);
    EXPECT_FALSE(a.is_default_invited);  // only exactly "1" sets it
    EXPECT_EQ(a.quota, "5 MB");
    // "10" reads its first digit only; a letter is off; no blank adds nothing.
    EXPECT_EQ(Values(a), "f_chat=1;f_post=0;f_zero=0;");
    // A new group starts cleared: nothing carries from Staff.
    const PGType& b = l.groups[1];
    EXPECT_EQ(b.id, 0);  // a pg_id that is no number
    EXPECT_FALSE(b.is_default);
    EXPECT_TRUE(b.is_default_invited);
    EXPECT_EQ(b.quota, "");
    EXPECT_EQ(Values(b), "f_chat=1;");
}

TEST(AdminPerms, SaveSkipsTheTemplateEntryAndLeavesAGapInThePositions) {
    std::vector<PGType> groups(3);
    groups[0].id = 1;
    groups[0].name = "Staff";
    groups[0].quota = "5 MB";
    groups[0].is_default = true;
    groups[0].values = {{"f_chat", true}, {"f_post", false}, {"f_admin", true}};
    groups[1].id = 2;
    groups[1].name = kNewPermissionGroup;
    groups[1].values = {{"f_chat", true}};
    groups[2].id = 3;
    groups[2].name = "Guests & co";
    groups[2].is_default_invited = true;
    EXPECT_EQ(PermissionGroupsSaveArgs(groups),
              "&cmd=cmd_set_permissions"
              "&c_i_0=0&c_uid_0=1&c_default_0=1&c_name_0=Staff&c_quota_0=5+MB&c_f_chat_0=1&c_f_admin_0=1"
              "&c_i_2=2&c_uid_2=3&c_default2_2=1&c_name_2=Guests+%26+co&c_quota_2=");
    // Renamed, the template entry goes with its own position.
    groups[1].name = "Moderators";
    EXPECT_NE(PermissionGroupsSaveArgs(groups).find("&c_i_1=1&c_uid_1=2&c_name_1=Moderators&c_quota_1=&c_f_chat_1=1&c_i_2"),
              std::string::npos);
}

TEST(AdminPerms, TwoDefaultMarksStayUntilOneGroupIsStored) {
    std::vector<PGType> groups(3);
    groups[0].is_default = groups[1].is_default = true;
    groups[0].is_default_invited = groups[2].is_default_invited = true;
    // Storing a group that is no default leaves the others' marks.
    groups[2].is_default_invited = false;
    KeepOneDefault(groups, 2);
    EXPECT_TRUE(groups[0].is_default && groups[1].is_default && groups[0].is_default_invited);
    KeepOneDefault(groups, 1);
    EXPECT_FALSE(groups[0].is_default);
    EXPECT_TRUE(groups[1].is_default);
    EXPECT_TRUE(groups[0].is_default_invited);  // group 1 is not the invited default
    KeepOneDefault(groups, 9);                  // no such group: nothing changes
    EXPECT_TRUE(groups[1].is_default);
}

}  // namespace
