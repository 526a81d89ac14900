/*
 * Drives the clock, stopwatch and usage functions with clocks the tests set by hand, so that exact
 * seconds and percentages can be expected. The Clock fixture installs both fake clocks before each
 * test and takes them out afterwards, as the hooks are shared by the whole process and the
 * ClockSystem tests need the real time. Functions that report through a printf-like callback are
 * given collect, which stores each message in printed for the test to examine. The remaining tests
 * cover checksums, option lists and figures about the process, and use no fake clock.
 */
#include "timer.h"

#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

int64_t sys_secs = 0;
int64_t fake_seconds() { return sys_secs; }

int64_t fine_secs = 0;
int fine_nans = 0;
void fake_nano(int64_t* s, int* n) {
    *s = fine_secs;
    *n = fine_nans;
}

std::vector<std::string> printed;
// Stands in for the print function given to the log calls. One call makes one entry, so the tests
// can count messages; a text longer than 1999 characters would be cut.
int collect(const char* fmt, ...) {
    char bf[2000];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(bf, sizeof bf, fmt, ap);
    va_end(ap);
    printed.emplace_back(bf);
    return 0;
}

int count_with(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
    return n;
}

// SetUp gives known start values: the system clock at 1000000, the fine clock at 100.0 seconds,
// and both printed and the usage samples empty.
class Clock : public testing::Test {
protected:
    void SetUp() override {
        sys_secs = 1000000;
        time_set_system_clock_hook(fake_seconds);
        fine_secs = 100;
        fine_nans = 0;
        time_set_nano_clock_hook(fake_nano);
        printed.clear();
        recent_usage_reset();
    }
    void TearDown() override {
        // A null hook brings back the real clock for the tests that follow in the same process.
        time_set_system_clock_hook(nullptr);
        time_set_nano_clock_hook(nullptr);
    }
    // Moves the system clock, then reads the server clock.
    int64_t at(int64_t s) {
        sys_secs = s;
        return time_now();
    }
};

} // namespace

// A step back of two seconds is covered by repeating the last time, with no message. The clock
// moves on once the system time has passed that value.
TEST_F(Clock, SmallBackwardStepIsSilent) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(at(1000000), 1000000);
    EXPECT_EQ(at(999998), 1000000);
    EXPECT_EQ(at(999999), 1000000);
    EXPECT_EQ(at(1000001), 1000001);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

// The clock stands at 1000000 while the system time climbs back from 999990. One message opens the
// stretch and one closes it, however many readings fall between.
TEST_F(Clock, LargeBackwardStepHeldAndWarnedOnce) {
    EXPECT_EQ(at(1000000), 1000000);
    EXPECT_EQ(time_now_last(), 1000000);
    testing::internal::CaptureStdout();
    int64_t last = 0;
    for (int64_t s : {999990, 999991, 999995, 999999, 1000000, 1000001}) {
        int64_t t = at(s);
        EXPECT_GE(t, last);
        last = t;
        EXPECT_EQ(t, s < 1000000 ? 1000000 : s);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_with(out, "Arghh - Time has gone backwards by about 10 seconds"), 1) << out;
    EXPECT_EQ(count_with(out, "Finished pretending it's"), 1) << out;
    EXPECT_LT(out.find("Arghh"), out.find("Finished pretending"));
}

