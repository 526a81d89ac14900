// Member records of a group: members.dat and its older layouts, the rights
// that follow from a record and the group, the sliding mark windows, and the
// default membership sent between servers.
#include "client_post.h"
#include "dfile.h"
#include "group.h"
#include "host_fixture.h"
#include "item.h"
#include "member.h"
#include "member_records.h"
#include "timer.h"
#include "ugroup_make.h"
#include "vars.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A clock that stands still, so that last_active can be compared for equality with the time a mark
// was stamped with.
int64_t fixed_now() { return 1700000000; }

using memtest::records_of;

// UGID is the id of a user group and not of a group, and it has nothing to do with article 7,
// which several tests mark.
enum { PUBLIC = 10, PRIVATE = 11, UGROUP = 12, DEFAULTPOST = 13, UGID = 7 };
enum { ADMIN = 1, ALICE = 2, BOB = 3, CAROL = 4, ERIN = 5 };

// admin (the administrator), alice, bob, carol and erin of host 1, and four
// groups of this server: public, private, limited to user group 7 (alice and
// erin receive it), and public with default posting.
class MemberTest : public UgroupUsersTest {
protected:
    // The base set-up runs first. Erin is saved after it, so the user hash is dropped and loaded
    // again before uinfo_find is asked for her. The groups come last, because one of them refers
    // to the user group made just before.
    void SetUp() override {
        UgroupUsersTest::SetUp();
        time_set_system_clock_hook(fixed_now);
        save_test_user(ERIN, "erin", "Erin");
        uinfo_hash_free();
        ASSERT_EQ(uinfo_hash_load(), 1);
        // With f_root cleared, what these four may do follows from the group and their records.
        // ADMIN is left out of the loop and becomes the first administrator in the next line.
        for (int uid : {ALICE, BOB, CAROL, ERIN}) uinfo_setf(uinfo_find(1, uid, 0), f_root, 0);
        vars[VAR_FIRST_ADMIN_UID] = ADMIN;
        ASSERT_TRUE(ugtest::make_group(UGID, "readers", 0, ADMIN,
                                       {{1, ALICE, ugtest::RECEIVE, "alice"}, {1, ERIN, ugtest::RECEIVE, "erin"}}));
        make_group(PUBLIC, {});
        make_group(PRIVATE, {GF_PRIVATE});
        make_group(UGROUP, {}, UGID);
        make_group(DEFAULTPOST, {GF_DEFAULTPOST});
    }
    // The caches outlive a test, and the next one makes groups with the same ids again, so they
    // are emptied here before the base class tears down. The null hook gives the real clock back.
    void TearDown() override {
        member_cache_free();
        item_close();
        idx_close();
        idx_cache_free_all();
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        UgroupUsersTest::TearDown();
    }
    // Adds a group with GF_GROUP set on top of the given flags; ugroup 0 ties it to no user group.
    // It returns void because ASSERT_EQ can leave only a void function.
    static void make_group(int gid, std::initializer_list<int> flags, int ugroup = 0) {
        gdat g{};
        g.hid = 1;
        g.gid = gid;
        g.max = 40;
        g.ugroup = ugroup;
        gdat_set_flag(&g, GF_GROUP, 1);
        for (int f : flags) gdat_set_flag(&g, f, 1);
        nsprintf(g.title, sizeof g.title - 1, " group %d", gid);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    std::string members_file(int gid) { return ktest::read_file(file_members(gid)); }
    // Writes past the member cache, so the cache has to be dropped by member_cache_free, or by an
    // earlier call of stored, before a lookup can be expected to see the new file.
    static bool put_members(int gid, const std::string& data) {
        lib_mkdir(file_members(gid));
        return ktest::write_file(file_members(gid), data);
    }
    // The records of a group as the file holds them, read afresh.
    std::vector<member> stored(int gid) {
        // Dropping the cache also means that member_get_ calls made after this one are answered
        // from the file and not from memory.
        member_cache_free();
        return records_of(members_file(gid));
    }
};

// Gives the same two users a record in all four groups, then compares reading and posting for each
// pair with a table. Users without a record are in the table too, as the group alone decides for
// them.
TEST_F(MemberTest, RightsFollowTheRecordAndTheGroup) {
    for (int gid : {PUBLIC, PRIVATE, UGROUP, DEFAULTPOST}) {
        // Of the nine switches after the address, the fifth is can_post and the only one set here.
        // The call returns 1 when it changed the file.
        ASSERT_EQ(member_local(gid, 1, ALICE, "Alice", "a@x.org", 0, 0, 0, 0, 1, 0, 0, 0, 0), 1);
        ASSERT_EQ(member_local_ban(gid, 1, BOB, "Bob"), 1);
    }
    // carol has a record in the limited group, but does not receive its user group
    ASSERT_EQ(member_local(UGROUP, 1, CAROL, "Carol", "", 0, 0, 0, 0, 1, 0, 0, 0, 0), 1);
    // The columns are the expected answers for reading and posting. In the limited group erin
    // reads without a record because she receives user group 7, but posting needs a record (1, 0);
    // carol has a record with can_post and gets 0, 0, since she does not receive it. Group 99 does
    // not exist: nobody reads it, yet the posting check still answers 1 for the administrator.
    struct {
        int gid, uid, read, post;
    } rows[] = {
        {PUBLIC, ALICE, 1, 1},      {PUBLIC, BOB, 0, 0},      {PUBLIC, CAROL, 1, 0},      {PUBLIC, ADMIN, 1, 1},
        {PRIVATE, ALICE, 1, 1},     {PRIVATE, BOB, 0, 0},     {PRIVATE, CAROL, 0, 0},     {PRIVATE, ADMIN, 1, 1},
        {UGROUP, ALICE, 1, 1},      {UGROUP, BOB, 0, 0},      {UGROUP, CAROL, 0, 0},      {UGROUP, ERIN, 1, 0},
        {UGROUP, ADMIN, 1, 1},      {DEFAULTPOST, ALICE, 1, 1}, {DEFAULTPOST, BOB, 0, 0}, {DEFAULTPOST, CAROL, 1, 1},
        {DEFAULTPOST, ADMIN, 1, 1}, {99, ALICE, 0, 0},        {99, ADMIN, 0, 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(member_can_read(r.gid, 1, r.uid), r.read) << "group " << r.gid << " user " << r.uid;
        EXPECT_EQ(member_can_post(r.gid, 1, r.uid), r.post) << "group " << r.gid << " user " << r.uid;
    }
    // A user of another host holds no server-wide right, whatever his id.
    EXPECT_EQ(member_can_read(PRIVATE, 2, ADMIN), 0);
    // A ban does not bind the administrator; the manager switches are the record's.
    ASSERT_EQ(member_local_ban(PUBLIC, 1, ADMIN, "Admin"), 1);
    // The ban call above returned 1, so his record was written; the exemption is made when the
    // record is asked about, not when it is stored.
    EXPECT_EQ(member_is_banned(PUBLIC, 1, ADMIN), 0);
    EXPECT_EQ(member_can_read(PUBLIC, 1, ADMIN), 1);
    EXPECT_EQ(member_is_banned(PUBLIC, 1, BOB), 1);
    // The sixth switch gives can_add, the seventh can_mod and the ninth can_moderate, while the
    // first asks for mail. The seventh is 0 here, which is why member_can_mod is expected to
    // refuse although the moderator switch is on.
    ASSERT_EQ(member_local(PUBLIC, 1, CAROL, "Carol", "", 1, 1, 1, 0, 0, 1, 0, 0, 1), 1);
    EXPECT_EQ(member_can_moderate(PUBLIC, 1, CAROL), 1);
    EXPECT_EQ(member_can_add(PUBLIC, 1, CAROL), 1);
    EXPECT_EQ(member_can_mod(PUBLIC, 1, CAROL), 0);
    EXPECT_EQ(member_sendmail(PUBLIC, 1, CAROL), 1);
    EXPECT_EQ(member_can_moderate(PUBLIC, 1, ALICE), 0);
    // The same switches with the eighth set as well: it overrides the others, so moderating and
    // mail both go although their own switches are still 1.
    ASSERT_EQ(member_local(PUBLIC, 1, CAROL, "Carol", "", 1, 1, 1, 0, 0, 1, 0, 1, 1), 1);
    EXPECT_EQ(member_can_moderate(PUBLIC, 1, CAROL), 0);
    EXPECT_EQ(member_sendmail(PUBLIC, 1, CAROL), 0);
}

// The right to delete comes from three sources, tried in turn on article 3: having written it,
// being the administrator, and the moderator switch of a record. A ban takes the poster's own
// right away.
TEST_F(MemberTest, PosterAndModeratorsMayDeleteAnArticle) {
    idx r{};
    r.version = IDX_REC_VERSION;
    r.item = 3;
    r.size = 60;
    r.from_hid = 1;
    r.from_uid = CAROL;
    // The article has to be in the group's index, as member_can_del_item gets just its number and
    // must find the poster there. Carol has no member record at this point.
    ASSERT_EQ(idx_write_item(PUBLIC, &r), 1);
    EXPECT_EQ(member_can_del_item(PUBLIC, 3, 1, CAROL, 0), 1);
    EXPECT_EQ(member_can_del_item(PUBLIC, 3, 1, ALICE, 0), 0);
    EXPECT_EQ(member_can_del_item(PUBLIC, 3, 2, CAROL, 0), 0); // the same id on another host
    EXPECT_EQ(member_can_del_item(PUBLIC, 3, 1, ADMIN, 0), 1);
    // Alice was refused a few lines above; the ninth switch is what changes the answer to 1.
    ASSERT_EQ(member_local(PUBLIC, 1, ALICE, "Alice", "", 0, 0, 0, 0, 1, 0, 0, 0, 1), 1);
    EXPECT_EQ(member_can_del_item(PUBLIC, 3, 1, ALICE, 0), 1);
    ASSERT_EQ(member_local_ban(PUBLIC, 1, CAROL, "Carol"), 1);
    EXPECT_EQ(member_can_del_item(PUBLIC, 3, 1, CAROL, 0), 0);
}

// Bob may read neither the private group nor the limited one, so no call may leave a record behind
// that would later count as a membership.
TEST_F(MemberTest, MarkingAPrivateGroupWithoutTheRightMakesNoRecord) {
    EXPECT_EQ(member_set_watching(PRIVATE, 1, BOB, 7, 1), 0);
    EXPECT_EQ(member_set_read(PRIVATE, 1, BOB, 7, 1), 0);
    EXPECT_EQ(member_set_rating(PRIVATE, 1, BOB, 7, 4), 0);
    EXPECT_EQ(member_set_min_rating(PRIVATE, 1, BOB, 3), 0);
    member_local_default(PRIVATE, 1, BOB, "Bob", "b@x.org", 1, 0, 0, 0, 0);
    member_local_default(UGROUP, 1, BOB, "Bob", "b@x.org", 1, 0, 0, 0, 0);
    // Four bytes are the version word alone: the file was created, but no record was appended by
    // any of the six calls.
    EXPECT_EQ(members_file(PRIVATE).size(), 4u);
    EXPECT_EQ(members_file(UGROUP).size(), 4u);
    EXPECT_EQ(member_can_read(PRIVATE, 1, BOB), 0);
    EXPECT_EQ(member_can_post(PRIVATE, 1, BOB), 0);
    EXPECT_EQ(member_get_watching(PRIVATE, 1, BOB, 7), 0);
}

TEST_F(MemberTest, TemporaryRecordOfAReaderNeverOpensAPrivateGroup) {
    // Carol may read the public group without a record, so the mark needs a place to live and a
    // temporary record is made for her. It is subscribed but not added by anyone.
    EXPECT_EQ(member_set_watching(PUBLIC, 1, CAROL, 7, 1), 1);
    std::vector<member> recs = stored(PUBLIC);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].temp, 1);
    EXPECT_EQ(recs[0].subscribed, 1);
    EXPECT_EQ(recs[0].added, 0);
    EXPECT_EQ(recs[0].last_active, fixed_now());
    // One sum covers the three notice switches: marking an article must not sign a reader up for
    // mail or messages.
    EXPECT_EQ(recs[0].sendmail + recs[0].send_im + recs[0].auto_open, 0);
    EXPECT_EQ(member_get_watching(PUBLIC, 1, CAROL, 7), 1);
    // The same record in a private group's file, as an older server wrote it.
    recs[0].can_post = 1;
    // Builds a file of the current layout by hand: a version word, which equals the record size,
    // followed by one packed record. The private group is not in the cache, because stored emptied
    // it, so the next check loads this file.
    std::string f(4, 0);
    int32_t v = MEMBER_SIZE;
    memcpy(f.data(), &v, 4);
    unsigned char bf[MEMBER_SIZE];
    member_pack(&recs[0], bf);
    f.append(reinterpret_cast<char*>(bf), MEMBER_SIZE);
    ASSERT_TRUE(put_members(PRIVATE, f));
    EXPECT_EQ(member_can_read(PRIVATE, 1, CAROL), 0);
    EXPECT_EQ(member_can_post(PRIVATE, 1, CAROL), 0);
    // A manager's membership of the same reader opens it.
    ASSERT_EQ(member_local(PRIVATE, 1, CAROL, "Carol", "", 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    // All nine switches are 0, so the membership alone opens the group for reading. The can_post
    // of the temporary record is not taken over, or the next line would give 1.
    EXPECT_EQ(member_can_read(PRIVATE, 1, CAROL), 1);
    EXPECT_EQ(member_can_post(PRIVATE, 1, CAROL), 0);
}

TEST_F(MemberTest, DefaultMembershipRebuildsTheRecordButKeepsReadMarks) {
    // These two marks create a temporary record, which the default membership then replaces.
    ASSERT_EQ(member_set_read(PUBLIC, 1, CAROL, 12, 1), 1);
    ASSERT_EQ(member_set_rating(PUBLIC, 1, CAROL, 12, 5), 1);
    // The five switches are mail, instant message, automatic opening, leaving and force. Here mail
    // and opening are asked for.
    member_local_default(PUBLIC, 1, CAROL, "Carol", "c@x.org", 1, 0, 1, 0, 0);
    std::vector<member> recs = stored(PUBLIC);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].temp, 0);
    EXPECT_EQ(recs[0].sendmail, 1);
    EXPECT_EQ(recs[0].auto_open, 1);
    EXPECT_STREQ(recs[0].email, "c@x.org");
    // The read mark of article 12 is carried into the new record, but its rating of 5 is not and
    // reads as 0.
    EXPECT_EQ(member_get_read(PUBLIC, 1, CAROL, 12), 1);
    EXPECT_EQ(member_get_rating(PUBLIC, 1, CAROL, 12), 0);
    // The same values again change nothing.
    const std::string before = members_file(PUBLIC);
    ASSERT_EQ(member_local(PUBLIC, 1, ALICE, "Alice", "", 0, 0, 0, 0, 1, 0, 0, 0, 0), 1);
    // The return value tells a change from no change: 1 for the first call, 0 for the same values
    // again.
    EXPECT_EQ(member_local(PUBLIC, 1, ALICE, "Alice", "", 0, 0, 0, 0, 1, 0, 0, 0, 0), 0);
    // A banned user who leaves keeps the ban; with force the record goes.
    ASSERT_EQ(member_local_ban(PUBLIC, 1, BOB, "Bob"), 1);
    // Leaving clears subscribed but keeps the record. Had it been removed, the public group would
    // be open to bob again, which is what happens after the forced call below.
    member_local_default(PUBLIC, 1, BOB, "Bob", "", 0, 0, 0, 1, 0);
    const member* m = member_find(PUBLIC, 1, BOB);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->banned, 1);
    EXPECT_EQ(m->subscribed, 0);
    EXPECT_EQ(member_can_read(PUBLIC, 1, BOB), 0);
    member_local_default(PUBLIC, 1, BOB, "Bob", "", 0, 0, 0, 1, 1);
    EXPECT_EQ(member_find(PUBLIC, 1, BOB), nullptr);
    EXPECT_EQ(member_can_read(PUBLIC, 1, BOB), 1);
    // Leaving without a record writes nothing.
    const size_t size = members_file(PUBLIC).size();
    member_local_default(PUBLIC, 1, ERIN, "Erin", "", 0, 0, 0, 1, 0);
    EXPECT_EQ(members_file(PUBLIC).size(), size);
}

