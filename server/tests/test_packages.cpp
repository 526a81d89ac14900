// scripts/packages: the one list of the packages scripts/setup installs and
// of the programs the tests call from them. Every program it names is on this
// machine once scripts/setup has run, and a test asking for a program learns
// the package to install, or that the list lacks it.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Packages, EveryProgramNamedIsInstalled) {
    std::istringstream in(ktest::read_file(ktest::source_dir() + "/scripts/packages"));
    std::set<std::string> packages;
    int programs = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string package, tool;
        if (!(words >> package) || package[0] == '#') continue;
        EXPECT_TRUE(packages.insert(package).second) << package << " stands twice";
        while (words >> tool) {
            programs++;
            EXPECT_EQ(ktest::missing_tools({tool}), "");
        }
    }
    // The build's own needs are there too.
    for (const char* p : {"g++", "cmake", "zlib1g-dev", "libssl-dev", "qt6-base-dev", "libgtest-dev"})
        EXPECT_TRUE(packages.count(p)) << p;
    EXPECT_GT(programs, 50);
}

TEST(Packages, AMissingProgramNamesItsPackageAndAnUnlistedOneTheList) {
    EXPECT_EQ(ktest::missing_tools({}), "");
    EXPECT_EQ(ktest::missing_tools({"curl", "ss", "node"}), "");
    // Named by a file that is not there: the package is named.
    const std::string missing = ktest::missing_tools({"curl", "/nonexistent/bin/ss"});
    EXPECT_TRUE(has(missing, "/nonexistent/bin/ss is missing")) << missing;
    EXPECT_TRUE(has(missing, "the package iproute2, which scripts/setup installs")) << missing;
    // A program the list does not name fails even where it is installed.
    const std::string unlisted = ktest::missing_tools({"sh"});
    EXPECT_TRUE(has(unlisted, "sh is not in scripts/packages")) << unlisted;
}

} // namespace
