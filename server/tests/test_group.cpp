// Group records, groups.dat, the group index, group creation and numbering.
#include "dfile.h"
#include "group.h"
#include "groups_dat.h"
#include "lib.h"
#include "lib_file.h"
#include "pair.h"
#include "slave.h"
#include "timer.h"
#include "user_fixture.h"
#include "vars.h"

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks the group store by calling its functions and then comparing three views of the result:
// the bytes of groups.dat, the index in memory, and the tells caught by a hook. The fixture gives
// a test its own data folder, a clock that moves when the test moves it, and an empty list of
// tells. Records go in through a form list, as in group_add, or as a ready-made groups.dat that
// group_init or gindex_build reads. Write failures are played out in a forked child under a file
// size limit, which reports the failed check by its exit status.
int64_t clock_now = 1700000000;
int64_t test_clock() { return clock_now; }

// What the group store told the other servers.
struct told_rec {
    // A copy by value, so a later change to the record the store passed in does not alter what was
    // told.
    gdat g;
    int whole;
};
std::vector<told_rec> told;
void record_tell(const gdat* g, int whole) { told.push_back({*g, whole}); }

// Builds a list that the caller must release with pair_free. A name may come twice, which the
// FromList rows use to see which of the two counts.
pair* form(std::initializer_list<std::pair<const char*, const char*>> fields) {
    pair* list = nullptr;
    for (const auto& f : fields) pair_add(&list, f.first, f.second);
    return list;
}

// The record starts zeroed, so records built alike can be compared byte by byte. With GF_NNTPNAME
// set the text before the first space is the news name, which is why plain titles in these tests
// begin with a space: " Kept" has an empty news name and the title Kept.
gdat make_rec(int hid, int gid, const char* title, std::initializer_list<int> bits = {GF_GROUP, GF_NNTPNAME}) {
    gdat g{};
    g.hid = hid;
    g.gid = gid;
    g.days = g.fdays = 10;
    for (int b : bits) bmp_set(g.flags, b);
    ncpy(g.title, title, 99);
    return g;
}

using groupsdat::groups_file;

// Records follow a 4-byte header, so record n, counted from 0, is at 4 + n * GDAT_SIZE. A file too
// short for a whole record there gives a zeroed record, and the checks on its fields then fail
// instead of reading past the end.
gdat rec_at(const std::string& file, size_t pos) {
    gdat g{};
    if (file.size() >= pos + GDAT_SIZE) gdat_unpack(reinterpret_cast<const unsigned char*>(file.data() + pos), &g);
    return g;
}

