// The plain value records the client's windows pass around (users, user
// groups, groups, messages, servers, saved accounts, folders), their clearing,
// the comparison of two user references, the reply forms that fill friends,
// user groups and groups, and the user records made from reply texts.
// Texts are byte strings; flags are bool; times are seconds since 1970.
#pragma once

#include "core/local_prefs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

struct Pair {
    std::string name;   // a caption or name
    std::string value;
    std::string key;    // a user detail's key word; may be empty
};

struct user {
    std::vector<Pair> details;
    int hid = 0;
    int uid = 0;  // -3: only an e-mail address
    std::string user_name;
    std::string display;
    std::string email;
    std::string full_name;
    std::string global_user_name;
    int state = 0;
    int idle = 0;
    std::int64_t state_time = 0;
    int online_ago = 0;               // seconds since last online, as reported; 0 or less: none
    std::int64_t received_time = 0;   // local time that report arrived
    std::string state_message;        // the friend's status message
    std::int64_t contacted_ago = 0;
    std::int64_t contacted = 0;  // 2 never, 3 always recently contacted, else a time
    bool is_user_group = false;
    bool is_group = false;
    int hot_key = 0;
    bool tell_online = false;
    bool tell_offline = false;
    std::string note;
    std::string status;
    int extra = 0;
    bool extra_flag = false;
};

constexpr int kEmailUid = -3;

struct ugroup {
    int hid = 0;
    int ugid = 0;
    std::string name;
    int can_send = 0;
    int receive = 0;
    int can_change_receive = 0;
    int is_public = 0;
    int to_delete = 0;  // the next save removes it from the user's list
};

struct group {
    int hid = 0;
    int gid = 0;
    bool email_notify = false;
    bool delete_mark = false;  // the next subscription save removes it
    bool message_notify = false;
    bool auto_open = false;
    bool open_requested = false;
    bool can_modify_members = false;
    bool can_modify_group = false;
    bool flag_h = false;
    std::int64_t last_post = 0;
    int value_c = 0;
    std::string users_present;
    std::string total_items;
    std::string new_items;
    bool is_chat = false;
    bool is_encrypted = false;
    std::string text_d;
    std::string group_ref;
    std::string title;
    std::string text_g;
    std::string text_h;
};

struct MessageAttachment {
    std::string name;
    std::string size_text;
    bool deleted = false;
    int value = 0;
};

// One instant message, chat line, request entry or reminder. The members
// that the record's line forms carry come first, in line order.
struct message {
    int mid = 0;
    bool is_read = false;
    int msg_type = 0;  // 0 received, 1 sent, 3 draft, 4 reminder or timed sending; -1 deleted
    user from;         // sender: hid, uid, display, user_name
    std::string to_display;
    std::string send_date;
    std::string send_time;
    std::int64_t send_time2 = 0;
    std::int64_t read_time = 0;  // last read or trash change; for msg_type 4 the due time
    std::string real_to_hid;
    std::string real_to_uid;
    std::string to_group;
    int priority = 0;
    int request_moderate = 0;
    bool is_trash = false;
    bool is_marked = false;
    bool is_replied = false;
    std::string body;
    bool is_remind = false;
    std::string reminder_date;
    std::string reminder_time;
    bool is_sent_reminder = false;
    int repeat_seconds = 0;
    std::vector<MessageAttachment> attachments;
    bool is_encrypted = false;
    std::string signature;
    int original_id = 0;
    std::string subject;
    int folder_id = 0;
    std::int8_t msg_mode = 0;
    std::int8_t sender_not_in_recipients = 0;
    // In memory only.
    bool is_shown = false;  // no longer pending
    bool modify_pending = false;  // in the outstanding status request
    bool is_chat_request = false;
    bool below_inform_priority = false;
    bool selected = false;
    int sig_state = 0;            // verification status, never stored
    bool decrypt_tried = false;
    bool decrypted = false;       // decrypted_body holds the decrypted copy
    std::string decrypted_body;
    bool is_own = false;
    int saying_id = 0;
    bool is_signed = false;
    std::int64_t added_time = 0;
    // A chat item's state and its attached file.
    bool not_accepted = false;  // waits for a moderator
    int is_private = 0;         // said to one user only
    int file_id = 0;
    std::string file_name;
    // A chat item's roles in its window and on its display rows.
    int is_intro = 0;       // the window's own notice line, said by nobody
    int enters = 0;         // 0 a chat line, 1 entered notice, 2 left notice
    int line_position = 0;  // 0 the whole item, 1 first, 2 middle, 3 last row
    std::string from_text;  // the notice's label or the row's sender prefix
    std::string signature_text, signed_text;
    bool sig_wrong_room = false, sig_time_skew = false;
    bool decrypt_ok = false;
    int verify_mark = 0;  // 0 none, 1 good signature, 2 signature problem
    std::string signature_note;
};

