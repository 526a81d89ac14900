// Starting programs: the command-line words, the companion program, and the
// hand-over to a program that follows the client.
#include "core/process.h"
#include "core/files.h"
#include "testsupport.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cl;
using namespace std::chrono_literals;

namespace {

bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// The process has ended and waits to be reaped.
bool zombie(pid_t pid) {
    std::string stat = ktest::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

bool write_script(const std::string& path, const std::string& body, mode_t mode = 0700) {
    return ktest::write_file(path, "#!/bin/sh\n" + body) && ::chmod(path.c_str(), mode) == 0;
}

struct CompanionGuard {
    ~CompanionGuard() { ExternalProcessFree(); }
};

}  // namespace

TEST(ProcessCommandLine, WordsAreBlankSeparatedAndQuotesGroup) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"prog -a  b", {"prog", "-a", "b"}},
        {"\"/opt/my prog/run\" \"/auto\" \"/opt/my prog/\"", {"/opt/my prog/run", "/auto", "/opt/my prog/"}},
        {"\"a\" \"\" \"c\"", {"a", "", "c"}},
        {"  \tlead\ttrail  ", {"lead", "trail"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineWords(c.line), c.words) << c.line;
}

TEST(ProcessCommandLine, ExecQuotesEveryEntryAndRefusesWhatCannotRoundTrip) {
    std::string line = ExecCommandLine("/p/pkg.sh", {"/p/pkg.sh", "/auto", "/opt/my prog/"});
    EXPECT_EQ(line, "\"/p/pkg.sh\" \"/p/pkg.sh\" \"/auto\" \"/opt/my prog/\"");
    EXPECT_EQ(CommandLineWords(line), (std::vector<std::string>{"/p/pkg.sh", "/p/pkg.sh", "/auto", "/opt/my prog/"}));
    EXPECT_EQ(ExecCommandLine("/p/x", {"say \"hi\""}), "");
    EXPECT_EQ(ExecCommandLine("/p/x", {std::string(kCommandLineSize, 'a')}), "");
}

TEST(Companion, SameCommandStartsOneProcessAndEmptyCommandStopsIt) {
    CompanionGuard guard;
    ASSERT_EQ(ExternalProcessInit("/bin/sleep 30"), 1);
    pid_t first = companion_pid.load();
    ASSERT_TRUE(alive(first));
    EXPECT_EQ(ExternalProcessInit("/bin/sleep 30"), 1);
    EXPECT_EQ(companion_pid.load(), first);
    // A different command replaces it.
    ASSERT_EQ(ExternalProcessInit("/bin/sleep 31"), 1);
    pid_t second = companion_pid.load();
    EXPECT_NE(second, first);
    EXPECT_FALSE(alive(first));  // stopped and reaped, not left as a zombie
    EXPECT_EQ(ExternalProcessInit(""), 0);
    EXPECT_EQ(companion_pid.load(), 0);
    EXPECT_FALSE(alive(second));
}

TEST(Companion, OneThatEndedIsStartedAgain) {
    CompanionGuard guard;
    ktest::TempDir d;
    std::string script = d.file("once.sh"), count = d.file("count");
    ASSERT_TRUE(write_script(script, "echo x >> '" + count + "'\n"));
    ASSERT_EQ(ExternalProcessInit(script), 1);
    pid_t first = companion_pid.load();
    ASSERT_TRUE(ktest::wait_until([&] { return zombie(first); }, 10s));
    ASSERT_EQ(ExternalProcessInit(script), 1);
    EXPECT_NE(companion_pid.load(), first);
    EXPECT_FALSE(alive(first));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::read_file(count) == "x\nx\n"; }, 10s)) << ktest::read_file(count);
}

TEST(Companion, AStartFailureLeavesNoneRunning) {
    CompanionGuard guard;
    ktest::TempDir d;
    std::string plain = d.file("not-executable");
    ASSERT_TRUE(write_script(plain, "exit 0\n", 0600));
    for (const std::string& command : {d.file("missing"), plain}) {
        EXPECT_EQ(ExternalProcessInit(command), 0) << command;
        EXPECT_EQ(companion_pid.load(), 0);
    }
    int error = 0;
    EXPECT_EQ(lib_start_process("\"" + plain + "\"", error), -1);
    EXPECT_EQ(error, EACCES);
}

TEST(Companion, ABareNameRunsTheProgramFolderFileNotOneOnPath) {
    ktest::TempDir program, elsewhere;
    ASSERT_EQ(::symlink(ktest::bin_path("mivra-probe").c_str(), program.file("mivra-probe").c_str()), 0);
    std::string marker = program.file("marker");
    ASSERT_TRUE(write_script(program.file("kshelper"), "echo \"folder $1\" > '" + marker + "'\n"));
    ASSERT_TRUE(write_script(elsewhere.file("kshelper"), "echo \"path $1\" > '" + marker + "'\n"));
    ktest::RunOptions opt;
    opt.env["PATH"] = elsewhere.path() + ":/usr/bin:/bin";
    auto r = ktest::run_program({program.file("mivra-probe"), "companion", "kshelper one"}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(ktest::read_file(marker), "folder one\n");
}

TEST(Exec, StartsTheProgramWithItsArgumentsThenEndsTheClient) {
    ktest::TempDir d;
    std::string script = d.file("pkg.sh"), marker = d.file("marker");
    ASSERT_TRUE(write_script(script, "printf '%s\\n' \"$@\" > '" + marker + ".new'; mv '" + marker + ".new' '" +
                                         marker + "'\n"));
    std::vector<int> ends;
    SetExecEndHook([&](int code) { ends.push_back(code); });
    EXPECT_EQ(my_exec(script, {script, "/auto", "/opt/my prog/"}), 0);
    EXPECT_EQ(ends, std::vector<int>{0});
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(marker); }, 10s));
    EXPECT_EQ(ktest::read_file(marker), script + "\n/auto\n/opt/my prog/\n");

    ends.clear();
    errno = 0;
    EXPECT_EQ(my_exec(d.file("missing"), {d.file("missing"), "/auto"}), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(ends.empty());
    SetExecEndHook(nullptr);
}
