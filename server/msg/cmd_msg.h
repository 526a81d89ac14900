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
// The compose page (user_list.htm) with the recipient values the caller set.
// Until the compose page is built it shows the page without filling it.
void cmd_user_show2();

struct chan;
struct uinfo;
// The compose page for a name or address; until the compose commands are
// built it shows the page with the name as the one addressee.
void cmd_send_message_to_name(const char* name);
// The broadcast page; until broadcasts are built it answers that they are not there.
void cmd_broadcast(chan* c);
// The compose page of a reply to a user of another server, from his record;
// until replies are built it answers that they are not there.
void cmd_reply_msg_do(chan* c, uinfo* u, int state);
