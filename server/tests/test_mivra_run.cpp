// The scheduler and background jobs in process, driven by the clock hooks;
// start-up, reloads and shutdown on the real kestrumsvr.
#include "mivra.h"

#include "chan.h"
#include "emsg.h"
#include "ini.h"
#include "jabber.h"
#include "lib.h"
#include "lib_time.h"
#include "member.h"
#include "timer.h"
#include "vars.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testsupport.h"

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

int64_t fake_millis = 0;
void fake_nano(int64_t* secs, int* nans) {
    *secs = 1000000 + fake_millis / 1000;
    *nans = static_cast<int>(fake_millis % 1000) * 1000000;
}

// Local time of a calendar hour, so the daily run's hour test does not depend on the zone.
int64_t local_time(int year, int month, int day, int hour, int minute) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test has its own data root with the logs on, and leaves the
// scheduler, the jobs, the clocks and the settings as a new process has them.
class Scheduler : public testing::Test {
protected:
    static constexpr mivra_job no_jobs[1] = {{"none", nullptr}};
    ktest::TempDir dir;
    void SetUp() override {
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
        set("path", dir.path().c_str());
        set("log_info", "on 1MB 2 no-flush");
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
        mivra_idle_reset();
        time_set_system_clock_hook(fake_clock);
    }
    void TearDown() override {
        // Back to idle mode through an empty job list: the server's own jobs
        // may find work in this data folder and keep it continuing.
        mivra_set_jobs(no_jobs, 0);
        mivra_continue();
        mivra_set_jobs(nullptr, 0);
        mivra_idle_reset();
        // The idle turns opened the Jabber listener: its record goes, then
        // its channel (no loop here closes what the turns opened).
        jabber_free_all();
        chan_exit();
        // A daily run arms the member clean-up walk: it ends here, over this
        // folder's groups, not over a later test's.
        while (member_remove_continue()) {
        }
        time_set_system_clock_hook(nullptr);
        time_set_nano_clock_hook(nullptr);
        vars_defaults();
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
    }
    static void set(const char* name, const char* value) { ASSERT_EQ(ini_set_by_name(name, value), 1) << name; }
    void pass_at(int64_t t) {
        fake_now = t;
        mivra_idle();
    }
    std::string log(const char* name) {
        imsg_flush();
        return ktest::read_file(dir.path() + "/log/" + name);
    }
};

const int64_t T0 = 1800000000;

TEST_F(Scheduler, FirstPassStaggersThenEachBlockKeepsItsPeriod) {
    set("ops_on_startup", "false");
    pass_at(T0);
    mivra_idle_times s = mivra_idle_get_times();
    EXPECT_EQ(s.every1, T0);
    EXPECT_EQ(s.every10, T0);
    EXPECT_EQ(s.every_status, T0);
    EXPECT_EQ(s.every60, T0 - 55);
    EXPECT_EQ(s.every5mins, T0 - 205);
    EXPECT_EQ(s.everyhour, T0 - 3445);

    // When each block ran during the first 200 seconds, one pass a second.
    std::vector<int64_t> ran10, ran60, ran5m, ranh;
    for (int64_t t = T0 + 1; t <= T0 + 200; t++) {
        mivra_idle_times before = mivra_idle_get_times();
        pass_at(t);
        mivra_idle_times after = mivra_idle_get_times();
        ASSERT_EQ(after.every1, t);
        if (after.every10 != before.every10) ran10.push_back(t - T0);
        if (after.every60 != before.every60) ran60.push_back(t - T0);
        if (after.every5mins != before.every5mins) ran5m.push_back(t - T0);
        if (after.everyhour != before.everyhour) ranh.push_back(t - T0);
    }
    EXPECT_EQ(ran10.size(), 20u);
    EXPECT_EQ(ran10.front(), 10);
    EXPECT_EQ(ran60, (std::vector<int64_t>{5, 65, 125, 185}));
    EXPECT_EQ(ran5m, (std::vector<int64_t>{95}));
    EXPECT_EQ(ranh, (std::vector<int64_t>{155}));
    // The minute tick marks the server as running, with its time, on disk.
    EXPECT_EQ(vars[VAR_RUNNING], 1);
    EXPECT_EQ(vars[VAR_LAST_TICK], T0 + 185);
    vars_defaults();
    ASSERT_EQ(vars_load(1), 1);
    EXPECT_EQ(vars[VAR_RUNNING], 1);
    // The hourly block opened a period of background work.
    EXPECT_EQ(mivra_continuing(), 1);
    std::string info = log("info.log");
    EXPECT_TRUE(contains(info, "Staggering daily operations"));
    EXPECT_TRUE(contains(info, "******** EVERY HOUR ********"));
    EXPECT_FALSE(contains(info, "EVERY DAY"));
}

