// The scheduler: one pass per loop turn, with one time stamp per period.
// Blocks only start work or do a short step; long jobs are armed here and
// stepped by the run loop. A block overdue by several periods runs once.
#include "mivra.h"

#include "chan.h"
#include "cmd_auto_login.h"
#include "check_email.h"
#include "cmd_login.h"
#include "cmd_msg.h"
#include "cmd_group.h"
#include "cmd_group_rate.h"
#include "cmd.h"
#include "cmd_client.h"
#include "cmd_invite.h"
#include "cmd_user.h"
#include "dfile.h"
#include "dmalloc.h"
#include "dns2.h"
#include "email.h"
#include "emsg.h"
#include "expire.h"
#include "ftslib.h"
#include "fts_writer.h"
#include "group.h"
#include "hosts.h"
#include "icqm.h"
#include "ini.h"
#include "item.h"
#include "jabber.h"
#include "jabber_s2s.h"
#include "lib_spawn.h"
#include "lib_time.h"
#include "member.h"
#include "mfile.h"
#include "nntp.h"
#include "online.h"
#include "popauth.h"
#include "pull.h"
#include "reminder.h"
#include "robot.h"
#include "slave.h"
#include "smtp.h"
#include "svclib.h"
#include "talk.h"
#include "timer.h"
#include "ugroup.h"
#include "umsg.h"
#include "user.h"
#include "vars.h"
#include "winclient.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mivra_idle_times T;

// Test runs only (KESTRUM_TEST_CLOCK in the environment): the count in
// work/kestrum.tick moves the clock on by that many seconds, one scheduler
// pass each, and from then on only such files move it. The file goes once
// they have run, so that a test against the real server can wait on it
// instead of on the time the work waits for.
struct test_clock {
    bool on = getenv("KESTRUM_TEST_CLOCK") != nullptr;
    bool running = false;
    int64_t now = 0;
};
test_clock TC;

int64_t test_clock_now() { return TC.now; }

// Test runs only: KESTRUM_TEST_TEN_SECONDS in the environment runs the
// ten-second block (the expiry of silent users among it) every that many
// seconds, so that a test against the real server sees a user expire soon.
int64_t ten_seconds_period() {
    const char* v = getenv("KESTRUM_TEST_TEN_SECONDS");
    char* end = nullptr;
    const long seconds = v && *v ? strtol(v, &end, 10) : 0;
    return seconds > 0 && seconds <= 10 && *end == '\0' ? seconds : 10;
}
int64_t ten_period = ten_seconds_period();

void test_clock_ticks() {
    if (!TC.on || TC.running) return; // the passes below look for control files too
    const std::string path = file_work("kestrum.tick");
    struct stat sb;
    if (lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_uid != geteuid()) return;
    MFILE* f = mem_fopen(path.c_str(), "r");
    if (!f) return;
    char line[100];
    const int n = mem_fgets(line, sizeof line, f) ? atoi(line) : 0;
    mem_fclose(&f);
    if (!TC.now) {
        TC.now = time_now();
        time_set_system_clock_hook(test_clock_now);
    }
    imsg("test clock: %d seconds on from %lld\n", n, static_cast<long long>(TC.now));
    TC.running = true;
    for (int i = 0; i < n && i < 100000; i++) {
        TC.now++;
        mivra_idle();
    }
    TC.running = false;
    mem_remove(path.c_str());
}

// Development switches of other subsystems; all off in a delivered build.
constexpr bool expire_testing = false;
constexpr bool del_aged_testing = false;
constexpr bool cmd_recent_message_testing = false;

void every_second(int64_t now) {
    dmsg("EVERY1\n");
    T.every1 = now;
    // Log lines wait in blocks of 64 KB: a quiet server's still reach the file within a second.
    imsg_flush();
    mivra_control_files();
    gethostbyname_poll(1);
    mivra_check_disk_space(0);
    email_idle();
    smtp_idle();
    jabber_idle();
    nntp_idle();
    pull_idle();
    pop_idle();
    chan_idle();
    robot_poll();
    check_email_do();
    icqm_every_second();
    reminder_process();
    if (mivra_isslave()) slave_idle();
    if (mivra_ismaster()) master_idle();
    if (now >= T.every_status + ini_get_time(INI_log_status_interval)) {
        mivra_status_log();
        T.every_status = now;
    }
    fts_add_queue_do(0);
    fts_writer_watch();
    dmsg("END EVERY1\n");
}

void every_10_seconds(int64_t now) {
    imsg_flush();
    mivra_test();
    dmsg("*** EVERY10 ***\n");
    T.every10 = now;
    gethostbyname_cache_free_expired();
    cmd_msg_recent_free_check();
    fts_background();
    online_trim();
    pop_open();
    lib_spawn_kill_zombies();
    hosts_check_reload();
    loggedin_expire();
    talk_check_present();
    if (user_auto_del_testing()) user_loggedin_del_old_messages_begin();
    dmsg("*** END EVERY10 ***\n");
}

void every_minute(int64_t now) {
    imsg("***** EVERY60 *****\n");
    // The running flag and its time: a start that finds them set saw a crash.
    vars[VAR_RUNNING] = 1;
    vars[VAR_LAST_TICK] = static_cast<int32_t>(now);
    vars_save();
    cmd_tell_new_version_clear();
    ugroup_remove_deleted();
    expire_log_check();
    expire_showuse(imsg2);
    expire_check();
    expire_showuse(imsg2);
    T.every60 = now;
    chan_debug(imsg2);
    remote_users_expire();
    talk_idle();
    jabber_every_minute();
    invite_code_free_old(0);
    if (winclient_newversion_check()) mivra_build_files(1);
    mivra_check_daily(0);
    imsg("***** END EVERY60 *****\n");
}

