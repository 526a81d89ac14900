// The file-access layer: memory files, the tracked open-file list, the ".."
// guard, close-on-exec descriptors and the failure hook.
#include "dir.h"
#include "dmalloc.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"

#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

std::string captured(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Everything the layer gives for the name, read through a fresh handle.
std::string layer_read(const std::string& name) {
    MFILE* h = mem_fopen(name.c_str(), "rb");
    if (!h) return "<none>";
    std::string out;
    char bf[4096];
    size_t n;
    while ((n = mem_fread(bf, 1, sizeof bf, h)) > 0) out.append(bf, n);
    mem_fclose(&h);
    return out;
}

std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    return names;
}

class MemFiles : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        mfile_free_all();
        mem_set_max_files(10);
        dfile_allow_dot_dot(1);
    }
    std::string p(const std::string& name) const { return dir.file(name); }
    // A closed memory file holding text.
    void hold(const std::string& name, const std::string& text) {
        MFILE* h = mem_fopen(name.c_str(), "wbm");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(mem_file_is_real(h), 0) << name;
        mem_fwrite(text.data(), 1, text.size(), h);
        mem_fclose(&h);
    }
    ktest::TempDir dir;
};

TEST_F(MemFiles, LimitSendsTheNextFileToDiskUntilAClosedOneIsEvicted) {
    std::vector<MFILE*> h;
    for (int i = 0; i < 10; i++) {
        h.push_back(mem_fopen(p("f" + std::to_string(i)).c_str(), "wm"));
        ASSERT_NE(h.back(), nullptr);
        EXPECT_EQ(mem_file_is_real(h.back()), 0);
        mem_fprintf(h.back(), "file %d", i);
    }
    // Ten open memory files: the eleventh cannot evict any and goes to disk.
    MFILE* eleventh = mem_fopen(p("f10").c_str(), "wm");
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(mem_file_is_real(eleventh), 1);
    mem_fclose(&eleventh);
    EXPECT_TRUE(ktest::file_exists(p("f10")));

    // Once the first is closed it is the one written out to make room.
    mem_fclose(&h[0]);
    MFILE* twelfth = mem_fopen(p("f11").c_str(), "wm");
    ASSERT_NE(twelfth, nullptr);
    EXPECT_EQ(mem_file_is_real(twelfth), 0);
    EXPECT_EQ(ktest::read_file(p("f0")), "file 0");
    EXPECT_EQ(mem_file_size(p("f0").c_str()), -1);
    for (int i = 1; i < 10; i++) {
        EXPECT_FALSE(ktest::file_exists(p("f" + std::to_string(i))));
        mem_fclose(&h[i]);
    }
    mem_fclose(&twelfth);
}

TEST_F(MemFiles, LimitZeroIgnoresTheMemoryLetter) {
    mem_set_max_files(0);
    MFILE* h = mem_fopen(p("a").c_str(), "wbm");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mem_file_is_real(h), 1);
    mem_fclose(&h);
    EXPECT_TRUE(ktest::file_exists(p("a")));
    mem_file_read(p("a").c_str());
    EXPECT_EQ(mem_file_size(p("a").c_str()), -1);
}

TEST_F(MemFiles, SecondOpenOfAnOpenMemoryFileIsRefused) {
    MFILE* h = mem_fopen(p("a").c_str(), "wm");
    ASSERT_NE(h, nullptr);
    mem_fprintf(h, "abc");
    MFILE* again = reinterpret_cast<MFILE*>(1);
    std::string out = captured([&] { again = mem_fopen(p("a").c_str(), "rb"); });
    EXPECT_EQ(again, nullptr);
    EXPECT_TRUE(has(out, "tried to open already open file [" + p("a") + "]")) << out;
    mem_fprintf(h, "def"); // the first handle still works
    mem_fclose(&h);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(layer_read(p("a")), "abcdef");
    EXPECT_FALSE(ktest::file_exists(p("a")));
}

TEST_F(MemFiles, ReopeningAClosedMemoryFile) {
    struct {
        const char* mode;
        const char* write;
        const char* want;
    } cases[] = {
        {"wb", "new", "new"},  // write mode discards the content, still in memory
        {"ab", "+", "old+"},   // append adds to it
        {"rb", "", "old"},     // read keeps it
        {"r+", "!", "old!"},   // writes through any handle append at the end
    };
    for (auto& c : cases) {
        hold(p("x"), "old");
        MFILE* h = mem_fopen(p("x").c_str(), c.mode);
        ASSERT_NE(h, nullptr) << c.mode;
        EXPECT_EQ(mem_file_is_real(h), 0) << c.mode;
        if (c.write[0]) mem_fprintf(h, "%s", c.write);
        mem_fclose(&h);
        EXPECT_EQ(layer_read(p("x")), c.want) << c.mode;
        EXPECT_FALSE(ktest::file_exists(p("x"))) << c.mode;
        mem_remove(p("x").c_str());
    }
}

