// The full-text search without its window: the request built from the
// options in the simple and the advanced mode, the reply lines read into
// results, the captions, the rows and the year lists.
#include "core/fts.h"
#include "core/times.h"
#include "lang_table.h"

#include <gtest/gtest.h>
#include <ctime>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Sets nothing but the search words; each other option stays at its default, so a test shows
// exactly which field it changes.
fts_options Words(const std::string& words) {
    fts_options o;
    o.search_for = words;
    return o;
}

// Everything set that the advanced mode sends.
fts_options AllSet() {
    // The mode itself is not set here, nor whether partial words are offered: each test that uses
    // this sets advanced on its own.
    fts_options o = Words("red car");
    o.match_groups = "Garden Club";
    o.match_groups_exact = true;
    o.match_partial = true;
    o.match_all = true;
    o.sort_by = 2;
    o.date_preset = false;
    // Days, months and years are zero-based list positions, not the values sent. Day 0, month 4
    // and year 8 go out as 1, 5 and 2003 (1995 + 8); the end of the range, 30, 11 and 31, goes out
    // as 31, 12 and 2026.
    o.f_day = 0, o.f_mon = 4, o.f_year = 8;
    o.t_day = 30, o.t_mon = 11, o.t_year = 31;
    o.search_within = 3;
    return o;
}

}  // namespace

TEST(FtsSearchArgs, SimpleModeSendsOnlyTheCommandThePlaceAndTheWords) {
    fts_options o = AllSet();
    // Each option is filled in, so a simple request that took one of them along would fail the
    // exact comparison below.
    o.advanced = false;
    EXPECT_EQ(FtsSearchArgs(o, 0), "&cmd=ft_search&from=0&search_string=red+car");
    EXPECT_EQ(FtsSearchArgs(o, 40), "&cmd=ft_search&from=40&search_string=red+car");
    EXPECT_EQ(FtsSearchArgs(Words(""), 0), "") << "no words: nothing is sent";
    // The other options are still set here, so only the missing words can make the result empty.
    o.search_for.clear();
    o.advanced = true;
    EXPECT_EQ(FtsSearchArgs(o, 0), "") << "nor in the advanced mode";
}

TEST(FtsSearchArgs, AdvancedModeTable) {
    const std::string head = "&cmd=ft_search&from=0&search_string=zucchini";
    fts_options plain = Words("zucchini");
    plain.advanced = true;
    struct Case {
        const char* what;
        fts_options o;
        std::string tail;
    };
    std::vector<Case> cases;
    // An empty group is still sent as "match_groups=", while flags that are off leave no trace in
    // the request.
    cases.push_back({"defaults: any group, relevance, any time, whole articles", plain,
                     "&match_groups=&sort_by=score&date_radio=a&f_time=0"});
    fts_options o = plain;
    o.match_groups = "Garden Club";
    o.match_groups_exact = true;
    o.match_all = true;
    o.sort_by = 1;
    o.period = 3;
    // The position is sent less one: 2 becomes match_type=1 and 3 becomes match_type=2. Position
    // 1, the entire article, sends no match_type, as the last case shows.
    o.search_within = 2;
    cases.push_back({"exact group, all words, by date, previous year, subject only", o,
                     "&match_groups=Garden+Club&match_groups_exact=true&match_all=true&sort_by=date&date_radio=a"
                     "&f_time=3&match_type=1"});
    // With date_preset false, date_radio turns from a to b, and six day, month and year fields
    // take the place of f_time.
    o = AllSet();
    o.advanced = true;
    o.search_for = "zucchini";
    cases.push_back({"partial words, by group, a date range, sender only", o,
                     "&match_groups=Garden+Club&match_groups_exact=true&match_partial_words=true&match_all=true"
                     "&sort_by=group&date_radio=b&f_day=1&f_mon=5&f_year=2003&t_day=31&t_mon=12&t_year=2026"
                     "&match_type=2"});
    // Works on the options of the case before, with match_partial still true. The expected text
    // differs only by the missing match_partial_words, so the offer outranks the user's choice.
    o.partial_offered = false;
    cases.push_back({"partial words the server does not offer are never sent", o,
                     "&match_groups=Garden+Club&match_groups_exact=true&match_all=true"
                     "&sort_by=group&date_radio=b&f_day=1&f_mon=5&f_year=2003&t_day=31&t_mon=12&t_year=2026"
                     "&match_type=2"});
    o = plain;
    o.period = 1;
    o.search_within = 1;
    cases.push_back({"previous week, entire article (no match_type)", o,
                     "&match_groups=&sort_by=score&date_radio=a&f_time=1"});
    for (const Case& c : cases) EXPECT_EQ(FtsSearchArgs(c.o, 0), head + c.tail) << c.what;
}

