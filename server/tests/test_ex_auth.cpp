// The pool of external authentication processes against acctgate and
// against scripts that stay silent, die, refuse to serve or answer oddly.
#include "auth_fixture.h"
#include "ex_auth.h"
#include "ini.h"
#include "timer.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// One request: its result buffer and done flag, as a requester keeps them.
struct Req {
    char result[EX_RESULT_SIZE + 10] = "";
    int done = -1;
    std::string text() const { return result; }
};

class ExAuth : public ::testing::Test {
protected:
    ktest::TempDir dir;

    void SetUp() override {
        signal(SIGPIPE, SIG_IGN); // as the server does: a write to an ended process fails instead
        fake_now = 1000000;
        time_set_system_clock_hook(fake_clock);
    }
    void TearDown() override {
        ex_shutdown();
        time_set_system_clock_hook(nullptr);
        ini_reset_defaults();
    }
    // Polls the pool until the request is done; false after 10 s.
    static bool await(Req& r) {
        return ktest::wait_until(
            [&] {
                ex_poll();
                return r.done != 0;
            },
            std::chrono::seconds(10));
    }
    // Sends a line and waits for its answer; the answer, or "(none)".
    static std::string ask(const std::string& line) {
        Req r;
        if (!ex_cmd2(line.c_str(), r.result, &r.done, 500)) return "(refused)";
        return await(r) ? r.text() : "(none)";
    }
};

TEST_F(ExAuth, RequestsToAcctgate) {
    std::string command, why;
    if (!authtest::acctgate_setup(dir, &command, &why)) GTEST_SKIP() << why;
    ex_init(2, command.c_str());
    struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"check alice alicepw 127.0.0.1", "+OK alice config 1001 "},
        {"check alice wrong 127.0.0.1", "-ERR alice not found or password incorrect"},
        {"check ghost pw", "-ERR ghost not found or password incorrect"},
        {"lookup alice", "+OK alice config 1001 "},
        {"lookup ghost", "-ERR ghost not found"},
        {"set carol carolpw name=\"Carol\"", "+OK carol added successfully"},
        {"check carol carolpw", "+OK carol config 1100 name=\"Carol\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.line), c.answer) << c.line;
}

