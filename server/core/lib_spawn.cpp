#include "lib_spawn.h"

#include "dir.h"
#include "emsg.h"
#include "safe.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int LINE_COPY = 1000;
constexpr int EXEC_EXIT = 127; // the shell's status for a program that cannot run
constexpr int KILL_TRIES = 25;
constexpr int KILL_PAUSE_MS = 2000;
constexpr int KILL_STEP_MS = 10;
constexpr int RELEASE_WAIT_MS = 10000;
constexpr int READX_TRIES = 600;

struct spawn_state {
    char line[LINE_COPY] = "";
    char* args[SPAWN_MAX_ARGS + 1] = {};
    int to_stdout = 0;
};
spawn_state S;

// Children started on pipes and not yet reaped, so that the fatal-signal
// path can end them with nothing but kill(). 0 marks a free place.
constexpr int CHILDREN_MAX = 256;
volatile sig_atomic_t children[CHILDREN_MAX];
static_assert(sizeof(sig_atomic_t) >= sizeof(pid_t), "a child's id fits a place");

void child_add(pid_t pid) {
    for (auto& c : children)
        if (c == 0) {
            c = pid;
            return;
        }
}

void child_forget(pid_t pid) {
    if (pid <= 0) return;
    for (auto& c : children)
        if (c == pid) c = 0;
}

// SIGKILL to the child and, when it leads its own group, to what it started;
// the result of the kill of the child itself. Only for a child not yet
// reaped, whose id is still its own.
int kill_child(pid_t pid) {
    if (getpgid(pid) == pid) kill(-pid, SIGKILL);
    return kill(pid, SIGKILL);
}

enum log_kind { LOG_AS_INFO, LOG_AS_DEBUG };

void slog(log_kind kind, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
void slog(log_kind kind, const char* fmt, ...) {
    char bf[6000];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, sizeof bf - 1, fmt, ap);
    va_end(ap);
    if (S.to_stdout) {
        fputs(bf, stdout);
        fflush(stdout);
    } else if (kind == LOG_AS_INFO) {
        imsg("%s", bf);
    } else {
        dmsg("%s", bf);
    }
}

// One wait without hanging that also reports stopped children.
pid_t reap(pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r > 0 && (WIFEXITED(status) || WIFSIGNALED(status))) child_forget(r);
    return r;
}

// A copy of fd at 3 or above, so the moves onto 0, 1 and 2 cannot clash.
int high_copy(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

// In a child after fork: write the exec failure where the owner reads it.
[[noreturn]] void exec_failed(const char* shown) {
    char bf[1200];
    int n = snprintf(bf, sizeof bf, "lib_spawn: Error on exec %s %s", shown, strerror(errno));
    if (n > static_cast<int>(sizeof bf) - 1) n = static_cast<int>(sizeof bf) - 1;
    if (n > 0 && write(1, bf, static_cast<size_t>(n)) < 0) {
        // nothing more to tell
    }
    _exit(EXEC_EXIT);
}

void close_pair(int p[2]) {
    for (int i = 0; i < 2; i++)
        if (p[i] >= 0) close(p[i]);
    p[0] = p[1] = -1;
}

pid_t start(char* const argv[], char* const env[], int* in, int* out, int* err, char* error,
            const char* shown) {
    if (in) *in = -1;
    if (out) *out = -1;
    if (err) *err = -1;
    if (error) error[0] = 0;
    int p_in[2] = {-1, -1}, p_out[2] = {-1, -1}, p_err[2] = {-1, -1};
    // Every end is close-on-exec from the start; the child's copies on 0, 1
    // and 2 are the only ones a program inherits.
    if (pipe2(p_in, O_CLOEXEC) != 0 || pipe2(p_out, O_CLOEXEC) != 0 || pipe2(p_err, O_CLOEXEC) != 0) {
        if (error) ncpy(error, strerror(errno), SPAWN_ERROR_SIZE - 1);
        close_pair(p_in);
        close_pair(p_out);
        close_pair(p_err);
        return 0;
    }
    for (int fd = 0; fd <= 2; fd++) spawn_close_on_exec(fd);
    slog(LOG_AS_INFO, "Creating process [%s]\n", argv[0]);
    for (int i = 0; argv[i]; i++) slog(LOG_AS_DEBUG, "args[%d]=[%s]\n", i, argv[i]);
    static char* const no_env[] = {nullptr};
    if (!env) env = no_env;

    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own: a Ctrl-C at the server's terminal is the
        // server's to handle, and ending the child ends what it started.
        setpgid(0, 0);
        int a = high_copy(p_in[0]), b = high_copy(p_out[1]), c = high_copy(p_err[1]);
        if (a < 0 || b < 0 || c < 0 || dup2(a, 0) < 0 || dup2(b, 1) < 0 || dup2(c, 2) < 0) _exit(EXEC_EXIT);
        execve(argv[0], argv, env);
        exec_failed(shown);
    }
    close(p_in[0]);
    close(p_out[1]);
    close(p_err[1]);
    if (pid < 0) {
        if (error) ncpy(error, strerror(errno), SPAWN_ERROR_SIZE - 1);
        close(p_in[1]);
        close(p_out[0]);
        close(p_err[0]);
        return -1;
    }
    setpgid(pid, pid); // also here: a kill right after the fork must find the group
    child_add(pid);
    if (in) *in = p_in[1];
    else close(p_in[1]);
    if (out) *out = p_out[0];
    else close(p_out[0]);
    if (err) *err = p_err[0];
    else close(p_err[0]);
    return pid;
}

} // namespace

