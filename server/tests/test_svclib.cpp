// Signals, the fatal path, the watchdog link and the helper processes on the
// real kestrumsvr and kestrumwatch, each on its own data folder and ports;
// and a run on a data folder set up as scripts/run sets it up.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

pid_t pid_in(const std::string& path) { return static_cast<pid_t>(atoi(ktest::read_file(path).c_str())); }

int32_t running_flag(const std::string& root) {
    std::string v = ktest::read_file(root + "/work/vars.dat");
    int32_t flag = -1;
    if (v.size() >= 4 + 4 * 9) memcpy(&flag, v.data() + 4 + 4 * 8, 4);
    return flag;
}

class Svc : public testing::Test {
protected:
    ktest::TempDir dir;
    int port = ktest::free_port();
    int ssl_port = ktest::free_port();
    ktest::Process proc;

    std::string ini() const { return dir.file("kestrumsvr.ini"); }
    std::string log(const char* name) const { return ktest::read_file(dir.path() + "/log/" + name); }
    void settings(const std::map<std::string, std::string>& extra = {}) {
        std::string text = "path " + dir.path() + "\ndomain localhost\nport " + std::to_string(port) +
                           "\nssl_port " + std::to_string(ssl_port) +
                           "\nextra_ports\nextra_ssl_ports\nlog_info on 1MB 2 flush\n";
        for (const auto& [k, v] : extra) text += k + " " + v + "\n";
        ASSERT_TRUE(ktest::write_file(ini(), text));
        ASSERT_TRUE(ktest::write_file(dir.file("user_fields.dat"), ""));
    }
    std::vector<std::string> command(bool nodetach = true) const {
        std::vector<std::string> c = {ktest::bin_path("kestrumsvr"), "-ini", ini()};
        if (nodetach) c.push_back("-nodetach");
        return c;
    }
};

TEST_F(Svc, FatalSignalWritesCrashDumpMarkerAndPrivateSettingsCopy) {
    struct {
        const char* test_value;
        int sig;
    } cases[] = {{"15", SIGSEGV}, {"10", SIGFPE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test_value);
        settings({{"test_value", c.test_value}});
        auto r = ktest::run_program(command());
        EXPECT_FALSE(r.timed_out);
        // The process ends through SIGSEGV, whatever the fault was.
        EXPECT_EQ(r.status, 128 + SIGSEGV) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "sig_dump(" + std::to_string(c.sig) + ")")) << r.out;
        std::string crash = log("crash.log");
        EXPECT_TRUE(contains(crash, "Exception Code=" + std::to_string(c.sig))) << crash;
        EXPECT_TRUE(contains(crash, "Server Crashed"));
        EXPECT_TRUE(contains(crash, "Back trace:\n"));
        EXPECT_TRUE(ktest::file_exists(dir.file("log/crash.log.valid")));
        EXPECT_TRUE(ktest::file_exists(dir.file("work/did.crash")));
        std::string errors = log("error.log");
        EXPECT_TRUE(contains(errors, std::string("since ini value test_value=") + c.test_value));
        EXPECT_TRUE(contains(errors, "Exception Code=" + std::to_string(c.sig)));
        struct stat sb;
        ASSERT_EQ(stat(dir.file("log/crash/kestrumsvr.ini").c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, 0600u);
        EXPECT_EQ(ktest::read_file(dir.file("log/crash/kestrumsvr.ini")), ktest::read_file(ini()));
        ASSERT_EQ(stat(dir.file("work").c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 0777, 0700u);
        remove(dir.file("work/did.crash").c_str());
    }
}

TEST_F(Svc, IgnoresAbortPipeAndUsr1AndStopsOnTerm) {
    settings();
    ASSERT_TRUE(proc.start(command()));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.pid")); }, 20s));
    for (int sig : {SIGABRT, SIGPIPE, SIGUSR1}) ASSERT_EQ(kill(proc.pid(), sig), 0);
    EXPECT_FALSE(proc.wait(500ms));
    ASSERT_EQ(kill(proc.pid(), SIGTERM), 0);
    ASSERT_TRUE(proc.wait(20s));
    EXPECT_EQ(proc.status(), 0) << proc.out();
    EXPECT_TRUE(contains(log("info.log"), "Doing Clean Shutdown..."));
    EXPECT_FALSE(ktest::file_exists(dir.file("work/did.crash")));
}

