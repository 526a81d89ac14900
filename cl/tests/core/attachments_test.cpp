// Attachment names from outside stay base names, saves never replace a file
// nor make one executable, the open check is an allow-list by the last
// extension, and the deleted marks reach only the messages asked for.
#include "core/attachments.h"
#include "core/message_list.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cl;

namespace {

// lstat looks at a link itself, not at what it points to. The mask drops the file type and keeps
// the permission, setuid, setgid and sticky bits. A path that cannot be examined gives 0, the same
// as a file with no bits set.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// Backslashes separate folders just as slashes do, whatever the platform. Dots and dashes are
// stripped from the front until another character comes, so "-.-.x" ends as "x", and control
// characters are dropped from the middle. When nothing remains the name becomes "attachment", so a
// caller never gets an empty one.
TEST(Attachments, NamesFromOutsideKeepOnlyTheirBaseName) {
    struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"notes.txt", "notes.txt"},
        {"..\\..\\Startup\\x.exe", "x.exe"},
        {"../../.config/autostart/x.desktop", "x.desktop"},
        {"/etc/passwd", "passwd"},
        {"..", "attachment"},
        {"", "attachment"},
        {"dir/", "attachment"},
        {".bashrc", "bashrc"},
        {"--help.txt", "help.txt"},
        {"-.-.x", "x"},
        {"a\nb\x7f\tc.txt", "abc.txt"},
        {"a..b.txt", "a..b.txt"},  // not a path component once alone
    };
    for (const auto& r : rows) EXPECT_EQ(SafeAttachmentName(r.in), r.out) << r.in;
    // The name is 304 characters long; a result of 200 that still ends in ".pdf" means the stem is
    // cut to 196.
    const std::string longname = std::string(300, 'n') + ".pdf";
    EXPECT_EQ(SafeAttachmentName(longname).size(), 200u);
    EXPECT_EQ(std::filesystem::path(SafeAttachmentName(longname)).extension(), ".pdf") << "the kind survives the cut";
}

