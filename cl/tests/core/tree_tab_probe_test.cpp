// The options tree through the probe: the nodes of a set of captions and
// the search box after a search with nothing to find.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(TreeTabProbe, PrintsTheNodesAndTheSearchResult) {
    const std::vector<std::string> captions{"Email", "Email - Incoming", "Email - Outgoing", "A-B", "A-C"};
    const std::string nodes = "0|Email\n1| Incoming\n1| Outgoing\n0|A\n1|B\n1|C\n";
    struct {
        std::vector<std::string> extra;
        std::string out;
    } rows[] = {
        {{}, nodes},
        {{"--find", ""}, nodes + "No matching results\n"},
        {{"--find", "OUT"}, nodes + "Result 1 of 1\n"},
    };
    for (const auto& r : rows) {
        std::vector<std::string> argv{ktest::bin_path("mivra-probe"), "treetab"};
        argv.insert(argv.end(), captions.begin(), captions.end());
        argv.insert(argv.end(), r.extra.begin(), r.extra.end());
        auto run = ktest::run_program(argv);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, r.out);
    }
}