class GroupStoreTest : public UserDataTest {
protected:
    char err[5000] = {};
    void SetUp() override {
        UserDataTest::SetUp();
        // The clock is shared by the whole process and a test may push it forward, so it is set
        // back here before the store reads it.
        clock_now = 1700000000;
        time_set_system_clock_hook(test_clock);
        told.clear();
        send_group_set_hook(record_tell);
    }
    // Undone in reverse: the hooks come off and the index is emptied before the base class takes
    // down the data folder, so nothing of one test is left for the next.
    void TearDown() override {
        send_group_set_hook(nullptr);
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    std::string dat() { return ktest::read_file(dir.file("groups.dat")); }
    // With gid -1 a new group is made and its id returned; another gid edits that group. A refusal
    // gives -1 and leaves its text in err, which is emptied first so that an old message cannot
    // pass for a new one.
    int add(std::initializer_list<std::pair<const char*, const char*>> fields, int gid = -1) {
        pair* f = form(fields);
        err[0] = 0;
        int r = group_add(f, gid, err);
        pair_free(f);
        return r;
    }
};

TEST(GroupRecord, InfoTableAndFlagLists) {
    // The table has 25 entries, 0 to 24; asking for the one after the last gives an empty text,
    // not null.
    ASSERT_EQ(group_ninfo(), 25);
    EXPECT_STREQ(group_info(0), "name");
    EXPECT_STREQ(group_info(24), "isencrypted");
    EXPECT_STREQ(group_info(25), "");
    int pulls = 0;
    for (int i = 0; i < group_ninfo(); i++) pulls += strcmp(group_info(i), "ispull") == 0;
    EXPECT_EQ(pulls, 2);

    // Every flag of the table survives the way to a form list and back; bits 13 and 14 have no field.
    unsigned char all[16] = {}, back[16];
    // 21 bits less the two left out make 19 flags, and the doubled ispull brings the list to 20
    // pairs.
    for (int b = 0; b <= 20; b++)
        if (b != GF_UPTODATE && b != GF_DELETED) bmp_set(all, b);
    pair* list = list_from_bmp(all);
    EXPECT_EQ(pair_list_length(list), 20); // ispull twice
    EXPECT_STREQ(pair_find(list, "isratings"), "checked");
    // Set beforehand to show that reading a list clears it: the comparison below holds just when
    // this bit is gone again.
    bmp_set(back, GF_DELETED);
    bmp_fromlist(back, list);
    EXPECT_EQ(memcmp(all, back, 16), 0);
    pair_free(list);

    unsigned char pull[16] = {};
    bmp_set(pull, GF_PULL);
    list = list_from_bmp(pull);
    EXPECT_EQ(pair_list_length(list), 2);
    EXPECT_STREQ(list->name, "ispull");
    EXPECT_STREQ(list->next->name, "ispull");
    pair_free(list);

    // The text form is the 16 bytes as unsigned decimals with a space between, so 255 must not
    // come out as -1.
    unsigned char some[16] = {1, 0, 255};
    EXPECT_STREQ(flags_to_str(some), "1 0 255 0 0 0 0 0 0 0 0 0 0 0 0 0");
}

TEST(GroupRecord, FromList) {
    struct {
        std::initializer_list<std::pair<const char*, const char*>> fields;
        int days, fdays, ugroup, chat;
    } rows[] = {
        {{{"days", "30"}}, 1, 1, 0, 1},                               // chat room: one day whatever days says
        {{{"isgroup", "on"}, {"days", ""}}, 10, 10, 0, 0},            // empty period
        {{{"isgroup", "on"}, {"days", "20"}, {"ugroup", "4"}}, 20, 20, 4, 0},
        {{{"isgroup", "on"}, {"days", "0"}, {"isgroup", ""}}, 1, 1, 0, 1}, // the later field wins
    };
    for (const auto& r : rows) {
        // Both state bits are set at the start and have no form field; reading a form has to clear
        // them all the same.
        gdat g = make_rec(1, 1, "x", {GF_DELETED, GF_UPTODATE});
        // A leftover value: rows without a ugroup field expect 0, so a missing field resets the
        // number and does not keep the 9.
        g.ugroup = 9;
        pair* f = form(r.fields);
        EXPECT_EQ(gdat_fromlist(&g, f), 1);
        pair_free(f);
        EXPECT_EQ(g.days, r.days);
        EXPECT_EQ(g.fdays, r.fdays);
        EXPECT_EQ(g.ugroup, r.ugroup);
        EXPECT_EQ(group_ischat(&g), r.chat);
        EXPECT_FALSE(bmp_isset(g.flags, GF_DELETED) || bmp_isset(g.flags, GF_UPTODATE));
    }
}

// The title field holds news name and title in one text, cut at the first space, when one of the
// flags NNTPNAME, PULL or PULLONLY is set. Without them the whole text is the title and the news
// name is empty. A null record gives empty texts.
TEST(GroupRecord, TitleParts) {
    struct {
        std::initializer_list<int> bits;
        const char* title;
        const char* just;
        const char* nntp;
    } rows[] = {
        {{GF_NNTPNAME}, " Cats", "Cats", ""},
        {{GF_NNTPNAME}, "alt.cats", "", "alt.cats"},
        {{GF_NNTPNAME}, "alt.cats All about cats", "All about cats", "alt.cats"},
        {{GF_PULL}, "comp.lang C", "C", "comp.lang"},
        {{GF_PULLONLY}, "a b", "b", "a"},
        {{GF_GROUP}, "alt.cats All about cats", "alt.cats All about cats", ""},
    };
    for (const auto& r : rows) {
        gdat g = make_rec(1, 1, r.title, r.bits);
        EXPECT_STREQ(gdat_just_title(&g), r.just) << r.title;
        EXPECT_STREQ(gdat_nntp_name(&g), r.nntp) << r.title;
    }
    EXPECT_STREQ(gdat_just_title(nullptr), "");
    EXPECT_STREQ(gdat_nntp_name(nullptr), "");
}

// Pins the byte offsets of the file format: hid at 0, flags at 36, ugroup at 80, title at 212.
// Moving one would make existing groups.dat files unreadable, even if packing and unpacking still
// agreed with each other.
TEST(GroupRecord, PackedLayout) {
    gdat g = make_rec(0x01020304, 7, "t");
    g.ugroup = 5;
    unsigned char bf[GDAT_SIZE];
    gdat_pack(&g, bf);
    int32_t v;
    memcpy(&v, bf, 4);
    EXPECT_EQ(v, 0x01020304);
    memcpy(&v, bf + 80, 4);
    EXPECT_EQ(v, 5);
    // The whole byte is compared, so this also needs GF_NNTPNAME, which make_rec sets too, to lie
    // in another byte.
    EXPECT_EQ(bf[36 + GF_GROUP / 8], 1 << GF_GROUP);
    EXPECT_EQ(bf[212], 't');
    gdat back;
    gdat_unpack(bf, &back);
    // The target starts uninitialised, so equality needs gdat_unpack to fill the whole struct, not
    // just the fields set above.
    EXPECT_EQ(memcmp(&g, &back, sizeof g), 0);
}

TEST_F(GroupStoreTest, FirstGroupAndCreationRefusals) {
    int gid = add({{"title", "Cats"}, {"usenet", "alt.cats"}, {"isgroup", "on"}, {"days", "20"}});
    ASSERT_EQ(gid, 1) << err;
    std::string f = dat();
    // 4 bytes of header and one record of 312.
    ASSERT_EQ(f.size(), 316u);
    int32_t head;
    memcpy(&head, f.data(), 4);
    EXPECT_EQ(head, 100);
    gdat g = rec_at(f, 4);
    EXPECT_EQ(g.hid, 1);
    EXPECT_EQ(g.gid, 1);
    // The two form fields are joined with a space into the one stored title.
    EXPECT_STREQ(g.title, "alt.cats Cats");
    EXPECT_EQ(g.days, 20);
    EXPECT_EQ(g.created, clock_now);
    EXPECT_TRUE(bmp_isset(g.flags, GF_NNTPNAME) && bmp_isset(g.flags, GF_UPTODATE));
    EXPECT_EQ(gindex_findpnt(1, 1), 4);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].whole, 1);
    EXPECT_EQ(vars[VAR_LAST_GID], 1);

    // A user must exist before the last row can clash with one: news names and user names may not
    // be the same.
    ktest::write_file(dir.file("users.dat"), "100\n");
    ASSERT_EQ(uinfo_hash_load(), 1);
    save_test_user(5, "bob", "Bob");
    // One character over the limit of 80, as the one-letter title is one under the minimum of 2.
    const std::string long_title(81, 'c');
    struct {
        std::initializer_list<std::pair<const char*, const char*>> fields;
        const char* error;
    } rows[] = {
        {{{"title", "Cats"}}, "Sorry, that group name already exists"},
        {{{"title", ""}}, "Missing data, title required"},
        {{{"title", "C"}}, "Invalid group title: a title has 2 to 80 characters"},
        {{{"title", long_title.c_str()}}, "Invalid group title: a title has 2 to 80 characters"},
        {{{"title", "Cat's"}}, "Invalid group title: a title may not hold the characters \\ \" ' < > ;"},
        {{{"title", "Dogs"}, {"usenet", "alt.cats"}, {"isnntp", "on"}}, "Sorry, that NNTP news group name already exists"},
        {{{"title", "Dogs"}, {"usenet", "bob"}}, "Sorry, that NNTP news group name is the name of an existing user"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(add(r.fields), -1) << r.error;
        EXPECT_STREQ(err, r.error);
    }
    EXPECT_EQ(dat().size(), 316u);
    EXPECT_EQ(vars[VAR_LAST_GID], 1); // no id taken by a refusal

    // The group itself may keep its title; a missing group is not written and keeps its id.
    EXPECT_EQ(add({{"title", "Cats"}, {"usenet", "alt.cats"}, {"isgroup", "on"}, {"days", "5"}}, 1), 1) << err;
    EXPECT_EQ(rec_at(dat(), 4).days, 5);
    EXPECT_EQ(add({{"title", "Birds"}}, 40), 40);
    EXPECT_EQ(dat().size(), 316u);

    // An 80-character title behind a 30-character news name is cut to 98 characters.
    std::string title(80, 't'), nntp(30, 'n');
    // Joined they would be 30 + 1 + 80 = 111 characters. The id is 2 because neither the refusals
    // nor the edit of the missing group 40 used one up.
    gid = add({{"title", title.c_str()}, {"usenet", nntp.c_str()}, {"isgroup", "on"}});
    ASSERT_EQ(gid, 2) << err;
    EXPECT_EQ(strlen(group_title(1, 2)), 98u);
}

