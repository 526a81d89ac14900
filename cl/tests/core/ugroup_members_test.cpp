// The member lines of a user group's reply, the request's arguments, the
// count text, and the user groups an editor may take members from.
#include "core/log.h"
#include "core/ugroup_members.h"
#include "core/ugroups_tab.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

std::string fields(const user& u) {
    return std::to_string(u.hid) + "|" + std::to_string(u.uid) + "|" + u.display + "|" + u.email + "|" +
           u.global_user_name;
}

TEST(UGroupMembers, MemberLinesAreTakenOnlyWithAHostAUserAndADisplayName) {
    struct Case {
        const char* line;
        const char* taken;  // the fields kept, "" when skipped
    };
    const Case cases[] = {
        {"member 1:17:Ann::", "1|17|Ann||"},
        {"member 1:18:Bo\\cb:bo@example.org:Bob Stone", "1|18|Bo:b|bo@example.org|Bob Stone"},
        {"member 2:7:Cy", "2|7|Cy||"},  // another host: its fields end early
        {"member 1:0:Ann::", ""},
        {"member 1:17:::", ""},
        {"member 0:17:Ann::", ""},
        {"member -3:17:Ann::", ""},
        {"member x:17:Ann::", ""},
        {"members 1:19:Di::", ""},
        {"note 1:19:Di::", ""},
    };
    for (const Case& c : cases) {
        const std::vector<user> got = TMain_Menu::ParseGetUGroupMembers(std::string("result success\r\n") + c.line);
        if (!*c.taken) {
            EXPECT_TRUE(got.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(fields(got[0]), c.taken) << c.line;
    }
}

TEST(UGroupMembers, ALongListKeepsEveryMemberInOrderAndTheLogShowsNoNames) {
    ktest::TempDir dir;
    LogReset();
    LogSetPath(dir.file("log.txt"));
    LogBegin(true);
    LogSetLevel(3);
    std::string body = "result success\r\n";
    for (int i = 1; i <= 2500; i++) body += "member 1:" + std::to_string(i) + ":U" + std::to_string(i) + ":u" +
                                           std::to_string(i) + "@secret.example:\r\n";
    const std::vector<user> got = TMain_Menu::ParseGetUGroupMembers(body);
    LogClose();
    const std::string logged = ktest::read_file(dir.file("log.txt"));
    LogReset();
    ASSERT_EQ(got.size(), 2500u);
    EXPECT_EQ(got.capacity(), 2500u) << "cut to the members kept";
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i].uid, static_cast<int>(i) + 1);
    const std::string first_value = "1:1:U1:u1@secret.example:";
    EXPECT_NE(logged.find("NL [member]=[" + std::to_string(first_value.size()) + " characters]"), std::string::npos);
    EXPECT_EQ(logged.find("secret.example"), std::string::npos) << "values show only their length";
}

TEST(UGroupMembers, TheRequestTheCountTextAndTheOtherGroups) {
    EXPECT_EQ(TMain_Menu::UGroupGetMembersArgs(12, true), "&cmd=get_ugroup_members&ugid=12&just_receivers=1");
    EXPECT_EQ(TMain_Menu::UGroupGetMembersArgs(12, false), "&cmd=get_ugroup_members&ugid=12&just_receivers=0");
    EXPECT_EQ(TMain_Menu::AddedUsersText(0), "Added 0 new users");
    EXPECT_EQ(TMain_Menu::AddedUsersText(1), "Added 1 new user");
    EXPECT_EQ(TMain_Menu::AddedUsersText(2), "Added 2 new users");

    TMain_Menu::ClearUGroups();
    for (auto [hid, ugid, name] : {std::tuple{1, 5, "a"}, {1, 6, "b"}, {2, 5, "c"}}) {
        ugroup g;
        g.hid = hid;
        g.ugid = ugid;
        g.name = name;
        g.can_send = 1;
        TMain_Menu::UGroups().push_back(g);
    }
    auto names = [](const std::vector<ugroup>& gs) {
        std::string out;
        for (const ugroup& g : gs) out += g.name;
        return out;
    };
    EXPECT_EQ(names(TMain_Menu::GetUGroupsWithAvailableMemberLists(1, 5)), "bc") << "both ids must match";
    EXPECT_EQ(names(TMain_Menu::GetUGroupsWithAvailableMemberLists(0, 0)), "abc");
    EXPECT_EQ(names(TMain_Menu::GetUGroupsWithAvailableMemberLists(2, 6)), "abc");
    EXPECT_EQ(TMain_Menu::GetUGroupsWithAvailableMemberLists(1, 6)[1].can_send, 1) << "copied whole";
    TMain_Menu::ClearUGroups();
}

}  // namespace
