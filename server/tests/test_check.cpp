// Change check: the line comparison and its report lines, reading files as
// lines, the folder report, and the -changes tool mode.
#include "check.h"
#include "emsg.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

using lines = std::vector<std::string>;

// The comparison of two line lists: its count, and its report as one text.
int compare(const lines& a, const lines& b, int look, int match, std::string* report) {
    // The pointers borrow the text of a and b, which outlive the call, so nothing is copied or
    // freed here.
    std::vector<const char*> pa, pb;
    for (const auto& s : a) pa.push_back(s.c_str());
    for (const auto& s : b) pb.push_back(s.c_str());
    // Report lines gather in a store shared by all callers. It is emptied before the comparison so
    // that old lines don't mix in, and again after copying so that none are left for the next
    // test.
    check_msg_free();
    int n = check_file_changes(pa.data(), pb.data(), static_cast<int>(a.size()), static_cast<int>(b.size()),
                               look, match);
    report->clear();
    for (int k = 0; k < check_msg_count(); k++) *report += check_msg_line(k);
    check_msg_free();
    return n;
}

// The text with line 2 (the "Generated at" line) taken out.
std::string without_generated_line(const std::string& text) {
    // Keeps the first line with its line end and continues behind the second one. The text needs
    // two line ends: without the second, b + 1 wraps to 0 and the whole text is added again.
    size_t a = text.find('\n');
    size_t b = text.find('\n', a + 1);
    return text.substr(0, a + 1) + text.substr(b + 1);
}

// args is taken by value because the tool mode wants writable char pointers; they point into these
// copies, which live until the call is over. The list starts with the old folder: neither the
// program name nor the -changes word is in it.
int run_mode(std::vector<std::string> args, std::string* out, std::string* err) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = check_changes_mode(static_cast<int>(argv.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    // Puts the install setting of the messages back to 0, so that a run of the tool mode can't
    // leave it changed for later tests.
    imsg_set_install(0);
    return code;
}

} // namespace

TEST(CheckLines, BlocksAreFoundAndReported) {
    struct {
        const char* what;
        lines a, b;
        int look, match;
        int count;
        std::string report;
    } cases[] = {
        {"same", {"1", "2", "3"}, {"1", "2", "3"}, 0, 0, 0, ""},
        {"one line changed in the middle", {"1", "2", "3", "4", "5"}, {"1", "X", "3", "4", "5"}, 0, 0, 1,
         "Was 2:2\nNow 2:X\n\n"},
        {"three lines replaced by two", {"a", "b", "c", "d", "e", "f", "g"}, {"a", "X", "Y", "e", "f", "g"}, 0, 0, 3,
         "Lines 2 to 4 replaced with lines 2 to 3\nWas 2:b\nWas 3:c\nWas 4:d\n\nNow 2:X\nNow 3:Y\n\n"},
        {"inserted", {"1", "2", "3", "4"}, {"1", "N", "2", "3", "4"}, 0, 0, 1, "Added 2:N\n\n"},
        {"removed", {"1", "X", "2", "3", "4"}, {"1", "2", "3", "4"}, 0, 0, 1, "Removed 2:X\n\n"},
        {"appended", {"1", "2"}, {"1", "2", "3", "4"}, 0, 0, 2, "Appended 3:3\nAppended 4:4\n\n"},
        {"cut at the end", {"1", "2", "3"}, {"1"}, 0, 0, 2, "Removed 2:2\nRemoved 3:3\n\n"},
        {"new file empty", {"x"}, {}, 0, 0, 1, "Removed 1:x\n\n"},
        {"one equal line between two blocks does not resynchronise",
         {"1", "A", "s", "B", "5", "6", "7"}, {"1", "a", "s", "b", "5", "6", "7"}, 0, 2, 3,
         "Lines 2 to 4 replaced with lines 2 to 4\nWas 2:A\nWas 3:s\nWas 4:B\n\nNow 2:a\nNow 3:s\nNow 4:b\n\n"},
        {"match length 1 splits them", {"1", "A", "s", "B", "5", "6", "7"}, {"1", "a", "s", "b", "5", "6", "7"}, 0, 1,
         2, "Was 2:A\nNow 2:a\n\nWas 4:B\nNow 4:b\n\n"},
        {"block within the look-ahead", {"1", "2", "3", "4", "5", "6", "7", "8"},
         {"1", "w", "x", "y", "z", "6", "7", "8"}, 0, 0, 4,
         "Lines 2 to 5 replaced with lines 2 to 5\nWas 2:2\nWas 3:3\nWas 4:4\nWas 5:5\n\n"
         "Now 2:w\nNow 3:x\nNow 4:y\nNow 5:z\n\n"},
        {"block beyond the look-ahead runs to the end", {"1", "2", "3", "4", "5", "6", "7", "8"},
         {"1", "w", "x", "y", "z", "6", "7", "8"}, 3, 0, 7,
         "Lines 2 to 8 replaced with lines 2 to 8\nWas 2:2\nWas 3:3\nWas 4:4\nWas 5:5\nWas 6:6\nWas 7:7\nWas 8:8\n\n"
         "Now 2:w\nNow 3:x\nNow 4:y\nNow 5:z\nNow 6:6\nNow 7:7\nNow 8:8\n\n"},
    };
    for (const auto& c : cases) {
        std::string report;
        EXPECT_EQ(compare(c.a, c.b, c.look, c.match, &report), c.count) << c.what;
        EXPECT_EQ(report, c.report) << c.what;
    }
}

