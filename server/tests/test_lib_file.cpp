// Whole-file helpers: reading and replacing whole files (and never leaving a
// half-written one), version headers, copies, temporary names and file tests.
#include "dmalloc.h"
#include "ini.h"
#include "lib_file.h"
#include "mfile.h"

#include <csignal>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

// Lists hidden files as well, so forgotten temporary files show up in the counts. The order is
// whatever readdir gives, so callers compare sizes or sets. A folder that cannot be opened looks
// the same as an empty one.
std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    return names;
}

// Follows symbolic links and keeps the set-id and sticky bits along with the nine permission bits;
// -1 means stat failed.
int perm_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Googletest builds a new fixture object for each test, so each starts with its own folder. The
// files held in memory belong to the whole process, which is why they are dropped both before and
// after a test.
class WholeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        mfile_free_all();
        mem_set_max_files(10);
    }
    void TearDown() override { mfile_free_all(); }
    std::string p(const std::string& name) const { return dir.file(name); }
    // Leaves a file held in memory under this name, with nothing written to disk; it stays there
    // after the close. The ASSERT ends just this helper, so the calling test would go on without
    // the held file.
    void hold(const std::string& name, const std::string& text) {
        MFILE* h = mem_fopen(name.c_str(), "wbm");
        ASSERT_NE(h, nullptr);
        mem_fwrite(text.data(), 1, text.size(), h);
        mem_fclose(&h);
    }
    ktest::TempDir dir;
};

TEST_F(WholeFiles, Read) {
    struct {
        const char* name;
        std::string content; // empty with exists false: no file
        bool exists;
    } cases[] = {
        {"empty", "", true},
        {"binary", std::string("abc\0def", 7), true},
        {"large", std::string(70000, 'l'), true},
        {"missing", "", false},
    };
    for (auto& c : cases) {
        if (c.exists) ktest::write_file(p(c.name), c.content);
        // Starts from a pointer that is not null, so the check below proves that a failed read
        // sets it to null.
        char* data = reinterpret_cast<char*>(1);
        int64_t len = -1;
        EXPECT_EQ(lib_file_read(p(c.name).c_str(), &data, &len), c.exists ? 1 : 0) << c.name;
        if (!c.exists) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        // Built from the length, because the binary case has a zero byte after abc and a plain
        // string comparison would stop there.
        EXPECT_EQ(std::string(data, static_cast<size_t>(len)), c.content) << c.name;
        // One zero byte follows the content outside the reported length, so text can be used as a
        // C string, even from an empty file.
        EXPECT_EQ(data[len], 0) << c.name;
        d_free(data);
    }

    // A name held in memory reads the memory copy, unless the caller asks for the disk.
    ktest::write_file(p("both"), "disk");
    hold(p("both"), "memory");
    char* data = nullptr;
    int64_t len = 0;
    ASSERT_EQ(lib_file_read(p("both").c_str(), &data, &len), 1);
    EXPECT_STREQ(data, "memory");
    d_free(data);
    // The held copy still exists at this point, so the text "disk" can come from nowhere but the
    // file itself.
    ASSERT_EQ(lib_file_read2(p("both").c_str(), &data, &len, 3, 0), 1);
    EXPECT_STREQ(data, "disk");
    d_free(data);
}

TEST_F(WholeFiles, WriteReplacesTheFile) {
    EXPECT_EQ(lib_file_write(p("new").c_str(), "abc", 3), 1);
    EXPECT_EQ(ktest::read_file(p("new")), "abc");
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // new file must have 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(perm_of(p("new")), static_cast<int>(0666 & ~mask));

    // An existing file keeps its permissions (a settings file stays private).
    ktest::write_file(p("private"), "old secret");
    chmod(p("private").c_str(), 0600);
    EXPECT_EQ(lib_file_write2(p("private").c_str(), "new secret", 10, 4), 1);
    EXPECT_EQ(ktest::read_file(p("private")), "new secret");
    EXPECT_EQ(perm_of(p("private")), 0600);

    // Writing zero bytes leaves an empty file in place; it does not remove it or keep the old
    // text.
    EXPECT_EQ(lib_file_write(p("private").c_str(), "", 0), 1);
    EXPECT_EQ(ktest::read_file(p("private")), "");

    EXPECT_EQ(lib_file_write(p("no/folder").c_str(), "x", 1), 0);
    std::set<std::string> names;
    for (auto& n : folder_names(dir.path())) names.insert(n);
    EXPECT_EQ(names, (std::set<std::string>{"new", "private"})); // no temporary files left
}

