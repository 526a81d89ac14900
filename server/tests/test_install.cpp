// The management options that talk to a running kestrumsvr through its
// control files, called in process against a real server on a temp data folder.
#include "install.h"

#include "ini.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

// Plain substring search, case-sensitive; an empty part counts as contained.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Outcome {
    int code;
    std::string out, err;
};

// SetUp only writes the settings and points this process at them; it starts no server. A test that
// needs one calls start() or proc.start(), and the others rely on nobody answering in the folder.
// The modes under test run inside the test process, so the settings path they use is shared state
// that TearDown has to put back.
class Link : public testing::Test {
protected:
    ktest::TempDir dir;
    // Declared after dir, so it is destroyed first, while the folder still exists.
    ktest::Process proc;
    std::string saved_ini;
    int port = 0;

    std::string ini() const { return dir.file("kestrumsvr.ini"); }
    void SetUp() override {
        saved_ini = ini_file();
        port = ktest::free_port();
        // The two ports are chosen per test, so a kestrumsvr on its usual port does not get in the
        // way. The log_info line matters as well: tests read log/info.log to see what the server
        // received.
        std::string text = "path " + dir.path() + "\ndomain localhost\nport " + std::to_string(port) +
                           "\nssl_port " + std::to_string(ktest::free_port()) +
                           "\nextra_ports\nextra_ssl_ports\nlog_info on 1MB 2 flush\n";
        ktest::write_file(ini(), text);
        ktest::write_file(dir.file("user_fields.dat"), "");
        ini_setini(ini().c_str());
    }
    void TearDown() override {
        ini_setini(saved_ini.c_str());
        // The stop and command modes take this folder as the installation's;
        // later tests delete under their own.
        install_set_dest("");
        install_clear_failure();
    }
    // Returns void because gtest's ASSERT macros need that. Readiness is judged by the pid file,
    // so this suits only a folder where no killed run has left one behind.
    void start() {
        ASSERT_TRUE(proc.start({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-nodetach"}));
        ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.pid")); },
                                      std::chrono::seconds(20)))
            << proc.out();
    }
    // Runs f with both output streams captured and returns them with its result. gtest allows one
    // capture per stream at a time, so f must not start its own.
    template <class F> Outcome run(F f) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = f();
        std::string out = testing::internal::GetCapturedStdout();
        return {code, out, testing::internal::GetCapturedStderr()};
    }
    // The mode gets just the command word, with no program name before it, hence a count of 1. The
    // text is used in place, so it must outlive the call.
    Outcome cmd(const char* text) {
        std::vector<char*> args = {const_cast<char*>(text)};
        return run([&] { return install_cmd_mode(1, args.data()); });
    }
};

