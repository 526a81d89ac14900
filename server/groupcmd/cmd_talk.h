// Talk session commands: starting, requests, lines, pages, leaving, guests.
#pragma once

struct chan;

// Pushes talk line number (or, for -1, the typing text) of user (hid, uid)
// of talk tid to the window waiting on c.
int cmd_send_talk_one(chan* c, int tid, int hid, int uid, int number, const char* text);
// Passes a talk request queued for a logged-in recipient on to his client at
// once: 1 when passed on, 0 when it waits for his pages or client to fetch it.
int cmd_send_talk_request(int from_hid, int from_uid, const char* display, int tid, int to_hid, int to_uid);
// The request text pushed to the recipient's client, into buf (n bytes).
void cmd_talk_request_msg(int from_hid, int from_uid, int tid, const char* display, char* buf, int n);
int cmd_send_talk_request_push(chan* c, int from_hid, int from_uid, const char* display, int tid);

// The member of user group ugid who would receive a talk request; below 1
// when none. pick_first takes the first available member; test_only only
// tells whether one is available (1).
int cmd_talk_pick_user_group_member(int hid, int uid, const char* name, int ugid, int pick_first, int test_only);

// The talk must exist and the current user be a side or an administrator;
// else the refusal is answered here and 0 returned.
int talk_check(int tid);
// The desktop client's talk reply: both sides' pages (also cmd_changes' answer for a talk).
void cmd_talk_data(chan* c);
void cmd_set_leave_and_title_messages();
// Page section callbacks: one side's kept lines from talk_from_me (own) or
// talk_from_him on; the other side's also sets next_ref and next_talk_from.
void cmd_talk_me_cb(const char* block);
void cmd_talk_him_cb(const char* block);
void cmd_talk_request_failed(chan* c, const char* text);

// Command words.
void cmd_u_talk(chan* c);
void cmd_talk(chan* c);
void cmd_talk_me(chan* c);
void cmd_talk_him(chan* c);
void cmd_talk_say(chan* c);
void cmd_talk_saying(chan* c);
void cmd_talk_refresh(chan* c);
void cmd_talk_listen(chan* c);
void cmd_talk_leave(chan* c);
void cmd_request_accept(chan* c);
void cmd_request_decline(chan* c);
void cmd_guest_talk(chan* c);

// Host commands from server hid (already authenticated): user_talk,
// talk_decline, talk_leave.
void cmd_remote_user_talk(chan* c, int hid);
void cmd_remote_talk_decline(chan* c, int hid);
void cmd_remote_talk_leave(chan* c, int hid);
