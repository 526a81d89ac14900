// Upkeep of the group store: the member clean-up and the host-id rewrite of
// members.dat, group deletion with its files, the daily trim of empty chat
// rooms, the up-to-date marks of other servers' groups and the disk scan.
#include "dfile.h"
#include "dir.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "member.h"
#include "member_records.h"
#include "online.h"
#include "timer.h"
#include "user_fixture.h"
#include "vars.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <set>
#include <string>
#include <vector>

namespace {

// The clock stands still at this value during the tests, so ages in days are exact; it still fits
// the 32-bit last_active field.
constexpr int64_t NOW = 1700000000, DAY = 86400;
int64_t fixed_now() { return NOW; }

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Replacing a file by renaming a new one over it changes the inode number, so an equal number
// before and after shows that no such rewrite took place. A missing file gives 0.
ino_t inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class UpkeepTest : public UserDataTest {
protected:
    // The hook and the resets act on state shared by the whole process, so they run before every
    // test; otherwise byte totals or settings from an earlier test would carry over.
    void SetUp() override {
        UserDataTest::SetUp();
        time_set_system_clock_hook(fixed_now);
        expire_clearbytes();
        expire_ini_reloaded();
        item_ini_loaded();
    }
    // Members online, caches and open files are dropped while the fixture's data is still set up,
    // so the base class goes last. The clock hook is removed so that later tests get the real
    // time.
    void TearDown() override {
        online_leaveall();
        member_cache_free();
        item_close();
        idx_close();
        idx_cache_free_all();
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    // Writes a group under exactly these ids. A max one below min means that it has no articles,
    // and an empty flag list makes a chat room instead of a discussion. Counters such as tot start
    // at 0.
    static void add_group(int hid, int gid, int min, int max, std::initializer_list<int> flags = {GF_GROUP}) {
        gdat g{};
        g.hid = hid;
        g.gid = gid;
        g.min = min;
        g.max = max;
        for (int f : flags) gdat_set_flag(&g, f, 1);
        nsprintf(g.title, sizeof g.title - 1, " group %d:%d", hid, gid);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    // A member active right now with a read mark above the articles of the groups used here, so by
    // default no clean-up rule applies to him; tests change single fields from there.
    static member rec(int hid, int uid) {
        member m{};
        m.hid = hid;
        m.uid = uid;
        m.last_active = static_cast<int32_t>(NOW);
        m.read_top = 1000;
        return m;
    }
    static void put_members(int gid, const std::vector<member>& recs) {
        lib_mkdir(file_members(gid));
        ASSERT_TRUE(ktest::write_file(file_members(gid), memtest::file_of(recs)));
    }
    static std::vector<member> stored_members(int gid) {
        // Without dropping the cache first, later calls into the member code could still answer
        // from records loaded before the test changed the file.
        member_cache_free();
        return memtest::records_of(ktest::read_file(file_members(gid)));
    }
    // The records of groups.dat as (hid, gid) with the record, read afresh.
    static std::vector<gdat> stored_groups() {
        const std::string f = ktest::read_file(file_root("groups.dat"));
        std::vector<gdat> out;
        // Records start after the first 4 bytes; a record cut off at the end is left out. Records
        // marked deleted are returned too.
        for (size_t at = 4; at + GDAT_SIZE <= f.size(); at += GDAT_SIZE) {
            gdat g;
            gdat_unpack(reinterpret_cast<const unsigned char*>(f.data() + at), &g);
            out.push_back(g);
        }
        return out;
    }
    static gdat stored_group(int hid, int gid) {
        for (const gdat& g : stored_groups())
            if (g.hid == hid && g.gid == gid) return g;
        // ASSERT macros can't be used in a function that returns a value, so a missing record is
        // noted as a failure and a zeroed one is returned.
        ADD_FAILURE() << "no record " << hid << ":" << gid;
        return gdat{};
    }
    // Each bucket is an .itm and an .idx file. The index is 100 bytes, so a bucket of 1000 bytes
    // adds 1100 to the disk totals.
    static void put_bucket(int gid, int bucket, size_t bytes) {
        lib_mkdir(file_item_itm(gid, bucket));
        ASSERT_TRUE(ktest::write_file(file_item_itm(gid, bucket), std::string(bytes, 'x')));
        // Version word and bucket header: 448-byte records, 3 articles in the bucket.
        std::string idx_file(100, '\0');
        const int32_t head[3] = {103, 448, 3};
        memcpy(idx_file.data(), head, sizeof head);
        ASSERT_TRUE(ktest::write_file(file_item_idx(gid, bucket), idx_file));
    }
    // One remaining file of the pair is enough, so a bucket counts as gone only when both are
    // deleted.
    static bool has_bucket(int gid, int bucket) {
        return exists(file_item_itm(gid, bucket)) || exists(file_item_idx(gid, bucket));
    }
    // Walks the index in memory, not groups.dat. Local and remote groups are chained through
    // different links, so the link followed must match the list asked for. Only gids are kept, so
    // equal gids of two hosts appear once.
    static std::set<int> live_ids(int local) {
        std::set<int> ids;
        for (gindex* e = gindex_get(local); e; e = local ? e->next_local : e->next_remote) ids.insert(e->gid);
        return ids;
    }
};

TEST_F(UpkeepTest, CleanUpDropsGivenUpAndStaleTemporaryRecords) {
    // The lowest article is 150, which is what separates the rows with read marks 149 and 150.
    add_group(1, 5, 150, 210);
    struct row {
        int uid;
        char deleted, added, banned, temp;
        int age_days, read_top;
        bool kept;
    } rows[] = {
        {2, 0, 0, 0, 0, 400, 0, true},   // a member, however long ago he read
        {3, 0, 1, 1, 0, 400, 0, true},   // a ban is no given-up membership
        {4, 1, 1, 0, 0, 0, 1000, false}, // removed by a manager
        {5, 1, 0, 0, 0, 0, 1000, false}, // given up by the user
        {6, 0, 0, 0, 1, 120, 1000, false}, // temporary, last read 4 months ago
        {7, 0, 0, 0, 1, 60, 1000, true},   // temporary, 2 months ago
        {8, 0, 0, 0, 1, 60, 149, false},   // 2 months ago, but every mark below the lowest article
        {9, 0, 0, 0, 1, 0, 150, true},
    };
    std::vector<member> recs;
    for (const row& r : rows) {
        member m = rec(1, r.uid);
        m.deleted = r.deleted, m.added = r.added, m.banned = r.banned, m.temp = r.temp;
        m.last_active = static_cast<int32_t>(NOW - r.age_days * DAY);
        m.read_top = r.read_top;
        recs.push_back(m);
    }
    put_members(5, recs);
    ASSERT_EQ(member_remove_deleted(5), 1);
    std::vector<int> kept, want;
    for (const member& m : stored_members(5)) kept.push_back(m.uid);
    for (const row& r : rows)
        if (r.kept) want.push_back(r.uid);
    // The lists are compared in order, so the clean-up must also leave the remaining records in
    // their old sequence.
    EXPECT_EQ(kept, want);
    EXPECT_FALSE(exists(file_members_new(5)));

    // Nothing more to drop: the file is left as it is.
    const ino_t before = inode(file_members(5));
    ASSERT_EQ(member_remove_deleted(5), 1);
    EXPECT_EQ(inode(file_members(5)), before);
    EXPECT_FALSE(exists(file_members_new(5)));
}

TEST_F(UpkeepTest, FailedRewriteKeepsTheOldFile) {
    add_group(1, 5, 1, 10);
    member gone = rec(1, 2);
    gone.deleted = 1;
    put_members(5, {gone, rec(1, 3)});
    const std::string old = ktest::read_file(file_members(5));
    // A folder in the place of members.new makes opening it for writing fail, whatever rights the
    // test runs with.
    ASSERT_EQ(mkdir(file_members_new(5), 0700), 0); // members.new cannot be written
    // Both calls really have something to write: one record to drop and host id 1 to change. With
    // nothing to do, the clean-up would return 1 without touching members.new.
    EXPECT_EQ(member_remove_deleted(5), 0);
    EXPECT_EQ(member_change_hid(5, 1, 9), 0);
    EXPECT_EQ(ktest::read_file(file_members(5)), old);
}

TEST_F(UpkeepTest, CleanUpTakesOneGroupIdPerStepAfterTheDailyStart) {
    for (int gid : {3, 7, 450}) {
        add_group(1, gid, 1, 10);
        member gone = rec(1, 2);
        gone.deleted = 1;
        put_members(gid, {gone, rec(1, 3)});
    }
    add_group(2, 8, 1, 10); // another server's group has no file here
    // The walk goes up to this id, so it sets the number of steps expected below.
    vars[VAR_LAST_GID] = 500;
    EXPECT_EQ(member_remove_continue(), 0); // idle until armed
    member_remove_begin();
    int steps = 0;
    // Ten steps get past ids 3, 7 and 8 but not to 450, so group 3 is already cleaned while group
    // 450 still has both records.
    for (; steps < 10; steps++) ASSERT_EQ(member_remove_continue(), 1);
    EXPECT_EQ(stored_members(3).size(), 1u);
    EXPECT_EQ(stored_members(450).size(), 2u);
    member_remove_begin(); // a second start goes on where the walk is
    while (member_remove_continue()) steps++;
    // The 10 steps above and 490 more make 500, one per id whether or not a group has it. Had the
    // second start gone back to the beginning, the count would be 510.
    EXPECT_EQ(steps, 500);
    EXPECT_EQ(stored_members(450).size(), 1u);
    EXPECT_EQ(member_remove_continue(), 0);
}

TEST_F(UpkeepTest, HostIdChangeMovesOnlyThisServersMembers) {
    add_group(1, 5, 1, 10);
    member gone = rec(1, 4);
    gone.deleted = 1;
    put_members(5, {rec(1, 2), rec(2, 3), gone});
    // Only the host id is rewritten: the record of host 2 is left alone, and the deleted one is
    // changed too and stays in place, since dropping it is the clean-up's work.
    ASSERT_EQ(member_change_hid(5, 1, 9), 1);
    const std::vector<member> now = stored_members(5);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].hid, 9);
    EXPECT_EQ(now[1].hid, 2);
    EXPECT_EQ(now[2].hid, 9);
    EXPECT_EQ(now[2].deleted, 1);
    EXPECT_FALSE(exists(file_members_new(5)));
}

TEST_F(UpkeepTest, DeletingAGroupRemovesItsBucketsAndMembersOnlyHere) {
    add_group(1, 10, 150, 210);
    add_group(1, 11, 51, 50); // every article expired
    add_group(2, 12, 150, 210);
    for (int gid : {10, 11, 12}) {
        for (int b : {100, 101, 102, 103}) put_bucket(gid, b, 1000);
        put_members(gid, {rec(1, 2)});
    }
    gdat* g10 = group_getrec(1, 10);
    g10->tot = 10;
    ASSERT_EQ(group_setrec(g10), 1);
    group_scandisk(0);
    // Only the two groups of host 1 count: 2 groups of 4 buckets of 1100 bytes are 8800. Group 12
    // has the same files but belongs to another host.
    EXPECT_EQ(expire_get_totals().bytes, 2 * 4 * 1100);

    struct {
        int hid, gid;
        std::set<int> left;
        bool members_left;
    } rows[] = {
        {1, 10, {100, 103}, false},
        {1, 11, {100, 101, 102, 103}, false},
        {2, 12, {100, 101, 102, 103}, true}, // another server's files are not ours to remove
    };
    for (const auto& r : rows) {
        ASSERT_EQ(group_delete(r.hid, r.gid), 1) << r.gid;
        EXPECT_EQ(gindex_get_by_id(r.hid, r.gid), nullptr) << r.gid;
        gdat g = stored_group(r.hid, r.gid);
        // Deletion takes the group out of the index at once but only marks its record in
        // groups.dat, which is why the record can still be read here.
        EXPECT_TRUE(gdat_flag(&g, GF_DELETED)) << r.gid;
        std::set<int> left;
        for (int b : {100, 101, 102, 103})
            if (has_bucket(r.gid, b)) left.insert(b);
        EXPECT_EQ(left, r.left) << r.gid;
        EXPECT_EQ(exists(file_members(r.gid)), r.members_left) << r.gid;
        // A second deletion finds no live group and returns 0, so the totals are not lowered
        // twice.
        EXPECT_EQ(group_delete(r.hid, r.gid), 0) << r.gid;
    }
    // Only group 10 lost buckets, two of 1100 bytes, which leaves 6600. Its tot fell from 10 by 2
    // times 3.
    EXPECT_EQ(expire_get_totals().bytes, 2 * 4 * 1100 - 2 * 1100);
    EXPECT_EQ(stored_group(1, 10).tot, 4); // two buckets of 3 articles went
}

TEST_F(UpkeepTest, DailyTrimRemovesOnlyEmptyRoomsThatAreNotPersistent) {
    add_group(1, 20, 1, 0, {});              // empty room
    add_group(1, 21, 1, 0, {GF_PERSISTENT}); // kept for good
    add_group(1, 22, 1, 0, {GF_GROUP});      // discussion, never trimmed
    add_group(1, 23, 1, 0, {});              // somebody is in it
    // The room has no articles and no flags, just like room 20, so the user inside is the only
    // thing that keeps it.
    ASSERT_GT(online_enter(23, 1, 2, "d2", "full2", nullptr), 0);
    group_trim_empty();
    EXPECT_EQ(live_ids(1), (std::set<int>{21, 22, 23}));
    // The trim has already taken room 20 out of the index; this step clears it from groups.dat,
    // which the next check reads.
    group_deleted_remove();
    std::set<int> ids;
    for (const gdat& g : stored_groups()) ids.insert(g.gid);
    EXPECT_EQ(ids, (std::set<int>{21, 22, 23}));
}

TEST_F(UpkeepTest, UpToDateMarksOfOtherServersAreClearedAndOursSet) {
    add_group(1, 30, 1, 0);
    add_group(2, 31, 1, 0, {GF_GROUP, GF_UPTODATE});
    add_group(3, 32, 1, 0, {GF_GROUP, GF_UPTODATE});
    add_group(3, 33, 1, 0, {GF_GROUP, GF_UPTODATE});
    // Clearing by host must reach each group of host 3 and leave host 2 alone. The checks look at
    // records from the group code and at one read from the file, since both have to change.
    host_clear_up_to_date(3);
    EXPECT_TRUE(group_isuptodate(group_getrec_fast(2, 31)));
    EXPECT_FALSE(group_isuptodate(group_getrec_fast(3, 32)));
    gdat g = stored_group(3, 33);
    EXPECT_FALSE(group_isuptodate(&g));

    group_remote_clear_up_to_date();
    struct {
        int hid, gid, on;
    } rows[] = {{1, 30, 1}, {2, 31, 0}, {3, 32, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(group_isuptodate(group_getrec_fast(r.hid, r.gid)), r.on) << r.gid;
        g = stored_group(r.hid, r.gid);
        EXPECT_EQ(group_isuptodate(&g), r.on) << r.gid;
    }
}

TEST_F(UpkeepTest, AHostsNewestGroupsAreRefusedAndAllGoWithTheHost) {
    for (int gid = 1; gid <= 5; gid++) add_group(2, gid, 1, 0);
    add_group(3, 1, 1, 0);
    // The result is the number of groups deleted. They are the highest ids, 4 and 5, so 1 to 3
    // remain.
    EXPECT_EQ(group_delete_last_groups_of_host(2, 2), 2);
    std::set<int> of2;
    for (gindex* e = gindex_get(0); e; e = e->next_remote)
        if (e->hid == 2) of2.insert(e->gid);
    EXPECT_EQ(of2, (std::set<int>{1, 2, 3}));
    // Three groups go here, yet the result is 1: it reports success and is not a count.
    EXPECT_EQ(group_delete_with_hid(2), 1);
    EXPECT_EQ(live_ids(0), (std::set<int>{1}));
    // Host 3 has a group with the same gid as one of host 2, so deletion has to match the host id
    // as well.
    EXPECT_NE(gindex_get_by_id(3, 1), nullptr);
}

// Output is collected in one shared string, so it must be cleared before each listing.
std::string printed;
int print_to_string(const char* fmt, ...) {
    char bf[1000];
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 999 characters is cut in the buffer, but the value returned is the full length,
    // as printf would give.
    const int n = vsnprintf(bf, sizeof bf, fmt, ap);
    va_end(ap);
    printed += bf;
    return n;
}

TEST_F(UpkeepTest, DebugListingNamesMissingArticles) {
    // The group claims articles 1 and 2, but no item files are made for it, so the scan reports
    // both as absent.
    add_group(1, 40, 1, 2);
    printed.clear();
    group_debug_scan(40, print_to_string);
    EXPECT_EQ(printed, "group 40 from 1 to 2 tot 0\nitem 1 is not there\nitem 2 is not there\n");
    printed.clear();
    // No group has the id 41, and then not even the heading line is printed.
    group_debug_scan(41, print_to_string);
    EXPECT_EQ(printed, "");
}

} // namespace
