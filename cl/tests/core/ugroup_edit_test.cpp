// The user-group editor's data: the options reply, the list rows and
// caption, the right boxes over a selection, adding from the default entry,
// and the save and delete requests with their member entries.
#include "core/ugroup_edit.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

UGMember Member(int hid, int uid, const std::string& name, const std::string& rights = "00000000") {
    UGMember m;
    m.hid = hid;
    m.uid = uid;
    m.name = name;
    // In the order of the member entry's digits after the removal digit.
    bool* f[8] = {&m.c_receive,          &m.c_can_see,           &m.c_can_send_to,     &m.c_can_find,
                  &m.c_can_view_members, &m.c_can_change_receive, &m.c_can_remove_self, &m.c_can_change_ugroup};
    for (int i = 0; i < 8; i++) *f[i] = rights[static_cast<std::size_t>(i)] == '1';
    return m;
}

std::string Flags(const UGMember& m) {
    std::string s;
    for (bool f : {m.can_del, m.c_receive, m.c_can_find, m.c_can_see, m.c_can_send_to, m.c_can_view_members,
                   m.c_can_change_receive, m.c_can_remove_self, m.c_can_change_ugroup, m.can_change_receive,
                   m.can_change_find, m.can_change_see, m.can_change_admin_flags})
        s += f ? '1' : '0';
    return s;
}

ugroup_save_state State(std::vector<UGMember> members, std::vector<UGMember> saved) {
    ugroup_save_state s;
    s.hid = 1;
    s.ugid = 4;
    s.ugroup_name = "Sales";
    s.members = std::move(members);
    s.saved_members = std::move(saved);
    return s;
}

TEST(UGroupEdit, MemberOptionsFillTheThirteenFlagsInReplyOrderAndPadMissingOnesAsFalse) {
    struct Case {
        const char* value;
        const char* flags;
    };
    const Case cases[] = {
        {"1:1:0:1:1:0:0:0:0:1:0:1:0", "1101100001010"},
        {"1:1:1:1:1", "1111100000000"},  // five values: the rest cleared
        {"", "0000000000000"},
        {"true:false:yes::1:1:1:1:1:1:1:1:1:1:1", "1010111111111"},  // extras ignored
    };
    for (const Case& c : cases) {
        UGMember m = Member(1, 5, "Ann", "11111111");
        m.can_del = m.can_change_admin_flags = true;
        ApplyMemberOptions(c.value, m);
        EXPECT_EQ(Flags(m), c.flags) << c.value;
    }
}

TEST(UGroupEdit, OptionsReplyBuildsMembersFromMemberAndOptionLinePairs) {
    const ugroup_options o = ParseUGroupOptions(
        "result success\r\n"
        "creator 1:1:Alice\r\n"
        "can_change true\r\n"
        "advanced 0\r\n"
        "can_delete_ugroup 1\r\n"
        "member_note a\\cnote\r\n"
        "member 1:0:Default:\r\n"
        "member_options 0:1:0:1:0:0:0:0:0:1:1:1:1\r\n"
        "member 1:2:B\\cob:bob-localhost\r\n"
        "member_options 1:1:0:1:1:0:0:0:0:1:0:1:0\r\n"
        "member x:3:Odd\r\n"
        "member_options 1:1\r\n"
        "unknown line\r\n");
    EXPECT_EQ(o.creator.uid, 1);
    EXPECT_EQ(o.creator.display, "Alice");
    EXPECT_TRUE(o.can_change);
    EXPECT_TRUE(o.has_advanced);
    EXPECT_FALSE(o.advanced);
    EXPECT_TRUE(o.can_delete_ugroup);
    EXPECT_FALSE(o.can_me_send_to);
    EXPECT_EQ(o.member_note, "a:note");
    ASSERT_EQ(o.members.size(), 3u);
    EXPECT_EQ(o.members[0].uid, 0);
    EXPECT_EQ(o.members[1].name, "B:ob");
    EXPECT_EQ(o.members[1].global_user_name, "bob-localhost");
    // Removable, receives, can see and send to; only receive and see changeable.
    EXPECT_EQ(Flags(o.members[1]), "1101100001010");
    const ugroup_checks c = UGroupChecksFor(o.members, {1});
    const bool enabled[8] = {true, false, false, true, false, false, false, false};
    for (int k = 0; k < kUGroupRights; k++) EXPECT_EQ(c.enabled[static_cast<std::size_t>(k)], enabled[k]) << k;
    EXPECT_EQ(o.members[2].hid, -1);
    EXPECT_EQ(o.members[2].uid, 3);
}