// With argument 0 even a step back of 1000 seconds gives no message, but the time is still held at
// 5000.
TEST_F(Clock, QuietReadingHoldsWithoutWarning) {
    sys_secs = 5000;
    EXPECT_EQ(time_now2(0), 5000);
    testing::internal::CaptureStdout();
    sys_secs = 4000;
    EXPECT_EQ(time_now2(0), 5000);
    sys_secs = 6000;
    EXPECT_EQ(time_now2(0), 6000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

// Setting the hook in SetUp must drop readings left by earlier tests, or one of those would be
// returned here in place of 4242.
TEST_F(Clock, LastReadingBeforeTheFirstIsTheSystemTime) {
    sys_secs = 4242;
    EXPECT_EQ(time_now_last(), 4242);
}

TEST(ClockSystem, RealClockIsNearTheSystemTime) {
    time_set_system_clock_hook(nullptr);
    int64_t t = time_now();
    EXPECT_LE(std::llabs(t - static_cast<int64_t>(time(nullptr))), 2);
    int64_t s;
    int n;
    nano_time(&s, &n);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 1000000000);
    EXPECT_EQ(n % 1000, 0); // microsecond resolution
    double cpu = lib_clock_usage();
    EXPECT_GE(cpu, 0.0);
    EXPECT_LE(cpu, 100.0);
}

// In a loop turn "now" is read from the loop's readings, not the clock: the
// wait's end serves the turn's callbacks, and after them a reader gets the
// latest reading, so that a long callback, which ends with one, does not
// leave the scheduler's passes a second behind.
TEST(ClockSystem, NowInALoopTurnIsTheLatestReading) {
    time_set_system_clock_hook(nullptr);
    time_set_nano_clock_hook(nullptr);
    lib_sleep_start();
    // The end of the wait takes the reading that the calls below are served from.
    lib_sleep_end(); // a wait ended
    int64_t woke;
    int nans;
    time_turn_fine(&woke, &nans); // outside a turn: the clock
    const int64_t now = time_now_turn();
    EXPECT_LE(std::llabs(now - static_cast<int64_t>(time(nullptr))), 1);
    time_turn_hold(1);
    EXPECT_EQ(time_now(), now) << "the turn takes the wait's reading";
    time_turn_hold(0);
    // A callback of more than a second, without a reading until its end.
    usleep(1100000);
    EXPECT_EQ(time_now_turn(), now) << "no reading of its own";
    // This call reads the clock and so moves the turn's time, which stood still through the sleep.
    lib_milli_time(); // the callback's end
    EXPECT_GE(time_now_turn(), now + 1);
    EXPECT_LE(std::llabs(time_now_turn() - static_cast<int64_t>(time(nullptr))), 1);
    EXPECT_GE(time_now(), time_now_turn()) << "never back";
}

TEST_F(Clock, StopwatchesAndMilliseconds) {
    stopwatch w;
    lib_timer_start(&w);
    fine_secs = 101;
    fine_nans = 500000000;
    // Results are in microseconds: from 100.0 to 101.5 seconds is 1500000.
    EXPECT_EQ(lib_timer_tmsg(&w, "step"), 1500000);
    EXPECT_EQ(w.secs, 100); // tmsg leaves the start alone
    // lib_timer_end puts the elapsed time in place of the start, so w then holds 1.5 seconds and
    // can be added to a total. To measure again it must be started again.
    EXPECT_EQ(lib_timer_end(&w), 1500000);
    EXPECT_EQ(w.secs, 1);
    EXPECT_EQ(w.nans, 500000000);
    stopwatch total{0, 0};
    EXPECT_EQ(lib_timer_add(&total, &w), 1500000);
    // Twice 1.5 seconds: the two halves are carried into a whole second, which leaves 3 and no
    // nanoseconds.
    EXPECT_EQ(lib_timer_add(&total, &w), 3000000);
    EXPECT_EQ(total.secs, 3);
    EXPECT_EQ(total.nans, 0);
    lib_timer_clear(&total);
    EXPECT_EQ(total.secs + total.nans, 0);

    // Across a second boundary with fewer nanoseconds than at the start.
    fine_secs = 200;
    fine_nans = 900000000;
    lib_timer_start(&w);
    fine_secs = 201;
    fine_nans = 100000000;
    // 201.1 - 200.9 = 0.2 seconds. The nanoseconds alone would give a negative difference, so a
    // second has to be borrowed.
    EXPECT_EQ(lib_timer_end(&w), 200000);

    int64_t m0 = lib_milli_time();
    fine_secs = 203;
    fine_nans = 445000000;
    // From 201.1 to 203.445 seconds is 2345 milliseconds.
    EXPECT_EQ(lib_milli_time() - m0, 2345);
}

// The last reading is the one of lib_milli_time or of the wait's accounting,
// never one the clock has moved past unread.
TEST_F(Clock, LastMillisecondsAreTheLastReading) {
    int64_t m0 = lib_milli_time();
    fine_nans = 250000000;
    EXPECT_EQ(lib_milli_last(), m0) << "read the clock";
    // Starting a wait reads the clock, so the 250 ms that went unnoticed above now show.
    lib_sleep_start();
    EXPECT_EQ(lib_milli_last(), m0 + 250);
    fine_secs = 101;
    lib_sleep_end();
    EXPECT_EQ(lib_milli_last(), m0 + 1250);
    fine_nans = 600000000;
    EXPECT_EQ(lib_milli_time(), m0 + 1600);
    EXPECT_EQ(lib_milli_last(), m0 + 1600);
    // A new hook starts the count afresh from the second it shows: the first
    // last reading reads it.
    time_set_nano_clock_hook(fake_nano);
    // The clock stands at 101.6. Counted from second 101, the first the new hook shows, that makes
    // 600.
    EXPECT_EQ(lib_milli_last(), 600);
}

TEST(ActiveAdd, Normalises) {
    // The nanoseconds must end between 0 and 999999999 whatever the signs. In the fourth case 1.5
    // + 2 - 0.7 gives 2.8; in the last, -1.5 is stored as -2 seconds and 500000000 nanoseconds.
    struct {
        int64_t s;
        int n;
        int64_t add_s;
        int add_n;
        int64_t out_s;
        int out_n;
    } cases[] = {
        {5, 999999999, 0, 2, 6, 1},
        {5, 0, 0, -1, 4, 999999999},
        {5, 999999999, 0, 1, 6, 0}, // a whole second is carried
        {1, 500000000, 2, -700000000, 2, 800000000},
        {0, 0, 0, -1500000000, -2, 500000000},
    };
    for (const auto& c : cases) {
        int64_t s = c.s;
        int n = c.n;
        lib_active_add(&s, &n, c.add_s, c.add_n);
        EXPECT_EQ(s, c.out_s) << c.s << "." << c.n;
        EXPECT_EQ(n, c.out_n) << c.s << "." << c.n;
    }
}

TEST_F(Clock, StatisticsPeriodSplitsBusyAndSleep) {
    ktest::TempDir d;
    // The log goes below this path, so the temporary directory is set and applied before logging
    // is switched on.
    ini_set_by_name("path", d.path().c_str());
    ini_apply();
    imsg_set_enabled(1);

    lib_active_start();
    fine_secs = 101; // one second busy
    lib_sleep_start();
    fine_secs = 104; // three asleep
    lib_sleep_end();
    lib_active_log(collect);

    ASSERT_GE(printed.size(), 3u);
    // One second busy out of four is 25%. The comparison stops before the CPU figure, which comes
    // from the real process and varies.
    EXPECT_EQ(printed[0].rfind("Been active for 25.00% of the time for previous 4.00 seconds. CPU Usage=", 0), 0u)
        << printed[0];
    bool memory = false, files = false;
    for (const auto& p : printed) {
        memory |= p.find("allocated") != std::string::npos;
        files |= p.find("currently open file(s)") != std::string::npos;
    }
    EXPECT_TRUE(memory);
    EXPECT_TRUE(files);

    // The totals start again after the log.
    printed.clear();
    // From 104 to 106 with no sleep between, so the new period is busy throughout.
    fine_secs = 106;
    lib_sleep_start();
    lib_active_log(collect);
    EXPECT_NE(printed[0].find("Been active for 100.00% of the time for previous 2.00 seconds"), std::string::npos)
        << printed[0];

    // The log is closed before it is read, so that what was written is in the file.
    imsg_close();
    std::string info = ktest::read_file(d.path() + "/log/info.log");
    EXPECT_NE(info.find("Since last log, have used 1.000000000 seconds"), std::string::npos) << info;
    EXPECT_NE(info.find("Since last log, have slept 3.000000000 seconds"), std::string::npos) << info;
    imsg_set_enabled(0);
    // Settings and logging are shared by the whole process, so they are put back for the tests
    // that follow.
    ini_reset_defaults();
    ini_apply();
}

// The fake clock does not move between start and log, so both the busy time and the period are
// zero.
TEST_F(Clock, EmptyPeriodIsNotADivisionByZero) {
    lib_active_start();
    lib_active_log(collect);
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(printed[0].find("Been active for 0.00% of the time for previous 0.00 seconds"), std::string::npos)
        << printed[0];
}

TEST_F(Clock, UsageTotalsAtTheirMultiples) {
    // A sample is the busy percentage, the CPU percentage and its length in seconds.
    recent_usage_add(50, 10, 60);
    recent_usage_log(collect, 1, 10, 60, 99999, 0);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "Been active for 50.00% of the time for previous 60.00 seconds. CPU Usage=10.00%");

    // Ten samples: the tenth log shows the 10-minute total, weighted by seconds.
    for (int i = 1; i < 9; i++) recent_usage_add(50, 10, 60);
    recent_usage_add(100, 40, 120);
    printed.clear();
    recent_usage_log(collect, 1, 10, 60, 99999, 0);
    ASSERT_EQ(printed.size(), 2u);
    // Nine samples of 60 seconds at 50% and one of 120 at 100% make (27000 + 12000) / 660 =
    // 59.09%. For the CPU, (5400 + 4800) / 660 = 15.45%. The period is 660 seconds, or 11 minutes.
    EXPECT_EQ(printed[1], "Total.1: Active for 59.09% of the time for previous 11.00 minutes. CPU Usage=15.45%");

    // Not at a multiple: no total unless the times flag asks for it.
    recent_usage_add(50, 10, 60);
    printed.clear();
    recent_usage_log(collect, 1, 10, 60, 99999, 0);
    EXPECT_EQ(printed.size(), 1u);
    printed.clear();
    recent_usage_log(collect, 2, 10, 60, 99999, 1);
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(printed[0].rfind("At ", 0), 0u) << printed[0];
    // The two newest samples are asked for and the older comes first, so the 100% one added before
    // the last leads.
    EXPECT_NE(printed[0].find(".000: Been active for 100.00%"), std::string::npos) << printed[0];
    EXPECT_EQ(printed[2].rfind("Total.1:", 0), 0u);
    EXPECT_EQ(printed[3].rfind("Total.2: Active for", 0), 0u); // 11 samples against 10; no Total.3
}

