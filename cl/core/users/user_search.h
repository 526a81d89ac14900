// The user search window's requests and replies without widgets: the sort
// codes of its columns, the search, friends and invitation argument strings,
// the reply reader, the row texts and the captions that follow its mode.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

// ---- Sorting. A sort order is column × 2 + direction; columns 0..4 are
// Display Name, Full Name, Unique User Name, User ID, Status.
constexpr int kUserSearchDefaultSort = 8;
// The server's code for the order: 2 × the server's key + direction.
int UserSearchSortBy(int sort_order);
// The order after a click on a header section: the same column flips its
// direction, another column starts at direction 0; no section keeps it.
int SortOrderAfterClick(int sort_order, int section);
// The arrow a section shows: 2 sorted one way, 1 the other, 0 none.
int SortArrowOf(int sort_order, int section);

// ---- The search request.
struct user_search_form {
    std::string search_for;
    std::string age_from = "0", age_to = "999";  // sent as typed
    int gender = 0;                               // item index, -1 for no choice
    bool is_local = true, is_online_only = false;
};
// The request of one page; the online list carries only the age bound and
// always asks for local, online users.
std::string UserSearchArgs(const user_search_form& form, bool online, int sort_order, int from);

// ---- The reply.
struct user_search_reply {
    std::vector<user> users;
    std::vector<std::string> items;  // the list box texts, one per user
    bool more = false;
    std::string total = "0";            // as sent, "120+" included
    std::vector<std::string> errors;    // "error" lines, in order
    std::vector<std::string> log;       // "Got [name]=[value]" for every line
};
user_search_reply ReadUserSearchReply(const std::string& body);
// The list item: the display name, then "(full name)" and "(global name)"
// where they say something the display name does not.
std::string UserSearchItemText(const user& u);
// Column 3: the user id, or hid:uid when the server is linked to others.
std::string UserSearchIdText(const user& u, bool linked);

// ---- Captions.
enum class SearchTarget { none, members, ugroup, user_action };
// The result panel's caption (translated format, filled).
std::string UserSearchResultCaption(bool online, bool more_enabled, int count, const std::string& total);
struct user_search_captions {
    std::string window;
    std::string add_friends;  // empty: left as it is
};
// target_name: the group title or user-group name of a bound editor.
user_search_captions UserSearchCaptions(bool invite_mode, bool online, SearchTarget target,
                                        const std::string& target_name);

// ---- Adding and inviting.
// "cmd=r_friends_add" and five numbered pairs per user, in order.
std::string FriendsAddArgs(const std::vector<user>& users);
struct invite_first_page {
    std::string name, email, user_name;
    bool attach_client = false, create_account = true, my_friends = true, their_friends = true;
    bool set_user = true, set_pass = false;  // a saved password is the user's own choice
};
std::string InviteFirstPageArgs(const invite_first_page& page);
std::string InviteSendArgs(const std::string& to, const std::string& from, const std::string& subject,
                           const std::string& message, const std::string& code);

}  // namespace cl