// A caller may hold a copy of a record while new marks are made. Storing the copy must bring its
// settings in without wiping those marks.
TEST_F(MemberTest, ChangesOfSettingsKeepReadMarksAndMarksStampTheTime) {
    ASSERT_EQ(member_local(PUBLIC, 1, ALICE, "Alice", "", 0, 0, 0, 0, 1, 0, 0, 0, 0), 1);
    ASSERT_EQ(member_set_read(PUBLIC, 1, ALICE, 20, 1), 1);
    member rec;
    ASSERT_NE(member_find_copy(PUBLIC, 1, ALICE, &rec), nullptr);
    EXPECT_EQ(rec.last_active, fixed_now());
    EXPECT_EQ(rec.temp, 0);
    // Stands for a copy taken before article 20 was read: its window is empty and one setting
    // differs.
    member stale = rec;
    stale.read_top = 0;
    memset(stale.read_map, 0, sizeof stale.read_map);
    stale.can_add = 1;
    ASSERT_EQ(member_add(PUBLIC, &stale, 0), 1);
    std::vector<member> recs = stored(PUBLIC);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].can_add, 1);
    // The top of the window is rounded up to a multiple of 8, so article 20 gives 24 and not the 0
    // of the stale copy.
    EXPECT_EQ(recs[0].read_top, 24);
    EXPECT_EQ(member_get_read(PUBLIC, 1, ALICE, 20), 1);
}

