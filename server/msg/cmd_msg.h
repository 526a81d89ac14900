// Instant-message commands: the list of recently sent messages, the
// delivery data parked on channels and the compose page.
#pragma once

void cmd_msg_recent_free_check(); // frees records older than one hour (every 10 s)
void cmd_msg_recent_free_all(); // frees the whole list
// The answer given to this user's earlier request with client_mid; null when none.
// A repeat renews the entry for another hour.
const char* cmd_msg_recent_check(int uid, const char* client_mid);
void cmd_msg_recent_add(int uid, const char* client_mid, const char* reply); // keeps at most 9,991
struct recent_message;
void cmd_msg_recent_free_one(recent_message* r);
int client_mid_hash(const char* key); // 0..9,999,999
int cmd_msg_recent_count();
void cmd_free_message_data(void* data); // frees the queued entries of parked data; the block stays
// The compose page (user_list.htm, shared with the user page) filled from the
// form, the draft being shown and the preferences; the caller sets the recipients.
void cmd_user_show2();

struct chan;
struct uinfo;
// The compose page for an address (mail address, phone number or any name),
// with the links to put it on the friend or ignore list.
void cmd_send_message_to_name(const char* name);
void cmd_send_message_to(chan* c); // "display" of the form
void cmd_send_email(chan* c);      // the mail form page
void r_send_email(chan* c);        // queues the mail
// A chat-mode line to the conversation's recipients, and the same from another server.
void cmd_msg_chat_saying(chan* c);
void cmd_msg_chat_saying_remote(chan* c);
// The page that writes a broadcast.
void cmd_broadcast(chan* c);
// The reply to the message reply_mid; u: the sender's record when it came
// from his own server (state his online state), else null.
void cmd_reply_msg_do(chan* c, uinfo* u, int state);
