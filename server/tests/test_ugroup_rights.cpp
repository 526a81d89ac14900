// What a member may do in a user group, and membership changes keeping the
// member list, the member's own list of user groups and his communicate_with
// list in step; members of another server are told through the host queue,
// here a real second server.
#include "friends.h"
#include "host_fixture.h"
#include "lib.h"
#include "server_cli.h"
#include "ugroup.h"
#include "ugroup_make.h"
#include "ugroup_rights.h"
#include "user.h"
#include "user_list.h"
#include "user_restrict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The UGROUP_ and UMEMBER_ constants used here are bit numbers, not masks, so they go through this
// before being combined. b(8), for instance, is 256.
constexpr int b(int n) { return 1 << n; }

// Each row sets the group's, the member's and the default entry's flags and gives the eight
// answers as a string of 0 and 1. Bit 8 makes a member an administrator: in a private group it
// opens viewing, changing and the defaults, but not the member list, which needs bit 4. It also
// overrides bit 6, so an administrator cannot remove himself.
TEST(UgroupRights, Matrix) {
    // Results in order: view, view_members, remove_self, change_own_receive,
    // change_members, change_ugroup, view_defaults, change_defaults.
    struct Case {
        int gflags;
        int mflags; // -1: the asking user is no member
        int dflags; // the default entry's
        const char* want;
    } cases[] = {
        {0, -1, b(4), "00000000"},                      // private, non-member
        {0, b(1) | b(4), 0, "01000000"},                // private, plain member sees nothing of the group
        {0, b(8), 0, "10001111"},                       // private, administering member
        {b(0), -1, b(4), "00000000"},                   // public, not findable
        {b(0), 0, 0, "10000000"},                       // public, any member
        {b(0) | b(1), -1, b(4), "11000000"},            // findable: default entry's can_view_members
        {b(0) | b(1), -1, 0, "10000000"},
        {b(1), -1, b(4), "01000000"},                   // findable yet private
        {b(0), b(6), 0, "10100000"},                    // may remove himself
        {b(0), b(6) | b(8), 0, "10001111"},             // not while he administers it
        {b(0), b(5), 0, "10010000"},
    };
    for (const Case& c : cases) {
        ugroup g{};
        g.flags = c.gflags;
        umember def{};
        def.hid = host_id();
        def.flags = c.dflags;
        umember m{};
        m.hid = 1;
        m.uid = 5;
        m.flags = c.mflags;
        // A null member stands for someone outside the group, whose rights then come from the
        // group's flags and the default entry.
        const umember* mp = c.mflags < 0 ? nullptr : &m;
        std::string got;
        // The order must match the order of digits in want. Only the member-list check takes the
        // default entry, since its bit 4 answers for non-members of a group that can be found.
        for (int r : {umember_can_view(&g, mp), umember_can_view_members(&g, mp, &def), umember_can_remove_self(&g, mp),
                      umember_can_change_own_receive(&g, mp), umember_can_change_members(&g, mp),
                      umember_can_change_ugroup(&g, mp), umember_can_view_defaults(&g, mp),
                      umember_can_change_defaults(&g, mp)})
            got += r ? '1' : '0';
        EXPECT_EQ(got, c.want) << "group " << c.gflags << " member " << c.mflags;
        EXPECT_EQ(ugroup_is_private(&g), !(c.gflags & 1));
        // Bit 1 of the group answers both questions: whoever can find a group can also add himself
        // to it.
        EXPECT_EQ(ugroup_others_can_find(&g), (c.gflags >> 1) & 1);
        EXPECT_EQ(ugroup_others_can_add_themself(&g), (c.gflags >> 1) & 1);
    }
}

