// Installation: the messages the installer and a first start print for the
// administrator. The installer itself is not in this build yet.
#pragma once

// Console text telling the administrator to finish the set-up in the browser.
void install_log_complete_setup_msg(const char* domain, const char* path);

// Link with the running server through the control files of its data folder.
// Each returns 1 on success, 0 on failure (said on the console).
const char* install_get_old_dest(); // the data folder: path of the settings file, else the working folder; null
int install_tell_cmd(const char* text); // sends one command line and prints the reply
int install_tell_reload(int fast);      // asks for a full (0) or fast (1) reload
int install_stop_mivra2(int interactive); // asks the server to stop and waits until it has
int install_stop_mivra();               // the same, interactive
int install_restart_mivra();            // stops a running server, if any, so this process can take over
int install_die_mivra();                // creates kestrum.die in the data folder

// Management options: each does the whole work and returns the exit code
// (0 done; 1 failed, with the reason on standard error).
int install_stop_mode();                 // -stop
int install_die_mode();                  // -die
// -hang, -crash, -crash2, -uid, -admin, -repair_msg, -cmd: one command; a reply
// ending in a failure line fails the option.
int install_send_mode(const char* text);
int install_reload_mode(int fast);       // -reload, -fast_reload
int install_cmd_mode(int left, char** args);      // -cmd [command]: without one the list of commands
int install_set_user_mode(int left, char** args); // -set_user user password
// -set_ini name value (left >= 2) [-reload]: the setting, then the reload when asked.
int install_set_ini_mode(int left, char** args);
