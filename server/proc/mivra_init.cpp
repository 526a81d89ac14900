// Start-up, settings reloads and shutdown of the server, each in its fixed
// order, and the federation role. The order matters: persistent variables
// before anything that hands out ids, host-id rewrites before any channel
// opens, channels and languages before the subsystems that use them.
#include "mivra.h"
#include "priv.h"
#include "dlib.h"

#include "advert.h"
#include "autosub.h"
#include "cgilib.h"
#include "chan.h"
#include "changes.h"
#include "check_email.h"
#include "cmd_admin.h"
#include "cmd_help.h"
#include "cmd_group.h"
#include "cmd_group_rate.h"
#include "cmd_msg.h"
#include "cmd_once.h"
#include "cmd.h"
#include "cmd_wait.h"
#include "cmd_invite.h"
#include "cmd_user.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "dns.h"
#include "dns2.h"
#include "email.h"
#include "expand.h"
#include "emsg.h"
#include "expire.h"
#include "fts_writer.h"
#include "ftslib.h"
#include "group.h"
#include "hosts.h"
#include "icqm.h"
#include "ini.h"
#include "install.h"
#include "item.h"
#include "jabber.h"
#include "jabber_s2s.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mivra_build.h"
#include "member.h"
#include "mfile.h"
#include "nntp.h"
#include "online.h"
#include "pass_pool.h"
#include "popauth.h"
#include "pull.h"
#include "recipients.h"
#include "reminder.h"
#include "robot.h"
#include "safe.h"
#include "slave.h"
#include "smtp.h"
#include "sounds.h"
#include "spare.h"
#include "svclib.h"
#include "talk.h"
#include "tcplib.h"
#include "timer.h"
#include "tpl.h"
#include "umsg_email.h"
#include "ugroup.h"
#include "umsg.h"
#include "user.h"
#include "user_prefs.h"
#include "user_remember.h"
#include "user_state.h"
#include "vars.h"
#include "winclient.h"
#include "zmalloc.h"

#include <malloc.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <openssl/crypto.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct init_state {
    int isslave = 0;
    int ismaster = 0;
    int is_freeing = 0;
    int do_detach = 1;
    int is_user_test = 0;
};
init_state S;

// Enough made ahead for the logins of a few turns; the worker makes more
// in far less time than the hashes of as many logins take.
constexpr int SPARES_KEPT = 32;

// A file of the data or work folder removed when it is there; the layer
// would log a missing one as an error.
void remove_if_there(const char* path) {
    std::string p = path;
    if (lib_exists(p.c_str())) mem_remove(p.c_str());
}

std::string lock_path() { return file_work("Kestrum.now"); }

// The moment the process lock is about to be taken, on the coarse clock the
// file system stamps files with.
timespec lock_moment() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// With the lock held, a stop asked for is for this run: the stop command
// writes the exit file only once it finds the lock taken, and the run loop
// obeys it. A file from before the lock was taken (a stop that found no
// server running) goes; one written since stays, also one written while
// start-up still runs.
void remove_stale_exit_file(const timespec& locked) {
    const std::string path = file_root("kestrum.exit");
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    const bool older = st.st_mtim.tv_sec < locked.tv_sec ||
                       (st.st_mtim.tv_sec == locked.tv_sec && st.st_mtim.tv_nsec < locked.tv_nsec);
    if (older) mem_remove(path.c_str());
}

void lock_lost(const char* when) {
    printf("FATAL ERROR: Another instance of %s grabbed the process lock while we were %s\n", mivra_program_name(),
           when);
    printf("Use \"%s -stop\" to stop the other process\n", "kestrumsvr");
    fflush(stdout);
}