// A running process (not a zombie left for its reaper) seen in /proc.
struct proc_seen {
    pid_t pid;
    pid_t ppid;
};

// Parent and state from /proc/<pid>/stat; false for a zombie or a process gone.
bool stat_of(pid_t pid, pid_t* ppid) {
    std::string st = ktest::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = st.rfind(')');
    if (close == std::string::npos || close + 4 > st.size()) return false;
    char state = st[close + 2];
    if (state == 'Z' || state == 'X') return false;
    *ppid = static_cast<pid_t>(atoi(st.c_str() + close + 4));
    return true;
}

// Every running process whose argument vector holds the word exactly.
std::vector<proc_seen> processes_with(const std::string& word) {
    std::vector<proc_seen> found;
    DIR* d = opendir("/proc");
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        if (pid <= 0) continue;
        std::string cmd = ktest::read_file("/proc/" + std::string(e->d_name) + "/cmdline");
        bool hit = false;
        for (size_t at = 0; at < cmd.size() && !hit;) {
            size_t end = cmd.find('\0', at);
            if (end == std::string::npos) end = cmd.size();
            hit = cmd.compare(at, end - at, word) == 0;
            at = end + 1;
        }
        pid_t ppid = 0;
        if (hit && stat_of(pid, &ppid)) found.push_back({pid, ppid});
    }
    closedir(d);
    return found;
}

// Under the real watchdog: a server that stops (SIGSTOP, as a hang looks from
// outside) is signalled, crashes through its own handler, is restarted by
// the watchdog, and the new run reports the hang once.
class WatchedServer : public Svc {
protected:
    // The watchdog in the data root, and the kestrumsvr its restart command
    // runs from there.
    void programs_in_data_root() {
        const std::string wrapper = dir.file("kestrumsvr");
        ASSERT_TRUE(ktest::write_file(
            wrapper, "#!/bin/sh\nfor a; do shift; [ \"$a\" = -restart ] || set -- \"$@\" \"$a\"; done\nexec \"" +
                         ktest::bin_path("kestrumsvr") + "\" \"$@\"\n"));
        ASSERT_EQ(chmod(wrapper.c_str(), 0700), 0);
        ASSERT_EQ(symlink(ktest::bin_path("kestrumwatch").c_str(), dir.file("kestrumwatch").c_str()), 0);
    }
    void TearDown() override {
        // Whatever runs now must not be restarted once the folder is gone.
        std::string params = ktest::read_file(dir.file("work/kestrumwatch.ini"));
        if (!params.empty()) {
            params[0] = '0';
            ktest::write_file(dir.file("work/kestrumwatch.ini"), params);
            ktest::write_file(dir.file("work/kestrumwatch.ini.reload"), "x");
            // Taken by the watchdog, or none runs any more (it ends after a restart, and with the server).
            const std::string marker = dir.file("work/kestrumwatch.ini.reload");
            ktest::wait_until([&] {
                return !ktest::file_exists(marker) || processes_with(dir.file("work/kestrumwatch.ini")).empty();
            }, 10s);
        }
        pid_t pid = pid_in(dir.file("work/kestrum.pid"));
        if (alive(pid)) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
        }
    }
};

