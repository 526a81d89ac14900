// Server process: the server's identity as the rest of the server names it
// (ports to advertise, domain, data path, base address, program path,
// product and client names, mail capabilities, the maker's-site switches),
// the version and build texts, the federation role, start-up, settings
// reloads and shutdown in their fixed order, the run loop with its
// background jobs, and the scheduler of the once-a-second to daily work.
#pragma once

#include <cstdint>

// Addresses and paths.
int mivra_port();            // port_tell when 1 or more, else port
int mivra_ssl_port();        // ssl_port_tell when 1 or more, else ssl_port
const char* mivra_domain();  // the setting domain
const char* mivra_path();    // the setting path, "." when empty
const char* mivra_ref();     // "http://domain[:port]" or "https://..." (using_https); ring slot
const char* mivra_iprogram(); // request path of the server program, "/kestrum" by default

// Names. Product and client names share one buffer that the next call of
// either (or of lib_remove_chars) overwrites.
const char* mivra_iprogram_name();     // the setting program_name as written
const char* mivra_program_name();      // product name shown to users (translated, file-name safe)
const char* mivra_win_program_name();  // the Windows client's name: the same text
const char* mivra_win_program_base_file_name(); // also without blanks and !@#$%^(); own buffer
const char* mivra_win_program_package_names();  // "Kestrum*.zip"
const char* mivra_local_name();        // the word for "local" users, translated
const char* mivra_support_email();     // where crash reports go

// Mail capabilities.
int mivra_can_send_email();                  // smtp_host is set
int mivra_allow_outgoing_discussion_email(); // and allow_discussion_email
int mivra_users_can_send_email();            // and users_can_send_email
int mivra_accepts_email();                   // smtp_listen
int mivra_accepts_email_instant_messages();  // and smtp_accepts_instant_messages

// The maker's own installations, recognised by the domain on first use.
int mivra_is_vesk();   // the developer's machine
int mivra_is_halvex(); // the developer's machine or one of the maker's sites
int mivra_warning_time_difference(); // ms above which a request or batch is slow: 500, 2000 or 6000
int version_24c();     // version integer of client version 2.4c

// Group search options are shown when this server is linked to others or
// has at least show_find_groups_options local groups and chat rooms.
int mivra_show_group_search_options();
// Where the federation role and the group count come from (their
// subsystems); until set the server counts as stand-alone with no groups.
void mivra_set_group_search_sources(int (*linked)(), int (*local_groups)());

// The text without any of the characters of chars (at most 4998 kept), in the shared buffer.
const char* lib_remove_chars(const char* text, const char* chars);

// Build and run facts.
const char* mivra_build_info();    // "<product> <platform> Version <version> (Built on <date> at <time>)"
const char* mivra_server_info();   // "<product> <platform> Server Version <version> (<date>)", translated
int64_t mivra_startup_time();      // when this run started (0 before start-up)
void mivra_set_startup_time(int64_t t);

// Versions that the server and its peers compare as version integers.
const char* mivra_program_version();                      // "2.6k"
const char* mivra_win_program_version_required_local();   // oldest client of local users: "0.4c"
const char* mivra_win_program_version_required_any_user(); // oldest client of any user: "0.4b"
const char* mivra_master_version_required();              // oldest master a slave accepts: "1.5s"
const char* mivra_slave_version_required();               // oldest slave the master accepts: "1.5s"
int mivra_is_beta_version();                              // 0
int mivra_is_service();                                   // 0: never a system service here
const char* mivra_platform();                             // "Linux (x86_64)" from uname

// Federation role, decided from the settings by mivra_reload.
int mivra_isslave();        // the setting master is set
int mivra_ismaster();       // slave servers are known (and master is not set)
int mivra_is_stand_alone(); // neither

// Start-up, reload and shutdown.
void mivra_set_detach(int on);    // 0: stay attached to the terminal (-nodetach)
void mivra_set_user_test(int on); // -usertest: end after the user look-up test
int mivra_init();                 // the whole start-up: 1 running, 0 failed (the process ends with 1)
int mivra_reload();               // decides the federation role; 1
void mivra_ini_load_done();       // hands freshly loaded settings to every subsystem
int mivra_ini_reload_do(int fast); // reloads kestrumsvr.ini; fast skips client checks and file builds; 1
int mivra_ini_reload();           // the full reload; 1
void mivra_free();                // frees every subsystem, removes kestrum.pid and kestrum.exit, unlocks
int mivra_is_freeing();           // 1 from the start of mivra_free
void mivra_create_pid_file();     // work/kestrum.pid: the process id and a newline
void mivra_check_priority(int priority); // nothing on this platform

