/*
 * Checks the user group store down to its bytes: ugroups.dat, the index in memory that points into
 * it, and the text file of members each group has. The tests place files or call the store's
 * functions, then compare the files with images built by the raw helpers. ugroup_init builds the
 * index from disk and ugroup_free drops it, so calling one after the other stands for a restart.
 * Further tests cover owner rights and the reload notice, and one runs a real server twice on the
 * same folder to see conversion and a host id change at start-up.
 */
#include "ugroup.h"

#include "lib_file.h"
#include "notice.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "friends_fixture.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Raw store bytes: headers and records in either record size.
std::string raw_header(int version, int size) {
    // The header is two 32-bit integers, version and record size, 8 bytes in all; the first record
    // therefore starts at offset 8.
    int32_t h[2] = {version, size};
    return std::string(reinterpret_cast<const char*>(h), sizeof h);
}
// The older 56-byte layout: 32 bytes of name, five 32-bit integers from offset 32 to 52, and four
// zero bytes at the end. The integer between flags and creator is left 0.
std::string old_record(const char* name, int hid, int ugid, int flags, int creator = 0) {
    unsigned char r[56] = {};
    // Copying at most 31 bytes into the zeroed buffer keeps the name terminated even when it fills
    // the field.
    strncpy(reinterpret_cast<char*>(r), name, 31);
    const int32_t v[5] = {hid, ugid, flags, 0, creator};
    memcpy(r + 32, v, sizeof v);
    return std::string(reinterpret_cast<const char*>(r), sizeof r);
}
// Fields not set here stay zero, creator among them, which matches an old record made with the
// default creator.
ugroup new_record(const char* name, int hid, int ugid, int flags) {
    ugroup g{};
    strncpy(g.name, name, sizeof g.name - 1);
    g.hid = hid;
    g.ugid = ugid;
    g.flags = flags;
    return g;
}
// A record on disk is the struct's own bytes, so a change to the struct's layout or size changes
// the file format.
std::string raw_record(const ugroup& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

class UgroupStore : public UserDataTest {
protected:
    // There is no matching SetUp: each test calls ugroup_init itself, because several must put
    // files in place before the index is built.
    void TearDown() override {
        ugroup_free();
        UserDataTest::TearDown();
    }
    std::string store() const { return dir.file("ugroups.dat"); }
    std::string bytes() const { return ktest::read_file(store()); }
    // The record at byte offset pos of the file as it is on disk.
    ugroup at(size_t pos) const {
        ugroup g{};
        const std::string b = bytes();
        // A file that ends before the whole record yields an empty one instead of a read past its
        // end.
        if (b.size() >= pos + sizeof g) memcpy(&g, b.data() + pos, sizeof g);
        return g;
    }
    static ugroup record(int ugid, const char* name, int flags = 0, int hid = 1) {
        // The temporary is copied by value, so a test can hold several records side by side and
        // alter them freely.
        ugroup g = *ugroup_create_temp(name, 0);
        g.ugid = ugid;
        g.flags = flags;
        g.hid = hid;
        return g;
    }
    static std::string header(int version, int size) { return raw_header(version, size); }
    static std::string raw(const ugroup& g) { return raw_record(g); }
    std::string members(int ugid) const { return ktest::read_file(ugroup_members_file(ugid)); }
};

TEST_F(UgroupStore, FirstGroupMakesTheFileAndItsMemberList) {
    ugroup_init();
    // The UGROUP_ constants are bit numbers, not masks, hence the shift.
    ugroup g = record(1, "team", 1 << UGROUP_PUBLIC);
    g.creator = 1;
    ASSERT_EQ(ugroup_add(&g), 1);
    umember* bob = umember_create(1, 3, "Bob", 0x1e);
    ASSERT_EQ(umembers_save(1, bob), 1);
    // Saving does not take over the list; the caller still frees it.
    umember_list_free(bob);

    // 8 bytes of header plus one record of 224.
    EXPECT_EQ(bytes().size(), 232u);
    EXPECT_EQ(bytes().substr(0, 8), header(3, 224));
    EXPECT_EQ(ugindex_findpnt(1, 1), 8);
    EXPECT_STREQ(at(8).name, "team");
    EXPECT_EQ(std::string(ugroup_members_file(1)), dir.file("ugroups/u0xxxx/u0xx/1/members.txt"));
    // After the version line each member is host:id:flags:name, with flags in decimal: 0x1e is
    // written as 30.
    EXPECT_EQ(members(1), "5\n1:3:30:Bob\n");
    EXPECT_EQ(vars[VAR_LAST_UGROUP_ID], 1);

    ugroup back{};
    ASSERT_NE(ugroup_get(1, &back), nullptr);
    EXPECT_EQ(0, memcmp(&back, &g, sizeof g));
    char bf[5000];
    // ugroup_get is overloaded: given a record it fills the record, given a character buffer it
    // yields the name.
    EXPECT_STREQ(ugroup_get(1, bf), "team");
    EXPECT_EQ(ugroup_get(2, &back), nullptr);
}

TEST_F(UgroupStore, InPlaceChangesTouchOnlyChangedRecords) {
    ugroup_init();
    ugroup a = record(1, "a"), b = record(2, "b");
    ASSERT_EQ(ugroup_add(&a), 1);
    ASSERT_EQ(ugroup_add(&b), 1);
    lib_file_version before{}, after{};
    ASSERT_EQ(lib_file_version_of(store().c_str(), &before), 1);
    // Success is reported, but the file must not be written; comparing its version before and
    // after would reveal a write of the same bytes.
    EXPECT_EQ(ugroup_set(&b), 1); // identical
    ASSERT_EQ(lib_file_version_of(store().c_str(), &after), 1);
    EXPECT_EQ(before, after);

    b.flags = 1 << UGROUP_ADD_FRIENDS;
    // The return value tells whether the name changed, not whether the call worked.
    EXPECT_EQ(ugroup_set_name(&b, "b"), 0);
    EXPECT_EQ(ugroup_set_name(&b, "bee"), 1);
    EXPECT_EQ(ugroup_add(&b), 1); // indexed: updated, not appended
    EXPECT_EQ(bytes().size(), 8u + 2 * 224);
    // The second record starts at 8 + 224 = 232, and its neighbour keeps its place.
    EXPECT_STREQ(at(8 + 224).name, "bee");
    EXPECT_EQ(ugindex_find(1, 2)->flags, 1 << UGROUP_ADD_FRIENDS);

    ugroup stranger = record(9, "x");
    // Unlike ugroup_add, ugroup_set does not append: an id that is not indexed is refused and the
    // size stays 456.
    EXPECT_EQ(ugroup_set(&stranger), 0);
    EXPECT_EQ(bytes().size(), 8u + 2 * 224);
}

TEST_F(UgroupStore, FailedAppendLeavesFileAndIndexAsTheyWere) {
    ugroup_init();
    ugroup a = record(1, "a"), b = record(2, "b");
    ASSERT_EQ(ugroup_add(&a), 1);
    const std::string old = bytes();
    {
        // The file has 232 bytes and may grow to 332, but needs 456 for the second record. The
        // append can thus fail partway, and what it wrote must be cut off again. The limit ends
        // with this block so that the retry can succeed.
        ktest::FileSizeLimit full(old.size() + 100);
        EXPECT_EQ(ugroup_add(&b), 0);
    }
    EXPECT_EQ(bytes(), old);
    EXPECT_EQ(ugindex_find(1, 2), nullptr);
    // The failed add must not use up id 2 either.
    EXPECT_EQ(vars[VAR_LAST_UGROUP_ID], 1);
    EXPECT_EQ(ugroup_add(&b), 1);
    EXPECT_EQ(ugindex_findpnt(1, 2), 8 + 224);
}

TEST_F(UgroupStore, DeletedGroupGoesAtOnceAndLeavesTheFileAtCompaction) {
    ugroup_init();
    ugroup a = record(1, "a"), b = record(2, "b"), c = record(3, "c");
    for (ugroup* g : {&a, &b, &c}) ASSERT_EQ(ugroup_add(g), 1);
    // Deletion is a flag stored through ugroup_set; lookups hide the group at once while its
    // record keeps its 224 bytes.
    b.flags |= 1 << UGROUP_DELETED;
    ASSERT_EQ(ugroup_set(&b), 1);
    ugroup g{};
    EXPECT_EQ(ugroup_get(2, &g), nullptr);
    EXPECT_EQ(ugroup_num_deleted(), 1);
    EXPECT_EQ(bytes().size(), 8u + 3 * 224);
    EXPECT_TRUE(ugroup_flag(at(8 + 224).flags, UGROUP_DELETED));

    ugroup_remove_deleted();
    EXPECT_EQ(ugroup_num_deleted(), 0);
    EXPECT_EQ(bytes(), header(3, 224) + raw(a) + raw(c));
    EXPECT_EQ(ugindex_findpnt(1, 1), 8);
    // Compaction moves the third group from offset 456 to 232, so the index must be corrected
    // along with the file.
    EXPECT_EQ(ugindex_findpnt(1, 3), 8 + 224);
    ASSERT_NE(ugroup_get(3, &g), nullptr);
    EXPECT_STREQ(g.name, "c");
    // The rewrite must not leave its old copy behind, since ugroup_init takes groups from a file
    // of that name when recovering.
    EXPECT_FALSE(lib_exists_old(dir.file("ugroups.old").c_str()));
}

TEST_F(UgroupStore, OldRecordsAreConvertedWhenTheIndexIsBuilt) {
    // 31 letters fill the old name field completely; this record is also flagged deleted, so
    // conversion must drop it.
    const std::string long_name(31, 'n');
    ASSERT_TRUE(ktest::write_file(store(), header(3, 56) + old_record("alpha", 1, 4, 0x13, 2) +
                                               old_record(long_name.c_str(), 1, 6, 1 << UGROUP_DELETED) +
                                               old_record("gamma", 1, 5, 0x20, 3)));
    ugroup_init();
    ugroup want_a = record(4, "alpha", 0x13), want_g = record(5, "gamma", 0x20);
    want_a.creator = 2;
    want_g.creator = 3;
    // The live records keep their order, flags and creator and grow from 56 to 224 bytes each.
    EXPECT_EQ(bytes(), header(3, 224) + raw(want_a) + raw(want_g));
    ugroup g{};
    ASSERT_NE(ugroup_get(5, &g), nullptr);
    EXPECT_EQ(g.flags, 0x20);
    EXPECT_EQ(ugroup_get(6, &g), nullptr);
    // The deleted group 6 does not count; the highest live id is 5.
    EXPECT_EQ(vars[VAR_LAST_UGROUP_ID], 5);
}

TEST_F(UgroupStore, UnreadableFilesLeaveNoGroups) {
    const ugroup a = record(1, "a");
    struct Case {
        const char* what;
        // Three ways to be unreadable: a version other than 3, a record size that is neither 56
        // nor 224, and two bytes where the header needs eight.
        std::string content;
    } cases[] = {
        {"version 4", header(4, 224) + raw(a)},
        {"record size 100", header(3, 100) + std::string(100, 'x')},
        {"no header", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(ktest::write_file(store(), c.content));
        ugroup_init();
        EXPECT_EQ(ugindex_get(), nullptr);
        ugroup g{};
        EXPECT_EQ(ugroup_get(1, &g), nullptr);
        // A file that can't be read must be left exactly as found, not replaced by an empty store.
        EXPECT_EQ(bytes(), c.content);
        ugroup_free();
    }
}

TEST_F(UgroupStore, InterruptedRewriteIsRecoveredFromTheOldFile) {
    const ugroup a = record(3, "a");
    // The groups are written under the old name alone; ugroup_init must bring them back to
    // ugroups.dat and index them there.
    ASSERT_TRUE(ktest::write_file(dir.file("ugroups.old"), header(3, 224) + raw(a)));
    ugroup_init();
    EXPECT_EQ(ugindex_findpnt(1, 3), 8);
    EXPECT_EQ(bytes(), header(3, 224) + raw(a));
}

TEST_F(UgroupStore, HostIdChangeRewritesRecordsAndMemberLists) {
    ugroup_init();
    ugroup a = record(1, "a"), b = record(2, "b");
    ASSERT_EQ(ugroup_add(&a), 1);
    ASSERT_EQ(ugroup_add(&b), 1);
    umember* list = umember_create(1, 0, "New Members", 1);
    list->next = umember_create(2, 4, "Remote", 1);
    list->next->next = umember_create(1, 3, "Bob", 3);
    ASSERT_EQ(umembers_save(1, list), 1);
    // Group 2 gets the tail of the same chain, beginning at Bob, so the single free below releases
    // everything.
    ASSERT_EQ(umembers_save(2, list->next->next), 1);
    umember_list_free(list);
    // The index is dropped first; the host id change then works on the files, and ugroup_init
    // rebuilds from them.
    ugroup_free();

    ugroups_change_hid(1, 7);
    a.hid = b.hid = 7;
    EXPECT_EQ(bytes(), header(3, 224) + raw(a) + raw(b));
    // Entries of host 1 move to 7, the one with uid 0 included, while the member from host 2 keeps
    // its host.
    EXPECT_EQ(members(1), "5\n7:0:1:New Members\n2:4:1:Remote\n7:3:3:Bob\n");
    EXPECT_EQ(members(2), "5\n7:3:3:Bob\n");
    // The server's own id must follow before the index is built, because ugroup_get finds groups
    // under the local host.
    set_host_id(7);
    ugroup_init();
    ugroup g{};
    EXPECT_NE(ugroup_get(2, &g), nullptr);
}

TEST_F(UgroupStore, NewGroupAfterRestartTakesAnIdAboveEveryLiveGroup) {
    ktest::write_file(dir.file("users.dat"), "100\n");
    ASSERT_EQ(uinfo_hash_load(), 1);
    // The creator must be a known user: the name "Ann" ends up in the new group's member list.
    save_test_user(5, "ann", "Ann");
    ugroup_init();
    ugroup a = record(8, "a"), gone = record(12, "gone", 1 << UGROUP_DELETED), other = record(20, "remote", 0, 2);
    for (ugroup* g : {&a, &gone, &other}) ASSERT_EQ(ugroup_add(g), 1);
    ugroup_free();
    vars_defaults(); // last_ugid lost

    ugroup_init();
    // The counter is rebuilt from the records. Id 12 is deleted and id 20 belongs to host 2, so 8
    // is the highest that counts and the new group gets 9.
    EXPECT_EQ(vars[VAR_LAST_UGROUP_ID], 8);
    const ugroup* made = ugroup_create(5, "new", 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ugid, 9);
    EXPECT_EQ(made->creator, 5);
    EXPECT_EQ(made->flags, 1 << UGROUP_PUBLIC);
    // All three earlier records still take up room, the deleted one too, so the fourth lies at 8 +
    // 3 * 224 = 680.
    EXPECT_EQ(ugindex_findpnt(1, 9), 8 + 3 * 224);
    // The creator gets the owner's rights plus bit 0, the same bit that the uid 0 entry carries
    // alone.
    const int owner = ugroup_set_creator_flags(0) | 1;
    EXPECT_EQ(members(9), "5\n1:0:1:New Members\n1:5:" + std::to_string(owner) + ":Ann\n");
}

TEST(UgroupFlags, OwnerRightsAreBits1To5And8And13) {
    EXPECT_EQ(ugroup_set_creator_flags(0), (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4) | (1 << 5) | (1 << 8) | (1 << 13));
    // Owner rights are added to the flags passed in: bit 6 is not one of them and must survive.
    EXPECT_EQ(ugroup_set_creator_flags(1 << 6) & (1 << 6), 1 << 6);
}

using ReloadNotice = friendstest::FriendsData;

TEST_F(ReloadNotice, OnlyLocalUsersAreToldToReloadTheirGroups) {
    login(2);
    // Walks the messages waiting for user 2 without removing them, so it can be called again after
    // each attempt.
    auto queue = [] {
        std::string s;
        for (const xmsg* x = user_xmsgs(2); x; x = x->next) s += std::string(x->kind) + "=" + x->data + ",";
        return s;
    };
    EXPECT_EQ(ugroup_tell_reload(2, 2), 0); // user 2 of host 2 is someone else
    EXPECT_EQ(queue(), "");
    EXPECT_EQ(ugroup_tell_reload(1, 2), 1);
    EXPECT_EQ(queue(), "reload_groups=reload_groups,");
}

TEST(UgroupStoreServer, StartUpConvertsTheStoreAndFollowsAHostIdChange) {
    ktest::ServerRun s;
    const std::string members = s.dir.file("ugroups/u0xxxx/u0xx/2/members.txt");
    // mkdir makes one level at a time, so parents come before children.
    for (const char* d : {"ugroups", "ugroups/u0xxxx", "ugroups/u0xxxx/u0xx", "ugroups/u0xxxx/u0xx/2"})
        mkdir(s.dir.file(d).c_str(), 0770);
    ASSERT_TRUE(ktest::write_file(s.dir.file("ugroups.dat"), raw_header(3, 56) + old_record("team", 1, 2, 1) +
                                                                 old_record("gone", 1, 3, 1 << UGROUP_DELETED)));
    ASSERT_TRUE(ktest::write_file(members, "5\n1:0:1:New Members\n1:3:30:Bob\n2:4:1:Carol\n"));

    ASSERT_TRUE(ktest::write_file(s.dir.file("users.dat"), "100\n"));
    ASSERT_TRUE(s.start("hid 1\n"));
    // The server is stopped before the files are compared, so nothing is still writing to them.
    s.stop();
    EXPECT_EQ(ktest::read_file(s.dir.file("ugroups.dat")), raw_header(3, 224) + raw_record(new_record("team", 1, 2, 1)));
    // With the host id unchanged, converting the records must leave the member list byte for byte
    // as it was.
    EXPECT_EQ(ktest::read_file(members), "5\n1:0:1:New Members\n1:3:30:Bob\n2:4:1:Carol\n");

    remove(s.dir.file("work/kestrum.pid").c_str());
    ASSERT_TRUE(s.start("hid 7\n")) << s.proc.out() << s.proc.err();
    s.stop();
    EXPECT_EQ(ktest::read_file(s.dir.file("ugroups.dat")), raw_header(3, 224) + raw_record(new_record("team", 7, 2, 1)));
    // After the start with hid 7 the local entries carry 7, while Carol of host 2 is untouched.
    EXPECT_EQ(ktest::read_file(members), "5\n7:0:1:New Members\n7:3:30:Bob\n2:4:1:Carol\n");
}

} // namespace