void startup_warnings() {
    if (ini_true(INI_testing)) wmsg("testing is true - this should never be enabled on real servers\n");
    if (ini_true(INI_debug)) {
        wmsg("Debugging is ON. Performance will be SERIOUSLY IMPAIRED!!!\n");
    } else {
        if (log_info_flush()) wmsg("Info Log Flushing is true - performance will be impaired\n");
        if (log_debug_flush()) wmsg("Debug Log Flushing is true - performance will be greatly impaired\n");
    }
    const char* need = ini_get(INI_win_version_required);
    const char* least = mivra_win_program_version_required_local();
    if (need[0] && lib_version_to_int(need) < lib_version_to_int(least))
        wmsg("Config File specifies need at least windows client version %s, but this server version requires at "
             "least %s\n",
             need, least);
    mivra_check_testing();
    if (ini_true(INI_malloc_logging)) wmsg("malloc_logging is true - performance will be impaired\n");
    if (d_malloc_list_using()) wmsg("dmalloc listing enabled - performace will be SERIOUSLY IMPAIRED\n");
}

// The version of the last run lives in the persistent variables.
void check_version_change() {
    char* stored = vars_text(VAR_VERSION_TEXT);
    const char* now = mivra_program_version();
    if (stored[0] && strcmp(stored, now) != 0) {
        wmsg("Server Version has changed since last run\n");
        wmsg("Was version %s, but is now version %s\n", stored, now);
    }
    if (!stored[0] || strcmp(stored, now) != 0) {
        ncpy(stored, now, VARS_VERSION_TEXT_SIZE - 1);
        vars_save();
    }
}

// Every stored key carries the host id, so a new id rewrites the data first.
// False when the users could not be moved to the new host id: started on
// the new id, every old line would be taken for another host's and set aside.
bool check_hid_change() {
    int old_hid = vars[VAR_HOST_ID];
    int new_hid = host_id();
    dmsg("vars.local_hid=%d host_id=%d\n", old_hid, new_hid);
    if (old_hid == new_hid) return true;
    if (old_hid == 0) {
        vars[VAR_HOST_ID] = new_hid;
        vars_save();
        return true;
    }
    wmsg("Host-id has changed since last run. Was %d, but is now %d\n", old_hid, new_hid);
    pmsg("Changing of host-id in all data files beginning...\n");
    user_prefs_init_defaults();
    if (!user_change_hid(old_hid, new_hid)) {
        emsg("Failed to change the host-id of the users from %d to %d; stopping with the data unchanged\n", old_hid,
             new_hid);
        return false;
    }
    group_change_hid(old_hid, new_hid);
    ugroups_change_hid(old_hid, new_hid);
    vars[VAR_HOST_ID] = new_hid;
    vars_save();
    pmsg("All data files successfully updated to use new host-id %d\n", new_hid);
    return true;
}

void release_chan(chan* c) {
    jabber_chan_free(c);
    // A delivery parked on the channel owns its entries; the block is the channel's.
    if (c->msg_data && c->msg_data_kind == DELIVERY_DATA_KIND) cmd_free_message_data(c->msg_data);
    // A request's channel may close while it is still the request context's.
    if (cur_chan == c) cur_chan = nullptr;
}

// The network layer reaches the run loop and the shutdown state only through these.
void connect_network() {
    static const tcp_hooks th = {main_is_exiting,
                                 nullptr,
                                 [] { mivra_timing_start(0); },
                                 mivra_timing_end,
                                 [](int write, int id) { mivra_time_cmd_start(write ? 0 : 1, id); },
                                 mivra_time_cmd_end,
                                 mivra_set_cmd};
    static const chan_hooks ch = {mivra_is_freeing, user_clear_chan, release_chan, hosts_at_address,
                                  jabber_mask_traffic};
    tcp_set_hooks(&th);
    chan_set_hooks(&ch);
}

void user_test() {
    uinfo* u = uinfo_find_name(host_id(), "dog", 0);
    pmsg(u ? "user_test: found local user dog\n" : "user_test: no local user dog\n");
}

