// Administration pages: the administration password held in memory, the
// table of manager commands and the interpreter of the command file through
// which a second invocation of the program talks to the running server.
// Until the pages are built no password is held.
#pragma once

struct chan;

void cmd_web_admin_free(); // forgets the administration password

// One maintenance operation: kind 1 action, 2 report (0 ends the table).
struct manager_cmd {
    int kind;
    const char* title;
    const char* cmd;
    const char* param;
    const char* param_name;
    void (*handler)(chan* c); // null while its subsystem is not in this build
    const char* help;
};
extern const manager_cmd manager_cmds[]; // 22 rows and a row of zeros

// Runs one command line of the command file and writes the reply file
// work/kestrum.reply (none for an empty command); 1 when it succeeded.
int cmd_do(const char* line);
// Writes the reply so far at once and removes work/kestrum.cmd (before a forced crash or hang).
void cmd_direct_do_reponse();
// The manager commands and how to send one, on standard output.
void cmd_print_cmds();