// A result line has six values split at ':', so a colon inside a value arrives as \c and a
// backslash as \\. The "hit" line has six values too but is no result, because its first word is
// not "ft".
TEST(FtsReply, ResultLinesTotalAndNextPage) {
    const fts_reply r = ParseFtsReply(
        "result success\r\ntotal 7\r\nis_more true\r\n"
        "ft 1:2:Garden Club:Zucchini\\c a recipe:Bob:Mon, Dec 28 2026 11\\c48 am\r\n"
        "ft x:3:Garden\\\\Club:Pumpkins:Alice:\r\n"
        "hit 9:9:9:9:9:9\r\n");
    // Must be an ASSERT: the lines below index the first two results.
    ASSERT_EQ(r.results.size(), 2u);
    const FTSResult& a = r.results[0];
    EXPECT_EQ(a.gid, 1);
    EXPECT_EQ(a.item_num, 2);
    EXPECT_EQ(a.group_name, "Garden Club");
    EXPECT_EQ(a.subject, "Zucchini: a recipe") << "an escaped ':' stays inside its value";
    EXPECT_EQ(a.from, "Bob");
    EXPECT_EQ(a.date, "Mon, Dec 28 2026 11:48 am");
    EXPECT_EQ(r.results[1].gid, 0) << "not a number";
    EXPECT_EQ(r.results[1].group_name, "Garden\\Club");
    EXPECT_EQ(r.results[1].date, "");
    EXPECT_EQ(r.total, 7);
    EXPECT_TRUE(r.is_more);

    // A missing total reads as 0, but one that is present and not a number reads as 1. The two
    // lines may come in either order, and a missing is_more means there is no next page.
    struct Case {
        const char* body;
        bool is_more;
        int total;
    } const cases[] = {
        {"result success\r\n", false, 0},          {"total abc\r\nis_more 0\r\n", false, 1},
        {"total 0\r\nis_more false\r\n", false, 0}, {"is_more Untrue\r\n", false, 0},
        {"is_more yes\r\ntotal 12\r\n", true, 12},
    };
    for (const Case& c : cases) {
        const fts_reply got = ParseFtsReply(c.body);
        EXPECT_EQ(got.is_more, c.is_more) << c.body;
        EXPECT_EQ(got.total, c.total) << c.body;
    }
}

TEST(FtsReply, ResultsCaptionTable) {
    struct Case {
        int total, count;
        std::string caption;
    } const cases[] = {
        {0, 0, "There are no results matching your search"},
        {-3, 0, "There are no results matching your search"},
        {1, 1, "Results 1 to 1 of approximately 1 in total"},
        {57, 20, "Results 1 to 20 of approximately 57 in total"},
        // A total below what came is the number that came.
        {3, 20, "Results 1 to 20 of approximately 20 in total"},
        {0, 2, "Results 1 to 2 of approximately 2 in total"},
    };
    for (const Case& c : cases) {
        // The total is raised to the number of results at hand when it is lower: 3 with 20 results
        // gives 20, while 57 with 20 stays 57.
        const int shown = FtsShownTotal(c.total, c.count);
        EXPECT_EQ(FtsResultsCaption(c.count, shown), c.caption) << c.total << " " << c.count;
        // rfind with position 0 can match only at the start, so this asks whether the expected
        // caption is the "no results" one.
        EXPECT_EQ(FtsNoResults(shown), c.caption.rfind("There", 0) == 0);
    }
    // Translations are looked up by the English text, format marks included, so a key must match
    // the caption's format exactly.
    LoadTranslations({{"Results %d to %d of approximately %d in total", "Ergebnisse %d bis %d von etwa %d"},
                      {"There are no results matching your search", "Keine Ergebnisse"}});
    EXPECT_EQ(FtsResultsCaption(2, 9), "Ergebnisse 1 bis 2 von etwa 9");
    EXPECT_EQ(FtsResultsCaption(0, 0), "Keine Ergebnisse");
    // The table outlives this test; emptying it gives later tests their English captions back.
    LoadTranslations({});
}

TEST(FtsRows, ColumnTextsEntryTextAndTheColumnThatOpensTheGroup) {
    FTSResult r;
    r.gid = 4;
    r.item_num = 17;
    r.group_name = "Garden Club";
    r.subject = "Zucchini harvest";
    r.from = "Bob";
    r.date = "Dec 28";
    // The second argument is the zero-based row, shown as a number from 1 in front of the subject.
    // The last column joins gid and item number with a colon.
    EXPECT_EQ(FtsRowTexts(r, 0),
              (std::vector<std::string>{"1 Zucchini harvest", "Bob", "Garden Club", "Dec 28", "4:17"}));
    EXPECT_EQ(FtsRowTexts(r, 9)[0], "10 Zucchini harvest");
    EXPECT_EQ(FtsEntryText(r), "4 17 Garden Club - Zucchini harvest -Bob - Dec 28");
    // The From column ends at 300: right of it the group, on it and left of it the article.
    EXPECT_TRUE(FtsClickOpensGroup(300, 301));
    EXPECT_FALSE(FtsClickOpensGroup(300, 300));
    EXPECT_FALSE(FtsClickOpensGroup(300, 20));
    // At -1 and 0 the column has no visible end to compare with, so even a click far to the right,
    // at 500, does not open the group.
    EXPECT_FALSE(FtsClickOpensGroup(-1, 500)) << "a From column out of view opens the article";
    EXPECT_FALSE(FtsClickOpensGroup(0, 500));
}

TEST(FtsYears, From1995ToTheYearOfTomorrow) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is December.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    // Noon keeps the date away from midnight. mktime writes its result back into t, which is used
    // again for June, and an hour's daylight-saving shift there cannot change the day.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    const std::time_t new_years_eve = std::mktime(&t);
    std::vector<int> years = FtsYears(new_years_eve);
    // Both ends are counted: 2027 - 1995 + 1 = 33 years.
    ASSERT_EQ(years.size(), 2027u - 1995u + 1u) << "tomorrow is in 2027";
    EXPECT_EQ(years.front(), 1995);
    EXPECT_EQ(years.back(), 2027);
    for (std::size_t i = 1; i < years.size(); i++) EXPECT_EQ(years[i], years[i - 1] + 1);
    // The first of June has its tomorrow in the same year, so the list ends at 2026, without the
    // extra year of New Year's Eve.
    t.tm_mon = 5;
    t.tm_mday = 1;
    const std::time_t june = std::mktime(&t);
    EXPECT_EQ(FtsYears(june).back(), 2026);
    const std::tm tomorrow = FtsTomorrow(june);
    EXPECT_EQ(tomorrow.tm_mon, 5);
    EXPECT_EQ(tomorrow.tm_mday, 2);
}