TEST_F(GroupStoreTest, IndexFindsByEveryTitleAndFollowsChanges) {
    ASSERT_EQ(add({{"title", "Cats"}, {"usenet", "alt.cats"}, {"isgroup", "on"}}), 1);
    // Same gid as Cats but another hid: a group is known by the pair, so both records live side by
    // side.
    gdat remote = make_rec(2, 1, "alt.dogs Dogs");
    ASSERT_EQ(group_addrec(&remote), 1);
    EXPECT_NE(group_find_just_title("Cats", 1, 0), nullptr);
    EXPECT_NE(group_find_nntp_title("alt.cats", 1, 0), nullptr);
    EXPECT_EQ(group_get_local_gid("alt.cats Cats"), 1);
    EXPECT_EQ(group_get_local_gid("alt.dogs Dogs"), -1); // another server's group
    EXPECT_EQ(group_find_just_title("Dogs", 1, 0), nullptr);
    // With the last argument 1 the search by title takes in other servers' groups as well.
    EXPECT_NE(group_find_just_title("Dogs", 1, 1), nullptr);
    EXPECT_STREQ(group_title_local(1), "alt.cats Cats");
    EXPECT_STREQ(group_nntp_name(2, 1), "alt.dogs");

    gdat* g = group_getrec(1, 1);
    ASSERT_NE(g, nullptr);
    // Both parts of the title change, so the store must drop the old title and news name from its
    // lookups as well as enter the new ones.
    ncpy(g->title, "alt.felines Felines", 99);
    ASSERT_EQ(group_setrec(g), 1);
    EXPECT_EQ(group_find_just_title("Cats", 1, 0), nullptr);
    EXPECT_EQ(group_find_nntp_title("alt.cats", 1, 0), nullptr);
    EXPECT_EQ(group_get_local_gid("alt.felines Felines"), 1);
    EXPECT_STREQ(group_just_title(1, 1), "Felines");
    EXPECT_STREQ(rec_at(dat(), 4).title, "alt.felines Felines");

    // The rebuilt index sees the same groups at the same places.
    gindex_free_all();
    // An emptied index is not refilled by a lookup; gindex_build has to read groups.dat first.
    EXPECT_EQ(group_getrec(1, 1), nullptr);
    gindex_build();
    EXPECT_EQ(gindex_findpnt(2, 1), 4 + GDAT_SIZE);
    EXPECT_STREQ(group_title(1, 1), "alt.felines Felines");
    EXPECT_EQ(gindex_remove_one(2, 1), 1);
    EXPECT_EQ(gindex_remove_one(2, 1), 0);
    // Slot 0 holds nothing, even though one group is still indexed.
    EXPECT_EQ(gindex_get(0), nullptr);
    EXPECT_STREQ(group_title(2, 1), "");
}