TEST_F(WatchedServer, HungServerIsRestartedAndReportsTheHangOnce) {
    // The test's own timing: a heartbeat every two seconds at most (the idle
    // pass runs once a second), a time-out of three and watchdog turns of a
    // second. The time-out stays above a heartbeat's period, so a server that
    // only runs slowly is not found hung before the test stops it. The wait from SIGSEGV to SIGKILL stays long: on a
    // busy machine the test's SIGCONT and the crash path can take seconds, and
    // a kill before the crash report is written would leave nothing to report.
    // The daily work at start-up: the first minute's pass, which marks the
    // run as running (what makes the next start see a crash), comes at once.
    settings({{"error_hang_timeout", "3 seconds"},
              {"test_heartbeat", "1"},
              {"test_watch_timing", "1 1 20"},
              {"ops_on_startup", "true"}});
    ASSERT_NO_FATAL_FAILURE(programs_in_data_root());

    // Detached: the started process ends at once, the daemon child runs on.
    ASSERT_TRUE(proc.start(command(false)));
    ASSERT_TRUE(proc.wait(20s));
    EXPECT_EQ(proc.status(), 0) << proc.out();
    const std::string pid_file = dir.file("work/kestrum.pid");
    ASSERT_TRUE(ktest::wait_until([&] { return alive(pid_in(pid_file)); }, 20s));
    pid_t first = pid_in(pid_file);
    EXPECT_NE(first, proc.pid());
    // The daemon holds the process lock: a second start is refused.
    auto second = ktest::run_program(command());
    EXPECT_EQ(second.status, 1) << second.out;
    ASSERT_TRUE(ktest::wait_until([&] { return running_flag(dir.path()) == 1; }, 20s));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.active")); }, 10s));

    ASSERT_TRUE(ktest::wait_until([&] { return contains(log("watch.log"), "test_timing=[1,1,20]"); }, 10s))
        << log("watch.log");

    ASSERT_EQ(kill(first, SIGSTOP), 0);
    // The marker is written just before the signal: the signal's own log line
    // says it is pending.
    ASSERT_TRUE(ktest::wait_until([&] { return contains(log("watch.log"), "Sending SIGSEGV"); }, 40s))
        << log("watch.log");
    EXPECT_TRUE(ktest::file_exists(dir.file("work/did.hang")));
    kill(first, SIGCONT); // the pending SIGSEGV now runs the server's crash path
    ASSERT_TRUE(ktest::wait_until([&] { return !alive(first); }, 40s));
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            pid_t p = pid_in(pid_file);
            return p != first && alive(p);
        },
        30s))
        << log("watch.log");
    pid_t restarted = pid_in(pid_file);
    const std::string report = "Kestrum server stopped responding and has now been restarted.";
    ASSERT_TRUE(ktest::wait_until([&] { return contains(log("error.log"), report); }, 20s));
    EXPECT_EQ(count_of(log("error.log"), report), 1u);
    EXPECT_EQ(count_of(log("info.log"), "mivra_im_manager("), 1u);
    EXPECT_TRUE(contains(log("error.log"), "(" + dir.file("log/crash.log") + " on the server)"));
    for (const char* m : {"did.hang", "did.crash", "did.terminate", "did.mallocfail"})
        EXPECT_FALSE(ktest::file_exists(dir.file(std::string("work/") + m))) << m;
    std::string crash = log("crash.log");
    EXPECT_TRUE(contains(crash, "Server Hung")) << crash;
    EXPECT_TRUE(contains(crash, "Exception Code=11"));

    ASSERT_EQ(kill(restarted, SIGTERM), 0);
    ASSERT_TRUE(ktest::wait_until([&] { return !alive(restarted); }, 30s));
    EXPECT_FALSE(ktest::file_exists(pid_file));
}

// The copies of a program among processes_with(word): a shell script's
// child between its fork and its exec carries the script's argument vector
// too, so a match whose parent is itself a match is that fork, not a copy.
std::vector<proc_seen> copies_of(const std::string& word) {
    std::vector<proc_seen> all = processes_with(word), copies;
    for (const proc_seen& p : all)
        if (std::none_of(all.begin(), all.end(), [&](const proc_seen& q) { return q.pid == p.ppid; }))
            copies.push_back(p);
    return copies;
}

// Every running child of a process, whatever it runs (a fork not yet exec'd
// included).
std::vector<proc_seen> children_of(pid_t parent) {
    std::vector<proc_seen> found;
    DIR* d = opendir("/proc");
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        pid_t ppid = 0;
        if (pid > 0 && stat_of(pid, &ppid) && ppid == parent) found.push_back({pid, ppid});
    }
    closedir(d);
    return found;
}

// Running, and not a zombie waiting for its reaper.
bool running(pid_t pid) {
    pid_t ppid;
    return pid > 0 && stat_of(pid, &ppid);
}