void every_5_minutes(int64_t now) {
    imsg("******** EVERY 5 MINUTES ********\n");
    T.every5mins = now;
    hosts_must_tell_retry();
    dmalloc_guard_check();
    imsg("******** END EVERY 5 MINUTES ********\n");
}

void every_hour(int64_t now) {
    pmsg("******** EVERY HOUR ********\n");
    T.everyhour = now;
    mivra_check_disk_space(1);
    mivra_continue_begin();
    user_loggedin_del_old_messages_begin();
    cmd_del_old_auto_logins();
    imsg("******** END EVERY HOUR ********\n");
}

} // namespace

mivra_idle_times mivra_idle_get_times() { return T; }

void mivra_idle_reset() {
    T = mivra_idle_times{};
    ten_period = ten_seconds_period();
}

void mivra_control_files() {
    if (mivra_should_reload()) {
        wmsg("Received reload command - reloading config files\n");
        mivra_ini_reload_do(0);
    }
    if (mivra_should_fast_reload()) {
        wmsg("Received fast reload command - reloading config files\n");
        mivra_ini_reload_do(1);
    }
    mivra_receive_cmd();
    test_clock_ticks();
}

void mivra_idle() {
    int64_t now = time_now_turn();
    lib_crash_on_hang_enabled(mivra_heartbeat_seconds());
    if (T.everyhour == 0) {
        if (ini_true(INI_ops_on_startup)) {
            pmsg("Performing all daily operations now\n");
            mivra_check_daily(1);
        } else {
            // Spread the first runs over the first minutes instead of all at once.
            pmsg("Staggering daily operations\n");
            T.every60 = now - 55;
            T.every5mins = now - 205;
            T.everyhour = now - 3445;
        }
    }
    mivra_timing_start(1);
    if (now >= T.every1 + 1) every_second(now);
    if (now >= T.every10 + ten_period) every_10_seconds(now);
    if (now >= T.every60 + 60) every_minute(now);
    if (now >= T.every5mins + 300) every_5_minutes(now);
    if (now >= T.everyhour + 3600) every_hour(now);
    mivra_timing_end();
}

void mivra_check_daily(int force) {
    int64_t now = time_now();
    struct tm lt = *lib_localtime(&now);
    int64_t at = ini_get_int(INI_daily_ops_at);
    at = at < 0 ? 0 : at > 23 ? 23 : at;
    if (T.everyday == 0) T.everyday = now - 39600; // as if the last run were 11 hours ago
    dmsg("hour=%d\n", lt.tm_hour);
    if (!force) {
        if (T.everyday + 43200 > now) return;
        if (lt.tm_hour != at) return;
    }
    T.everyday = now;
    mivra_daily();
    if (lt.tm_wday == 3 || force) mivra_weekly();
}

void mivra_daily() {
    pmsg("********** EVERY DAY **********\n");
    mivra_continue_begin();
    member_remove_begin();
    icqm_lookup_cache_clear();
    user_register_all_begin();
    user_del_list_free();
    user_post_list_free();
    robot_restart_clear();
    cmd_daily_rate_rec_clear();
    expire_showuse(imsg2);
    expire_daily();
    expire_showuse(imsg2);
    group_trim_empty();
    group_deleted_remove();
    hosts_reload_from_slaves();
    mivra_continue_begin();
    users_clean_begin();
    users_delete_aged_begin();
    pmsg("********** END EVERY DAY **********\n");
}

void mivra_weekly() {
    pmsg("********** EVERY WEEK **********\n");
    pmsg("********** END EVERY WEEK **********\n");
}

void mivra_status_log() {
    lib_active_log(smsg2);
    cmd_status_log(smsg2);
    chan_status_log(smsg2, 1);
    chan_out_status_log(smsg2);
    user_status_log(smsg2);
    idx_cache_log(smsg2);
    smsg("\n");
}

int mivra_check_testing() {
    int ok = 1;
    if (user_auto_del_testing()) {
        wmsg("INVALID RELEASE VERSION - DO NOT USE - autodel testing on\n");
        ok = 0;
    }
    if (expire_testing) {
        wmsg("INVALID RELEASE VERSION - DO NOT USE - expire testing on\n");
        ok = 0;
    }
    if (umsg_testing()) {
        wmsg("INVALID RELEASE VERSION - DO NOT USE - umsg testing on\n");
        ok = 0;
    }
    if (del_aged_testing) {
        wmsg("INVALID RELEASE VERSION - DO NOT USE - del aged testing on\n");
        ok = 0;
    }
    if (cmd_recent_message_testing) {
        wmsg("INVALID RELEASE VERSION - DO NOT USE - cmd_recent_message_testing on\n");
        ok = 0;
    }
    return ok;
}

int mivra_open_listeners() {
    smtp_idle();
    nntp_idle();
    if (jabber_enabled()) jabber_s_listen_check();
    for (int port : {chan_main_closed_port(), smtp_closed_port(), nntp_closed_port(), jabber_s_closed_port()})
        if (port) return port;
    return 0;
}