TEST_F(Clock, UsageRingBeforeAndAfterWrapping) {
    // Five samples are asked for but only three exist. Together they last 0.9 seconds.
    for (int i = 0; i < 3; i++) recent_usage_add(i, 0, 0.3);
    recent_usage_log(collect, 5, 10, 60, 99999, 1);
    ASSERT_EQ(printed.size(), 3u); // only what was stored, and no totals below a second
    EXPECT_NE(printed[0].find("for 0.00%"), std::string::npos);

    recent_usage_reset();
    // This adds 1441 samples to a ring of 1440. Each sample's percentage is its own number, so the
    // first and last lines show which were kept.
    for (int i = 0; i <= 1440; i++) recent_usage_add(i, 0, 1);
    printed.clear();
    recent_usage_log(collect, 99999, 0, 0, 0, 0);
    ASSERT_EQ(printed.size(), 1440u);
    EXPECT_NE(printed.front().find("for 1.00%"), std::string::npos) << printed.front(); // sample 0 overwritten
    EXPECT_NE(printed.back().find("for 1440.00%"), std::string::npos) << printed.back();
}

TEST(Checksum, BlocksAndFiles) {
    EXPECT_EQ(lib_checksum2("abc", 3), 14607);
    EXPECT_EQ(lib_checksum2("", 0), 0);
    EXPECT_EQ(lib_checksum2("\xff", 1), 1206); // bytes are signed
    ktest::TempDir d;
    ktest::write_file(d.file("abc"), "abc");
    EXPECT_EQ(lib_checksum(d.file("abc").c_str()), 14607);
    // Bytes above 0x7F count as negative, so this also checks that the file version and the block
    // version treat them alike.
    std::string big(10000, '\x80');
    ktest::write_file(d.file("big"), big);
    EXPECT_EQ(lib_checksum(d.file("big").c_str()), lib_checksum2(big.data(), static_cast<int64_t>(big.size())));
    // A file that cannot be opened gives 0, the same result as an empty block.
    EXPECT_EQ(lib_checksum(d.file("none").c_str()), 0);
}