TEST_F(GroupStoreTest, WholeOrCounterTell) {
    // Made worldwide here, since the last part of the test turns it local.
    ASSERT_EQ(add({{"title", "Cats"}, {"isgroup", "on"}, {"isworld", "on"}}), 1);
    told.clear();

    ASSERT_EQ(group_additem(1), 1); // a new last_post travels whole
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back().whole, 1);
    EXPECT_EQ(group_unadditem(1), 1); // only max and tot
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back().whole, 0);

    gdat* g = group_getrec(1, 1);
    ASSERT_EQ(group_setrec(g), 1); // unchanged: nothing written, nothing told
    EXPECT_EQ(told.size(), 2u);

    g = group_getrec(1, 1);
    // The copy told to other servers is limited to 9999 days, while the file and the index keep
    // 20000. The limit must therefore be applied to a copy.
    g->days = 20000;
    ASSERT_EQ(group_setrec(g), 1);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told.back().g.days, 9999);
    EXPECT_EQ(rec_at(dat(), 4).days, 20000);
    EXPECT_EQ(group_getrec(1, 1)->days, 20000);

    g = group_getrec(1, 1);
    g->users = 3;
    ASSERT_EQ(group_setrec2(g, 0), 1); // no tell asked
    EXPECT_EQ(told.size(), 3u);

    // A worldwide group turned local is told as deleted; the stored record stays local.
    g = group_getrec(1, 1);
    bmp_clear(g->flags, GF_WORLD);
    ASSERT_EQ(group_setrec(g), 1);
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told.back().whole, 1);
    EXPECT_TRUE(bmp_isset(told.back().g.flags, GF_DELETED) && bmp_isset(told.back().g.flags, GF_WORLD));
    // Read from the file, to show that the two flags put on the told copy did not reach the stored
    // record.
    gdat stored = rec_at(dat(), 4);
    EXPECT_FALSE(bmp_isset(stored.flags, GF_DELETED) || bmp_isset(stored.flags, GF_WORLD));

    // Setting a record of an unknown group fails; it does not add the group.
    gdat unknown = make_rec(1, 77, " Nobody");
    EXPECT_EQ(group_setrec(&unknown), 0);
    EXPECT_EQ(group_setrec(nullptr), 0);
}

