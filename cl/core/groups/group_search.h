// The group search window's requests and replies without widgets: its
// column and sort-key tables, the request, the reply reader and the texts
// of a result's columns.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

// One result: the group record and the two texts it has no field for.
struct found_group {
    group g;  // hid, gid, title, users_present, total_items, is_chat
    std::string last_post, host_info;
};

// The column a header section shows: sections past the first move up by
// one when the "Host" column is gone (a standalone server).
int GroupColumnOf(int section, bool host_removed);
// The sort key of a section: 1 name, 3 users (rooms), 2 items (discussions),
// 0 last activity; -1 not sortable (Host).
int GroupSortKeyOf(bool chat, int section, bool host_removed);
// The sort value after a click on a section with that key.
int GroupSortAfterClick(int sort_value, int key);
// The arrow of a section: the kind of the sort value's direction where the
// section sorts by its key, else 0.
int GroupArrowOf(int sort_value, bool chat, int section, bool host_removed);
// A "group_type" value: a discussion when it begins with "d" or "D".
bool GroupTypeIsChat(const std::string& type);
// The text of column number 0..3: title, host, users or items, last post.
std::string GroupColumnText(const found_group& r, int column);

struct group_search_form {
    std::string words;
    bool search_shown = true;       // the server shows the search options
    bool categories_shown = false;  // the server sent its category names
    bool categories[6] = {};
    bool islocal = false;
    int sort_value = 0;
};
std::string GroupSearchArgs(const group_search_form& form, int from);

struct group_search_reply {
    std::vector<found_group> groups;
    std::vector<std::string> host_data;  // as the lines came
    bool more = false;
    std::vector<std::string> log;
};
group_search_reply ReadGroupSearchReply(const std::string& body);

// The window caption by the chat-room and discussion preferences (translated).
std::string GroupSearchCaption(bool use_chat, bool use_discussions);

}  // namespace cl
