// The lines of a login, listen or poll reply: each line is unescaped (but
// for the names whose values stay escaped), then handed along a fixed chain
// of readers, and the first that takes it acts on it. The working message,
// user, talk id and group belong to the one reply and carry over from line
// to line. The connection manager owns one per reply and gives it the hooks
// below; the main window's and controller's parts go through their hooks.
#pragma once

#include "core/records.h"

#include <functional>
#include <string>

namespace cl {

struct ListenReplyLines {
    // Hooks into the manager.
    int* last_mid = nullptr;                                      // raised by each message handed on
    std::function<void(const message&)> message_callback;         // a complete message
    std::function<void(const user&, int talk_id)> talk_callback;  // a talk request
    std::function<void(const std::string&)> add_host_string;      // a "host_data" line
    std::function<void(const std::string&)> xmsg;                // a server event
    int main_hid = -1;

    // The reply's flags.
    bool small_update = false;
    bool login_data_reply = false;
    bool login_completing = false;

    // Working values.
    message msg;
    user usr;
    int talk_id = -1;
    group grp;
    std::string lang_text;  // the language lines, CR LF after each

    // One line: name and raw value.
    void Line(const std::string& name, std::string value);
    // Every line of a reply body, in order.
    void Lines(const std::string& body);
};

// The group, group reference, host and user-group lines; false for any other name.
bool CheckGroupValues(const std::string& name, const std::string& value, group& g,
                      const std::function<void(const std::string&)>& add_host_string, int main_hid);

// A value for the log: "[N characters]" when the name names a secret.
std::string LogValue(const std::string& name, const std::string& value);

}  // namespace cl