void free_subsystems() {
    // First: what waits for a hash is answered as dropped while the rest still stands.
    pass_pool_stop();
    spare_stop();
    user_pgroups_free();
    user_free_all();
    talk_free_all();
    cmd_web_admin_free();
    expire_flush_bytes();
    cmd_full_free();
    form_free();
    ad_free();
    query_free();
    online_leaveall();
    pass_fail_free();
    user_handoff_free();
    user_free_option_values();
    tpl_exit();
    autosub_free();
    check_email_free_all();
    // Before the channels go: a reader's slot is cleared on its channel.
    nntp_free();
    chan_exit();
    user_exit();
    winclient_free();
    winclient_link_tokens_free();
    remote_user_free();
    gindex_free_all();
    ugroup_free();
    uinfo_clear();
    hosts_must_tell_free();
    hosts_free();
    slaves_free();
    local_online_free();
    online_free_all();
    item_close();
    idx_close();
    users_file_close();
    uinfo_hash_free();
    pull_free();
    auth_free();
    cmd_wait_free();
    user_pref_cache_clear();
    user_prefs_free_full();
    member_cache_free();
    dns_free();
    lib_free();
    user_fields_free();
    group_categories_free();
    idx_cache_free_all();
    lang_free();
    tpl_cache_clear();
    cmd_daily_rate_rec_free();
    umsg_broadcast_free();
    umsg_phone_gateways_free();
    jabber_free_all();
    cmd_msg_recent_free_all();
    cmd_form_once_free();
    smtp_free_all();
    lib_smiley_free();
    invite_code_free_old(1);
    sounds_free();
    user_state_free();
    uinfo_ext_auth_fields_free();
    user_auth_translate_free();
    tcp_cleanup();
}

} // namespace

int mivra_isslave() { return S.isslave; }
int mivra_ismaster() { return S.ismaster; }
int mivra_is_stand_alone() { return !S.isslave && !S.ismaster ? 1 : 0; }
int mivra_is_freeing() { return S.is_freeing; }
void mivra_set_detach(int on) { S.do_detach = on ? 1 : 0; }
void mivra_set_user_test(int on) { S.is_user_test = on ? 1 : 0; }
void mivra_check_priority(int) {}

