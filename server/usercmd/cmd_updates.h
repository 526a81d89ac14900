// The update channel of the desktop client and the status message: a held
// update request that the server keeps open for pushes (or a call-back to a
// port the client listens on when the server is busy), closing it again, and
// the status text others see beside the user's online state.
#pragma once

struct chan;

// Opens the update channel: a listen check of the offered port when the
// server is busy enough, else the update data on a held request.
void cmd_updates(chan* c);
// The end of the listen check of an updates request: ok 1 when the client answered.
void cmd_updates_listen_cb(chan* c, int ok);
// Closes the user's update channel; "updates.htm".
void cmd_noupdates(chan* c);
// Sets the status message from the form (its first line, bounded by the field).
void cmd_set_status_message();
// 0 when the status text would pass for the administrator mark, else 1.
int cmd_status_message_ok(const char* text);
