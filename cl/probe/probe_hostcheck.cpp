// Probe command of the server address rules.
#include "core/config.h"
#include "probe/probe.h"

#include <cstdio>
#include <string>

namespace {

// hostcheck ADDRESS SECURE: the address the server field takes when the
// secure box is set (1) or cleared (0), with the port match of a reading of
// no settings file; nothing when the address stays.
int probe_hostcheck(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostcheck ADDRESS SECURE\n");
        return 1;
    }
    cl::Config.Defaults();
    std::printf("%s\n", cl::Config.HostCheckHttps(argv[1], std::string(argv[2]) != "0").c_str());
    return 0;
}

}  // namespace

PROBE_COMMAND("hostcheck", "hostcheck ADDRESS SECURE", probe_hostcheck);
