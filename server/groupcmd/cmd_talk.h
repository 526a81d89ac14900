// Talk session commands: starting, requests, lines, pages, leaving, guests.
#pragma once

struct chan;

// Pushes talk line number (or, for -1, the typing text) of user (hid, uid)
// to the window waiting on c; until talk commands are built nothing is sent: 0.
inline int cmd_send_talk_one(chan*, int, int, int, int, const char*) { return 0; }
// Tells the recipient's client of a talk request at once; until talk
// commands are built nobody is told (web users find it on their next poll): 0.
inline int cmd_send_talk_request(int, int, const char*, int, int, int) { return 0; }

// The member of user group ugid who would receive a talk request; below 1
// when none (until talk commands are built, none).
int cmd_talk_pick_user_group_member(int hid, int uid, const char* name, int ugid, int a, int b);

// Host commands from server hid (already authenticated): user_talk,
// talk_decline, talk_leave.
void cmd_remote_user_talk(chan* c, int hid);
void cmd_remote_talk_decline(chan* c, int hid);
void cmd_remote_talk_leave(chan* c, int hid);
