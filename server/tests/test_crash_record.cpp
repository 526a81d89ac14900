// The recorder of file-system calls on a program of our own that makes a
// fixed series of them: each call is told once, in order, with the bytes
// that stdio, descriptors and two threads wrote, and the whole record
// rebuilds the folder the program left.
#include "crash_states.h"
#include "testsupport.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

TEST(CallRecorder, TellsEachCallInOrderAndRebuildsTheFolder) {
    ktest::TempDir t("call-recorder");
    const std::string folder = t.file("data"), log = t.file("calls.log");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ktest::RunOptions o;
    ktest::libc_record(o.env, log, folder);
    const ktest::RunResult run =
        ktest::run_program({ktest::bin_path("ktest-record-probe"), folder, t.file("outside.txt")}, o);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::string error;
    const ktest::crash::Record r = ktest::crash::read_record(ktest::read_file(log), &error);
    EXPECT_TRUE(error.empty()) << error;
    std::string seen, appended;
    for (const ktest::crash::Op& op : r.ops) {
        if (op.kind == 'W' && op.path == "log.dat") {
            appended += op.bytes;
            continue;
        }
        seen += std::string(1, op.kind) + " " + op.path + (op.to.empty() ? "" : " " + op.to);
        std::string bytes = op.bytes;
        std::replace(bytes.begin(), bytes.end(), '\0', '0');
        if (op.kind == 'W') seen += " " + std::to_string(op.at) + " " + bytes;
        if (op.kind == 'T') seen += " " + std::to_string(op.at);
        seen += "\n";
    }
    seen = std::regex_replace(seen, std::regex("b\\.dat\\.[A-Za-z0-9]{6}\\.tmp"), "b.dat.T.tmp");
    EXPECT_EQ(seen, "C a.txt\n"
                    "W a.txt 0 hello\n"
                    "S a.txt\n"
                    "W a.txt 5 +more\n"
                    "C b.dat.T.tmp\n"
                    "W b.dat.T.tmp 0 tmp\n"
                    "S b.dat.T.tmp\n"
                    "R b.dat.T.tmp b.dat\n"
                    "Y .\n"
                    "M sub\n"
                    "C sub/c\n"
                    "W sub/c 0 0000000000xyz\n"
                    "T sub/c 11\n"
                    "L sub/c sub/d\n"
                    "U sub/c\n"
                    "C log.dat\n"
                    "S log.dat\n"
                    "T a.txt 0\n"
                    "W a.txt 0 again\n"
                    "R a.txt x y%.txt\n");
    // Both threads' lines, each whole.
    EXPECT_EQ(appended.size(), ktest::read_file(folder + "/log.dat").size());
    for (const char* l : {"\np0\n", "\nq49\n", "\np49\n"}) EXPECT_NE(("\n" + appended).find(l), std::string::npos) << l;
    // Nothing outside the folder is told.
    EXPECT_EQ(ktest::read_file(log).find("outside"), std::string::npos);
    // The record from an empty folder rebuilds what the program left.
    std::filesystem::create_directory(t.file("empty"));
    const ktest::crash::Builder b(r, ktest::crash::folder_before(t.file("empty")));
    const ktest::crash::State whole =
        b.at(r.ops.size(), [](size_t) { return ktest::crash::Choice{ktest::crash::Choice::keep, 0}; });
    std::map<std::string, std::string> there;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            there[std::filesystem::relative(e.path(), folder).string()] = ktest::read_file(e.path().string());
    EXPECT_EQ(whole.files, there);
    EXPECT_EQ(whole.folders, (std::set<std::string>{"sub"}));
}

} // namespace
