// Spare files made ahead by the worker: what a start finds left is removed,
// a taken spare becomes the new version of a file in another folder, and
// without one ready (none made, a failed make) the new version is made
// beside its file as before.
#include "dir.h"
#include "lib_file.h"
#include "mfile.h"
#include "spare.h"

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport.h"

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
    return names;
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Spare : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir(dir.file("work").c_str(), 0700);
        lib_mkdir(target().c_str());
        ASSERT_EQ(lib_file_write(target().c_str(), "old", 3), 1);
    }
    void TearDown() override {
        spare_stop();
        file_fault_clear();
    }
    ktest::TempDir dir;
    std::string spares() const { return dir.file("work/spares"); }
    std::string target() const { return dir.file("users/u0/7/u_login.dat"); }
    bool all_ready(int keep) {
        return ktest::wait_until([&] { return spare_ready() == keep; }, std::chrono::seconds(10));
    }
    // A new version of the target written and put in place, as the loop does.
    int replace_with(const std::string& text) {
        lib_file_new out(target().c_str(), -1, true);
        FILE* f = mem_stream(out.handle());
        if (!f || my_fwrite(text.data(), 1, text.size(), f) != text.size()) return 0;
        return out.commit();
    }
};

TEST_F(Spare, AStartRemovesWhatARunLeftAndKeepsSparesReady) {
    mkdir(spares().c_str(), 0700);
    for (const char* left : {"1.spare", "2.spare", "40.spare"})
        ASSERT_TRUE(ktest::write_file(spares() + "/" + left, "half a record"));
    ASSERT_EQ(spare_start(spares().c_str(), 4, dir.file("users").c_str()), 1);
    ASSERT_TRUE(all_ready(4));
    const std::set<std::string> made = names_in(spares());
    EXPECT_EQ(made.size(), 4u);
    for (const std::string& name : made) {
        struct stat st;
        ASSERT_EQ(stat((spares() + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_size, 0) << name << ": a leftover was kept";
    }
    spare_stop();
    EXPECT_TRUE(names_in(spares()).empty()) << "the spares not taken go with the stop";
}

// The new version is a spare when one is ready, else made beside the
// target; either way the old file and its mode stay until the commit, and
// nothing is left.
TEST_F(Spare, ANewVersionTakesASpareWhenOneIsReadyElseIsMadeBeside) {
    struct {
        const char* name;
        bool running;
    } rows[] = {{"a spare ready", true}, {"no worker", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.running) {
            ASSERT_EQ(spare_start(spares().c_str(), 2, dir.file("users").c_str()), 1);
            ASSERT_TRUE(all_ready(2));
        }
        std::set<ino_t> ready;
        for (const std::string& name : names_in(spares())) ready.insert(inode_of(spares() + "/" + name));
        ASSERT_EQ(chmod(target().c_str(), 0640), 0);
        {
            lib_file_new out(target().c_str(), -1, true);
            ASSERT_NE(out.handle(), nullptr);
            EXPECT_EQ(out.from_spare(), row.running);
            EXPECT_EQ(ready.count(inode_of(out.temp_path())), row.running ? 1u : 0u);
            EXPECT_EQ(ktest::read_file(target()), "old");
            FILE* f = mem_stream(out.handle());
            ASSERT_EQ(my_fwrite("new", 1, 3, f), 3u);
            ASSERT_EQ(out.commit(), 1);
        }
        EXPECT_EQ(ktest::read_file(target()), "new");
        EXPECT_EQ(ready.count(inode_of(target())), row.running ? 1u : 0u);
        struct stat st;
        ASSERT_EQ(stat(target().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the old file's mode is kept";
        EXPECT_EQ(names_in(dir.file("users/u0/7")), std::set<std::string>{"u_login.dat"});
        spare_stop();
        ASSERT_EQ(lib_file_write(target().c_str(), "old", 3), 1);
    }
}

// A failed make or rename of the new version leaves the old file and no
// spare half written anywhere.
TEST_F(Spare, AFailedCreateOrRenameOfASpareKeepsTheOldFile) {
    ASSERT_EQ(spare_start(spares().c_str(), 2, dir.file("users").c_str()), 1);
    for (file_op op : {file_op::create, file_op::rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        ASSERT_TRUE(all_ready(2));
        file_fault_add(op, "7/u_login.dat", 1, ENOSPC);
        testing::internal::CaptureStdout();
        EXPECT_EQ(replace_with("lost"), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Injected"), std::string::npos);
        EXPECT_EQ(ktest::read_file(target()), "old");
        EXPECT_EQ(names_in(dir.file("users/u0/7")), std::set<std::string>{"u_login.dat"});
        ASSERT_TRUE(all_ready(2));
        for (const std::string& name : names_in(spares())) {
            struct stat st;
            ASSERT_EQ(stat((spares() + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_size, 0) << name;
        }
        EXPECT_EQ(replace_with("kept"), 1); // fired once
        EXPECT_EQ(ktest::read_file(target()), "kept");
        ASSERT_EQ(lib_file_write(target().c_str(), "old", 3), 1);
    }
}

TEST_F(Spare, NoneAreMadeOnAnotherFileSystemThanTheFilesTheyReplace) {
    if (inode_of("/proc/self") == 0) GTEST_SKIP() << "no /proc";
    testing::internal::CaptureStdout();
    EXPECT_EQ(spare_start(spares().c_str(), 2, "/proc"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not on the file system"), std::string::npos);
    lib_file_new out(target().c_str(), -1, true);
    EXPECT_FALSE(out.from_spare());
    EXPECT_NE(out.handle(), nullptr);
}

} // namespace