// Run loop. Background jobs each do one small step per turn.
int mivra_run();           // turns until asked to stop, then the shutdown sequence; 1
int main_setexit();        // asks the loop to stop (safe in a signal handler); 1
int main_is_exiting();     // 1 once a stop was asked
int mivra_continuing();    // 1 while background jobs are being stepped
void mivra_continue_begin(); // opens a period of background steps
void mivra_continue();     // one step of the first job that has work, or ends the period
// A background job's step: 1 when it did one, 0 when it has no work.
struct mivra_job {
    const char* name;
    int (*step)();
};
// Replaces the server's six jobs (tests); null restores them.
void mivra_set_jobs(const mivra_job* jobs, int count);

// Scheduler: one pass per loop turn runs the blocks that are due.
void mivra_idle();
void mivra_check_daily(int force); // the daily (and Wednesday weekly) run when due, or at once
void mivra_daily();
void mivra_weekly();
void mivra_status_log();           // one block of status statistics to the stats log
int mivra_check_testing();         // 1 for a release build, 0 when a test switch is compiled in
// When each block last ran (0: not yet), for the status pages and tests.
struct mivra_idle_times {
    int64_t every1, every10, every60, every5mins, everyhour, every_status, everyday;
};
mivra_idle_times mivra_idle_get_times();
void mivra_idle_reset(); // all stamps 0 and KESTRUM_TEST_TEN_SECONDS read again, as in a new process
// Opens at once the listeners the idle turns open (mail, news, Jabber), so
// that they accept when the start is reported complete; the first port
// asked for that does not accept (web and secure ones too), 0 when all do.
int mivra_open_listeners();

// Start-up and reload steps: SSL start-up, batch timing, file rebuilds, the
// command-file link and test hooks (some not in this build yet).
void mivra_ssl_init();             // SSL context, key and certificate
const char* mivra_ssl_version();   // the SSL library's version text
void mivra_timing_start(int background);
void mivra_timing_end();
// Timing of one channel callback (kind 0 write, 1 read, 2 password check
// done), named by the command it handled; slow ones are reported.
void mivra_time_cmd_start(int kind, int chan_id);
void mivra_set_cmd(const char* name);            // at most 99 characters
void mivra_set_cmd_if_not_set(const char* name); // only while no name is set
const char* mivra_get_cmd();
void mivra_time_cmd_end();
int mivra_build_files(int force);  // 1 when it rebuilt
int mivra_should_reload();         // 1 when work/kestrum.reload was there (it is removed)
int mivra_should_fast_reload();    // 1 when work/kestrum.fast_reload was there (it is removed)
int mivra_receive_cmd();           // 1 when a command file was run
// The reload markers, then the command file: once a second, and at once when
// the control watch sees one of them written.
void mivra_control_files();
void mivra_init_test();
void mivra_done_init_test();
void mivra_test();

// Records the allocation-failure marker did.mallocfail in the work folder.
void mivra_did_malloc_fail();

// Disk-space guard: new messages, articles and chat lines are refused while
// the data root has less free space than min_free_disk_space.
void mivra_check_disk_space(int force); // measures (force, or when asked since the last check); notices
int mivra_disk_space_ok();              // 1 when new data may be stored
int mivra_disk_space_ok_to_add(int64_t bytes); // 1 when data of this size may be stored

// Administrator notices: an instant message to the administrator account and
// a mail to the manager address, delivered through the hooks below.
void mivra_manager_error_message(const char* text, const char* attachment); // attachment path or null
void mivra_manager_warning_message(const char* text);
int mivra_im_manager(const char* text, int error, const char* attachment); // 1 when the message was stored
// Delivery of the two halves, set by the message store and the mail queue;
// a half without its hook is not delivered.
struct mivra_notice_hooks {
    // Stores one instant message to the local account of that name (or, with
    // an empty name, of user id uid); 1 stored, 0 no such account.
    int (*im)(const char* to_name, int to_uid, const char* from_name, const char* text, int priority,
              const char* att_name, const char* att_type, const char* att_data, int64_t att_len);
    // Mails the manager (none while the setting is empty), with an optional
    // attached file; 1 queued.
    int (*email)(const char* subject, const char* text, const char* attachment);
};
void mivra_set_notice_hooks(const mivra_notice_hooks* hooks); // null: none

// Crash markers in the work folder, turned into one report at the next start.
void mivra_did_crash();            // did.crash
int mivra_is_hanging();            // did.hang exists
void mivra_check_crash_message();  // crash report after an unclean stop; removes every marker
const char* mivra_stop_msg();      // explanation of a hang (ring slot)
const char* mivra_stop_msg2();     // explanation of a failed allocation (ring slot)

// Watchdog link: the parameter file kestrumwatch.ini, its reload marker, and
// the watchdog kestrumwatch started from the data root.
void mivra_watch_start();             // writes the parameters and starts the watchdog
void mivra_watch_kill();              // stops it
void mivra_watch_reload(int starting); // writes the parameters; unless starting, then the reload marker
int mivra_heartbeat_seconds();          // at most this long between heartbeats: 5, or test_heartbeat