TEST(OptionLists, HtmlAndCommaLists) {
    // After the list come the index of the selected item, a flag for a comma list in place of
    // HTML, and a flag for using the index as the value.
    const char* items[] = {"red", "green", "blue", nullptr};
    EXPECT_STREQ(lib_make_options_list(items, 1, 0, 0),
                 "<option  value=\"red\">red</option>\n"
                 "<option selected value=\"green\">green</option>\n"
                 "<option  value=\"blue\">blue</option>\n");
    EXPECT_STREQ(lib_make_options_list(items, 0, 0, 1),
                 "<option selected value=\"0\">red</option>\n"
                 "<option  value=\"1\">green</option>\n"
                 "<option  value=\"2\">blue</option>\n");
    EXPECT_STREQ(lib_make_options_list(items, 0, 1, 0), "red,green,blue");
    // An empty item ends the list just as the null pointer does, so "b" is not reached.
    const char* stop[] = {"a", "", "b", nullptr};
    EXPECT_STREQ(lib_make_options_list(stop, 0, 1, 0), "a");

    // The first name is selected if it is in the list, otherwise the second, and if neither is
    // there the first item.
    const char* fallback[] = {"one", "two", "three", nullptr};
    EXPECT_NE(std::string(lib_make_options_list2(fallback, "nine", "three")).find("<option selected value=\"three\">"),
              std::string::npos);
    EXPECT_NE(std::string(lib_make_options_list2(fallback, "two", "three")).find("<option selected value=\"two\">"),
              std::string::npos);
    EXPECT_NE(std::string(lib_make_options_list2(fallback, "x", "y")).find("<option selected value=\"one\">"),
              std::string::npos);
}

