// The single-instance lock, the running instance's mailbox and the end of
// the session by SIGTERM, on the real loop.
#include "net_support.h"
#include "core/instance.h"
#include "platform/x11/instance_x11.h"
#include "platform/x11/x11.h"

#include <csignal>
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