TEST_F(MemFiles, Remove) {
    MFILE* open = mem_fopen(p("open").c_str(), "wm");
    std::string out = captured([&] { EXPECT_EQ(mem_remove(p("open").c_str()), -1); });
    EXPECT_TRUE(has(out, "can't remove open file [" + p("open") + "]")) << out;
    EXPECT_EQ(mem_file_size(p("open").c_str()), 0);
    mem_fclose(&open);

    // A held copy goes; a disk file of the same name stays.
    ktest::write_file(p("twin"), "disk");
    hold(p("twin"), "memory");
    EXPECT_EQ(layer_read(p("twin")), "memory");
    EXPECT_EQ(mem_remove(p("twin").c_str()), 0);
    EXPECT_EQ(mem_file_size(p("twin").c_str()), -1);
    EXPECT_EQ(ktest::read_file(p("twin")), "disk");

    EXPECT_EQ(mem_remove(p("twin").c_str()), 0); // now from disk
    EXPECT_FALSE(ktest::file_exists(p("twin")));
    EXPECT_EQ(mem_remove(p("twin").c_str()), -1);
}

TEST_F(MemFiles, RenameWithoutKeepReplacesTheDiskFile) {
    ktest::write_file(p("final"), "old content");
    hold(p("final.new"), "new content");
    EXPECT_EQ(mem_rename(p("final.new").c_str(), p("final").c_str(), 0), 0);
    EXPECT_EQ(ktest::read_file(p("final")), "new content");
    EXPECT_EQ(mem_file_size(p("final").c_str()), -1);
    EXPECT_EQ(mem_file_size(p("final.new").c_str()), -1);
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"final"}); // no temporary file left

    // A disk file is renamed on disk.
    ktest::write_file(p("d1"), "disk");
    EXPECT_EQ(mem_rename(p("d1").c_str(), p("d2").c_str(), 0), 0);
    EXPECT_EQ(ktest::read_file(p("d2")), "disk");
}

// A work file held in memory rewritten through a disk file (as a header
// rewrite does): readers after the rename get the new text, not the copy.
TEST_F(MemFiles, ADiskFileRenamedOntoAHeldNameReplacesTheCopy) {
    struct row {
        const char* how;
        std::function<int(const std::string&, const std::string&)> rename;
    } rows[] = {
        {"memory tier", [](const std::string& a, const std::string& b) { return mem_rename(a.c_str(), b.c_str(), 0); }},
        {"memory tier, keep", [](const std::string& a, const std::string& b) { return mem_rename(a.c_str(), b.c_str(), 1); }},
        {"tracked tier", [](const std::string& a, const std::string& b) { return my_rename(a.c_str(), b.c_str()); }},
    };
    for (const row& r : rows) {
        hold(p("work"), "as it arrived");
        ktest::write_file(p("work_new"), "rewritten");
        EXPECT_EQ(r.rename(p("work_new"), p("work")), 0) << r.how;
        EXPECT_EQ(mem_file_size(p("work").c_str()), -1) << r.how;
        EXPECT_EQ(layer_read(p("work")), "rewritten") << r.how;
        EXPECT_FALSE(ktest::file_exists(p("work_new"))) << r.how;
        EXPECT_EQ(mem_remove(p("work").c_str()), 0) << r.how;
        EXPECT_FALSE(ktest::file_exists(p("work"))) << r.how;
    }
    // The whole-file writer renames its temporary file onto the name too, as
    // does the write of a memory file renamed onto another held one.
    hold(p("whole"), "old");
    ASSERT_TRUE(lib_file_write(p("whole").c_str(), "new", 3));
    EXPECT_EQ(layer_read(p("whole")), "new");
    hold(p("m1"), "first");
    hold(p("m2"), "second");
    EXPECT_EQ(mem_rename(p("m1").c_str(), p("m2").c_str(), 0), 0);
    EXPECT_EQ(mem_file_size(p("m1").c_str()), -1);
    EXPECT_EQ(mem_file_size(p("m2").c_str()), -1);
    EXPECT_EQ(ktest::read_file(p("m2")), "first");

    // A failed rename leaves the copy as it was.
    hold(p("kept"), "held");
    captured([&] { EXPECT_EQ(mem_rename(p("missing").c_str(), p("kept").c_str(), 0), -1); });
    EXPECT_EQ(layer_read(p("kept")), "held");

    // Onto an open memory file: the memory tier refuses, the tracked tier
    // renames on disk and reports that the open copy still hides the file.
    MFILE* open = mem_fopen(p("busy").c_str(), "wm");
    mem_fprintf(open, "writing");
    ktest::write_file(p("busy_new"), "disk");
    std::string out = captured([&] { EXPECT_EQ(mem_rename(p("busy_new").c_str(), p("busy").c_str(), 0), -1); });
    EXPECT_TRUE(has(out, "can't rename to open file [" + p("busy") + "]")) << out;
    out = captured([&] { EXPECT_EQ(my_rename(p("busy_new").c_str(), p("busy").c_str()), 0); });
    EXPECT_TRUE(has(out, "renamed a file onto open memory file [" + p("busy") + "]")) << out;
    mem_fclose(&open);
    EXPECT_EQ(layer_read(p("busy")), "writing");
    EXPECT_EQ(ktest::read_file(p("busy")), "disk");
}

