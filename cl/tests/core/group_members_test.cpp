// The members editor's core: the rights boxes over a selection and a click,
// the member lines of the load reply, and the save request.
#include "collect.h"
#include "core/group_members.h"
#include "core/log.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

using B = BoxState;

group_user member(int hid, int uid, const std::string& display, const std::string& flags) {
    group_user m;
    m.u.hid = hid;
    m.u.uid = uid;
    m.u.display = display;
    member_flags f{};
    for (int i = 0; i < kMemberFlags; i++) f[i] = flags[i] == '1';
    m.SetFlags(f);
    return m;
}

std::string flags_of(const group_user& m) {
    std::string s;
    for (bool b : m.Flags()) s += b ? '1' : '0';
    return s;
}

std::string boxes_text(const member_boxes& b) {
    std::string s;
    for (BoxState x : b) s += x == B::ticked ? 'T' : x == B::grey ? 'g' : '-';
    return s;
}

member_boxes boxes_from(const std::string& s) {
    member_boxes b{};
    for (int i = 0; i < kMemberFlags; i++) b[i] = s[i] == 'T' ? B::ticked : s[i] == 'g' ? B::grey : B::unticked;
    return b;
}

TEST(GroupMembersRights, TheBoxesFollowTheSelectionAndAClickSetsOnlyItsOwnRight) {
    // ann: banned + post; bob: post + add; cy: nothing.
    const std::vector<group_user> three{member(1, 1, "ann", "10100000"), member(1, 2, "bob", "00110000"),
                                        member(1, 3, "cy", "00000000")};
    struct Case {
        std::vector<int> selected;
        int clicked;          // the flag clicked, -1 none
        B clicked_to;         // where the class library's cycle takes that box
        const char* shown;    // boxes before the click
        const char* after;    // each selected member's flags after applying, in selection order
    };
    const Case cases[] = {
        {{}, -1, B::unticked, "--------", ""},
        {{0}, -1, B::unticked, "T-T-----", "10100000"},
        {{0, 1}, -1, B::unticked, "g-Tg----", "10100000|00110000"},
        // grey -> (cycle) ticked: bans both; the other grey box leaves bob's add, ann's lack of it.
        {{0, 1}, mfBan, B::ticked, "g-Tg----", "10100000|10110000"},
        // ticked -> unticked: nobody posts, the rest kept.
        {{0, 1}, mfPost, B::unticked, "g-Tg----", "10000000|00010000"},
        // unticked -> grey (cycle) -> the handler makes it ticked: both moderate.
        {{0, 1}, mfModerate, B::grey, "g-Tg----", "10100100|00110100"},
        {{0, 1, 2}, -1, B::unticked, "g-gg----", "10100000|00110000|00000000"},
        {{1, 2}, mfPost, B::ticked, "--gg----", "00110000|00100000"},
        {{7}, -1, B::unticked, "--------", ""},  // a position past the members counts for nothing
    };
    for (const Case& c : cases) {
        std::vector<group_user> members = three;
        const member_boxes shown = MemberBoxStates(members, c.selected);
        EXPECT_EQ(boxes_text(shown), c.shown);
        member_boxes now = shown;
        if (c.clicked >= 0) now[c.clicked] = ClickedBoxState(shown[c.clicked], c.clicked_to);
        ApplyMemberBoxes(members, c.selected, now);
        std::string after;
        for (int pos : c.selected) {
            if (pos >= static_cast<int>(members.size())) continue;
            after += (after.empty() ? "" : "|") + flags_of(members[pos]);
        }
        EXPECT_EQ(after, c.after) << "selection of " << c.selected.size() << ", flag " << c.clicked;
        // A second look at the boxes after applying: the clicked box is ticked or unticked, never grey.
        if (c.clicked >= 0) {
            EXPECT_NE(MemberBoxStates(members, c.selected)[c.clicked], B::grey);
        }
    }
    // Unselected members are never touched.
    std::vector<group_user> members = three;
    ApplyMemberBoxes(members, {0}, boxes_from("--------"));
    EXPECT_EQ(flags_of(members[1]), "00110000");
    EXPECT_EQ(flags_of(members[0]), "00000000");
}

TEST(GroupMembersRights, TheClickRuleTurnsOnlyAChangedGreyIntoTicked) {
    const struct {
        B last, now, result;
    } cases[] = {
        {B::unticked, B::grey, B::ticked}, {B::grey, B::ticked, B::ticked}, {B::ticked, B::unticked, B::unticked},
        {B::grey, B::grey, B::grey},  // not clicked: stays grey, members keep their own
        {B::ticked, B::ticked, B::ticked},
    };
    for (const auto& c : cases) EXPECT_EQ(ClickedBoxState(c.last, c.now), c.result);
    EXPECT_TRUE(ApplyBox(B::grey, true));
    EXPECT_FALSE(ApplyBox(B::grey, false));
    EXPECT_EQ(flags_of([] { group_user m; m.SetFlags(NewMemberFlags()); return m; }()), "00100000");
}

