#include "ex_auth.h"

#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib_spawn.h"
#include "safe.h"
#include "timer.h"

#include <cstring>

const char EX_FAILED[] = "-ERR External process failed\r\n";

namespace {

constexpr int SLOTS = 20;
constexpr int CMD_CHARS = 200;
constexpr int READ_BUF = 10000;
constexpr int REPLY_KEEP = 500;

enum { NOT_RUNNING = 0, IDLE = 1, BUSY = 2 };

struct slot {
    int state;
    pid_t pid;
    int in, out, err;
    char* result;   // the requester's, while a request is attached
    int* done;
    int64_t deadline;
    char* sent;     // masked copy of the last line, for error texts
    char* buf;      // bytes of an unfinished reply line
    int nbuf;
};

struct {
    char spawn_cmd[CMD_CHARS + 1];
    int n;
    slot s[SLOTS];
} P = {"", 0, {}};

// The critical-section hooks around changes of the slots: one thread, so empty.
void ex_mutex_wait() {}
void ex_mutex_release() {}

const char* sent_or_none(const slot& p) { return p.sent ? p.sent : "XNULL"; }

void close_pipes(slot& p) {
    for (int* fd : {&p.in, &p.out, &p.err}) {
        if (*fd >= 0) spawn_close(*fd);
        *fd = -1;
    }
}

void finish(slot& p, const char* text, int how) {
    if (!p.done) return;
    ncpy(p.result, text, REPLY_KEEP);
    *p.done = how;
    p.done = nullptr;
    p.result = nullptr;
}

bool ex_spawn(int i) {
    slot& p = P.s[i];
    char error[SPAWN_ERROR_SIZE] = "";
    int in = -1, out = -1, err = -1;
    pid_t pid = lib_spawn_noenv(P.spawn_cmd, &in, &out, &err, error);
    p.nbuf = 0;
    if (pid <= 0) {
        emsg("Could not spawn %.500s\n", error[0] ? error : P.spawn_cmd);
        p.pid = 0;
        p.in = p.out = p.err = -1;
        return false;
    }
    imsg("Spawning h=%d (%.500s)\n", static_cast<int>(pid), P.spawn_cmd);
    p.pid = pid;
    p.in = in;
    p.out = out;
    p.err = err;
    return true;
}

void ex_reset(int i) {
    slot& p = P.s[i];
    emsg("Restarting authentication process instance %d. [%s]\n", i, P.spawn_cmd);
    ex_mutex_wait();
    if (p.state == BUSY) finish(p, EX_FAILED, EX_DONE_FAILED);
    if (p.sent) d_free(p.sent);
    p.sent = nullptr;
    p.state = IDLE;
    close_pipes(p);
    if (p.pid > 0) spawn_kill(p.pid);
    p.pid = 0;
    ex_mutex_release();
    imsg("Now try and recreate that child process\n");
    // Without a process the slot stays idle: the next line sent fails as a write and restarts it.
    ex_spawn(i);
}

void ex_read(int i) {
    slot& p = P.s[i];
    if (!p.buf) p.buf = static_cast<char*>(d_malloc(READ_BUF));
    if (!p.buf) return;
    int room = READ_BUF - 1 - p.nbuf;
    if (room < 1) return; // an endless line: the time-out replaces the process
    int n = spawn_read(p.out, p.buf + p.nbuf, room);
    if (n <= 0) return;
    int len = p.nbuf + n;
    p.buf[len] = 0;
    char* start = p.buf;
    while (char* nl = static_cast<char*>(memchr(start, '\n', static_cast<size_t>(p.buf + len - start)))) {
        *nl = 0;
        ex_mutex_wait();
        finish(p, start, EX_DONE_REPLY);
        // Other lines (a "-DEAD", data lines) leave the process busy until its answer or the time-out.
        if (strncmp(start, "-ERR", 4) == 0 || strncmp(start, "+OK", 3) == 0) p.state = IDLE;
        ex_mutex_release();
        start = nl + 1;
    }
    p.nbuf = static_cast<int>(p.buf + len - start);
    memmove(p.buf, start, static_cast<size_t>(p.nbuf));
    p.buf[p.nbuf] = 0;
}

void ex_do_cmd(int i, const char* line, char* result, int* done) {
    slot& p = P.s[i];
    ex_mutex_wait();
    p.result = result;
    p.done = done;
    char bf[EX_CMD_MAX];
    ncpy(bf, line, EX_CMD_MAX - 2);
    // One request is one line: whatever follows a line end would be read as a second request.
    bf[strcspn(bf, "\r\n")] = 0;
    char* masked = d_strdup(bf);
    if (masked) ex_auth_remove_password(masked);
    nstrcat(bf, "\n", EX_CMD_MAX - 1);
    imsg("Sending command [%d] %.500s\n", i, masked ? masked : "");
    char* previous = p.sent;
    p.sent = masked;
    p.state = BUSY;
    ex_mutex_release();
    int len = static_cast<int>(strlen(bf));
    if (p.in >= 0 && spawn_write(p.in, bf, len) == len) {
        p.deadline = time_now() + ini_get_time(INI_authent_process_timeout);
    } else {
        emsg("Failed to write data to authentication process %d. It probably died. (%s) (previous [%s])\n", i,
             sent_or_none(p), previous ? previous : "XNULL");
        char diag[EX_CMD_MAX] = "";
        int n = 0;
        if (p.out >= 0) {
            int ready = spawn_nready(p.out);
            if (ready > 0) n = spawn_read(p.out, diag, ready < EX_CMD_MAX - 1 ? ready : EX_CMD_MAX - 1);
            if (n < 0) n = 0;
            diag[n] = 0;
        }
        emsg("Authenciation read %d=%d [%s]\n", i, n, diag);
        ex_reset(i);
    }
    if (previous) d_free(previous);
}

} // namespace

