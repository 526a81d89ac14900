// End-to-end runs: the real MivraClient on a real X server (an Xvfb of
// its own on a free display each time), as client.md's Tests ask. Each
// run skips when the e2e programs are missing.
#include "core/standins.h"
#include "e2e.h"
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
    std::string xvfb_run = on_path("xvfb-run");
    if (xvfb_run.empty() || on_path("Xvfb").empty() || on_path("xauth").empty())
        GTEST_SKIP() << "xvfb-run, Xvfb or xauth is not installed (the e2e packages of client.md)";
    auto r = e2e::run_on_display({ktest::bin_path("MivraClient"), "-stop", "-elog"}, std::chrono::seconds(60));
    ASSERT_FALSE(r.timed_out);
    // The xcb platform ends the program when it cannot reach the display.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto lines = lines_of(cl::PathFile("elog.txt"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find("Kestrum Version 2.6k (Feb  9 2004 09:57:28) Logging beginning"), std::string::npos);
}