// Read marks are a window of 1024 bits that ends at read_top; articles below it share the one flag
// read_older. Setting a mark above the top moves the window up, and marks that fall out of it are
// lost.
TEST_F(MemberTest, ReadWindowSlides) {
    ASSERT_EQ(member_set_read(PUBLIC, 1, ALICE, 5, 1), 1);
    member rec;
    ASSERT_NE(member_find_copy(PUBLIC, 1, ALICE, &rec), nullptr);
    EXPECT_EQ(rec.read_top, 8);
    // Bits count down from the top: with top 8, article 5 is bit 8 - 5 = 3 of the first byte.
    EXPECT_EQ(rec.read_map[0], 1 << 3);
    ASSERT_EQ(member_set_read(PUBLIC, 1, ALICE, 1030, 1), 1);
    ASSERT_NE(member_find_copy(PUBLIC, 1, ALICE, &rec), nullptr);
    EXPECT_EQ(rec.read_top, 1032);
    EXPECT_EQ(member_get_read(PUBLIC, 1, ALICE, 1030), 1);
    EXPECT_EQ(member_get_read(PUBLIC, 1, ALICE, 5), 0); // out of the window, read_older clear
    // With top 1032 the window holds articles 9 to 1032, so article 8 is the first one below it
    // and cannot be marked alone.
    EXPECT_EQ(member_set_read(PUBLIC, 1, ALICE, 1032 - 1024, 1), 0);

    ASSERT_EQ(member_set_read_all(PUBLIC, 1, ALICE, 2003, 1), 1);
    ASSERT_NE(member_find_copy(PUBLIC, 1, ALICE, &rec), nullptr);
    EXPECT_EQ(rec.read_top, 2008);
    // Top 2008 puts 985 (2008 - 1023) at the lower edge. Articles 984 and 5 lie below and are
    // answered by read_older. 2004 to 2008 are in the window but after the last article marked,
    // and 2009 is above the top.
    struct {
        int num, read;
    } rows[] = {{2003, 1}, {985, 1}, {1500, 1}, {2004, 0}, {2008, 0}, {984, 1}, {5, 1}, {2009, 0}};
    for (const auto& r : rows) EXPECT_EQ(member_get_read(PUBLIC, 1, ALICE, r.num), r.read) << r.num;
    // The same call with 0 has to clear read_older too, or article 5 would still count as read.
    ASSERT_EQ(member_set_read_all(PUBLIC, 1, ALICE, 2003, 0), 1);
    EXPECT_EQ(member_get_read(PUBLIC, 1, ALICE, 5), 0);
    EXPECT_EQ(member_get_read(PUBLIC, 1, ALICE, 2003), 0);
}