TEST_F(GroupStoreTest, ArticleAndFileNumbers) {
    ASSERT_EQ(add({{"title", "Cats"}, {"isgroup", "on"}}), 1);
    // Looking at the next number does not take it: the call after it still gets 1.
    EXPECT_EQ(group_get_next_id(1), 1);
    EXPECT_EQ(group_additem(1), 1);
    int min, max, tot;
    ASSERT_EQ(group_getrange(1, 1, &min, &max, &tot), 1);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(tot, 1);
    EXPECT_EQ(group_getrec(1, 1)->last_post, clock_now);

    // Taking and giving back leaves the counters as they were.
    EXPECT_EQ(group_additem(1), 2);
    EXPECT_EQ(group_unadditem(1), 1);
    ASSERT_EQ(group_getrange(1, 1, &min, &max, &tot), 1);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(tot, 1);

    // Every article expired: min 51, max 50.
    gdat* g = group_getrec(1, 1);
    // An empty range is written as min = max + 1. Numbering goes on from max, so the next article
    // is 51 and old numbers are not given out again.
    g->min = 51, g->max = 50, g->tot = 0;
    ASSERT_EQ(group_setrec(g), 1);
    EXPECT_EQ(group_get_next_id(1), 51);
    EXPECT_EQ(group_additem(1), 51);
    EXPECT_EQ(group_unadditem(1), 1);
    EXPECT_EQ(group_unadditem(1), 1); // tot never below 0
    EXPECT_EQ(group_getrec(1, 1)->tot, 0);

    // min is 51 at this point, so 10 would move it backwards and is refused.
    EXPECT_EQ(group_setmin(1, 1, 10), 0); // below min
    g = group_getrec(1, 1);
    g->min = 1, g->max = 20, g->tot = 20;
    ASSERT_EQ(group_setrec(g), 1);
    // A value past the end is cut to max + 1: with max 20, 500 becomes 21, which is the empty
    // range again.
    EXPECT_EQ(group_setmin(1, 1, 500), 1);
    ASSERT_EQ(group_getrange(1, 1, &min, &max, &tot), 1);
    EXPECT_EQ(min, 21);
    EXPECT_EQ(max, 20);

    // File numbers have counters of their own, starting at 1 whatever the article numbers have
    // reached.
    EXPECT_EQ(group_fadditem(1), 1);
    EXPECT_EQ(group_fadditem(1), 2);
    int fmin, fmax;
    ASSERT_EQ(group_getfrange(1, 1, &fmin, &fmax), 1);
    EXPECT_EQ(fmin, 1);
    EXPECT_EQ(fmax, 2);
    EXPECT_EQ(rec_at(dat(), 4).fmax, 2);

    // For a missing group the calls that return a number give -1, since 0 is how the yes-or-no
    // calls report failure.
    EXPECT_EQ(group_additem(9), -1);
    EXPECT_EQ(group_unadditem(9), 0);
    EXPECT_EQ(group_get_next_id(9), -1);
    EXPECT_EQ(group_fadditem(9), -1);
    EXPECT_EQ(group_getrange(1, 9, &min, &max, &tot), 0);
}

