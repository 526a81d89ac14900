// MivraClient and mivra-probe as programs, each on the test's own data folder.
#include "core/main_calls.h"
#include "core/folders.h"
#include "core/version.h"
#include "testsupport.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::string probe() { return ktest::bin_path("mivra-probe"); }

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

int mode_of(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// "[pid]Mon Dec 14 21:52:48.123 2026:" in front of every line.
bool stamped(const std::string& line) {
    size_t close = line.find(']');
    if (line[0] != '[' || close == std::string::npos || line.size() < close + 30) return false;
    std::string t = line.substr(close + 1, 29);
    return t[3] == ' ' && t[7] == ' ' && t[10] == ' ' && t[19] == '.' && t[23] == ' ' && t[28] == ':';
}

}  // namespace

TEST(Programs, MivraClientDolangWritesTheConnectionDialogsStatements) {
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-dolang"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = ktest::read_file(cl::PathFile("LangConfig.cpp"));
    EXPECT_EQ(text.rfind("lang_fix_font(this);\n", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\nOKButton->Caption=alang_get(\"&OK\");\n"), std::string::npos);
    EXPECT_NE(text.find("\nFixItemHeight(FontSize);\n"), std::string::npos);
    // The product name becomes a format filled at run time.
    EXPECT_NE(text.find("\nStartup->Caption=alang_getf(\"Start %s when computer starts\",PROGRAM_NAME_CSTR);\n"), std::string::npos);
    EXPECT_FALSE(ktest::file_exists(cl::PathFile("TLangConfig.cpp")));
}

TEST(Programs, MivraClientDolangWritesTheAlertWindowsStatements) {
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-dolang"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ktest::read_file(cl::PathFile("LangAlerter.cpp")), "lang_fix_font(this);\n");
    EXPECT_EQ(ktest::read_file(cl::PathFile("LangMessageFrom.cpp")),
              "lang_fix_font(this);\nTheLabel->Caption=alang_get(\"Message from\");\n");
}

TEST(Programs, MivraClientWithElogWritesTheBanner) {
    auto r = ktest::run_program({ktest::bin_path("MivraClient"), "-stop", "-elog"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log = cl::PathFile("elog.txt");
    EXPECT_EQ(mode_of(cl::GetPath()), 0700);
    EXPECT_EQ(mode_of(log), 0600);
    auto lines = lines_of(log);
    ASSERT_GE(lines.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(stamped(lines[i])) << lines[i];
    auto text = [&](int i) { return lines[i].substr(lines[i].find(']') + 30); };
    EXPECT_EQ(text(0), std::string(50, '*'));
    EXPECT_EQ(text(1), "Kestrum Version 2.6k (" + cl::MivraBuildDate() + " " + cl::MivraBuildTime() + ") Logging beginning");
    EXPECT_EQ(text(2), std::string(50, '*'));
}

TEST(Programs, LogLevelOptionsOfTheCommandLine) {
    struct Row {
        std::vector<std::string> args;
        const char* file;
        bool step_line;
    };
    const Row rows[] = {
        {{"-log", "L.txt"}, "L.txt", true},                      // a path given: level 3
        {{"-log", "L.txt", "-log_level", "x"}, "L.txt", false},  // unknown letter: level 0
        {{"-dlog2"}, "dlog.txt", true},
        {{"-ilog", "-log_level", "Error"}, "ilog.txt", true},
    };
    for (const auto& r : rows) {
        std::vector<std::string> argv{ktest::bin_path("MivraClient"), "-stop"};
        std::string file = r.file[0] == 'L' ? cl::PathFile(r.file) : cl::PathFile(r.file);
        for (const auto& a : r.args) argv.push_back(a == "L.txt" ? file : a);
        ::unlink(file.c_str());
        auto res = ktest::run_program(argv);
        EXPECT_EQ(res.status, 0);
        std::string text = ktest::read_file(file);
        EXPECT_NE(text.find("Logging beginning"), std::string::npos) << r.file;
        EXPECT_EQ(text.find("S:Started with") != std::string::npos, r.step_line) << r.args.back();
    }
}

TEST(Programs, TwoProbesAtOnceWriteTheirOwnLogs) {
    ASSERT_TRUE(cl::platform::make_private_folder(cl::GetPath()));
    std::string base = cl::PathFile("log");
    ktest::Process a, b;
    ASSERT_TRUE(a.start({probe(), "pidlog", base, "1"}));
    ASSERT_TRUE(b.start({probe(), "pidlog", base, "1"}));
    const pid_t pids[] = {a.pid(), b.pid()};
    ASSERT_NE(pids[0], pids[1]);
    ASSERT_TRUE(a.wait(10s));
    ASSERT_TRUE(b.wait(10s));
    EXPECT_EQ(a.status(), 0);
    EXPECT_EQ(b.status(), 0);
    const ktest::Process* procs[] = {&a, &b};
    for (int i = 0; i < 2; i++) {
        std::string path = base + std::to_string(pids[i]) + ".log";
        EXPECT_EQ(procs[i]->out(), path + "\n");
        std::string text = ktest::read_file(path);
        EXPECT_EQ(count_of(text, "[" + std::to_string(pids[i]) + "]"), 5u) << text;
        EXPECT_NE(text.find("S:pidlog done"), std::string::npos);
        EXPECT_EQ(mode_of(path), 0600);
    }
}

TEST(Programs, HangingProbeIsEndedByTheWatchdogOnlyWithTheMarker) {
    ktest::TempDir other;
    ktest::Process marked, unmarked;
    ASSERT_TRUE(marked.start({probe(), "hang"}));
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = other.path();
    ASSERT_TRUE(unmarked.start({probe(), "hang"}, opt));
    // Each says "hanging" once its watchdog runs (and has removed an old marker).
    ASSERT_TRUE(ktest::wait_until([&] { return marked.out() == "hanging\n"; }, 15s));
    ASSERT_TRUE(ktest::wait_until([&] { return unmarked.out() == "hanging\n"; }, 15s));
    auto hanging = std::chrono::steady_clock::now();
    ASSERT_TRUE(ktest::write_file(cl::PathFile("kestrum.die"), ""));
    ASSERT_TRUE(marked.wait(15s));
    EXPECT_LT(std::chrono::steady_clock::now() - hanging, 10s);
    EXPECT_EQ(marked.status(), cl::kCrashExitStatus);
    std::string report = ktest::read_file(cl::PathFile("Crash.log"));
    EXPECT_EQ(count_of(report, "Finished at: "), 2u) << report;
    EXPECT_NE(report.find("\nThe program stopped responding (hang watchdog)\n"), std::string::npos);
    EXPECT_EQ(count_of(report, "Finished at "), 1u);
    EXPECT_NE(report.find(" - probe::hang (via "), std::string::npos);
    EXPECT_NE(report.find("[S:probe step 2]"), std::string::npos);
    EXPECT_EQ(mode_of(cl::PathFile("Crash.log")), 0600);

    // The other one has no marker: still running 8 s after it began to hang.
    std::this_thread::sleep_until(hanging + 8s);
    EXPECT_TRUE(unmarked.running());
    EXPECT_FALSE(ktest::file_exists(other.path() + "/Kestrum/Crash.log"));
    unmarked.kill_now();
}

TEST(Programs, CrashReportEndsTheProcessAndRotatesALargeCrashLog) {
    ASSERT_TRUE(cl::platform::make_private_folder(cl::GetPath()));
    std::string crash = cl::PathFile("Crash.log");
    ktest::write_file(crash, std::string(100000, 'a'));
    auto r = ktest::run_program({probe(), "crash"});
    EXPECT_EQ(r.status, cl::kCrashExitStatus);
    EXPECT_FALSE(ktest::file_exists(crash + ".old"));
    std::string text = ktest::read_file(crash);
    EXPECT_EQ(text.substr(0, 100000), std::string(100000, 'a'));
    EXPECT_NE(text.find("\nAccess violation: read of address 00000000\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "Finished at: "), 2u);
    // No user is logged in in the probe: the preference dump says so.
    EXPECT_NE(text.find("\nPreference values:\n\nNot logged in\n"), std::string::npos) << text.substr(100000);

    ktest::write_file(crash, std::string(100001, 'b'));
    r = ktest::run_program({probe(), "crash", "-fsize", "0"});
    EXPECT_EQ(r.status, cl::kCrashExitStatus);
    EXPECT_EQ(cl::lib_file_size((crash + ".old").c_str()), 100001);
    text = ktest::read_file(crash);
    EXPECT_EQ(text.find("bbbb"), std::string::npos);
    EXPECT_EQ(count_of(text, "Finished at: "), 2u);
    EXPECT_EQ(text.find(" - probe::"), std::string::npos);  // no trace with -fsize 0
}

// Two exceptions from a timer's handler a second apart: the first is
// reported with its box, the second comes within ten seconds of that box
// and is dropped.
TEST(Programs, ThrowProbeReportsTheFirstExceptionAndDropsTheNext) {
    ktest::TempDir d;
    ktest::RunOptions opt;
    opt.env["XDG_DATA_HOME"] = d.path();
    opt.env["QT_QPA_PLATFORM"] = "offscreen";
    auto r = ktest::run_program({probe(), "throw", "2"}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Kestrum Program Error\nA Program Error has Occurred\n\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nprobe exception 1\n"), std::string::npos);
    EXPECT_EQ(r.out.find("probe exception 2"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "dropped\n");
    EXPECT_EQ(count_of(r.out, "Program Error\n"), 1u);
    std::string crash = ktest::read_file(d.path() + "/Kestrum/Crash.log");
    EXPECT_EQ(count_of(crash, "**** APPLICATION EXCEPTION ****"), 1u) << crash;
    EXPECT_EQ(count_of(crash, "Finished at "), 1u);
    EXPECT_NE(crash.find("occurred at address 0x"), std::string::npos);
}

TEST(Programs, FatalSignalStopsTheCompanionAndEndsTheProcess) {
    ASSERT_TRUE(cl::platform::make_private_folder(cl::GetPath()));
    ktest::write_file(cl::PathFile("testing.dat"), "");
    for (const char* name : {"SEGV", "ABRT"}) {
        auto r = ktest::run_program({probe(), "signal", name}, {});
        EXPECT_EQ(r.status, 128 + (name[0] == 'S' ? SIGSEGV : SIGABRT)) << name << r.err;
        pid_t companion = std::atoi(r.out.c_str());
        ASSERT_GT(companion, 0);
        // Gone, or a zombie waiting for its new parent.
        bool stopped = ktest::wait_until(
            [&] {
                std::string stat = ktest::read_file("/proc/" + std::to_string(companion) + "/stat");
                return stat.empty() || stat.find(") Z ") != std::string::npos;
            },
            5s);
        EXPECT_TRUE(stopped);
    }
    EXPECT_EQ(count_of(ktest::read_file(cl::PathFile("ks.log")), "sig_dump\n"), 2u);
}

TEST(Programs, LogfillRotatesIntoTheDigitZeroCopy) {
    ASSERT_TRUE(cl::platform::make_private_folder(cl::GetPath()));
    std::string log = cl::PathFile("c.log");
    auto r = ktest::run_program({probe(), "logfill", log, "1500"});
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(cl::lib_file_size((log + "0").c_str()), 1024000);
    auto lines = lines_of(log);
    ASSERT_FALSE(lines.empty());
    const std::string tail = "Starting new log(old log saved as " + log + "0)";
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
}

TEST(Programs, ProbeWithoutArgumentsListsItsCommands) {
    auto r = ktest::run_program({probe()});
    EXPECT_EQ(r.status, 0);
    for (const char* c : {"logfill", "hang", "crash", "pidlog", "version", "online", "signal", "throw N"})
        EXPECT_NE(r.out.find("  " + std::string(c)), std::string::npos) << c;
    r = ktest::run_program({probe(), "no-such-command"});
    EXPECT_EQ(r.status, 1);
    r = ktest::run_program({probe(), "version"});
    EXPECT_EQ(r.out.substr(0, 28 + cl::MivraBuildDate().size()),
              "2.6k\n2.6b\n2.4c\nVersion 2.6k\n" + cl::MivraBuildDate());
    r = ktest::run_program({probe(), "online"});
    EXPECT_EQ(r.out, "1 0\n");
}