TEST_F(ExAuth, MaskingHidesTheThirdWord) {
    struct {
        const char* line;
        const char* masked;
    } cases[] = {
        {"check bob secret 10.0.0.1", "check bob ****** 10.0.0.1"},
        {"set bob pw2 name=\"Bob\"", "set bob *** name=\"Bob\""},
        {"set bob (NULL) name=\"Bob\"", "set bob (NULL) name=\"Bob\""},
        {"cookie_check 17 c00kie", "cookie_check 17 ******"},
        {"check bob pw\r\n", "check bob **\r\n"},
        {"lookup bob", "lookup bob"},
        {"exit", "exit"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char bf[100];
        strcpy(bf, c.line);
        EXPECT_STREQ(ex_auth_remove_password(bf), c.masked) << c.line;
    }
}

TEST_F(ExAuth, OneRequestIsOneLine) {
    ex_init(1, authtest::script(dir, "echo.sh", "while IFS= read -r l; do echo \"+OK [$l]\"; done\n").c_str());
    struct {
        std::string sent, answer;
    } cases[] = {
        {"lookup a", "+OK [lookup a]"},
        {"lookup b\n", "+OK [lookup b]"},
        {"lookup c\rcheck x y", "+OK [lookup c]"},
        {"lookup d\ncheck x y", "+OK [lookup d]"},
        {"lookup " + std::string(6000, 'e'), "+OK [lookup " + std::string(500 - 12, 'e')},
    };
    // Each answer belongs to its own request: nothing after a line end went out as another.
    for (const auto& c : cases) EXPECT_EQ(ask(c.sent), c.answer) << c.sent.substr(0, 40);
}

TEST_F(ExAuth, ReplyInPiecesIsJoined) {
    ex_init(1, authtest::script(dir, "slow.sh", "read l; printf '+OK al'; sleep 0.3; printf 'ice x y\\n'; read l\n")
                   .c_str());
    EXPECT_EQ(ask("check alice pw"), "+OK alice x y");
}

TEST_F(ExAuth, SilentProcessTimesOutAndIsReplaced) {
    const std::string pids = dir.file("pids");
    ex_init(1, authtest::script(dir, "silent.sh", "echo $$ >> " + pids + "\nwhile read l; do :; done\n").c_str());
    ASSERT_TRUE(ktest::wait_until([&] { return authtest::pids_in(pids).size() == 1; }, std::chrono::seconds(5)));
    Req r;
    ASSERT_EQ(ex_cmd2("check bob pw", r.result, &r.done, 500), 1);
    EXPECT_EQ(r.done, 0);
    fake_now += ini_get_time(INI_authent_process_timeout); // not yet later than the deadline
    ex_poll();
    EXPECT_EQ(r.done, 0);
    fake_now += 1;
    ex_poll();
    EXPECT_EQ(r.done, EX_DONE_FAILED);
    EXPECT_EQ(r.text(), EX_FAILED);
    EXPECT_TRUE(ktest::wait_until([&] { return authtest::pids_in(pids).size() == 2; }, std::chrono::seconds(5)))
        << "a new process in the slot";
}

TEST_F(ExAuth, DeadProcessFailsItsRequestAndIsRestarted) {
    const std::string pids = dir.file("pids");
    // Answers one request, then ends.
    ex_init(1, authtest::script(dir, "once.sh", "echo $$ >> " + pids + "\nread w n r; echo \"+OK $n a b\"\n").c_str());
    EXPECT_EQ(ask("check one pw"), "+OK one a b");
    ASSERT_TRUE(ktest::wait_until([&] { return authtest::ended(authtest::pids_in(pids).at(0)); },
                                  std::chrono::seconds(5)));
    EXPECT_EQ(ask("check two pw"), EX_FAILED) << "the write to the ended process fails";
    EXPECT_EQ(ask("check three pw"), "+OK three a b") << "its replacement answers";
    EXPECT_EQ(authtest::pids_in(pids).size(), 2u);

    // One that ends while it holds a request fails it at the time-out.
    ex_shutdown();
    ex_init(1, authtest::script(dir, "quits.sh", "read l\n").c_str());
    Req r;
    ASSERT_EQ(ex_cmd2("check four pw", r.result, &r.done, 500), 1);
    fake_now += ini_get_time(INI_authent_process_timeout) + 1;
    ex_poll();
    EXPECT_EQ(r.done, EX_DONE_FAILED);
}

TEST_F(ExAuth, DeadMarkerNeverSucceeds) {
    ex_init(1, authtest::script(dir, "dead.sh", "echo '-DEAD Bad configuration'\nexit 1\n").c_str());
    Req r;
    ASSERT_EQ(ex_cmd2("check bob pw", r.result, &r.done, 500), 1);
    ASSERT_TRUE(await(r));
    EXPECT_TRUE(r.text() == "-DEAD Bad configuration" || r.text() == EX_FAILED) << r.text();
}

TEST_F(ExAuth, AllBusyRefusesAfterTheWait) {
    ex_init(1, authtest::script(dir, "silent.sh", "while read l; do :; done\n").c_str());
    Req first, second;
    ASSERT_EQ(ex_cmd2("check a pw", first.result, &first.done, 500), 1);
    EXPECT_EQ(ex_busy(), 1);
    EXPECT_EQ(ex_cmd2("check b pw", second.result, &second.done, 500), 0);
    EXPECT_EQ(second.done, 0);
    // Shutdown fails the one outstanding.
    ex_shutdown();
    EXPECT_EQ(first.done, EX_DONE_FAILED);
    EXPECT_EQ(first.text(), EX_FAILED);
    EXPECT_EQ(ex_n(), 0);
    EXPECT_EQ(ex_cmd2("check c pw", second.result, &second.done, 0), 0) << "a stopped pool takes nothing";
}

TEST_F(ExAuth, ShutdownSendsExitToEveryProcessAndCountIsCapped) {
    const std::string exits = dir.file("exits"), pids = dir.file("pids");
    ex_init(25, authtest::script(dir, "exit.sh", "echo $$ >> " + pids +
                                                     "\nwhile read w r; do [ \"$w\" = exit ] && echo $$ >> " + exits +
                                                     " && exit 0; echo \"+OK $r\"; done\n")
                    .c_str());
    EXPECT_EQ(ex_n(), EX_MAX_PROCESSES);
    ASSERT_TRUE(ktest::wait_until([&] { return authtest::pids_in(pids).size() == 19; }, std::chrono::seconds(10)));
    EXPECT_EQ(ask("lookup x"), "+OK x");
    ex_shutdown();
    auto started = authtest::pids_in(pids), stopped = authtest::pids_in(exits);
    std::sort(started.begin(), started.end());
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ(stopped, started) << "idle ones too";
    EXPECT_EQ(ex_n(), 0);
}

TEST_F(ExAuth, DetachedRequestIsNotWrittenTo) {
    ex_init(1, authtest::script(dir, "late.sh", "read l; sleep 0.3; echo '+OK late a b'; read l\n").c_str());
    Req r;
    ASSERT_EQ(ex_cmd2("check late pw", r.result, &r.done, 500), 1);
    ex_detach(&r.done);
    ktest::wait_until(
        [] {
            ex_poll();
            return ex_busy() == 0;
        },
        std::chrono::seconds(5));
    EXPECT_EQ(ex_busy(), 0) << "the answer still frees the process";
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.text(), "");
}

TEST_F(ExAuth, ProgramThatCannotStart) {
    ex_init(1, "/nonexistent/helper -x");
    // The start fails in the child, which says so without a line end and ends:
    // the request fails, by the failed write or at the time-out.
    Req r;
    ASSERT_EQ(ex_cmd2("check bob pw", r.result, &r.done, 500), 1);
    fake_now += ini_get_time(INI_authent_process_timeout) + 1;
    ex_poll();
    EXPECT_EQ(r.done, EX_DONE_FAILED);
    EXPECT_EQ(r.text(), EX_FAILED);
}

} // namespace