int mivra_init() {
    // The data holds password hashes and messages: what the server makes is its user's alone.
    umask(077);
    // Freed heap stays with the process: every request asks for blocks of
    // the same sizes again, and giving the top of the heap back to the
    // system after each one costs a system call and fresh page faults.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Helpers start only in the process that will wait on them: after the detach.
    robot_hold(1);
    mivra_set_startup_time(time_now());
    lib_active_start();
    // Root gives way to the service user before the first file is made (the
    // settings load makes the log folder), so that everything in the data
    // folder stays the service user's; the right to listen on ports below
    // 1024 is kept for the start and every reload.
    std::string service_user = lib_value_find(ini_file(), "service_user");
    while (!service_user.empty() && (service_user.back() == ' ' || service_user.back() == '\t')) service_user.pop_back();
    if (!priv_drop_to(service_user.c_str())) {
        printf("FATAL ERROR: Can not run as the service user [%s] named by service_user in %s\n",
               service_user.c_str(), ini_file());
        fflush(stdout);
        return 0;
    }
    ini_load();
    const char* root = ini_get(INI_path);
    if (!root[0]) {
        emsg("Cannot continue as path not defined in %s\n", ini_file());
        return 0;
    }
    if (!ini_get(INI_domain)[0]) {
        emsg("Cannot continue as domain not defined in %s\n", ini_file());
        return 0;
    }
    std::string fields = file_root("user_fields.dat");
    if (!lib_exists(fields.c_str())) {
        emsg("Cannot continue as %s does not exist\n", fields.c_str());
        return 0;
    }
    const std::string lock = lock_path();
    const timespec locked = lock_moment();
    if (!lib_get_process_lock(lock.c_str())) {
        if (int fault = lib_process_lock_fault()) {
            // Not a second server: the lock file itself could not be made or locked.
            if (access(root, W_OK) != 0)
                printf("FATAL ERROR: The data folder path=[%s] is not writable (%s)\n", root, strerror(errno));
            else
                printf("FATAL ERROR: Can not write the process lock %s (%s)\n", lock.c_str(), strerror(fault));
            printf("The data folder and its work folder must be writable by the user that runs %s\n",
                   mivra_program_name());
            fflush(stdout);
            return 0;
        }
        printf("FATAL ERROR: It seems there is another instance of %s running with path=[%s]\n",
               mivra_program_name(), root);
        printf("Use \"%s -stop\" to stop it\n", "kestrumsvr");
        fflush(stdout);
        return 0;
    }
    remove_stale_exit_file(locked);
    // A request left from before this start is not obeyed. Removed before the
    // port opens: one sent once the port answers is for this run.
    remove_if_there(file_work("kestrum.reload"));
    remove_if_there(file_work("kestrum.fast_reload"));
    remove_if_there(file_work("kestrum.cmd"));
    vars_remove_temp();
    // Under the lock no other server writes here: a new version's temporary
    // file from before this start belongs to a write that never finished.
    lib_file_new_clear_leftovers(root, static_cast<int64_t>(time(nullptr)) + 1);
    bool crashed = false;
    if (vars_load(1) && vars[VAR_RUNNING]) {
        if (!mivra_is_vesk()) imsg_copy_logs("crash");
        crashed = true;
    }
    imsg_set_enabled(1);
    if (host_id() < 1) {
        emsg("Cannot continue as HID must be at least 1\n");
        return 0;
    }
    gmsg_log_all("**********************************************\n");
    gmsg_log_all(stringf("%s Starting\n", mivra_build_info()));
    imsg("Encryption Using: %s\n", mivra_ssl_version());
    ini_log_values(imsg2);
    ini_log_errors();

    lib_init();
    tpl_cache_init();
    sig_init();
    vars_load(0);
    // The hashed user and group folders follow the highest ids handed out.
    dfile_set_id_sources([] { return static_cast<int>(vars[VAR_LAST_UID]); },
                         [] { return static_cast<int>(vars[VAR_LAST_GID]); });
    bool unclean = false;
    if (vars[VAR_RUNNING]) {
        unclean = true;
        emsg("Server was not shutdown properly on last run, on %s\n", get_time(vars[VAR_LAST_TICK]));
    }
    startup_warnings();
    remove_if_there(file_work("kestrum.svc")); // never a system service here
    check_version_change();
    if (!check_hid_change()) return 0;

    slaves_load();
    mivra_reload();
    mivra_ssl_init();
    connect_network();
    if (!chan_init()) return 0;
    if (!lang_init()) return 0;

    mivra_init_test();
    mivra_ini_load_done();
    user_create_option_values();
    lib_test();
    zmalloc_test();
    uinfo_hash_load();
    if (S.is_user_test) {
        user_test();
        imsg_flush();
        exit(0);
    }

    dns_init();
    user_add_to_all_friends_init();
    group_init();
    // Group search options show on a linked server, or from enough local groups.
    mivra_set_group_search_sources([] { return mivra_is_stand_alone() ? 0 : 1; },
                                   [] { return group_num_local_groups(1, 1); });
    ugroup_init();
    expire_read_bytes();
    // The stored totals are trusted for comparison only after a clean stop.
    group_scandisk(unclean ? 0 : 1);
    hosts_load();
    hosts_must_tell_init();
    autosub_load();
    slaves_check_max_groups();
    // Switched off, the client packages have nothing to build: no failure to retry.
    static const mivra_builders builders = {
        [] { return ini_true(INI_use_windows_client) ? winclient_create() : 1; }, sounds_build,
        cmd_generate_help_files};
    mivra_set_builders(&builders);
    int new_client = winclient_newversion_check();
    tpl_init();
    mivra_build_files(new_client);
    slave_recheck_ini_vals();
    group_remote_clear_up_to_date();
    ad_init();
    user_init();
    user_pass_init();
    user_fields_read();
    group_categories_read();
    cmd_status_clear();
    reminder_init();
    user_add_to_all_friends_init();
    cmd_daily_rate_rec_init(1000);
    umsg_broadcast_init();
    umsg_deliver_init();
    cmd_page_sources pages = cmd_page_src();
    pages.phone_gateways_exist = user_phone_gateways_exist; // pages offer phone recipients
    pages.nntp_base_ref = nntp_base_ref;                     // pages link to the news server
    pages.sound_real_name = sound_real_name;
    pages.winclient_match = winclient_match;
    pages.winclient_name_translate = winclient_name_translate;
    pages.winclient_create_silent_install = winclient_request_silent;
    pages.winclient_create_for_user = winclient_request_for_user;
    pages.winclient_made_name = winclient_made_download_name;
    // The full user name ("name-host"): the login's user data and log lines carry it.
    pages.user_full_name = [](int hid, int uid, char* bf) {
        const uinfo* u = uinfo_find(hid, uid, 1);
        if (!u) return 0;
        cmd_full_username2(bf, u);
        return 1;
    };
    pages.inf_full_name = [](const uinfo* u, char* bf) {
        cmd_full_username2(bf, u);
        return 1;
    };
    cmd_page_set_sources(&pages);
    if (ini_true(INI_fts_enabled)) {
        fts_main_init(root, 1, group_title_local, group_get_local_gid, group_for_each_local_accessable,
                      item_fts_is_valid, ini_fts_lookup, nullptr);
    }
    lib_crash_test();
    icqm_init();
    jabber_init();
    mivra_check_disk_space(1);
    if (crashed) mivra_check_crash_message();
    mivra_done_init_test();
    icqm_init_test();
    hosts_reload_from_slaves();
    // Complete once every listener accepts; a busy web port is retried every
    // second and the console hears when it opens.
    const int closed = mivra_open_listeners();
    if (!chan_main_listening())
        pmsg("Initialisation Complete. Not yet listening on port %d, trying again every second\n",
             static_cast<int>(ini_get_int(INI_port)));
    else if (closed)
        pmsg("Initialisation Complete. Server running at %s, not listening on port %d (see log/error.log)\n",
             mivra_ref(), closed);
    else
        pmsg("Initialisation Complete. Server running at %s\n", mivra_ref());

    if (S.do_detach) {
        if (users_num_total() == 0) install_log_complete_setup_msg(mivra_domain(), root);
        printf("Detaching now... (see \"%s%clog%cerror.log\" for any problems)\n", root, '/', '/');
        printf("Use \"%s -stop\" to stop it\n", "kestrumsvr");
        fflush(stdout);
        // A record lock does not pass to a forked child: the child takes it again.
        lib_free_process_lock();
        int detached = lib_detach();
        if (!lib_get_process_lock(lock.c_str())) {
            lock_lost("forking");
            return 0;
        }
        if (detached == 0) printf("Detached (shouldn't see this message)...\n");
    }
    // Where the console now goes, detached or not, for the rest of the run.
    imsg_console_check();
    // The helpers, in the process that supervises them: started before the
    // detach, a writer would be no child of the daemon, taken for dead and
    // never told to stop.
    gethostbyname_init();
    if (ini_true(INI_fts_enabled)) fts_writer_init();
    robot_hold(0);
    std::string die = file_root("kestrum.die");
    remove_if_there(die.c_str());
    lib_crash_on_hang_init(die.c_str());
    mivra_create_pid_file();
    // The lock stays held while the watch process starts: the child does not
    // share it, and a free lock beside the pid file reads as a server that is
    // not running, so a stop asked for just then would fail.
    mivra_watch_start();
    // Threads last: a fork above would leave them behind.
    pass_pool_start(static_cast<int>(ini_get_int(INI_hash_threads)));
    // New versions of login records are made ahead, beside the work files.
    spare_start(file_work("spares"), SPARES_KEPT, file_root("users"));
    return 1;
}