TEST_F(MemberTest, RatingsAndThreadMarks) {
    // A rating takes three bits per article, so article 10 has bits 30 to 32. The value 5 is 101
    // in binary: the outer two are set and bit 31 is clear.
    ASSERT_EQ(member_set_rating(PUBLIC, 1, ALICE, 10, 5), 1);
    EXPECT_EQ(member_get_rating_bit(PUBLIC, 1, ALICE, 30), 1);
    EXPECT_EQ(member_get_rating_bit(PUBLIC, 1, ALICE, 31), 0);
    EXPECT_EQ(member_get_rating_bit(PUBLIC, 1, ALICE, 32), 1);
    EXPECT_EQ(member_get_rating(PUBLIC, 1, ALICE, 10), 5);
    // Three bits hold 0 to 7, so of 9 (1001) just the low 001 is kept and reads back as 1. The
    // neighbouring bits of article 10 must not change.
    ASSERT_EQ(member_set_rating(PUBLIC, 1, ALICE, 11, 9), 1);
    EXPECT_EQ(member_get_rating(PUBLIC, 1, ALICE, 11), 1);
    EXPECT_EQ(member_get_rating(PUBLIC, 1, ALICE, 10), 5);
    EXPECT_EQ(member_get_rating(PUBLIC, 1, BOB, 10), 0);

    // Article 9 is an answer in the thread that starts with article 4. The mark is put on the
    // thread's first article, so article 12 of the same thread finds it as well.
    idx answer{};
    answer.item = 9;
    answer.orig = 4;
    ASSERT_EQ(member_set_watch_thread(PUBLIC, 1, ALICE, &answer, 1), 1);
    EXPECT_EQ(member_get_watching(PUBLIC, 1, ALICE, 4), 1);
    idx other{};
    other.item = 12;
    other.orig = 4;
    EXPECT_EQ(member_get_watch_thread(PUBLIC, 1, ALICE, &other), 1);
    EXPECT_EQ(member_get_ignoring(PUBLIC, 1, ALICE, 4), 0);
    ASSERT_EQ(member_set_ignoring(PUBLIC, 1, ALICE, 6, 1), 1);
    EXPECT_EQ(member_struct_get_ignoring(member_find(PUBLIC, 1, ALICE), 6), 1);
    EXPECT_EQ(member_set_generic(PUBLIC, 1, ALICE, 6, 1, 2), 0);

    // The minimum rating may be negative and keeps its sign. Setting the value it already has
    // returns 0.
    ASSERT_EQ(member_set_min_rating(PUBLIC, 1, ALICE, -2), 1);
    EXPECT_EQ(member_get_min_rating(PUBLIC, 1, ALICE), -2);
    EXPECT_EQ(member_set_min_rating(PUBLIC, 1, ALICE, -2), 0);
}

