// kestrumwatch end to end: the real watchdog watches a stand-in server
// (kestrumwatch_fakesvr) in a temporary folder, with the test timing line of
// its parameter file so that turns take one second instead of five.
#include "testsupport.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string watch() { return ktest::bin_path("kestrumwatch"); }
std::string fakesvr() { return ktest::bin_path("testhooks/kestrumwatch_fakesvr"); }

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) n++;
    return n;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// One watched installation: the watchdog's files and the stand-in's control.
struct Site {
    ktest::TempDir dir;
    // The settings path of the restart command sits in a folder whose name a
    // shell would split and expand.
    std::string odd = dir.file("data dir;$(touch pwned)");
    std::string params = dir.file("kestrumwatch.ini");
    std::string reload = dir.file("kestrumwatch.ini.reload");
    std::string pid = dir.file("kestrum.pid");
    std::string active = dir.file("kestrum.active");
    std::string die = dir.file("kestrum.die");
    std::string hang_marker = dir.file("did.hang");
    std::string log = dir.file("watch.log");
    std::string control = odd + "/kestrum.ini";
    std::string record = dir.file("record");
    std::string hang_flag = dir.file("hang");

    Site() { mkdir(odd.c_str(), 0700); }
    ~Site() {
        // Restarted stand-ins are nobody's children; end those still running.
        for (const auto& l : lines_with(ktest::read_file(record), "start pid=")) {
            pid_t p = atoi(l.c_str() + 10);
            std::string exe = ktest::read_file("/proc/" + std::to_string(p) + "/cmdline");
            if (p > 0 && contains(exe, "kestrumwatch_fakesvr")) kill(p, SIGKILL);
        }
    }

    std::string run_command(const std::string& program = fakesvr()) const {
        return "\"" + program + "\" -ini \"" + control + "\" -restart";
    }
    void write_params(int auto_restart, const std::string& run) const {
        ktest::write_file(params, std::to_string(auto_restart) + "\n" + pid + "\n" + run + "\n2\n" + active + "\n" +
                                      die + "\n" + hang_marker + "\n" + log + "\n" + dir.file("did.terminate") +
                                      "\nwatch_test_timing 1 1 2\n");
    }
    void write_control(bool ignore_segv) const {
        ktest::write_file(control, "pid " + pid + "\nactive " + active + "\nrecord " + record + "\nhang " + hang_flag +
                                       "\nlife 40\n" + (ignore_segv ? "ignore_segv\n" : ""));
    }
    std::vector<std::string> starts() const { return lines_with(ktest::read_file(record), "start pid="); }
    std::string log_text() const { return ktest::read_file(log); }
    bool log_has(const std::string& s) const { return contains(log_text(), s); }

    bool start_fake(ktest::Process& p) const {
        return p.start({fakesvr(), "-ini", control}) &&
               ktest::wait_until([&] { return ktest::file_exists(pid) && ktest::file_exists(active); }, 5s);
    }
    // Started with a descriptor it must not pass on to the server it restarts.
    bool start_watch(ktest::Process& w) const {
        int leak = open(params.c_str(), O_RDONLY);
        bool ok = w.start({watch(), params, reload});
        close(leak);
        return ok && ktest::wait_until([&] { return log_has("checking pid="); }, 5s);
    }
};