int lib_spawn_word_split_with_phrases(const char* line, char** words, int max, int keep_empty) {
    if (!words || max <= 0) return 0;
    ncpy(S.line, line ? line : "", LINE_COPY - 2);
    int n = 0;
    bool phrase = false;
    char* word = S.line;
    char* p = S.line;
    for (; *p && n < max; p++) {
        if (phrase) {
            if (*p != '"') continue;
            *p = 0;
            if (*word || keep_empty) words[n++] = word;
            phrase = false;
            word = p + 1;
        } else if (*p == '"') {
            phrase = true; // what stood right before the quote is dropped
            word = p + 1;
        } else if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            *p = 0;
            if (*word) words[n++] = word;
            word = p + 1;
        }
    }
    if (n < max && !*p && *word) words[n++] = word;
    return n;
}

pid_t lib_spawn(const char* command, char* const env[], int* in, int* out, int* err, char* error) {
    if (in) *in = -1;
    if (out) *out = -1;
    if (err) *err = -1;
    int n = lib_spawn_word_split_with_phrases(command, S.args, SPAWN_MAX_ARGS, 1);
    S.args[n] = nullptr;
    if (n == 0) {
        if (error) nsprintf(error, SPAWN_ERROR_SIZE - 1, "Invalid process command [%s]\n", command ? command : "");
        return 0;
    }
    return start(S.args, env, in, out, err, error, command);
}

pid_t lib_spawn_noenv(const char* command, int* in, int* out, int* err, char* error) {
    static char* const no_env[] = {nullptr};
    return lib_spawn(command, no_env, in, out, err, error);
}

pid_t lib_spawn_argv(char* const argv[], char* const env[], int* in, int* out, int* err, char* error) {
    if (!argv || !argv[0] || !argv[0][0]) {
        if (in) *in = -1;
        if (out) *out = -1;
        if (err) *err = -1;
        if (error) nsprintf(error, SPAWN_ERROR_SIZE - 1, "Invalid process command [%s]\n", "");
        return 0;
    }
    return start(argv, env, in, out, err, error, argv[0]);
}

int spawn_read(int fd, char* buf, int n) {
    if (!buf || n < 0) return -1;
    buf[0] = 0;
    return static_cast<int>(read(fd, buf, static_cast<size_t>(n)));
}

int spawn_write(int fd, const char* data, int n) {
    if (!data || n < 0) return -1;
    return static_cast<int>(write(fd, data, static_cast<size_t>(n)));
}

int lib_sp_write(int fd, const char* text) {
    return spawn_write(fd, text ? text : "", text ? static_cast<int>(strlen(text)) : 0);
}

int spawn_nready(int fd) {
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0) return -1;
    return n;
}

int spawn_readx(int fd, char* buf, int n, pid_t pid) {
    if (pid < 0 || !buf) return -1;
    for (int tries = 0; tries < READX_TRIES; tries++) {
        int waiting = spawn_nready(fd);
        if (waiting > 0) return spawn_read(fd, buf, waiting < n ? waiting : n);
        pid_t r = reap(pid);
        if (r == pid) {
            slog(LOG_AS_DEBUG, "Spawned Process exited normally\n");
            waiting = spawn_nready(fd);
            return waiting > 0 ? spawn_read(fd, buf, waiting < n ? waiting : n) : -1;
        }
        if (r < 0) {
            slog(LOG_AS_INFO, "An error occured %s\n", strerror(errno));
            return -1;
        }
        slog(LOG_AS_DEBUG, "No process available yet\n");
        lib_msleep(1000);
    }
    return -1;
}

