// Administration pages: the administration password held in memory, the
// table of manager commands and the interpreter of the command file through
// which a second invocation of the program talks to the running server.
#pragma once

#include <string>

struct chan;

void cmd_web_admin_free(); // forgets the administration password (held as its hash)

// One maintenance operation: kind 1 action, 2 report (0 ends the table).
struct manager_cmd {
    int kind;
    const char* title;
    const char* cmd;
    const char* param;
    const char* param_name;
    void (*handler)(chan* c); // gets no channel from the command file
    const char* help;
};
extern const manager_cmd manager_cmds[]; // 22 rows and a row of zeros

// Runs one command line of the command file and writes the reply file
// work/kestrum.reply (none for an empty command); 1 when it succeeded.
int cmd_do(const char* line);
// 1 while the reply of the last command waits (users being stored): the
// command file is left in place and no new one is read.
int cmd_do_pending();
// The command line as logged and echoed: the password of cmd_set_user_ and the
// value given to cmd_set_ini_ for a password setting become asterisks.
std::string cmd_line_shown(const char* line);
// Writes the reply so far at once and removes work/kestrum.cmd (before a forced crash or hang).
void cmd_direct_do_reponse();
// Test hook of the command file: with the setting testing on, queues the
// host command cmd_A2 with data for host a1.
void cmd_test(int a1, int a2, int a3);
// The manager commands and how to send one, on standard output.
void cmd_print_cmds();

// The admin path: Basic login as admin_user with the password of admin.dat,
// from admin_from, on the secure port or from this machine; changing
// commands only by POST from this server's own pages.
void cmd_web_admin(chan* c);                   // answers the request itself
// 1 when the request carries the administrator's credentials; without quiet
// the refusal is answered and a wrong password counts towards the lockout.
int cmd_web_admin_check(chan* c, int quiet);
// 1 on the secure port or from this machine: where a secret may travel in a reply.
int cmd_secure_or_loopback(chan* c);
// Basic credentials of an Authorization value (user and pass 5000 bytes each); 1 when usable.
int cmd_web_admin_decode_basic(const char* value, char* user, char* pass);
void cmd_web_admin_load_password();            // (re)reads admin.dat
// Writes the password's hash to admin.dat (0600); 1 when written. The cache holds it either way.
int cmd_admin_save_password(const char* password);
void cmd_admin_set_password(chan* c);          // the first-run password form's save
void cmd_manager_commands();                   // the page listing the manager commands
void cmd_help(chan* c);                        // the help page behind "help/"; answers itself
void cmd_help_free();                          // frees the help search results of the last request
// 1 when the current request may run an administration command; otherwise the refusal is answered.
int cmd_root_check();
// The refusal of an administrator command from an address outside admin_from; names no folder.
const char* cmd_admin_ip_wrong(chan* c);
// The administrator's editor of local user uid: the form's cmd r_setuser
// saves the account form, r_delete_user deletes the account; otherwise, and
// after a save, the account form in the administrator interface.
void cmd_admin_user_modify_do(chan* c, int uid);
// The manager commands by word (after the administrator check); 1 when a row took it.
int process_manager_commands(chan* c, const char* word);
void cmd_set_help_vars(); // the help pages' values (tpl_help_set and the few page values)
struct uinfo;
// The user's permission group for lists: "None" or "None (Admin)" without a
// group; the group's name, with " (Admin)" for an administrator the group
// does not make one; the user's own display name for a group that is gone.
const char* cmd_pgroup_text(const uinfo* u);
void cmd_exit(chan* c);               // stops the server after this request
void cmd_ini_reload2(chan* c);        // reloads the settings and the files read with them
// The test-user generator of the form (num_to_add, base_name, cycle_size,
// create_dirs): at most 10,000 users a request, made in steps between requests.
void cmd_add_users(chan* c);
// A browser gets text as "message" on the manager command listing page; the
// desktop client and the command file (no channel) get it as a result.
void cmd_manager_page_or_result(chan* c, int ok, const char* text);
void cmd_apply_all_friends(chan* c);  // friends_of_all_users onto every local user's friends list
