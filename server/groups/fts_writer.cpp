#include "fts_writer.h"

#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "ftslib.h"
#include "ini.h"
#include "lib_spawn.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "timer.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int NAME_SIZE = 5000;
constexpr int NUM_OPTIONS = 12;
constexpr const char* PROGRAM = "kestrumfts";
// A writer that ends by itself is started again after a pause that doubles
// with each end, so a writer that cannot run does not fill the log; one that
// ran a while starts again after the shortest pause.
constexpr int64_t RESTART_FIRST = 5;
constexpr int64_t RESTART_MOST = 320;
constexpr int64_t RAN_A_WHILE = 600;

struct writer_state {
    char exit_file[NAME_SIZE] = "";
    char reload_file[NAME_SIZE] = "";
    char active_file[NAME_SIZE] = "";
    char lock_file[NAME_SIZE] = "";
    pid_t pid = 0;
    int pin = -1, pout = -1, perr = -1;
    int64_t started_at = 0;
    int64_t restart_at = 0; // 0: no restart due
    int64_t pause = RESTART_FIRST;
};
writer_state S;

void remove_if_there(const char* path) {
    if (path[0] && lib_exists(path)) mem_remove(path);
}

// The pipes of an earlier writer, which nothing reads.
void close_pipes() {
    for (int* fd : {&S.pin, &S.pout, &S.perr}) {
        if (*fd >= 0) spawn_close(*fd);
        *fd = -1;
    }
}

void set_names() {
    ncpy(S.exit_file, file_root("fts/fwriter.exit"), NAME_SIZE - 1);
    ncpy(S.reload_file, file_root("fts/fwriter.reload"), NAME_SIZE - 1);
    ncpy(S.active_file, file_root("fts/fwriter.active"), NAME_SIZE - 1);
    ncpy(S.lock_file, file_root("fts/fwriter.now"), NAME_SIZE - 1);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool lock_free_within(double seconds) {
    auto t0 = std::chrono::steady_clock::now();
    while (lib_process_lock_holder(S.lock_file) != 0) {
        if (seconds_since(t0) > seconds) return false;
        lib_msleep(50);
    }
    return true;
}

// A writer still running on this data folder (left by a server that was
// killed, or by one that ran before this one) holds the writer's lock: a new
// writer would give way to it for ever and nothing new would be indexed. It
// is asked to end through the exit file, which lets it write out what it
// holds, and killed when it does not.
void end_stale_writer() {
    pid_t holder = lib_process_lock_holder(S.lock_file);
    if (holder == 0) return;
    emsg("An fts writer (pid %d) is still running on this data folder: ending it\n", static_cast<int>(holder));
    file_create(S.exit_file);
    if (lock_free_within(5)) return;
    holder = lib_process_lock_holder(S.lock_file);
    if (holder > 1 && holder != getpid()) {
        emsg("Killing the fts writer (pid %d)\n", static_cast<int>(holder));
        kill(holder, SIGKILL);
        if (lock_free_within(5)) return;
    }
    if (holder != 0) emsg("The fts writer (pid %d) did not end\n", static_cast<int>(holder));
}

} // namespace

void fts_writer_init() {
    set_names();
    remove_if_there(S.active_file);
    // A queue left by the last run goes to the new writer as soon as it is up.
    if (fts_writer_spawn()) fts_add_queue_hand_over();
}

int fts_writer_argv(char* program, int program_size, char** words) {
    if (!S.active_file[0]) return 0;
    static char numbers[NUM_OPTIONS][4];
    static char root[NAME_SIZE];
    ncpy(root, ini_get(INI_path), NAME_SIZE - 1);
    nsprintf(program, program_size - 1, "%s/%s", root, PROGRAM);
    int n = 0;
    words[n++] = program;
    words[n++] = const_cast<char*>("bstart");
    words[n++] = root;
    for (int i = 0; i < NUM_OPTIONS; i++) {
        nsprintf(numbers[i], sizeof numbers[i] - 1, "%d", i);
        words[n++] = numbers[i];
        // The option texts live as long as the settings; the child copies them.
        words[n++] = const_cast<char*>(ini_fts_lookup(i));
    }
    words[n] = nullptr;
    return 1;
}