TEST(GroupMembersReply, MemberLinesOldLinesAndTheNextPage) {
    LogRingInit(200);
    const std::string body =
        "result success\r\n"
        "gmem 5:12:A::B:0:0:1:0:0:0:0:0:\r\n"
        "gmem 1:2:Bo\\cb:bob@example.org::1:1:1:1:1:1:1:1:\r\n"
        "gmem 1:3:Cy:::\r\n"                       // ends after the five texts
        "gmem 1:4:Di:::0:x:1:-1:0:0:0:0:\r\n"      // a flag that is not a number
        "user_info 1:6:Old\r\nuser_email o\\cd@x\r\npost true\r\nban 1\r\nmod 0\r\n"
        "user_info 1:7:\r\nmod 1\r\n"               // flags carry over in the older form
        "next_page 3\r\nother 1\r\n";
    const members_reply r = ParseMembersReply(body);
    ASSERT_EQ(r.members.size(), 6u);
    EXPECT_EQ(r.next_page, 3);
    const group_user& a = r.members[0];
    EXPECT_EQ(a.u.hid, 5);
    EXPECT_EQ(a.u.uid, 12);
    EXPECT_EQ(a.u.display, "A");
    EXPECT_EQ(a.u.email, "");
    EXPECT_EQ(a.u.global_user_name, "B");
    EXPECT_EQ(flags_of(a), "00100000");
    EXPECT_EQ(r.members[1].u.display, "Bo:b");
    EXPECT_EQ(flags_of(r.members[1]), "11111111");
    EXPECT_EQ(flags_of(r.members[2]), "00000000") << "missing flags grant nothing";
    EXPECT_EQ(flags_of(r.members[3]), "00110000") << "'x' reads clear, -1 is a number and set";
    EXPECT_EQ(r.members[4].u.email, "o:d@x");
    EXPECT_EQ(flags_of(r.members[4]), "10100000");
    EXPECT_EQ(r.members[5].u.display, "Unknown");
    EXPECT_EQ(flags_of(r.members[5]), "10101000");
    collected.clear();
    LogRingDump(collect);
    int logged = 0;
    for (const auto& l : collected) logged += l.find("missing or not a number") != std::string::npos;
    EXPECT_EQ(logged, 9) << "eight missing flags of Cy and Di's one";
    LogRingFree();

    const struct {
        const char* next;
        int page;
    } pages[] = {{"", 0}, {"next_page 2\r\n", 2}, {"next_page x\r\n", 0}, {"next_page -4\r\n", 0}};
    for (const auto& p : pages) EXPECT_EQ(ParseMembersReply(std::string("result success\r\n") + p.next).next_page, p.page);
    EXPECT_EQ(MembersArgs(7, "ann b", 2), "&gid=7&r_members=r_members&search_for=ann+b&page_num=2&match_all=checked");
}

TEST(GroupMembersSave, EveryMemberThenTheDeletionsWithOneNumber) {
    const std::vector<group_user> members{member(1, 2, "Bob", "01000010"), member(2, 9, "C y", "10111111")};
    // 1:5 was loaded and removed; 1:2 stays; someone added then removed before saving is in neither list.
    const std::vector<user_id> saved{{1, 5}, {1, 2}, {3, 3}};
    const std::string discussion = MembersSetArgs(4, false, members, saved);
    EXPECT_EQ(discussion,
              "&r_members_set=r_members_set&gid=4"
              "&c_i_0=0&c_hid_0=1&c_uid_0=2&c_display_0=Bob&c_user_email_0=&c_email_0=ON&c_im_0=ON"
              "&c_i_1=1&c_hid_1=2&c_uid_1=9&c_display_1=C+y&c_user_email_1=&c_ban_1=ON&c_post_1=ON&c_add_1=ON"
              "&c_mod_1=ON&c_im_1=ON&c_moderate_1=ON&c_auto_open_1=ON"
              "&c_i_2=2&c_hid_2=1&c_uid_2=5&c_del_2=ON"
              "&c_i_3=3&c_hid_3=3&c_uid_3=3&c_del_3=ON");
    const std::string chat = MembersSetArgs(4, true, members, saved);
    EXPECT_EQ(chat.find("c_email_"), std::string::npos) << chat;
    EXPECT_EQ(chat.find("c_im_"), std::string::npos) << chat;
    EXPECT_NE(chat.find("&c_moderate_1=ON&c_auto_open_1=ON&c_i_2=2"), std::string::npos) << chat;
    EXPECT_EQ(MembersSetArgs(4, false, {}, {}), "&r_members_set=r_members_set&gid=4");
    EXPECT_EQ(MemberPosition(members, 2, 9), 1);
    EXPECT_EQ(MemberPosition(members, 9, 2), -1);
}

}  // namespace