// One server takes all the steps, so their order counts: commands first, then the reload, and the
// stop last because it ends the process.
TEST_F(Link, CommandsReloadAndStopReachTheRunningServer) {
    start();
    const struct {
        const char* text;
        int code;                       // of the option
        std::vector<std::string> lines; // in the printed reply
        std::vector<std::string> absent;
    } cases[] = {
        {"uptime", 0, {"+OK Server up for ", "+OK Successfully did command [uptime]"}, {}},
        {"uptime(1,2)", 0, {"+OK Server up for ", "+OK Successfully did command [uptime(1,2)]"}, {}},
        {"bogus", 1, {"-ERROR Invalid Command (bogus)"}, {"Successfully did command [bogus]"}},
        {"help", 0, {"Valid manager commands are:", "cmd_slave_id_clear"}, {"+OK"}},
        {"cmd_ini_reload2", 0, {"Doing command [cmd_ini_reload2]", "+OK Kestrum config file kestrumsvr.ini reloaded OK"},
         {"-ERROR"}},
        {"cmd_set_user_bob-secret", 0,
         {"Sending command [cmd_set_user_bob-******]", "+OK Added new user [bob]",
          "+OK Successfully did command [cmd_set_user_bob-******]"},
         {"secret"}},
        // The server's failure line fails the option.
        {"cmd_set_user_bob", 1, {"-ERROR Expected \"-\" between user name and password"}, {"Successfully did"}},
    };
    for (const auto& c : cases) {
        Outcome o = cmd(c.text);
        EXPECT_EQ(o.code, c.code) << c.text << o.err;
        // The stderr line must appear exactly when the option fails: "bogus" returns 1 and needs
        // it, "uptime" returns 0 and must not have it.
        EXPECT_EQ(contains(o.err, "kestrumsvr: the server answered: -ERROR"), c.code != 0) << o.err;
        // Sending and succeeding are separate: this line is expected even for "bogus", where the
        // command was delivered and the server refused it.
        EXPECT_TRUE(contains(o.out, "Successfully sent command [")) << o.out;
        EXPECT_TRUE(contains(o.out, "------------------\nReceived Response:\n\n")) << o.out;
        for (const auto& l : c.lines) EXPECT_TRUE(contains(o.out, l)) << c.text << "\n" << o.out;
        for (const auto& l : c.absent) EXPECT_FALSE(contains(o.out, l)) << c.text << "\n" << o.out;
    }
    // The password given for bob was masked in the reply; it must not reach the server's log
    // either.
    EXPECT_FALSE(contains(ktest::read_file(dir.file("log/info.log")), "secret"));
    struct stat sb;
    // lstat looks at the entry itself, so a symbolic link here would not pass with its target's
    // mode.
    ASSERT_EQ(lstat(dir.file("work/kestrum.reply").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0600u);

    Outcome reload = run([] { return install_reload_mode(0); });
    EXPECT_EQ(reload.code, 0) << reload.err;
    EXPECT_TRUE(contains(reload.out, "Telling Kestrum to reload config files.")) << reload.out;
    EXPECT_TRUE(contains(reload.out, "done\nKestrum is reloading config files now\n")) << reload.out;
    // The log is polled, as the server may write its line after the option has already returned.
    EXPECT_TRUE(ktest::wait_until(
        [&] { return contains(ktest::read_file(dir.file("log/info.log")), "Received reload command"); },
        std::chrono::seconds(5)));

    Outcome stop = run([] { return install_stop_mode(); });
    EXPECT_EQ(stop.code, 0) << stop.err;
    EXPECT_TRUE(contains(stop.out, "Waiting for Kestrum to stop...\n")) << stop.out;
    EXPECT_TRUE(contains(stop.out, "Kestrum has stopped\n")) << stop.out;
    // The stop text above is the option's own word; this checks that the process really ended, and
    // with status 0.
    ASSERT_TRUE(proc.wait(std::chrono::seconds(10)));
    EXPECT_EQ(proc.status(), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("kestrum.exit")));
    EXPECT_FALSE(ktest::file_exists(dir.file("log/crash.log.new"))); // the unused dump file goes too
}

TEST_F(Link, StopWithoutAServerSaysSoAndFails) {
    Outcome o = run([] { return install_stop_mode(); });
    EXPECT_EQ(o.code, 1);
    std::string said = "Can't stop Kestrum - it is not running with path " + dir.path();
    EXPECT_TRUE(contains(o.out, said)) << o.out;
    EXPECT_TRUE(contains(o.err, "not running with path")) << o.err;
    EXPECT_TRUE(ktest::file_exists(dir.file("kestrum.exit"))); // removed by the next start
}

TEST_F(Link, CommandListAndUsageNeedNoServer) {
    Outcome list = run([] { return install_cmd_mode(0, nullptr); });
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(contains(list.out, "Valid manager commands are:\n\ncmd_status                   Check out the status"))
        << list.out;
    EXPECT_TRUE(contains(list.out, "For example:\nkestrumsvr -cmd cmd_status\n"));
    // Descriptions wrap at 49 characters beside a 28-character word column.
    size_t from = list.out.find("\n\n") + 2, to = list.out.find("\n\n\nTo use");
    ASSERT_NE(to, std::string::npos);
    int rows = 0;
    // Steps through the rows between the two markers. The last row's newline is the one at to, so
    // at becomes to + 1 and the loop ends.
    for (size_t at = from; at < to;) {
        size_t end = list.out.find('\n', at);
        std::string line = list.out.substr(at, end - at);
        bool first = line[0] != ' ';
        // A row that starts a command has its text after the word and the padding. A continuation
        // row starts with a blank, and its text begins at index 29, after 28 columns and a
        // separator. A continuation row of 78 characters thus has 49 of text and passes; 79 fails.
        size_t text_at = first ? line.find_first_not_of(' ', line.find(' ')) : 29;
        EXPECT_LE(line.size() - text_at, 49u) << line;
        if (first) rows++;
        at = end + 1;
    }
    // Counts commands, not printed lines, so a command added to or removed from the list changes
    // this number.
    EXPECT_EQ(rows, 22);
    // With one argument the usage must come out before the arguments are looked at: the null
    // pointer would not survive being read.
    Outcome usage = run([] { return install_set_user_mode(1, nullptr); });
    EXPECT_EQ(usage.code, 0);
    EXPECT_EQ(usage.out, "Usage:\nkestrumsvr -set_user user_name password\n");
}

} // namespace

