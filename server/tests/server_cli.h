// The management command line against a running test server, and readers of
// the files it leaves: the persistent variables and padded text lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"

namespace servercli {

// kestrumsvr -ini <the server's settings> args...
inline ktest::RunResult kestrum(ktest::ServerRun& s, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ktest::bin_path("kestrumsvr"), "-ini", s.dir.file("kestrumsvr.ini")};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv);
}

// Slot n of vars.dat (after its version word); -1 when the file is short.
inline int32_t vars_slot(const std::string& path, int slot) {
    std::string f = ktest::read_file(path);
    int32_t v = -1;
    if (f.size() >= static_cast<size_t>(8 + 4 * slot)) memcpy(&v, f.data() + 4 + 4 * slot, 4);
    return v;
}

// The lines of a file, without their line feeds and the spaces that pad them.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l.erase(l.find_last_not_of(' ') + 1));
    return out;
}

} // namespace servercli
