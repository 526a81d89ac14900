// The single-instance lock, the running instance's mailbox and the end of
// the session by SIGTERM, on the real loop.
#include "net_support.h"
#include "core/instance.h"
#include "platform/x11/instance_x11.h"
#include "platform/x11/x11.h"

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cl::platform;

namespace {

std::string run_dir() { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/"; }

// Whether a separate process could take the lock of dir now.
bool other_process_takes_lock(const std::string& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        X11Instance other(dir);
        _exit(other.try_lock() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes the bytes to the running instance of dir as a peer would and
// gives back what it answers ("" when it closed without a word).
std::string raw_exchange(const std::string& dir, const std::string& bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (dir + kTrayWindowName).c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return "no connection";
    }
    (void)!write(fd, bytes.data(), bytes.size());
    shutdown(fd, SHUT_WR);  // a short record ends here
    std::string got;
    char buf[64];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(fd);
    return got;
}

// Runs fn on a thread of its own while the loop turns (the listener
// answers on the loop), bounded.
template <class Fn>
bool off_loop(Fn fn) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        fn();
        done = true;
    });
    bool ok = nettest::pump_until([&] { return done.load(); }, 5000);
    t.join();
    return ok;
}

}  // namespace

TEST(Instance, OnlyOneProcessHoldsTheLockAndItIsFreedWithIt) {
    std::string dir = run_dir();
    EXPECT_TRUE(other_process_takes_lock(dir));  // an ended holder leaves it free
    X11Instance first(dir);
    ASSERT_TRUE(first.try_lock());
    EXPECT_TRUE(first.owns_lock());
    EXPECT_FALSE(other_process_takes_lock(dir));
    first.unlock();
    EXPECT_FALSE(first.owns_lock());
    EXPECT_TRUE(other_process_takes_lock(dir));
}

TEST(Instance, LockInAFolderThatCannotBeMadeIsNotOwned) {
    X11Instance inst("/proc/no-such-folder/");
    EXPECT_FALSE(inst.try_lock());
    EXPECT_FALSE(inst.owns_lock());
}

TEST(Instance, SecondStartHandsItsMessagesToTheFirst) {
    nettest::ensure_app();
    std::string dir = run_dir();
    X11Instance first(dir), second(dir);
    EXPECT_FALSE(second.find_running());
    EXPECT_FALSE(second.post(kFocusNowMessage));
    std::vector<std::string> got;
    ASSERT_TRUE(first.listen([&](const std::string& m) { got.push_back(m); }));
    // The name is taken while the first one listens.
    EXPECT_FALSE(second.listen([](const std::string&) {}));
    EXPECT_TRUE(second.find_running());
    EXPECT_TRUE(second.post("KestrumUnknown"));
    EXPECT_TRUE(second.post(kFocusNowMessage));
    EXPECT_TRUE(second.post(kSendFileMessage));
    ASSERT_TRUE(nettest::pump_until([&] { return got.size() >= 2; }, 5000));
    EXPECT_EQ(got, (std::vector<std::string>{"KestrumFocusNow", "KestrumSendFile"}));
    first.stop_listening();
    EXPECT_FALSE(second.find_running());
    EXPECT_FALSE(second.post(kFocusNowMessage));
}

TEST(Instance, NameLeftByAnEndedInstanceIsTakenOver) {
    nettest::ensure_app();
    std::string dir = run_dir();
    // A bound socket whose owner is gone: the file stays, nobody answers.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string p = dir + kTrayWindowName;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    X11Instance first(dir), second(dir);
    EXPECT_FALSE(second.find_running());
    bool focused = false;
    ASSERT_TRUE(first.listen([&](const std::string& m) { focused = m == kFocusNowMessage; }));
    EXPECT_TRUE(second.post(kFocusNowMessage));
    EXPECT_TRUE(nettest::pump_until([&] { return focused; }, 5000));
}

TEST(Shutdown, SigtermRunsTheHandlerOnTheLoopOnce) {
    nettest::ensure_app();
    Shutdown& s = x11_shutdown();
    int ends = 0;
    ASSERT_TRUE(s.start([&] { ends++; }));
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(nettest::pump_until([&] { return ends > 0; }, 5000));
    nettest::pump_for(50);
    EXPECT_EQ(ends, 1);
    s.stop();
    struct sigaction now{};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(Instance, RecordsOfOtherProgramsAreAnsweredByTheHandler) {
    nettest::ensure_app();
    std::string dir = run_dir();
    X11Instance first(dir), second(dir);
    std::vector<std::pair<std::string, std::string>> got;
    ASSERT_TRUE(first.listen([](const std::string&) {}));
    first.set_record_handler([&](const std::string& type, const std::string& data) {
        got.emplace_back(type, data);
        return data == std::string("ann\0", 4) ? 1 : 0;
    });
    int yes = -2, no = -2, big = -2;
    const std::string record(kMaxRecordData, 'x');
    ASSERT_TRUE(off_loop([&] {
        yes = second.send_record("KestrumCheckUser", std::string("ann\0", 4));
        no = second.send_record("KestrumCheckUser", std::string("Ann\0", 4));
        big = second.send_record("KestrumSendMessage", record);
    }));
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
    EXPECT_EQ(big, 0);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].first, "KestrumSendMessage");
    EXPECT_EQ(got[2].second, record) << "the whole record arrives";
    // Too long for any record: not sent at all.
    EXPECT_EQ(second.send_record("KestrumSendMessage", record + "x"), -1);
    first.stop_listening();
    EXPECT_EQ(second.send_record("KestrumCheckUser", std::string("ann\0", 4)), -1) << "nobody runs";
}

TEST(Instance, RecordsWithAWrongHeaderOrLengthAreRefusedUnanswered) {
    nettest::ensure_app();
    std::string dir = run_dir();
    X11Instance first(dir);
    int handled = 0;
    ASSERT_TRUE(first.listen([](const std::string&) {}));
    first.set_record_handler([&](const std::string&, const std::string&) { return ++handled; });
    struct {
        const char* name;
        std::string bytes;
        std::string answer;
    } cases[] = {
        {"a good one", std::string("KestrumCheckUser 4\nann\0", 23), "1\n"},
        {"an empty record", "KestrumCheckHost 0\n", "2\n"},
        {"shorter than its length", "KestrumCheckUser 10\nann", ""},
        {"longer than the longest record", "KestrumSendMessage 65225\n", ""},
        {"a length that is no number", "KestrumCheckUser 4x\nann", ""},
        {"a negative length", "KestrumCheckUser -4\n", ""},
        {"no type", " 4\nann", ""},
        {"no length", "KestrumCheckUser\n", ""},
        {"no line end", "KestrumCheckUser 4", ""},
        {"more than its length", "KestrumCheckUser 1\nab", ""},
    };
    for (auto& c : cases) {
        std::string answer = "unset";
        ASSERT_TRUE(off_loop([&] { answer = raw_exchange(dir, c.bytes); })) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
    }
    EXPECT_EQ(handled, 2) << "only the well-formed records reach the handler";
}
