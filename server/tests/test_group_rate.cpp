// Article ratings: the names and numbers of averages, the table of the
// day's ratings, and rating on a real server (a second rating replaces the
// first, readers only, the member record's window).
#include "cmd_group_rate.h"
#include "group_store.h"
#include "user_prefs.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace groupstore;

TEST(GroupRate, NamesAndNumbersOfAverages) {
    const struct {
        double r;
        const char* name;
        int number;
    } cases[] = {
        {-1.0, "rating_none", 0}, {0.0, "rating1", 0},  {1.0, "rating1", 2},    {1.25, "rating1b", 2},
        {1.74, "rating1b", 3},    {2.25, "rating2b", 4}, {3.74, "rating3b", 7}, {4.25, "rating4b", 8},
        {4.749, "rating4b", 9},   {4.75, "rating5", 9},  {5.0, "rating5", 10},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(cmd_rating_name(c.r), c.name) << c.r;
        EXPECT_EQ(cmd_rating_to_int(c.r), c.number) << c.r;
    }
}

TEST(GroupRate, TheDailyTableHoldsOneRatingPerKeyUntilCleared) {
    cmd_daily_rate_rec_init(7);
    cmd_daily_rate_rec_add(1, 1, 2, 10, 4);
    cmd_daily_rate_rec_add(1, 1, 2, 10, 2); // the same key: replaced
    cmd_daily_rate_rec_add(1, 1, 3, 10, 5);
    cmd_daily_rate_rec_add(-9, -1, -7, -3, 1); // a negative key still lands in a bucket
    EXPECT_EQ(cmd_daily_rate_rec_find(1, 1, 2, 10), 2);
    EXPECT_EQ(cmd_daily_rate_rec_find(1, 1, 3, 10), 5);
    EXPECT_EQ(cmd_daily_rate_rec_find(-9, -1, -7, -3), 1);
    EXPECT_EQ(cmd_daily_rate_rec_find(1, 1, 2, 11), 0);
    const int b = cmd_daily_rate_rec_hash(-9, -1, -7, -3);
    EXPECT_TRUE(b >= 0 && b < 7) << b;
    int in_bucket = 0;
    for (const daily_rate_entry* e = cmd_daily_rate_rec_find_rec(1, 1, 2, 10); e; e = e->next) in_bucket++;
    EXPECT_GE(in_bucket, 1);
    cmd_daily_rate_rec_clear();
    EXPECT_EQ(cmd_daily_rate_rec_find(1, 1, 2, 10), 0);
    cmd_daily_rate_rec_add(1, 1, 2, 10, 3); // the buckets stay after a clear
    EXPECT_EQ(cmd_daily_rate_rec_find(1, 1, 2, 10), 3);
    cmd_daily_rate_rec_free();
    EXPECT_EQ(cmd_daily_rate_rec_find(1, 1, 2, 10), 0);
    cmd_daily_rate_rec_add(1, 1, 2, 10, 3); // without a table nothing is kept
    EXPECT_EQ(cmd_daily_rate_rec_find(1, 1, 2, 10), 0);
}

class GroupRateTest : public GroupStoreTest {};

// The rating data of the ok page: show:can:number:earlier:total:n1..n5:
std::string data_of(const std::string& page) {
    const size_t at = page.find("<p>");
    return at == std::string::npos ? page : page.substr(at + 3, page.find("</p>", at) - at - 3);
}