// Gives each test two groups, team and the restricted desk, and helpers that change or read one of
// the places where a membership is kept: the group's member list, the user's communicate_with list
// and his own list of groups.
class Members : public UgroupUsersTest {
protected:
    // The creation order matters: team gets id 1 and desk id 2, and the tests expect the text "2,"
    // in communicate_with lists.
    void SetUp() override {
        UgroupUsersTest::SetUp();
        team = make("team", 0);
        desk = make("desk", b(UGROUP_RESTRICTED_COMMUNICATION));
    }
    int team = 0, desk = 0;
    // A group of admin's with these flags besides public.
    static int make(const char* name, int flags) {
        ugroup* g = ugroup_create(1, name, 1);
        if (!g) return 0;
        // The flags are added to a copy, so what ugroup_create set stays, and ugroup_set then
        // stores the whole record. The return value is the new id, or 0 when the group could not
        // be created.
        ugroup copy = *g;
        copy.flags |= flags;
        EXPECT_EQ(ugroup_set(&copy), 1);
        return copy.ugid;
    }
    // Replaces all flags, unlike make, so b(0) has to be passed again to keep a group public. A
    // failed ASSERT here ends only this helper and not the calling test.
    static void set_flags(int ugid, int flags) {
        ugroup g;
        ASSERT_TRUE(ugroup_get(ugid, &g));
        g.flags = flags;
        ASSERT_EQ(ugroup_set(&g), 1);
    }
    // Changes member uid of group ugid to flags and saves the list, as an edit does.
    static int set_member(int ugid, int uid, int flags, int keep = 0) {
        umember* list = ugroup_members_get(ugid);
        const int changed = umembers_set(ugid, &list, 1, uid, uinfo_display(uinfo_find(1, uid, 0)), flags, keep);
        // Clears the changed mark before the save so that it does not end up in the file's flags.
        umembers_clear_changed(list);
        EXPECT_EQ(umembers_save(ugid, list), 1);
        umember_list_free(list);
        return changed;
    }
    // Reads the saved list, so it sees only what has reached the file. -1 means that the user is
    // not in it.
    static int flags_of(int ugid, int uid) {
        umember* list = ugroup_members_get(ugid);
        const umember* m = umember_find(list, 1, uid, "");
        const int f = m ? m->flags : -1;
        umember_list_free(list);
        return f;
    }
    static std::string restricted(int uid) { return uinfo_gets(uinfo_find(1, uid, 0), field_communicate_with); }
    // The found entry belongs to the caller, so its flags are taken before it is freed. -1 means
    // that the group is not in the user's own list.
    static int own_flags(int uid, int ugid) {
        user_list* e = user_ugroup_find(uid, 1, ugid);
        const int f = e ? e->flags : -1;
        if (e) user_friend_free_one(e);
        return f;
    }
    std::string members_txt(int ugid) { return ktest::read_file(ugroup_members_file(ugid)); }
};

TEST_F(Members, ReceivingInARestrictedGroupListsItForTheMember) {
    ASSERT_EQ(desk, 2);
    EXPECT_EQ(set_member(desk, 3, b(0) | b(1)), 1);
    EXPECT_EQ(restricted(3), "2,");
    // Looks in the file as well, which shows that the change was saved and not only made in
    // memory.
    EXPECT_TRUE(has(ktest::read_file(dir.file("users.dat")), "31:2,|"));
    EXPECT_EQ(flags_of(desk, 3), b(0) | b(1));
    // User 3 now has a restricted list and user 2 is not in desk, so the two are kept apart in
    // both directions.
    EXPECT_EQ(user_can_communicate_with(3, 2), 0);
    EXPECT_EQ(user_can_communicate_with(2, 3), 0);
    EXPECT_EQ(user_can_communicate_with(1, 3), 1);
    EXPECT_EQ(set_member(desk, 3, b(0) | b(1)), 0) << "the same flags change nothing";
    // The stored flags are 3 and the request is 2, but keep=1 holds bit 0 at its stored value, so
    // the result is 3 again. The same request without keep, further down, does switch receiving
    // off.
    EXPECT_EQ(set_member(desk, 3, b(1), 1), 0) << "kept flags count as unchanged";
    EXPECT_EQ(restricted(3), "2,");
    EXPECT_EQ(set_member(desk, 3, b(1)), 1);
    EXPECT_EQ(restricted(3), "") << "no longer receiving";
    EXPECT_EQ(set_member(team, 3, b(0)), 1);
    EXPECT_EQ(restricted(3), "") << "team does not restrict";
}