int spawn_close(int fd) {
    int r = close(fd);
    reap(-1);
    return r;
}

int spawn_kill(pid_t pid) {
    slog(LOG_AS_INFO, "spawn_kill(pid=%d) killing process\n", static_cast<int>(pid));
    if (!spawn_isalive(pid)) {
        slog(LOG_AS_INFO, "it was already dead\n");
        return 1;
    }
    slog(LOG_AS_INFO, "killing slave process, handle %d\n", static_cast<int>(pid));
    if (kill_child(pid) != 0)
        slog(LOG_AS_INFO, "*** Warning *** kill(%d) Failed, %s\n", static_cast<int>(pid), strerror(errno));
    for (int tries = 0; tries < KILL_TRIES; tries++) {
        pid_t r = reap(pid);
        if (r == pid) return 1;
        if (r == 0)
            slog(LOG_AS_INFO, "waitpid(%d) failed, this is normal (%s)\n", static_cast<int>(pid), strerror(errno));
        // The pause is watched in short steps: a killed child is normally
        // gone within milliseconds, and the whole server waits meanwhile.
        for (int waited = 0; waited < KILL_PAUSE_MS; waited += KILL_STEP_MS) {
            lib_msleep(KILL_STEP_MS);
            if (r == 0 && reap(pid) == pid) return 1;
        }
    }
    slog(LOG_AS_INFO, "** Process %d resisted killing\n", static_cast<int>(pid));
    return 1;
}

int spawn_kill_h(pid_t pid) { return spawn_kill(pid); }

int spawn_release(pid_t pid) {
    // Watched in short steps, as a kill is: a whole second's pause held an
    // install's start a second for a script done within milliseconds.
    for (int waited = 0; waited < RELEASE_WAIT_MS; waited += KILL_STEP_MS) {
        pid_t r = reap(pid);
        if (r != 0) return 1; // reported, or no such child
        if (waited == 0)
            slog(LOG_AS_INFO, "waitpid(%d) failed, this is normal (%s)\n", static_cast<int>(pid), strerror(errno));
        lib_msleep(KILL_STEP_MS);
    }
    return 1;
}

int spawn_isalive(pid_t pid) {
    if (pid < 1) return 0;
    return reap(pid) == 0 ? 1 : 0;
}

int spawn_pid_isalive(pid_t pid) {
    if (pid < 1) return 0;
    // Signal 0 only asks: no handler of the probed process is involved.
    return kill(pid, 0) == 0 || errno != ESRCH ? 1 : 0;
}

pid_t lib_spawn_exec(const char* path, char* const argv[]) {
    if (!path || !argv) return 0;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid > 0) return pid;
    setsid();
    // Standard descriptors the server does not pass on point at /dev/null,
    // so files the program opens never take their numbers.
    int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nul >= 0 && nul < 3) nul = high_copy(nul);
    for (int fd = 0; fd <= 2 && nul >= 0; fd++) {
        int flags = fcntl(fd, F_GETFD);
        if (flags < 0 || (flags & FD_CLOEXEC)) dup2(nul, fd);
    }
    execv(path, argv);
    _exit(EXEC_EXIT);
}

pid_t lib_spawn_exec_alt(const char* command) {
    int n = lib_spawn_word_split_with_phrases(command, S.args, SPAWN_MAX_ARGS, 1);
    S.args[n] = nullptr;
    if (n == 0) return 0;
    return lib_spawn_exec(S.args[0], S.args);
}

void lib_spawn_kill_zombies() { reap(-1); }

void spawn_kill_all_now() {
    for (auto& c : children) {
        pid_t pid = c;
        if (pid > 0) kill_child(pid);
    }
}

int spawn_close_on_exec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) {
        printf("Error doing close on exec fcntl %d %s\n", fd, strerror(errno));
        return 0;
    }
    return 1;
}

const char* spawn_mygetenv(const char* name) {
    const char* v = name ? getenv(name) : nullptr;
    return v ? v : "";
}

void lib_spawn_log_to_stdout(int on) { S.to_stdout = on ? 1 : 0; }