int ex_init(int n, const char* command) {
    ncpy(P.spawn_cmd, command ? command : "", CMD_CHARS);
    if (n > EX_MAX_PROCESSES) n = EX_MAX_PROCESSES;
    if (n < 0) n = 0;
    P.n = n;
    for (int i = 0; i < n; i++) {
        slot& p = P.s[i];
        if (p.state == NOT_RUNNING) p.in = p.out = p.err = -1;
        if (ex_spawn(i)) p.state = IDLE;
    }
    return 1;
}

int ex_cmd2(const char* line, char* result, int* done, int wait_ms) {
    *done = 0;
    for (;;) {
        for (int i = 0; i < P.n; i++) {
            if (P.s[i].state != IDLE) continue;
            ex_do_cmd(i, line, result, done);
            return 1;
        }
        if (wait_ms < 1) return 0;
        lib_msleep(100);
        wait_ms -= 100;
        ex_poll();
        imsg("All slaves busy, waiting for one, should only wait .1 of second \n");
    }
}

void ex_detach(const int* done) {
    for (int i = 0; i < P.n; i++) {
        slot& p = P.s[i];
        if (!done || p.done != done) continue;
        ex_mutex_wait();
        p.done = nullptr;
        p.result = nullptr;
        ex_mutex_release();
    }
}

int ex_poll() {
    int64_t now = time_now();
    for (int i = 0; i < P.n; i++) {
        slot& p = P.s[i];
        if (p.state != BUSY) continue;
        if (now > p.deadline) {
            emsg("External auth poll timeout %d. The external authentication process did not return a result within "
                 "%d seconds (sent [%s])\n",
                 i, static_cast<int>(ini_get_time(INI_authent_process_timeout)), sent_or_none(p));
            ex_reset(i);
            continue;
        }
        int ready = p.out >= 0 ? spawn_nready(p.out) : -1;
        if (ready < 0) {
            emsg("External auth poll failure %d. The external authentication process probably died (sent [%s])\n", i,
                 sent_or_none(p));
            ex_reset(i);
            break;
        }
        if (ready > 0) ex_read(i);
    }
    return 1;
}

int ex_shutdown() {
    for (int i = 0; i < P.n; i++) {
        slot& p = P.s[i];
        if (p.sent) d_free(p.sent);
        p.sent = nullptr;
        if (p.in < 0 || lib_sp_write(p.in, "exit\n") != 5)
            emsg("Failed to write to authentication process %d to shut it down. It probably died\n", i);
    }
    lib_msleep(100);
    for (int i = 0; i < P.n; i++) {
        slot& p = P.s[i];
        ex_mutex_wait();
        if (p.state == BUSY) finish(p, EX_FAILED, EX_DONE_FAILED);
        p.state = IDLE;
        dmsg("Do Close (%d,%d)\n", i, p.in);
        close_pipes(p);
        if (p.pid > 0) {
            dmsg("Do Kill (%d,%d)\n", i, static_cast<int>(p.pid));
            spawn_kill(p.pid);
            dmsg("Done Kill (%d,%p)\n", i, static_cast<void*>(p.buf));
        }
        p.pid = 0;
        if (p.buf) d_free(p.buf);
        p.buf = nullptr;
        p.nbuf = 0;
        dmsg("Done Free %d\n", i);
        ex_mutex_release();
    }
    // Nothing may be handed to a stopped pool: its slots have no processes.
    P.n = 0;
    return 1;
}

int ex_kill_all() {
    for (int i = 0; i < P.n; i++)
        if (P.s[i].pid > 0) spawn_kill(P.s[i].pid);
    return 1;
}

int ex_n() { return P.n; }

int ex_busy() {
    int n = 0;
    for (int i = 0; i < P.n; i++) n += P.s[i].state == BUSY;
    return n;
}

char* ex_auth_remove_password(char* line) {
    if (!line) return line;
    char* first = strchr(line, ' ');
    char* second = first ? strchr(first + 1, ' ') : nullptr;
    if (!second || strncmp(second + 1, "(NULL)", 6) == 0) return line;
    for (char* p = second + 1; *p && !strchr(" \r\n", *p); p++) *p = '*';
    return line;
}