TEST_F(MemFiles, RenameWithKeepStaysInMemory) {
    ktest::write_file(p("b"), "disk b");
    hold(p("a"), "held a");
    EXPECT_EQ(mem_rename(p("a").c_str(), p("b").c_str(), 1), 0);
    EXPECT_EQ(mem_file_size(p("a").c_str()), -1);
    EXPECT_EQ(mem_file_size(p("b").c_str()), 6);
    EXPECT_EQ(layer_read(p("b")), "held a"); // hides the disk file
    EXPECT_EQ(ktest::read_file(p("b")), "disk b");

    // Onto another held file: that one is dropped unwritten.
    hold(p("c"), "held c");
    EXPECT_EQ(mem_rename(p("c").c_str(), p("b").c_str(), 1), 0);
    EXPECT_EQ(layer_read(p("b")), "held c");
    EXPECT_EQ(mem_rename(p("b").c_str(), p("b").c_str(), 1), 0); // onto itself drops nothing
    EXPECT_EQ(layer_read(p("b")), "held c");
}

TEST_F(MemFiles, RenameOfOrOntoAnOpenMemoryFileIsRefused) {
    hold(p("closed"), "x");
    MFILE* open = mem_fopen(p("open").c_str(), "wm");
    mem_fprintf(open, "y");
    std::string out = captured([&] {
        EXPECT_EQ(mem_rename(p("open").c_str(), p("other").c_str(), 1), -1);
        EXPECT_EQ(mem_rename(p("closed").c_str(), p("open").c_str(), 0), -1);
    });
    EXPECT_TRUE(has(out, "can't rename open file [" + p("open") + "]")) << out;
    EXPECT_TRUE(has(out, "can't rename to open file [" + p("open") + "]")) << out;
    mem_fclose(&open);
    EXPECT_EQ(layer_read(p("open")), "y");
    EXPECT_EQ(layer_read(p("closed")), "x");
    EXPECT_FALSE(ktest::file_exists(p("open")));
}

TEST_F(MemFiles, FailedWriteOutKeepsTheContent) {
    // The target folder does not exist, so nothing can be written there.
    hold(p("work.tmp"), "precious");
    std::string target = p("missing/final");
    captured([&] { EXPECT_EQ(mem_rename(p("work.tmp").c_str(), target.c_str(), 0), -1); });
    EXPECT_EQ(layer_read(p("work.tmp")), "precious");

    // Eviction cannot write it either: the new file goes to disk instead.
    mem_remove(p("work.tmp").c_str());
    mem_set_max_files(1);
    hold(p("missing/x"), "also precious");
    MFILE* h = nullptr;
    captured([&] { h = mem_fopen(p("next").c_str(), "wm"); });
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mem_file_is_real(h), 1);
    mem_fclose(&h);
    EXPECT_EQ(layer_read(p("missing/x")), "also precious");
    captured([&] { EXPECT_EQ(mem_file_flush_all(), 0); });
    EXPECT_EQ(mem_file_size(p("missing/x").c_str()), 13);
}

TEST_F(MemFiles, ReadingAndWriting) {
    MFILE* h = mem_fopen(p("a").c_str(), "wm");
    char block[312];
    memset(block, 'z', sizeof block);
    EXPECT_EQ(mem_fwrite(block, 312, 1, h), 1u);
    EXPECT_EQ(mem_fsize(h), 312);
    EXPECT_EQ(mem_fwrite(block, 0, 1, h), 0u);
    std::string big(6000, 'q');
    EXPECT_EQ(mem_fprintf(h, "%s", big.c_str()), 4999); // printf output is cut
    mem_fclose(&h);
    EXPECT_EQ(mem_file_size(p("a").c_str()), 312 + 4999);

    hold(p("b"), "ab\ncd");
    h = mem_fopen(p("b").c_str(), "r");
    char line[10];
    EXPECT_EQ(mem_fgets(line, 1, h), nullptr); // no room: nothing consumed
    EXPECT_STREQ(mem_fgets(line, 2, h), "a");
    EXPECT_STREQ(mem_fgets(line, 2, h), "b");
    EXPECT_STREQ(mem_fgets(line, 10, h), "\n");
    EXPECT_FALSE(mem_feof(h));
    EXPECT_STREQ(mem_fgets(line, 10, h), "cd");
    EXPECT_TRUE(mem_feof(h));
    EXPECT_EQ(mem_fgets(line, 10, h), nullptr);
    EXPECT_STREQ(line, "");
    mem_fclose(&h);

    // Only whole items are read.
    hold(p("c"), "0123456789");
    h = mem_fopen(p("c").c_str(), "rb");
    char items[20] = {};
    EXPECT_EQ(mem_fread(items, 4, 5, h), 2u);
    EXPECT_EQ(std::string(items, 8), "01234567");
    EXPECT_EQ(mem_fread(items, 4, 5, h), 0u);
    EXPECT_EQ(mem_read_data(h, items, 20), 2);
    EXPECT_EQ(mem_read_data(h, items, 20), 0);
    mem_fclose(&h);
}

