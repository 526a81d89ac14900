// A user's own online state (browser page, the desktop client's state menu
// and idle detection), anyone's state by name, public certificates (stored
// here or fetched from the user's own server) and the to-do text.
#pragma once

#include <cstdint>

struct chan;

void cmd_set_state_do(int state, int idle_seconds, const char* message);
void cmd_set_state(chan* c);
void cmd_set_state_new(chan* c);
void cmd_set_idle(chan* c, int idle);
void cmd_get_state(chan* c);

void cmd_set_my_certificate();
void cmd_get_certificate();
void cmd_get_certificate_done(const char* certificate);
int cmd_get_certificate_remote_host_done(int ok, int tag, int send, const char* saved, const char* answer);
void cmd_remote_host_get_certificate();

// prefix_date_long, prefix_date_short and prefix_time for time t.
void tpl_set_times(const char* prefix, int64_t t);
void cmd_todo_cb(const char* block);
void cmd_todo();
void cmd_save_todo();
