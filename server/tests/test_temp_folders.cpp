// The tests' temporary folders go with the test that made them, also when a
// process ends without unwinding, and the programs a test starts keep their
// output under the same TMPDIR.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "testsupport.h"

namespace {

// TMPDIR set for one test, then put back.
class TmpdirGuard {
public:
    explicit TmpdirGuard(const std::string& dir) {
        if (const char* old = getenv("TMPDIR")) old_ = old, had_ = true;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpdirGuard() {
        if (had_) setenv("TMPDIR", old_.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    TmpdirGuard(const TmpdirGuard&) = delete;
    TmpdirGuard& operator=(const TmpdirGuard&) = delete;
private:
    bool had_ = false;
    std::string old_;
};

// Names of the entries of a folder, one a line, sorted.
std::string entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    std::string all;
    for (const std::string& n : names) all += n + "\n";
    return all;
}

TEST(TempFolders, AChildThatExitsWithoutUnwindingRemovesItsFolders) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ktest::TempDir top;
    TmpdirGuard tmp(top.path());
    // The child runs this test again up to here, in a folder of its own below
    // ours, then ends as code under test may: exit() with folders on the stack.
    EXPECT_EXIT(
        {
            ktest::TempDir own;
            ktest::write_file(own.file("stdin.txt"), "x\n");
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(entries(top.path()), "");
}

TEST(TempFolders, AProgramsOutputFolderIsUnderTmpdirAndGoesWithIt) {
    ktest::TempDir top;
    TmpdirGuard tmp(top.path());
    {
        ktest::Process p;
        ASSERT_TRUE(p.start({"/bin/sh", "-c", "echo out; echo err >&2"}));
        ASSERT_TRUE(p.wait(std::chrono::seconds(10)));
        EXPECT_EQ(p.out(), "out\n");
        EXPECT_EQ(p.err(), "err\n");
        EXPECT_EQ(entries(top.path()).rfind("kestrum-proc-", 0), 0u) << entries(top.path());
        // A second start replaces the first's folder.
        ASSERT_TRUE(p.start({"/bin/true"}));
        ASSERT_TRUE(p.wait(std::chrono::seconds(10)));
        const std::string now = entries(top.path());
        EXPECT_EQ(now.find('\n'), now.size() - 1) << now;
    }
    EXPECT_EQ(entries(top.path()), "");
}

} // namespace