// A second server whose ports another holds, stopped with SIGTERM while it
// waits for them: a stop, not a crash, so its watchdog ends with it and never
// starts it again to take the ports once they are free.
TEST_F(WatchedServer, AServerWaitingForItsPortsStoppedWithTermIsNotRestarted) {
    const int held = ktest::hold_port(port), held_ssl = ktest::hold_port(ssl_port);
    ASSERT_GE(held, 0);
    ASSERT_GE(held_ssl, 0);
    settings();
    ASSERT_NO_FATAL_FAILURE(programs_in_data_root());
    ASSERT_TRUE(proc.start(command(false)));
    ASSERT_TRUE(proc.wait(20s));
    EXPECT_TRUE(contains(proc.out(), "Not yet listening on port " + std::to_string(port))) << proc.out();
    const std::string pid_file = dir.file("work/kestrum.pid");
    ASSERT_TRUE(ktest::wait_until([&] { return alive(pid_in(pid_file)); }, 20s));
    const pid_t server = pid_in(pid_file);
    const std::string watching = "checking pid=" + std::to_string(server);
    ASSERT_TRUE(ktest::wait_until([&] { return contains(log("watch.log"), watching); }, 20s)) << log("watch.log");
    const std::string params = dir.file("work/kestrumwatch.ini");
    ASSERT_EQ(processes_with(params).size(), 1u);
    ASSERT_EQ(kill(server, SIGTERM), 0);
    ASSERT_TRUE(ktest::wait_until([&] { return !alive(server); }, 20s));
    EXPECT_TRUE(ktest::wait_until([&] { return processes_with(params).empty(); }, 20s)) << log("watch.log");
    EXPECT_FALSE(contains(log("watch.log"), "restarting server")) << log("watch.log");
    EXPECT_FALSE(ktest::file_exists(pid_file));
    close(held);
    close(held_ssl);
}

// The helpers of the real kestrumsvr (a supervised external_process script
// and kestrumdns) through a detached start, a stop, a crash, Ctrl-C and SIGHUP.
class ServerHelpers : public Svc {
protected:
    std::string script, dns, fts;

    void SetUp() override {
        // A supervised command that prints a line a second; its sleep is a
        // grandchild of the server.
        script = dir.file("ticker.sh");
        ASSERT_TRUE(ktest::write_file(script, "#!/bin/sh\nwhile :; do echo tick; /bin/sleep 1; done\n"));
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        dns = dir.file("kestrumdns");
        ASSERT_EQ(symlink(ktest::bin_path("kestrumdns").c_str(), dns.c_str()), 0);
        fts = dir.file("kestrumfts");
        ASSERT_EQ(symlink(ktest::bin_path("kestrumfts").c_str(), fts.c_str()), 0);
        helper_settings(script);
    }
    void TearDown() override {
        pid_t pid = pid_in(dir.file("work/kestrum.pid"));
        if (running(pid)) kill(pid, SIGKILL);
        for (const std::string& w : {script, dns, fts, dir.file("other.sh")})
            for (const proc_seen& p : processes_with(w)) kill(p.pid, SIGKILL);
    }
    void helper_settings(const std::string& external_process) {
        settings({{"log_ex_process", "on 1MB 2 flush"}, {"external_process", external_process}});
    }
    // The script has written n lines into the ex_process log.
    bool ticked(size_t n) const { return count_of(log("ex_process.log"), "tick") >= n; }
    bool helpers_gone() const {
        return processes_with(script).empty() && processes_with(dns).empty() && processes_with(fts).empty();
    }
    // The script's own children (its sleeps): grandchildren of the server.
    std::vector<proc_seen> script_children() const {
        std::vector<proc_seen> found;
        for (const proc_seen& sh : copies_of(script))
            for (const proc_seen& p : children_of(sh.pid)) found.push_back(p);
        return found;
    }
    bool all_gone(const std::vector<proc_seen>& list) const {
        return std::none_of(list.begin(), list.end(), [](const proc_seen& p) { return running(p.pid); });
    }
    // One copy of each helper, each a child of the server.
    void expect_one_copy_each_child_of(pid_t server) {
        for (const std::string& w : {script, dns, fts}) {
            auto seen = copies_of(w);
            ASSERT_EQ(seen.size(), 1u) << w;
            EXPECT_EQ(seen[0].ppid, server) << w;
        }
    }
};