TEST_F(Members, JoiningTakesTheDefaultEntryAndOnlyCanSeeAndReceiveFromTheRequest) {
    // Bit 1 lets non-members add themselves; without it the unforced requests below would be
    // refused, as the one for desk is.
    set_flags(team, b(0) | b(1));
    int out = 0;
    char name[200];
    struct Case {
        int uid, request, force;
        int want_result, want_flags;
    } cases[] = {
        // default entry receives alone: can_see, can_remove_self and can_change_receive; receive from the request
        {2, b(1) | b(2), 0, 1, b(1) | b(5) | b(6)},
        {2, b(0) | b(1), 0, 1, b(0) | b(1) | b(5) | b(6)}, // switches receiving on himself
    };
    for (const Case& c : cases) {
        // The first request asks for bits 1 and 2. Bit 1 is granted, bit 2 is dropped, and bits 5
        // and 6 are added, which gives 98. The second asks for bits 0 and 1 and gives 99.
        EXPECT_EQ(ugroup_member_set2(1, team, "alice", 1, c.uid, c.request, &out, name, c.force), c.want_result);
        EXPECT_EQ(out, c.want_flags);
        EXPECT_EQ(flags_of(team, c.uid), c.want_flags);
        EXPECT_STREQ(name, "team");
    }
    // desk does not let non-members add themselves: refused, the file untouched; forced, he joins as personal.
    const std::string before = members_txt(desk);
    EXPECT_EQ(ugroup_member_set(1, desk, "bob", 1, 3, b(0) | b(1)), 0);
    EXPECT_EQ(members_txt(desk), before);
    EXPECT_EQ(ugroup_member_set2(1, desk, "admin2", 1, 4, b(1), &out, name, 1), 1);
    EXPECT_EQ(out, b(1) | b(5) | b(6) | b(12));
    EXPECT_EQ(ugroup_member_set(1, 99, "bob", 1, 3, 0), 0) << "no such group";
}

TEST_F(Members, ReceiversBecomeFriendsOfEachOtherOnlyWithAddFriends) {
    set_member(team, 2, b(0));
    set_member(team, 3, b(0));
    EXPECT_EQ(user_is_friend(2, 1, 3, "bob"), 0);
    // Setting the flag pairs nobody by itself. When user 4 starts to receive he is paired with the
    // receivers already there, while 2 and 3 stay strangers until ugroup_do_all_friends goes
    // through the whole list.
    set_flags(team, b(0) | b(UGROUP_ADD_FRIENDS));
    set_member(team, 4, b(0));
    for (int x : {2, 3}) {
        EXPECT_EQ(user_is_friend(x, 1, 4, "carol"), 1) << x;
        EXPECT_EQ(user_is_friend(4, 1, x, ""), 1) << x;
    }
    EXPECT_EQ(user_is_friend(2, 1, 3, "bob"), 0);
    umember* list = ugroup_members_get(team);
    ugroup_do_all_friends(team, list);
    umember_list_free(list);
    EXPECT_EQ(user_is_friend(2, 1, 3, "bob"), 1);
    EXPECT_EQ(user_is_friend(3, 1, 2, "alice"), 1);
    // Switching off keeps the friends made.
    set_flags(team, b(0));
    set_member(team, 4, 0);
    EXPECT_EQ(user_is_friend(2, 1, 4, "carol"), 1);
}

// The last argument is 1 when the change comes from another server. The entry the user already has
// decides the outcome, so the order of the calls matters.
TEST_F(Members, OwnListFollowsTheFlagsAndAnotherServerCannotTurnOnCanSeeOrPersonal) {
    EXPECT_EQ(umembers_sub_set(1, team, "team", 1, 3, b(1) | b(12), 0), 1);
    EXPECT_EQ(own_flags(3, team), b(1) | b(12));
    // Receiving alone does not keep a group in the own list, so the entry made above goes away and
    // the next call starts without one.
    umembers_sub_set(1, team, "team", 1, 3, b(0), 0);
    EXPECT_EQ(own_flags(3, team), -1) << "neither can_see nor can_find";
    // There is no entry to compare with, so bits 1 and 12 are taken out and only bit 2 remains.
    umembers_sub_set(1, team, "team", 1, 3, b(2) | b(1) | b(12), 1);
    EXPECT_EQ(own_flags(3, team), b(2));
    // A local change puts bits 1 and 12 in place first; the same bits from the other server are
    // then accepted.
    umembers_sub_set(1, team, "team", 1, 3, b(2) | b(1) | b(12), 0);
    umembers_sub_set(1, team, "team", 1, 3, b(2) | b(1) | b(12) | b(0), 1);
    EXPECT_EQ(own_flags(3, team), b(0) | b(1) | b(2) | b(12)) << "kept where the entry had them";
    // Bit 11 marks the membership as deleted and outweighs bit 2, which alone would keep the
    // entry.
    umembers_sub_set(1, team, "team", 1, 3, b(2) | b(11), 0);
    EXPECT_EQ(own_flags(3, team), -1) << "deleted";
}