// The store holds CHECK_MAX_LINES lines. Five more are compared, and the returned count must still
// include them although their text is dropped.
TEST(CheckLines, ReportLinesAreBoundedButTheCountStaysRight) {
    lines none, many(CHECK_MAX_LINES + 5, "x");
    std::vector<const char*> p;
    for (const auto& s : many) p.push_back(s.c_str());
    check_msg_free();
    // The old side is a null pointer with a count of 0, so every line of the new side is an added
    // one.
    EXPECT_EQ(check_file_changes(nullptr, p.data(), 0, static_cast<int>(p.size()), 0, 0), CHECK_MAX_LINES + 5);
    EXPECT_EQ(check_msg_count(), CHECK_MAX_LINES);
    // A full store refuses a line with 0; once emptied it takes lines again and answers 1.
    EXPECT_EQ(check_msg("dropped"), 0);
    check_msg_free();
    EXPECT_EQ(check_msg_count(), 0);
    EXPECT_EQ(check_msg("%s", std::string(6000, 'y').c_str()), 1);
    // A single line is bounded too: of 6000 characters 4996 are kept.
    EXPECT_EQ(std::string(check_msg_line(0)).size(), 4996u);
    check_msg_free();
}

TEST(CheckLines, FilesAreReadAsLinesCutAtLineEnds) {
    ktest::TempDir d;
    // A carriage return ends the text of a line wherever it stands, so "hidden" is lost. The 6000
    // x's don't fit one piece and come back as two entries, 4998 + 1002, which means that entry
    // numbers can run ahead of the file's line numbers. The last line needs no line end.
    ktest::write_file(d.file("f"), "a\r\nb\nc\rhidden\n" + std::string(6000, 'x') + "\nlast");
    char* got[10] = {};
    int n = lib_read_file_lines(d.file("f").c_str(), got, 10);
    lines expect = {"a", "b", "c", std::string(4998, 'x'), std::string(1002, 'x'), "last"};
    ASSERT_EQ(n, static_cast<int>(expect.size()));
    for (int k = 0; k < n; k++) EXPECT_EQ(got[k], expect[k]) << k;
    lib_free_file_lines(got, n);
    // Freeing also clears the slots, so the same array can be filled again below.
    EXPECT_EQ(got[0], nullptr);
    // The third argument bounds the slots that are filled; the rest of the file is left unread
    // without an error.
    EXPECT_EQ(lib_read_file_lines(d.file("f").c_str(), got, 2), 2);
    lib_free_file_lines(got, 2);
    EXPECT_EQ(lib_read_file_lines(d.file("missing").c_str(), got, 10), -1);

    // A trailing carriage return makes no difference; an unreadable side counts as unchanged.
    ktest::write_file(d.file("dos"), "1\r\n2\r\n3\r\n");
    ktest::write_file(d.file("unix"), "1\n2\n3\n");
    EXPECT_EQ(check_file_changes2(d.file("dos").c_str(), d.file("unix").c_str(), 0, 0), 0);
    // Here an unreadable file gives the same 0 as two equal files, unlike lib_read_file_lines,
    // which answers -1. A caller can't tell the two cases apart by the count.
    EXPECT_EQ(check_file_changes2(d.file("dos").c_str(), d.file("missing").c_str(), 0, 0), 0);
    check_msg_free();
}

class CheckDirs : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir(oldd().c_str(), 0700);
        mkdir(newd().c_str(), 0700);
    }
    std::string oldd() const { return d.file("old"); }
    std::string newd() const { return d.file("new"); }
    ktest::TempDir d;
};

TEST_F(CheckDirs, OneChangedLineGivesTheFullReport) {
    ktest::write_file(oldd() + "/a.htm", "one\ntwo\nthree\nfour\nfive\n");
    ktest::write_file(newd() + "/a.htm", "one\ntwo\nTHREE\nfour\nfive\n");
    std::string report = d.file("changes.txt");
    // The 1 means that the report was written. It is not the number of changes: the next test has
    // two and gets 1 as well.
    ASSERT_EQ(check_dir_changes(oldd().c_str(), newd().c_str(), report.c_str(), 0, 0, 0), 1);
    std::string text = ktest::read_file(report);
    // The time of the run can't be foreseen, so this line is checked by its beginning and then
    // taken out for the exact comparison.
    EXPECT_EQ(text.find("Changes between " + oldd() + "/* and " + newd() + "/*\nGenerated at "), 0u) << text;
    EXPECT_EQ(without_generated_line(text),
              "Changes between " + oldd() + "/* and " + newd() + "/*\n"
              "\n"
              "Summary Of Changes:\n\n"
              "1 Changes:[a.htm]\n"
              "Total: 1 changes over 1 files\n"
              "\nEnd Of Summary Of Changes\n\n\n"
              "The following contains a list of individual changes.\n"
              "Each line begins with the line number within the file.\n\n\n"
              "----------------------------------------\n"
              "------------  a.htm   -----------\n"
              "----------------------------------------\n"
              "1 Changes:\n\n"
              "Was 3:three\n"
              "Now 3:THREE\n"
              "\n"
              "----------------------------------------\n\n\n");
    // No temporary file may be left beside the finished report.
    EXPECT_FALSE(ktest::file_exists(report + ".tmp"));
}

