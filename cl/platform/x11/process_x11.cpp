// Programs start through posix_spawn with an argument vector (no PATH
// search, no shell), in a session of their own so that the client's end or
// its terminal leaves them running; signals they get start at their defaults.
#include "core/process.h"
#include "platform/x11/x11.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace cl::platform {

namespace {

// A polite end is awaited this many times 20 ms before it is forced.
constexpr int kStopPolls = 100;

bool reaped(pid_t pid) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

void signal_group(pid_t pid, int sig) {
    if (::kill(-pid, sig) != 0) ::kill(pid, sig);
}

class SystemProcess : public Process {
public:
    pid_t start(const std::vector<std::string>& argv, int& error) override {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        error = ::posix_spawn(&pid, args[0], nullptr, &attr, args.data(), environ);
        posix_spawnattr_destroy(&attr);
        return error == 0 ? pid : -1;
    }

    bool stop(pid_t pid) override {
        if (pid <= 0) return false;
        if (reaped(pid)) return true;
        signal_group(pid, SIGTERM);
        const timespec tick{0, 20 * 1000 * 1000};
        for (int i = 0; i < kStopPolls; i++) {
            if (reaped(pid)) return true;
            ::nanosleep(&tick, nullptr);
        }
        signal_group(pid, SIGKILL);
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid || errno == ECHILD;
    }

    bool running(pid_t pid) override { return pid > 0 && !reaped(pid); }
};

}  // namespace

Process& x11_process() {
    static SystemProcess system;
    return system;
}

}  // namespace cl::platform