TEST_F(GroupStoreTest, BuildSkipsDeletedAndRaisesTheLastId) {
    gdat deleted = make_rec(1, 58, " Gone", {GF_GROUP, GF_DELETED});
    // The deleted record still takes up its place in the file, so the third one lies at 4 + 2 *
    // 312 = 628.
    ASSERT_TRUE(ktest::write_file(dir.file("groups.dat"), groups_file({make_rec(1, 57, " Kept"), deleted,
                                                                        make_rec(3, 90, " Far")})));
    vars[VAR_LAST_GID] = 40;
    group_init();
    EXPECT_NE(group_getrec(1, 57), nullptr);
    EXPECT_EQ(group_getrec(1, 58), nullptr);
    EXPECT_EQ(vars[VAR_LAST_GID], 57); // another server's id does not count
    EXPECT_EQ(gindex_findpnt(3, 90), 4 + 2 * GDAT_SIZE);
    // The deleted 58 did not raise the last id either, so 57 + 1 gives 58 to the new group.
    EXPECT_EQ(add({{"title", "Next"}, {"isgroup", "on"}}), 58);

    // Counts come from the local list and are kept for five seconds.
    EXPECT_EQ(group_num_local_groups(0, 1), 2);
    EXPECT_EQ(group_num_local_groups(1, 0), 0);
    // Without isgroup this is a chat room. The counts taken just before are still kept, so it
    // shows up once the clock has moved five seconds.
    EXPECT_EQ(add({{"title", "Room"}}), 59);
    EXPECT_EQ(group_num_chatrooms(), 0);
    clock_now += 5;
    EXPECT_EQ(group_num_chatrooms(), 1);
    EXPECT_EQ(group_num_discussions(), 2);
}

