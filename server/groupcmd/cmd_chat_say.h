// Saying in a chat room, pushes to listening clients, moderation of lines.
#pragma once

#include <cstddef>

struct chan;

// Commands cmd_chat_say and cmd_chat_said: the said text becomes up to five
// lines of the room, each pushed to the listening clients.
void cmd_chat_say(chan* c);

// Pushes a participant's arrival (present 1, idle -1), departure (present 0)
// or idle time (idle seconds 0 or more) to the room's listening clients, the
// participant himself included.
void send_update_present(int gid, int hid, int uid, const char* display, const char* full_name,
                         int present, int idle);

// One presence push to channel c; returns the send result, 0 when nothing
// was sent.
int send_chan_present(chan* c, int gid, int hid, int uid, int present, const char* display,
                      const char* full_name, int idle);

// Pushes the room's newest line to its listening participants; returns how
// many pushes were sent.
int cmd_push_gid(int gid);

// Pushes the room's newest line to channel c when its user may see it;
// returns the send result, 0 when nothing was sent.
int cmd_push_chan(chan* c, int gid);

// Accepts (accept 1: posts it again under a new number) or deletes a line
// waiting for acceptance. 1 on success, else 0 with the reason in why.
int cmd_chat_moderate_mid(int gid, int mid, int accept, char* why, size_t why_size);

// Command body of chat_accept (accept 1) and chat_delete (accept 0).
void cmd_chat_moderate(chan* c, int accept);

// Deletes line mid of room gid, with its attached files when with_files.
int cmd_chat_del_item(int gid, int mid, int with_files);
