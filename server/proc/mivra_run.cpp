// The one loop of the server process and its background jobs. Every turn
// serves the network (waiting at most a second, or not at all while jobs
// have work), then one step of a background job, then the scheduler.
#include "mivra.h"

#include "chan.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dns2.h"
#include "emsg.h"
#include "item.h"
#include "member.h"
#include "mfile.h"
#include "popauth.h"
#include "svclib.h"
#include "tcplib_wait.h"
#include "timer.h"
#include "umsg.h"
#include "user.h"
#include "user_create.h"
#include "vars.h"

#include <csignal>
#include <cstring>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The order is the priority: the first job with work takes every turn.
const mivra_job server_jobs[] = {
    {"item_fts_all_continue", item_fts_all_continue},
    {"users_delete_aged_continue", users_delete_aged_continue},
    {"member_remove_continue", member_remove_continue},
    {"user_register_all_continue", user_register_all_continue},
    {"users_clean_continue", users_clean_continue},
    {"uinfo_add_bulk_continue", uinfo_add_bulk_continue},
    {"user_loggedin_del_old_messages_continue", user_loggedin_del_old_messages_continue},
};

struct run_state {
    int continuing = 0;
    int64_t continue_start = 0;
    const mivra_job* jobs = server_jobs;
    int job_count = sizeof server_jobs / sizeof server_jobs[0];
};
run_state S;

// Set from the SIGTERM handler, so of a type a handler may write, re-read at every test.
volatile sig_atomic_t doexit = 0;

// The control files are looked for once a second. The wait also watches their
// two folders, so that one written there (a stop, a command of the command
// link, a reload marker) is taken at once instead of up to a second later.
struct control_watch {
    int fd = -1;
    void open_on(const std::string& root, const std::string& work) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return;
        // Only complete files: a command file is read when its writer closed it.
        const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO;
        bool ok = inotify_add_watch(fd, root.c_str(), mask) >= 0;
        ok = inotify_add_watch(fd, work.c_str(), mask) >= 0 && ok;
        if (!ok || !tcp_wait_keep(fd, TCP_WAIT_READ)) {
            wmsg("Control files are looked for once a second only (%s)\n", strerror(errno));
            close_it();
        }
    }
    // True when a control file (kestrum.*) was written in the folders since
    // the last wait; the events are used up. The data files beside them
    // (groups.dat, users.dat, ...) are written by nearly every post and are
    // no reason to look.
    bool fired() {
        if (fd < 0 || !(tcp_wait_ready(fd) & TCP_WAIT_READ)) return false;
        alignas(inotify_event) char bf[4096];
        bool control = false;
        ssize_t n;
        while ((n = read(fd, bf, sizeof bf)) > 0) {
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(bf + at);
                if ((e->mask & IN_Q_OVERFLOW) || (e->len && !strncmp(e->name, "kestrum.", 8))) control = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return control;
    }
    void close_it() {
        if (fd < 0) return;
        tcp_wait_keep(fd, 0);
        close(fd);
        fd = -1;
    }
};
control_watch W;

// Control files count only as regular files of the server's own user.
bool control_file_there(const char* path) {
    struct stat sb;
    return lstat(path, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_uid == geteuid();
}

// While the folders are watched, the stop file is looked for when something
// was written there and once a second besides (a file linked in unseen);
// unwatched, every turn.
int64_t exit_looked = 0;
bool exit_look_now = true;

bool exit_asked(const std::string& exit_file) {
    int64_t now = time_now_turn();
    if (W.fd >= 0 && !exit_look_now && now == exit_looked) return false;
    exit_looked = now;
    exit_look_now = false;
    return control_file_there(exit_file.c_str());
}

// One turn; false as soon as a stop was asked.
bool turn(const std::string& exit_file) {
    if (exit_asked(exit_file)) {
        doexit = 1;
        pmsg("Shutting down since found %s\n", exit_file.c_str());
        return false;
    }
    if (!S.continuing) {
        auth_run();
        if (doexit) return false;
        chan_run(auth_waiting() ? 100 : 1000); // the one place the process sleeps
        if (doexit) return false;
        if (W.fired()) {
            if (control_file_there(exit_file.c_str())) {
                exit_look_now = true;
                return true; // the next turn stops
            }
            mivra_control_files();
            if (doexit) return false;
        }
        gethostbyname_poll(0);
        if (doexit) return false;
        auth_run();
        umsg_sync_soon();
    } else {
        auth_run();
        for (int i = 0; i < 3; i++) {
            if (doexit) return false;
            chan_run(0);
        }
        if (doexit) return false;
        auth_run();
        umsg_sync_soon();
        if (doexit) return false;
        gethostbyname_poll(0);
    }
    if (doexit) return false;
    mivra_continue();
    if (doexit) return false;
    mivra_idle();
    return !doexit;
}

void shutdown_sequence() {
    gmsg_log_all(stringf("%s Doing Clean Shutdown...\n", mivra_build_info()));
    // Cleared before anything is freed: a crash from here on is not an unclean stop.
    vars[VAR_LAST_TICK] = static_cast<int32_t>(time_now());
    vars[VAR_RUNNING] = 0;
    vars_save();
    mivra_watch_kill();
    lib_active_log(smsg2);
    mivra_free();
}

} // namespace

int main_setexit() {
    doexit = 1;
    return 1;
}

int main_is_exiting() { return doexit ? 1 : 0; }

int mivra_continuing() { return S.continuing; }

void mivra_set_jobs(const mivra_job* jobs, int count) {
    S.jobs = jobs ? jobs : server_jobs;
    S.job_count = jobs ? count : static_cast<int>(sizeof server_jobs / sizeof server_jobs[0]);
}

void mivra_continue_begin() {
    if (!S.continuing) {
        S.continue_start = lib_milli_time();
        smsg("Beginning backgound operations\n");
    }
    S.continuing = 1;
}

void mivra_continue() {
    int64_t t0 = lib_milli_last(); // the turn's latest reading
    const mivra_job* done = nullptr;
    for (int i = 0; i < S.job_count && !done; i++)
        if (S.jobs[i].step()) done = &S.jobs[i];
    if (!done) {
        if (S.continuing)
            smsg("Finished background operations after %s milliseconds\n",
                 lib_comma(lib_milli_time() - S.continue_start));
        S.continuing = 0;
        return;
    }
    if (!S.continuing) S.continue_start = t0;
    S.continuing = 1;
    // Includes the jobs before it that found no work.
    int64_t d = lib_milli_time() - t0;
    if (d > 2000) wmsg("%s took %s milliseconds\n", done->name, lib_comma(d));
    else if (d > 500) pmsg("%s took %s milliseconds\n", done->name, lib_comma(d));
}

namespace {

// A stop asked by a request answers before the channels close: replies still
// queued get a bounded time to go.
void send_queued_replies() {
    auto queued = [] {
        for (chan* c = chan_getlist(); c; c = c->next)
            if (c->sending && c->socket != CHAN_NO_SOCKET) return true;
        return false;
    };
    const int64_t end = lib_milli_time() + 2000;
    while (queued() && lib_milli_time() < end) chan_run(20);
}

} // namespace

int mivra_run() {
    const std::string exit_file = file_root("kestrum.exit");
    exit_look_now = true;
    W.open_on(file_root("."), file_work("."));
    while (!doexit && turn(exit_file)) {
    }
    send_queued_replies();
    W.close_it();
    shutdown_sequence();
    return 1;
}
