// Chat-room creation and settings, the user list, ignoring and invitations.
#pragma once

struct chan;

// ---- Creation and settings ----
void cmd_newchat(chan* c, int admin);               // the empty create-room page
void r_newchat(chan* c, int admin);                 // saves the form: a new room or a change
void cmd_chat_config(chan* c);                      // settings page of the form's gid
void cmd_chat_config_num(chan* c, int gid, int admin);
void cmd_show_newchat(chan* c, int admin);
void cmd_newchat_fail(const char* msg, int admin);  // the settings page again with error
void cmd_tpl_chat_reset();                          // the form's values back on the page

// ---- User list and ignoring ----
void cmd_chat_users(chan* c);                       // page c_users.htm of the form's gid
// Block callback of the participants of the room named by the form's gid
// (remembered as the current group).
void cmd_users_cb(const char* block);
void cmd_start_ignore(chan* c);
void cmd_stop_ignore(chan* c);
// Whether viewer (hid, uid) in room gid ignores (ohid, ouid): the room's own
// mark first, else a local viewer's personal ignore list.
int cmd_is_ignoring_user(int gid, int hid, int uid, int ohid, int ouid);

// ---- Invitations ----
constexpr int CHAT_INVITE_TEXT_SIZE = 5000; // the result texts below
void cmd_chat_invite(chan* c);              // chat_invite: answers the result as success or failure
void cmd_web_chat_invite(chan* c);          // the users page's choice, then the users page
// Invites user id (or user group id with is_ugroup) of host hid into this
// server's room gid as the current user; 1 or 0, with the result text in msg
// (CHAT_INVITE_TEXT_SIZE bytes).
int cmd_chat_invite2(int gid, int hid, int id, int is_ugroup, char* msg);
// One recipient; 1 when the invitation went out, else 0 with the reason in msg.
int cmd_chat_invite_user(int tid, int gid, const char* title, int to_hid, int to_uid, const char* to_display,
                         char* msg);
// Delivery to a user of this server of an invitation into room gid of host
// room_hid; sender_local when the inviter is a user of this server.
int cmd_chat_invite_user_local(int tid, int room_hid, int gid, const char* title, int to_uid,
                               const char* to_display, int from_hid, int from_uid, const char* from_display,
                               int sender_local, char* msg);

// Host command chat_invite from server hid (already authenticated).
void cmd_remote_chat_invite(chan* c, int hid);
