/*
 * Runs the configured commands in a fixed table and starts one-off scanners, both kept in the
 * shared state S. When the setting's text changes, a settings load empties the table and fills it
 * again; robot_poll then watches the running slots, passes their output through robot_read and
 * robot_received to the log, and restarts those that fail. Scanners take another path:
 * robot_virus_scan puts them in a list, their output is thrown away, and scans_sweep closes their
 * pipes once they end.
 */
#include "robot.h"

#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib_spawn.h"
#include "safe.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int READ_PIECE = 4999;
constexpr int MAX_RESTARTS = 3;
constexpr int SETTING_COPY = 4990;
constexpr int LOG_PIECE = 1900; // a log line holds a little under 2000 characters

// A pid of 0 means not running, a pipe end of -1 means closed. The slot owns command, a copy that
// robot_free releases.
struct robot {
    char* command = nullptr;
    pid_t pid = 0;
    int in = -1, out = -1, err = -1;
    int restarts = 0;
};

// A started scanner: its pipes are held until it ends, so that it never
// meets a closed pipe while it writes and repeated scans cost no descriptors.
struct scan {
    pid_t pid;
    int out, err;
};

// Slots 0 to count - 1 are in use. Only the whole table is ever emptied, so a slot number stays
// good until robot_free.
struct robot_state {
    robot slots[ROBOT_MAX];
    int count = 0;
    char last_setting[SETTING_COPY + 1] = "";
    std::vector<scan> scans;
    int held = 0; // commands are added but not started
};
robot_state S;

bool valid(int slot) { return slot >= 0 && slot < S.count; }

// The -1 makes a second call harmless: a number closed twice could by then belong to another open
// file.
void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Reads and drops whatever a scanner has written.
void drain(int fd) {
    char bf[READ_PIECE + 1];
    // Reads only while bytes are reported ready, so a quiet scanner does not hold up the sweep.
    while (spawn_nready(fd) > 0)
        if (spawn_read(fd, bf, READ_PIECE) < 1) break;
}

void scans_sweep() {
    for (size_t i = 0; i < S.scans.size();) {
        scan& s = S.scans[i];
        bool ended = !spawn_isalive(s.pid);
        drain(s.out);
        drain(s.err);
        if (!ended) {
            i++;
            continue;
        }
        close(s.out);
        close(s.err);
        // The next scan moves into place i, so i is not advanced, and s must not be used after
        // this.
        S.scans.erase(S.scans.begin() + static_cast<long>(i));
    }
}

} // namespace

int robot_ini_loaded() {
    robot_restart_clear();
    const char* now = ini_get(INI_external_process);
    // An unchanged setting leaves the running commands alone, though their restart counts are
    // already cleared.
    if (strcmp(now, S.last_setting) == 0) return 0;
    ncpy(S.last_setting, now, SETTING_COPY);
    robot_free();
    robot_add(S.last_setting);
    return 1;
}

// Returns 1 once the slot is taken, even when the start is held back or fails; robot_pid tells
// whether the command runs.
int robot_add(const char* command) {
    if (S.count >= ROBOT_MAX || !command || !command[0]) return 0;
    imsg("robot_add(%s)\n", command);
    int slot = S.count;
    robot& r = S.slots[slot];
    r = robot{};
    r.command = d_strdup(command);
    S.count++;
    if (!S.held) robot_start(slot);
    return 1;
}

void robot_hold(int on) {
    S.held = on ? 1 : 0;
    if (S.held) return;
    for (int i = 0; i < S.count; i++)
        if (S.slots[i].pid == 0) robot_start(i);
}

int robot_start(int slot) {
    if (!valid(slot)) return 0;
    robot& r = S.slots[slot];
    char error[SPAWN_ERROR_SIZE];
    pid_t pid = lib_spawn_noenv(r.command, &r.in, &r.out, &r.err, error);
    pmsg("robot_start(%s)=%d\n", r.command, static_cast<int>(pid));
    if (pid > 0) {
        r.pid = pid;
        return 1;
    }
    emsg("Could not spawn [%s] %.500s\n", r.command, error);
    // The slot stays in the table, but robot_poll passes over a pid of 0 and does not try it
    // again.
    r.pid = 0;
    close_fd(&r.in);
    close_fd(&r.out);
    close_fd(&r.err);
    return 0;
}

int robot_stop(int slot) {
    if (!valid(slot) || S.slots[slot].pid == 0) return 0;
    robot& r = S.slots[slot];
    pmsg("robot_stop(%d)\n", slot);
    if (r.out >= 0) spawn_close(r.out);
    r.out = -1;
    // Input and error ends too: a stopped command holds no descriptor.
    close_fd(&r.in);
    close_fd(&r.err);
    spawn_kill(r.pid);
    r.pid = 0;
    return 1;
}

int robot_restart(int slot) {
    if (!valid(slot)) return 0;
    robot& r = S.slots[slot];
    // The first three calls raise the count to 1, 2 and 3 and restart; the fourth finds 3, stops
    // the command and returns 0.
    if (r.restarts >= MAX_RESTARTS) {
        emsg("Process [%s] has died %d times today - giving up\n", r.command, MAX_RESTARTS);
        robot_stop(slot);
        return 0;
    }
    r.restarts++;
    wmsg("Restarting process [%s]\n", r.command);
    robot_stop(slot);
    robot_start(slot);
    return 1;
}

