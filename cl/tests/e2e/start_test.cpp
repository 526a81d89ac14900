// End-to-end runs: the real MivraClient on a real X server (Xvfb through
// xvfb-run, its own free display each time), as client.md's Tests ask. Each
// run skips when the e2e programs are missing.
#include "core/standins.h"
#include "testsupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The program's path on PATH, empty when there is none.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= rest.size();) {
        size_t colon = rest.find(':', start);
        std::string dir = rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(E2E, MivraClientStartsAndEndsOnAnXServer) {
    if (const std::string m = ktest::missing_tools({"xvfb-run", "Xvfb", "xauth"}); !m.empty()) GTEST_FAIL() << m;
    std::string xvfb_run = on_path("xvfb-run");
    ktest::RunOptions opt;
    opt.env["QT_QPA_PLATFORM"] = "xcb";  // the real X11 platform, not the tests' offscreen one
    opt.timeout = std::chrono::seconds(60);
    auto r = ktest::run_program({xvfb_run, "-a", "-s", "-screen 0 1280x1024x24 -dpi 96",
                                 ktest::bin_path("MivraClient"), "-stop", "-elog"},
                                opt);
    ASSERT_FALSE(r.timed_out);
    // The xcb platform ends the program when it cannot reach the display.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto lines = lines_of(cl::PathFile("elog.txt"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find("Kestrum Version 2.6k (Feb  9 2004 09:57:28) Logging beginning"), std::string::npos);
}
