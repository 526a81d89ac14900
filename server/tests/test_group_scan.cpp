// The walks over groups.dat: title and flag search, plain and resumable scans.
#include "group.h"
#include "groups_dat.h"
#include "lib.h"
#include "pair.h"
#include "user_fixture.h"

#include <string>
#include <vector>

namespace {

gdat rec(int hid, int gid, const char* title, std::initializer_list<int> bits = {GF_GROUP}) {
    gdat g{};
    g.hid = hid;
    g.gid = gid;
    for (int b : bits) bmp_set(g.flags, b);
    ncpy(g.title, title, 99);
    return g;
}

class GroupScanTest : public UserDataTest {
protected:
    std::string path() { return dir.file("groups.dat"); }
    void write(const std::vector<gdat>& recs, const std::string& tail = "") {
        ktest::write_file(path(), groupsdat::groups_file(recs) + tail);
    }
    void append(const gdat& g) {
        ktest::write_file(path(), ktest::read_file(path()) + groupsdat::groups_file({g}).substr(4));
    }
    // The gids a whole search gives, in order.
    std::vector<int> search(const char* text, std::initializer_list<const char*> ticked, int all, int priv,
                            int others, int chats, int discussions) {
        pair* form = nullptr;
        for (const char* t : ticked) pair_add(&form, t, "on");
        std::vector<int> got;
        EXPECT_EQ(group_search_start(text, form, all), 1);
        pair_free(form);
        char title[100];
        int hid = 0, gid = 0;
        while (gdat* g = group_search_next(title, &hid, &gid, priv, others, chats, discussions)) {
            EXPECT_EQ(gid, g->gid);
            EXPECT_STREQ(title, g->title);
            got.push_back(gid);
        }
        group_search_end();
        return got;
    }
};

TEST_F(GroupScanTest, SearchTable) {
    write({rec(1, 1, "Rock Music Fans", {GF_GROUP, GF_MUSIC}),
           rec(1, 2, "Jazz corner", {GF_GROUP, GF_ADULT, GF_SPORTS}),
           rec(1, 3, "Secret rock", {GF_GROUP, GF_PRIVATE}),
           rec(2, 4, "Remote rock talk", {GF_GROUP, GF_ADULT}),
           rec(1, 5, "Rock chat", {GF_ADULT, GF_SPORTS}),
           rec(1, 6, "Gone rock", {GF_GROUP, GF_DELETED}),
           rec(1, 7, "www.jazz.org", {GF_GROUP, GF_ADULT})});
    const struct {
        const char* text;
        std::initializer_list<const char*> ticked;
        int all, priv, others, chats, discussions;
        std::vector<int> want;
    } cases[] = {
        {"", {}, 0, 1, 1, 0, 0, {1, 2, 3, 4, 5, 7}},       // file order, deleted skipped
        {"", {}, 0, 0, 0, 0, 0, {1, 2, 5, 7}},             // no private, no other servers
        {"ROCK", {}, 0, 1, 1, 0, 0, {1, 3, 4, 5}},         // case ignored
        {"rock fans", {}, 1, 1, 1, 0, 0, {1}},             // every word
        {"rock jazz", {}, 1, 1, 1, 0, 0, {}},
        {"rock jazz", {}, 0, 1, 1, 0, 0, {1, 2, 3, 4, 5, 7}}, // any word
        {"musicfans", {}, 1, 1, 1, 0, 0, {1}},             // title compared without blanks
        {"wwwjazzorg", {}, 0, 1, 1, 0, 0, {7}},            // ... and without dots
        {"jazz.corner", {}, 1, 1, 1, 0, 0, {2}},           // text split at dots
        {"", {"isadult", "issports"}, 0, 1, 1, 0, 0, {2, 5}}, // every asked flag
        {"", {"isadult"}, 0, 1, 1, 0, 0, {2, 4, 5, 7}},
        {"", {"name", "title"}, 0, 1, 1, 0, 0, {1, 2, 3, 4, 5, 7}}, // not flags
        {"rock", {}, 0, 1, 1, 1, 0, {5}},                  // chat rooms only
        {"rock", {}, 0, 1, 1, 0, 1, {1, 3, 4}},            // discussions only
        {"", {}, 0, 1, 1, 1, 1, {}},                       // both: nothing
        // Only the first 10 words count.
        {"rock rock rock rock rock rock rock rock rock rock fans jazz", {}, 1, 1, 1, 0, 0, {1, 3, 4, 5}},
        {"q1 q2 q3 q4 q5 q6 q7 q8 q9 q10 jazz rock", {}, 0, 1, 1, 0, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search(c.text, c.ticked, c.all, c.priv, c.others, c.chats, c.discussions), c.want)
            << "'" << c.text << "' all=" << c.all << " priv=" << c.priv << " others=" << c.others;
}

TEST_F(GroupScanTest, MatchAndTexts) {
    write({});
    ASSERT_EQ(group_search_start("Apple  pie", nullptr, 1), 1);
    EXPECT_TRUE(group_search_match("An APPLE PIE"));
    EXPECT_FALSE(group_search_match("apple tart"));
    ASSERT_EQ(group_search_start("Apple  pie", nullptr, 0), 1); // a new start replaces the words
    EXPECT_TRUE(group_search_match("apple tart"));
    EXPECT_FALSE(group_search_match("cherry"));
    ASSERT_EQ(group_search_start("", nullptr, 1), 1);
    EXPECT_TRUE(group_search_match("anything"));
    group_search_end();
    EXPECT_EQ(group_search_next(nullptr, nullptr, nullptr, 1, 1, 0, 0), nullptr); // closed

    EXPECT_STREQ(group_trim(" Foo.Bar\tBaz "), "foobarbaz");
    unsigned char flags[16] = {0x1f, 0, 0xa0};
    EXPECT_EQ(std::string(flags_show(flags)), "1f 0 a0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
}

TEST_F(GroupScanTest, NoFileGivesNothing) {
    EXPECT_EQ(group_search_start("x", nullptr, 0), 0);
    EXPECT_EQ(group_search_next(nullptr, nullptr, nullptr, 1, 1, 0, 0), nullptr);
    EXPECT_EQ(group_scan_start(), nullptr);
    EXPECT_EQ(group_scan_next(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(group_scan_end(nullptr), 1);
    EXPECT_EQ(group_scan2_start(), 0);
    long pos = 4;
    EXPECT_EQ(group_scan2_next(&pos, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(GroupScanTest, PlainScanSkipsDeletedAndStopsAtShortTail) {
    write({rec(1, 1, "One"), rec(1, 2, "Two", {GF_DELETED}), rec(2, 3, "Three", {GF_PRIVATE})}, "partial");
    FILE* f = group_scan_start();
    ASSERT_NE(f, nullptr);
    std::vector<int> got;
    char title[100];
    int hid = 0, gid = 0;
    while (group_scan_next(f, title, &hid, &gid)) got.push_back(hid * 100 + gid);
    EXPECT_EQ(group_scan_end(f), 1);
    EXPECT_EQ(got, (std::vector<int>{101, 203}));
    EXPECT_STREQ(title, "Three");
}

TEST_F(GroupScanTest, ResumableScanReopensAndReachesAppended) {
    write({rec(1, 1, "One"), rec(1, 2, "Two", {GF_DELETED}), rec(1, 3, "Three")});
    long pos = group_scan2_start();
    ASSERT_EQ(pos, 4);
    char title[100];
    int hid = 0, gid = 0;
    ASSERT_NE(group_scan2_next(&pos, title, &hid, &gid), nullptr);
    EXPECT_EQ(gid, 1);
    EXPECT_EQ(pos, 4 + GDAT_SIZE);
    append(rec(1, 4, "Four")); // while the scan is in progress
    ASSERT_NE(group_scan2_next(&pos, title, &hid, &gid), nullptr);
    EXPECT_EQ(gid, 3);
    ASSERT_NE(group_scan2_next(&pos, title, &hid, &gid), nullptr);
    EXPECT_EQ(gid, 4);
    EXPECT_STREQ(title, "Four");
    const long end = 4 + 4 * GDAT_SIZE;
    for (int i = 0; i < 2; i++) { // stays at the end until restarted
        EXPECT_EQ(group_scan2_next(&pos, title, &hid, &gid), nullptr);
        EXPECT_EQ(pos, end);
    }
    EXPECT_EQ(group_scan2_start(), 4);
}

} // namespace
