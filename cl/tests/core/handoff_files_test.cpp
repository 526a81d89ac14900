// Files handed to the desktop's programs: new private files in a private
// folder of the run, names kept inside it, and the folder gone when the run
// ends.
#include "core/handoff_files.h"
#include "platform/fake/folders_fake.h"
#include "platform/fake/shell_fake.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cl;

namespace {

// Points the program's runtime folder into a temporary folder of the test, so the hand-off folder
// is made there and its place can be checked.
class HandOff : public testing::Test {
protected:
    void SetUp() override {
        folders.runtime_dir = dir.path() + "/run/";
        platform::set_folders(&folders);
    }
    void TearDown() override {
        // Runs while the test's folders are still installed. The pointer is cleared next because
        // folders is a member and ends with the fixture.
        RemoveHandOffFiles();
        platform::set_folders(nullptr);
    }
    ktest::TempDir dir;
    platform::FakeFolders folders;
};

// Gives the permission bits without the file type. A path that cannot be read gives 0, which never
// equals the 0600 or 0700 expected below.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST_F(HandOff, EachFileIsNewPrivateAndInsideTheRunsFolder) {
    // The name is cleaned, then a dash and a random part follow. Leading dots and dashes go, so
    // the result is neither hidden nor readable as an option; a line break is dropped; an empty
    // name becomes "attachment".
    struct {
        const char* name;
        const char* starts;
    } rows[] = {
        {"Message", "Message-"},
        {"../../escape", "escape-"},  // the folder part goes: it stays a base name
        {".hidden", "hidden-"},
        {"", "attachment-"},
        {"-rf", "rf-"},
        {"line\nbreak", "linebreak-"},
    };
    std::vector<std::string> paths;
    for (const auto& c : rows) {
        const std::string path = WriteHandOffFile(c.name, "txt", "data\r\n");
        ASSERT_FALSE(path.empty()) << c.name;
        paths.push_back(path);
        const std::filesystem::path p(path);
        EXPECT_EQ(p.parent_path().string() + "/", HandOffFolder()) << c.name;
        // rfind from position 0 matches at the start alone, so this is a test for a prefix.
        EXPECT_EQ(p.filename().string().rfind(c.starts, 0), 0u) << p.filename();
        EXPECT_EQ(p.extension(), ".txt");
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(ktest::read_file(path), "data\r\n");
    }
    EXPECT_EQ(HandOffFolder().rfind(folders.runtime_dir, 0), 0u) << "in the runtime folder";
    EXPECT_EQ(mode_of(HandOffFolder()), 0700u);
    // Without an extension the name ends at its random part.
    const std::filesystem::path bare(WriteHandOffFile("README", "", "x"));
    EXPECT_EQ(bare.filename().string().rfind("README-", 0), 0u) << bare;
    EXPECT_EQ(bare.extension(), "") << bare;
    // The same name twice is two files; neither replaces the other.
    const std::string again = WriteHandOffFile("Message", "txt", "other");
    EXPECT_NE(again, paths[0]);
    EXPECT_EQ(ktest::read_file(paths[0]), "data\r\n");
}

TEST_F(HandOff, OpeningAsTextCutsTheNameAtItsFirstDotAndHandsThePathToTheShell) {
    platform::FakeShell shell;
    platform::set_shell(&shell);
    EXPECT_TRUE(TMain::OpenDataAsText("notes.tar.gz", "body"));
    shell.result = false;
    EXPECT_FALSE(TMain::OpenDataAsText("Message", "body")) << "a program that did not start is no success";
    // The shell object is local, so it is taken out before an ASSERT that could leave the test
    // early.
    platform::set_shell(nullptr);
    // Both calls reached the shell; the second counts too, although it reported failure.
    ASSERT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(std::filesystem::path(shell.opened[0]).filename().string().rfind("notes-", 0), 0u);
    EXPECT_EQ(std::filesystem::path(shell.opened[0]).extension(), ".txt");
}

TEST_F(HandOff, AFolderThatCannotBeMadeWritesNothing) {
    // Without a runtime folder the temporary folder is tried. TMPDIR names a path whose parent
    // does not exist, so the hand-off folder cannot be made there either.
    folders.runtime_dir = "";
    ::setenv("TMPDIR", (dir.path() + "/missing/deeper").c_str(), 1);
    platform::FakeShell shell;
    platform::set_shell(&shell);
    EXPECT_FALSE(TMain::OpenDataAsText("Message", "body"));
    platform::set_shell(nullptr);
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(shell.opened.empty()) << "nothing to open";
    EXPECT_EQ(HandOffFolder(), "");
}

TEST_F(HandOff, TheFolderGoesWhenTheRunEnds) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The file is written by a child process, whose end can be watched from here. Its path comes
    // back through the pipe.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        const std::string path = WriteHandOffFile("Message", "txt", "body");
        const std::string line = path + "\n";
        // _Exit skips the end handlers, and status 2 tells a failed write from an empty path,
        // which ends with 1.
        if (::write(out[1], line.data(), line.size()) < 0) std::_Exit(2);
        std::exit(path.empty() ? 1 : 0);  // exit, not _exit: the run's end handlers
    }
    ::close(out[1]);
    // The path is read up to its line feed. The parent has closed its own writing end, so the loop
    // also stops if the child ends without writing.
    std::string path;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') path += c;
    ::close(out[0]);
    int status = 0;
    // The child removes the folder while it exits, so the checks below must wait until it has
    // ended.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
    EXPECT_TRUE(std::filesystem::exists(folders.runtime_dir)) << "only its own folder goes";
}
