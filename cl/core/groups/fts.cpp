/*
 * Builds the argument text of a search request, decodes the line-based reply into results, and
 * formats those results for display. A reply passes through ParseFtsReply, which hands each "ft"
 * line to ParseFtsLine, and that peels fields off the front one at a time. The remaining functions
 * work out captions, row texts, clicks and years from their arguments. No search state is kept
 * between calls.
 */
#include "core/fts.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/reply.h"
#include "core/text.h"
#include "core/times.h"

#include <cstdlib>

namespace cl {

namespace {

// A decimal integer, 0 when the text is not one.
int NumberOr0(const std::string& text) {
    // WholeNumber's -1 may be a failure or a real value, so the text decides: "abc" gives 0, "-1"
    // stays -1.
    const int n = WholeNumber(text);
    return n == -1 && text != "-1" ? 0 : n;
}

// The next ":"-separated field of rest, unescaped; rest loses it.
std::string NextField(std::string& rest) {
    // Without a colon the whole rest is the field and rest becomes empty, so further calls return
    // empty strings. A short line therefore yields zeros and empty texts. Splitting must come
    // before unescaping.
    const std::size_t colon = rest.find(':');
    std::string field = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    return TplUnencode(field);
}

}  // namespace

std::string FtsSearchArgs(const fts_options& o, int from) {
    std::string args;
    AddArgs(args, "cmd", "ft_search");
    AddArgs(args, "from", static_cast<long long>(from));
    if (o.search_for.empty()) return std::string();
    AddArgs(args, "search_string", o.search_for);
    if (!o.advanced) return args;
    AddArgs(args, "match_groups", o.match_groups);
    if (o.match_groups_exact) AddArgs(args, "match_groups_exact", "true");
    // A tick in a box the server does not offer is ignored.
    if (o.partial_offered && o.match_partial) AddArgs(args, "match_partial_words", "true");
    if (o.match_all) AddArgs(args, "match_all", "true");
    static const char* const sorts[] = {"score", "date", "group"};
    // An index outside 0 to 2 falls back to "score" rather than reading past the array.
    AddArgs(args, "sort_by", sorts[o.sort_by >= 0 && o.sort_by <= 2 ? o.sort_by : 0]);
    if (o.date_preset) {
        AddArgs(args, "date_radio", "a");
        AddArgs(args, "f_time", static_cast<long long>(o.period));
    } else {
        AddArgs(args, "date_radio", "b");
        // The choices are zero-based: f_day 0, f_mon 11 and f_year 5 send 1, 12 and 2000.
        AddArgs(args, "f_day", static_cast<long long>(o.f_day + 1));
        AddArgs(args, "f_mon", static_cast<long long>(o.f_mon + 1));
        AddArgs(args, "f_year", static_cast<long long>(o.f_year + kFtsFirstYear));
        AddArgs(args, "t_day", static_cast<long long>(o.t_day + 1));
        AddArgs(args, "t_mon", static_cast<long long>(o.t_mon + 1));
        AddArgs(args, "t_year", static_cast<long long>(o.t_year + kFtsFirstYear));
    }
    // Any other value, such as 1, sends no match_type.
    if (o.search_within == 2) AddArgs(args, "match_type", "1");
    else if (o.search_within == 3) AddArgs(args, "match_type", "2");
    return args;
}

FTSResult ParseFtsLine(const std::string& value) {
    std::string rest = value;
    FTSResult r;
    // Each call consumes one field, so these statements must stay in the line's field order.
    r.gid = NumberOr0(NextField(rest));
    r.item_num = NumberOr0(NextField(rest));
    r.group_name = NextField(rest);
    r.subject = NextField(rest);
    r.from = NextField(rest);
    r.date = NextField(rest);
    return r;
}

fts_reply ParseFtsReply(const std::string& body) {
    fts_reply out;
    std::string text = body, name, value;
    // Undecoded: an escaped ":" inside a field must not split it.
    while (UtilNextLine(text, name, value, false)) {
        if (name == "ft") out.results.push_back(ParseFtsLine(value));
        else if (name == "is_more") out.is_more = IsTrue(TplUnencode(value));
        else if (name == "total") {
            const int n = WholeNumber(TplUnencode(value));
            // An unreadable total becomes 1, which keeps FtsNoResults from reporting an empty
            // search; a literal "-1" is kept and does count as no results.
            out.total = n == -1 && value != "-1" ? 1 : n;
        }
    }
    return out;
}

int FtsShownTotal(int total, int count) { return total < count ? count : total; }

bool FtsNoResults(int total) { return total < 1; }

std::string FtsResultsCaption(int count, int total) {
    if (FtsNoResults(total)) return alang_get("There are no results matching your search");
    // The range starts at 1, so count covers all results held: 20 of 57 reads "Results 1 to 20 of
    // approximately 57 in total".
    return LangAnsiStringf("Results %d to %d of approximately %d in total", 1, count, total);
}

std::vector<std::string> FtsRowTexts(const FTSResult& r, int index) {
    return {std::to_string(index + 1) + " " + r.subject, r.from, r.group_name, r.date,
            std::to_string(r.gid) + ":" + std::to_string(r.item_num)};
}

std::string FtsEntryText(const FTSResult& r) {
    return AnsiStringf("%d %d %s - %s -%s - %s", r.gid, r.item_num, r.group_name.c_str(), r.subject.c_str(),
                       r.from.c_str(), r.date.c_str());
}

// A column end of 0 or less never opens the group; with an end of 300, x 301 does and x 300 does
// not.
bool FtsClickOpensGroup(int from_column_end, int x) { return from_column_end > 0 && from_column_end < x; }

std::tm FtsTomorrow(std::time_t now) { return MvLocalTime(now + 86400); }

std::vector<int> FtsYears(std::time_t now) {
    std::vector<int> years;
    // tm_year counts from 1900. Because tomorrow is used, the list already offers the next year on
    // 31 December.
    const int last = FtsTomorrow(now).tm_year + 1900;
    for (int y = kFtsFirstYear; y <= last; y++) years.push_back(y);
    return years;
}

}  // namespace cl