// Letter case does not matter and only the last extension counts, so "x.exe.txt" opens and
// "x.txt.exe" does not. A name without an extension is not on the list either.
TEST(Attachments, OnlyDataTypesOpenWithoutAQuestion) {
    struct {
        const char* name;
        bool opens;
    } rows[] = {
        {"notes.txt", true},    {"NOTES.TXT", true},   {"page.html", true},     {"photo.JPG", true},
        {"scan.pdf", true},     {"letter.docx", true}, {"sheet.ods", true},     {"song.mp3", true},
        {"film.mp4", true},     {"x.desktop", false},  {"x.exe", false},        {"x.Bat", false},
        {"run.sh", false},      {"app.jar", false},    {"x.txt.exe", false},    {"x.exe.txt", true},
        {"README", false},      {"lib.js", false},     {"../x.desktop", false}, {"picture.svg", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(OpenTypeAllowed(r.name), r.opens) << r.name;
        // IsExecutable is the exact opposite of OpenTypeAllowed here, so it also says true for
        // "README" and "picture.svg", which are no programs.
        EXPECT_EQ(TMain::IsExecutable(r.name), !r.opens) << r.name;
    }
}

// The rows share one folder and depend on their order: the second "notes.txt" becomes "notes
// (2).txt" because the first was saved, and "../notes.txt" is reduced to its base name before it
// takes number 3.
TEST(Attachments, EachSaveIsANewFileBesideTheOthers) {
    ktest::TempDir dir;
    const std::string folder = dir.path();
    ASSERT_TRUE(ktest::write_file(folder + "/kept.txt", "mine"));
    // A link planted under a name is never written through.
    ASSERT_EQ(::symlink((folder + "/target").c_str(), (folder + "/report").c_str()), 0);
    struct {
        const char* name;
        const char* data;
        const char* file;
    } rows[] = {
        {"notes.txt", "one", "notes.txt"},
        {"notes.txt", "two", "notes (2).txt"},
        {"../notes.txt", "three", "notes (3).txt"},
        {"kept.txt", "theirs", "kept (2).txt"},
        {"report", "r", "report (2)"},
        {"run.sh", "#!/bin/sh\n", "run.sh"},
        {"..", "", "attachment"},
    };
    for (const auto& r : rows) {
        std::string path;
        ASSERT_TRUE(SaveNewFile(folder, r.name, r.data, path)) << r.name;
        EXPECT_EQ(path, folder + "/" + r.file);
        EXPECT_EQ(ktest::read_file(path), r.data);
        EXPECT_EQ(mode_of(path) & 0111, 0u) << r.file << " is not executable";
    }
    EXPECT_EQ(ktest::read_file(folder + "/kept.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder + "/target"));
    // Nine entries are the seven saves, "kept.txt" and the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 9)
        << "every file inside the folder, none beside it";

    // The path argument is written only on success; after a failed save it keeps what the caller
    // had in it.
    std::string path = "unchanged";
    EXPECT_FALSE(SaveNewFile(folder + "/missing", "a.txt", "x", path));
    EXPECT_EQ(path, "unchanged");
}

// The message list is shared by the whole process, so the test empties it before and after its own
// use.
TEST(Attachments, DeletedMarksReachOnlyTheMessagesAskedFor) {
    MessagesClear();
    auto add = [](int mid, int count) {
        message m;
        m.mid = mid;
        m.attachments.resize(static_cast<size_t>(count));
        MessagesAdd(m);
    };
    add(7, 2);
    add(8, 3);
    add(7, 2);  // the same id twice: the last one is meant
    // Gives one digit for each attachment in order, 1 for deleted, so a wrong index shows up in
    // the string.
    auto marks = [](int index) {
        std::string s;
        for (const auto& a : messages[index]->attachments) s += a.deleted ? '1' : '0';
        return s;
    };
    // Message 8 has attachments 0 to 2, so 3 is the first index out of range.
    TMain_Menu::DeleteMessageAttachmentFromServer(8, 3);
    EXPECT_EQ(marks(1), "000") << "an index past the last changes nothing";
    TMain_Menu::DeleteMessageAttachmentFromServer(8, 1);
    EXPECT_EQ(marks(1), "010");
    // Attachment index -1 means all attachments of the message. Id 7 is listed at 0 and 2, and the
    // search settles on 2.
    TMain_Menu::DeleteMessageAttachmentFromServer(7, -1);
    EXPECT_EQ(marks(2), "11");
    EXPECT_EQ(marks(0), "00") << "one message only";
    // Message id -1 reaches the whole list: 2 + 3 + 2 attachments give seven marks.
    TMain_Menu::DeleteMessageAttachmentFromServer(-1, -1);
    EXPECT_EQ(marks(0) + marks(1) + marks(2), "1111111");
    MessagesClear();
}

// The last part of the path decides, once the query and fragment are cut off: "run.desktop?x=1#y"
// is judged as "run.desktop". Without a path there is no file name to judge, so a host ending in
// ".exe" does not ask.
TEST(Attachments, LinksAreAskedAboutOnlyWhenTheyNameAProgramFile) {
    struct {
        const char* link;
        bool asks;
    } rows[] = {
        {"http://h/", false},
        {"http://h", false},
        {"https://h/setup.exe", true},
        {"http://h/a/run.desktop?x=1#y", true},
        {"ftp://h/pub/tool.sh", true},
        {"http://h/page.html", false},
        {"http://h/index.php?file=a.exe", false},  // the query names no file of the link's own
        {"https://h/docs/scan.PDF", false},
        {"http://setup.exe/", false},  // a host, not a file
        {"mailto:a@b.exe", false},
    };
    for (const auto& r : rows) EXPECT_EQ(LinkToProgramFile(r.link), r.asks) << r.link;
}

TEST(Attachments, TheProbePrintsTheSavedNameAndTheOpenCheck) {
    struct {
        const char* command;
        const char* arg;
        const char* out;
    } rows[] = {
        {"safename", "..\\..\\Startup\\x.exe", "x.exe\n"},
        {"safename", "../../.config/autostart/x.desktop", "x.desktop\n"},
        {"safename", "..", "attachment\n"},
        {"opencheck", "notes.txt", "open\n"},
        {"opencheck", "x.desktop", "ask\n"},
    };
    for (const auto& r : rows) {
        // The probe runs as a process of its own, so its output needs the line end. Its exit
        // status is 0 for "ask" as well as for "open"; a caller has to read the text.
        auto run = ktest::run_program({ktest::bin_path("mivra-probe"), r.command, r.arg});
        EXPECT_EQ(run.out, r.out) << r.command << " " << r.arg << run.err;
        EXPECT_EQ(run.status, 0);
    }
}
