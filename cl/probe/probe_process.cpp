// Probe command of the companion program.
#include "core/process.h"
#include "probe/probe.h"

#include <cstdio>
#include <sys/wait.h>

namespace {

// companion COMMAND: starts the companion as the client's settings would,
// prints whether it runs, then waits for it to end.
int probe_companion(int argc, char** argv) {
    if (argc != 2) return 1;
    int runs = cl::ExternalProcessInit(argv[1]);
    std::printf("%d\n", runs);
    std::fflush(stdout);
    pid_t pid = cl::companion_pid.load();
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return runs ? 0 : 1;
}
PROBE_COMMAND("companion", "companion COMMAND", probe_companion);

}  // namespace