// A test server's ten-second block every KESTRUM_TEST_TEN_SECONDS seconds;
// a value that is no number of seconds from 1 to 10 leaves the 10.
TEST_F(Scheduler, TestTenSecondsSetTheTenSecondBlocksPeriod) {
    set("ops_on_startup", "false");
    int64_t start = T0;  // each row later: the clock never goes back
    for (auto [value, every] : {std::pair{"1", 1}, {"3", 3}, {"10", 10}, {"0", 10}, {"-2", 10}, {"2s", 10},
                                {"11", 10}, {"", 10}}) {
        setenv("KESTRUM_TEST_TEN_SECONDS", value, 1);
        mivra_idle_reset();
        std::vector<int64_t> ran10;
        for (int64_t t = start; t <= start + 30; t++) {
            const int64_t before = mivra_idle_get_times().every10;
            pass_at(t);
            if (mivra_idle_get_times().every10 != before) ran10.push_back(t - start);
        }
        start += 100;
        std::vector<int64_t> expected;
        for (int64_t t = 0; t <= 30; t += every) expected.push_back(t);
        EXPECT_EQ(ran10, expected) << '"' << value << '"';
    }
    unsetenv("KESTRUM_TEST_TEN_SECONDS");
    mivra_idle_reset();
}

TEST_F(Scheduler, StalledLoopRunsEachDueBlockOnce) {
    pass_at(T0);
    pass_at(T0 + 180); // three minutes without a pass
    mivra_idle_times s = mivra_idle_get_times();
    for (int64_t stamp : {s.every1, s.every10, s.every60, s.every5mins, s.everyhour, s.every_status})
        EXPECT_EQ(stamp, T0 + 180);
    pass_at(T0 + 181);
    s = mivra_idle_get_times();
    EXPECT_EQ(s.every1, T0 + 181);
    EXPECT_EQ(s.every10, T0 + 180);
    EXPECT_EQ(s.every60, T0 + 180);
    EXPECT_EQ(s.every_status, T0 + 180);
    // The stamps never go back within the same second either.
    pass_at(T0 + 181);
    EXPECT_EQ(mivra_idle_get_times().every1, T0 + 181);
}

TEST_F(Scheduler, StatusIntervalOfZeroWritesEverySecond) {
    set("log_status_interval", "0");
    for (int64_t t = T0; t < T0 + 3; t++) {
        pass_at(t);
        EXPECT_EQ(mivra_idle_get_times().every_status, t);
    }
    set("log_status_interval", "1 minute");
    pass_at(T0 + 3);
    EXPECT_EQ(mivra_idle_get_times().every_status, T0 + 2);
}

