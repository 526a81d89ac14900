// Recipient filters by online state in two languages, the send and
// membership tests of user groups, and the group search with its modes and
// paging, over groups stored in a data folder of the test's own.
#include "dfile.h"
#include "dir.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lang_fixture.h"
#include "lib.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "ugroup_make.h"
#include "testsupport.h"
#include "user_list.h"
#include "user_state.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace ugtest;

// The index is the filter number, 0 to 5, and both arrays keep the same order: german_file pairs
// them by index, so moving an entry in one array alone would pair it with the wrong translation.
const char* const english_names[6] = {"All Recipients",  "Online Recipients",         "Online & Idle Recipients",
                                      "Idle Recipients", "Idle & Offline Recipients", "Offline Recipients"};
const char* const german_names[6] = {"Alle Empfänger",  "Empfänger online",         "Online & untätig",
                                     "Untätige",        "Untätig & offline",        "Empfänger offline"};

// Builds the text of a language file: for each filter a line "S:" with the English name, a line
// ":" with its translation, then a blank line. The English name is the key the translation is
// found by. Only entry 1 is taken from the argument, so two calls can yield files that differ in
// one name.
std::string german_file(const char* online) {
    std::string f = "# German\n";
    for (int i = 0; i < 6; i++)
        f += std::string("S:") + english_names[i] + "\n:" + (i == 1 ? online : german_names[i]) + "\n\n";
    return f;
}

// Each pass string is indexed by state, and subtracting '0' turns its character into the expected
// 0 or 1. Filter 4 with "010100" lets states 1 and 3 through. States 4 and 5 pass filter 0 alone.
// The numbers just outside the range, -1 and 6, let nothing through, whereas the name lookup
// clamps such numbers to the nearest filter.
TEST(UgroupFilter, StatesPassingEachFilter) {
    // Per filter -1..6, whether states 0..5 pass (0 error, 1 offline, 2 online, 3 idle, 4 online now, 5 unknown).
    const struct {
        int filter;
        const char* pass;
    } cases[] = {
        {-1, "000000"}, {0, "111111"}, {1, "001000"}, {2, "001100"},
        {3, "000100"},  {4, "010100"}, {5, "010000"}, {6, "000000"},
    };
    for (const auto& c : cases)
        for (int state = 0; state <= 5; state++)
            EXPECT_EQ(ugroup_state_filter_match(state, c.filter), c.pass[state] - '0')
                << "filter " << c.filter << " state " << state;
}

class FilterLang : public LangDataTest {
protected:
    // The filter names were built from the loaded languages, so they are freed before the base
    // fixture takes its own part down. This also keeps one test's filters from being counted in
    // the next.
    void TearDown() override {
        ugroup_free_filters();
        LangDataTest::TearDown();
    }
    // The order matters: the language file has to be in place before lang_init_do reads it, and
    // the filters are built from what it loaded. A second call in the same test overwrites the
    // file and goes through all three steps again. Standard output is captured and dropped to keep
    // the loading messages out of the test's output.
    void load(const char* online) {
        put("Deutsch(German).txt", german_file(online));
        testing::internal::CaptureStdout();
        lang_init_do("English,Deutsch(German)");
        testing::internal::GetCapturedStdout();
        ugroup_create_filters();
    }
};