TEST(Kestrumwatch, WrongCallsAndMissingParametersEndWithAnError) {
    Site s;
    ktest::write_file(s.dir.file("short.ini"), "1\n" + s.pid + "\ncmd\n2\n" + s.active + "\n"); // no line 6
    struct {
        std::vector<std::string> args;
        bool usage;
    } cases[] = {
        {{}, true},
        {{"one"}, true},
        {{"one", "two", "three"}, true},
        {{s.dir.file("missing.ini"), s.reload}, false},
        {{s.dir.file("short.ini"), s.reload}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{watch()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ktest::RunOptions opt;
        opt.timeout = 5s;
        auto r = ktest::run_program(argv, opt);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_FALSE(r.timed_out) << what;
        EXPECT_EQ(r.status, 1) << what;
        if (c.usage) {
            EXPECT_EQ(r.out.rfind("Kestrum Watch Version 1.0e (", 0), 0u) << r.out;
            EXPECT_TRUE(contains(r.out, "Usage:\nkestrumwatch (params filename) (params reload filename)\n"));
            EXPECT_TRUE(contains(r.out, "\nAfter restarting program, this program terminates\n"));
        } else {
            EXPECT_TRUE(contains(r.err, "Failed to load paramters")) << r.err;
        }
    }
}

enum class Gone { Killed, OtherProgram, WatchStopped, PidFileRemoved, FolderEmptied };

// How the server goes and what the watchdog must do about it.
TEST(Kestrumwatch, RestartsAServerThatIsGone) {
    struct {
        const char* name;
        Gone gone;
        bool restart_off_by_reload;
        bool program_missing;
        int status;
        bool restarted;
        const char* logged; // null: nothing to look for
    } cases[] = {
        // Killed and not yet reaped by its parent: kill(pid, 0) still finds the zombie.
        {"killed", Gone::Killed, false, false, 0, true, "Ending now since main server stopped\n"},
        {"pid reused by another program", Gone::OtherProgram, false, false, 0, true, " is not "},
        {"restart turned off by a reload", Gone::Killed, true, false, 0, false,
         "Ending now since main server stopped\n"},
        {"restart program missing", Gone::Killed, false, true, 1, false, "Failed to execute command ["},
        // The server stops its watchdog before it shuts down.
        {"watchdog stopped first", Gone::WatchStopped, false, false, 128 + SIGTERM, false, nullptr},
        // Only a clean stop removes the pid file: that server is not restarted,
        // and the watchdog does not stay on with nothing to check.
        {"pid file removed by a clean stop", Gone::PidFileRemoved, false, false, 0, false,
         "The server stopped and removed its pid file - not restarting it\n"},
        // Its data folder went while it ran: the watchdog ends with the server.
        {"data folder emptied", Gone::FolderEmptied, false, false, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Site s;
        s.write_control(false);
        std::string run = s.run_command(c.program_missing ? s.dir.file("nothing") : fakesvr());
        s.write_params(1, run);
        ktest::Process server, other, w;
        if (c.gone == Gone::OtherProgram) {
            ASSERT_TRUE(other.start({"/bin/sleep", "30"}));
            ktest::write_file(s.pid, std::to_string(other.pid()) + "\n");
        } else {
            ASSERT_TRUE(s.start_fake(server));
        }
        ASSERT_TRUE(s.start_watch(w)) << s.log_text();
        if (c.restart_off_by_reload) {
            s.write_params(0, run);
            ktest::write_file(s.reload, "x");
            ASSERT_TRUE(ktest::wait_until([&] { return count(s.log_text(), "load done\n") == 2; }, 5s));
            EXPECT_FALSE(ktest::file_exists(s.reload));
        }
        if (c.gone == Gone::WatchStopped) {
            kill(w.pid(), SIGTERM);
            ASSERT_TRUE(w.wait(2s));
        }
        if (c.gone == Gone::PidFileRemoved || c.gone == Gone::FolderEmptied) {
            const std::string gone_mark = "The pid file has gone: watching process ";
            ASSERT_EQ(unlink(s.pid.c_str()), 0);
            if (c.gone == Gone::FolderEmptied) {
                for (const std::string& f : {s.params, s.active, s.log, s.control}) unlink(f.c_str());
            } else {
                ASSERT_TRUE(ktest::wait_until([&] { return s.log_has(gone_mark); }, 5s)) << s.log_text();
                EXPECT_TRUE(w.running());
            }
        }
        if (c.gone != Gone::OtherProgram) kill(server.pid(), SIGKILL);
        if (c.gone == Gone::WatchStopped) std::this_thread::sleep_for(3s); // three turns

        ASSERT_TRUE(w.wait(15s)) << s.log_text();
        EXPECT_EQ(w.status(), c.status) << s.log_text();
        if (c.logged) {
            EXPECT_TRUE(s.log_has(c.logged)) << s.log_text();
        }
        size_t before = c.gone == Gone::OtherProgram ? 0 : 1;
        if (!c.restarted) {
            EXPECT_EQ(s.starts().size(), before);
            // Left as they were for whoever looks at the dead server.
            bool pid_left = !c.program_missing && c.gone != Gone::PidFileRemoved && c.gone != Gone::FolderEmptied;
            EXPECT_EQ(ktest::file_exists(s.pid), pid_left);
            continue;
        }
        ASSERT_TRUE(ktest::wait_until([&] { return s.starts().size() == before + 1; }, 5s)) << s.log_text();
        const std::string again = s.starts().back();
        // One argument each, passed as written; pid and heartbeat files
        // removed first; no descriptor of the watchdog's inherited.
        EXPECT_TRUE(contains(again, " args=[-ini][" + s.control + "][-restart]")) << again;
        EXPECT_TRUE(contains(again, " pidfile=0 active=0 fds=0 1 2 args=")) << again;
        EXPECT_FALSE(ktest::file_exists(s.dir.file("pwned")));
        EXPECT_TRUE(s.log_has("Failed to find it - restarting server (" + run + ")\n"));
        if (c.gone == Gone::OtherProgram) {
            EXPECT_TRUE(other.running()); // never signalled
        }
    }
}

// A heartbeat that stops: marker, SIGSEGV, and SIGKILL for a server that
// survives it; the next turn restarts it.
TEST(Kestrumwatch, KillsAndRestartsAHungServer) {
    struct {
        bool ignore_segv;
        int server_status;
    } cases[] = {
        {false, 128 + SIGSEGV},
        {true, 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ignore_segv ? "ignores SIGSEGV" : "dies of SIGSEGV");
        Site s;
        s.write_control(c.ignore_segv);
        s.write_params(1, s.run_command());
        ktest::Process server, w;
        ASSERT_TRUE(s.start_fake(server));
        ASSERT_TRUE(s.start_watch(w)) << s.log_text();
        std::this_thread::sleep_for(2s); // a fresh heartbeat is no hang
        EXPECT_FALSE(s.log_has("Looks like it's hung")) << s.log_text();
        ktest::write_file(s.hang_flag, "");

        const std::string server_pid = std::to_string(server.pid());
        ASSERT_TRUE(w.wait(30s)) << s.log_text();
        EXPECT_EQ(w.status(), 0);
        ASSERT_TRUE(server.wait(1s));
        EXPECT_EQ(server.status(), c.server_status);
        EXPECT_EQ(ktest::read_file(s.hang_marker), "x");
        std::string log = s.log_text();
        EXPECT_TRUE(contains(log, "Yep - it's hung\n"));
        EXPECT_EQ(count(log, "Sending SIGSEGV (11) to process "), 1);
        EXPECT_TRUE(contains(log, "Sending SIGSEGV (11) to process " + server_pid + "\n"));
        EXPECT_EQ(count(log, "Terminating it now...\n"), c.ignore_segv ? 1 : 0);
        EXPECT_EQ(count(log, "Sending SIGKILL (9) to process " + server_pid + "\n"), c.ignore_segv ? 1 : 0);
        ASSERT_TRUE(ktest::wait_until([&] { return s.starts().size() == 2; }, 5s)) << log;
        EXPECT_TRUE(contains(s.starts().back(), "[-restart]"));
    }
}

TEST(Kestrumwatch, LogMovesToOldCopyPastItsLimit) {
    Site s;
    s.write_params(1, s.run_command()); // no pid file: nothing to check
    ktest::write_file(s.log, std::string(100001, 'a'));
    ktest::write_file(s.log + ".old", "older");
    ktest::Process w;
    ASSERT_TRUE(w.start({watch(), s.params, s.reload}));
    ASSERT_TRUE(ktest::wait_until([&] { return s.log_has("Nothing to check\n"); }, 5s));
    EXPECT_EQ(ktest::read_file(s.log + ".old"), std::string(100001, 'a'));
    EXPECT_TRUE(contains(s.log_text(), ": load done\n"));
    EXPECT_TRUE(w.running());
}

// It runs the command its parameter file names, so borrowed rights are refused.
TEST(Kestrumwatch, RefusesToRunSetUserId) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a set-user-id copy for another user";
    Site s;
    s.write_params(1, s.run_command());
    std::string copy = s.dir.file("kestrumwatch");
    ktest::write_file(copy, ktest::read_file(watch()));
    ASSERT_EQ(chown(copy.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(copy.c_str(), 04755), 0);
    ktest::RunOptions opt;
    opt.timeout = 5s;
    auto r = ktest::run_program({copy, s.params, s.reload}, opt);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "refusing to run set-user-id")) << r.err;
    EXPECT_FALSE(ktest::file_exists(s.log));
}

} // namespace