TEST_F(GroupRateTest, ASecondRatingReplacesTheFirstAndOnlyReadersRate) {
    make_group("Garden+Club", "&isratings=on");
    make_group("Secret+Club", "&isprivate=on");
    offline([](Offline& o) {
        EXPECT_EQ(o.post(1, ALICE, "Subject: Roses\n\nred\n"), 1);
        EXPECT_EQ(o.post(2, ADMIN, "Subject: Hidden\n\nsecret\n"), 1);
        // alice's rating window already starts far above article 1.
        EXPECT_EQ(member_set_rating(1, 1, ALICE, 500, 3), 1);
    });
    const struct {
        const char* user;
        const char* form;
        const char* answer;
    } steps[] = {
        {"bob", "cmd=add_rating&gid=1&item=1&rating=4", "1:1:0:4:1:0:0:0:1:0:"},
        {"bob", "cmd=add_rating&gid=1&item=1&rating=2", "1:1:0:2:1:0:1:0:0:0:"},
        {"admin", "cmd=add_rating&gid=1&item=1&rating=5", "1:1:0:5:2:0:1:0:0:1:"},
        {"bob", "cmd=add_rating&gid=1&item=1&rating=0", "1:1:0:0:1:0:0:0:0:1:"},
        {"bob", "cmd=add_rating&gid=1&item=7&rating=3", "Failed to rate item - No such article (1,7)"},
        {"bob", "cmd=add_rating&gid=2&item=1&rating=3",
         "Failed to rate item - You aren't allowed to enter that discussion"},
        {"alice", "cmd=add_rating&gid=1&item=1&rating=3", "Failed to rate item - That article is too old to rate"},
    };
    for (const auto& st : steps) {
        const std::string out = browser(st.user, st.form);
        EXPECT_TRUE(has(out, st.answer)) << st.user << " " << st.form << "\n" << data_of(out);
    }
    // The page shows the panel with bob's withdrawn vote and admin's 5.
    std::string page = browser("bob", "cmd=group_item&gid=1&item=1");
    EXPECT_TRUE(has(page, "name=\"rating\"")) << page;
    EXPECT_FALSE(has(page, "Change rating")) << page;
    page = client("bob", "cmd=group_item&gid=1&item=1");
    EXPECT_TRUE(has(page, "\nrate 1\\c1\\c0\\c0\\c1\\c0\\c0\\c0\\c0\\c1\\c")) << page;
    // Modifiers ride along with another command; for a group bob may not read they store nothing.
    EXPECT_TRUE(has(browser("bob", "cmd=cmd_close&set_min_rating=6&gid=1"), "close"));
    browser("bob", "cmd=cmd_close&set_min_rating=6&gid=2");
    page = browser("bob", "cmd=cmd_set_watch&gid=2&item=1");
    EXPECT_TRUE(has(page, "allowed to enter that discussion")) << page;
    page = browser("bob", "cmd=group_item&gid=1&item=1&set_rating=3");
    EXPECT_TRUE(has(page, "Change rating")) << page;
    EXPECT_TRUE(has(browser("bob", "cmd=group_item&gid=2&item=1&set_rating=3"), "Failed to rate item")) << "private";
    offline([](Offline&) {
        EXPECT_EQ(member_get_min_rating(1, 1, BOB), 6);
        EXPECT_EQ(member_find(2, 1, BOB), nullptr);
        EXPECT_EQ(member_get_rating(1, 1, BOB, 1), 3);
        idx r{};
        ASSERT_NE(idx_read_item2(1, 1, &r), nullptr);
        EXPECT_EQ(r.ratings[2], 1);
        EXPECT_EQ(r.ratings[4], 1);
        EXPECT_EQ(r.ratings[0] + r.ratings[1] + r.ratings[3], 0);
    }, false);
}

} // namespace

namespace {

using namespace groupstore;

TEST_F(GroupRateTest, TheMinimumRatingHidesLowAveragesButNeverUnratedArticles) {
    make_group("Garden+Club", "&isratings=on");
    offline([](Offline& o) {
        EXPECT_EQ(o.post(1, ALICE, "Subject: poor\n\nlow\n"), 1);
        EXPECT_EQ(o.post(1, ALICE, "Subject: fair\n\nmiddle\n"), 2);
        EXPECT_EQ(o.post(1, ALICE, "Subject: new\n\nunrated\n"), 3);
        for (int i = 0; i < 3; i++) {
            item_add_rating(1, 1, 1);
            item_add_rating(1, 2, 3);
        }
        user_value_set(BOB, "show_ratings", "true");
        user_value_set(BOB, "min_rating", "1.5"); // three half stars: below 1.49 is hidden
    });
    const struct {
        const char* form;
        std::vector<int> items;
    } cases[] = {
        {"cmd=group_items&gid=1", {3, 2}},
        {"cmd=group_items&gid=1&set_min_rating=2", {3, 2, 1}},  // one star, stored for the group
        {"cmd=group_items&gid=1", {3, 2, 1}},
        {"cmd=group_items&gid=1&set_min_rating=15", {3}},        // cut to five stars
    };
    for (const auto& c : cases) {
        const std::string page = browser("bob", c.form);
        EXPECT_EQ(numbers_in(page, "data-item=\"(\\d+)\""), c.items) << c.form << "\n" << page;
    }
}

} // namespace

namespace {

using namespace groupstore;

TEST_F(GroupRateTest, GuestsMayBeRefusedRatings) {
    make_group("Garden+Club", "&isratings=on");
    offline(
        [](Offline& o) {
            EXPECT_EQ(o.post(1, ALICE, "Subject: Roses\n\nred\n"), 1);
            uinfo* u = uinfo_find_dup(1, BOB, 0);
            ASSERT_NE(u, nullptr);
            uinfo_setf(u, f_is_guest, 1);
            EXPECT_EQ(uinfo_save(u, 1), 1);
            uinfo_free(u);
        },
        true, "guests_can_rate_articles false\n");
    std::string page = browser("bob", "cmd=group_item&gid=1&item=1");
    EXPECT_TRUE(has(page, "<p id=\"no_rate_reason\">Guests can't rate articles</p>")) << page;
    EXPECT_TRUE(has(browser("bob", "cmd=add_rating&gid=1&item=1&rating=4"), "Failed to rate item - Guests can"));
    EXPECT_TRUE(has(browser("alice", "cmd=add_rating&gid=1&item=1&rating=4"), "1:1:0:4:1:0:0:0:1:0:"));
}

} // namespace
