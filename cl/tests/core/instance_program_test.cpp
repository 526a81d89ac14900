// MivraClient as a running instance: one-shot ends, a second start handing
// its file to the first, a second instance beside the first, and SIGTERM.
#include "core/paths.h"
#include "core/folders.h"
#include "core/tray_window.h"
#include "platform/x11/instance_x11.h"
#include "testsupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

std::string runtime_file(const char* name) {
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Kestrum/" + name;
}

bool log_has(const std::string& text) {
    return ktest::read_file(cl::PathFile("dlog.txt")).find(text) != std::string::npos;
}

// A line of the debug log holding both texts.
bool log_line_has(const std::string& a, const std::string& b) {
    std::istringstream in(ktest::read_file(cl::PathFile("dlog.txt")));
    for (std::string line; std::getline(in, line);)
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
}

// The first instance, listening once its mailbox exists.
void start_first(ktest::Process& p) {
    ASSERT_TRUE(p.start({ktest::bin_path("MivraClient"), "-nologin", "-dlog"}));
    ASSERT_TRUE(ktest::wait_until([] { return ktest::file_exists(runtime_file("KestrumTrayWindow")); }, 10s))
        << p.err();
}

// A second instance beside the first (the marker lets it start without a
// question), once it has come to its login window.
void start_second(ktest::Process& p, std::string& shown) {
    ASSERT_TRUE(ktest::write_file(cl::PathFile("NewInstanceConfirm.dat"), ""));
    ASSERT_TRUE(p.start({ktest::bin_path("MivraClient"), "-nologin", "-dlog"}));
    shown = "[" + std::to_string(p.pid()) + "]";
    ASSERT_TRUE(ktest::wait_until([&] { return log_line_has(shown, "Login Form Activate"); }, 10s));
}

}  // namespace

TEST(ClientInstance, OneShotStartsEndAtOnce) {
    // -setup and -uninstall open their windows: the e2e runs drive them.
    for (const char* mode : {"-test", "-stop", "-install_menus", "-uninstall_menus"}) {
        ktest::RunOptions opt;
        opt.timeout = 5s;
        auto r = ktest::run_program({ktest::bin_path("MivraClient"), mode}, opt);
        EXPECT_FALSE(r.timed_out) << mode;
        EXPECT_EQ(r.status, 0) << mode << r.err;
    }
}

// Refused at once, without waiting for the process (pid 1 never ends).
TEST(ClientInstance, DeldirRefusesAFolderWithoutManifest) {
    std::string dir = std::string(std::getenv("HOME")) + "/keep";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(dir + "/mine", "x"));
    for (const std::string& folder : {dir, dir + "/"}) {
        auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-deldir", "1", folder});
        EXPECT_FALSE(r.timed_out) << folder;
        EXPECT_EQ(r.status, 1) << folder;
        EXPECT_TRUE(ktest::file_exists(dir + "/mine")) << folder;
    }
}

TEST(ClientInstance, SecondStartHandsItsFileToTheFirstAndSigtermEndsIt) {
    ktest::Process first;
    start_first(first);
    std::string sent = cl::PathFile("a file.txt");
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-sendfile", sent});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string hand_over = cl::PathFile("send_file.txt");
    EXPECT_TRUE(ktest::wait_until([&] { return log_has("got send_file=[" + sent + "]"); }, 10s));
    // Read and deleted; nobody is logged in, so nothing opens.
    EXPECT_TRUE(ktest::wait_until([&] { return !ktest::file_exists(hand_over); }, 10s));

    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    ASSERT_TRUE(first.wait(10s));
    EXPECT_EQ(first.status(), 0) << first.err();
    EXPECT_TRUE(log_has("Got A WM_QUERYENDSESSION Command"));
    EXPECT_TRUE(log_has("Allowing shutdown"));
    EXPECT_FALSE(ktest::file_exists(runtime_file("KestrumTrayWindow")));
}

// An instance's end frees what it holds in a fixed order, logging each step:
// the message records and the pictures first, the logging rings and then the
// login window last.
TEST(ClientInstance, AnEndFreesInItsOrderAndLogsEachStep) {
    ktest::Process p;
    start_first(p);
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    ASSERT_TRUE(p.wait(10s));
    EXPECT_EQ(p.status(), 0) << p.err();
    const std::string log = ktest::read_file(cl::PathFile("dlog.txt"));
    std::size_t at = log.find("Allowing shutdown");
    ASSERT_NE(at, std::string::npos);
    for (const std::string step :
         {"MessagesFree()", "FreeRatingImages()", "FreePictureCache()", "UtilitiesFree()", "lang_free()",
          "ExternalProcessFree()", "encrypt_free_cert_cache()", "tcp_free_all()",
          "encrypt_lib_set_certificate_dir()", "IsConnectedToInternetFree()", "encrypt_free()", "LogRingFree()",
          "fn_trace_free()", "Login::Destroy Done", "login window freed"}) {
        const std::size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " after the step before it";
        at = found + step.size();
    }
}

// A first instance and, thanks to the marker, a second one beside it.
class TwoInstances : public testing::Test {
protected:
    void SetUp() override {
        start_first(first);
        if (!HasFatalFailure()) start_second(second, shown);
    }
    ktest::Process first, second;
    std::string shown;  // the second one's log tag
};

TEST_F(TwoInstances, WithTheMarkerASecondInstanceStartsBesideTheFirst) {
    EXPECT_TRUE(second.running());
    // -sendfile still reaches the first one.
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-sendfile", "/tmp/x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ktest::wait_until([] { return log_has("got send_file=[/tmp/x]"); }, 10s));
    for (ktest::Process* p : {&second, &first}) {
        ASSERT_EQ(kill(p->pid(), SIGTERM), 0);
        ASSERT_TRUE(p->wait(10s));
        EXPECT_EQ(p->status(), 0);
    }
}

// A second instance retries the lock each second and takes the mailbox once
// the first has gone (about a second of waiting).
TEST_F(TwoInstances, SecondInstanceBecomesTheFirstWhenItEnds) {
    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    ASSERT_TRUE(first.wait(10s));
    ASSERT_TRUE(ktest::wait_until([] { return ktest::file_exists(runtime_file("KestrumTrayWindow")); }, 10s));
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-sendfile", "/tmp/y"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ktest::wait_until([&] { return log_line_has(shown, "got send_file=[/tmp/y]"); }, 10s));
    ASSERT_EQ(kill(second.pid(), SIGTERM), 0);
    ASSERT_TRUE(second.wait(10s));
    EXPECT_EQ(second.status(), 0);
}

TEST(ClientInstance, RecordsOfOtherProgramsAreAnsweredBeforeLogin) {
    ktest::Process first;
    start_first(first);
    cl::platform::X11Instance peer(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Kestrum/");
    EXPECT_EQ(peer.send_record(cl::kCheckUserRecord, std::string("ann\0", 4)), 0) << "nobody logged in";
    EXPECT_EQ(peer.send_record(cl::kCheckHostRecord, std::string("http://127.0.0.1:8132\0", 22)), 0);
    EXPECT_EQ(peer.send_record(cl::kSendMessageRecord, cl::MakeSendRecord(cl::send_record{})), 4);
    EXPECT_EQ(peer.send_record(cl::kSendMessageRecord, "short"), 0) << "refused";
    EXPECT_EQ(peer.send_record("KestrumUnknown", std::string("x\0", 2)), 0);
    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    ASSERT_TRUE(first.wait(10s));
}
