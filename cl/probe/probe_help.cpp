// Probe commands of the help pages: their online addresses and the local page.
#include "core/help.h"
#include "core/paths.h"
#include "core/startconfig.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

cl::TMain::help_server ServerOf(char** argv) {
    cl::TMain::help_server s;
    s.host = argv[1];
    s.port = std::atoi(argv[2]);
    return s;
}

// helpref HOST PORT LANG ID...: the online address of each help context.
int probe_helpref(int argc, char** argv) {
    if (argc < 5) return 1;
    const cl::TMain::help_server s = ServerOf(argv);
    for (int i = 4; i < argc; i++)
        std::printf("%s\n", cl::TMain::HelpRefFor(s, argv[3], cl::TMain::HelpIDLookup(std::atoi(argv[i]))).c_str());
    return 0;
}

// offlinehelp HOST PORT PAGE: the local help page for the page written in
// the data folder; its path printed.
int probe_offlinehelp(int argc, char** argv) {
    if (argc < 4) return 1;
    const cl::TMain::help_server s = ServerOf(argv);
    const std::string path = cl::PathFile("kestrum.htm");
    const bool ok = cl::TMain::WriteOfflineHelpPage(
        path, cl::TMain::OfflineHelpPage(argv[3], cl::CProgramName(), s.host,
                                         [&s](const std::string& page) { return cl::TMain::HelpRefFor(s, "", page); }));
    std::printf("%s\n", ok ? path.c_str() : "not written");
    return ok ? 0 : 1;
}

}  // namespace

PROBE_COMMAND("helpref", "helpref HOST PORT LANG ID...", probe_helpref);
PROBE_COMMAND("offlinehelp", "offlinehelp HOST PORT PAGE", probe_offlinehelp);