TEST_F(GroupStoreTest, CompactionDropsDeletedRecords) {
    std::string plain = groups_file({make_rec(1, 1, " A"), make_rec(1, 2, " B")});
    ASSERT_TRUE(ktest::write_file(dir.file("groups.dat"), plain));
    group_init();
    // With nothing deleted the file must come out the same byte for byte.
    group_deleted_remove();
    EXPECT_EQ(dat(), plain);
    EXPECT_EQ(gindex_findpnt(1, 2), 4 + GDAT_SIZE);

    gdat* g = group_getrec(1, 1);
    bmp_set(g->flags, GF_DELETED);
    // Puts the deleted flag into groups.dat without a tell; the index entry is removed separately
    // on the next line.
    ASSERT_EQ(group_setrec2(g, 0), 1);
    gindex_remove_one(1, 1);
    group_deleted_remove();
    EXPECT_EQ(dat(), groups_file({make_rec(1, 2, " B")}));
    // B moved from 316 to 4. Had the index kept the old place, the next write of B would land past
    // the end of the shortened file.
    EXPECT_EQ(gindex_findpnt(1, 2), 4);
    EXPECT_FALSE(ktest::file_exists(dir.file("groups.new")));
}

TEST_F(GroupStoreTest, HostIdChangeRewritesEveryRecord) {
    gdat deleted = make_rec(1, 2, " Gone", {GF_DELETED});
    std::vector<gdat> recs = {make_rec(1, 1, " A"), deleted, make_rec(3, 5, " Far")};
    ASSERT_TRUE(ktest::write_file(dir.file("groups.dat"), groups_file(recs)));
    EXPECT_EQ(group_change_hid(1, 2), 1);
    // Deleted records change their host id too, while the record of server 3 stays as it is.
    recs[0].hid = recs[1].hid = 2;
    EXPECT_EQ(dat(), groups_file(recs));
    unlink(dir.file("groups.dat").c_str());
    EXPECT_EQ(group_change_hid(2, 4), 0);
}

