// Installation: the console installer and upgrade, the settings file it
// writes, the data files it copies from the distribution folder (the current
// directory), the control scripts, the start at boot and the uninstall, and
// the link with a running server through the control files of its data folder.
//
// Everything written outside the install folder (start at boot, /etc files,
// the default install folder) lies below the root prefix: the environment
// variable KESTRUM_ROOT, "" (the real root) when unset.
#pragma once

#include <cstdio>

struct MFILE;

// Console text telling the administrator to finish the set-up in the browser.
void install_log_complete_setup_msg(const char* domain, const char* path);

// Link with the running server through the control files of its data folder.
// Each returns 1 on success, 0 on failure (said on the console).
const char* install_get_old_dest(); // the data folder: path of the settings file, else the working folder; null
int install_tell_cmd(const char* text); // sends one command line and prints the reply
int install_tell_reload(int fast);      // asks for a full (0) or fast (1) reload
int install_stop_mivra2(int interactive); // asks the server to stop and waits until it has
int install_server_running();               // 1 while a server holds the lock of the install folder's work folder
int install_wait_stopped(int seconds);      // 1 once no server holds it, waiting up to seconds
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
// Run by root, the process takes the ids of the service user the settings
// name (as the server does), so that what it writes in the data folder is
// that user's; 1 done or nothing to do, 0 logged when it cannot.
int install_become_service_user();
// The same for the owner of a folder a tool writes into: root writing in the
// service user's folder (or the nearest folder above one still to be made)
// writes as that user. Nothing to do (1) when not root or the folder is
// root's; 0, logged, when the ids cannot be taken.
int install_become_owner_of(const char* folder);
// -set_admin password: admin.dat of the data root the settings name, written
// as the service user they name, so that the server can read it.
int install_set_admin_mode(const char* password);
// -set_ini name value (left >= 2) [-reload]: the setting, then the reload when asked.
int install_set_ini_mode(int left, char** args);

// ---- Root prefix and paths ----

const char* install_root();                 // KESTRUM_ROOT without trailing '/', "" when unset
const char* install_file(const char* name); // <root>/etc/<name>, in a buffer of the module
// An upgrade by root of an installation whose settings file is elsewhere
// (/etc) copies it next to the program, where the service can rewrite it,
// and keeps the old one as NAME.moved.
void install_move_settings_beside_program();
void install_settings_below_root();         // a settings file in use under /etc moves below the root prefix
const char* install_dest();                 // the install folder of this run ("" before one is chosen)
void install_set_dest(const char* path);    // sets it (the new installation's choice; tests)
int install_is_root();                      // 1 when the effective user id is 0
// Why the last installer step failed, "" when none did.
const char* install_failure();
int install_set_failure(const char* why); // records it; 0
void install_clear_failure();

// ---- Questions (standard input) ----

char* myfgets(char* bf, int size, FILE* f); // one line without its end; the rest of a long line dropped
// Asks until answered: "?" shows the help, "x" ends the program (status 0),
// empty takes the default (none: "yes"). Always 1.
int prompt(const char* def, char* answer, const char* question, const char* help);
int prompt_yes_no2(const char* question, int def_yes, const char* help, int show_default); // answer begins y/Y
int prompt_yes_no(const char* question, int def_yes, const char* help);
int prompt_yes(const char* question); // "yes" or "no"; 0 at the end of input

// ---- Install and upgrade ----

int install_do();       // -install: the whole dialogue; 1 installed or upgraded, 0 not (see install_failure)
int install_new();      // new installation: 1 installed
int install_upgrade();  // upgrade of the installation of the settings file in use: 1 upgraded
// The work of a new installation after its questions, without the first start:
// folders, settings file, data files, scripts, page, start at boot, log copy. 1 done.
int install_new_write(const char* dest, const char* domain);
// The work of an upgrade after its questions, without the stop and the start; 1 done.
int install_upgrade_write(int replace);
int install_confirm(const char* verb);  // "install" or "upgrade": confirmed and agreed
int install_license_confirm();          // the agreement question answered yes
void install_new_already_exists();      // how to remove the existing installation
// Before a folder is refilled: moves an existing one below old/<n> of the
// install folder and recreates it empty; creates a missing one. 1 when it may
// be filled, 0 when its backup failed. name is relative to the install folder.
int install_backup_dir(const char* full, const char* name);
void install_backup_reset(); // a new run: the backup number is chosen again
const char* install_backup_folder(); // "old/<n>" of this run, "" before its first backup
// Report changes.txt in folder F (relative) from old/<n>/F/Original against
// F/Original; 0 when there is no earlier pristine copy.
int install_log_changes(const char* folder);
int install_test(); // -install_test: does nothing; 0

// ---- Settings file written at installation ----

