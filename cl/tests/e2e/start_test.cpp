// End-to-end runs: the real MivraClient on a real X server (an Xvfb of
// its own on a free display each time), as client.md's Tests ask. A run
// fails, naming the package, when an e2e program is missing.
#include "core/main_calls.h"
#include "core/version.h"
#include "e2e.h"
#include "testsupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(E2E, MivraClientStartsAndEndsOnAnXServer) {
    if (const std::string m = ktest::missing_tools({"Xvfb", "xprop", "flock"}); !m.empty()) GTEST_FAIL() << m;
    auto r = e2e::run_on_display({ktest::bin_path("MivraClient"), "-stop", "-elog"}, std::chrono::seconds(60));
    ASSERT_FALSE(r.timed_out);
    // The xcb platform ends the program when it cannot reach the display.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto lines = lines_of(cl::PathFile("elog.txt"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find("Kestrum Version 2.6k (" + cl::MivraBuildDate() + " " + cl::MivraBuildTime() + ") Logging beginning"), std::string::npos);
}