int mivra_reload() {
    S.isslave = ini_get(INI_master)[0] ? 1 : 0;
    S.ismaster = slaves_exist() ? 1 : 0;
    if (S.isslave && S.ismaster) {
        emsg("%s can not be both a master and a slave - Assuming we are a slave (i.e. we will use the master "
             "setting in %s and ignore the slaves specified in slaves.dat\n",
             mivra_program_name(), "kestrumsvr.ini");
        S.ismaster = 0;
    }
    if (!S.isslave && !S.ismaster) pmsg("Initialising %s as standalone server...\n", mivra_program_name());
    else pmsg("Initialising...\n");
    mivra_check_priority(static_cast<int>(ini_get_int(INI_priority)));
    return 1;
}

void mivra_ini_load_done() {
    // The identity accessors keep no address of the domain, so nothing is forgotten here.
    dmalloc_set_max_allow_allocated(ini_get_bytes(INI_max_memory_allocation));
    lib_smiley_init();
    mem_set_max_files(static_cast<int>(ini_get_int(INI_memory_files)));
    changes_free();
    user_pref_cache_clear();
    user_pgroups_load();
    smtp_reload();
    user_ini_loaded();
    umsg_phone_gateways_create();
    auth_ini_loaded();
    item_ini_loaded();
    nntp_ini_loaded();
    robot_ini_loaded();
    check_email_ini_loaded();
    cmd_ini_loaded();
    sounds_init();
    gethostbyname_cache_free_all();
    icqm_ini_loaded();
    uinfo_ext_auth_fields_init();
    user_auth_translate_init();
    jabber_ini_loaded();
}

