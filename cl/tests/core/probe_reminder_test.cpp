// mivra-probe's reminder command, run as the program.
#include "testsupport.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

ktest::RunResult Probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ktest::bin_path("mivra-probe"), "reminder"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ktest::run_program(argv, ktest::RunOptions{});
}

TEST(ProbeReminder, SheetValuesPrintTheirRequestArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
    } cases[] = {
        {{"in", "90", "Minutes"}, 0, "&remind_in=5400&reminder_type=1\n"},
        {{"now", "repeat", "1", "Days"}, 0, "&remind_in=1&reminder_type=2&repeat_in=86400\n"},
        {{"now"}, 0, "\n"},
        {{"in", "4000", "weeks"}, 1, "Invalid time format for reminder message\n"},
    };
    for (const Case& c : cases) {
        auto r = Probe(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    EXPECT_EQ(Probe({"in", "90", "Fortnights"}).status, 1);
    EXPECT_EQ(Probe({}).status, 1);
}

TEST(ProbeReminder, SendAtAPastTimeIsRefused) {
    std::time_t yesterday = std::time(nullptr) - 86400;
    std::tm t{};
    localtime_r(&yesterday, &t);
    auto r = Probe({"at", "12:00", std::to_string(t.tm_mday), std::to_string(t.tm_mon + 1),
                    std::to_string(t.tm_year + 1900)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Reminder time must be in the future\n");
    r = Probe({"at", "noon"});
    EXPECT_EQ(r.out, "Invalid time format for reminder message\n");
}

}  // namespace

namespace {

// The acceptance line of the typed reminder delays, as the program prints it.
TEST(ProbeReminder, CustomDelaysPrintTheirMinutesOrTheRefusal) {
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "customdelay", "2 hours", "3 Days", "45min",
                                 "1 week", "10", "9999999999 days"},
                                ktest::RunOptions{});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "120\n4320\n45\nInvalid reminder time\nInvalid reminder time\nInvalid reminder time\n");
}

}  // namespace
