// File and folder helpers.
#include "core/files.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cl;

namespace {

// A path that cannot be read gives -1, which no real mode equals, so a missing file cannot pass
// for one with mode 0. The mask leaves only the nine permission bits, without the file type.
int mode_of(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

}  // namespace

// The folder keeps its closing separator, so that folder and name joined are the running program's
// path and AddPath can append to the folder directly.
TEST(Files, ProgramFolderAndNameComeFromTheStartPath) {
    std::string folder, name;
    GetPathAndExe(folder, name);
    EXPECT_EQ(name, "client_core_tests");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(lib_exists((folder + name).c_str()));
    EXPECT_EQ(GetExePath(), folder);
    EXPECT_EQ(GetExe(), name);
    EXPECT_EQ(AddPath("x.ini"), folder + "x.ini");
    EXPECT_STREQ(add_path("x.ini"), (folder + "x.ini").c_str());
    // add_path keeps 259 characters at most.
    EXPECT_EQ(std::string(add_path(std::string(400, 'a').c_str())).size(), 259u);
}

// Both kinds of separator split, and the one at the split comes out as '/' while earlier
// backslashes stay: C:\Apps\Client\k.exe gives C:\Apps\Client/ and k.exe. Folder and name joined
// are therefore not always the path that went in.
TEST(Files, StartPathSplitting) {
    struct Row {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Row rows[] = {{"client", "", "client"},
                        {"/opt/kestrum/MivraClient", "/opt/kestrum/", "MivraClient"},
                        {"C:\\Apps\\Client\\k.exe", "C:\\Apps\\Client/", "k.exe"},
                        {"/top", "", "/top"},  // the first character is never taken for a separator
                        {"./a", "./", "a"}};
    for (const auto& r : rows) {
        // Filled beforehand, so that an empty folder, as for "client", has to be written by the
        // call.
        std::string folder = "x", name = "y";
        SplitStartPath(r.path, folder, name);
        EXPECT_EQ(folder, r.folder) << r.path;
        EXPECT_EQ(name, r.name) << r.path;
    }
}

TEST(Files, MkdirMakesTheFoldersBeforeTheLastSeparatorOnly) {
    ktest::TempDir d;
    std::string base = d.path();
    // Text after the last separator is taken for a file name and never made, so a caller can pass
    // the path of a file it is about to write. Backslashes separate as well.
    EXPECT_EQ(lib_mkdir((base + "\\a\\b\\file.txt").c_str()), 1);
    EXPECT_EQ(lib_is_dir((base + "/a").c_str()), 1);
    EXPECT_EQ(lib_is_dir((base + "/a/b").c_str()), 1);
    EXPECT_EQ(lib_exists((base + "/a/b/file.txt").c_str()), 0);
    EXPECT_EQ(lib_is_dir((base + "/a/b/file.txt").c_str()), 0);
    EXPECT_EQ(mode_of(base + "/a/b"), 0700);
    // With a separator at the end, d stands before it and is made too. Text without a separator
    // leaves nothing to make and still counts as success.
    EXPECT_EQ(lib_mkdir((base + "/c/d/").c_str()), 1);
    EXPECT_EQ(lib_is_dir((base + "/c/d").c_str()), 1);
    EXPECT_EQ(lib_mkdir("x"), 1);
    EXPECT_EQ(lib_mkdir(""), 1);
}

TEST(Files, SaveAndLoadWholeFiles) {
    ktest::TempDir d;
    std::string path = d.file("new/sub/data.bin");
    // The length is given because a plain literal would end at the zero byte. The zero and the
    // line break must come back unchanged, as nothing is converted.
    std::string data("a\0b\r\nc", 6);
    ASSERT_TRUE(SaveFile(path, data));  // makes its folders
    std::string back = "untouched";
    ASSERT_TRUE(LoadFile(path, back));
    EXPECT_EQ(back, data);
    EXPECT_EQ(lib_file_size(path.c_str()), 6);
    // A rewrite replaces the file whole and keeps its mode; no temporary file stays.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(SaveFile(path, "second"));
    ASSERT_TRUE(LoadFile(path, back));
    EXPECT_EQ(back, "second");
    EXPECT_EQ(mode_of(path), 0640);
    std::vector<std::string> names;
    long long total = 0;
    EXPECT_EQ(ScanFiles(d.file("new/sub/*"), names, 10, total), 1);
    // Empty data makes an empty file, which then does not load.
    ASSERT_TRUE(SaveFile(path, ""));
    EXPECT_EQ(lib_file_size(path.c_str()), 0);
    // Reset so that both failing loads, of an empty and of a missing file, are seen to leave the
    // caller's string alone.
    back = "untouched";
    EXPECT_FALSE(LoadFile(path, back));
    EXPECT_FALSE(LoadFile(d.file("missing"), back));
    EXPECT_EQ(back, "untouched");
}

// Root writes into any folder: an ordinary user saves.
TEST(Files, SaveIntoAnUnwritableFolderFailsAndKeepsTheOldFile) {
    ktest::TempDir d;
    const std::string answer = ktest::run_unprivileged(
        [&]() -> std::string {
            std::string path = d.file("keep.txt");
            if (!SaveFile(path, "old")) return "the first save failed";
            // Mode 0500 lets no file be created or renamed in the folder, which a save that
            // replaces the file needs even though keep.txt exists.
            chmod(d.path().c_str(), 0500);
            const bool saved = SaveFile(path, "new");
            // Put back whichever way the save went, since a folder without write permission also
            // refuses the deletion of its files.
            chmod(d.path().c_str(), 0700);
            std::string back;
            if (!LoadFile(path, back)) return "the file cannot be read back";
            return (saved ? "saved, " : "refused, ") + back;
        },
        {d.path()});
    EXPECT_EQ(answer, "refused, old");
}

TEST(Files, ExistsSizeAndFolderTests) {
    ktest::TempDir d;
    std::string f = d.file("f.txt");
    ktest::write_file(f, "12345");
    EXPECT_EQ(lib_exists(f.c_str()), 1);
    EXPECT_EQ(lib_exists(d.path().c_str()), 0);  // a folder counts as absent
    EXPECT_EQ(lib_exists(d.file("none").c_str()), 0);
    EXPECT_EQ(lib_file_size(f.c_str()), 5);
    // An empty file gives 0 as well, so the size alone does not tell it from a missing one.
    EXPECT_EQ(lib_file_size(d.file("none").c_str()), 0);
    EXPECT_EQ(lib_is_dir(d.path().c_str()), 1);
    EXPECT_EQ(lib_is_dir(f.c_str()), 0);
    RemoveFile(f);
    EXPECT_EQ(lib_exists(f.c_str()), 0);
    RemoveFile(f);  // a missing file is no failure
}

TEST(Files, OneProcessLockHeldAgainstOtherProcesses) {
    ktest::TempDir d;
    std::string path = d.file("locks/cache.lock");
    // The second process starts before the lock is taken, holding none itself.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        char c;
        // Without its own copy of the write end, the child gets end of file if the parent stops
        // early, rather than waiting for ever. Status 0 needs both the byte and a refused lock.
        close(go[1]);
        _exit(read(go[0], &c, 1) == 1 && lib_get_process_lock(path.c_str()) == 0 ? 0 : 1);
    }
    close(go[0]);
    EXPECT_EQ(lib_free_process_lock(), 0);
    ASSERT_EQ(lib_get_process_lock(path.c_str()), 1);
    EXPECT_EQ(mode_of(path), 0600);
    // The 1 means that the process holds a lock, not that it holds the path asked for.
    EXPECT_EQ(lib_get_process_lock(d.file("other.lock").c_str()), 1);  // already held: nothing opened
    EXPECT_EQ(lib_exists(d.file("other.lock").c_str()), 0);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second process got the lock";
    // Giving the lock up also removes its file; with nothing held the call returns 0.
    EXPECT_EQ(lib_free_process_lock(), 1);
    EXPECT_EQ(lib_exists(path.c_str()), 0);
    EXPECT_EQ(lib_free_process_lock(), 0);
}

// Unlike SplitStartPath, the separator is dropped from the folder and a leading one counts: /top
// gives the name top here, and /top there.
TEST(Files, PathSplitting) {
    struct Row {
        const char* path;
        const char* name;
        const char* dir;
    };
    const Row rows[] = {
        {"a/b\\c", "c", "a/b"}, {"c", "c", ""}, {"x\\y/z", "z", "x\\y"}, {"/top", "top", ""}, {"dir/", "", "dir"},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(lib_file_name(r.path), r.name) << r.path;
        EXPECT_EQ(lib_dir(r.path), r.dir) << r.path;
    }
}

TEST(Files, FreeDiskSpaceByLetter) {
    // '[' directly follows 'Z' in ASCII, so it tests the upper edge of the letters.
    EXPECT_EQ(FreeDiskSpaceKB('1'), -1);
    EXPECT_EQ(FreeDiskSpaceKB('['), -1);
    long long q = FreeDiskSpaceKB('Q');
    EXPECT_GT(q, 0);
    // Other programs may write between the two readings, so they may lie 64 MB apart.
    EXPECT_NEAR(static_cast<double>(FreeDiskSpaceKB('q')), static_cast<double>(q), 1024.0 * 64);
}
