// A chat room's or discussion group's settings as the group editor loads
// and saves them: the request texts (cmd_chat_config / cmd_group_mod,
// r_newchat / r_newgroup, r_delete_group), the load reply's values, the
// "Use Ratings" box from the server's ratings setting and the storage days.
#pragma once

#include <optional>
#include <string>

namespace cl {

// Every flag of both kinds, by its request and reply name.
struct group_flags {
    bool isprivate = false, isworld = false, ispersistent = false, defaultpost = false, isautosub = false,
         is_auto_open = false, ismoderated = false, isencrypted = false;
    bool ismusic = false, iscomputers = false, isscience = false, isfilm = false, issocial = false,
         issports = false, ispull = false, isratings = false, ispullonly = false, isnntp = false;
};

// What the editor sends on save.
struct group_edit_form {
    bool is_chat = false;
    int hid = -1, gid = -1;  // each left out when negative
    std::string title, usenet, intro, ugroup;
    int days = 0;            // discussions only
    group_flags flags;
};

std::string CreateGroupLoadArgs(int gid, bool is_chat);
// Chat flags go as "on", discussion flags as "ON", only the set ones.
std::string CreateGroupSaveArgs(const group_edit_form& f);
std::string DeleteGroupArgs(int gid);

// The load reply's values. A flag is set when its item is present and not empty.
struct group_load_reply {
    std::string intro, ugroup, title, usenet;
    std::optional<std::string> days;  // none when the reply gives no days
    int hid = -1;                     // -1 when missing or not a number
    group_flags flags;
    bool can_usenet = false, can_pull = false, can_nntp_listen = false;
    int ini_ratings = 0;  // 0 when missing
};
group_load_reply ParseGroupLoadReply(const std::string& body);

// "Use Ratings" for the server's ratings setting (0 none, 1 every group,
// 2 chosen per group) and the group's own isratings item.
struct ratings_box {
    bool enabled = false, checked = false;
};
ratings_box RatingsBox(int ini_ratings, bool isratings);

// The storage days typed: a positive whole number, else none (the save is refused).
std::optional<int> DaysValue(const std::string& text);

}  // namespace cl
