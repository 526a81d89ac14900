// The attachment list's rules: which names join, the "*" pattern's files
// (regular files only, at most 99), the size after a path and the tab
// caption's suffix.
#include "core/attachments_box.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace cl;

// The answer has separate flags: a name already listed gives ok true with append false, so ok
// alone does not mean the name should be added. The rows also pin the order of the checks: an
// empty name is settled before the full list, and the full list before the duplicate.
TEST(AttachmentsBox, ANameJoinsOnceUntilTheListIsFull) {
    ktest::TempDir dir;
    const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
    ASSERT_TRUE(ktest::write_file(a, "x"));
    ASSERT_TRUE(ktest::write_file(b, "y"));
    const std::vector<std::string> one{a};
    struct {
        std::vector<std::string> items;
        std::string name;
        int max;
        bool ok, append, clear;
        std::string message;
    } rows[] = {
        {{}, a, 10, true, true, true, ""},
        {one, a, 10, true, false, true, ""},  // already listed: silent
        {one, b, 1, false, false, false, "Maximum number of attachments is 1"},
        {one, a, 1, false, false, false, "Maximum number of attachments is 1"},  // full refuses a duplicate too
        {{}, dir.file("gone.txt"), 10, false, false, false, "Could not find attachment (" + dir.file("gone.txt") + ")"},
        {{}, dir.path(), 10, false, false, false, "Could not find attachment (" + dir.path() + ")"},
        {one, "", 1, true, false, false, ""},  // an empty name is ignored, even with the list full
    };
    for (const auto& r : rows) {
        // A folder and a missing file both fail with the same message, and a refusal leaves
        // clear_status false.
        attach_check c = AttachSingleCheck(r.items, r.name, r.max);
        EXPECT_EQ(c.ok, r.ok) << r.name;
        EXPECT_EQ(c.append, r.append) << r.name;
        EXPECT_EQ(c.clear_status, r.clear) << r.name;
        EXPECT_EQ(c.message, r.message) << r.name;
    }
}

TEST(AttachmentsBox, APatternTakesAtMost99RegularFilesInOrder) {
    ktest::TempDir dir;
    // The zero-padded number makes name order equal number order: the 99 files kept of 120 are
    // f000 to f098. Unpadded, f10 would sort before f2 and the last name would differ.
    for (int i = 0; i < 120; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        ASSERT_TRUE(ktest::write_file(dir.file(name), "z"));
    }
    ASSERT_EQ(::mkdir(dir.file("a.txt").c_str(), 0700), 0);  // a folder sorted first
    std::vector<std::string> files = AttachPatternFiles(dir.path() + "/*.txt");
    // The folder uses up none of the 99 places; if it did, only 98 files would come back.
    ASSERT_EQ(files.size(), 99u);
    EXPECT_EQ(files.front(), dir.file("f000.txt")) << "the folder is no file";
    EXPECT_EQ(files.back(), dir.file("f098.txt"));
    EXPECT_TRUE(AttachPatternFiles(dir.path() + "/*.doc").empty());
    EXPECT_TRUE(IsAttachPattern("C:\\docs\\*.txt"));
    EXPECT_FALSE(IsAttachPattern("report?.txt")) << "only a star marks a pattern";
}

TEST(AttachmentsBox, SizeSuffixOnlyForAFileWithBytes) {
    ktest::TempDir dir;
    ASSERT_TRUE(ktest::write_file(dir.file("ten"), "0123456789"));
    ASSERT_TRUE(ktest::write_file(dir.file("empty"), ""));
    EXPECT_EQ(AttachSizeSuffix(dir.file("ten")), "  (10 bytes)");
    EXPECT_EQ(AttachSizeSuffix(dir.file("empty")), "");
    // A missing file and an empty one give the same empty suffix, so the suffix cannot tell them
    // apart.
    EXPECT_EQ(AttachSizeSuffix(dir.file("gone")), "");
}

// Ten characters of a base name are kept: "report.doc" has exactly ten and stays whole, while
// "quarterly-summary.pdf" becomes "quarterly-" and three dots. The same dots also stand for
// further names. A typed path ending in a slash has no base name, so the first item is shown.
TEST(AttachmentsBox, CaptionSuffixNamesTheFirstAndCutsLongNames) {
    using V = std::vector<std::string>;
    struct {
        std::string typed;
        V items;
        std::string suffix;
    } rows[] = {
        {"", {}, ""},
        {"", {"/docs/report.doc"}, " - report.doc"},
        {"", {"/docs/report.doc", "/docs/b"}, " - report.doc..."},
        {"/docs/quarterly-summary.pdf", {}, " - quarterly-..."},
        {"/docs/new.txt", {"/docs/a"}, " - new.txt..."},  // the typed name shows none of the items
        {"/docs/", {"/docs/a"}, " - a"},
    };
    for (const auto& r : rows) EXPECT_EQ(AttachCaptionSuffix(r.typed, r.items), r.suffix) << r.typed;
}
