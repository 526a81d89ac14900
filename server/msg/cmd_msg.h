// Instant-message commands: the list of recently sent messages, the
// delivery data parked on channels and the compose page.
#pragma once

void cmd_msg_recent_free_check(); // frees records older than one hour (every 10 s)
void cmd_msg_recent_free_all(); // frees the whole list
// The answer given to this user's earlier request with client_mid; null when none.
// Until the repeated-send check is built nothing is kept.
const char* cmd_msg_recent_find(int uid, const char* client_mid);
void cmd_msg_recent_add(int uid, const char* client_mid, const char* reply);
void cmd_free_message_data(void* data); // frees the queued entries of parked data; the block stays
// The compose page (user_list.htm, shared with the user page) filled from the
// form, the draft being shown and the preferences; the caller sets the recipients.
void cmd_user_show2();

struct chan;
struct uinfo;
// The compose page for a name or address; until the compose commands are
// built it shows the page with the name as the one addressee.
void cmd_send_message_to_name(const char* name);
// The page that writes a broadcast.
void cmd_broadcast(chan* c);
// The reply to the message reply_mid; u: the sender's record when it came
// from his own server (state his online state), else null.
void cmd_reply_msg_do(chan* c, uinfo* u, int state);