TEST_F(Scheduler, OpsOnStartupRunsDailyAndWeeklyInTheFirstPass) {
    set("ops_on_startup", "true");
    pass_at(T0);
    mivra_idle_times s = mivra_idle_get_times();
    EXPECT_EQ(s.everyday, T0);
    for (int64_t stamp : {s.every1, s.every10, s.every60, s.every5mins, s.everyhour}) EXPECT_EQ(stamp, T0);
    std::string info = log("info.log");
    EXPECT_TRUE(contains(info, "Performing all daily operations now"));
    // Forced: daily and weekly once each; the minute block's own check finds it too early.
    auto count = [&](const std::string& part) {
        int n = 0;
        for (size_t at = info.find(part); at != std::string::npos; at = info.find(part, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("********** EVERY DAY **********"), 1);
    EXPECT_EQ(count("********** EVERY WEEK **********"), 1);
    EXPECT_LT(info.find("END EVERY DAY"), info.find("EVERY WEEK"));
}

TEST_F(Scheduler, DailyRunAtTheConfiguredHourOncePerDay) {
    // 16 Dec 2026 is a Wednesday, the 17th a Thursday; cases in time order, as the clock never goes back.
    const struct {
        const char* at;
        int hour;      // local hour the run happens in
        int day;       // of December 2026
        bool weekly;
    } cases[] = {
        {"5", 5, 16, true},
        {"-4", 0, 17, false}, // below 0 counts as 0
        {"5", 5, 17, false},
        {"30", 23, 17, false}, // above 23 counts as 23
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        mivra_idle_reset();
        set("daily_ops_at", c.at);
        const int64_t hour_start = local_time(2026, 12, c.day, c.hour, 0);
        // The first check stands for a start one hour before that hour.
        fake_now = hour_start - 3600;
        mivra_check_daily(0);
        EXPECT_EQ(mivra_idle_get_times().everyday, fake_now - 39600);
        std::string before = log("info.log");
        fake_now = hour_start + 60;
        mivra_check_daily(0);
        EXPECT_EQ(mivra_idle_get_times().everyday, hour_start + 60);
        // Later in the same hour the 12-hour guard holds it back.
        fake_now = hour_start + 1800;
        mivra_check_daily(0);
        EXPECT_EQ(mivra_idle_get_times().everyday, hour_start + 60);
        std::string added = log("info.log").substr(before.size());
        EXPECT_TRUE(contains(added, "********** EVERY DAY **********"));
        EXPECT_EQ(contains(added, "EVERY WEEK"), c.weekly);
    }
}

TEST_F(Scheduler, DailyRunWaitsForItsHour) {
    set("daily_ops_at", "5");
    const int64_t five = local_time(2026, 12, 17, 5, 0);
    fake_now = five - 7200;
    mivra_check_daily(0);
    fake_now = five - 60; // long enough after the first check, but the wrong hour
    mivra_check_daily(0);
    EXPECT_EQ(mivra_idle_get_times().everyday, five - 7200 - 39600);
    // A forced run does not wait, and always brings the weekly run.
    std::string before = log("info.log");
    mivra_check_daily(1);
    EXPECT_EQ(mivra_idle_get_times().everyday, five - 60);
    EXPECT_TRUE(contains(log("info.log").substr(before.size()), "EVERY WEEK"));
}

// Background jobs that report work a given number of times.
int steps_left[2];
std::vector<int> stepped;
int job_a() { return steps_left[0] > 0 ? (stepped.push_back(0), steps_left[0]--, 1) : 0; }
int job_b() { return steps_left[1] > 0 ? (stepped.push_back(1), steps_left[1]--, 1) : 0; }

TEST_F(Scheduler, FirstJobWithWorkTakesEveryTurnUntilDone) {
    const mivra_job jobs[] = {{"job_a", job_a}, {"job_b", job_b}};
    mivra_set_jobs(jobs, 2);
    stepped.clear();
    steps_left[0] = 0;
    steps_left[1] = 2;
    mivra_continue();
    EXPECT_EQ(mivra_continuing(), 1);
    steps_left[0] = 3; // armed while the later job is running: it takes over
    for (int i = 0; i < 6; i++) mivra_continue();
    EXPECT_EQ(stepped, (std::vector<int>{1, 0, 0, 0, 1}));
    EXPECT_EQ(mivra_continuing(), 0);
    std::string stats = log("stats.log");
    EXPECT_TRUE(contains(stats, "Finished background operations after"));
    EXPECT_FALSE(contains(stats, "Beginning backgound operations"));
}

TEST_F(Scheduler, BeginWithoutJobsEndsAtTheNextStep) {
    mivra_set_jobs(no_jobs, 0); // the server's own could find work
    fake_millis = 0;
    time_set_nano_clock_hook(fake_nano);
    mivra_continue_begin();
    EXPECT_EQ(mivra_continuing(), 1);
    mivra_continue_begin(); // a second begin keeps the same period
    fake_millis = 1234;
    mivra_continue();
    EXPECT_EQ(mivra_continuing(), 0);
    std::string stats = log("stats.log");
    EXPECT_TRUE(contains(stats, "Beginning backgound operations"));
    EXPECT_TRUE(contains(stats, "Finished background operations after 1,234 milliseconds"));
    // Idle mode already: no second "Finished" line.
    mivra_continue();
    std::string again = log("stats.log");
    EXPECT_EQ(again.find("Finished", again.find("Finished") + 1), std::string::npos);
}

int64_t step_cost = 0;
int costly_step() {
    fake_millis += step_cost;
    return 1;
}

TEST_F(Scheduler, SlowStepsAreLoggedByTheirCost) {
    time_set_nano_clock_hook(fake_nano);
    const struct {
        const char* name;
        int64_t ms;
        bool info, warning;
    } cases[] = {
        {"step_500", 500, false, false},
        {"step_501", 501, true, false},
        {"step_2000", 2000, true, false},
        {"step_2001", 2001, true, true},
    };
    for (const auto& c : cases) {
        const mivra_job jobs[] = {{c.name, costly_step}};
        mivra_set_jobs(jobs, 1);
        step_cost = c.ms;
        mivra_continue();
        std::string line = std::string(c.name) + " took ";
        EXPECT_EQ(contains(log("info.log"), line), c.info) << c.name;
        EXPECT_EQ(contains(log("warning.log"), line), c.warning) << c.name;
    }
}

TEST(ServerFacts, VersionAndBuildTexts) {
    EXPECT_STREQ(mivra_program_version(), "2.6k");
    EXPECT_LT(lib_version_to_int(mivra_win_program_version_required_any_user()),
              lib_version_to_int(mivra_win_program_version_required_local()));
    EXPECT_TRUE(std::regex_match(mivra_build_info(),
                                 std::regex(R"(Kestrum \S+ \(\S+\) Version 2\.6k \(Built on .+ at \d\d:\d\d:\d\d\))")))
        << mivra_build_info();
    EXPECT_TRUE(std::regex_match(mivra_server_info(), std::regex(R"(Kestrum \S+ \(\S+\) Server Version 2\.6k \(.+\))")))
        << mivra_server_info();
    EXPECT_EQ(mivra_check_testing(), 1);
}

// ---- The real server ----

std::string svr() { return ktest::bin_path("kestrumsvr"); }

int32_t running_flag_on_disk(const std::string& root) {
    std::string v = ktest::read_file(root + "/work/vars.dat");
    int32_t flag = -1;
    if (v.size() >= 4 + 4 * (VAR_RUNNING + 1)) memcpy(&flag, v.data() + 4 + 4 * VAR_RUNNING, 4);
    return flag;
}

// A data folder with its settings file on free ports, and the server on it.
class Server : public testing::Test {
protected:
    ktest::TempDir dir;
    int port = ktest::free_port();
    int ssl_port = ktest::free_port();
    ktest::Process proc;

    std::string ini() const { return dir.file("kestrumsvr.ini"); }
    // The settings file; a change replaces the value of its line (empty: the setting unset).
    void settings(const std::map<std::string, std::string>& changes = {}) {
        std::vector<std::pair<std::string, std::string>> lines = {
            {"path", dir.path()},
            {"domain", "localhost"},
            {"port", std::to_string(port)},
            {"ssl_port", std::to_string(ssl_port)},
            {"extra_ports", ""},
            {"extra_ssl_ports", ""},
            {"log_tcp_info", "on 1MB 2 flush"},
            {"log_info", "on 1MB 2 flush"},
        };
        for (const auto& [name, value] : changes) {
            bool found = false;
            for (auto& l : lines)
                if (l.first == name) l.second = value, found = true;
            if (!found) lines.emplace_back(name, value);
        }
        std::string text;
        for (const auto& l : lines) text += l.first + (l.second.empty() ? "" : " " + l.second) + "\n";
        ktest::write_file(ini(), text);
        ktest::write_file(dir.file("user_fields.dat"), "");
        ktest::copy_templates(dir.path());
    }
    std::vector<std::string> command(bool nodetach = true) const {
        std::vector<std::string> c = {svr(), "-ini", ini()};
        if (nodetach) c.push_back("-nodetach");
        return c;
    }
    // Started once the pid file is written, the last step of start-up.
    void start(bool nodetach = true) {
        ASSERT_TRUE(proc.start(command(nodetach)));
        ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.pid")); },
                                      std::chrono::seconds(20)))
            << proc.out();
    }
    void stop_by_marker() {
        ktest::write_file(dir.file("kestrum.exit"), "");
        ASSERT_TRUE(proc.wait(std::chrono::seconds(20)));
        EXPECT_EQ(proc.status(), 0) << proc.out();
    }
    std::string log(const char* name) const { return ktest::read_file(dir.path() + "/log/" + name); }
    bool log_has(const char* name, const std::string& part) const { return contains(log(name), part); }
};

