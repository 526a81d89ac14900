// The "message now" pages: a user's new messages one after another (read,
// trash, keep for later, answer), the last message again when none is new,
// the reply links of group messages, the poll page that shows what waits
// for the user, and the compose page addressed to a discussion group.
#pragma once

struct chan;
struct umsg;

void cmd_message_now(const umsg* m); // message_now.htm for m
// The next message from id from on (unread ones unless the form asks for read
// ones too); none: the unread counters go to 0 and the last message is shown.
void cmd_msg_show_next(chan* c, int from);
void cmd_no_message(); // the last message again, or no_message.htm
void cmd_readmsg(chan* c); // the next unread message (local users)
// The reply links of m for its group recipients; type goes into the links.
void cmd_tpl_set_group_replies(const umsg* m, int type);
void cmd_discussion_send2(int hid, int gid); // the compose page to a discussion group
// cmd_messages: a waiting talk or chat request, else the next unread message.
void cmd_messages(chan* c);

// Commands of the message-now page (form item: the message id).
void cmd_msg_delete(chan* c);  // r_msg_delete: into the trash, then the next one
void cmd_msg_later(chan* c);   // r_msg_later: unchanged, the next one
void cmd_msg_respond(chan* c); // r_msg_respond: the page to pick a recipient
