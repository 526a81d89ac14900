// Signals, the fatal path and the watchdog link on the real kestrumsvr and
// kestrumwatch, each on its own data folder and ports.
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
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

// Under the real watchdog: a server that stops (SIGSTOP, as a hang looks from
// outside) is signalled, crashes through its own handler, is restarted by
// the watchdog, and the new run reports the hang once.
class WatchedServer : public Svc {
protected:
    void TearDown() override {
        // Whatever runs now must not be restarted once the folder is gone.
        std::string params = ktest::read_file(dir.file("work/kestrumwatch.ini"));
        if (!params.empty()) {
            params[0] = '0';
            ktest::write_file(dir.file("work/kestrumwatch.ini"), params);
            ktest::write_file(dir.file("work/kestrumwatch.ini.reload"), "x");
            ktest::wait_until([&] { return !ktest::file_exists(dir.file("work/kestrumwatch.ini.reload")); }, 10s);
        }
        pid_t pid = pid_in(dir.file("work/kestrum.pid"));
        if (alive(pid)) {
            kill(pid, SIGCONT);
            kill(pid, SIGKILL);
        }
    }
};

TEST_F(WatchedServer, HungServerIsRestartedAndReportsTheHangOnce) {
    settings({{"error_hang_timeout", "2 seconds"}});
    // The restart command runs kestrumsvr from the data root.
    const std::string wrapper = dir.file("kestrumsvr");
    ASSERT_TRUE(ktest::write_file(
        wrapper, "#!/bin/sh\nfor a; do shift; [ \"$a\" = -restart ] || set -- \"$@\" \"$a\"; done\nexec \"" +
                     ktest::bin_path("kestrumsvr") + "\" \"$@\"\n"));
    ASSERT_EQ(chmod(wrapper.c_str(), 0700), 0);
    ASSERT_EQ(symlink(ktest::bin_path("kestrumwatch").c_str(), dir.file("kestrumwatch").c_str()), 0);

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

    // Shorter watchdog turns for the test, through its own reload marker.
    std::string params = ktest::read_file(dir.file("work/kestrumwatch.ini"));
    ASSERT_EQ(count_of(params, "\n"), 9u) << params;
    ASSERT_TRUE(ktest::write_file(dir.file("work/kestrumwatch.ini"), params + "watch_test_timing 1 1 3\n"));
    ASSERT_TRUE(ktest::write_file(dir.file("work/kestrumwatch.ini.reload"), "x"));
    ASSERT_TRUE(ktest::wait_until([&] { return !ktest::file_exists(dir.file("work/kestrumwatch.ini.reload")); }, 10s));

    ASSERT_EQ(kill(first, SIGSTOP), 0);
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/did.hang")); }, 30s))
        << log("watch.log");
    kill(first, SIGCONT); // the pending SIGSEGV now runs the server's crash path
    ASSERT_TRUE(ktest::wait_until([&] { return !alive(first); }, 20s));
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

} // namespace
