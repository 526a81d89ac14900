// Name lookups against the real kestrumdns on pipes. The server clock is
// faked, so deadlines, cache expiry and restart pacing move only when a test
// says so; waits for the helper itself are real and bounded. Only localhost
// and a name with an empty label, which the resolver refuses without asking
// a name server, wait for the helper's answer; the answers to .invalid names
// are fed by the tests.
#include "dns2.h"
#include "ini.h"
#include "testsupport.h"
#include "timer.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Call = std::tuple<int, std::string, std::string>; // requester, host, address

std::vector<Call> calls;
int64_t fake_secs;

int64_t fake_clock() { return fake_secs; }

void record(int requester, const char* host, const char* address) { calls.emplace_back(requester, host, address); }

// Process state letter from /proc ('T' stopped, 'Z' ended), or 0 when gone.
char proc_state(int pid) {
    std::string stat = ktest::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t p = stat.rfind(')');
    return p == std::string::npos || p + 2 >= stat.size() ? 0 : stat[p + 2];
}

class Dns2 : public testing::Test {
protected:
    ktest::TempDir dir;
    int helper = 0; // the first helper of the test

    void SetUp() override {
        signal(SIGPIPE, SIG_IGN); // as the server runs: a write to an ended helper fails instead
        fake_secs = 1000000;
        time_set_system_clock_hook(fake_clock);
        ini_set_by_name("path", dir.path().c_str());
        ASSERT_EQ(symlink(ktest::bin_path("kestrumdns").c_str(), dir.file("kestrumdns").c_str()), 0);
        calls.clear();
        gethostbyname_cache_free_all();
        ASSERT_EQ(gethostbyname_init(), 1);
        helper = gethostbyname_helper_pid();
        ASSERT_GT(helper, 0);
    }

    void TearDown() override {
        if (int pid = gethostbyname_helper_pid(); pid > 0) kill(pid, SIGCONT); // a stopped child cannot be reaped
        gethostbyname_free();
        gethostbyname_cache_free_all();
        time_set_system_clock_hook(nullptr);
        ini_reset_defaults();
    }

    // Polls as the run loop does until the predicate holds (at most 10 s).
    bool poll_until(const std::function<bool()>& pred) {
        return ktest::wait_until(
            [&] {
                gethostbyname_poll(0);
                return pred();
            },
            std::chrono::seconds(10));
    }

