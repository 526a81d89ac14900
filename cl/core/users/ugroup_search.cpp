#include "core/ugroup_search.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/reply.h"
#include "core/text.h"

namespace cl {

std::string UGroupSearchArgs(const std::string& words, bool members_only, int next_from) {
    std::string args;
    AddArgs(args, "cmd", "cmd_ugroup_search");
    AddArgs(args, "words", words);
    if (members_only) AddArgs(args, "members_only", "true");
    AddArgs(args, "match_all", "true");
    if (next_from >= 0) {
        AddArgs(args, "from", next_from);
        AddArgs(args, "page_down", "true");
    }
    return args;
}

namespace {
int NumberOrZero(const std::string& text) {
    const int n = WholeNumber(text);
    return n == -1 && text != "-1" ? 0 : n;
}
}  // namespace

bool ReadUGroupValue(const std::string& value, ugroup& out) {
    std::string personal, hid, ugid, name;
    Parse(value, personal, hid, ugid, name);
    ugroup g;
    g.is_public = IsTrue(personal) ? 0 : 1;
    g.hid = NumberOrZero(hid);
    g.ugid = NumberOrZero(ugid);
    g.name = name;
    if (g.hid <= 0 || g.ugid <= 0) return false;
    out = g;
    return true;
}

ugroup_search_reply ReadUGroupSearchReply(const std::string& body) {
    ugroup_search_reply r;
    std::string rest = body, name, value;
    while (NextLine(rest, name, value)) {
        r.log.push_back("Got [" + name + "]=[" + value + "]");
        if (name == "ugroup") {
            ugroup g;
            if (ReadUGroupValue(value, g)) r.groups.push_back(g);
        } else if (name == "host_data") {
            r.host_data.push_back(value);
        } else if (name == "from") {
            r.has_from = true;
            r.from = NumberOrZero(value);
        } else if (name == "is_more") {
            r.more = true;
        }
    }
    return r;
}

std::string UGroupResultLine(const ugroup& g) {
    return g.name + " (" + alang_get(g.is_public ? "Public" : "Personal") + ")";
}

std::string UGroupResultsCaption(int count) {
    if (count == 0) return alang_get("Results - No matches");
    if (count == 1) return alang_get("Results - 1 match");
    return LangAnsiStringf("Results - %d matches", count);
}

}  // namespace cl
