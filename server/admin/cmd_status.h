// Reports on the running server for the administrator (plain text, line by
// line into the reply, so that a browser, the desktop client and the command
// file see the same), the status page around the same text, and the log
// viewer that shows the end of a log file with an optional search.
#pragma once

#include <cstdint>

struct chan;

// The reports; each makes the administrator check first.
void cmd_status(chan* c);            // status.txt: uptime, build, users, usage, memory, groups, connections
void cmd_user_status(chan* c);       // user_status.txt: who is logged in, from where, with what
void cmd_group_status(chan* c);      // group_status.txt: local and remote groups
void cmd_connection_status(chan* c); // connection_status.txt: channels and slave links
void cmd_performance(chan* c);       // performance.txt: the usage of every kept minute
void cmd_list_users(chan* c);        // every local user with group and last online time

// Pages.
void cmd_admin_status(chan* c);   // config_status.htm with the status text
void cmd_admin_logs(chan* c);     // admin_logs.htm (the desktop client: the excerpt alone)
void cmd_show_log(chan* c);       // the info log whole
void cmd_show_error_log(chan* c); // the error log whole

// The last bytes of the file at path (lines that hold search, case-blind,
// when it is not empty), as text lines; html encodes each line for a page.
void cmd_show_file_search(chan* c, const char* path, int64_t bytes, const char* search, int html);
// The log window in kilobytes from the form value: 0 means 10; kept within 1..10240.
int cmd_log_size_kb(const char* text);
// The log name from the form: one that leaves the log folder becomes "error.log".
const char* cmd_log_name(const char* name2, const char* name);