TEST_F(CheckDirs, FilesOnOneSideCountAndFoldersAndReportsTakeNoPart) {
    ktest::write_file(oldd() + "/same.htm", "x\n");
    ktest::write_file(newd() + "/same.htm", "x\n");
    ktest::write_file(oldd() + "/gone.htm", "x\n");
    ktest::write_file(newd() + "/fresh.htm", "x\n");
    // A folder on one side would show up as added if folders were compared like files.
    mkdir((newd() + "/only_new").c_str(), 0700);
    ktest::write_file(oldd() + "/changes.txt", "an older report\n");
    // The installer writes the report into the folder it compares.
    std::string report = newd() + "/changes.txt";
    // Both sides now hold a changes.txt with different text. If the report's name were not left
    // out, it would be listed as a changed file.
    ktest::write_file(report, "the previous report\n");
    ASSERT_EQ(check_dir_changes(oldd().c_str(), newd().c_str(), report.c_str(), 0, 0, 0), 1);
    std::string text = without_generated_line(ktest::read_file(report));
    // A file found on one side adds one change whatever its length, so gone.htm and fresh.htm make
    // 2 changes over 2 files. The equal file is named but not counted.
    EXPECT_EQ(text, "Changes between " + oldd() + "/* and " + newd() + "/*\n\n"
                    "Summary Of Changes:\n\n"
                    "Removed:[gone.htm]\n"
                    "Added:[fresh.htm]\n"
                    "Total: 2 changes over 2 files\n"
                    "No Changes:[same.htm]\n"
                    "\nEnd Of Summary Of Changes\n\n\n");

    // A wildcard path picks the entries itself.
    ASSERT_EQ(check_dir_changes((oldd() + "/same*").c_str(), (newd() + "/same*").c_str(), report.c_str(), 0, 0, 0), 1);
    // The pattern same* leaves out gone.htm and fresh.htm, so the total drops from 2 to 0.
    EXPECT_NE(ktest::read_file(report).find("Total: 0 changes over 0 files\nNo Changes:[same.htm]\n"),
              std::string::npos);
}

TEST_F(CheckDirs, UnwritableReportFailsAndWritesNothing) {
    ktest::write_file(oldd() + "/a", "1\n");
    ktest::write_file(newd() + "/a", "2\n");
    // The parent folders don't exist, and the check must fail with 0 rather than create them.
    std::string report = d.file("no/folder/changes.txt");
    EXPECT_EQ(check_dir_changes(oldd().c_str(), newd().c_str(), report.c_str(), 0, 0, 0), 0);
    EXPECT_FALSE(ktest::file_exists(d.file("no")));
}

TEST_F(CheckDirs, ToolModeArgumentsAndExitCodes) {
    ktest::write_file(oldd() + "/a.htm", "1\n2\n3\n4\n");
    ktest::write_file(newd() + "/a.htm", "1\nX\n3\n4\n");
    std::string report = d.file("changes.txt"), out, err;

    // Without a report name the usage text is printed and the exit code is still 0; nothing is
    // compared or written.
    EXPECT_EQ(run_mode({oldd(), newd()}, &out, &err), 0);
    EXPECT_EQ(out.rfind("changes usage:\n -changes orignal_dir new_dir changes_file [match_lines [look_ahead]]\n", 0), 0u);
    EXPECT_NE(out.find("(default 200)\n"), std::string::npos);
    EXPECT_FALSE(ktest::file_exists(report));

    // The optional numbers come as match length and then look-ahead, the reverse of the order in
    // which check_file_changes takes them.
    EXPECT_EQ(run_mode({oldd(), newd(), report, "1", "50"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("Checking [a.htm]... 1 changes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Changes saved to " + report + "\n"), std::string::npos) << out;
    EXPECT_NE(ktest::read_file(report).find("Was 2:2\nNow 2:X\n"), std::string::npos);

    EXPECT_EQ(run_mode({d.file("nothere"), newd(), report}, &out, &err), 1);
    EXPECT_NE(err.find("kestrumsvr: -changes: there is no folder or file [" + d.file("nothere") + "]"), std::string::npos);
    // Exit codes run opposite to the function's result: where check_dir_changes returns 0 for a
    // report it can't write, the tool mode exits with 1.
    EXPECT_EQ(run_mode({oldd(), newd(), d.file("no/folder/c.txt")}, &out, &err), 1);
    EXPECT_NE(err.find("kestrumsvr: -changes: can't write the report"), std::string::npos) << err;
}