// The words go to the program as they are, each value one argument whatever
// it holds, and the writer gets no environment.
int fts_writer_spawn() {
    if (!S.active_file[0]) set_names();
    end_stale_writer();
    remove_if_there(S.exit_file);
    remove_if_there(S.reload_file);
    remove_if_there(S.active_file);
    char program[NAME_SIZE];
    char* words[3 + 2 * NUM_OPTIONS + 1];
    fts_writer_argv(program, sizeof program, words);
    char line[NAME_SIZE] = "";
    for (int i = 0; words[i]; i++) {
        nstrcat(line, i ? " \"" : "", sizeof line - 1);
        nstrcat(line, words[i], sizeof line - 1);
        if (i) nstrcat(line, "\"", sizeof line - 1);
    }
    dmsg("Starting fts writer...\n");
    dmsg("[%s]\n", line);
    char error[SPAWN_ERROR_SIZE] = "";
    char* const no_env[] = {nullptr};
    pid_t pid = 0;
    // A missing program would only be found out by the child, after the
    // whole wait below.
    close_pipes();
    if (!lib_exists(program)) nsprintf(error, sizeof error - 1, "no program %s", program);
    else pid = lib_spawn_argv(words, no_env, &S.pin, &S.pout, &S.perr, error);
    if (pid <= 0) {
        S.pid = 0;
        emsg("Could not fts spawn %.500s [%s]\n", error, line);
        return 0;
    }
    S.pid = pid;
    S.started_at = time_now();
    if (!mivra_is_vesk()) {
        auto t0 = std::chrono::steady_clock::now();
        while (!fts_writer_active()) {
            // A writer that has already ended will not come up.
            if (seconds_since(t0) > 5 || !spawn_isalive(S.pid)) {
                emsg("Failed to start fts writer\n");
                return 0;
            }
            lib_msleep(100);
        }
    }
    dmsg("Started fts writer\n");
    return 1;
}

void fts_writer_watch() {
    if (!S.active_file[0]) return; // no writer was ever started
    const int64_t now = time_now();
    if (S.pid > 0) {
        if (spawn_isalive(S.pid)) return;
        if (now - S.started_at >= RAN_A_WHILE) S.pause = RESTART_FIRST;
        emsg("The fts writer (pid %d) ended; starting it again in %d seconds\n", static_cast<int>(S.pid),
             static_cast<int>(S.pause));
        S.pid = 0;
        S.restart_at = now + S.pause;
        S.pause = S.pause * 2 > RESTART_MOST ? RESTART_MOST : S.pause * 2;
        return;
    }
    if (!S.restart_at || now < S.restart_at) return;
    S.restart_at = 0;
    if (fts_writer_spawn()) return;
    if (S.pid > 0) return; // started but slow to report itself: watched from here on
    S.restart_at = now + S.pause;
    S.pause = S.pause * 2 > RESTART_MOST ? RESTART_MOST : S.pause * 2;
}

int fts_writer_active() { return S.active_file[0] && lib_exists(S.active_file); }

void fts_writer_set_active(int on) {
    if (!S.active_file[0]) set_names();
    if (on) file_create(S.active_file);
    else remove_if_there(S.active_file);
}

int fts_writer_stop() {
    if (S.pid < 1) {
        dmsg("No FTS Writer to stop\n");
        return 1;
    }
    imsg("Stopping fts writer...\n");
    file_create(S.exit_file);
    auto t0 = std::chrono::steady_clock::now();
    while (fts_writer_active()) {
        dmsg("Waiting...\n");
        if (seconds_since(t0) > 30) {
            emsg("Failed to stop fts writer\n");
            return 0;
        }
        lib_msleep(500);
    }
    // Reaps the ended writer; it is gone already, so this does not wait.
    spawn_isalive(S.pid);
    imsg("Stopped FTS writer\n");
    return 1;
}

void fts_writer_kill() {
    if (S.exit_file[0]) file_create(S.exit_file);
}

int fts_writer_kill_now() {
    if (S.pid > 0) {
        spawn_kill(S.pid);
        S.pid = 0;
    }
    S.restart_at = 0;
    return 1;
}

int fts_writer_kill_and_clear_all() {
    fts_writer_kill_now();
    lib_msleep(1000);
    fts_del_all_files();
    return 1;
}

void fts_del_all_files() {
    for (const char* name : {"add.fts", "upto.fts", "add.tmp", "words.fts", "groups.fts", "point.fts",
                             "pointx.fts", "expire.del", "expire.do", "flush.do", "switch.fts", "hash1.fts",
                             "hash2.fts", "expire.new"}) {
        char path[NAME_SIZE];
        nsprintf(path, sizeof path - 1, "fts/%s", name);
        remove_if_there(file_root(path));
    }
}