TEST_F(MemFiles, LargeWritesAreHeldWhole) {
    MFILE* h = mem_fopen(p("big").c_str(), "wbm");
    std::string chunk(5000001, 'a');
    chunk.back() = 'b';
    ASSERT_EQ(mem_fwrite(chunk.data(), 1, chunk.size(), h), chunk.size());
    ASSERT_EQ(mem_fwrite(chunk.data(), 1, chunk.size(), h), chunk.size());
    for (int i = 0; i < 1000; i++) mem_fprintf(h, "%d\n", i);
    mem_fclose(&h);
    std::string all = layer_read(p("big"));
    ASSERT_EQ(all.size(), 2 * chunk.size() + 3890);
    EXPECT_EQ(all[chunk.size() - 1], 'b');
    EXPECT_EQ(all.substr(all.size() - 4), "999\n");
}

TEST_F(MemFiles, PreloadCopyAndData) {
    ktest::write_file(p("src"), "from disk");
    mem_file_read(p("src").c_str());
    EXPECT_EQ(mem_file_size(p("src").c_str()), 9);
    ktest::write_file(p("src"), "changed on disk");
    EXPECT_EQ(layer_read(p("src")), "from disk");
    mem_file_read(p("none").c_str());
    EXPECT_EQ(mem_file_size(p("none").c_str()), -1);

    MFILE* h = mem_fopen(p("src").c_str(), "rb");
    EXPECT_EQ(mem_file_copy(h, p("dst").c_str()), 1);
    char* data = nullptr;
    int64_t len = 0;
    ASSERT_EQ(mem_file_get_data(h, &data, &len), 1);
    EXPECT_EQ(len, 9);
    EXPECT_STREQ(data, "from disk");
    d_free(data);
    mem_fclose(&h);
    EXPECT_EQ(layer_read(p("dst")), "from disk");
    EXPECT_FALSE(ktest::file_exists(p("dst")));

    // Not memory files.
    EXPECT_EQ(mem_remove(p("src").c_str()), 0); // drops the held copy
    MFILE* disk = mem_fopen(p("src").c_str(), "rb");
    ASSERT_EQ(mem_file_is_real(disk), 1);
    EXPECT_EQ(mem_file_copy(disk, p("dst2").c_str()), 0);
    EXPECT_EQ(mem_file_get_data(disk, &data, &len), 0);
    mem_fclose(&disk);
}

TEST_F(MemFiles, WritingOutToDisk) {
    hold(p("a"), "aa");
    hold(p("b"), "bb");
    EXPECT_EQ(mfile_name_to_disk(p("a").c_str()), 1);
    EXPECT_EQ(ktest::read_file(p("a")), "aa");
    EXPECT_EQ(mfile_name_to_disk(p("a").c_str()), 0); // no longer held

    MFILE* open = mem_fopen(p("b").c_str(), "rb");
    captured([&] { EXPECT_EQ(mfile_to_disk(open), 0); });
    char line[10];
    EXPECT_STREQ(mem_fgets(line, sizeof line, open), "bb"); // its handle stays valid
    mem_fclose(&open);

    hold(p("c"), "cc");
    EXPECT_EQ(mem_file_flush_all(), 1);
    EXPECT_EQ(ktest::read_file(p("b")), "bb");
    EXPECT_EQ(ktest::read_file(p("c")), "cc");
    EXPECT_EQ(mem_file_size(p("c").c_str()), -1);
}

TEST_F(MemFiles, ShutdownReportsAndDiscards) {
    hold(p("kept"), "abc");
    MFILE* open = mem_fopen(p("open").c_str(), "wm");
    (void)open; // released by the report below
    std::string out = captured([] { mfile_show(); });
    EXPECT_TRUE(has(out, "Existing memory file (" + p("kept") + ",3 bytes) created in ")) << out;
    EXPECT_TRUE(has(out, "Unclosed memory file (" + p("open") + ",0 bytes) opened in ")) << out;
    EXPECT_EQ(mem_file_size(p("kept").c_str()), -1);
    EXPECT_TRUE(folder_names(dir.path()).empty());
}

// ---- Tracked tier ----