TEST_F(ServerHelpers, DetachedServerRunsOneCopyOfEachHelperAndEndsThemAtStop) {
    ASSERT_TRUE(proc.start(command(false)));
    ASSERT_TRUE(proc.wait(20s));
    EXPECT_EQ(proc.status(), 0) << proc.out();
    const std::string pid_file = dir.file("work/kestrum.pid");
    ASSERT_TRUE(ktest::wait_until([&] { return running(pid_in(pid_file)); }, 20s));
    pid_t server = pid_in(pid_file);
    EXPECT_NE(server, proc.pid());
    // Several supervision rounds (once a second): a helper taken for dead
    // would have been started again meanwhile.
    ASSERT_TRUE(ktest::wait_until([&] { return ticked(4); }, 20s)) << log("ex_process.log");
    expect_one_copy_each_child_of(server);
    EXPECT_FALSE(contains(log("error.log"), "has died")) << log("error.log");
    EXPECT_FALSE(contains(log("warning.log"), "Restarting process")) << log("warning.log");
    // Nor was the index writer taken for ended and started again.
    EXPECT_FALSE(contains(log("error.log"), "fts writer")) << log("error.log");
    auto sleeps = script_children();

    ktest::RunOptions wait_long;
    wait_long.timeout = 60s; // the stop waits up to a minute before it gives up
    auto stop = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-stop"}, wait_long);
    EXPECT_EQ(stop.status, 0) << stop.out << stop.err;
    EXPECT_TRUE(ktest::wait_until([&] { return !running(server); }, 20s));
    EXPECT_TRUE(ktest::wait_until([&] { return processes_with(fts).empty(); }, 5s));
    EXPECT_TRUE(ktest::wait_until([&] { return helpers_gone(); }, 10s));
    EXPECT_TRUE(ktest::wait_until([&] { return all_gone(sleeps); }, 5s));
}

TEST_F(ServerHelpers, CrashInTheForegroundEndsTheHelpersAndLogsTheTraceRing) {
    // No core file from the forced crash.
    rlimit no_core{0, 0};
    rlimit old{};
    getrlimit(RLIMIT_CORE, &old);
    setrlimit(RLIMIT_CORE, &no_core);
    ASSERT_TRUE(proc.start(command()));
    setrlimit(RLIMIT_CORE, &old);
    ASSERT_TRUE(ktest::wait_until([&] { return ticked(2); }, 20s)) << proc.out();
    expect_one_copy_each_child_of(proc.pid());
    auto sleeps = script_children();

    auto crash = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-cmd", "crash"});
    EXPECT_TRUE(contains(crash.out, "Crashing now...")) << crash.out;
    ASSERT_TRUE(proc.wait(20s));
    EXPECT_EQ(proc.status(), 128 + SIGSEGV) << proc.out();
    EXPECT_TRUE(ktest::wait_until([&] { return helpers_gone(); }, 10s));
    // The script's own child went with it: they shared the group the server ended.
    EXPECT_TRUE(ktest::wait_until([&] { return all_gone(sleeps); }, 5s));

    // The crash log holds the last lines logged, masked, up to the fault itself.
    std::string crash_log = log("crash.log");
    size_t from = crash_log.find("\nTrace log follows:\n\nvalid times=");
    size_t to = crash_log.find("\nEnd of Trace log\n");
    ASSERT_NE(from, std::string::npos) << crash_log;
    ASSERT_NE(to, std::string::npos) << crash_log;
    std::string ring = crash_log.substr(from, to - from);
    EXPECT_TRUE(contains(ring, "Receieved Command[crash]")) << ring;
    EXPECT_TRUE(contains(ring, "ERROR: Going to intentionally crash now since received crash command")) << ring;
    size_t last = ring.rfind("before NULL pointer ref\n");
    ASSERT_NE(last, std::string::npos) << ring;
    EXPECT_EQ(last + strlen("before NULL pointer ref\n"), ring.size()) << ring;
    // Each line: file, line number, the time in ctime form, the text.
    size_t line_at = ring.rfind('\n', last - 1) + 1;
    std::string line = ring.substr(line_at);
    EXPECT_TRUE(line.rfind("svclib.cpp:", 0) == 0) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 3) << line; // "file:N Www Mmm dd hh:mm:ss yyyy text"
}

