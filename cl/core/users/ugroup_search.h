// The user-group search window's request and reply without widgets: the
// arguments of a search or of its next page, the reader of the reply lines
// and the texts of a result's line and of the results' caption.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

// next_from below 0 asks for the first page; from 0 on, the page after it.
std::string UGroupSearchArgs(const std::string& words, bool members_only, int next_from);

// An "ugroup" value "personal:hid:ugid:name" (the name may hold colons);
// false, and out untouched, when the host id or the id is not above 0.
bool ReadUGroupValue(const std::string& value, ugroup& out);

struct ugroup_search_reply {
    std::vector<ugroup> groups;
    std::vector<std::string> host_data;  // as the lines came
    bool more = false;
    bool has_from = false;
    int from = 0;  // 0 when the line is not a number
    std::vector<std::string> log;
};
ugroup_search_reply ReadUGroupSearchReply(const std::string& body);

// "name (Public)" or "name (Personal)", translated.
std::string UGroupResultLine(const ugroup& g);
// "Results - No matches", "Results - 1 match" or "Results - %d matches", translated.
std::string UGroupResultsCaption(int count);

}  // namespace cl
