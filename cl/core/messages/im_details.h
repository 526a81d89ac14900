// The Details tab of an instant-message window without its widgets: when it
// applies, the user_list request and its reply, and the address behind an
// "Email Address" line.
#pragma once

#include "core/records.h"

#include <string>

namespace cl {

// E-mail recipients only when they are transport users among the friends;
// any other recipient unless it is a user group.
bool ShowDetailsTab(const user& recipient, bool is_friend);

// hid, uid and cmd=user_list; empty for an e-mail recipient or a user group
// (nothing is asked about them).
std::string DetailsRequestArgs(const user& recipient);

struct details_reply {
    bool answered = false, ok = false;
    user record;              // the parsed "details" line, with its detail items
    std::string host_data;    // for the connection manager, whoever the record is
    std::string failure_text; // a refusal's text
    bool for_recipient = false;  // the record is the window's main recipient
    bool is_todo = false;        // the "To Do" button shows
};
// online_ago_int becomes the record's last-online value (-1 when missing).
details_reply ReadDetailsReply(const std::string& header, const std::string& body, const user& recipient);

// The address a double-click on a details line opens a message to: the
// recipient's e-mail address when the line is the "Email Address" line (not
// a continuation) and the address is a plain e-mail address; else empty.
std::string DetailsEmailAddress(const std::string& line, const user& recipient);

}  // namespace cl
