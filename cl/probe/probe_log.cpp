// Probe commands of the debug log, the crash support and the version texts.
#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/version.h"
#include "probe/probe.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace cl;

// logfill PATH COUNT: COUNT error lines of 900 characters into the log PATH;
// prints the sizes of PATH and PATH0.
int probe_logfill(int argc, char** argv) {
    if (argc != 3) return 1;
    std::string path = argv[1];
    int count = std::atoi(argv[2]);
    LogSetPath(path);
    LogSetLevel(1);
    LogBegin(true);
    for (int i = 0; i < count; i++) {
        char head[32];
        int n = std::snprintf(head, sizeof head, "line %d ", i + 1);
        std::string text(head, static_cast<size_t>(n));
        text.append(900 - text.size(), 'x');
        LogError("%s", text.c_str());
    }
    LogClose();
    for (const std::string& p : {path, path + "0"})
        std::printf("%s %lld\n", p.c_str(), lib_file_size(p.c_str()));
    return 0;
}
PROBE_COMMAND("logfill", "logfill PATH COUNT", probe_logfill);

// pidlog BASE SECONDS: the per-process log BASE<pid>.log (older ones of BASE
// removed), one step line, then SECONDS of waiting; prints the log's path.
int probe_pidlog(int argc, char** argv) {
    if (argc != 3) return 1;
    LogSetLevel(2);
    LogSetPathPid(argv[1]);
    LogBegin(true);
    LogStep("pidlog of process %d", static_cast<int>(getpid()));
    std::printf("%s\n", LogPath().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(std::atof(argv[2]) * 1000)));
    LogStep("pidlog done");
    return 0;
}
PROBE_COMMAND("pidlog", "pidlog BASE SECONDS", probe_pidlog);

// logtime SECONDS MILLISECONDS: the log's time text.
int probe_logtime(int argc, char** argv) {
    if (argc != 3) return 1;
    std::printf("%s\n", LogTimeString(std::atoll(argv[1]), std::atoll(argv[2]) * 1000000));
    return 0;
}
PROBE_COMMAND("logtime", "logtime SECONDS MILLISECONDS", probe_logtime);

// A few traced calls and log lines, so a report has something to show.
void busy_work() {
    CL_FN("probe::busy_work");
    for (int i = 0; i < 3; i++) {
        CL_AT();
        LogStep("probe step %d", i);
    }
}

// hang [OPTIONS...]: the client's start-up, then a GUI thread that never
// returns; with kestrum.die in the data folder the watchdog reports and ends
// the process.
int probe_hang(int argc, char** argv) {
    if (!StartUp(argc, argv)) return 1;
    CL_FN("probe::hang");
    busy_work();
    std::printf("hanging\n");
    std::fflush(stdout);
    lib_hang();
}
PROBE_COMMAND("hang", "hang [CLIENT OPTIONS...]", probe_hang);

// crash [OPTIONS...]: the client's start-up, then a program error; the
// report goes to Crash.log and the process ends with a non-zero status.
int probe_crash(int argc, char** argv) {
    try {
        if (!StartUp(argc, argv)) return 1;
        CL_FN("probe::crash");
        busy_work();
        lib_crash();
    } catch (const std::exception& e) {
        HandleException(nullptr, e, "", true);
    }
    return 1;
}
PROBE_COMMAND("crash", "crash [CLIENT OPTIONS...]", probe_crash);

// version: the version texts, one a line.
int probe_version(int, char**) {
    std::printf("%s\n%s\n%s\n%s\n%s %s\n%lld\n", MivraVersion(), MivraServerVersionRequired(),
                MivraRemoteServerVersionRequired(), MivraProgramVersion(), MivraBuildDate().c_str(),
                MivraBuildTime().c_str(), static_cast<long long>(MivraBuildTM()));
    return 0;
}
PROBE_COMMAND("version", "version", probe_version);

// online: the connection check's answer and the modem flag.
int probe_online(int, char**) {
    bool on = IsConnectedToInternet();
    std::printf("%d %d\n", on ? 1 : 0, IsUsingModem() ? 1 : 0);
    return 0;
}
PROBE_COMMAND("online", "online", probe_online);

}  // namespace

namespace {

// signal NAME: the client's start-up with a companion program (sleep 30)
// whose pid it prints, then the fatal signal NAME (SEGV, ABRT, FPE, ILL).
int probe_signal(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string name = argv[1];
    int sig = name == "SEGV" ? SIGSEGV : name == "ABRT" ? SIGABRT : name == "FPE" ? SIGFPE : name == "ILL" ? SIGILL : 0;
    if (!sig) return 1;
    char* start_argv[] = {argv[0], nullptr};
    if (!cl::StartUp(1, start_argv)) return 1;
    pid_t child = fork();
    if (child == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    cl::companion_pid.store(child);
    std::printf("%d\n", static_cast<int>(child));
    std::fflush(stdout);
    raise(sig);
    return 1;
}
PROBE_COMMAND("signal", "signal SEGV|ABRT|FPE|ILL", probe_signal);

}  // namespace