TEST_F(Server, AnswersLogsConnectionsAndStopsCleanlyOnExitMarker) {
    settings();
    ktest::write_file(dir.file("kestrum.exit"), ""); // left from an earlier stop: no stop request
    start();
    EXPECT_EQ(ktest::read_file(dir.file("work/kestrum.pid")), std::to_string(proc.pid()) + "\n");
    auto r = ktest::run_program({"/usr/bin/curl", "-s", "-m", "10", "http://127.0.0.1:" + std::to_string(port) + "/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "Kestrum")) << r.out;
    EXPECT_TRUE(ktest::wait_until([&] { return log_has("tcp_info.log", "New Connection"); }, std::chrono::seconds(5)));

    // A second server on the same data folder is refused by the process lock.
    auto second = ktest::run_program(command());
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(contains(second.out, "FATAL ERROR: It seems there is another instance of Kestrum running with path=[" +
                                         dir.path() + "]"))
        << second.out;
    EXPECT_TRUE(proc.running());

    stop_by_marker();
    EXPECT_TRUE(contains(proc.out(), "Shutting down since found " + dir.file("kestrum.exit")));
    EXPECT_FALSE(ktest::file_exists(dir.file("work/kestrum.pid")));
    EXPECT_FALSE(ktest::file_exists(dir.file("kestrum.exit")));
    EXPECT_EQ(running_flag_on_disk(dir.path()), 0);
    std::string info = log("info.log");
    EXPECT_LT(info.find("Doing Clean Shutdown..."), info.find("Exiting now..."));
    EXPECT_TRUE(log_has("tcp_info.log", "Kestrum SERVER SHUTDOWN"));
}

// A stop asked for at the first instant a watcher can see the start done
// (its "Initialisation Complete" line, before the pid file) is obeyed: the
// start-up clears only an exit file older than its lock.
TEST_F(Server, AnExitFileWrittenAsTheStartEndsStopsTheServer) {
    settings();
    ASSERT_EQ(mkdir(dir.file("log").c_str(), 0700), 0);
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, dir.file("log").c_str(), IN_CREATE | IN_MODIFY), 0);
    ASSERT_TRUE(proc.start(command()));
    bool complete = false;
    while (!complete) {
        pollfd p{in, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 30000), 1) << proc.out();
        alignas(inotify_event) char bf[4096];
        ASSERT_GT(read(in, bf, sizeof bf), 0);
        complete = log_has("info.log", "Initialisation Complete");
    }
    close(in);
    ASSERT_TRUE(ktest::write_file(dir.file("kestrum.exit"), ""));
    const bool stopped = proc.wait(std::chrono::seconds(20));
    EXPECT_TRUE(stopped) << "the exit file was not obeyed: " << proc.out();
    if (!stopped) proc.kill_now();
    EXPECT_EQ(proc.status(), 0) << proc.out();
    EXPECT_TRUE(contains(proc.out(), "Shutting down since found " + dir.file("kestrum.exit"))) << proc.out();
    EXPECT_FALSE(ktest::file_exists(dir.file("kestrum.exit")));
}