TEST_F(Members, AdministratorSwitchesReceiving) {
    ugroup_set_receive_flag(desk, 1, 3, "bob", 1);
    EXPECT_EQ(flags_of(desk, 3) & b(0), b(0)) << "added with the default flags";
    EXPECT_EQ(restricted(3), "2,");
    ugroup_set_receive_flag(desk, 1, 3, "bob", 0);
    // For a user outside the list flags_of gives -1, whose bit 0 is set. A zero here thus also
    // shows that bob stays a member after receiving is switched off.
    EXPECT_EQ(flags_of(desk, 3) & b(0), 0);
    EXPECT_EQ(restricted(3), "");
}

TEST_F(Members, DeletingAGroupClearsEveryPlaceThatNamesIt) {
    for (int uid : {2, 3}) {
        set_member(desk, uid, b(0) | b(1));
        // Fills the user's own list, so that member list, communicate_with and own list all name
        // desk before it is deleted.
        umembers_sub_set(1, desk, "desk", 1, uid, b(0) | b(1), 0);
    }
    ASSERT_EQ(restricted(2), "2,");
    ugroup_delete(desk);
    ugroup g;
    EXPECT_FALSE(ugroup_get(desk, &g));
    EXPECT_FALSE(ktest::file_exists(ugroup_members_file(desk)));
    for (int uid : {2, 3}) {
        EXPECT_EQ(restricted(uid), "") << uid;
        EXPECT_EQ(own_flags(uid, desk), -1) << uid;
    }
    EXPECT_TRUE(ugroup_get(team, &g)) << "the other group stays";
}

TEST_F(Members, RemovingDeletedEntriesTakesThemOffRestrictedLists) {
    for (int uid : {2, 3}) set_member(desk, uid, b(0));
    umember* list = ugroup_members_get(desk);
    for (umember* m = list; m; m = m->next)
        if (m->uid == 2) m->flags |= b(UMEMBER_DELETED);
    // The list goes in by address because its head may be among the removed entries. The marks
    // were set only in memory, and nothing is saved in this test.
    umembers_remove_deleted(desk, &list, 1);
    EXPECT_EQ(umember_find(list, 1, 2, ""), nullptr);
    EXPECT_NE(umember_find(list, 1, 3, ""), nullptr);
    umember_list_free(list);
    EXPECT_EQ(restricted(2), "");
    EXPECT_EQ(restricted(3), "2,");
}

TEST_F(Members, JoinListTakesIdsAfterADashAndSkipsWordsAndZero) {
    // Team and desk have ids 1 and 2, so eleven more groups bring the highest id to 13.
    while (make("g", 0) < 13) {
    }
    // Ids 12 and 13 are joined, "word" and 0 are passed over, and 77 names no group.
    ugroups_join_list(uinfo_find(1, 3, 0), "ext-12,13,word,0,77", 0);
    EXPECT_NE(flags_of(12, 3), -1);
    EXPECT_NE(flags_of(13, 3), -1);
    EXPECT_EQ(flags_of(11, 3), -1);
    // Both sides of a membership must carry the same flags after joining.
    EXPECT_EQ(own_flags(3, 12), flags_of(12, 3));
    EXPECT_NE(own_flags(3, 13), -1);
    // Already listed: left alone unless forced.
    set_member(12, 3, b(3));
    ugroups_join_list(uinfo_find(1, 3, 0), "12", 0);
    EXPECT_EQ(flags_of(12, 3), b(3));
    ugroups_join_list(uinfo_find(1, 3, 0), "12", 1);
    EXPECT_NE(flags_of(12, 3), b(3));

    // This takes the user out of the groups' member lists. His own list still has entries
    // afterwards, and the change of host id below works on those.
    ASSERT_EQ(ugroup_del_all_ugroups_of_user(3), 1);
    EXPECT_EQ(flags_of(12, 3), -1);
    EXPECT_EQ(flags_of(13, 3), -1);
    user_ugroups_change_hid(3, 1, 7);
    user_list* own = user_ugroups_read(3);
    ASSERT_NE(own, nullptr);
    for (user_list* e = own; e; e = e->next) EXPECT_EQ(e->hid, 7);
    user_friends_free(own);
}

