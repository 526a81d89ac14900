#include "core/group_search.h"

#include "core/args.h"
#include "core/lang.h"
#include "core/reply.h"

#include <cctype>

namespace cl {

int GroupColumnOf(int section, bool host_removed) { return section >= 1 && host_removed ? section + 1 : section; }

int GroupSortKeyOf(bool chat, int section, bool host_removed) {
    if (section == 0) return 1;
    switch (GroupColumnOf(section, host_removed)) {
        case 2:
            return chat ? 3 : 2;
        case 3:
            return 0;
        default:
            return -1;  // Host, or past the columns
    }
}

int GroupSortAfterClick(int sort_value, int key) {
    if (key < 0) return 0;
    if (key == sort_value / 2) return sort_value % 2 == 0 ? sort_value + 1 : sort_value - 1;
    return key * 2;
}

int GroupArrowOf(int sort_value, bool chat, int section, bool host_removed) {
    if (GroupSortKeyOf(chat, section, host_removed) != sort_value / 2) return 0;
    return sort_value % 2 == 0 ? 2 : 1;
}

bool GroupTypeIsChat(const std::string& type) {
    return type.empty() || std::tolower(static_cast<unsigned char>(type[0])) != 'd';
}

std::string GroupColumnText(const found_group& r, int column) {
    switch (column) {
        case 0:
            return r.g.title;
        case 1:
            return r.host_info;
        case 2:
            return r.g.is_chat ? r.g.users_present : r.g.total_items;
        case 3:
            return r.last_post;
        default:
            return "";
    }
}

std::string GroupSearchArgs(const group_search_form& f, int from) {
    static const char* const kCategoryArgs[6] = {"issports", "ismusic", "iscomputers",
                                                 "isscience", "isfilm", "issocial"};
    std::string args;
    AddArgs(args, "from", from);
    AddArgs(args, "r_search_group", "Submit");
    if (f.search_shown) AddArgs(args, "words", f.words);
    AddArgs(args, "sort_by", f.sort_value);
    if (f.categories_shown)
        for (int i = 0; i < 6; i++)
            if (f.categories[i]) AddArgs(args, kCategoryArgs[i], "ON");
    if (f.search_shown && f.islocal) AddArgs(args, "islocal", "ON");
    AddArgs(args, "ismatchall", "ON");
    return args;
}

namespace {
// -1 for a value that is not a whole number.
int IdOf(const std::string& value) {
    const int n = WholeNumber(value);
    return n == -1 && value != "-1" ? -1 : n;
}
}  // namespace

group_search_reply ReadGroupSearchReply(const std::string& body) {
    group_search_reply r;
    found_group next;
    std::string rest = body, name, value;
    while (NextLine(rest, name, value)) {
        r.log.push_back("Got [" + name + "]=[" + value + "]");
        if (name == "group_hid") next.g.hid = IdOf(value);
        else if (name == "group_gid") next.g.gid = IdOf(value);
        else if (name == "group_title") next.g.title = value;
        else if (name == "group_last_post") next.last_post = value;
        else if (name == "group_total") next.g.total_items = value;
        else if (name == "group_host_info") next.host_info = value;
        else if (name == "group_users") next.g.users_present = value;
        else if (name == "host_data") r.host_data.push_back(value);
        else if (name == "ismore") r.more = true;
        else if (name == "group_type") {
            // The record under construction keeps its values for the next one.
            next.g.is_chat = GroupTypeIsChat(value);
            r.groups.push_back(next);
        }
    }
    return r;
}

std::string GroupSearchCaption(bool use_chat, bool use_discussions) {
    if (use_chat && use_discussions) return alang_get("Search for Discussion/Chat Room");
    if (use_discussions) return alang_get("Search for Discussion");
    return alang_get("Search for Chat Room");
}

}  // namespace cl