// The hash a login with an unknown name is checked against (so that its
// refusal takes as long as a wrong password's) is no leak: a clean stop after
// such a login reports no unfreed memory.
TEST_F(Server, ALoginWithAnUnknownNameLeavesNoUnfreedMemoryAtTheStop) {
    settings();
    start();
    const auto r = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                                       "r_login=1&user=nobody_here&pass=guess&v1=2.6b",
                                       "http://127.0.0.1:" + std::to_string(port) + "/kestrum"});
    EXPECT_FALSE(contains(r.out, "user_data ")) << r.out;
    stop_by_marker();
    const std::string logs = log("info.log") + log("error.log") + proc.out();
    EXPECT_TRUE(contains(logs, "Exiting now...")) << logs;
    EXPECT_FALSE(contains(logs, "unfreed memory blocks")) << logs;
}

TEST_F(Server, RefusesToStartWithoutItsEssentials) {
    const struct {
        const char* name;    // setting changed
        const char* value;
        bool fields;         // user_fields.dat present
        const char* message; // on standard output
    } cases[] = {
        {"path", "", true, "Cannot continue as path not defined in"},
        {"domain", "", true, "Cannot continue as domain not defined in"},
        {"domain", "localhost", false, "Cannot continue as "},
        {"hid", "0", true, "Cannot continue as HID must be at least 1"},
    };
    for (const auto& c : cases) {
        settings({{c.name, c.value}});
        if (!c.fields) {
            ASSERT_EQ(remove(dir.file("user_fields.dat").c_str()), 0);
        }
        auto r = ktest::run_program(command());
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_TRUE(contains(r.out, c.message)) << r.out;
        if (!c.fields) {
            EXPECT_TRUE(contains(r.out, "user_fields.dat does not exist")) << r.out;
        }
        EXPECT_FALSE(ktest::file_exists(dir.file("work/kestrum.pid")));
    }
}

