// Probe commands of the request, time, proxy and hot-key text helpers.
#include "DComponents/IHotKey.h"
#include "core/args.h"
#include "core/dbuf.h"
#include "core/pile.h"
#include "core/proxy.h"
#include "core/times.h"
#include "platform/registry_file.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The command's arguments, or the lines of standard input when it has none.
std::vector<std::string> Inputs(int argc, char** argv) {
    std::vector<std::string> in(argv + 1, argv + argc);
    if (in.empty())
        for (std::string line; std::getline(std::cin, line);) in.push_back(line);
    return in;
}

// args NAME=VALUE...: one argument string of all pairs.
int probe_args(int argc, char** argv) {
    std::string args;
    for (const std::string& pair : Inputs(argc, argv)) {
        std::size_t eq = pair.find('=');
        if (eq == std::string::npos)
            cl::AddArgs(args, pair);
        else
            cl::AddArgs(args, pair.substr(0, eq), pair.substr(eq + 1));
    }
    std::printf("%s\n", args.c_str());
    return 0;
}

int probe_approx3(int argc, char** argv) {
    for (const std::string& s : Inputs(argc, argv))
        std::printf("%s\n", cl::lib_time_approx3(std::atoll(s.c_str())));
    return 0;
}

// parsetime TEXT...: "hour minute" a text; status 1 when one holds no time.
int probe_parsetime(int argc, char** argv) {
    int rc = 0;
    for (const std::string& s : Inputs(argc, argv)) {
        int hour, minute;
        if (cl::ParseTimeString(s, hour, minute))
            std::printf("%d %d\n", hour, minute);
        else {
            std::printf("no time\n");
            rc = 1;
        }
    }
    return rc;
}

// hotkeytext VALUE...: the display text of each hot-key value (untranslated);
// status 1 when one is not a number from 0 to 65535.
int probe_hotkeytext(int argc, char** argv) {
    int rc = 0;
    for (const std::string& s : Inputs(argc, argv)) {
        char* end = nullptr;
        long v = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end || v < 0 || v > 0xFFFF) {
            std::printf("not a hot key\n");
            rc = 1;
            continue;
        }
        std::printf("%s\n", cl::HotKeyToText(static_cast<int>(v)).c_str());
    }
    return rc;
}

int probe_mid(int, char**) {
    std::printf("%s\n", cl::CreateClientSideMessageID().c_str());
    return 0;
}

// proxy ROOT: the registry's and the Netscape preferences' settings, with
// ROOT standing for the drive and ROOT/registry.dat (when there) for the
// registry; status 1 unless both were read.
int probe_proxy(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: proxy ROOT\n");
        return 1;
    }
    std::string root = argv[1];
    cl::SetDriveRoot(root);
    struct stat st{};
    cl::platform::FileRegistry fixture(root + "/registry.dat");
    if (stat(fixture.path().c_str(), &st) == 0) cl::platform::set_registry(&fixture);
    cl::proxy_settings explorer, netscape;
    bool got_explorer = cl::GetExplorerProxySettings(&explorer);
    bool got_netscape = cl::GetNetscapeProxySettings(&netscape);
    cl::platform::set_registry(nullptr);
    std::printf("%s\n", cl::ProxyString(got_explorer ? &explorer : nullptr).c_str());
    std::printf("%s\n", cl::ProxyString(got_netscape ? &netscape : nullptr).c_str());
    return got_explorer && got_netscape ? 0 : 1;
}

// unpile PILE FOLDER BINARY OVERWRITE: unpacks a pile; prints the result (1 or 0).
int probe_unpile(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: unpile PILE FOLDER BINARY OVERWRITE\n");
        return 1;
    }
    int r = cl::unpile3(argv[1], argv[2], std::atoi(argv[3]) != 0, std::atoi(argv[4]) != 0);
    std::printf("%d\n", r);
    return r == 1 ? 0 : 1;
}

} // namespace

PROBE_COMMAND("unpile", "unpile PILE FOLDER BINARY OVERWRITE", probe_unpile);
PROBE_COMMAND("args", "args NAME=VALUE...", probe_args);
PROBE_COMMAND("approx3", "approx3 SECONDS...", probe_approx3);
PROBE_COMMAND("parsetime", "parsetime TEXT...", probe_parsetime);
PROBE_COMMAND("mid", "mid", probe_mid);
PROBE_COMMAND("hotkeytext", "hotkeytext VALUE...", probe_hotkeytext);
PROBE_COMMAND("proxy", "proxy ROOT", probe_proxy);