int mivra_ini_reload_do(int fast) {
    lib_crash_on_hang_enabled(0); // the next scheduler pass turns it on again
    ini_load();
    ini_log_values(imsg2);
    ini_log_errors();
    tpl_cache_clear();
    slaves_load();
    mivra_reload();
    lang_init();
    mivra_ini_load_done();
    user_add_to_all_friends_init();
    user_create_option_values();
    ugroup_create_filters();
    int new_client = fast ? 0 : winclient_newversion_check();
    tpl_define_reload();
    mivra_ssl_init();
    chan_recheck_ini_vals();
    email_recheck_ini_vals();
    smtp_recheck_ini_vals();
    slave_recheck_ini_vals();
    pull_clear_wait();
    expire_ini_reloaded();
    ad_reload();
    if (!fast) mivra_build_files(new_client);
    user_fields_read();
    group_categories_read();
    lib_crash_test();
    loggedin_tell_ini_reloaded();
    cmd_free_popup_sub_cache();
    mivra_check_disk_space(1);
    mivra_watch_reload(0);
    hosts_reload_from_slaves();
    return 1;
}

int mivra_ini_reload() { return mivra_ini_reload_do(0); }

void mivra_create_pid_file() {
    char bf[40];
    int n = nsprintf(bf, 39, "%d\n", static_cast<int>(getpid()));
    const char* path = file_work("kestrum.pid");
    if (!lib_file_write(path, bf, n)) emsg("Can't write the process id to %s\n", path);
}

void mivra_free() {
    S.is_freeing = 1;
    jabber_delayed_message_free_all_and_deliver_now();
    remove_if_there(file_work("kestrum.pid"));
    lib_crash_on_hang_enabled(0);

    reminder_exit();
    gethostbyname_free();
    gethostbyname_cache_free_all();
    changes_free();
    icqm_free_all();
    fts_writer_stop();
    fts_add_queue_do(1);
    user_del_list_free();
    user_post_list_free();
    expire_log_check();
    robot_free();
    fts_main_free();

    free_subsystems();

    pmsg("Exiting now...\n");
    cmsg("%s SERVER SHUTDOWN\n", mivra_program_name());
    cdmsg("%s SERVER SHUTDOWN\n", mivra_program_name());
    sig_release();
    // The stop command waits for kestrum.exit to go: only then is the lock free.
    lib_free_process_lock();
    remove_if_there(file_root("kestrum.exit"));

    ini_free(1);
    show_open_files();
    mfile_show();
    d_check();
    imsg_flush();
}

// ---- Steps whose work is not in this build yet ----

const char* mivra_ssl_version() { return OpenSSL_version(OPENSSL_VERSION); }