TEST_F(ServerHelpers, CtrlCStopsCleanlyAndEndsTheHelpers) {
    ASSERT_TRUE(proc.start(command()));
    ASSERT_TRUE(ktest::wait_until([&] { return ticked(1); }, 20s)) << proc.out();
    expect_one_copy_each_child_of(proc.pid());
    ASSERT_EQ(kill(proc.pid(), SIGINT), 0);
    ASSERT_TRUE(proc.wait(30s));
    EXPECT_EQ(proc.status(), 0) << proc.out();
    EXPECT_TRUE(contains(proc.out(), "All memory correctly freed")) << proc.out();
    EXPECT_TRUE(contains(log("info.log"), "Doing Clean Shutdown..."));
    EXPECT_FALSE(ktest::file_exists(dir.file("work/did.crash")));
    EXPECT_TRUE(ktest::wait_until([&] { return helpers_gone(); }, 10s));
}

TEST_F(ServerHelpers, HangupReloadsTheSettingsAndKeepsRunning) {
    ASSERT_TRUE(proc.start(command()));
    ASSERT_TRUE(ktest::wait_until([&] { return ticked(1); }, 20s)) << proc.out();
    auto before = copies_of(script);
    ASSERT_EQ(before.size(), 1u);
    pid_t first = before[0].pid;
    // A changed command: the reload stops the old one and starts the new.
    const std::string other = dir.file("other.sh");
    ASSERT_TRUE(ktest::write_file(other, "#!/bin/sh\nwhile :; do echo tock; /bin/sleep 1; done\n"));
    ASSERT_EQ(chmod(other.c_str(), 0700), 0);
    helper_settings(other);
    ASSERT_EQ(kill(proc.pid(), SIGHUP), 0);
    EXPECT_TRUE(ktest::wait_until([&] { return contains(log("ex_process.log"), "tock"); }, 20s))
        << log("ex_process.log");
    EXPECT_TRUE(contains(log("warning.log"), "Received reload command - reloading config files"));
    EXPECT_FALSE(proc.wait(0ms));
    EXPECT_TRUE(ktest::wait_until([&] { return !running(first); }, 10s));
    auto now = copies_of(other);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].ppid, proc.pid());
    ASSERT_EQ(kill(proc.pid(), SIGTERM), 0);
    ASSERT_TRUE(proc.wait(30s));
    EXPECT_EQ(proc.status(), 0) << proc.out();
    EXPECT_TRUE(ktest::wait_until([&] { return processes_with(other).empty(); }, 10s));
}

// The data folder as scripts/run leaves it: the helpers are where the
// server looks, so they run and nothing fails to start.
TEST_F(Svc, DataFolderSetUpLikeScriptsRunStartsEveryHelper) {
    auto setup = ktest::run_program(
        {ktest::source_dir() + "/scripts/data-folder", dir.path(), ktest::bin_dir()});
    ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
    for (const char* f : {"kestrumdns", "kestrumwatch", "kestrumsvr", "user_fields.dat", "tpl", "lang"})
        EXPECT_TRUE(ktest::file_exists(dir.file(f))) << f;
    settings({{"error_auto_restart", "false"}});
    ASSERT_TRUE(proc.start(command()));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.pid")); }, 20s));
    // Past the 10 s after which a helper that failed to start is tried again.
    std::this_thread::sleep_for(12s);
    const std::string dns = dir.file("kestrumdns"), watch = dir.file("kestrumwatch");
    EXPECT_EQ(copies_of(dns).size(), 1u);
    EXPECT_EQ(copies_of(watch).size(), 1u);
    ASSERT_EQ(kill(proc.pid(), SIGINT), 0);
    ASSERT_TRUE(proc.wait(30s));
    EXPECT_EQ(proc.status(), 0) << proc.out();
    std::string logs = log("info.log") + log("error.log");
    for (const char* fault : {"Error on exec", "Could not spawn", "Failed to execute command", "has ended"})
        EXPECT_FALSE(contains(logs, fault)) << fault;
    EXPECT_TRUE(ktest::wait_until([&] { return processes_with(dns).empty() && processes_with(watch).empty(); }, 10s));
}

} // namespace
