// mivra-probe's thread-tree command, run as the program on a list reply.
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

ktest::RunResult Threads(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{ktest::bin_path("mivra-probe"), "threads"};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions o;
    o.input = input;
    return ktest::run_program(argv, o);
}

TEST(ProbeThreads, RowsInBothOrdersAndTheCountLine) {
    const std::string reply =
        "result success\nitem_data 3:-1:0:1:1:1:0:0:3:0\ngroup_title Three\nitem_data 5:3:3:1:0:1:0:0:3:0\n"
        "group_title Five\nitem_data 6:3:5:1:0:1:0:0:3:0\ngroup_title Six\nitem_data 8:3:3:1:1:1:0:0:3:0\n"
        "group_title Eight\nismore true\n";
    ktest::RunResult r = Threads({}, reply);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3 Three\n 5 Five\n  6 Six\n 8 Eight\n4 Items (2 unread)\n");
    r = Threads({"--recent-first"}, reply);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3 Three\n 8 Eight\n 5 Five\n  6 Six\n4 Items (2 unread)\n");
    // A failure reply lists nothing.
    r = Threads({}, "result failure\nmessage No such group\n");
    EXPECT_EQ(r.out, "0 Items (0 unread)\n");
    EXPECT_NE(Threads({"--oldest-first"}, reply).status, 0);
}

}  // namespace