TEST_F(Server, ReloadMarkersAreObeyedOnlyWhileRunning) {
    settings();
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
    ktest::write_file(dir.file("work/kestrum.reload"), ""); // from before the start: dropped
    start();
    EXPECT_FALSE(ktest::file_exists(dir.file("work/kestrum.reload")));
    ASSERT_TRUE(ktest::wait_until([&] { return log_has("info.log", "Staggering daily operations"); },
                                  std::chrono::seconds(10)));
    EXPECT_FALSE(log_has("info.log", "Received reload command"));

    const struct {
        const char* marker;
        const char* line;
    } cases[] = {
        {"work/kestrum.reload", "Received reload command - reloading config files"},
        {"work/kestrum.fast_reload", "Received fast reload command - reloading config files"},
    };
    for (const auto& c : cases) {
        ktest::write_file(dir.file(c.marker), "");
        EXPECT_TRUE(ktest::wait_until([&] { return !ktest::file_exists(dir.file(c.marker)); },
                                      std::chrono::seconds(10)))
            << c.marker;
        EXPECT_TRUE(ktest::wait_until([&] { return log_has("info.log", c.line); }, std::chrono::seconds(5)));
    }
    // A reload that changes the port moves the listener.
    int moved = ktest::free_port();
    port = moved;
    settings();
    ktest::write_file(dir.file("work/kestrum.reload"), "");
    auto url = "http://127.0.0.1:" + std::to_string(moved) + "/";
    EXPECT_TRUE(ktest::wait_until(
        [&] { return ktest::run_program({"/usr/bin/curl", "-s", "-m", "2", url}).status == 0; },
        std::chrono::seconds(10)));
    stop_by_marker();
}