TEST_F(Members, DeletedUserLeavesEveryGroup) {
    const int g1 = make("one", 0), g2 = make("two", 0);
    // The joined text is a temporary that lives until the whole call has ended, so its c_str()
    // stays valid while the list is read.
    ugroups_join_list(uinfo_find(1, 3, 0), std::to_string(g1).append(",").append(std::to_string(g2)).c_str(), 0);
    ASSERT_NE(flags_of(g1, 3), -1);
    ASSERT_EQ(user_del(1, 3), 1);
    EXPECT_EQ(flags_of(g1, 3), -1);
    EXPECT_EQ(flags_of(g2, 3), -1);
    EXPECT_NE(flags_of(g1, 1), -1); // the creator stays
}

// This process as server A (host 1); B a real server whose carol is a member of A's "team".
class Remote : public hosttest::HostNet {
protected:
    // No queue exists for host 2 until something has been queued for it, so a null index counts as
    // 0.
    static int queued() {
        const host_tell_queue* q = host_must_tell_get_index(2, 0);
        return q ? q->count : 0;
    }
};

TEST_F(Remote, MemberOfAnotherServerIsToldThroughTheQueueAlsoWhenItWasDown) {
    ktest::ServerRun srv;
    // B runs once only to get its users and a port, then stops. A keeps that port as the address,
    // so its first attempts reach nobody.
    ASSERT_TRUE(hosttest::start_host(srv, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n")) << srv.proc.out();
    for (const char* u : {"bob", "carol"}) ASSERT_EQ(servercli::kestrum(srv, {"-set_user", u, "pw1"}).status, 0);
    srv.stop();
    host_at(2, srv.port);
    // B is down: the command waits in A's queue, its values form-encoded.
    const std::string name = "team & co=1";
    // Success here means that the command was taken into the queue, not that B has carried it out.
    EXPECT_EQ(umembers_sub_set(1, 5, name.c_str(), 2, 2, b(0) | b(1) | b(2), 0), 1);
    // Waits until the attempt to send is over. The count checked next shows that the failed
    // command was kept.
    pump_until([&] { return host_must_tell_get_index(2, 0)->head->request_id == 0; });
    ASSERT_EQ(queued(), 1);
    EXPECT_STREQ(host_must_tell_get_index(2, 0)->head->cmd, "umember_sub_set");
    EXPECT_TRUE(has(host_must_tell_get_index(2, 0)->head->data, "uid=2&ugid=5&flags=7&name=team+%26+co%3D1"))
        << host_must_tell_get_index(2, 0)->head->data;
    // A user of ours changing his membership in a group of B's goes the same way.
    EXPECT_EQ(ugroup_member_set(2, 9, "Bob & Co", 1, 3, b(0) | b(1)), 1);
    pump_until([&] { return host_must_tell_get_index(2, 0)->head->request_id == 0; });
    ASSERT_EQ(queued(), 2);
    EXPECT_STREQ(host_must_tell_get_index(2, 0)->tail->cmd, "ugroup_member_set");
    EXPECT_STREQ(host_must_tell_get_index(2, 0)->tail->data, "uid=3&ugid=9&flags=3&name=Bob+%26+Co");

    ASSERT_TRUE(srv.start("hid 2\n")) << srv.proc.out();
    // The restarted server may listen on another port, so the address is set again before the
    // retry.
    host_at(2, srv.port);
    hosts_must_tell_retry();
    ASSERT_TRUE(pump_until([&] { return queued() == 0; }, 1000)) << "left " << queued() << "\n" << srv.proc.out();
    // The sent flags are 7; without bit 1 they become 5, the third field of the line. The name is
    // back to plain text, which shows that B decoded the form encoding.
    const std::string own = ktest::read_file(srv.dir.file("users/u0/2/ugroups.dat"));
    // B keeps can_see off: carol's entry did not have it. B has no group 9: answered all the same.
    EXPECT_EQ(own, "100\n1|5|5|0|0|" + name + "\n");
}

} // namespace