// Runs fn in a child process and gives its exit status; the child's
// checks report through it (0 when all held).
int in_child(int (*fn)(char* err)) {
    // The size limit and the changes to the index stay in the child, but files it writes are in
    // the folder the parent uses too. _exit leaves without running the parent's exit handlers a
    // second time. 100 stands for a child that did not exit normally and lies clear of the small
    // numbers the checks return.
    pid_t child = fork();
    if (child == 0) {
        char err[5000];
        _exit(fn(err));
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

pair* titled(const char* title) { return form({{"title", title}, {"isgroup", "on"}}); }

int failed_append(char* err) {
    pair* f = titled("First");
    if (group_add(f, -1, err) != 1) return 1;
    pair_free(f);
    const std::string path = file_root("groups.dat");
    int64_t before = lib_file_size(path.c_str());
    {
        // Room for 100 of the 312 bytes, so the append can start but not finish. The limit ends
        // with this block, before the third group is added.
        ktest::FileSizeLimit limit(static_cast<unsigned long>(before) + 100);
        f = titled("Second");
        if (group_add(f, -1, err) != -1) return 2;
        pair_free(f);
        // The part already written must be cut off again, or later records would no longer start
        // at multiples of the record size after the header.
        if (lib_file_size(path.c_str()) != before) return 3;
        if (gindex_get_by_id(1, 2) || group_find_just_title("Second", 1, 0)) return 4;
    }
    f = titled("Third");
    // The failed group used up id 2, so this one gets 3, yet it is stored right where the failed
    // record would have been.
    if (group_add(f, -1, err) != 3) return 5;
    pair_free(f);
    if (gindex_findpnt(1, 3) != before || lib_file_size(path.c_str()) != before + GDAT_SIZE) return 6;
    return 0;
}

int failed_first_append(char* err) {
    // The 4-byte header fits and the record does not; the file has to go back to empty, without a
    // header left alone in it.
    ktest::FileSizeLimit limit(100);
    pair* f = titled("First");
    if (group_add(f, -1, err) != -1) return 1;
    pair_free(f);
    if (lib_file_size(file_root("groups.dat")) != 0 || gindex_get(1)) return 2;
    return 0;
}

TEST_F(GroupStoreTest, FailedAppendLeavesNoTrace) {
    EXPECT_EQ(in_child(failed_append), 0);
    // The first child left its groups in the shared folder. Index and file are cleared together so
    // that the second child starts with no group at all.
    gindex_free_all();
    unlink(dir.file("groups.dat").c_str());
    EXPECT_EQ(in_child(failed_first_append), 0);
    // A file cut back to nothing takes its header again with the next group.
    int again = add({{"title", "Again"}, {"isgroup", "on"}});
    ASSERT_GT(again, 0) << err;
    EXPECT_EQ(dat().size(), 316u);
    EXPECT_EQ(gindex_findpnt(1, again), 4);
}

TEST_F(GroupStoreTest, KnownGroupIsRewrittenNeverAppended) {
    ASSERT_EQ(add({{"title", "Cats"}, {"isgroup", "on"}}), 1);
    // A copy, so the change to days reaches the store through group_addrec alone.
    gdat g = *group_getrec(1, 1);
    g.days = 3;
    EXPECT_EQ(group_addrec(&g), 1);
    EXPECT_EQ(dat().size(), 316u);
    EXPECT_EQ(rec_at(dat(), 4).days, 3);
    // Its record can no longer be read: refused, and no second record.
    ASSERT_EQ(truncate(dir.file("groups.dat").c_str(), 4), 0);
    g.days = 4;
    EXPECT_EQ(group_addrec(&g), 0);
    EXPECT_EQ(dat().size(), 4u);
}

int failed_rewrites(char*) {
    const std::string path = file_root("groups.dat");
    std::string before = ktest::read_file(path);
    {
        // The limit is 416 bytes. The compacted copy needs 4 + 2 * 312 = 628 and the one with the
        // new host id 940, so both break off partway and groups.dat must not be replaced.
        ktest::FileSizeLimit limit(4 + GDAT_SIZE + 100); // less than either copy
        group_deleted_remove();
        if (ktest::read_file(path) != before) return 1;
        if (group_change_hid(1, 2) != 0) return 2;
        if (ktest::read_file(path) != before) return 3;
    }
    if (ktest::file_exists(path.substr(0, path.size() - 3) + "new")) return 4;
    // The file kept its deleted first record, so the index must still have C at 628 and not at its
    // place after compaction.
    if (gindex_findpnt(1, 3) != 4 + 2 * GDAT_SIZE) return 5;
    return 0;
}

TEST_F(GroupStoreTest, IncompleteCopiesLeaveGroupsDatAsItWas) {
    gdat deleted = make_rec(1, 1, " Gone", {GF_DELETED});
    ASSERT_TRUE(ktest::write_file(dir.file("groups.dat"),
                                  groups_file({deleted, make_rec(1, 2, " B"), make_rec(1, 3, " C")})));
    group_init();
    EXPECT_EQ(in_child(failed_rewrites), 0);
}

TEST_F(GroupStoreTest, CounterTexts) {
    gdat g = make_rec(2, 1, " R");
    g.max = 100, g.tot = 30;
    // 100 - 50 would be 50 new articles, but no more than the 30 that exist are counted. A
    // reader's mark beyond max, as 120, gives 0 and not -20.
    EXPECT_EQ(group_get_num_new_int(&g, 50), 30);
    EXPECT_EQ(group_get_num_new_int(&g, 120), 0);
    g.tot = -3;
    EXPECT_EQ(group_get_num_items_int(&g), 0);
    g.users = 7;
    // The question mark shows that this record of another server is not marked up to date; once it
    // is, the number stands alone, and a negative one is shown as 0.
    EXPECT_STREQ(group_get_num_users(&g), "7?");
    group_set_uptodate(&g, 1);
    EXPECT_STREQ(group_val(&g, -3), "0");
}

} // namespace
