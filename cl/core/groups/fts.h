// The full-text search of discussion articles without its window: the
// request's arguments from the window's options, the reply's result lines,
// the captions and row texts, the year list of the date choices and which
// column of a double-clicked row opens the group rather than the article.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace cl {

// One search result, from one "ft" reply line.
struct FTSResult {
    int gid = 0;       // group id on the main server (0 when not a number)
    int item_num = 0;  // article number in the group (0 when not a number)
    std::string group_name, subject, from, date;
};

// What the window's controls say. The list choices are entry indexes.
struct fts_options {
    std::string search_for;
    bool advanced = false;  // only then are the options below sent
    std::string match_groups;
    bool match_groups_exact = false;
    bool partial_offered = true;  // the server offers partial words (its box is shown)
    bool match_partial = false, match_all = false;
    int sort_by = 0;           // 0 relevance, 1 date, 2 group
    bool date_preset = true;   // the preset period, else the date range
    int period = 0;            // 0 anytime, 1 week, 2 month, 3 year
    int f_day = 0, f_mon = 0, f_year = 0, t_day = 0, t_mon = 0, t_year = 0;
    int search_within = 1;     // 1 entire article, 2 subject only, 3 sender only
};

constexpr int kFtsFirstYear = 1995;

// The request for the page starting at from (0 for the first page); empty
// when there are no search words, so nothing is to be sent.
std::string FtsSearchArgs(const fts_options& options, int from);

struct fts_reply {
    std::vector<FTSResult> results;
    bool is_more = false;
    int total = 0;  // 0 without a "total" line, 1 when it is not a number
};
// The six ":"-separated, line-escaped values of an "ft" line.
FTSResult ParseFtsLine(const std::string& value);
fts_reply ParseFtsReply(const std::string& body);

// The total shown: never below the number of results held.
int FtsShownTotal(int total, int count);
// The results caption (translated): "There are no results matching your
// search" for a total below 1, else the range of the count in the total.
std::string FtsResultsCaption(int count, int total);
bool FtsNoResults(int total);

// A row's five column texts (index from 0): "n subject", sender, group, date, "gid:item".
std::vector<std::string> FtsRowTexts(const FTSResult& r, int index);
// The list entry's own text (not shown).
std::string FtsEntryText(const FTSResult& r);
// A double click at x opens the group when the "From" column ends before it.
bool FtsClickOpensGroup(int from_column_end, int x);

// The years of the date lists: 1995 to the year of tomorrow, ascending.
std::vector<int> FtsYears(std::time_t now);
// Tomorrow (now plus a day) in local time.
std::tm FtsTomorrow(std::time_t now);

}  // namespace cl