// Data files written beside the control files (as groups.dat and users.dat
// are by nearly every post) wake the loop, but only a control file makes it
// look for the control files: they are looked for once a second besides.
TEST_F(Server, OnlyAControlFileWrittenInItsFolderIsLookedFor) {
    if (const std::string missing = ktest::missing_tools({"/usr/bin/strace"}); !missing.empty()) GTEST_FAIL() << missing;
    settings();
    start();
    const std::string trace = dir.file("strace.out");
    ktest::Process st;
    ASSERT_TRUE(st.start({"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e", "trace=newfstatat,lstat,stat", "-p",
                          std::to_string(proc.pid())}));
    // Traced once the once-a-second look shows in the trace.
    ASSERT_TRUE(ktest::wait_until([&] { return contains(ktest::read_file(trace), "kestrum.exit"); },
                                  std::chrono::seconds(10)));
    const auto begun = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; i++) {
        ktest::write_file(dir.file(i % 2 ? "groups.dat" : "work/other.tmp"), std::to_string(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A command file is still taken when it is written.
    ktest::write_file(dir.file("work/kestrum.fast_reload"), "");
    EXPECT_TRUE(ktest::wait_until([&] { return log_has("info.log", "Received fast reload command"); },
                                  std::chrono::seconds(10)));
    // Whole seconds begun, so that a look in a part second is counted.
    const auto seconds =
        (std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count() +
         999) /
        1000;
    kill(st.pid(), SIGINT);
    ASSERT_TRUE(st.wait(std::chrono::seconds(10)));
    const std::string out = ktest::read_file(trace);
    int looks = 0;
    for (size_t at = out.find("kestrum.cmd"); at != std::string::npos; at = out.find("kestrum.cmd", at + 1)) looks++;
    // Once a second, and once for the marker; 200 writes would have made 200.
    EXPECT_LE(looks, seconds + 4) << out.substr(0, 3000);
    stop_by_marker();
}

TEST_F(Server, DetachesAndTheDaemonStopsOnSigterm) {
    settings();
    start(false);
    // The started process ends at once; the pid file names the daemon child.
    ASSERT_TRUE(proc.wait(std::chrono::seconds(20)));
    EXPECT_EQ(proc.status(), 0) << proc.out();
    EXPECT_TRUE(contains(proc.out(), "Detaching now..."));
    pid_t daemon = static_cast<pid_t>(atoi(ktest::read_file(dir.file("work/kestrum.pid")).c_str()));
    ASSERT_GT(daemon, 0);
    EXPECT_NE(daemon, proc.pid());
    ASSERT_EQ(kill(daemon, SIGTERM), 0);
    ASSERT_TRUE(ktest::wait_until([&] { return kill(daemon, 0) != 0; }, std::chrono::seconds(20)));
    EXPECT_FALSE(ktest::file_exists(dir.file("work/kestrum.pid")));
    EXPECT_EQ(running_flag_on_disk(dir.path()), 0);
}

TEST_F(Server, StartAfterCrashReportsUncleanStopAndKeepsTheLogs) {
    settings();
    start();
    // The minute tick, 5 s after start, marks the run on disk.
    ASSERT_TRUE(ktest::wait_until([&] { return running_flag_on_disk(dir.path()) == 1; }, std::chrono::seconds(20)));
    proc.kill_now();
    ASSERT_TRUE(proc.wait(std::chrono::seconds(10)));

    ktest::Process again;
    ASSERT_TRUE(again.start(command()));
    ASSERT_TRUE(ktest::wait_until([&] { return log_has("error.log", "Server was not shutdown properly on last run"); },
                                  std::chrono::seconds(20)))
        << again.out();
    EXPECT_TRUE(ktest::file_exists(dir.file("log/crash/info.log")));
    // The killed run left its pid file: wait for the new one.
    const std::string pid_line = std::to_string(again.pid()) + "\n";
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::read_file(dir.file("work/kestrum.pid")) == pid_line; },
                                  std::chrono::seconds(20)));
    // The run loop clears a marker that is there when it begins, so keep
    // asking until this run has seen one.
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            if (!ktest::file_exists(dir.file("kestrum.exit"))) ktest::write_file(dir.file("kestrum.exit"), "");
            return !again.running();
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(again.status(), 0);
    EXPECT_TRUE(contains(again.out(), "Server not shutdown last time. Backing up log files to"));
}

} // namespace