TEST(OptionLists, OverlongItemsAreSkipped) {
    std::string a(1000, 'a'), b(1000, 'b'), c(1000, 'c'), big(3000, 'x');
    const char* items[] = {a.c_str(), b.c_str(), big.c_str(), c.c_str(), "z", nullptr};
    // Index -1 selects nothing. After "a,b" with 2001 characters the 3000 of big no longer fit,
    // but c and z still do.
    std::string out = lib_make_options_list(items, -1, 1, 0);
    EXPECT_EQ(out, a + "," + b + "," + c + ",z");
    std::string html = lib_make_options_list(items, -1, 0, 0);
    // In HTML an item of 1000 letters appears twice and takes 2028 characters with its markup. Two
    // make 4056, a third would pass 4998 and is left out, and the 30 for "z" fit again.
    EXPECT_LE(html.size(), 4998u);
    EXPECT_EQ(html, "<option  value=\"" + a + "\">" + a + "</option>\n<option  value=\"" + b + "\">" + b +
                        "</option>\n<option  value=\"z\">z</option>\n"); // later pieces still tried
}

TEST(SystemFigures, HandlesUidsAndName) {
    int before = 0;
    // F_GETFD fails on a number that is not open, so this counts open descriptors without changing
    // them. The second count shows that lib_handle_count leaves none open behind it.
    for (int fd = 0; fd < 4096; fd++) before += fcntl(fd, F_GETFD) != -1;
    int n = lib_handle_count();
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 1000);
    int after = 0;
    for (int fd = 0; fd < 4096; fd++) after += fcntl(fd, F_GETFD) != -1;
    EXPECT_EQ(after, before);

    EXPECT_EQ(lib_unix_uid("root"), 0);
    EXPECT_EQ(lib_unix_uid("no-such-user-kestrum"), -1);
    EXPECT_STREQ(lib_program_name(), "Kestrum");
}

TEST(SystemFigures, MemoryLogEitherForm) {
    printed.clear();
    lib_memory_log(collect);
    ASSERT_EQ(printed.size(), 1u);
    // A negative total selects the other wording, so the test accepts the form that fits the
    // allocator in use.
    const char* form = dmalloc_tot_allocated() < 0 ? "Currently have allocated " : "Memory: Currently allocated ";
    EXPECT_EQ(printed[0].rfind(form, 0), 0u) << printed[0];
}