    // Freezes the helper so requests wait unread in its input pipe. Only
    // once it runs the program: stopped between fork and exec it would not
    // hold the pipe yet.
    void freeze() {
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                char exe[4096] = "";
                readlink(("/proc/" + std::to_string(helper) + "/exe").c_str(), exe, sizeof exe - 1);
                return std::string_view(exe).ends_with("/kestrumdns");
            },
            std::chrono::seconds(5)));
        ASSERT_EQ(kill(helper, SIGSTOP), 0);
        ASSERT_TRUE(ktest::wait_until([&] { return proc_state(helper) == 'T'; }, std::chrono::seconds(5)));
    }
    void thaw() { ASSERT_EQ(kill(helper, SIGCONT), 0); }

    // Takes what waits unread in the frozen helper's input.
    std::string unread_requests() {
        int fd = open(("/proc/" + std::to_string(helper) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        if (fd < 0) return "?";
        int n = 0;
        ioctl(fd, FIONREAD, &n);
        std::string text(n, 0);
        if (n > 0) text.resize(std::max<ssize_t>(read(fd, text.data(), n), 0));
        close(fd);
        return text;
    }

    static int lookup(int requester, std::string_view host) {
        return gethostbyname_non_blocking(requester, host, record);
    }
    static const char* cached(const char* host) {
        const char* a = gethostbyname_non_blocking_cache_lookup(host);
        return a ? a : "(none)";
    }
};

TEST_F(Dns2, FirstRequestIsIdTwoAndUnsafeNamesNeverReachTheHelper) {
    freeze();
    const std::string too_long(201, 'a');
    const std::string_view refused[] = {
        "exit", "quit", "a b", "a\tb", "a\rb", "localhost\n9 evil.invalid", std::string_view("a\0b", 3), too_long,
    };
    for (auto host : refused) EXPECT_EQ(lookup(1, host), 0) << host;
    EXPECT_EQ(unread_requests(), "");
    EXPECT_EQ(gethostbyname_pending(), 0);

    EXPECT_EQ(lookup(1, "localhost"), 1);
    EXPECT_EQ(lookup(2, std::string(200, 'b')), 1);
    EXPECT_EQ(unread_requests(), "2 localhost\n3 " + std::string(200, 'b') + "\n");
    EXPECT_EQ(gethostbyname_pending(), 2);
}

TEST_F(Dns2, AnswersReachTheirRequestersOnceAndAreCached) {
    ASSERT_EQ(lookup(5, "localhost"), 1);
    ASSERT_EQ(lookup(6, "nohost..invalid"), 1);
    ASSERT_TRUE(poll_until([] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<Call>{{5, "localhost", "127.0.0.1"}, {6, "nohost..invalid", ""}}));
    EXPECT_EQ(gethostbyname_pending(), 0);
    EXPECT_STREQ(cached("localhost"), "127.0.0.1");
    EXPECT_STREQ(cached("nohost..invalid"), ""); // a cached failure, not a miss
    EXPECT_STREQ(cached("LOCALHOST"), "(none)"); // the requester lower-cases; the cache is exact

    // An address is kept 30 minutes, a failure 1 minute; an expired entry
    // still answers until the next sweep.
    struct {
        int64_t after;
        bool sweep;
        const char* hit;
        const char* miss;
    } steps[] = {
        {59, true, "127.0.0.1", ""},
        {60, false, "127.0.0.1", ""},
        {60, true, "127.0.0.1", "(none)"},
        {1799, true, "127.0.0.1", "(none)"},
        {1800, false, "127.0.0.1", "(none)"},
        {1800, true, "(none)", "(none)"},
    };
    const int64_t start = fake_secs;
    for (const auto& s : steps) {
        fake_secs = start + s.after;
        if (s.sweep) gethostbyname_cache_free_expired();
        EXPECT_STREQ(cached("localhost"), s.hit) << s.after;
        EXPECT_STREQ(cached("nohost..invalid"), s.miss) << s.after;
    }
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Dns2, FortyPendingLookupsRefuseTheNextUntilOneIsAnswered) {
    for (int i = 0; i < 40; i++) ASSERT_EQ(lookup(i, "localhost"), 1) << i;
    EXPECT_EQ(lookup(40, "localhost"), 0);
    ASSERT_TRUE(poll_until([] { return !calls.empty(); }));
    EXPECT_EQ(lookup(40, "localhost"), 1);
    ASSERT_TRUE(poll_until([] { return calls.size() == 41; }));
    for (int i = 0; i < 41; i++) EXPECT_EQ(calls[i], Call(i, "localhost", "127.0.0.1"));
    EXPECT_EQ(gethostbyname_pending(), 0);
}

// The bytes of the pipe come in whatever chunks the reads make; lines are
// matched to lookups by id. The lookups go to the helper, but its own
// answers are never polled here: the test feeds the answers.
TEST_F(Dns2, AnswerBytesAreCutIntoLinesAndMatchedById) {
    const std::string longline(12000, 'x');
    struct {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<Call> want;
    } cases[] = {
        {"two lines in one read", {"2 10.0.0.5\r\n3 10.0.0.6\n"}, {{1, "a.invalid", "10.0.0.5"}, {2, "b.invalid", "10.0.0.6"}}},
        {"one line over three reads", {"2 10.0", ".0.5\r", "\n3 10.0.0.6\n"}, {{1, "a.invalid", "10.0.0.5"}, {2, "b.invalid", "10.0.0.6"}}},
        {"empty address", {"2 \n"}, {{1, "a.invalid", ""}}},
        {"no blank, unknown id, no number", {"2\n", "9 10.0.0.9\n", "x2 10.0.0.9\n", "2 10.0.0.5\n"}, {{1, "a.invalid", "10.0.0.5"}}},
        {"a skipped lookup fails", {"3 10.0.0.6\n", "2 10.0.0.5\n"}, {{1, "a.invalid", ""}, {2, "b.invalid", "10.0.0.6"}}},
        {"overlong line dropped whole", {longline + " 2 10.0.0.9\n", "2 10.0.0.5\n"}, {{1, "a.invalid", "10.0.0.5"}}},
        {"overlong line over reads", {longline, longline + "3 10.0.0.9\n3 10.0.0.6\n"}, {{1, "a.invalid", ""}, {2, "b.invalid", "10.0.0.6"}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(gethostbyname_init(), 1);
        calls.clear();
        ASSERT_EQ(lookup(1, "a.invalid"), 1);
        ASSERT_EQ(lookup(2, "b.invalid"), 1);
        for (const auto& p : c.chunks) gethostbyname_receive(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(calls, c.want) << c.name;
        EXPECT_EQ(gethostbyname_pending(), 2 - static_cast<int>(c.want.size())) << c.name;
    }
    EXPECT_STREQ(cached("b.invalid"), "10.0.0.6");
}

TEST_F(Dns2, TimedOutLookupIsAnsweredOnceAndItsLateAnswerCached) {
    freeze();
    ASSERT_EQ(lookup(3, "localhost"), 1);
    fake_secs += 9;
    gethostbyname_poll(1);
    EXPECT_TRUE(calls.empty());
    fake_secs += 1;
    gethostbyname_poll(1);
    EXPECT_EQ(calls, (std::vector<Call>{{3, "localhost", ""}}));
    EXPECT_STREQ(cached("localhost"), "(none)"); // a time-out is not a failure of the name
    EXPECT_EQ(gethostbyname_pending(), 1);       // still counts against the limit

    fake_secs += 5;
    thaw();
    ASSERT_TRUE(poll_until([] { return gethostbyname_pending() == 0; }));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_STREQ(cached("localhost"), "127.0.0.1");
}

TEST_F(Dns2, EndedHelperFailsItsLookupsAndIsStartedAgain) {
    freeze();
    for (int i = 1; i <= 3; i++) ASSERT_EQ(lookup(i, "localhost"), 1);
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    ASSERT_TRUE(poll_until([] { return calls.size() >= 3; }));
    EXPECT_EQ(calls, (std::vector<Call>{{1, "localhost", ""}, {2, "localhost", ""}, {3, "localhost", ""}}));
    EXPECT_EQ(gethostbyname_pending(), 0);
    EXPECT_STREQ(cached("localhost"), "(none)");
    EXPECT_NE(proc_state(helper), 'Z'); // reaped

    // It ran for under 10 s, so the next start waits that long.
    EXPECT_EQ(gethostbyname_helper_pid(), 0);
    EXPECT_EQ(lookup(4, "localhost"), 0);
    gethostbyname_poll(0);
    EXPECT_EQ(gethostbyname_helper_pid(), 0);
    fake_secs += 10;
    gethostbyname_poll(0);
    int second = gethostbyname_helper_pid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, helper);

    calls.clear();
    ASSERT_EQ(lookup(5, "localhost"), 1);
    ASSERT_TRUE(poll_until([] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::vector<Call>{{5, "localhost", "127.0.0.1"}}));
}

TEST_F(Dns2, MissingProgramIsRetriedAtTheRestartPace) {
    gethostbyname_free();
    ASSERT_EQ(unlink(dir.file("kestrumdns").c_str()), 0);
    ASSERT_EQ(gethostbyname_init(), 1);
    EXPECT_GT(gethostbyname_helper_pid(), 0); // the start only fails in the child
    ASSERT_TRUE(poll_until([] { return gethostbyname_helper_pid() == 0; }));
    for (int i = 0; i < 5; i++) gethostbyname_poll(0);
    EXPECT_EQ(gethostbyname_helper_pid(), 0);
    EXPECT_EQ(lookup(1, "localhost"), 0);
    fake_secs += 10;
    gethostbyname_poll(0);
    EXPECT_GT(gethostbyname_helper_pid(), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dns2, FreeDropsPendingLookupsWithoutCallingBackAndStopsTheHelper) {
    freeze();
    ASSERT_EQ(lookup(1, "localhost"), 1);
    thaw();
    gethostbyname_free();
    EXPECT_EQ(gethostbyname_pending(), 0);
    EXPECT_EQ(gethostbyname_helper_pid(), 0);
    EXPECT_EQ(proc_state(helper), 0); // ended and reaped
    fake_secs += 60;
    gethostbyname_poll(0); // a stopped link stays stopped
    EXPECT_EQ(gethostbyname_helper_pid(), 0);
    EXPECT_EQ(lookup(2, "localhost"), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dns2, FullCacheReplacesSlotsInTurnFromTheSecond) {
    auto h = [](int i) { return "h" + std::to_string(i) + ".invalid"; };
    for (int i = 0; i < 100; i++) gethostbyname_cache_result(h(i).c_str(), "10.0.0.1");
    // Slot 1 goes first, then 2, ... 99, then slot 0.
    struct {
        int added;         // results added after the first 100
        int gone, kept;    // a host replaced by then, and one still held
    } steps[] = {{1, 1, 0}, {2, 2, 0}, {99, 99, 0}, {100, 0, 100}};
    int added = 0;
    for (const auto& s : steps) {
        for (; added < s.added; added++) gethostbyname_cache_result(h(100 + added).c_str(), "10.0.0.2");
        EXPECT_STREQ(cached(h(s.gone).c_str()), "(none)") << s.added;
        EXPECT_STRNE(cached(h(s.kept).c_str()), "(none)") << s.added;
        EXPECT_STREQ(cached(h(99 + s.added).c_str()), "10.0.0.2") << s.added;
    }
    gethostbyname_cache_free_all();
    EXPECT_STREQ(cached(h(100).c_str()), "(none)");
}

TEST_F(Dns2, SweepTakesOutEveryExpiredEntryAndKeepsTheRest) {
    // Failures (kept 1 minute) at even places, addresses (30 minutes) at odd
    // ones; the last entry is a failure too, so the one moved into a freed
    // slot must itself be looked at again.
    auto n = [](int i) { return "n" + std::to_string(i) + ".invalid"; };
    for (int i = 0; i <= 10; i++) gethostbyname_cache_result(n(i).c_str(), i % 2 ? "10.0.0.1" : "");
    fake_secs += 60;
    gethostbyname_cache_free_expired();
    for (int i = 0; i <= 10; i++) EXPECT_STREQ(cached(n(i).c_str()), i % 2 ? "10.0.0.1" : "(none)") << i;
}

// With a sink in the helper's place nothing is started: request lines go to
// the sink, answers come only as fed, and a refusing sink refuses the lookup.
TEST(Dns2Sink, RequestLinesGoToTheSinkAndNoHelperStarts) {
    static std::vector<std::string> lines;
    static int take = 1;
    ktest::TempDir dir; // no kestrumdns in it: nothing could be started
    fake_secs = 1000000;
    time_set_system_clock_hook(fake_clock);
    ini_set_by_name("path", dir.path().c_str());
    calls.clear();
    gethostbyname_set_sink([](const char* line) {
        lines.emplace_back(line);
        return take;
    });
    ASSERT_EQ(gethostbyname_init(), 1);
    EXPECT_EQ(gethostbyname_helper_pid(), 0);
    EXPECT_EQ(gethostbyname_non_blocking(7, "a.invalid", record), 1);
    EXPECT_EQ(gethostbyname_non_blocking(8, "b.invalid", record), 1);
    take = 0;
    EXPECT_EQ(gethostbyname_non_blocking(9, "c.invalid", record), 0);
    EXPECT_EQ(lines, (std::vector<std::string> {"2 a.invalid\n", "3 b.invalid\n", "4 c.invalid\n"}));
    gethostbyname_receive("3 10.0.0.3\n", 11);
    EXPECT_EQ(calls, (std::vector<Call> {{7, "a.invalid", ""}, {8, "b.invalid", "10.0.0.3"}}));
    fake_secs += 60; // past the restart pace: still nothing to start
    gethostbyname_poll(0);
    EXPECT_EQ(gethostbyname_helper_pid(), 0);
    take = 1;
    gethostbyname_kill_process(); // refused until the next init
    EXPECT_EQ(gethostbyname_non_blocking(10, "d.invalid", record), 0);
    ASSERT_EQ(gethostbyname_init(), 1);
    EXPECT_EQ(gethostbyname_non_blocking(11, "d.invalid", record), 1);
    gethostbyname_free();
    gethostbyname_set_sink(nullptr);
    gethostbyname_cache_free_all();
    time_set_system_clock_hook(nullptr);
    ini_reset_defaults();
}

} // namespace