struct server {
    int hid = 0;
    int port = 0;
    std::string host;
    std::string label;
    std::string path;
};

// One saved account; the host key of its server is in its block.
struct saved_user {
    std::string name;
    std::string password;     // empty when the password is not kept
    bool save_password = false;
    local_prefs prefs;
};

struct FolderType {
    std::string name;
    int number = 0;
};

struct connection_settings {
    std::string program;
    bool stream_requests = false;
    bool can_listen = false;
    bool keep_alive = false;
    int update_time = 0;
    int time_out = 0;
    bool try_no_proxy_first = false;
    bool proxy_authentication = false;
    std::string proxy_user, proxy_password;
    std::string proxy_credentials;  // Base64 of user, ':' and password
};

// A button's action on a notice, called with the button's context.
using NoticeCallback = std::function<void(void* context)>;

// One notice as a caller describes it.
struct ModalMessageParameters {
    std::string caption, text;
    std::string button1_caption;
    NoticeCallback button1_callback;
    void* button1_context = nullptr;
    std::string button2_caption;  // empty: no second button
    NoticeCallback button2_callback;
    void* button2_context = nullptr;
    bool focus_first = true;
    bool first_is_default = true;  // also: closing counts as the first button
    bool modal = true;             // the first queue, else the second
    bool give_alerts_option = false;
    int option_check = 0;  // 0 none, 1-7 the option boxes, 8 the own box, 9 and above radio buttons
    int friend_hid = -1, friend_uid = -1;  // uid -3: a transport address named by friend_name
    std::string friend_name;
    bool show_now = false;
    bool action = false;  // never drawn: its first callback runs when its turn comes
    int kind = 0;  // 0 plain, 1 reconnect, 2 advert, 3 friend state, 4 upgrade, 5 relogin, 6 unread messages
    std::string check_caption;
    bool* check_value = nullptr;
    bool check_inverted = false;
    // A question about trust (a certificate, an unsecure switch): never
    // answered for the user; before login it waits for a modal window to close.
    bool ask_user = false;
};

// One queued notice of the main window.
struct ok_message_type {
    std::int64_t queued_time = 0;
    bool action = false;
    std::string caption, text, button1_caption, button2_caption;
    NoticeCallback button1_callback, button2_callback;
    void* button1_context = nullptr;
    void* button2_context = nullptr;
    bool focus_first = false, first_is_default = false, give_alerts_option = false;
    int option_check = 0, friend_hid = 0, friend_uid = 0;
    std::string friend_name;
    int kind = 0;
    std::string short_text;  // the pop-up list's text
    std::string check_caption;
    bool* check_value = nullptr;
    bool check_inverted = false;
    bool ask_user = false;  // a question about trust (ModalMessageParameters)
};

// ---- Clearing: every text empty, every number 0, every flag false.
void ClearUserStruct(user& u);
void ClearUGroupStruct(ugroup& g);
// fresh: the record's texts were never set (the caller clears it before first use).
void ClearGroupStruct(group& g, bool was_used);
void ClearMessageStructP(message& m);
void ClearMessageStruct(message& m);

// Whether two user references name the same account.
bool SameUser(const user& a, const user& b);
// The same test for an entry of the main window's user list, whose e-mail
// users are compared by their global name (or e-mail when that is empty).
bool SameUserListed(const user& a, const user& listed);

// ---- Reply forms.
// One friend of the friend list: ':'-separated, line-escaped fields.
user FriendFromData(const std::string& data, std::int64_t now);
// The "ugroup" item: hid:ugid:receive:can_change_receive:can_send:is_public:name.
ugroup UgroupFromItem(const std::string& item);
ugroup UgroupFromUser(const user& u);
user UserFromUgroup(const ugroup& g);
// The "group_data" item; the last post is sent as seconds before now.
group GroupFromData(const std::string& data, std::int64_t now);

// ---- User records from reply texts.
user ParseUser(const std::string& text);              // hid:uid:display
user ParseUserWithUserName(const std::string& text);  // hid:uid:user name:display
user ParseUinfo(const std::string& text);             // key:caption:value|...
user MakeUser(int hid, int uid, const std::string& display);

}  // namespace cl
