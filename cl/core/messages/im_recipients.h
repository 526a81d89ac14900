// The recipients of an instant-message window without its widgets: the
// "To:" text cut into names, each name turned back into a user record, and
// the text and record list grown by the window's add operations. The text
// is the authority; the records only help to resolve names.
#pragma once

#include "core/records.h"

#include <string>
#include <vector>

namespace cl {

// What a name is resolved against, in this order; a null list is empty.
struct recipient_book {
    const user* recipient = nullptr;                // the main recipient
    const std::vector<user>* recipients = nullptr;  // the records behind the names
    const std::vector<user>* friends = nullptr;     // the main window's friends
    const std::vector<ugroup>* ugroups = nullptr;   // the user's user groups
    const user* own = nullptr;                      // the logged-in user
    int main_hid = 0;                               // the main server, for e-mail recipients
};

// The first match decides (exact, case-sensitive): the main recipient, a
// record, a friend, a user-group title, the own display or login name;
// anything else is an e-mail recipient (uid -3) named by the text.
user DisplayNameToUser(const std::string& name, const recipient_book& book);

// The names of a "To:" text: cut at commas, except those inside the first
// quoted part of a name; one blank after a comma is skipped. At most 9999
// characters are read and 999 names returned.
std::vector<std::string> SplitRecipientNames(const std::string& to_text);
std::vector<user> CreateMessageRecipients(const std::string& to_text, const recipient_book& book);

// Appends the record's name to the text (", " between names). A record not
// yet among the recipients goes to their front; one already there is named
// as its last entry is. False, the text unchanged, once the text holds 50
// commas or when the name is empty.
bool AddRecipient(std::string& to_text, std::vector<user>& recipients, const user& u);
// Appends each record that is not the main recipient to the list and its
// name to the text.
void SetAdditionalRecipients(std::string& to_text, std::vector<user>& recipients, const user& main,
                             const std::vector<user>& more);

// ---- The "Send To:" filter of a user-group message.
// The server's comma-separated filter names, in order.
std::vector<std::string> FilterNames(const std::string& to_filter_list);
// The index the filter list selects: clamped into the list, -1 when it is empty.
int ClampFilterIndex(int index, int count);
// Whether a press on a send button opens the filter pop-up: with the right
// button (1) whenever the filter shows, else only with the preference
// user_group_popup_send_options on.
bool FilterPopupApplies(bool filter_visible, bool popup_preference, int mouse_button);
// The pop-up's entries: with a selection above 0 first "Selected Option - "
// and its name, then every name, then the preference check. Tags are the
// index plus 1, negative for the low-priority button; ampersands doubled.
struct filter_popup_item {
    enum Kind { kItem, kSeparator, kPreference } kind = kItem;
    std::string caption;
    int tag = 0;
};
std::vector<filter_popup_item> FilterPopupItems(const std::vector<std::string>& names, int selected,
                                                bool low_priority);
// A click on an entry's tag: tag 0 does nothing; a negative tag selects the
// low priority first; the filter index is -1 when out of the list (the
// message is sent all the same).
struct filter_click {
    bool send = false;
    bool low_priority = false;
    int filter_index = -1;
};
filter_click ToFilterPopupClick(int tag, int count);

// "List at %s. Length=%d", then one line per record: position from 1,
// user-group flag, host id, user id, display name (ids and names only).
void LogUserList(const std::string& title, const std::vector<user>& list);
bool UserEqualGlobalName(const user& a, const user& b);

}  // namespace cl
