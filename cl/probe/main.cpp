// mivra-probe COMMAND ARGS...: calls one client function and prints its result.
// Without arguments it lists its commands. Exit status 0 or 1.
#include "probe/probe.h"

#include "core/startconfig.h"
#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace cl::probe {

namespace {
// Function-local, so registrations from other files' static initialisers
// find it built whatever the order of initialisation.
std::vector<ProbeCommand>& table() {
    static std::vector<ProbeCommand> t;
    return t;
}
}  // namespace

bool probe_register(const ProbeCommand& cmd) {
    for (const auto& c : table())
        if (std::strcmp(c.name, cmd.name) == 0) {
            std::fprintf(stderr, "mivra-probe: command %s registered twice\n", cmd.name);
            return false;
        }
    table().push_back(cmd);
    return true;
}

std::vector<ProbeCommand> probe_commands() {
    auto list = table();
    std::sort(list.begin(), list.end(),
              [](const ProbeCommand& a, const ProbeCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    return list;
}

}  // namespace cl::probe

namespace {
void list_commands(std::FILE* out) {
    std::fprintf(out, "usage: mivra-probe COMMAND ARGS...\ncommands:\n");
    for (const auto& c : cl::probe::probe_commands()) std::fprintf(out, "  %s\n", c.usage);
}
}  // namespace

int main(int argc, char** argv) {
    cl::platform::use_system();
    // The start-up files name the program and so its data folder.
    cl::ConfigIniRead();
    if (argc < 2) {
        list_commands(stdout);
        return 0;
    }
    for (const auto& c : cl::probe::probe_commands())
        if (std::strcmp(c.name, argv[1]) == 0) {
            int rc = c.run(argc - 1, argv + 1);
            std::fflush(stdout);
            return rc == 0 ? 0 : 1;
        }
    std::fprintf(stderr, "mivra-probe: unknown command %s\n", argv[1]);
    list_commands(stderr);
    return 1;
}