// Three records share one address, compared without regard to case. A record with mail switched on
// wins; without one, the last match in the file is taken.
TEST_F(MemberTest, LookupByAddressPrefersMailReceivers) {
    ASSERT_EQ(member_local(PUBLIC, 1, ALICE, "Alice", "Same@X.org", 0, 0, 0, 0, 1, 0, 0, 0, 0), 1);
    ASSERT_EQ(member_local(PUBLIC, 1, BOB, "Bob", "same@x.org", 1, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    // The fourth switch gives the membership up, but the record stays in the file.
    ASSERT_EQ(member_local(PUBLIC, 1, CAROL, "Carol", "same@x.org", 0, 0, 0, 1, 1, 0, 0, 0, 0), 1);
    const member* m = member_find_email(PUBLIC, "SAME@x.org");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->uid, BOB);
    // Bob no longer wants mail, so none of the three is preferred now.
    ASSERT_EQ(member_local(PUBLIC, 1, BOB, "Bob", "same@x.org", 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    m = member_find_email_fix(PUBLIC, "\"Some One\" <same@x.org>");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->uid, CAROL); // the last match, though given up
    EXPECT_EQ(member_find(PUBLIC, 1, CAROL), nullptr);
    EXPECT_EQ(member_find_email_fix(PUBLIC, "nobody"), nullptr);
    // The address decides, not the name: alice is a member, but with another address.
    EXPECT_EQ(member_email_can_post(PUBLIC, "Alice <alice@y.org>"), 0);
    // The walk visits stored records, so carol's given-up one counts, and the second call for bob
    // changed his record instead of adding one.
    member_start(PUBLIC);
    int walked = 0;
    for (member bf; member_next(&bf);) walked++;
    EXPECT_EQ(walked, 3);
}

// members.dat of an older layout: version word, then records of that size.
std::string old_file(int32_t version, int size, int count) {
    std::string f(reinterpret_cast<const char*>(&version), 4);
    for (int i = 0; i < count; i++) {
        std::string r(static_cast<size_t>(size), '\0');
        int32_t hid = 1, uid = 20 + i, top = 16;
        memcpy(r.data() + 4, &hid, 4);
        memcpy(r.data() + 8, &uid, 4);
        r[28] = 1; // can_post
        snprintf(r.data() + 39, 60, "user %d", i);
        if (size >= 332) {
            memcpy(r.data() + 200, &top, 4);
            r[204] = 0x01; // article 16
        }
        if (size >= 464) r[336] = 0x7;
        f += r;
    }
    return f;
}

TEST_F(MemberTest, OlderFilesAreConverted) {
    // Versions 100 and 101 stand for sizes 200 and 332, while 464 is its own size. The last two
    // columns say which marks that layout could already hold.
    struct {
        int32_t version;
        int size;
        bool read_kept, rating_kept;
    } rows[] = {{100, 200, false, false}, {101, 332, true, false}, {464, 464, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.version);
        ASSERT_TRUE(put_members(PUBLIC, old_file(r.version, r.size, 2) + "xyz"));
        member_cache_free();
        // User 21 is the second record, found just if the old record size was used as the step.
        // The lookup itself triggers the conversion.
        const member* m = member_find(PUBLIC, 1, 21);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->can_post, 1);
        EXPECT_STREQ(m->display, "user 1");
        EXPECT_EQ(m->read_top, r.read_kept ? 16 : 0);
        EXPECT_EQ(m->rated_map[0], r.rating_kept ? 7 : 0);
        EXPECT_EQ(m->watch_top, 0);
        EXPECT_EQ(m->ignore_top, 0);
        const std::string f = members_file(PUBLIC);
        ASSERT_EQ(f.size(), 4u + 2 * MEMBER_SIZE); // the torn tail is dropped
        int32_t v = 0;
        memcpy(&v, f.data(), 4);
        EXPECT_EQ(v, MEMBER_SIZE);
    }
    // Version 50 is no known layout. The file is neither read nor overwritten: the lookup finds
    // nothing, storing a member returns 0, and the bytes stay as they were.
    const std::string bad = old_file(50, 200, 1);
    ASSERT_TRUE(put_members(PUBLIC, bad));
    member_cache_free();
    EXPECT_EQ(member_find(PUBLIC, 1, 20), nullptr);
    EXPECT_EQ(member_local(PUBLIC, 1, ALICE, "Alice", "", 0, 0, 0, 0, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(members_file(PUBLIC), bad);
    // A group without a file gets one holding only the version word.
    member_cache_free();
    EXPECT_EQ(member_find(DEFAULTPOST, 1, ALICE), nullptr);
    // The four bytes are 0x02d8 with the low byte first, which is 728, the size of a current
    // record.
    EXPECT_EQ(members_file(DEFAULTPOST), std::string("\xd8\x02\0\0", 4));
}

TEST_F(MemberTest, FailedConversionKeepsTheOldFile) {
    const std::string old = old_file(100, 200, 3);
    ASSERT_TRUE(put_members(PUBLIC, old));
    const std::string folder = file_item_dir(PUBLIC);
    // Without write permission on the folder no new file can be created beside the old one. Root
    // is not bound by this, so the checks are left out for it.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    member_cache_free();
    const bool root = geteuid() == 0;
    if (!root) {
        EXPECT_EQ(member_find(PUBLIC, 1, 20), nullptr);
    }
    // The permission is given back before the checks, so that the folder can be cleaned up
    // whatever their outcome.
    chmod(folder.c_str(), 0700);
    if (!root) {
        EXPECT_EQ(members_file(PUBLIC), old);
    }
}

TEST_F(MemberTest, JoinListTakesOnlyGroupsTheUserMayRead) {
    // The list reads "x-10,0,11,-13". Signs and stray letters are passed over, 0 names no group,
    // and the private group 11 is skipped because carol may not read it.
    groups_join_list(uinfo_find(1, CAROL, 0), std::string("x-" + std::to_string(PUBLIC) + ",0," +
                                                          std::to_string(PRIVATE) + ",-" + std::to_string(DEFAULTPOST))
                                                  .c_str());
    const member* m = member_find(PUBLIC, 1, CAROL);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->subscribed, 1);
    EXPECT_EQ(m->temp, 0);
    EXPECT_STREQ(m->display, "Carol");
    EXPECT_NE(member_find(DEFAULTPOST, 1, CAROL), nullptr);
    EXPECT_EQ(member_find(PRIVATE, 1, CAROL), nullptr);
    EXPECT_EQ(member_can_read(PRIVATE, 1, CAROL), 0);
}

// The default membership a user's home server sends, on two real servers.
class MemberRemote : public hosttest::ServerPair {
protected:
    // The group is written into the first server's folder as a version word and one packed record
    // before the pair is started.
    void SetUp() override {
        gdat g{};
        g.hid = 1;
        g.gid = 57;
        gdat_set_flag(&g, GF_GROUP, 1);
        gdat_set_flag(&g, GF_UPTODATE, 1);
        snprintf(g.title, sizeof g.title, " Group 57");
        int32_t version = GROUPS_VERSION;
        std::string f(reinterpret_cast<const char*>(&version), 4);
        unsigned char bf[GDAT_SIZE];
        gdat_pack(&g, bf);
        f.append(reinterpret_cast<const char*>(bf), GDAT_SIZE);
        ASSERT_TRUE(ktest::write_file(a.dir.file("groups.dat"), f));
        start_pair();
    }
    std::vector<member> records() { return records_of(ktest::read_file(a.dir.file("items/57/members.dat"))); }
};

// The caller is known by the host_id that was checked, the last one in the form. The others must
// not decide whose user the record is for.
TEST_F(MemberRemote, PeerDefaultIsMadeForTheCallingHost) {
    // The form names host 5 as well (in the address, and before the checked field).
    const std::string form = "cmd=host_cmd&host_id=5&host_cmd=remote_member_default2&uid=1&gid=57&display=Dora+D"
                             "&email=dora%40peer.org&sendmail=1&send_im=0&auto_open=1&delete_it=0&host_id=2";
    // The server answers with a bare line without HTTP headers, which curl accepts only with
    // --http0.9.
    const std::string answer = ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "20", "-d", form,
                                                   a.url("/kestrum?host_id=5")})
                                   .out;
    EXPECT_EQ(answer, "1 OK\r\n");
    std::vector<member> recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // Host 2 and not 5. User 1 of that host is a different person from user 1 of the receiving
    // server.
    EXPECT_EQ(recs[0].hid, 2);
    EXPECT_EQ(recs[0].uid, 1);
    EXPECT_STREQ(recs[0].display, "Dora D");
    EXPECT_STREQ(recs[0].email, "dora@peer.org");
    EXPECT_EQ(recs[0].sendmail, 1);
    EXPECT_EQ(recs[0].auto_open, 1);
    EXPECT_EQ(recs[0].subscribed, 1);
    // Another caller may not speak for host 2.
    EXPECT_NE(clientpost::post_form(a, "cmd=host_cmd&host_id=9&host_cmd=remote_member_default2&uid=3&gid=57"),
              "1 OK\r\n");
    // Still one record: the refused call left nothing behind.
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(MemberRemote, OlderFormIsConfirmedByASeparateCommand) {
    clientpost::post_form(a, "cmd=host_cmd&host_id=2&host_cmd=remote_member_default&uid=2&gid=57&display=Carol"
                             "&sendmail=0&send_im=1&auto_open=0&delete_it=0");
    // The confirmation arrives at the other server as a command of its own, with group 57 and user
    // 2, so its log is polled instead of the answer to the form.
    EXPECT_TRUE(ktest::wait_until([&] { return hosttest::has(hosttest::info_log(b), "cmd_remote_member_default_ok(57,2)"); },
                                  std::chrono::seconds(10)))
        << hosttest::info_log(b);
    std::vector<member> recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].hid, 2);
    EXPECT_EQ(recs[0].send_im, 1);
}

} // namespace