TEST_F(FilterLang, NamesPerLanguageClampedAndOffered) {
    load("Empfänger online");
    EXPECT_EQ(ugroup_num_filters(), 6);
    EXPECT_EQ(ugroup_num_filter_languages(), 2);
    const struct {
        const char* lang;
        const char* const* names;
    } langs[] = {{"English", english_names}, {"Deutsch(German)", german_names}};
    for (const auto& l : langs) {
        // An assertion that ends the test, since each check below depends on the current language.
        ASSERT_EQ(lang_set(l.lang), 1);
        for (int f = 0; f < 6; f++) EXPECT_STREQ(ugroup_filter(f), l.names[f]) << l.lang << " " << f;
        // Numbers outside 0 to 5 are clamped: 9 gives the last name and -2 the first.
        EXPECT_STREQ(ugroup_filter(9), l.names[5]) << l.lang;
        EXPECT_STREQ(ugroup_filter(-2), l.names[0]) << l.lang;
        // With 1 as its first argument ugroup_filter_options returns the names joined by commas,
        // with none at either end; with 0 it returns HTML options, the second argument being the
        // selected one.
        std::string joined;
        for (int f = 0; f < 6; f++) joined += std::string(f ? "," : "") + l.names[f];
        EXPECT_EQ(std::string(ugroup_filter_options(1, 2)), joined) << l.lang;
        std::string options = ugroup_filter_options(0, 2);
        EXPECT_NE(options.find(std::string("<option selected value=\"2\">") + l.names[2] + "</option>"),
                  std::string::npos)
            << options;
        // Two spaces stand where a selected option has its extra word, and the comparison is
        // literal, so a change of spacing in the output fails here.
        EXPECT_NE(options.find(std::string("<option  value=\"5\">") + l.names[5] + "</option>"), std::string::npos)
            << options;
        // Filter 0 restricts nothing and adds nothing to the group's name; another filter follows
        // in brackets, in the current language, as in "team (Empfänger online)".
        EXPECT_STREQ(ugroup_display3("team", 0), "team");
        EXPECT_EQ(std::string(ugroup_display3("team", 1)), std::string("team (") + l.names[1] + ")");
    }
}

// The second load has to replace the names built by the first, both in the single lookup and in
// the joined list.
TEST_F(FilterLang, ReloadedTranslationShows) {
    load("Empfänger online");
    load("Jetzt online");
    ASSERT_EQ(lang_set("Deutsch(German)"), 1);
    EXPECT_STREQ(ugroup_filter(1), "Jetzt online");
    // Filter 1 has a neighbour on each side, so its name stands between two commas.
    EXPECT_NE(std::string(ugroup_filter_options(1, 0)).find(",Jetzt online,"), std::string::npos);
    ugroup_free_filters();
    EXPECT_EQ(ugroup_num_filters(), 0);
    EXPECT_EQ(ugroup_num_filter_languages(), 0);
    EXPECT_STREQ(ugroup_filter(1), "Jetzt online"); // looked up while none are built
}

class UgroupData : public UgroupUsersTest {
protected:
    // Turns each entry into "id:display:flags", with the flags as a decimal number: SEE and FIND
    // together print as 6, FIND and RECEIVE as 5. It frees the list, so the caller must not touch
    // it afterwards. A null list gives an empty vector.
    static std::vector<std::string> names(user_list* l) {
        std::vector<std::string> out;
        for (const user_list* e = l; e; e = e->next)
            out.push_back(std::to_string(e->id) + ":" + e->display + ":" + std::to_string(e->flags));
        user_friends_free(l);
        return out;
    }
};

TEST_F(UgroupData, SendRight) {
    // The entry with uid 0 is the group's default, which decides for users who are not members.
    const member deflt_send{1, 0, RECEIVE | SEND, "New Members"}, deflt{1, 0, RECEIVE, "New Members"};
    ASSERT_TRUE(make_group(1, "senders", FINDABLE, 1,
                           {deflt_send, {1, 3, RECEIVE | SEND, "Bob"}, {1, 2, RECEIVE, "Alice"}}));
    ASSERT_TRUE(make_group(2, "findable", FINDABLE, 1, {deflt}));
    ASSERT_TRUE(make_group(3, "hidden", 0, 1, {deflt_send}));
    ASSERT_TRUE(make_group(4, "no list", FINDABLE, 1));
    const struct {
        const char* name;
        // A member's own entry wins over the default: Alice, 1:2, is refused in group 1 although
        // its default may send, while 2:2 is a different user and gets the default. The default
        // counts only if the group is findable, so group 3 refuses.
        int ugid, hid, uid, all_can_send, want;
    } cases[] = {
        {"member with can_send_to", 1, 1, 3, 0, 1},
        {"member without can_send_to", 1, 1, 2, 0, 0},
        {"non-member of a findable group whose default sends", 1, 1, 4, 0, 1},
        {"same uid of another host is no member", 1, 2, 2, 0, 1},
        {"non-member, default without can_send_to", 2, 1, 4, 0, 0},
        {"non-member of a group he cannot find", 3, 1, 4, 0, 0},
        {"group without a member file", 4, 1, 4, 0, 0},
        {"everyone may send: also without a member file", 4, 1, 4, 1, 1},
        {"everyone may send: a group that does not exist", 99, 1, 2, 1, 1},
    };
    // The setting is written for each row, true or false, so no row inherits it from the one
    // before.
    for (const auto& c : cases) {
        ini_set_by_name("user_group_all_can_send_to", c.all_can_send ? "true" : "false");
        ini_apply();
        EXPECT_EQ(ugroup_can_send_to(c.ugid, c.hid, c.uid), c.want) << c.name;
    }
}