// A second stream held beside a file (as a sync batch keeps one after its
// sync) is no open of it: the file is opened again without a report.
TEST(TrackedFiles, AStreamHeldBesideIsNoSecondOpen) {
    ktest::TempDir dir;
    const std::string a = dir.file("groups.dat");
    FILE* f = my_fopen(a.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    FILE* held = my_fdup(f, a.c_str());
    ASSERT_NE(held, nullptr);
    my_fclose(&f);
    FILE* again = nullptr;
    const std::string out = captured([&] { again = my_fopen(a.c_str(), "r+b"); });
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(has(out, "already opened")) << out;
    my_fclose(&again);
    my_fclose(&held);
}

TEST(TrackedFiles, ListsOpenFilesAndReportsMisuse) {
    ktest::TempDir dir;
    std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    int before = mem_open_count();
    FILE* f1 = my_fopen(a.c_str(), "w");
    ASSERT_NE(f1, nullptr);
    FILE* f2 = nullptr;
    std::string out = captured([&] { f2 = my_fopen(a.c_str(), "r"); });
    ASSERT_NE(f2, nullptr); // reported, but opened
    EXPECT_TRUE(has(out, "tried to open file {" + a + "} already opened in {")) << out;
    EXPECT_EQ(mem_open_count(), before + 2);

    ktest::printed.clear();
    show_open_files_do(ktest::print_into, ktest::print_into, ktest::print_into);
    EXPECT_TRUE(has(ktest::printed, "File {" + a + "} mode w opened in ")) << ktest::printed;
    EXPECT_TRUE(has(ktest::printed, "File {" + a + "} mode r opened in ")) << ktest::printed;
    EXPECT_TRUE(has(ktest::printed, "Files are not closed\n")) << ktest::printed;

    out = captured([&] {
        EXPECT_EQ(my_rename(a.c_str(), b.c_str()), 0);
        EXPECT_EQ(my_remove(b.c_str()), 0);
    });
    EXPECT_TRUE(has(out, "tried to rename file {" + a + "} to {" + b + "} , but {" + a + "} is currently open"))
        << out;
    EXPECT_FALSE(ktest::file_exists(b)); // carried out all the same

    EXPECT_EQ(my_fclose(&f1), 0);
    EXPECT_EQ(f1, nullptr);
    mem_fclose(reinterpret_cast<MFILE**>(&f2)); // a stream is a handle too
    EXPECT_EQ(mem_open_count(), before);
    ktest::printed.clear();
    show_open_files_do(ktest::print_into, ktest::print_into, ktest::print_into);
    if (before == 0) {
        EXPECT_TRUE(has(ktest::printed, "All files correctly closed\n")) << ktest::printed;
    }

    FILE* stray = real_fopen(a.c_str(), "w");
    out = captured([&] { EXPECT_EQ(my_fclose(&stray), 0); });
    EXPECT_TRUE(has(out, "tried to close file not in debug-list")) << out;
    EXPECT_EQ(stray, nullptr);
}

// The misuse checks find a name by how many streams it has open: one of two
// closed, the other is still reported, and the last closed, none is.
TEST(TrackedFiles, MisuseIsReportedWhileAnyStreamOfTheNameIsOpen) {
    ktest::TempDir dir;
    const std::string a = dir.file("a.txt");
    FILE* f1 = my_fopen(a.c_str(), "w");
    ASSERT_NE(f1, nullptr);
    FILE* f2 = nullptr;
    captured([&] { f2 = my_fopen(a.c_str(), "r"); });
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(my_fclose(&f1), 0);
    FILE* f3 = nullptr;
    std::string out = captured([&] { f3 = my_fopen(a.c_str(), "r"); });
    EXPECT_TRUE(has(out, "tried to open file {" + a + "} already opened in {")) << out;
    EXPECT_EQ(my_fclose(&f3), 0);
    out = captured([&] { EXPECT_EQ(my_remove(a.c_str()), 0); });
    EXPECT_TRUE(has(out, "tried to remove file {" + a + "} currently opened in {")) << out;
    EXPECT_EQ(my_fclose(&f2), 0);

    f1 = my_fopen(a.c_str(), "w");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(my_fclose(&f1), 0);
    out = captured([&] {
        f1 = my_fopen(a.c_str(), "r");
        EXPECT_EQ(my_fclose(&f1), 0);
        EXPECT_EQ(my_remove(a.c_str()), 0);
    });
    EXPECT_FALSE(has(out, "already opened")) << out;
    EXPECT_FALSE(has(out, "currently opened")) << out;
}

TEST(TrackedFiles, NamesWithoutPath) {
    FILE* f = reinterpret_cast<FILE*>(1);
    std::string out = captured([&] { f = my_fopen("", "r"); });
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(has(out, "can't open empty file name")) << out;
    out = captured([&] { f = my_fopen("no_such_users.dat", "r"); });
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(has(out, "tried to open file {no_such_users.dat} - should always have path specified")) << out;

    struct {
        const char* name;
        int want;
    } cases[] = {{"/a/b", 1}, {"./x", 1}, {".\\x", 1}, {"a/b", 0}, {"x", 0}, {"/x", 1}, {".x", 0}, {"", 0}};
    for (auto& c : cases) EXPECT_EQ(has_path(c.name), c.want) << c.name;
}

TEST(TrackedFiles, DotDotGuard) {
    struct {
        const char* name;
        int want;
    } cases[] = {{"a/../b", 1}, {"..", 1}, {"../x", 1}, {"x/..", 1}, {"a\\..\\b", 1},
                 {"a..b", 0},   {"..x/y", 0}, {"x/y..", 0}, {"/a/b/c", 0}, {"", 0},
                 {"a.b.c/d.e", 0}, {"a.b/../c", 1}};
    for (auto& c : cases) EXPECT_EQ(dfile_has_dot_dot(c.name), c.want) << c.name;

    ktest::TempDir dir;
    ktest::write_file(dir.file("f"), "x");
    std::string climbing = dir.file("sub/../f");
    mkdir(dir.file("sub").c_str(), 0700);
    dfile_allow_dot_dot(0);
    std::string out = captured([&] {
        EXPECT_EQ(mem_fopen(climbing.c_str(), "r"), nullptr);
        EXPECT_EQ(mem_remove(climbing.c_str()), -1);
        EXPECT_EQ(mem_rename(dir.file("f").c_str(), climbing.c_str(), 0), -1);
    });
    EXPECT_TRUE(has(out, "the name leaves its folder")) << out;
    MFILE* plain = mem_fopen(dir.file("f").c_str(), "r");
    EXPECT_NE(plain, nullptr);
    mem_fclose(&plain);
    dfile_allow_dot_dot(1);
    MFILE* h = mem_fopen(climbing.c_str(), "r");
    EXPECT_NE(h, nullptr);
    mem_fclose(&h);
    EXPECT_TRUE(ktest::file_exists(dir.file("f")));
}

TEST(TrackedFiles, DescriptorsAreCloseOnExec) {
    ktest::TempDir dir;
    std::string name = dir.file("f");
    for (const char* mode : {"w", "rb", "a+", "wbm", "r+e"}) {
        mfile_free_all();
        mem_set_max_files(0); // "wbm" must reach the disk here
        MFILE* h = mem_fopen(name.c_str(), mode);
        ASSERT_NE(h, nullptr) << mode;
        EXPECT_TRUE(fcntl(fileno(mem_stream(h)), F_GETFD) & FD_CLOEXEC) << mode;
        mem_fclose(&h);
        FILE* f = real_fopen(name.c_str(), mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_TRUE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC) << mode;
        real_fclose(f);
    }
    mem_set_max_files(10);
}

} // namespace

