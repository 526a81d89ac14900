// Supervised helper commands and the virus-scanner hand-off, with real
// child processes.
#include "robot.h"

#include "emsg.h"
#include "ini.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"

namespace {

using std::chrono::seconds;

// Signal 0 delivers nothing and only asks whether the process exists. An ended child that has not
// been waited for still exists, so a true result also shows that it was reaped.
bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Pipe ends the test process holds (log files open as they are first written).
int open_pipes() {
    // Returns -1 if the directory can't be opened. The descriptor opendir itself uses is not a
    // pipe and does not disturb the count.
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        char target[100] = "";
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no terminator, so one byte is held back and the zeroed buffer ends the
        // string.
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && strncmp(target, "pipe:", 5) == 0) n++;
    }
    closedir(d);
    return n;
}

// Each test has its own data root with the logs on and leaves no command
// running and the settings as a new process has them.
class Robot : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        // The root path has to be set before ini_apply, and logging is enabled only afterwards, so
        // that the log read by log_text() lies under this test's directory.
        ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
        set("path", dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
    }
    void TearDown() override {
        robot_free();
        set("external_process", "");
        robot_ini_loaded(); // forgets the remembered setting
        // Scanners are counted apart from the command table, so they are waited for separately,
        // for at most ten seconds.
        ktest::wait_until([] { return robot_scans_running() == 0; }, seconds(10));
        for (int fd = 0; fd <= 2; fd++) { // starting children marks them close-on-exec
            int flags = fcntl(fd, F_GETFD);
            if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        // The log is closed here because the temporary directory, a member, is destroyed only
        // after TearDown.
        imsg_close();
        imsg_set_enabled(0);
        ini_reset_defaults();
        ini_apply();
    }
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but runs
    // on.
    static void set(const char* name, const char* value) { ASSERT_EQ(ini_set_by_name(name, value), 1) << name; }
    // A shell script that the commands run (they get no PATH).
    std::string script(const std::string& name, const std::string& body) {
        std::string path = dir.file(name);
        ktest::write_file(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0700);
        return path;
    }
    // Callers run imsg_flush() first, so that buffered lines are in the file.
    std::string log_text() { return ktest::read_file(dir.file("log/ex_process.log")); }
};

} // namespace

TEST_F(Robot, TableHoldsTenCommandsAndFreeStopsThemAll) {
    // Taken before the first start, this count is the baseline that the final comparison must
    // return to.
    int fds = open_pipes();
    pid_t pids[ROBOT_MAX];
    for (int i = 0; i < ROBOT_MAX; i++) {
        ASSERT_EQ(robot_add("/bin/sleep 30"), 1);
        pids[i] = robot_pid(i);
        EXPECT_GT(pids[i], 0);
    }
    EXPECT_EQ(robot_add("/bin/sleep 30"), 0); // the eleventh
    EXPECT_EQ(robot_count(), ROBOT_MAX);
    robot_free();
    EXPECT_EQ(robot_count(), 0);
    // These checks run without waiting, so robot_free must have ended and reaped each process by
    // the time it returns.
    for (pid_t p : pids) EXPECT_TRUE(gone(p)) << p;
    EXPECT_EQ(open_pipes(), fds); // every pipe end closed
    // The table is empty again at this point, so the refusal comes from the empty command and not
    // from a lack of room.
    EXPECT_EQ(robot_add(""), 0);
    EXPECT_EQ(robot_stop(0), 0); // nothing running
}

// The call returns 1 when the setting differs from the remembered one and 0 when it is the same.
// On a change the old process is already gone when the call returns, and an empty setting stops
// the command without starting another.
TEST_F(Robot, SettingChangeReplacesTheCommandAndReloadKeepsIt) {
    set("external_process", "/bin/sleep 30");
    EXPECT_EQ(robot_ini_loaded(), 1);
    pid_t first = robot_pid(0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(robot_ini_loaded(), 0); // unchanged: the process keeps running
    EXPECT_EQ(robot_pid(0), first);
    set("external_process", "/bin/sleep 31");
    EXPECT_EQ(robot_ini_loaded(), 1);
    EXPECT_TRUE(gone(first));
    EXPECT_GT(robot_pid(0), 0);
    EXPECT_NE(robot_pid(0), first);
    set("external_process", "");
    EXPECT_EQ(robot_ini_loaded(), 1);
    EXPECT_EQ(robot_count(), 0);
}

TEST_F(Robot, OutputOfBothPipesReachesTheLog) {
    // exec keeps the shell's process running as sleep, so the command does not end and its restart
    // count must remain 0.
    std::string s = script("talk.sh", "echo to-out\necho to-err >&2\nexec /bin/sleep 30\n");
    ASSERT_EQ(robot_add(s.c_str()), 1);
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            // Output reaches the log only by steps: robot_poll() reads the pipes, then
            // imsg_flush() writes the lines out. Both are repeated because the script may not have
            // printed yet.
            robot_poll();
            imsg_flush();
            std::string t = log_text();
            return t.find("to-out") != std::string::npos && t.find("to-err") != std::string::npos;
        },
        seconds(10)))
        << log_text();
    EXPECT_EQ(robot_restarts(0), 0);
}

