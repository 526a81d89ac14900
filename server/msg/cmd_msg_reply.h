// Message commands that lead elsewhere: replying to a message, forwarding
// it, downloading and deleting attachments, and the administrator's view of
// the broadcast store with the page that writes a broadcast.
#pragma once

struct chan;

void cmd_reply_msg(chan* c);
void cmd_forward_msg(chan* c);
void cmd_msg_attachment(chan* c);
void cmd_broadcast_attachment(chan* c);
void cmd_del_msg_attachment();
void cmd_del_all_msg_attachments();
void cmd_list_broadcasts(chan* c);
void cmd_delete_broadcasts(chan* c);
void cmd_broadcast_old();
void cmd_broadcast_cb(const char* block); // one row per broadcast type
// The translated name of a broadcast type, the type clamped to 1..4.
const char* user_broadcast_type_name(int type);
