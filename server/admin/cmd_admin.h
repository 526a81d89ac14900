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
// Test hook of the command file: with the setting testing on, queues the
// host command cmd_A2 with data for host a1.
void cmd_test(int a1, int a2, int a3);
// The manager commands and how to send one, on standard output.
void cmd_print_cmds();

// The administration path (until it is built it answers "404 Error") and the help pages (cmd_help.cpp).
void cmd_web_admin(chan* c);                   // answers and finishes the request itself
int cmd_web_admin_check(chan* c, int quiet);  // 1 with the administrator's credentials; now 0
void cmd_help(chan* c);                        // the help page behind "help/"; answers itself
void cmd_help_free();                          // frees the help search results of the last request
// The manager commands by word (after the administrator check); 1 when a row took it.
// Rows without a handler take nothing yet.
// 1 when the current request may run an administration command; otherwise the refusal is answered.
int cmd_root_check();
// The refusal of an administrator command from an address outside admin_from (temporary text).
const char* cmd_admin_ip_wrong(chan* c);
// The administrator's editor of local user uid; until the editor is built it
// only shows the account form in the administrator interface.
void cmd_admin_user_modify_do(chan* c, int uid);
int process_manager_commands(chan* c, const char* word);
void cmd_set_help_vars(); // the help pages' values (tpl_help_set and the few page values)
struct uinfo;
// The user's permission group for lists: "None" or "None (Admin)" without a
// group; the group's name, with " (Admin)" for an administrator the group
// does not make one; the user's own display name for a group that is gone.
const char* cmd_pgroup_text(const uinfo* u);
