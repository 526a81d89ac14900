// kestrumwatch: watches kestrumsvr from outside and restarts it when it has
// died or hung. The server starts it once it runs as a daemon; the two share
// nothing but files.
//
// Command line:  kestrumwatch PARAMS RELOAD
//   PARAMS  the parameter file the server writes (kestrumwatch.ini)
//   RELOAD  its marker (kestrumwatch.ini.reload): when it exists at the start
//           of a turn it is removed and PARAMS is read again
//
// PARAMS, one value a line, by position (at most 998 characters a line; a
// line ends at its first CR or LF):
//    1  1 to restart a dead server, 0 to leave it dead
//    2  pid file; its first line holds the server's process id
//    3  restart command: "PROGRAM" -ini "SETTINGS" -restart, split into words
//       ('"' quotes a phrase) and run as an argument vector, never by a shell
//    4  hang time-out in seconds
//    5  heartbeat file; the server keeps its modification time fresh
//    6  die marker path (unused here; the file counts as loaded only with it)
//    7  hang marker, written with "x" just before a hung server is signalled
//    8  this program's log
//    9  termination marker path (unused here)
//   10  optional, for tests only: "watch_test_timing TURN CONFIRM KILL", the
//       seconds between turns (5), of the hang confirmation (15) and from
//       SIGSEGV to SIGKILL (20)
//
// Every turn: re-read the pid file when its modification time has changed;
// the process is the server while kill(pid, 0) finds it and its program has
// the restart program's name (so a reused id is not taken for the server).
// A server gone: with line 1 on, remove the pid and heartbeat files, start
// the restart command detached and end. A pid file that has gone does not
// make the server unknown: its last process is watched on, and when that
// ends it is not restarted, since only a clean stop removes the file (or the
// data folder went with it), and the watchdog ends. A heartbeat unchanged for longer
// than the time-out, twice with the confirmation between: remove it, write
// the hang marker, send SIGSEGV; still alive after the kill wait: SIGKILL,
// and the next turn restarts it.
//
// Exit status: 0 when the server stopped and was restarted (or restarting is
// off), 1 on a wrong command line, parameters that cannot be loaded, a
// restart that cannot be started, or when run set-user-id or set-group-id.

#include "lib_spawn.h"
#include "safe.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* PROGRAM_TITLE = "Kestrum Watch";
constexpr const char* PROGRAM_VERSION = "1.0e";
constexpr const char* PROGRAM_NAME = "kestrumwatch";
constexpr int LINE_MAX_CHARS = 998;
constexpr int PID_LINE_CHARS = 98;
constexpr int PARAM_LINES = 10; // nine from the server, one for tests
constexpr long LOG_LIMIT = 100000;
constexpr const char* TEST_TIMING_KEY = "watch_test_timing";

using text = std::optional<std::string>; // absent until its line is read

struct watch_params {
    int auto_restart_enabled = 0;
    text pid_file;
    text run_command_line;
    int hang_timeout = 0;
    text hang_active_file;
    text hang_create_file;
    text hang_create_file2;
    text log_file_name;
    text term_create_file;
    std::string server_program; // first word of the restart command
    int turn_seconds = 5;
    int confirm_seconds = 15;
    int kill_wait_seconds = 20;
};

struct watch_state {
    watch_params p;
    std::string params_file, params_reload_file;
    time_t last_pid_time = 0;
    pid_t pid = 0;
    time_t last_active_time = 0;
    time_t prev_active_mtime = 0; // of get_last_active_time
    time_t die_time = 0;
    bool pid_file_gone = false; // removed while its process was watched
};
watch_state W;

const char* show(const text& t) { return t ? t->c_str() : ""; }

bool lib_exists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

time_t lib_file_time(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? st.st_mtime : 0;
}

