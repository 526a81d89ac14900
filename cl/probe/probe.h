// mivra-probe: one command per client function worth calling from a shell.
// Each probe source registers its commands at namespace scope:
//
//     int probe_logfill(int argc, char** argv);
//     PROBE_COMMAND("logfill", "logfill PATH COUNT", probe_logfill);
//
// run() gets the command's own argv: argv[0] is the command name, argv[1..]
// its arguments. It prints one result per line and returns the exit status
// (0 success, 1 failure); main() maps anything else to 1.
#pragma once

#include <vector>

class QCoreApplication;

namespace cl::probe {

// The probe's one Qt application, made at the first call.
QCoreApplication& probe_app();

struct ProbeCommand {
    const char* name;   // the word on the command line
    const char* usage;  // one line: the name and its arguments
    int (*run)(int argc, char** argv);
};

// Adds a command; names must be unique (a second one of a name is refused).
bool probe_register(const ProbeCommand& cmd);

// Every registered command, sorted by name.
std::vector<ProbeCommand> probe_commands();

}  // namespace cl::probe

#define PROBE_CAT_(a, b) a##b
#define PROBE_CAT(a, b) PROBE_CAT_(a, b)
#define PROBE_COMMAND(name, usage, fn)                                                          \
    [[maybe_unused]] static const bool PROBE_CAT(probe_registered_, __COUNTER__) =              \
        ::cl::probe::probe_register(::cl::probe::ProbeCommand{name, usage, fn})