void robot_poll() {
    for (int i = 0; i < S.count; i++) {
        robot& r = S.slots[i];
        if (r.pid == 0) continue;
        // Asked before the output is read, so that the last words of a
        // program that has just ended still reach the log.
        bool ended = !spawn_isalive(r.pid);
        int n = spawn_nready(r.out);
        if (n < 0) {
            // The restart has already closed the old pipes, so the error pipe is left for the next
            // round.
            robot_restart(i);
            continue;
        }
        if (n > 0) robot_read(i, r.out, n);
        n = spawn_nready(r.err);
        if (n < 0) {
            robot_restart(i);
            continue;
        }
        if (n > 0) robot_read(i, r.err, n);
        // An ended program's pipes still answer the ready check with 0.
        if (ended) robot_restart(i);
    }
    scans_sweep();
}

void robot_read(int slot, int fd, int n) {
    if (!valid(slot)) return;
    char bf[READ_PIECE + 1];
    // No read asks for more than was reported ready: 6000 bytes take a read of up to 4999, then
    // the rest.
    while (n > 0) {
        int got = spawn_read(fd, bf, n < READ_PIECE ? n : READ_PIECE);
        if (got < 1) break;
        n -= got;
        bf[got] = 0;
        robot_received(bf);
    }
}

void robot_received(const char* text) {
    tmsg("robot read=[%s]\n", text);
    size_t len = strlen(text);
    // A text of 4999 characters is logged as 1900, 1900 and 1199.
    for (size_t at = 0; at < len; at += LOG_PIECE) {
        int piece = static_cast<int>(len - at < LOG_PIECE ? len - at : LOG_PIECE);
        gmsg(LOG_EX_PROCESS, "%.*s", piece, text + at);
    }
}

void robot_restart_clear() {
    for (robot& r : S.slots) r.restarts = 0;
}

void robot_free() {
    for (int i = 0; i < S.count; i++) {
        // Stopping comes before the reset, which wipes the pid and pipe numbers that robot_stop
        // needs.
        robot_stop(i);
        if (S.slots[i].command) d_free(S.slots[i].command);
        S.slots[i] = robot{};
    }
    S.count = 0;
}

int robot_virus_scan(const char* path) {
    dmsg("robot_virus_scan(%s)\n", path);
    char setting[5000];
    ncpy(setting, ini_get(INI_external_viruschecker), 4999);
    if (!setting[0]) return 0;
    const char* mark = strstr(setting, "$FILE$");
    if (!mark) {
        emsg("No $FILE$ found in virus scan process (%s)\n", setting);
        return 0;
    }
    const size_t mark_at = static_cast<size_t>(mark - setting);
    // This line is for the log only, so cutting it does not touch the arguments; 6 is the length
    // of the mark.
    std::string shown = std::string(setting, mark_at) + path + (mark + 6);
    if (shown.size() > 4999) shown.resize(4999);
    pmsg("Spawning virus scan process [%s]\n", shown.c_str());

    // The words of the setting, then the path put into the word that holds
    // the mark: a path with blanks or quotes stays one argument.
    char* words[SPAWN_MAX_ARGS];
    int n = lib_spawn_word_split_with_phrases(setting, words, SPAWN_MAX_ARGS, 1);
    std::vector<std::string> args;
    bool replaced = false;
    // With the path "/m/a b", the word "-f=$FILE$" becomes the single argument "-f=/m/a b". Only
    // the first mark is replaced; a later one stays as written.
    for (int i = 0; i < n; i++) {
        std::string w = words[i];
        size_t at = replaced ? std::string::npos : w.find("$FILE$");
        if (at != std::string::npos) {
            w.replace(at, 6, path);
            replaced = true;
        }
        args.push_back(w);
    }
    // Pointers are taken only now that args is complete: a growing vector moves its strings and
    // would leave them dangling.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    static char* const no_env[] = {nullptr};
    int in = -1, out = -1, err = -1;
    char error[SPAWN_ERROR_SIZE] = "";
    pid_t pid = replaced ? lib_spawn_argv(argv.data(), no_env, &in, &out, &err, error) : 0;
    if (!replaced) nsprintf(error, SPAWN_ERROR_SIZE - 1, "the mark is cut off from the command");
    pmsg("robot_start(%s)=%d\n", shown.c_str(), static_cast<int>(pid));
    if (pid > 0) {
        close(in); // the scanner reads nothing: it sees the end of its input at once
        // The list now owns both pipe ends, and scans_sweep closes them.
        S.scans.push_back({pid, out, err});
        return 1;
    }
    emsg("Could not spawn [%s] %.500s\n", shown.c_str(), error);
    return 0;
}

int robot_count() { return S.count; }

pid_t robot_pid(int slot) { return valid(slot) ? S.slots[slot].pid : 0; }

int robot_restarts(int slot) { return valid(slot) ? S.slots[slot].restarts : 0; }

// Sweeps first, so scanners that have ended since the last poll are not counted.
int robot_scans_running() {
    scans_sweep();
    return static_cast<int>(S.scans.size());
}
