// Searches over an index written in this process by the library's own
// writing side, then opened for reading as the server opens it.
#include "ftslib.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// 2024-01-01 12:00:00 UTC is day 19723.
constexpr int DAY0 = 19723;
constexpr int64_t DAY_SECONDS = 86400;

const char* options[FTS_NOPTIONS] = {"Subject:", "1000", "10%", "", "true", "", "true", "true", "false", "0", "4", ""};
const char* test_ini(int n) { return n >= 0 && n < FTS_NOPTIONS ? options[n] : ""; }

std::map<int, std::string> group_names;
std::set<std::pair<int, int>> hidden; // articles the store would not show

const char* name_of(int group) {
    auto it = group_names.find(group);
    return it == group_names.end() ? "" : it->second.c_str();
}
void walk(void (*fn)(int, const char*)) {
    for (const auto& g : group_names) fn(g.first, g.second.c_str());
}
int shown(int group, int num) { return hidden.count({group, num}) ? 0 : 1; }

struct article {
    int group, num, day;
    std::string body;
};

struct result {
    std::vector<std::pair<int, int>> hits; // group, article in result order
    std::vector<int> scores, days;
    int total = 0, shown = 0;
};

class FtsSearchTest : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        group_names = {{1, "comp.lang.c"}, {2, "rec.food"}};
        hidden.clear();
    }
    void TearDown() override { fts_main_free(); }

    void index(const std::vector<article>& articles) {
        fts_main_init(dir.path().c_str(), 0, nullptr, nullptr, nullptr, nullptr, test_ini, nullptr);
        for (const auto& a : articles) {
            const int64_t when = static_cast<int64_t>(a.day) * DAY_SECONDS + 43200;
            char date[64];
            time_t t = static_cast<time_t>(when);
            struct tm tm;
            gmtime_r(&t, &tm);
            strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
            std::string text = std::string("Date: ") + date + "\n\n" + a.body + "\n";
            ASSERT_EQ(fts_add3(a.group, a.num, text.c_str()), 1);
        }
        fts_main_free(); // writes the points and the hash index out
        fts_main_init(dir.path().c_str(), 1, name_of, nullptr, walk, shown, test_ini, nullptr);
    }

    result search(std::vector<const char*> terms, int all = 0, const char* groups = "", int group = 0,
                  int64_t since = 0, int64_t before = 0, int sort = 0, int partial = 0, int first = 0,
                  int last = 29) {
        const int room = std::max<int>(last - first + 1, static_cast<int>(terms.size()) + 1);
        std::vector<int> counts(terms.size() + 1), gids(room), nums(room), scores(room), days(room);
        std::vector<const char*> names(room);
        result r;
        r.total = fts_search(terms.data(), static_cast<int>(terms.size()), all, groups, group, since, before, sort,
                             partial, counts.data(), first, last, names.data(), gids.data(), nums.data(),
                             scores.data(), days.data());
        r.shown = counts[terms.size()];
        for (int i = 0; i < room && names[i]; i++) {
            r.hits.push_back({gids[i], nums[i]});
            r.scores.push_back(scores[i]);
            r.days.push_back(days[i]);
            EXPECT_STREQ(names[i], name_of(gids[i]));
        }
        return r;
    }
};

using hits = std::vector<std::pair<int, int>>;

// The first term weighs most, each further term of an article adds a bonus.
TEST_F(FtsSearchTest, ScoresWeighTermsByPlaceAndRewardArticlesHoldingMore) {
    index({{1, 1, DAY0, "apple banana cherry"},
           {1, 2, DAY0, "apple banana"},
           {1, 3, DAY0, "banana"},
           {2, 4, DAY0, "apple apple"}});
    result two = search({"apple", "banana"});
    // Body words weigh 5 each: article 1: 5*2 + 200*2 + 5*1; article 4: (5+5)*2.
    EXPECT_EQ(two.hits, (hits{{1, 1}, {1, 2}, {2, 4}, {1, 3}}));
    EXPECT_EQ(two.scores, (std::vector<int>{415, 415, 20, 5}));
    EXPECT_EQ(two.total, 6); // points read: three for each term
    EXPECT_EQ(two.shown, 4);

    result any3 = search({"apple", "banana", "cherry"});
    EXPECT_EQ(any3.scores[0], 5 * 3 + 600 + 5 * 2 + 600 + 5 * 1); // article 1 holds all three
    EXPECT_EQ(any3.hits[1], (std::pair<int, int>{1, 2}));
    EXPECT_EQ(any3.scores[1], 5 * 3 + 600 + 5 * 2);
    result all3 = search({"apple", "banana", "cherry"}, 1);
    EXPECT_EQ(all3.hits, (hits{{1, 1}}));
    EXPECT_EQ(all3.shown, 1);

    // By date, then group; the score breaks ties.
    EXPECT_EQ(search({"banana"}, 0, "", 0, 0, 0, 3).hits, (hits{{1, 1}, {1, 2}, {1, 3}}));
    EXPECT_TRUE(search({"durian"}).hits.empty());
}

