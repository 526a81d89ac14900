// Saying in a chat room, pushes to listening clients, moderation of lines.
#pragma once

struct chan;

// Pushes a participant's arrival (present 1, idle -1), departure (present 0)
// or idle time (idle seconds 0 or more) to the room's listening clients.
// Until the chat-room pushes are built nobody is told.
inline void send_update_present(int, int, int, const char*, const char*, int, int) {}

// Pushes the room's newest line to its listening participants; until chat
// pushes are built nothing is sent: 0.
int cmd_push_gid(int gid);
