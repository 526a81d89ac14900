// kestrumdns end to end: request lines piped in, answer lines read back.
// Only loopback names and a name with an empty label are asked: the
// resolver refuses that one itself, so no name server is asked and a slow
// or missing one cannot hold an answer back.
#include "testsupport.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string dns() { return ktest::bin_path("kestrumdns"); }

TEST(Kestrumdns, AnswersEachRequestLine) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"7 localhost\n", "7 127.0.0.1\n"},
        {"12 nohost..invalid\n", "12 \n"},
        {"localhost\n", "127.0.0.1\n"},                 // no id: the address alone
        {"nohost..invalid\n", "\n"},
        {"7 localhost\r\n", "7 127.0.0.1\n"},           // CR LF like LF
        {"5 localhost", "5 127.0.0.1\n"},               // last line without its line end
        {"9 127.0.0.5\n", "9 127.0.0.5\n"},             // dotted text is its own address
        {"5 local host\n", "5 \n"},                     // later blanks belong to the name
        {"\n", "\n"},                                   // empty name fails
        {"exit \n", "exit \n"},                         // not the command: id "exit", empty name
        {"x1 localhost\n", "x1 127.0.0.1\n"},           // the id comes back as sent
        {"2 localhost\n3 nohost..invalid\n4 localhost\n", "2 127.0.0.1\n3 \n4 127.0.0.1\n"},
        {"exit\n3 localhost\n", ""},
        {"quit\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        ktest::RunOptions opt;
        opt.input = c.in;
        opt.timeout = std::chrono::seconds(20);
        auto r = ktest::run_program({dns()}, opt);
        EXPECT_EQ(r.status, 0) << c.in;
        EXPECT_FALSE(r.timed_out) << c.in;
        EXPECT_EQ(r.out, c.out) << c.in;
        EXPECT_EQ(r.err, "") << c.in;
    }
}

// Reads one line from fd within the limit; "" on time-out or end of file.
std::string read_line(int fd, int limit_ms) {
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, limit_ms) != 1) return "";
        if (read(fd, &c, 1) != 1) return "";
        line += c;
    }
    return line;
}

// The server reads answers while its end of the pipe stays open, so each
// answer must leave the helper as soon as it is made.
TEST(Kestrumdns, EachAnswerIsFlushedBeforeTheNextRequest) {
    int to[2], from[2];
    ASSERT_EQ(pipe(to), 0);
    ASSERT_EQ(pipe(from), 0);
    const std::string path = dns();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(to[0], 0);
        dup2(from[1], 1);
        close(to[0]), close(to[1]), close(from[0]), close(from[1]);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        char* envp[] = {nullptr}; // the server starts it without environment
        execve(argv[0], argv, envp);
        _exit(127);
    }
    close(to[0]);
    close(from[1]);
    const char* requests[][2] = {{"1 localhost\n", "1 127.0.0.1\n"},
                                 {"2 nohost..invalid\n", "2 \n"},
                                 {"3 localhost\n", "3 127.0.0.1\n"}};
    for (const auto& rq : requests) {
        ASSERT_EQ(write(to[1], rq[0], strlen(rq[0])), (ssize_t)strlen(rq[0]));
        EXPECT_EQ(read_line(from[0], 10000), rq[1]);
    }
    ASSERT_EQ(write(to[1], "quit\n", 5), 5);
    int status = -1;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(10000);
    if (!WIFEXITED(status)) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char c;
    EXPECT_EQ(read(from[0], &c, 1), 0); // quit writes nothing
    close(to[1]);
    close(from[0]);
}

} // namespace