// Each way of replacing a file is stopped halfway by a file size limit: 200000 bytes against
// 65536. The target must keep its old text, and the partial file must be gone.
TEST_F(WholeFiles, FailedWritesKeepTheOldFile) {
    const std::string old_text = "the old content\n";
    std::string big(200000, 'b');
    ktest::write_file(p("source"), big);
    // Held in memory, so it does not count among the files in the folder.
    hold(p("held.tmp"), big);
    // The functions report success differently: mem_rename returns 0 for it, so its lambda
    // compares, to make 1 mean success for all of them.
    struct {
        const char* what;
        std::function<int()> write; // 1 on success
    } writers[] = {
        {"lib_file_write", [&] { return lib_file_write(p("target").c_str(), big.data(), static_cast<int64_t>(big.size())); }},
        {"lib_file_copy", [&] { return lib_file_copy(p("source").c_str(), p("target").c_str()); }},
        {"memory rename", [&] { return mem_rename(p("held.tmp").c_str(), p("target").c_str(), 0) == 0; }},
        {"lib_file_new", [&] {
             lib_file_new out(p("target").c_str());
             mem_fwrite(big.data(), 1, big.size(), out.handle());
             return out.commit();
         }},
    };
    for (auto& w : writers) {
        ktest::write_file(p("target"), old_text);
        int ok;
        {
            // The limit lasts for the inner block alone; the target is prepared before it, and it
            // is lifted before the results are read. Anything printed about the failed write is
            // captured and dropped.
            ktest::FileSizeLimit limit(65536);
            testing::internal::CaptureStdout();
            ok = w.write();
            testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(ok, 0) << w.what;
        EXPECT_EQ(ktest::read_file(p("target")), old_text) << w.what;
        EXPECT_EQ(folder_names(dir.path()).size(), 2u) << w.what; // source and target only
    }
    // A failed rename must not lose the data either: the source is still held with its full size,
    // which the retry below depends on.
    EXPECT_EQ(mem_file_size(p("held.tmp").c_str()), static_cast<int64_t>(big.size()));

    // Without the limit the same writes succeed.
    EXPECT_EQ(mem_rename(p("held.tmp").c_str(), p("target").c_str(), 0), 0);
    EXPECT_EQ(ktest::read_file(p("target")), big);
}

TEST_F(WholeFiles, ReplacingWhileWriting) {
    ktest::write_file(p("f"), "old");
    {
        // Writes go to another file in the same folder until commit puts it in place of the
        // target. Leaving the scope without a commit discards it, so an early return cannot damage
        // the target.
        lib_file_new out(p("f").c_str(), 0600);
        ASSERT_NE(out.handle(), nullptr);
        mem_fprintf(out.handle(), "line %d\n", 1);
        EXPECT_EQ(ktest::read_file(p("f")), "old"); // untouched until the commit
    }
    EXPECT_EQ(ktest::read_file(p("f")), "old"); // never committed: dropped
    EXPECT_EQ(folder_names(dir.path()).size(), 1u);
    lib_file_new out(p("f").c_str(), 0600);
    mem_fprintf(out.handle(), "line %d\n", 2);
    EXPECT_EQ(out.commit(), 1);
    EXPECT_EQ(ktest::read_file(p("f")), "line 2\n");
    // The mode given to the constructor wins over the permissions of the file replaced. Without a
    // mode the old ones are kept, as CommitWithoutSyncLeavesTheSame shows.
    EXPECT_EQ(perm_of(p("f")), 0600);
    lib_file_new nowhere(p("no/f").c_str());
    // If the new file cannot be created the handle is null, and commit may still be called and
    // reports 0.
    EXPECT_EQ(nowhere.handle(), nullptr);
    EXPECT_EQ(nowhere.commit(), 0);
}

// Without the sync a commit does all the rest the same: what each step
// leaves (content, permissions, the folder) matches a synced run.
TEST_F(WholeFiles, CommitWithoutSyncLeavesTheSame) {
    // Runs one fixed sequence and records what can be seen after each step. The sync switch is
    // static and so applies to the whole process; it is turned back on before returning.
    auto steps = [&](bool sync) {
        lib_file_new::set_sync(sync);
        std::vector<std::string> seen;
        // Records content, permissions and number of files. The permissions appear in decimal, so
        // 0640 reads as 416, and a count of 1 shows that no temporary file is left.
        auto note = [&] {
            seen.push_back(ktest::read_file(p("f")) + " " + std::to_string(perm_of(p("f"))) + " " +
                           std::to_string(folder_names(dir.path()).size()));
        };
        // Puts the starting state back, since the second run finds the file as the first one left
        // it.
        ktest::write_file(p("f"), "old");
        chmod(p("f").c_str(), 0640);
        {
            lib_file_new dropped(p("f").c_str());
            mem_fprintf(dropped.handle(), "never\n");
        }
        note();
        {
            lib_file_new out(p("f").c_str());
            mem_fprintf(out.handle(), "new %d\n", 1);
            seen.push_back(std::to_string(out.commit()));
        }
        note();
        {
            std::string big(200000, 'b');
            // Declared before the writer, so the writer is destroyed first, with the limit still
            // in force. Its mode of 0600 must not reach the target, as the commit fails: the
            // record still says 416.
            ktest::FileSizeLimit limit(65536);
            lib_file_new out(p("f").c_str(), 0600);
            mem_fwrite(big.data(), 1, big.size(), out.handle());
            seen.push_back(std::to_string(out.commit()));
        }
        note();
        lib_file_new nowhere(p("no/f").c_str());
        seen.push_back(std::to_string(nowhere.commit()));
        lib_file_new::set_sync(true);
        return seen;
    };
    std::vector<std::string> synced = steps(true);
    // In order: the state after the dropped writer, the good commit and its state, the failed
    // commit with that same state, and the commit in a folder that does not exist.
    EXPECT_EQ(synced, (std::vector<std::string>{"old 416 1", "1", "new 1\n 416 1", "0", "new 1\n 416 1", "0"}));
    EXPECT_EQ(steps(false), synced);
}

TEST_F(WholeFiles, VersionHeaders) {
    ktest::write_file(p("text"), "100\nrecord\n");
    ktest::write_file(p("empty"), "");
    struct {
        const char* name;
        int want;
    } reads[] = {{"text", 100}, {"empty", 0}};
    // A text version is the number on the first line; an empty file reads as version 0, just like
    // a null handle.
    for (auto& c : reads) {
        MFILE* h = mem_fopen(p(c.name).c_str(), "r");
        EXPECT_EQ(lib_version_text_read(h), c.want) << c.name;
        mem_fclose(&h);
    }
    EXPECT_EQ(lib_version_text_read(nullptr), 0);
    EXPECT_EQ(lib_version_bin_read(nullptr), 0);

    // The same steps on disk and in memory. Each reader takes just its own header and leaves the
    // position behind it, so a binary and a text header can follow each other; at the end of the
    // file the answer is 0.
    for (const char* mode : {"wb", "wbm"}) {
        MFILE* h = mem_fopen(p("bin").c_str(), mode);
        lib_version_bin_write(h, 728);
        lib_version_text_write(h, 5);
        mem_fclose(&h);
        h = mem_fopen(p("bin").c_str(), "rb");
        EXPECT_EQ(lib_version_bin_read(h), 728) << mode;
        EXPECT_EQ(lib_version_text_read(h), 5) << mode;
        EXPECT_EQ(lib_version_bin_read(h), 0) << mode; // nothing left
        mem_fclose(&h);
        // Removes the file so that the second mode starts without the one the first has left.
        mem_remove(p("bin").c_str());
    }

    // Existing files are left alone, missing ones get only the header.
    ktest::write_file(p("existing"), "anything");
    // Success means that the file exists afterwards, so 1 is returned also when nothing had to be
    // written.
    EXPECT_EQ(lib_version_bin_add_if_not_there(p("existing").c_str(), 100), 1);
    EXPECT_EQ(lib_version_text_add_if_not_there(p("existing").c_str(), 100), 1);
    EXPECT_EQ(ktest::read_file(p("existing")), "anything");
    EXPECT_EQ(lib_version_bin_add_if_not_there(p("members.dat").c_str(), 728), 1);
    // The binary header is the bare int32_t in the byte order of the machine, four bytes with no
    // newline, so the expected value is taken from memory and not spelled out.
    int32_t v = 728;
    EXPECT_EQ(ktest::read_file(p("members.dat")), std::string(reinterpret_cast<char*>(&v), 4));
    EXPECT_EQ(lib_version_text_add_if_not_there(p("msg.dat").c_str(), 100), 1);
    EXPECT_EQ(ktest::read_file(p("msg.dat")), "100\n");
    EXPECT_EQ(lib_version_bin_add_if_not_there(p("no/x.dat").c_str(), 1), 0);
}

TEST_F(WholeFiles, Copies) {
    std::string big(250000, 0);
    // As 7 is odd, the pattern runs through all 256 byte values before repeating, so zero bytes
    // and line breaks are copied as well.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
    ktest::write_file(p("src"), big);
    EXPECT_EQ(lib_file_copy(p("src").c_str(), p("dst").c_str()), 1);
    EXPECT_EQ(ktest::read_file(p("dst")), big);
    EXPECT_EQ(lib_file_copy(p("src").c_str(), p("no/dst").c_str()), 0);
    EXPECT_EQ(lib_file_copy(p("none").c_str(), p("dst2").c_str()), 0);

    hold(p("msrc"), "memory data");
    // With the flag set the copy stays in memory: its 11 bytes are found there, and no file
    // appears on disk.
    EXPECT_EQ(lib_file_copy2(p("msrc").c_str(), p("mdst").c_str(), 1), 1);
    EXPECT_EQ(mem_file_size(p("mdst").c_str()), 11);
    EXPECT_FALSE(ktest::file_exists(p("mdst")));
    EXPECT_EQ(lib_file_copy(p("msrc").c_str(), p("ddst").c_str()), 1); // without the flag: to disk
    EXPECT_EQ(ktest::read_file(p("ddst")), "memory data");
    // Where the data goes depends on the target as well: a name already held in memory is replaced
    // there even without the flag.
    EXPECT_EQ(lib_file_copy(p("src").c_str(), p("mdst").c_str()), 1); // a held target stays held
    EXPECT_EQ(mem_file_size(p("mdst").c_str()), 250000);
    EXPECT_FALSE(ktest::file_exists(p("mdst")));
}

TEST_F(WholeFiles, RotatingTemporaryFiles) {
    ini_reset_defaults();
    ini_set_by_name("path", dir.path().c_str());
    // The names lie in a work folder below the path setting, and the test has to create it before
    // it can put files there.
    mkdir(p("work").c_str(), 0700);
    // Earlier calls in the same process may have moved the counter, so the test does not expect
    // file0 first. Any ten calls in a row must give all ten names.
    std::string first = lib_temp_file();
    ktest::write_file(first, "left over");
    std::set<std::string> names{first};
    for (int i = 0; i < 9; i++) names.insert(lib_temp_file());
    std::set<std::string> want;
    for (int i = 0; i < 10; i++) want.insert(p("work/file" + std::to_string(i) + ".tmp"));
    EXPECT_EQ(names, want);
    // The name now exists twice, in memory and on disk. Coming round to it removes one of them per
    // turn: the eleventh call drops the held copy, and the turn after that deletes the disk file.
    hold(first, "held too");
    ktest::write_file(first, "left over");
    EXPECT_EQ(std::string(lib_temp_file()), first); // the eleventh call
    EXPECT_EQ(mem_file_size(first.c_str()), -1);     // held copy dropped ...
    EXPECT_TRUE(ktest::file_exists(first));           // ... the disk file next time
    // Ten more calls bring the counter round to the first name once again, now with no held copy
    // in the way.
    for (int i = 0; i < 10; i++) lib_temp_file();
    EXPECT_FALSE(ktest::file_exists(first));
    ini_reset_defaults();
}

TEST_F(WholeFiles, UniqueNewFiles) {
    char bf[5000];
    std::string pattern = p("pf_%d.tmp");
    // lib_mktemp writes the chosen name over the pattern, so bf has to be writable and must be
    // filled anew before each call.
    snprintf(bf, sizeof bf, "%s", pattern.c_str());
    int listed = mem_open_count();
    FILE* f = lib_mktemp(bf, "w");
    ASSERT_NE(f, nullptr);
    std::string name1 = bf;
    EXPECT_EQ(perm_of(name1), 0600);
    // Programs started while the file is open do not inherit the descriptor.
    EXPECT_TRUE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
    // The stream is a plain one, absent from the count of open files kept by the mfile layer, so
    // it is closed with real_fclose and not mem_fclose.
    EXPECT_EQ(mem_open_count(), listed);
    real_fclose(f);
    // Skips the folder and the "pf_" prefix; atoi then stops at the dot of ".tmp".
    int n = atoi(name1.c_str() + p("pf_").size());
    EXPECT_GE(n, 100001);
    EXPECT_LE(n, 109999);

    // The next candidate exists: it is skipped.
    int next = n == 109999 ? 100000 : n + 1;
    ktest::write_file(p("pf_" + std::to_string(next) + ".tmp"), "taken");
    snprintf(bf, sizeof bf, "%s", pattern.c_str());
    f = lib_mktemp(bf, "w");
    ASSERT_NE(f, nullptr);
    real_fclose(f);
    EXPECT_EQ(std::string(bf), p("pf_" + std::to_string(next + 1) + ".tmp"));

    // The pattern must hold exactly one %d. Another conversion, none at all or a second one is
    // refused with a null result, so the name is not used as a free format string.
    for (const char* bad : {"x_%s.tmp", "x.tmp", "x_%d_%d"}) {
        snprintf(bf, sizeof bf, "%s", p(bad).c_str());
        testing::internal::CaptureStdout();
        EXPECT_EQ(lib_mktemp(bf, "w"), nullptr) << bad;
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(WholeFiles, NameParts) {
    struct {
        const char* path;
        const char* name;
        const char* only;
    } cases[] = {
        {"/a/b\\c.txt", "c.txt", "c.txt"},
        {"a\\b/c d-e.txt", "c d-e.txt", "c_d_e.txt"},
        {"plain&$+.x", "plain&$+.x", "plain___.x"},
        {"dir/", "", ""},
    };
    // Both slashes separate folders, and the part behind the last one counts, so a path ending in
    // a slash has an empty name. The second function also turns spaces, dashes and signs into
    // underscores, but keeps letters and dots.
    for (auto& c : cases) {
        EXPECT_STREQ(lib_file_name(c.path), c.name) << c.path;
        EXPECT_STREQ(lib_file_name_only(c.path), c.only) << c.path;
    }
}

TEST_F(WholeFiles, TestsAndTimes) {
    ktest::write_file(p("a"), "a");
    ktest::write_file(p("b"), "b");
    mkdir(p("d").c_str(), 0700);
    // A link to a file counts as a file and as a link at the same time: the file test follows it,
    // the link test looks at the link itself.
    symlink(p("a").c_str(), p("link").c_str());
    struct {
        const char* name;
        int dir, file, link;
    } cases[] = {{"a", 0, 1, 0}, {"d", 1, 0, 0}, {"link", 0, 1, 1}, {"none", 0, 0, 0}};
    for (auto& c : cases) {
        EXPECT_EQ(lib_is_dir(p(c.name).c_str()), c.dir) << c.name;
        EXPECT_EQ(lib_is_file(p(c.name).c_str()), c.file) << c.name;
        EXPECT_EQ(lib_is_symlink(p(c.name).c_str()), c.link) << c.name;
    }

    struct timeval at[2] = {{1000000000, 0}, {1000000000, 0}};
    utimes(p("a").c_str(), at);
    // Element 0 is the access time and element 1 the modification time. Just the second is moved
    // on for b, so the 1200000000 expected below has to come from the modification time.
    at[1].tv_sec = 1200000000;
    utimes(p("b").c_str(), at);
    EXPECT_EQ(lib_file_time(p("a").c_str()), 1000000000);
    EXPECT_EQ(lib_file_time(p("none").c_str()), 0);
    // The lists below store bare pointers, so these strings must be named variables that live as
    // long as the lists.
    std::string a = p("a"), b = p("b"), none = p("none");
    const char* list[] = {a.c_str(), b.c_str(), none.c_str(), nullptr};
    // The newest time wins, and a missing file counts as 0, so it cannot change the result.
    EXPECT_EQ(lib_last_file_time(list), 1200000000);
    const char* stops[] = {a.c_str(), "", b.c_str(), nullptr}; // an empty name ends the list
    EXPECT_EQ(lib_last_file_time(stops), 1000000000);
    const char* empty[] = {nullptr};
    EXPECT_EQ(lib_last_file_time(empty), 0);

    // Exists in memory alone, and that is enough for the name to count as existing.
    hold(p("held"), "x");
    EXPECT_EQ(lib_exists_old(p("held").c_str()), 1);
    EXPECT_EQ(lib_exists_old(p("none").c_str()), 0);
}

TEST_F(WholeFiles, ShowingFiles) {
    ktest::write_file(p("t"), "a\r\nb\n\nc");
    // The print callback collects its output in this shared string, so it is emptied before each
    // run.
    ktest::printed.clear();
    EXPECT_EQ(lib_show_file_text(p("t").c_str(), ktest::print_into), 1);
    // The text version ends each line with CR LF, whatever ending it had, keeps the empty line and
    // closes the last line, which had no break. lib_show_file passes the bytes on unchanged.
    EXPECT_EQ(ktest::printed, "a\r\nb\r\n\r\nc\r\n");
    ktest::printed.clear();
    EXPECT_EQ(lib_show_file(p("t").c_str(), ktest::print_into), 1);
    EXPECT_EQ(ktest::printed, "a\r\nb\n\nc");
    EXPECT_EQ(lib_show_file(p("none").c_str(), ktest::print_into), 0);
    EXPECT_EQ(lib_show_file_text(p("none").c_str(), ktest::print_into), 0);
}

} // namespace