long long lib_file_size(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::string line_strdup(const char* line) { return std::string(line, strcspn(line, "\r\n")); }

void imsg(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
void imsg(const char* fmt, ...) {
    const std::string& log = W.p.log_file_name ? *W.p.log_file_name : std::string();
    if (log.empty()) return;
    char msg[LINE_MAX_CHARS + 1];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(msg, LINE_MAX_CHARS, fmt, ap);
    va_end(ap);
    char when[64] = "";
    time_t now = time(nullptr);
    if (ctime_r(&now, when))
        if (char* nl = strchr(when, '\n')) *nl = 0;
    if (lib_file_size(log.c_str()) > LOG_LIMIT) {
        std::string old = log + ".old";
        unlink(old.c_str());
        rename(log.c_str(), old.c_str());
    }
    FILE* f = fopen(log.c_str(), "ae");
    if (!f) return;
    fprintf(f, "%s: %s", when, msg);
    fclose(f);
}

// A marker the server reads: never through a planted symbolic link.
int file_create(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    bool ok = write(fd, "x", 1) == 1;
    return close(fd) == 0 && ok ? 1 : 0;
}

void remove_file(const text& path) {
    if (path && !path->empty()) unlink(path->c_str());
}

// Leading decimal digits after blanks; 0 when there are none or too many,
// so a "-1" in a file never reaches kill() as "every process".
long digits_value(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    long v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > INT_MAX) return 0;
    }
    return v;
}