namespace {

struct batch_timing {
    int64_t start = 0;
    int is_background = 0;
};
batch_timing BT;

// The one channel callback being timed.
struct cmd_timing {
    char cur_cmd[100] = "";
    int cmd_is_read = 0;
    int cmd_chan_id = 0;
    int64_t start = 0;
};
cmd_timing CT;

} // namespace

void mivra_time_cmd_start(int kind, int chan_id) {
    CT.cur_cmd[0] = 0;
    CT.cmd_is_read = kind;
    CT.cmd_chan_id = chan_id;
    // The loop read the clock at the wait or at the callback before: no second reading.
    CT.start = lib_milli_last();
}

void mivra_set_cmd(const char* name) { ncpy(CT.cur_cmd, name ? name : "", sizeof CT.cur_cmd - 1); }

void mivra_set_cmd_if_not_set(const char* name) {
    if (!CT.cur_cmd[0]) mivra_set_cmd(name);
}

const char* mivra_get_cmd() { return CT.cur_cmd; }

void mivra_time_cmd_end() {
    int64_t elapsed = lib_milli_time() - CT.start;
    if (elapsed >= mivra_warning_time_difference())
        wmsg("Took %s milli-seconds to process command (%s) on chan %d\n", lib_comma(elapsed), CT.cur_cmd,
             CT.cmd_chan_id);
    if (!CT.cmd_is_read || !CT.cur_cmd[0]) return;
    // Accepts on the plain web port are too frequent for the console.
    // The number goes to the line's writer, which groups its digits as lib_comma does.
    if (strncmp(CT.cur_cmd, "Accept on port", 14) == 0)
        dmsg("Command (%s) (%d) took %'lld milli-seconds\n", CT.cur_cmd, CT.cmd_chan_id,
             static_cast<long long>(elapsed));
    else
        pmsg("Command (%s) (%d) took %'lld milli-seconds\n", CT.cur_cmd, CT.cmd_chan_id,
             static_cast<long long>(elapsed));
}

void mivra_timing_start(int background) {
    // The loop read the clock as the wait ended, or at the callback or job before.
    BT.start = lib_milli_last();
    BT.is_background = background ? 1 : 0;
}

void mivra_timing_end() {
    // A batch of requests is its callbacks, each of which ended with a reading.
    int64_t elapsed = (BT.is_background ? lib_milli_time() : lib_milli_last()) - BT.start;
    if (elapsed < mivra_warning_time_difference()) return;
    imsg("Either we took a long time to process the last batch of %s, didn't get a chance to run, or time has gone "
         "forward (%s milli-seconds elapsed since last check)\n",
         BT.is_background ? "background operations" : "requests", lib_comma(elapsed));
}

namespace {

// Acts on a marker only when it is a regular file of the server's own user; removes it.
int take_marker(const char* name) {
    std::string path = file_work(name);
    struct stat sb;
    if (lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_uid != geteuid()) return 0;
    mem_remove(path.c_str());
    return 1;
}

} // namespace

int mivra_should_reload() {
    int file = take_marker("kestrum.reload");
    int hup = sig_reload_asked(); // both taken: one reload serves the two
    return file || hup;
}

int mivra_should_fast_reload() { return take_marker("kestrum.fast_reload"); }

int mivra_receive_cmd() {
    // Only a regular file of the server's own user is obeyed; a link is never followed.
    // The command before is still at work: its file stays until its reply is written.
    if (cmd_do_pending()) return 0;
    std::string path = file_work("kestrum.cmd");
    struct stat sb;
    if (lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_uid != geteuid()) return 0;
    MFILE* f = mem_fopen(path.c_str(), "r");
    if (!f) return 0; // tried again a second later
    char line[5000];
    bool got = mem_fgets(line, sizeof line, f) != nullptr;
    mem_fclose(&f);
    if (got) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0]) cmd_do(line);
    }
    if (!cmd_do_pending()) mem_remove(path.c_str());
    return 1;
}

void mivra_init_test() {}

void mivra_done_init_test() {}

void mivra_test() {}