// The script ends at once, so successive polls find it ended and start it again. After the third
// restart ends, the process id stays 0, which is what the wait looks for.
TEST_F(Robot, EndedCommandIsRestartedThreeTimesThenGivenUp) {
    std::string s = script("once.sh", "echo ran\n");
    ASSERT_EQ(robot_add(s.c_str()), 1);
    EXPECT_TRUE(ktest::wait_until(
        [] {
            robot_poll();
            return robot_pid(0) == 0;
        },
        seconds(10)));
    EXPECT_EQ(robot_restarts(0), 3);
    imsg_flush();
    size_t runs = 0;
    std::string t = log_text();
    for (size_t p = 0; (p = t.find("ran", p)) != std::string::npos; p++) runs++;
    EXPECT_EQ(runs, 4u) << t; // the first start and three restarts, output kept
    robot_restart_clear();
    EXPECT_EQ(robot_restarts(0), 0);
    // Clearing the count keeps the entry in its slot, so the same index can be started again.
    EXPECT_EQ(robot_start(0), 1); // may run again after the daily clear
}

TEST_F(Robot, VirusScannerGetsThePathAsOneArgument) {
    std::string out = dir.file("args.txt");
    // Each argument is printed on its own line, which shows where arguments begin and end. The
    // output is written under a temporary name and renamed, so once the file exists it is
    // complete.
    std::string s = script("scan.sh", "printf '%s\\n' \"$@\" > " + out + ".tmp\nmv " + out + ".tmp " + out + "\n");
    // The space and quotes in the name would split or alter the argument if the path were inserted
    // before the command line is divided into words.
    std::string victim = dir.file("my file \"x\".dat");
    ktest::write_file(victim, "data");
    const struct {
        std::string setting;
        int started;
        std::string args;
    } cases[] = {
        {"", 0, ""},
        {s + " -v", 0, ""}, // no mark: nothing started
        {s + " -v $FILE$ --tail", 1, "-v\n" + victim + "\n--tail\n"},
        {s + " --file=$FILE$ $FILE$", 1, "--file=" + victim + "\n$FILE$\n"},
        {"\"" + s + "\" \"quoted phrase\" $FILE$", 1, "quoted phrase\n" + victim + "\n"},
    };
    int fds = open_pipes();
    // Only the first mark is replaced, even inside a longer word: "--file=$FILE$ $FILE$" passes
    // the path once and the second mark literally. Quotes in the setting group words and are
    // removed.
    for (const auto& c : cases) {
        // Output left by the previous row would otherwise satisfy the wait at once.
        unlink(out.c_str());
        set("external_viruschecker", c.setting.c_str());
        EXPECT_EQ(robot_virus_scan(victim.c_str()), c.started) << c.setting;
        if (!c.started) continue;
        EXPECT_TRUE(ktest::wait_until([&] { return ktest::file_exists(out); }, seconds(10))) << c.setting;
        EXPECT_EQ(ktest::read_file(out), c.args) << c.setting;
    }
    // Ended scanners give their pipes back.
    EXPECT_TRUE(ktest::wait_until([] { return robot_scans_running() == 0; }, seconds(10)));
    EXPECT_EQ(open_pipes(), fds);
}

TEST_F(Robot, ChattyScannerIsDrainedAndNeverBlocks) {
    // More than a pipe holds: the scanner ends only if its output is read.
    std::string done = dir.file("done");
    // Each line has at least 23 bytes, so 3000 lines exceed 69000 bytes, more than the usual 65536
    // of a Linux pipe. The done file is made last and appears only if every write got through.
    std::string s = script("chatty.sh", "i=0\nwhile [ $i -lt 3000 ]; do echo \"line $i of the scan of $1\"; "
                                        "i=$((i+1)); done\n: > " + done + "\n");
    set("external_viruschecker", (s + " $FILE$").c_str());
    ASSERT_EQ(robot_virus_scan(dir.file("f").c_str()), 1);
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            robot_poll();
            return ktest::file_exists(done);
        },
        seconds(10)));
    EXPECT_TRUE(ktest::wait_until([] { return robot_scans_running() == 0; }, seconds(10)));
}

TEST(RobotServer, CommandRunsWithTheServerAndStopsWithIt) {
    ktest::TempDir dir;
    std::string pidfile = dir.file("robot.pid");
    std::string s = dir.file("robot.sh");
    // The shell writes its own process id and then becomes sleep through exec, so the file names
    // the process that keeps running. The id is written before "robot alive", so it is there once
    // that text shows in the log.
    ktest::write_file(s, "#!/bin/sh\necho $$ > " + pidfile + "\necho robot alive\nexec /bin/sleep 30\n");
    chmod(s.c_str(), 0700);
    std::string ini = dir.file("kestrumsvr.ini");
    ktest::write_file(ini, "path " + dir.path() + "\ndomain localhost\nport " + std::to_string(ktest::free_port()) +
                               "\nssl_port " + std::to_string(ktest::free_port()) +
                               "\nextra_ports\nextra_ssl_ports\nerror_auto_restart false\nexternal_process " + s +
                               "\nlog_ex_process on 1MB 2 flush\n");
    ktest::write_file(dir.file("user_fields.dat"), "");
    ktest::Process server;
    ASSERT_TRUE(server.start({ktest::bin_path("kestrumsvr"), "-ini", ini, "-nodetach"}));
    EXPECT_TRUE(ktest::wait_until(
        [&] { return ktest::read_file(dir.file("log/ex_process.log")).find("robot alive") != std::string::npos; },
        seconds(20)))
        << server.out();
    pid_t child = atoi(ktest::read_file(pidfile).c_str());
    // An empty file would give 0, and kill with process 0 addresses the caller's own group, so
    // gone() would report on the wrong processes.
    ASSERT_GT(child, 0);
    EXPECT_FALSE(gone(child));
    // A second run of the program with the same settings file asks the running server to stop. The
    // child must be gone once the server has exited.
    auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini, "-stop"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(server.wait(seconds(20)));
    EXPECT_TRUE(gone(child));
}