int number_value(const char* s) {
    long v = strtol(s, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

const char* base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// 1 when pid runs the restart program (compared by name, so copies in other
// folders and a replaced binary still count), 0 when it runs another one or
// is a zombie, -1 when this system cannot tell.
int pid_runs_server(pid_t pid) {
    const std::string& want = W.p.server_program;
    if (want.empty()) return -1;
    char link[64], target[PATH_MAX + 1];
    nsprintf(link, sizeof link - 1, "/proc/%d/exe", static_cast<int>(pid));
    ssize_t n = readlink(link, target, PATH_MAX);
    if (n > 0) {
        std::string exe(target, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        return strcmp(base_name(exe), base_name(want)) == 0 ? 1 : 0;
    }
    if (errno == ENOENT) // a zombie has no program; without /proc nobody has
        return readlink("/proc/self/exe", target, PATH_MAX) > 0 ? 0 : -1;
    // A process that changed its user cannot be inspected, but its command line can.
    nsprintf(link, sizeof link - 1, "/proc/%d/cmdline", static_cast<int>(pid));
    int fd = open(link, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    n = read(fd, target, PATH_MAX);
    close(fd);
    if (n < 0) return -1;
    target[n] = 0;
    return n > 0 && strcmp(base_name(target), base_name(want)) == 0 ? 1 : 0;
}

bool server_alive(pid_t pid) {
    if (!spawn_pid_isalive(pid)) return false;
    if (pid_runs_server(pid) == 0) {
        imsg("Process %d is not %s\n", static_cast<int>(pid), W.p.server_program.c_str());
        return false;
    }
    return true;
}

void read_test_timing(const char* line) {
    size_t k = strlen(TEST_TIMING_KEY);
    if (strncmp(line, TEST_TIMING_KEY, k) != 0 || (line[k] != ' ' && line[k] != '\t')) return;
    int turn = 0, confirm = -1, kill_wait = -1;
    if (sscanf(line + k, "%d %d %d", &turn, &confirm, &kill_wait) != 3) return;
    if (turn < 1 || confirm < 0 || kill_wait < 0) return;
    W.p.turn_seconds = turn;
    W.p.confirm_seconds = confirm;
    W.p.kill_wait_seconds = kill_wait;
}

int reload_params() {
    FILE* f = fopen(W.params_file.c_str(), "re");
    if (!f) return 0;
    W.p = watch_params();
    watch_params& p = W.p;
    // Missing lines leave their values absent or 0.
    std::string got[PARAM_LINES];
    int n = 0;
    char line[LINE_MAX_CHARS + 2];
    while (n < PARAM_LINES && fgets(line, LINE_MAX_CHARS + 1, f)) got[n++] = line_strdup(line);
    text* texts[PARAM_LINES] = {nullptr,
                                &p.pid_file,
                                &p.run_command_line,
                                nullptr,
                                &p.hang_active_file,
                                &p.hang_create_file,
                                &p.hang_create_file2,
                                &p.log_file_name,
                                &p.term_create_file,
                                nullptr};
    for (int i = 0; i < n; i++)
        if (texts[i]) *texts[i] = got[i];
    if (n > 0) p.auto_restart_enabled = number_value(got[0].c_str());
    if (n > 3) p.hang_timeout = number_value(got[3].c_str());
    if (n > 9) read_test_timing(got[9].c_str());
    if (p.run_command_line) {
        char* words[2];
        if (lib_spawn_word_split_with_phrases(p.run_command_line->c_str(), words, 1, 1) == 1)
            p.server_program = words[0];
    }
    imsg("load done\n");
    imsg("pid=[%s]\n", show(p.pid_file));
    imsg("run=[%s]\n", show(p.run_command_line));
    imsg("run=[%d]\n", p.hang_timeout);
    imsg("runhang_active_file[%s]\n", show(p.hang_active_file));
    imsg("hang_create_file=[%s]\n", show(p.hang_create_file));
    imsg("reload_file=[%s]\n", W.params_reload_file.c_str());
    if (p.turn_seconds != 5 || p.confirm_seconds != 15 || p.kill_wait_seconds != 20)
        imsg("test_timing=[%d,%d,%d]\n", p.turn_seconds, p.confirm_seconds, p.kill_wait_seconds);
    fclose(f);
    return p.hang_create_file ? 1 : 0;
}

void get_last_active_time() {
    time_t t = lib_file_time(show(W.p.hang_active_file));
    imsg("get_active_time(%lld,%lld)\n", static_cast<long long>(t), static_cast<long long>(W.prev_active_mtime));
    if (t != W.prev_active_mtime) {
        W.prev_active_mtime = t;
        W.last_active_time = time(nullptr);
    }
}

pid_t kill_hung_program(pid_t pid) {
    if (W.p.hang_create_file2) file_create(W.p.hang_create_file2->c_str());
    if (pid > 0 && server_alive(pid)) {
        imsg("Sending SIGSEGV (%d) to process %d\n", SIGSEGV, static_cast<int>(pid));
        kill(pid, SIGSEGV);
    }
    return pid;
}

// A server that survives SIGSEGV (its handler stuck, or the signal blocked)
// would otherwise stay hung for good.
void terminate_hung_program(pid_t pid) {
    if (pid > 0 && server_alive(pid)) {
        imsg("Sending SIGKILL (%d) to process %d\n", SIGKILL, static_cast<int>(pid));
        kill(pid, SIGKILL);
    }
}

void read_pid_file() {
    const char* path = show(W.p.pid_file);
    time_t t = lib_file_time(path);
    if (t == W.last_pid_time) return;
    // Left on a crash and a kill, removed by a clean stop: without it a
    // watchdog would find nothing to check for ever, long after its server.
    if (t == 0 && W.pid > 0) {
        if (!W.pid_file_gone) imsg("The pid file has gone: watching process %d until it ends\n", static_cast<int>(W.pid));
        W.pid_file_gone = true;
        W.last_pid_time = 0;
        return;
    }
    W.pid_file_gone = false;
    W.pid = 0;
    if (FILE* f = *path ? fopen(path, "re") : nullptr) {
        char line[PID_LINE_CHARS + 2];
        if (fgets(line, PID_LINE_CHARS + 1, f)) W.pid = static_cast<pid_t>(digits_value(line));
        fclose(f);
    }
    W.last_pid_time = lib_file_time(path);
}

// The server is gone: restart it or not, and end either way.
int restart_server() {
    imsg("Failed to find it - restarting server (%s)\n", show(W.p.run_command_line));
    int rc = 0;
    if (W.p.auto_restart_enabled != 0) {
        remove_file(W.p.pid_file);
        remove_file(W.p.hang_active_file);
        const std::string& prog = W.p.server_program;
        if (prog.empty()) {
            imsg("No restart command\n");
            rc = 1;
        } else if (access(prog.c_str(), X_OK) != 0) {
            int e = errno;
            imsg("Failed to execute command [%s] (%s)\n", show(W.p.run_command_line), strerror(e));
            printf("Failed to execute command [%s] (%s)\n", show(W.p.run_command_line), strerror(e));
            rc = 1;
        } else if (lib_spawn_exec_alt(W.p.run_command_line->c_str()) <= 0) {
            imsg("Failed to execute command [%s] (%s)\n", show(W.p.run_command_line), strerror(errno));
            rc = 1;
        }
    }
    imsg("Ending now since main server stopped\n");
    return rc;
}

// Hang check of one turn: stale for longer than the time-out, twice.
void check_hang() {
    get_last_active_time();
    time_t now = time(nullptr);
    imsg("was=%lld is=%lld dif=%lld\n", static_cast<long long>(W.last_active_time), static_cast<long long>(now),
         static_cast<long long>(now - W.last_active_time));
    if (now > 0 && W.last_active_time > 0 && now - W.last_active_time > W.p.hang_timeout) {
        imsg("Looks like it's hung - waiting %d seconds...\n", W.p.confirm_seconds);
        for (int i = 0; i < W.p.confirm_seconds; i++) {
            sleep(1);
            imsg(".\n");
        }
        get_last_active_time();
        now = time(nullptr);
        if (W.last_active_time > 0 && now - W.last_active_time > W.p.hang_timeout) {
            imsg("Yep - it's hung\n");
            remove_file(W.p.hang_active_file);
            kill_hung_program(W.pid);
            W.die_time = now;
        } else {
            imsg("No - it's going again now\n");
        }
    }
}

int check_loop() {
    for (;;) {
        if (lib_exists(W.params_reload_file.c_str())) {
            unlink(W.params_reload_file.c_str());
            reload_params();
        }
        read_pid_file();
        if (W.pid == 0) {
            imsg("Nothing to check\n");
        } else {
            imsg("checking pid=%d\n", static_cast<int>(W.pid));
            if (!server_alive(W.pid)) {
                if (!W.pid_file_gone) return restart_server();
                imsg("The server stopped and removed its pid file - not restarting it\n");
                imsg("Ending now since main server stopped\n");
                return 0;
            }
            time_t now = time(nullptr);
            if (W.die_time > 0) {
                imsg("Instructed to die %lld seconds ago\n", static_cast<long long>(now - W.die_time));
                if (now - W.die_time > W.p.kill_wait_seconds) {
                    imsg("Terminating it now...\n");
                    terminate_hung_program(W.pid);
                    W.die_time = 0;
                }
            }
            if (lib_exists(show(W.p.hang_active_file)))
                check_hang();
            else
                W.last_active_time = 0;
        }
        sleep(static_cast<unsigned>(W.p.turn_seconds));
    }
}

void usage() {
    printf("%s Version %s (%s %s)\n", PROGRAM_TITLE, PROGRAM_VERSION, __DATE__, __TIME__);
    printf("Usage:\n");
    printf("%s (params filename) (params reload filename)\n", PROGRAM_NAME);
    printf("params file format:\n");
    printf("(pid file)\n");
    printf("(run program)\n");
    printf("hang timeout\n");
    printf("hang active file\n");
    printf("hang create file\n");
    printf("e.g:\n");
    printf("c:\\kestrumsvr\\kestrum.pid\n");
    printf("c:\\kestrumsvr\\kestrumsvr.exe -go\n");
    printf("60\n");
    printf("c:\\kestrumsvr\\kestrum.active\n");
    printf("c:\\kestrumsvr\\kestrum.die\n");
    printf("\n\n");
    printf("Every 2 seconds checks if process id in (pid file) still exists. If not, runs (run program)\n");
    printf("If (hang active file) has not been touched in last (hang timeout) seconds, then:\n");
    printf("On Windows: create (hang create file)\n");
    printf("On Unix: kill(pid,segv)\n");
    printf("After restarting program, this program terminates\n");
}

// Whatever the server left open without close-on-exec (a listening socket
// above all) must not reach the server this program restarts.
void inherited_close_on_exec() {
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            int fd = atoi(e->d_name);
            if (fd > 2 && fd != own) spawn_close_on_exec(fd);
        }
        closedir(d);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        usage();
        return 1;
    }
    // It runs the command its parameter file names: never with borrowed rights.
    if (getuid() != geteuid() || getgid() != getegid()) {
        fprintf(stderr, "%s: refusing to run set-user-id or set-group-id\n", PROGRAM_NAME);
        return 1;
    }
    lib_spawn_log_to_stdout(1);
    inherited_close_on_exec();
    W.params_file = argv[1];
    W.params_reload_file = argv[2];
    if (!reload_params()) {
        imsg("Failed to load paramters\n");
        fprintf(stderr, "%s: Failed to load paramters from %s\n", PROGRAM_NAME, W.params_file.c_str());
        return 1;
    }
    return check_loop();
}
