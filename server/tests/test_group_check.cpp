// The entry check of group commands, the rights as page values and the
// naming values of a group, in-process over a data folder of its own.
#include "cmd.h"
#include "cmd_group.h"
#include "group.h"
#include "ifile.h"
#include "ini.h"
#include "member.h"
#include "tpl.h"
#include "ugroup_make.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Group numbers on host 1, all created in SetUp; the tests use 99 for a group that does not exist.
// ROOM is made without the GF_GROUP flag, which is what turns it into a chat room.
enum { PUBLIC = 10, PRIVATE = 11, GONE = 12, ROOM = 13 };
enum { ADMIN = 1, ALICE = 2, BOB = 3 };

class GroupCheckTest : public UgroupUsersTest {
protected:
    void SetUp() override {
        UgroupUsersTest::SetUp();
        ktest::copy_templates(dir.path());
        vars[VAR_FIRST_ADMIN_UID] = ADMIN;
        make_group(PUBLIC, {}, " Public group");
        make_group(PRIVATE, {GF_PRIVATE}, " Private group");
        make_group(GONE, {GF_DELETED}, " Gone group");
        make_group(ROOM, {}, " Room", 0);
        // Bob is banned from PUBLIC alone, so the tests can tell a ban from the refusal a private
        // group gives to a non-member.
        ASSERT_EQ(member_local_ban(PUBLIC, 1, BOB, "Bob"), 1);
        tpl_clear();
    }
    // The current user, the template values, the output buffer and the caches are globals that
    // outlive the fixture object. Without this reset the next test in the process would begin with
    // the last user and stale values.
    void TearDown() override {
        cur_inf = nullptr;
        cur_hid = cur_uid = 0;
        tpl_clear();
        hclear();
        member_cache_free();
        gindex_free_all();
        UgroupUsersTest::TearDown();
    }
    // The part of a title before its first space is the NNTP name, so the titles passed by SetUp,
    // which begin with a space, have an empty one.
    static void make_group(int gid, std::initializer_list<int> flags, const char* title, int discussion = 1) {
        gdat g{};
        g.hid = 1;
        g.gid = gid;
        gdat_set_flag(&g, GF_GROUP, discussion);
        gdat_set_flag(&g, GF_NNTPNAME, 1);
        for (int f : flags) gdat_set_flag(&g, f, 1);
        nsprintf(g.title, sizeof g.title - 1, "%s", title);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    // group_check2 takes no user argument, so a test chooses whose rights are checked by setting
    // these globals first.
    static void as(int uid) {
        cur_hid = 1;
        cur_uid = uid;
        cur_inf = uinfo_find(1, uid, 0);
    }
    // msg is read only after a refusal, when group_check2 has filled it. The noun passed in ends
    // up inside the message, as in "That discussion has been deleted".
    static std::string check(int gid, int chat) {
        char msg[GROUP_TEXT_SIZE];
        return group_check2(gid, chat ? "chat room" : "discussion", msg, chat) ? "ok" : msg;
    }
};

TEST_F(GroupCheckTest, EntryCheckRefusesInItsOrder) {
    as(ALICE);
    EXPECT_EQ(check(PUBLIC, 0), "ok");
    EXPECT_EQ(check(99, 0), "That discussion has been deleted"); // no such group here
    EXPECT_EQ(check(GONE, 0), "That discussion has been deleted");
    EXPECT_EQ(check(PRIVATE, 0), "You aren't allowed to enter that discussion");
    as(BOB);
    EXPECT_EQ(check(PUBLIC, 0), "You've been banned from that discussion");
    EXPECT_EQ(check(PRIVATE, 0), "You aren't allowed to enter that discussion");
    as(ADMIN);
    EXPECT_EQ(check(PRIVATE, 0), "ok");

    // The feature right comes first, even for a group that is gone.
    as(ALICE);
    ini_set_by_name("use_chat_rooms", "false");
    ini_apply();
    EXPECT_EQ(check(GONE, 1), "You are not allowed to use chat rooms");
    EXPECT_EQ(check(ROOM, 1), "You are not allowed to use chat rooms");
    // Group 99 was reported as deleted further up; with discussions switched off the same number
    // gets the feature refusal instead.
    ini_set_by_name("use_discussions", "false");
    ini_apply();
    EXPECT_EQ(check(99, 0), "You are not allowed to use discussion groups");

    // disc_check answers the refusal itself.
    hclear();
    EXPECT_EQ(disc_check(99), 0);
    EXPECT_NE(std::string(cmd_get_hbuf()).find("You are not allowed to use discussion groups"), std::string::npos)
        << cmd_get_hbuf();
}

TEST_F(GroupCheckTest, RightsValuesAndNames) {
    as(ALICE);
    member_settings(PUBLIC);
    EXPECT_STREQ(tpl_get("can_read"), "true");
    // A right that is denied is an empty value, not the word "false".
    EXPECT_STREQ(tpl_get("can_mod"), "");
    // Alice may not enter PRIVATE, so these values come from the second argument and not from her
    // own rights. can_mod was empty a moment ago, which shows that the call replaces it.
    member_settings_do(PRIVATE, 1);
    for (const char* n : {"can_mod", "can_moderate", "can_add", "can_read", "can_post"}) EXPECT_STREQ(tpl_get(n), "true") << n;
    EXPECT_STREQ(tpl_get("member_send_email"), "checked");

    gdat* g = group_getrec(1, PUBLIC);
    ASSERT_NE(g, nullptr);
    nsprintf(g->title, sizeof g->title - 1, "%s", "garden.club Garden Club");
    ASSERT_EQ(group_setrec(g), 1);
    tpl_set_group_name(1, PUBLIC);
    EXPECT_STREQ(tpl_get("group_title"), "garden.club Garden Club");
    EXPECT_STREQ(tpl_get("group_name"), "Garden Club");
    EXPECT_STREQ(tpl_get("group_nntp_name"), "garden.club");
    EXPECT_STREQ(tpl_get("group_name_and_nntp_name"), "Garden Club (garden.club)");
    EXPECT_STREQ(tpl_get("forum_ref"), "/forums/garden.club");
    ini_set_by_name("show_nntp_names", "false");
    ini_apply();
    // The name values are computed when this is called, so the changed setting needs a second
    // call. It drops the NNTP name from the combined value only.
    tpl_set_group_name(1, PUBLIC);
    EXPECT_STREQ(tpl_get("group_name_and_nntp_name"), "Garden Club");
    EXPECT_STREQ(tpl_get("group_nntp_name"), "garden.club");

    gdat none{};
    EXPECT_STREQ(group_last_post(&none), "Unknown");
    char ref[GROUP_TEXT_SIZE];
    // The token differs between runs, so the match stops at "tok=". A missing group gets the link
    // form of a discussion.
    EXPECT_NE(std::string(cmd_group_ref(ref, 1, ROOM)).find("?cmd=chat_list&gid=13&hid=1&tok="), std::string::npos)
        << ref;
    EXPECT_NE(std::string(cmd_group_ref(ref, 1, 99)).find("?cmd=group_items&gid=99&hid=1&tok="), std::string::npos)
        << ref;
}

TEST_F(GroupCheckTest, DeletingAnAttachedFile) {
    ifile f{};
    f.fid = 1;
    f.item = 1;
    f.from_hid = 1, f.from_uid = ALICE;
    f.to_hid = 1, f.to_uid = BOB;
    EXPECT_EQ(user_can_delete_ifile(PUBLIC, nullptr, 1, ADMIN), 0);
    EXPECT_EQ(user_can_delete_ifile(PUBLIC, &f, 1, ALICE), 1); // sender
    // Bob is banned from PUBLIC, yet being the addressee is enough; once the to fields are zeroed
    // below, the same call refuses him.
    EXPECT_EQ(user_can_delete_ifile(PUBLIC, &f, 1, BOB), 1);   // addressee
    EXPECT_EQ(user_can_delete_ifile(PUBLIC, &f, 1, 4), 0);     // a reader
    EXPECT_EQ(user_can_delete_ifile(PUBLIC, &f, 1, ADMIN), 1); // may modify the group
    f.to_hid = f.to_uid = 0;
    EXPECT_EQ(user_can_delete_ifile(PUBLIC, &f, 1, BOB), 0);
    EXPECT_EQ(user_can_delete_file(PUBLIC, 5, 1, ADMIN), 0); // no such file
}

} // namespace
