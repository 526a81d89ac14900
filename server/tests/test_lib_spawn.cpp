#include "lib_spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

using std::chrono::milliseconds;

// Everything the pipe delivers until its end (or the time limit).
std::string read_all(int fd, int limit_ms = 10000) {
    std::string out;
    auto until = std::chrono::steady_clock::now() + milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char bf[4096];
        int n = spawn_read(fd, bf, sizeof bf);
        if (n <= 0) break;
        out.append(bf, static_cast<size_t>(n));
    }
    return out;
}

int exit_status(pid_t pid) {
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// A started child with its three pipes, closed and reaped at the end.
struct child {
    pid_t pid = 0;
    int in = -1, out = -1, err = -1;
    char error[SPAWN_ERROR_SIZE] = "";
    explicit child(const char* command, char* const env[] = nullptr) {
        pid = env ? lib_spawn(command, env, &in, &out, &err, error)
                  : lib_spawn_noenv(command, &in, &out, &err, error);
    }
    void close_in() {
        if (in >= 0) close(in);
        in = -1;
    }
    ~child() {
        for (int fd : {in, out, err})
            if (fd >= 0) close(fd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    int finish() { // exit status once the child ends by itself
        int st = exit_status(pid);
        pid = 0;
        return st;
    }
};

// Starting a child marks the test program's own 0, 1 and 2 close-on-exec;
// later tests of the same program start other programs, so put them back.
class Spawn : public testing::Test {
protected:
    void TearDown() override {
        for (int fd = 0; fd <= 2; fd++) {
            int flags = fcntl(fd, F_GETFD);
            if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        lib_spawn_log_to_stdout(0);
    }
};

std::vector<std::string> split(const char* line, int max, int keep_empty) {
    char* words[200];
    int n = lib_spawn_word_split_with_phrases(line, words, max, keep_empty);
    return std::vector<std::string>(words, words + n);
}

} // namespace

TEST(SpawnSplit, WordsAndPhrases) {
    using V = std::vector<std::string>;
    const struct {
        const char* line;
        int max, keep_empty;
        V words;
    } cases[] = {
        {"/bin/echo  a\tb\r\nc", 100, 0, {"/bin/echo", "a", "b", "c"}},
        {"\"/opt/my tools/run\" -x", 100, 0, {"/opt/my tools/run", "-x"}},
        {"a \"\" b", 100, 1, {"a", "", "b"}},
        {"a \"\" b", 100, 0, {"a", "b"}},
        {"pre\"quoted part\"post", 100, 0, {"quoted part", "post"}}, // what stands right before the quote is dropped
        {"it's 'single' quotes", 100, 0, {"it's", "'single'", "quotes"}},
        {"a \"open phrase", 100, 0, {"a", "open phrase"}},
        {"   ", 100, 1, {}},
        {"", 100, 1, {}},
        {"x y z", 2, 0, {"x", "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.line, c.max, c.keep_empty), c.words) << c.line;
    std::string longer(1500, 'a');
    auto w = split(longer.c_str(), 10, 0);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].size(), 998u);
}

TEST_F(Spawn, EchoWithArguments) {
    child c("/bin/echo hello \"two  words\" \"\"");
    ASSERT_GT(c.pid, 0) << c.error;
    EXPECT_EQ(read_all(c.out), "hello two  words \n");
    EXPECT_EQ(read_all(c.err), "");
    EXPECT_EQ(c.finish(), 0);
}

TEST_F(Spawn, CatEchoesItsInputAndCountsWaitingBytes) {
    child c("/bin/cat");
    ASSERT_GT(c.pid, 0) << c.error;
    EXPECT_EQ(spawn_nready(c.out), 0);
    EXPECT_EQ(lib_sp_write(c.in, "0123456789"), 10);
    ASSERT_TRUE(ktest::wait_until([&] { return spawn_nready(c.out) == 10; }, milliseconds(5000)));
    char bf[64];
    EXPECT_EQ(spawn_readx(c.out, bf, 4, c.pid), 4); // no more than asked for
    EXPECT_EQ(std::string(bf, 4), "0123");
    EXPECT_EQ(spawn_readx(c.out, bf, sizeof bf, c.pid), 6);
    EXPECT_EQ(spawn_write(c.in, "end\n", 4), 4);
    c.close_in();
    EXPECT_EQ(read_all(c.out), "end\n");
    EXPECT_EQ(spawn_readx(c.out, bf, sizeof bf, c.pid), -1); // ended, nothing left; reaped
    c.pid = 0;
    EXPECT_EQ(spawn_nready(-1), -1);
    EXPECT_EQ(spawn_readx(c.out, bf, sizeof bf, -1), -1);
}

TEST_F(Spawn, MissingProgramLooksStartedAndExitsNonZero) {
    child c("/no/such/program --flag");
    ASSERT_GT(c.pid, 0) << c.error;
    EXPECT_EQ(read_all(c.out), "lib_spawn: Error on exec /no/such/program --flag No such file or directory");
    EXPECT_EQ(c.finish(), 127);
    // Without a search of the command path a bare name is no program either.
    child bare("echo hi");
    ASSERT_GT(bare.pid, 0);
    EXPECT_EQ(read_all(bare.out).rfind("lib_spawn: Error on exec echo hi", 0), 0u);
    EXPECT_NE(bare.finish(), 0);
}

TEST_F(Spawn, BlankCommandIsRefused) {
    child c("  \t ");
    EXPECT_EQ(c.pid, 0);
    EXPECT_STREQ(c.error, "Invalid process command [  \t ]\n");
    EXPECT_EQ(c.in, -1);
    EXPECT_EQ(c.out, -1);
    EXPECT_EQ(c.err, -1);
    char* no_words[] = {nullptr};
    int in, out, err;
    char error[SPAWN_ERROR_SIZE];
    EXPECT_EQ(lib_spawn_argv(no_words, nullptr, &in, &out, &err, error), 0);
}

TEST_F(Spawn, OnlyTheFirstHundredWordsArePassed) {
    std::string cmd = "/bin/echo";
    for (int i = 1; i < 150; i++) cmd += " " + std::to_string(i);
    child c(cmd.c_str());
    ASSERT_GT(c.pid, 0);
    std::string want;
    for (int i = 1; i < 100; i++) want += std::to_string(i) + (i < 99 ? " " : "\n");
    EXPECT_EQ(read_all(c.out), want);
}

TEST_F(Spawn, EnvironmentIsOnlyWhatIsGiven) {
    setenv("KESTRUM_TEST_SECRET", "x", 1);
    child bare("/usr/bin/env");
    ASSERT_GT(bare.pid, 0);
    EXPECT_EQ(read_all(bare.out), "");
    char a[] = "A=1";
    char* env[] = {a, nullptr};
    child given("/usr/bin/env", env);
    ASSERT_GT(given.pid, 0);
    EXPECT_EQ(read_all(given.out), "A=1\n");
    unsetenv("KESTRUM_TEST_SECRET");
}

TEST_F(Spawn, ArgumentVectorKeepsOutsideTextInOneArgument) {
    char prog[] = "/bin/echo";
    char odd[] = "a \"b\" ; $(c) `d`";
    char* argv[] = {prog, odd, nullptr};
    int in, out, err;
    char error[SPAWN_ERROR_SIZE];
    pid_t pid = lib_spawn_argv(argv, nullptr, &in, &out, &err, error);
    ASSERT_GT(pid, 0) << error;
    EXPECT_EQ(read_all(out), std::string(odd) + "\n");
    close(in);
    close(out);
    close(err);
    EXPECT_EQ(exit_status(pid), 0);
}

TEST_F(Spawn, NoChildInheritsAnotherChildsPipes) {
    child first("/bin/cat");
    ASSERT_GT(first.pid, 0);
    std::string cmd = "/usr/bin/readlink /proc/self/fd/0";
    for (int fd : {first.in, first.out, first.err}) cmd += " /proc/self/fd/" + std::to_string(fd);
    child second(cmd.c_str());
    ASSERT_GT(second.pid, 0);
    std::string out = read_all(second.out);
    EXPECT_EQ(out.rfind("pipe:[", 0), 0u) << out; // its own input is a pipe
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out; // and none of the first child's ends is open
    EXPECT_TRUE(fcntl(first.in, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(first.out, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(first.err, F_GETFD) & FD_CLOEXEC);
}

TEST_F(Spawn, LivenessReapingAndKilling) {
    lib_spawn_log_to_stdout(1);
    child done("/bin/true");
    ASSERT_GT(done.pid, 0);
    read_all(done.out);
    ASSERT_TRUE(ktest::wait_until([&] { return !spawn_isalive(done.pid); }, milliseconds(5000)));
    EXPECT_EQ(spawn_isalive(done.pid), 0);     // reaped by the first call: no such child now
    EXPECT_EQ(spawn_pid_isalive(done.pid), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(spawn_kill(done.pid), 1);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("it was already dead\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("killing slave process"), std::string::npos) << said;
    done.pid = 0;

    child cat("/bin/cat");
    ASSERT_GT(cat.pid, 0);
    EXPECT_EQ(spawn_isalive(cat.pid), 1);
    // The probe sends no signal: cat would die of SIGUSR1.
    EXPECT_EQ(spawn_pid_isalive(cat.pid), 1);
    EXPECT_FALSE(ktest::wait_until([&] { return !spawn_isalive(cat.pid); }, milliseconds(300)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(spawn_kill(cat.pid), 1);
    said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("killing slave process, handle " + std::to_string(cat.pid)), std::string::npos) << said;
    EXPECT_EQ(spawn_pid_isalive(cat.pid), 0); // killed and reaped
    cat.pid = 0;

    EXPECT_EQ(spawn_isalive(0), 0);
    EXPECT_EQ(spawn_isalive(-5), 0);
    EXPECT_EQ(spawn_pid_isalive(0), 0);
    EXPECT_EQ(spawn_pid_isalive(getpid()), 1);
    EXPECT_EQ(spawn_pid_isalive(1), 1); // another user's process still exists
}

TEST_F(Spawn, ReleaseAndCloseReapEndedChildren) {
    child c("/bin/cat");
    ASSERT_GT(c.pid, 0);
    c.close_in();
    EXPECT_EQ(spawn_release(c.pid), 1);
    EXPECT_EQ(spawn_isalive(c.pid), 0);
    EXPECT_EQ(waitpid(c.pid, nullptr, WNOHANG), -1); // already reaped
    c.pid = 0;

    child d("/bin/true");
    ASSERT_GT(d.pid, 0);
    read_all(d.out);
    pid_t pid = d.pid;
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            siginfo_t si{};
            return waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid;
        },
        milliseconds(5000)));
    EXPECT_EQ(spawn_close(d.out), 0);
    d.out = -1;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1); // spawn_close reaped it
    d.pid = 0;
}

TEST_F(Spawn, DetachedProgramsGetTheirOwnSession) {
    ktest::TempDir dir;
    std::string f = dir.file("stat");
    for (int fd = 0; fd <= 2; fd++) spawn_close_on_exec(fd); // as after any lib_spawn
    char sh[] = "/bin/sh", dash_c[] = "-c";
    std::string script = "read pid comm state ppid pgrp sid rest < /proc/self/stat; "
                         "echo $pid $sid $(readlink /proc/self/fd/0 /proc/self/fd/2) > " + f;
    char* argv[] = {sh, dash_c, script.data(), nullptr};
    pid_t pid = lib_spawn_exec("/bin/sh", argv);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid), 0);
    std::string text = ktest::read_file(f);
    std::string p = std::to_string(pid);
    EXPECT_EQ(text, p + " " + p + " /dev/null /dev/null\n"); // session leader; no closed descriptors

    char missing[] = "/no/such/program";
    char* margv[] = {missing, nullptr};
    pid = lib_spawn_exec(missing, margv);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid), 127);

    pid = lib_spawn_exec_alt(("/bin/sh -c \"echo alt > " + f + "\"").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_status(pid), 0);
    EXPECT_EQ(ktest::read_file(f), "alt\n");
    EXPECT_EQ(lib_spawn_exec_alt("   "), 0);
}

TEST(SpawnMisc, EnvironmentLookupAndCloseOnExecFault) {
    setenv("KESTRUM_SPAWN_T", "v1", 1);
    EXPECT_STREQ(spawn_mygetenv("KESTRUM_SPAWN_T"), "v1");
    unsetenv("KESTRUM_SPAWN_T");
    EXPECT_STREQ(spawn_mygetenv("KESTRUM_SPAWN_T"), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(spawn_close_on_exec(987), 0);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "Error doing close on exec fcntl 987 Bad file descriptor\n");
}