TEST(UGroupEdit, RowsLeaveOutTheDefaultEntryInSimpleModeAndNonReceiversUnderTheFilter) {
    const std::vector<UGMember> members = {Member(1, 1, "Alice", "10000000"), Member(1, 2, "Bob", "10000000"),
                                           Member(1, 3, "Cy", "00000000"), Member(1, 0, "Default", "10000000")};
    EXPECT_EQ(UGroupShownRows(members, false, true, ""), (std::vector<int>{0, 1}));
    EXPECT_EQ(UGroupShownRows(members, true, false, ""), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(UGroupShownRows(members, true, false, "bO"), (std::vector<int>{1}));
    EXPECT_EQ(UGroupMembersCaption(members, UGroupShownRows(members, false, true, ""), "", false),
              "Members (2/3) (Checked members receive messages)");
    EXPECT_EQ(UGroupMembersCaption(members, UGroupShownRows(members, true, false, ""), "", true), "Members (3/3)");
    EXPECT_EQ(UGroupMembersCaption(members, {}, "note", false), "Members (0/3) (note)");
}

TEST(UGroupEdit, RightBoxesAreTriStateOverTheSelectionAndAClickNeverLeavesGrey) {
    std::vector<UGMember> members = {Member(1, 1, "Alice", "10000000"), Member(1, 2, "Bob", "00000000")};
    for (UGMember& m : members) m.can_change_receive = true;
    ugroup_checks c = UGroupChecksFor(members, {0, 1});
    EXPECT_EQ(c.state[0], kGrey);
    EXPECT_EQ(c.state[3], kUnticked);
    EXPECT_EQ(c.names, "Alice, Bob");
    EXPECT_TRUE(c.enabled[0]);
    EXPECT_FALSE(c.enabled[1]);

    // The box's own cycle goes grey -> ticked -> unticked -> grey.
    EXPECT_EQ(UGroupClickedState(kTicked, kGrey), kTicked);
    EXPECT_EQ(UGroupClickedState(kUnticked, kTicked), kUnticked);
    EXPECT_EQ(UGroupClickedState(kGrey, kUnticked), kTicked);
    EXPECT_EQ(UGroupClickedState(kGrey, kGrey), kGrey);

    std::array<tri_state, kUGroupRights> states = c.state;
    states[0] = kTicked;
    UGroupApplyChecks(members, {0, 1}, states);
    EXPECT_TRUE(members[0].c_receive && members[1].c_receive);
    states[0] = kUnticked;
    UGroupApplyChecks(members, {0, 1}, states);
    EXPECT_FALSE(members[0].c_receive || members[1].c_receive);

    // A grey box leaves each member's own value.
    members[0].c_can_see = true;
    states = UGroupChecksFor(members, {0, 1}).state;
    ASSERT_EQ(states[3], kGrey);
    UGroupApplyChecks(members, {0, 1}, states);
    EXPECT_TRUE(members[0].c_can_see);
    EXPECT_FALSE(members[1].c_can_see);

    c = UGroupChecksFor(members, {});
    for (int k = 0; k < kUGroupRights; k++) {
        EXPECT_EQ(c.state[static_cast<std::size_t>(k)], kUnticked);
        EXPECT_FALSE(c.enabled[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(c.names, "");
}

TEST(UGroupEdit, AddingTakesTheDefaultRightsAndRefusesMembersAndGroupsWithoutADefault) {
    std::vector<UGMember> members = {Member(1, 1, "Alice", "10000000"), Member(1, 0, "Default", "01000000")};
    members[1].can_change_see = true;
    user bob;
    bob.hid = 1;
    bob.uid = 2;
    bob.display = "Bob";
    bob.global_user_name = "bob-localhost";
    ugroup_add_result r = UGroupAddUser(members, bob);
    EXPECT_EQ(r.result, ugroup_add_result::kAdded);
    EXPECT_TRUE(r.not_receiving);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(MemberEntryValue(members[2], false), "1:2:001000000:Bob");
    EXPECT_TRUE(members[2].can_del);
    EXPECT_TRUE(members[2].can_change_see);
    EXPECT_EQ(members[2].global_user_name, "bob-localhost");

    r = UGroupAddUser(members, bob);
    EXPECT_EQ(r.result, ugroup_add_result::kAlreadyMember);
    EXPECT_TRUE(r.not_receiving);
    EXPECT_EQ(members.size(), 3u);

    std::vector<UGMember> no_default = {Member(1, 1, "Alice")};
    bob.uid = 9;
    EXPECT_EQ(UGroupAddUser(no_default, bob).result, ugroup_add_result::kNoDefault);
    EXPECT_EQ(no_default.size(), 1u);

    // An e-mail recipient is named by its display and address and found by them.
    user mail;
    mail.hid = 1;
    mail.uid = kEmailUid;
    mail.display = "Di";
    mail.email = "di@example.org";
    EXPECT_EQ(UGroupAddUser(members, mail).result, ugroup_add_result::kAdded);
    EXPECT_EQ(UGroupAddUser(members, mail).result, ugroup_add_result::kAlreadyMember);
}

TEST(UGroupEdit, SaveSendsCurrentMembersThenRemovalsOfSavedMembersNoLongerHeld) {
    const UGMember a = Member(1, 5, "A", "11000000");
    const UGMember b = Member(1, 7, "B");
    const UGMember c = Member(2, 9, "C:x", "10100000");
    EXPECT_EQ(UGroupSaveArgs(State({a, b}, {a, b, c})),
              "&cmd=cmd_ugroup_save&hid=1&ugid=4&ugroup_name=Sales&non_members_can_find=&is_add_friends=true"
              "&add_friends=&is_restricted_communication=true&restricted_communication="
              "&mv_0=1%3A5%3A011000000%3AA&mv_1=1%3A7%3A000000000%3AB&mv_2=2%3A9%3A110100000%3AC%3Ax");

    // Removed and added back: sent once, as a member.
    EXPECT_EQ(UGroupSaveArgs(State({b, a}, {a, b})).find("110000000"), std::string::npos);

    ugroup_save_state s = State({a}, {});
    s.non_members_can_find = s.is_add_friends = s.is_restricted_communication = true;
    s.change_creator = 7;
    EXPECT_EQ(UGroupSaveArgs(s),
              "&cmd=cmd_ugroup_save&hid=1&ugid=4&ugroup_name=Sales&non_members_can_find=checked"
              "&is_add_friends=true&add_friends=checked&is_restricted_communication=true"
              "&restricted_communication=checked&change_creator=7&mv_0=1%3A5%3A011000000%3AA");
    EXPECT_EQ(UGroupDeleteArgs(s),
              "&cmd_ugroup_save=cmd_ugroup_delete&hid=1&ugid=4&ugroup_name=Sales&non_members_can_find=checked"
              "&is_add_friends=true&add_friends=checked&is_restricted_communication=true"
              "&restricted_communication=checked");
}

TEST(UGroupEdit, MemberIndexFindsMovedMembersDefaultEntriesAndEmailRecipientsByName) {
    std::vector<UGMember> members;
    for (int i = 0; i < 30; i++) members.push_back(Member(1, 100 + i, "U" + std::to_string(i)));
    members.push_back(Member(1, 0, "Default"));
    members.push_back(Member(1, kEmailUid, "Di <di@example.org>"));
    EXPECT_EQ(MemberIndex(members, Member(1, 103, ""), 5), 3);     // near the hint
    EXPECT_EQ(MemberIndex(members, Member(1, 129, ""), 2), 29);    // moved 27 places
    EXPECT_EQ(MemberIndex(members, Member(1, 101, ""), 500), 1);   // hint outside
    EXPECT_EQ(MemberIndex(members, Member(1, 0, "other"), 0), 30);  // the default entry by its ids
    EXPECT_EQ(MemberIndex(members, Member(2, 0, ""), 0), -1);
    EXPECT_EQ(MemberIndex(members, Member(9, kEmailUid, "Di <di@example.org>"), 0), 31);
    EXPECT_EQ(MemberIndex(members, Member(1, kEmailUid, "di <di@example.org>"), 31), -1);
}

TEST(UGroupEdit, ANewGroupTakesOnlyAPositiveReplyIdAndTheOwnerLabelShowsIt) {
    struct Case {
        int ugid;
        const char* message;
        int after;
    };
    const Case cases[] = {{0, "12", 12}, {0, "x", 0}, {0, "-4", 0}, {0, "", 0}, {4, "12", 4}, {4, "Saved", 4}};
    for (const Case& c : cases) EXPECT_EQ(UGroupIdAfterSave(c.ugid, c.message), c.after) << c.message;
    EXPECT_EQ(UGroupCreatorCaption("Alice", 1, 0), "Alice");
    EXPECT_EQ(UGroupCreatorCaption("Alice", 1, 12), "Alice    User Group ID: 1-12");
}

}  // namespace