// The failure hook: rules fire once, on the n-th matching operation of a
// file named by its path's end.
class FailureHook : public ::testing::Test {
protected:
    void SetUp() override { file_fault_clear(); }
    void TearDown() override { file_fault_clear(); }
    ktest::TempDir dir;
    std::string p(const std::string& name) const { return dir.file(name); }
    // n streams in the folder, each holding a record.
    void written_streams(const std::string& folder, int n, std::vector<FILE*>& fs) {
        for (int i = 0; i < n; i++) {
            std::string path = p(folder + "/m" + std::to_string(i) + ".dat");
            lib_mkdir(path.c_str());
            FILE* f = my_fopen(path.c_str(), "w+b");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(my_pwrite(f, "record\r\n", 8, 0), 8);
            fs.push_back(f);
        }
    }
};

TEST_F(FailureHook, RulesAreParsedOrRefusedWhole) {
    struct Case {
        const char* rules;
        int ok;
    } cases[] = {
        {"fsync:msg.sum:2:EIO", 1},
        {"write:3/msg.sum:1:ENOSPC,rename:ugroups.dat:1:EIO,close:m0.dat:3:5", 1},
        {"create:u_login.dat:1:ENOSPC", 1},
        {"", 1},
        {"fsync:msg.sum:2", 0},
        {"sync:msg.sum:1:EIO", 0},
        {"fsync::1:EIO", 0},
        {"fsync:msg.sum:0:EIO", 0},
        {"fsync:msg.sum:1:EWHAT", 0},
        {"fsync:msg.sum:1:EIO,close:x:1", 0},
        {"open:groups.dat:1:EMFILE,ftruncate:i_100.idx:2:EIO", 1},
        {"fsync:msg.sum:1x:EIO", 0},
        {"fsync:msg.sum:1:5x", 0},
        {"truncate:msg.sum:1:EIO", 0},
    };
    for (const Case& c : cases) {
        file_fault_clear();
        EXPECT_EQ(file_fault_parse(c.rules), c.ok) << c.rules;
        if (!c.ok) {
            EXPECT_EQ(file_fault(file_op::fsync, "/d/msg.sum"), 0) << c.rules; // nothing was added
        }
    }
}

