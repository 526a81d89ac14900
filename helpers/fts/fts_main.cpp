// kestrumfts: writes the full-text index of the discussion articles, so that
// long index work never stalls the server's loop. The index library does the
// work; this frame takes the command line, keeps a second copy from running
// on the same data folder, and talks to the server through marker files.
//
// Command line:  kestrumfts bstart DATA [N VALUE]...
//   DATA   the server's data folder; the index is DATA/fts
//   N      an option number 0..99 and its value (others are skipped);
//          option 9 is the log level (0, 1 or 2)
//
// While it runs, DATA/fts/fwriter.active exists; it ends when
// DATA/fts/fwriter.exit appears, or when the server that started it (its
// parent) has ended, and removes both on its way out. It sleeps until a
// queue is handed over (DATA/fts/add.fts appears, watched through inotify),
// the exit file appears or a second has passed; other requests are looked
// for every 5 seconds. Its log is
// DATA/log/fts.log. Exit status: 0 after a clean run, 1 when started wrongly,
// when another writer holds DATA/fts/fwriter.now, or when that lock cannot
// be taken.

#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "fts_log.h"
#include "ftslib.h"
#include "mfile.h"
#include "safe.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int NUM_SETTINGS = 100;
constexpr int PATH_CHARS = 998;

struct main_state {
    const char* settings[NUM_SETTINGS];
    char exit_file[PATH_CHARS + 1] = "";
    char active_file[PATH_CHARS + 1] = "";
    char log_file[PATH_CHARS + 1] = "";
    char lock_file[PATH_CHARS + 1] = "";
    time_t exit_checked = -1;
    int exit_found = 0;
    pid_t server = 0; // the parent that started it
    bool server_gone = false;
};
main_state S;

const char* ini_lookup(int n) {
    if (n < 0 || n >= NUM_SETTINGS || !S.settings[n]) return "";
    return S.settings[n];
}

// The server starts the writer as its own child: once the parent has gone,
// whichever way it ended (a crash, SIGKILL), the process is handed to
// another parent. The writer then ends, so that none is left holding the
// index lock for a server that is gone.
bool server_ended() {
    if (S.server_gone || getppid() == S.server) return S.server_gone;
    S.server_gone = true;
    wmsg("The server has ended: stopping\n");
    return true;
}

// Long library jobs ask this for every article: the parent and the file are
// looked at once a second.
int main_is_exit() {
    time_t now = time(nullptr);
    if (now != S.exit_checked) {
        S.exit_checked = now;
        if (server_ended()) S.exit_found = 1;
        else S.exit_found = lib_exists(S.exit_file);
    }
    return S.exit_found;
}

// The names in the index folder that bring work at once: a queue handed
// over and the exit file. Expiry and flush requests keep the periodic round,
// so that many deletions in a row make one rewrite of the index, not one each.
bool brings_work(const char* name) { return !strcmp(name, "add.fts") || !strcmp(name, "fwriter.exit"); }

// Waits up to a second for work; true when a file that brings some appeared.
bool wait_for_work(int watch) {
    if (watch < 0) {
        sleep(1);
        return false;
    }
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return false;
    bool work = false;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = read(watch, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            if (ev->len && brings_work(ev->name)) work = true;
            if (ev->len && !strcmp(ev->name, "fwriter.exit")) S.exit_checked = -1; // looked at again now
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    return work;
}

void remove_file(const char* path) {
    if (lib_exists(path)) mem_remove(path);
}

// Nobody reads the pipes the server gave as standard output and error, and
// the log lines also go to the console: a full pipe would stop the writer.
void quiet_console() {
    int fd = open("/dev/null", O_WRONLY);
    if (fd < 0) return;
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || strcmp(argv[1], "bstart") != 0) {
        printf("ERROR: kestrumfts should only be started by kestrum server\n");
        return 1;
    }
    const char* path = argv[2];
    for (auto& s : S.settings) s = "";
    for (int i = 3; i + 1 < argc; i += 2) {
        char* end = nullptr;
        long n = strtol(argv[i], &end, 10);
        if (end == argv[i] || n < 0 || n >= NUM_SETTINGS) continue;
        S.settings[n] = argv[i + 1];
    }
    quiet_console();
    S.server = getppid();
    // Started without an environment: every article's date would look at the zone file again.
    lib_zone_read_once();

    nsprintf(S.exit_file, PATH_CHARS, "%s/fts/fwriter.exit", path);
    nsprintf(S.active_file, PATH_CHARS, "%s/fts/fwriter.active", path);
    nsprintf(S.log_file, PATH_CHARS, "%s/log/fts.log", path);
    nsprintf(S.lock_file, PATH_CHARS, "%s/fts/fwriter.now", path);
    set_log_name(S.log_file);
    fts_set_log_level(atoi(ini_lookup(9)));

    if (!lib_get_process_lock(S.lock_file)) {
        int fault = lib_process_lock_fault();
        if (fault) emsg("Could not lock %s (%s)\n", S.lock_file, strerror(fault));
        else emsg("Another FTS process is already running\n");
        log_close();
        return 1;
    }
    // Before the index is opened, which may take longer than the server waits.
    file_create(S.active_file);
    dmalloc_use_list(0);

    wmsg("%s Doing Init...\n", fts_version());
    fts_main_init(path, 0, nullptr, nullptr, nullptr, nullptr, ini_lookup, main_is_exit);
    wmsg("******* %s Init OK ***\n", fts_version());

    // Watched from before the first round, so that nothing handed over meanwhile is missed.
    char folder[PATH_CHARS + 1];
    nsprintf(folder, PATH_CHARS, "%s/fts", path);
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch >= 0 && inotify_add_watch(watch, folder, IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        emsg("Could not watch %s (%s): looking every second\n", folder, strerror(errno));
        close(watch);
        watch = -1;
    }
    while (!main_is_exit()) {
        fts_background();
        do_log_flush();
        if (wait_for_work(watch)) fts_background_due();
    }
    if (watch >= 0) close(watch);

    fts_main_free();
    show_open_files();
    d_check();
    wmsg("******* %s Exiting ***\n", fts_version());
    remove_file(S.exit_file);
    remove_file(S.active_file);
    log_close();
    lib_free_process_lock();
    return 0;
}
