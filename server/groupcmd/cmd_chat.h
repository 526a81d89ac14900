// Chat-room commands. Until they are built only what the group store asks of
// them is here.
#pragma once

// Pushes a participant's arrival (present 1, idle -1), departure (present 0)
// or idle time (idle seconds 0 or more) to the room's listening clients.
// Until the chat-room pushes are built nobody is told.
inline void send_update_present(int, int, int, const char*, const char*, int, int) {}

// Whether viewer (hid, uid) in room gid ignores (ohid, ouid); until rooms keep
// ignore marks nobody is ignored: 0.
int cmd_is_ignoring_user(int gid, int hid, int uid, int ohid, int ouid);

// Pushes the room's newest line to its listening participants; until chat
// pushes are built nothing is sent: 0.
int cmd_push_gid(int gid);

// Talk windows
struct chan;
// Pushes talk line number (or, for -1, the typing text) of user (hid, uid)
// to the window waiting on c; until talk commands are built nothing is sent: 0.
inline int cmd_send_talk_one(chan*, int, int, int, int, const char*) { return 0; }
// Tells the recipient's client of a talk request at once; until talk
// commands are built nobody is told (web users find it on their next poll): 0.
inline int cmd_send_talk_request(int, int, const char*, int, int, int) { return 0; }