// Since and before compare whole days: late on the since day and anywhere
// on the before day still count.
TEST_F(FtsSearchTest, DateRangesCountWholeDays) {
    index({{1, 1, DAY0 - 1, "melon"}, {1, 2, DAY0, "melon"}, {1, 3, DAY0 + 1, "melon"}, {1, 4, DAY0 + 2, "melon"}});
    const int64_t d0 = DAY0 * DAY_SECONDS;
    const struct {
        int64_t since, before;
        hits expect;
    } cases[] = {
        {d0 + 86000, 0, {{1, 4}, {1, 3}, {1, 2}}},
        {0, d0 + 10, {{1, 2}, {1, 1}}},
        {d0 + 5, d0 + DAY_SECONDS + 80000, {{1, 3}, {1, 2}}},
        {d0 + 3 * DAY_SECONDS, 0, {}},
        {0, 0, {{1, 4}, {1, 3}, {1, 2}, {1, 1}}},
    };
    for (const auto& c : cases) {
        result r = search({"melon"}, 0, "", 0, c.since, c.before, 2);
        EXPECT_EQ(r.hits, c.expect) << c.since << " " << c.before;
    }
    EXPECT_EQ(search({"melon"}, 0, "", 0, 0, 0, 2).days, (std::vector<int>{DAY0 + 2, DAY0 + 1, DAY0, DAY0 - 1}));
}

TEST_F(FtsSearchTest, GroupPatternsMatchTheWholeNameOrOneOfItsParts) {
    index({{1, 1, DAY0, "zebra"}, {2, 2, DAY0, "zebra"}});
    const struct {
        const char* patterns;
        int group;
        hits expect;
    } cases[] = {
        {"comp", 0, {{1, 1}}},  {"lang", 0, {{1, 1}}},        {"comp*", 0, {{1, 1}}},
        {"\"comp.lang.cpp\"", 0, {}}, {"Comp", 0, {}},              {"", 0, {{1, 1}, {2, 2}}},
        // Unquoted, the patterns are cut at the separators too.
        {"food,lang", 0, {{1, 1}, {2, 2}}}, {"comp.lang.cpp", 0, {{1, 1}}},
        {"comp", 2, {{2, 2}}}, // one group number wins over the patterns
    };
    for (const auto& c : cases)
        EXPECT_EQ(search({"zebra"}, 0, c.patterns, c.group, 0, 0, 3).hits, c.expect) << c.patterns;
}

// A partial term found in three words of one article makes one hit with the
// sum of their points; shorter than option 10 it is a whole word.
TEST_F(FtsSearchTest, PartialTermsMatchInsideWords) {
    index({{1, 1, DAY0, "apple applesauce pineapple"}, {1, 2, DAY0, "appl"}});
    result r = search({"appl"}, 0, "", 0, 0, 0, 0, 1);
    EXPECT_EQ(r.hits, (hits{{1, 1}, {1, 2}}));
    EXPECT_EQ(r.scores, (std::vector<int>{15, 5}));
    EXPECT_EQ(search({"app"}, 0, "", 0, 0, 0, 0, 1).hits.size(), 0u);
    EXPECT_EQ(search({"appl"}).hits, (hits{{1, 2}}));
}

// A page from the middle, and results the store no longer shows.
TEST_F(FtsSearchTest, PagesCountOnlyResultsThatMayBeShown) {
    std::vector<article> many;
    for (int i = 1; i <= 25; i++) many.push_back({1, i, DAY0 + i, "kiwi"});
    index(many);
    result page = search({"kiwi"}, 0, "", 0, 0, 0, 2, 0, 20, 40);
    EXPECT_EQ(page.hits, (hits{{1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}}));
    EXPECT_EQ(page.shown, 25);
    hidden = {{1, 24}, {1, 3}};
    page = search({"kiwi"}, 0, "", 0, 0, 0, 2, 0, 20, 40);
    EXPECT_EQ(page.hits, (hits{{1, 4}, {1, 2}, {1, 1}}));
    EXPECT_EQ(page.shown, 23);
}

TEST_F(FtsSearchTest, WithoutAnIndexNothingIsFound) {
    fts_main_init(dir.path().c_str(), 1, name_of, nullptr, walk, shown, test_ini, nullptr);
    result r = search({"apple", "pear"});
    EXPECT_EQ(r.total, 0);
    EXPECT_EQ(r.shown, 0);
    EXPECT_TRUE(r.hits.empty());
}

TEST(FtsSplitTerms, CutsAtSeparatorsAndKeepsQuotedParts) {
    char* out[20];
    const struct {
        const char* text;
        std::vector<std::string> terms;
    } cases[] = {
        {"apple, banana.cherry", {"apple", "banana", "cherry"}},
        {"  \"green apple\" pie ", {"green apple", "pie"}},
        {"", {}},
        {"a b c d e f g h i j k l m n o p q r s t u v", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                                         "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"}},
    };
    for (const auto& c : cases) {
        int n = fts_split_terms(c.text, out, 20);
        std::vector<std::string> got(out, out + n);
        EXPECT_EQ(got, c.terms) << c.text;
    }
}

} // namespace