TEST_F(UgroupData, MembershipAndLookupByName) {
    ASSERT_TRUE(make_group(1, "team", 0, 1,
                           {{1, 0, RECEIVE, "New Members"}, {1, 3, RECEIVE, "Bob"}, {1, 2, SEE, "Alice"}}));
    const struct {
        // With receivers set, only members who have RECEIVE count: Alice has SEE alone and is a
        // member with 0 but not with 1. The default entry's uid 0 is no member, nor is -1, and
        // group 7 does not exist.
        int ugid, hid, uid, receivers, want;
    } cases[] = {
        {1, 1, 3, 1, 1}, {1, 1, 2, 0, 1}, {1, 1, 2, 1, 0}, {1, 2, 3, 0, 0},
        {1, 1, 4, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, -1, 0, 0}, {7, 1, 3, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ugroup_is_member(c.ugid, c.hid, c.uid, c.receivers), c.want)
            << c.ugid << " " << c.hid << ":" << c.uid << " receivers " << c.receivers;

    user_ugroup_set(3, 1, 5, FIND, "team");    // not seen: not addressable
    user_ugroup_set(3, 2, 6, SEE, "team");     // the first seen one
    user_ugroup_set(3, 1, 7, SEE | FIND, "Sales");
    // Names must match whole and in the same case. The first "team" entry lacks SEE and is passed
    // over, so the answer is 2:6 and not 1:5.
    const struct {
        const char* name;
        int found, hid, ugid;
    } lookups[] = {{"team", 1, 2, 6}, {"Sales", 1, 1, 7}, {"sales", 0, 0, 0}, {"tea", 0, 0, 0}};
    for (const auto& l : lookups) {
        int hid = 0, ugid = 0;
        EXPECT_EQ(user_ugroup_lookup(3, l.name, &hid, &ugid), l.found) << l.name;
        EXPECT_EQ(hid, l.hid) << l.name;
        EXPECT_EQ(ugid, l.ugid) << l.name;
    }
}

// A user without a groups file is remembered as having none; a group saved
// for him is found by the next lookup, and one deleted is gone from it.
TEST_F(UgroupData, LookupFollowsTheGroupsFileAsItComesAndGoes) {
    char bf[5000];
    const std::string path = file_user_file(3, "ugroups.dat");
    lib_mkdir(file_user_dir_file(3, "ugroups.dat", bf));
    int hid = 0, ugid = 0;
    // Asked twice, so that the second answer comes after the missing file has been noted.
    for (int i = 0; i < 2; i++) EXPECT_EQ(user_ugroup_lookup(3, "team", &hid, &ugid), 0) << i;
    ASSERT_FALSE(ktest::file_exists(path));
    // Saving has to undo the remembered absence, or the next lookup would still find nothing.
    ASSERT_EQ(user_ugroup_set(3, 1, 5, SEE, "team"), 1);
    EXPECT_EQ(user_ugroup_lookup(3, "team", &hid, &ugid), 1);
    EXPECT_EQ(ugid, 5);
    // Deleting his last group leaves the file itself in place, as the removal further down relies
    // on.
    ASSERT_EQ(user_ugroup_del(3, 1, 5), 1);
    EXPECT_EQ(user_ugroup_lookup(3, "team", &hid, &ugid), 0);
    // Removed behind the server and saved again: found again.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // This lookup notes the file as missing once more, so the save after it is tested against that
    // state.
    EXPECT_EQ(user_ugroup_lookup(3, "team", &hid, &ugid), 0);
    ASSERT_EQ(user_ugroup_set(3, 2, 9, SEE, "team"), 1);
    EXPECT_EQ(user_ugroup_lookup(3, "team", &hid, &ugid), 1);
    EXPECT_EQ(hid, 2);
    EXPECT_EQ(ugid, 9);
}

// Only the first n words count, and with n 0 everything matches. A word matches by the group's id
// or as part of its name in any case: "17" fits id 17 and also "a17b". With all set each word must
// match, in either way, so "sales team" with id 17 passes and "sales" with id 3 does not.
TEST(UgroupMatch, WordsAgainstIdAndName) {
    const char* words[] = {"17", "sales"};
    const struct {
        int n, all;
        const char* name;
        int id, want;
    } cases[] = {
        {0, 0, "anything", 3, 1},    {2, 0, "x", 17, 1},      {2, 0, "Big SALES", 3, 1},
        {2, 0, "a17b", 3, 1},        {2, 0, "other", 3, 0},   {2, 1, "sales team", 17, 1},
        {2, 1, "17 Sales", 3, 1},    {2, 1, "x", 17, 0},      {2, 1, "sales", 3, 0},
        {1, 1, "no", 17, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ugroup_match(words, c.n, c.all, c.name, c.id), c.want) << c.name << " " << c.id << " all " << c.all;
}

TEST_F(UgroupData, WalkModes) {
    ASSERT_TRUE(make_group(1, "by admin", 0, 1));
    ASSERT_TRUE(make_group(2, "bob findable", FINDABLE, 3));
    ASSERT_TRUE(make_group(3, "nobody's", 0, 0));
    ASSERT_TRUE(make_group(4, "bob public", PUBLIC, 3));
    ASSERT_TRUE(make_group(5, "gone creator", 0, 99));
    ASSERT_TRUE(make_group(6, "gone public", PUBLIC, 99));
    ASSERT_TRUE(make_group(7, "bob private", 0, 3));
    // Mode 0 gives findable groups, and a public one is not among them. Mode 1 gives every group.
    // Mode 2 gives those created by user 1 or by 0, and mode 3 adds the public ones, even where
    // the creator 99 does not exist. Group 5, private with that same creator, shows in mode 1
    // alone.
    const struct {
        int mode;
        std::vector<int> want; // newest first
    } cases[] = {
        {0, {2}}, {1, {7, 6, 5, 4, 3, 2, 1}}, {2, {3, 1}}, {3, {6, 4, 3, 1}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        ugroup g;
        for (ugroup* r = ugroup_find_start(c.mode, &g); r; r = ugroup_find_next(c.mode, &g)) got.push_back(r->ugid);
        EXPECT_EQ(got, c.want) << "mode " << c.mode;
    }
}

TEST_F(UgroupData, SearchOwnGroupsFirstThenTheWalk) {
    ASSERT_TRUE(make_group(1, "sales north", FINDABLE, 1));
    ASSERT_TRUE(make_group(2, "sales south", FINDABLE, 1));
    ASSERT_TRUE(make_group(3, "sales hidden", 0, 1));
    ASSERT_TRUE(make_group(4, "kitchen", FINDABLE, 1));
    // User 3's own entries come first with his flags; groups from the walk follow with flags 0,
    // and one already in his list is not repeated.
    user_ugroup_set(3, 1, 3, SEE | FIND, "sales hidden");
    user_ugroup_set(3, 1, 1, SEE, "sales north");   // his, but not findable: not shown, nor from the walk
    user_ugroup_set(3, 2, 9, FIND | RECEIVE, "sales far"); // of another server
    // Starts at a value the search does not give, so the first check for 0 shows that it was
    // written.
    int more = -1;
    const struct {
        const char* name;
        const char* words;
        // With show_all off, group 3 drops out because he has SEE on it, while 9 stays because he
        // has only FIND and RECEIVE. In the row "4 hidden", kitchen matches by its id 4.
        int all, members_only, mode, show_all;
        std::vector<std::string> want;
    } cases[] = {
        {"own (list order, his flags) then the walk",
         "sales", 0, 0, 0, 1, {"9:sales far:5", "3:sales hidden:6", "2:sales south:0"}},
        {"members only", "sales", 0, 1, 0, 1, {"9:sales far:5", "3:sales hidden:6"}},
        {"show_all off leaves out what his list shows", "sales", 0, 0, 0, 0, {"9:sales far:5", "2:sales south:0"}},
        {"match all", "sales  \t far", 1, 0, 0, 1, {"9:sales far:5"}},
        {"no words: every group", "", 0, 0, 0, 1,
         {"9:sales far:5", "3:sales hidden:6", "4:kitchen:0", "2:sales south:0"}},
        {"administrator's mode walks every group", "4 hidden", 0, 0, 1, 1, {"3:sales hidden:6", "4:kitchen:0"}},
    };
    for (const auto& c : cases) {
        ini_set_by_name("user_group_search_show_all", c.show_all ? "true" : "false");
        ini_apply();
        EXPECT_EQ(names(ugroup_do_search(c.words, c.all, 3, c.members_only, c.mode, 0, 50, &more)), c.want)
            << c.name;
        EXPECT_EQ(more, 0) << c.name;
    }
    // Modes 2 and 3 read no list of his own.
    EXPECT_EQ(names(ugroup_do_search("sales", 0, 3, 0, 2, 0, 50, &more)),
              (std::vector<std::string>{"3:sales hidden:0", "2:sales south:0", "1:sales north:0"}));
}

TEST_F(UgroupData, SearchPaging) {
    for (int id = 1; id <= 120; id++) ASSERT_TRUE(make_group(id, ("g" + std::to_string(id)).c_str(), FINDABLE, 1));
    const struct {
        // The value more is 1 when results remain after the page: a max of 119 leaves group 1
        // over, and a max of 0 returns nothing yet still reports more. For an empty page first is
        // 0.
        int skip, max, count, first, more;
    } cases[] = {
        {50, 50, 50, 70, 1}, // newest first: results 51 to 100 are groups 70 down to 21
        {100, 50, 20, 20, 0}, {0, 120, 120, 120, 0}, {0, 119, 119, 120, 1}, {0, 0, 0, 0, 1}, {120, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int more = -1;
        user_list* l = ugroup_do_search("g", 0, 2, 0, 0, c.skip, c.max, &more);
        // The first id is read here because the list is freed before the checks.
        int n = 0, first = l ? l->id : 0, last = 0;
        for (const user_list* e = l; e; e = e->next, n++) last = e->id;
        user_friends_free(l);
        EXPECT_EQ(n, c.count) << c.skip << "/" << c.max;
        EXPECT_EQ(first, c.first) << c.skip << "/" << c.max;
        // The ids fall by one without gaps, so 50 results from 70 end at 21. An empty page is left
        // out, since the formula would give 1 while last stays 0.
        if (n) {
            EXPECT_EQ(last, c.first - n + 1) << c.skip << "/" << c.max;
        }
        EXPECT_EQ(more, c.more) << c.skip << "/" << c.max;
    }
}

TEST_F(UgroupData, DisplayOfLocalGroups) {
    ASSERT_TRUE(make_group(1, "team", 0, 1));
    EXPECT_STREQ(ugroup_display(1), "team");
    // An unknown group displays as an empty string, not as a null pointer.
    EXPECT_STREQ(ugroup_display(2), "");
    EXPECT_STREQ(ugroup_display2(1, 0), "team");
    EXPECT_STREQ(ugroup_display2(1, 3), "team (Idle Recipients)");
}

} // namespace