// An open fails only for a file that is there, and once; a failed ftruncate
// leaves the file as long as it was.
TEST_F(FailureHook, AnOpenOfAFileThereAndAnFtruncateFailOnce) {
    const std::string there = p("groups.dat"), other = p("new/groups.dat");
    ASSERT_TRUE(ktest::write_file(there, "0123456789"));
    lib_mkdir(other.c_str());
    file_fault_add(file_op::open, "groups.dat", 1, EMFILE);
    FILE* made = my_fopen(other.c_str(), "wb"); // a new file: no open of one there
    ASSERT_NE(made, nullptr);
    my_fclose(&made);
    errno = 0;
    EXPECT_EQ(my_fopen(there.c_str(), "r+b"), nullptr);
    EXPECT_EQ(errno, EMFILE);
    FILE* f = my_fopen(there.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    file_fault_add(file_op::ftruncate, "groups.dat", 1, EIO);
    errno = 0;
    EXPECT_EQ(my_ftruncate(f, 4), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(lib_file_size(there.c_str()), 10);
    EXPECT_EQ(my_ftruncate(f, 4), 0);
    EXPECT_EQ(lib_file_size(there.c_str()), 4);
    my_fclose(&f);
}

TEST_F(FailureHook, EachOperationOfAReplacedFileFailsOnceAndKeepsTheOldFile) {
    std::string path = p("users/u0/3/msg.sum");
    std::string out;
    for (file_op op : {file_op::write, file_op::fsync, file_op::rename, file_op::close, file_op::create}) {
        SCOPED_TRACE(static_cast<int>(op));
        file_fault_clear();
        lib_mkdir(path.c_str());
        ASSERT_EQ(lib_file_write(path.c_str(), "old", 3), 1);
        file_fault_add(op, "3/msg.sum", 1, EIO);
        int wrote = 1;
        out += captured([&] { wrote = lib_file_write(path.c_str(), "new content", 11); });
        EXPECT_EQ(wrote, 0);
        EXPECT_EQ(ktest::read_file(path), "old");
        EXPECT_EQ(folder_names(p("users/u0/3")), std::vector<std::string>{"msg.sum"});
        EXPECT_EQ(lib_file_write(path.c_str(), "new content", 11), 1); // fired once
        EXPECT_EQ(ktest::read_file(path), "new content");
    }
    EXPECT_TRUE(has(out, "Injected fsync failure (Input/output error) on {" + path + "}")) << out;
}

// Syncs of many streams at once, on helper threads: each stream gets its own
// result, a failure the hook injects into one leaves the others synced, and
// a batch after it works alike.
TEST_F(FailureHook, SyncsOfManyStreamsAtOnceEachGetTheirResult) {
    std::vector<FILE*> fs;
    ASSERT_NO_FATAL_FAILURE(written_streams("d", 12, fs));
    file_fault_add(file_op::fsync, "d/m5.dat", 1, EIO);
    for (int batch = 0; batch < 2; batch++) {
        SCOPED_TRACE(batch);
        std::vector<int> results(fs.size(), 7), errs(fs.size(), 7);
        testing::internal::CaptureStdout();
        my_fdatasync_all(fs.data(), static_cast<int>(fs.size()), results.data(), errs.data());
        testing::internal::GetCapturedStdout();
        for (size_t i = 0; i < fs.size(); i++) {
            const bool fails = batch == 0 && i == 5;
            EXPECT_EQ(results[i], fails ? -1 : 0) << i;
            EXPECT_EQ(errs[i], fails ? EIO : 0) << i;
        }
    }
    for (FILE*& f : fs) my_fclose(&f);
}

// The same without waiting: the wake-up descriptor turns readable once the
// batch is done, a failure the hook injects is that stream's result alone,
// and one batch runs at a time.
TEST_F(FailureHook, SyncsStartedWithoutWaitingTellThroughTheWakeUpDescriptor) {
    std::vector<FILE*> fs;
    ASSERT_NO_FATAL_FAILURE(written_streams("w", 6, fs));
    std::vector<int> results(fs.size(), 7), errs(fs.size(), 7);
    EXPECT_EQ(my_fdatasync_collect(results.data(), errs.data(), 0), -1); // none started
    const int wake = my_fdatasync_wake_fd();
    ASSERT_GE(wake, 0);
    file_fault_add(file_op::fsync, "w/m2.dat", 1, EIO);
    for (int batch = 0; batch < 2; batch++) {
        SCOPED_TRACE(batch);
        testing::internal::CaptureStdout();
        ASSERT_EQ(my_fdatasync_start(fs.data(), static_cast<int>(fs.size())), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(my_fdatasync_start(fs.data(), 1), -1); // one batch at a time
        pollfd pf{wake, POLLIN, 0};
        ASSERT_EQ(poll(&pf, 1, 10000), 1);
        ASSERT_EQ(my_fdatasync_collect(results.data(), errs.data(), 0), 1);
        for (size_t i = 0; i < fs.size(); i++) {
            const bool fails = batch == 0 && i == 2;
            EXPECT_EQ(results[i], fails ? -1 : 0) << i;
            EXPECT_EQ(errs[i], fails ? EIO : 0) << i;
        }
        EXPECT_EQ(poll(&pf, 1, 0), 0); // read back to quiet
    }
    // Waiting for it, and a batch with nothing for the threads.
    ASSERT_EQ(my_fdatasync_start(fs.data(), 3), 0);
    EXPECT_EQ(my_fdatasync_collect(results.data(), errs.data(), 1), 1);
    EXPECT_EQ(results[0] | results[1] | results[2], 0);
    ASSERT_EQ(my_fdatasync_start(fs.data(), 0), 0);
    EXPECT_EQ(my_fdatasync_collect(results.data(), errs.data(), 1), 1);
    for (FILE*& f : fs) my_fclose(&f);
}

// Batches one right after another, of every size up to past the helpers'
// number, waited for and in several slots at once: every item gets its own
// answer, none is lost and none is answered twice, which would end its batch
// before another item's answer. A pipe answers a sync with EINVAL at once, so
// that the helpers race one another, not the disk.
TEST(SyncHelpers, BatchesRightAfterOneAnotherGiveEveryItemItsOwnAnswer) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE* w = fdopen(ends[1], "w");
    ASSERT_NE(w, nullptr);
    const int most = 100;
    const std::vector<FILE*> fs(most, w);
    std::mt19937 rng(20270103);
    auto size = [&] { return 2 + static_cast<int>(rng() % (most - 1)); };
    auto first_unanswered = [](const std::vector<int>& results, const std::vector<int>& errs, int n) {
        for (int i = 0; i < n; i++)
            if (results[static_cast<size_t>(i)] != -1 || errs[static_cast<size_t>(i)] != EINVAL) return i;
        return -1;
    };
    for (int round = 0; round < 2000; round++) {
        SCOPED_TRACE(round);
        if (round % 2 == 0) {
            const int n = size();
            std::vector<int> results(most, 7), errs(most, 7);
            my_fdatasync_all(fs.data(), n, results.data(), errs.data());
            ASSERT_EQ(first_unanswered(results, errs, n), -1) << n;
            continue;
        }
        // Three slots in flight at once, collected in turn.
        const int slots = 3;
        std::vector<int> sizes;
        for (int k = 0; k < slots; k++) {
            sizes.push_back(size());
            ASSERT_EQ(my_fdatasync_start_in(k, fs.data(), sizes.back(), nullptr, 0), 0);
        }
        for (int k = 0; k < slots; k++) {
            std::vector<int> results(most, 7), errs(most, 7);
            ASSERT_EQ(my_fdatasync_collect_in(k, results.data(), errs.data(), 1), 1);
            ASSERT_EQ(first_unanswered(results, errs, sizes[static_cast<size_t>(k)]), -1) << k;
        }
    }
    fclose(w);
    close(ends[0]);
    my_fdatasync_unpoke();
}

TEST_F(FailureHook, CountsOnlyMatchingOperationsOfFilesEndingInTheName) {
    std::string a = p("a/x.dat"), b = p("b/x.dat"), c = p("ax.dat");
    for (const std::string& path : {a, b, c}) lib_mkdir(path.c_str());
    file_fault_add(file_op::fsync, "a/x.dat", 2, ENOSPC);
    auto synced = [](const std::string& path) {
        FILE* f = my_fopen(path.c_str(), "wb");
        my_fwrite("z", 1, 1, f);
        errno = 0;
        int r = my_fsync(f);
        int err = errno;
        my_fclose(&f);
        return r == 0 ? 0 : err;
    };
    std::vector<int> got;
    std::string out = captured([&] {
        for (const std::string& path : {a, b, c, b, a, a}) got.push_back(synced(path));
    });
    EXPECT_EQ(got, (std::vector<int>{0, 0, 0, 0, ENOSPC, 0}));
    EXPECT_TRUE(has(out, "Injected fsync failure")) << out;
}

// A folder's sync fails as an fsync of the folder's path, once, and touches
// the rules of the files in it no more than they touch it.
TEST_F(FailureHook, AFolderSyncFailsAsAnFsyncOfItsPath) {
    const std::string d = p("users");
    lib_mkdir((d + "/x").c_str());
    file_fault_add(file_op::fsync, "users/x", 1, EIO);
    file_fault_add(file_op::fsync, "users", 2, EIO);
    std::vector<int> got;
    const std::string out = captured([&] {
        for (int i = 0; i < 3; i++) {
            errno = 0;
            got.push_back(my_sync_dir(d.c_str()) == 0 ? 0 : errno);
        }
    });
    EXPECT_EQ(got, (std::vector<int>{0, EIO, 0}));
    EXPECT_TRUE(has(out, "Injected fsync failure (Input/output error) on {" + d + "}")) << out;
    int left = 0;
    captured([&] { left = file_fault(file_op::fsync, (d + "/x").c_str()); });
    EXPECT_EQ(left, EIO); // still set
}

TEST_F(FailureHook, AFailedWriteStoresHalfAndAFailedCloseStillCloses) {
    std::string path = p("m0.dat");
    int before = mem_open_count();
    file_fault_add(file_op::write, "m0.dat", 2, ENOSPC);
    file_fault_add(file_op::close, "m0.dat", 1, EIO);
    FILE* f = my_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    size_t first = 0, second = 0;
    int write_err = 0, closed = 0, close_err = 0;
    captured([&] {
        first = my_fwrite("head|", 1, 5, f);
        second = my_fwrite("12345678", 1, 8, f);
        write_err = errno;
        closed = my_fclose(&f);
        close_err = errno;
    });
    EXPECT_EQ(first, 5u);
    EXPECT_EQ(second, 4u);
    EXPECT_EQ(write_err, ENOSPC);
    EXPECT_EQ(closed, EOF);
    EXPECT_EQ(close_err, EIO);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(mem_open_count(), before);
    EXPECT_EQ(ktest::read_file(path), "head|1234");
    f = my_fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(my_fclose(&f), 0); // both rules are spent
}