void install_ini();            // new commented settings file at ini_file()
void install_upgrade_ini();    // appends missing default lines, then install_upgrade_ini2
int install_upgrade_ini2();    // appends missing single-value settings; 0 when unreadable or unwritable
void install_ini_add_auto_login(MFILE* f);      // the six default auto_login lines
void install_ini_add_jabber_gateways(MFILE* f); // the default jabber_gateway lines
void install_ini_english_replace_words(MFILE* f); // the 16 default english_replace_words lines
void install_set_default_english_replace_words(); // puts the 16 pairs into the loaded setting
const char* install_jabber_gateway_default(int n); // default gateway line n, "" from 4 on
const char* install_ini_domain();             // domain written by install_ini
void install_ini_set_domain(const char* domain);

// ---- Data files from the distribution folder ----

int install_templates(int replace);  // tpl, tpl/Blue, tplhx; 1 when all succeeded
int install_help_files(int replace); // help
int install_images(int replace);     // img, client pictures, img/UPPERCASE
int install_sounds(int replace);     // sounds; always 1
int install_ads(int replace);        // ads
int install_exe();                   // the program file; always 1
void install_data_files(int upgrade); // files.txt, fixed files, modes, client download, languages
void icon_upgrade(int n);            // client/icon<n>.ico replaced when unchanged from icon<n>_old.ico
int install_lang();                  // lang and lang/original; always 1
void install_lang_to(const char* dest, int report, int replace); // the shipped language files
int install_lang_get_unchanged_list(char** names, int capacity); // tracked names, count
int lib_compare_files(const char* a, const char* b); // 1 when both hold the same lines
int name_list_find(char** names, int count, const char* name); // exact
const char* install_dist_missing(); // the first file the current folder, as a distribution, lacks; null when whole
void do_copy2(const char* source, const char* dest_dir, int replace, const char* name);
void do_copy(const char* source, const char* dest_dir, int replace);
void do_xcopy2(const char* pattern, const char* dest_dir, int warn, int replace);
// An upgrade: each client rating picture in client that is the same file as
// the pages' picture of its name in images is replaced by the one in ratings.
void install_client_ratings_upgrade(const char* images, const char* ratings, const char* client);
void do_xcopy(const char* pattern, const char* dest_dir, int warn);

// ---- Control scripts, start at boot and uninstall ----

int install_create_cmd_files();       // the five scripts kestrumsvr_<kind>, mode 0700; 1
int install_create_htm_files();       // Kestrum.htm; 0 when it cannot be created
char* install_script_name(char* bf, const char* kind); // <dest>/kestrumsvr_<kind>; bf holds 5000
int install_systemd_runs_unit();      // 1 when systemd runs here and the installed unit is there: it starts and stops the server
int install_unix_start_now();         // runs the start script detached, reaped when it ends (10 s at most); 1 started
// The start at boot: a systemd unit below the root prefix running the start
// and stop scripts, enabled by its link in multi-user.target.wants.
int install_startup_add();            // 1 in place
int install_startup_remove();         // 1 removed
int minstall_startup_add(int remove); // writes (0) or removes (1) the unit and its link
const char* install_unit_file();      // <root>/etc/systemd/system/kestrumsvr.service
// The system user the installed server runs as, when installing as root: the
// loaded setting service_user, else "kestrum" (none below a root prefix); "" otherwise.
const char* install_service_user();
// Makes the service user and its group (a system account, no home, no login
// shell) unless they exist, below the root prefix when one is set, and gives
// it the install folder and the settings file. As another user than root it
// leaves the user as it is and says so. 1 done or nothing to do.
int install_service_user_setup();
// After an upgrade by root: the install folder and the settings file become
// the service user's of the settings again; with check, that user is made to
// read every file and folder and run every program below it. 1 when it can
// (or nothing to do), else 0 with the failure naming what it cannot reach.
int install_upgrade_give_to_service_user(int check);
// The descriptor limit of the start script and the unit: room for max_chans
// above the descriptors kept for files and pipes, at least 1024.
long install_fd_limit();
int install_uninstall();              // -uninstall: 1 uninstalled
// Removes a folder tree; a symbolic link is removed as a link, and nothing
// outside the install folder (the data root while none is set), nothing of 4
// characters or less and nothing naming "winnt" is touched. 1 removed.
int delete_tree(const char* path);
void delete_dir(const char* path);    // the files of one folder, with the same guards

// Tool mode -pile pile folder [skip ...]: packs every file below the folder
// (names relative to it, in name order), leaving out the subfolders named
// after it and every folder Original; the arguments after the option; the exit code.
int install_pile_mode(int left, char** args);

// Management options: the exit code (0 done; 1 failed, with the reason on standard error).
int install_mode();          // -install
int install_uninstall_mode(); // -uninstall
int install_startup_add_mode();    // -addstartup
int install_startup_remove_mode(); // -delstartup