namespace {

TEST_F(Link, CrashRepliesAndLeavesNoCommandForTheNextStart) {
    start();
    // The reply has to be written before the server goes down, so the option still reports
    // success.
    Outcome o = cmd("crash");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(contains(o.out, "Received Response:\n\n+OK Crashing now...\n------------------\n")) << o.out;
    ASSERT_TRUE(proc.wait(std::chrono::seconds(20)));
    EXPECT_NE(proc.status(), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("work/kestrum.cmd")));
}

} // namespace

namespace {

// Polls the server's port with no pause in between; false after 20 s.
bool port_answers(int port) {
    // A steady clock keeps the limit at 20 s even if the system time is changed meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        int fd = ktest::connect_local(port);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

// A command sent the moment the port first answers is obeyed in every start;
// one left from before a start is not.
TEST_F(Link, CommandSentAsThePortOpensIsObeyed) {
    // No server has run yet to make the work folder, and the stale command must lie there before
    // the first start.
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(dir.file("work/kestrum.cmd"), "cmd_set_user_stale-stalepw\n"));
    constexpr int STARTS = 10;
    int made = 0;
    for (int i = 1; i <= STARTS; i++) {
        ASSERT_TRUE(proc.start({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-nodetach"}));
        ASSERT_TRUE(port_answers(port)) << proc.out();
        // A new name in each round, u1 to u10, so "Added new user" can only come from this start's
        // command.
        const std::string name = "u" + std::to_string(i);
        auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-set_user", name, "p1"});
        EXPECT_EQ(r.status, 0) << "start " << i << "\n" << r.out << r.err;
        made += contains(r.out, "+OK Added new user [" + name + "]");
        proc.kill_now(); // what answered success was stored before the answer
    }
    EXPECT_EQ(made, STARTS);
    // The killed run left its pid file: the port tells when this one is up.
    ASSERT_TRUE(proc.start({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-nodetach"}));
    ASSERT_TRUE(port_answers(port)) << proc.out();
    // Each user was added just before its server was killed; finding all of them shows that every
    // answered command had reached the disk.
    for (int i = 1; i <= STARTS; i++) {
        const std::string text = "cmd_get_uid_u" + std::to_string(i);
        Outcome o = cmd(text.c_str());
        EXPECT_EQ(o.code, 0) << o.out << o.err;
        EXPECT_TRUE(contains(o.out, "+OK User \"u" + std::to_string(i) + "\" user-id=")) << o.out;
    }
    // Had the first start obeyed the leftover command, this user would exist.
    Outcome stale = cmd("cmd_get_uid_stale");
    EXPECT_TRUE(contains(stale.out, "No such user \"stale\"")) << stale.out;
}

// A command file taken away without a reply is no success.
TEST_F(Link, CommandRemovedUnansweredFails) {
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
    const std::string cmd_file = dir.file("work/kestrum.cmd");
    // Runs as a process of its own, so that the test can act while the tool waits for its answer.
    ktest::Process tool;
    ASSERT_TRUE(tool.start({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-set_user", "u1", "p1"}));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(cmd_file); }, std::chrono::seconds(10)));
    // Plays a server that takes the command and never replies.
    ASSERT_EQ(unlink(cmd_file.c_str()), 0);
    ASSERT_TRUE(tool.wait(std::chrono::seconds(20)));
    EXPECT_EQ(tool.status(), 1);
    EXPECT_TRUE(contains(tool.out(), "Kestrum did not answer the command")) << tool.out();
    EXPECT_FALSE(contains(tool.out(), "Successfully sent")) << tool.out();
    EXPECT_TRUE(contains(tool.err(), "kestrumsvr: Kestrum did not answer the command")) << tool.err();
}

// A users-file command nobody takes within the bound has no answer: no success.
TEST_F(Link, UsersFileCommandNotTakenIsNoSuccess) {
    ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
    // Unlike the test above, nothing removes the command here, so the tool waits out its own limit
    // and reports "not yet completed" rather than "did not answer".
    auto r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini(), "-addusers"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "Command has not yet completed")) << r.out;
    EXPECT_FALSE(contains(r.out, "Successfully sent")) << r.out;
    EXPECT_TRUE(contains(r.err, "has not answered the command yet")) << r.err;
}

} // namespace
