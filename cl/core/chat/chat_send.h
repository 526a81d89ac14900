// One chat line to a room without the window's widgets: the checks in their
// order and the fields of the cmd_chat_say request, with its file part.
#pragma once

#include "core/im_encrypt.h"
#include "core/im_send.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// What the window holds when the deferred send runs.
struct chat_say_input {
    bool send_enabled = true;  // the send button is enabled
    bool connected = true;
    std::string text;          // send_text
    bool has_recipient = true; // a row of send_to is chosen
    std::string sendto;        // "0_0" or "<hid>_<uid>"
    int gid = 0, hid = 0;
    bool is_encrypted = false;
    bool listening = false;    // this host's events come through the listen channel
    std::string attach_path;   // attach_name, empty for none
    long long max_file_size = 0;  // the room's; 0: the server-wide limit
    // An encrypted room's line: the users it is encrypted for, those whose
    // certificate was already fetched in this send, the room's title and the
    // time for the signed header, the library and a progress text shown at once.
    std::vector<user> recipients;
    std::vector<user> cert_tried_users;
    std::string title;
    std::int64_t now = 0;
    encrypt_calls lib;
    std::function<void(const std::string&)> status;
};

// The most a room keeps of one line; a longer signed line would be cut and fail its check.
constexpr std::size_t kChatMaxLineBytes = 4999;

enum class ChatSayStep {
    kNothing,  // silently nothing
    kStop,     // stop shows why; nothing is sent and the boxes stay
    kFetchCert,  // fetch the certificate of `fetch`, then send again
    kPost,     // commit and post the request
};
struct chat_say_plan {
    ChatSayStep step = ChatSayStep::kNothing;
    user fetch;
    send_stop stop;
    send_request request;
};

chat_say_plan PlanChatSay(const chat_say_input& in);

}  // namespace cl
