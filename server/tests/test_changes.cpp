/*
 * Feeds a small history to the changes module and checks its two uses: texts for users, handed to
 * a callback, and the page and console lines that changes_do makes in tool mode. The fixture
 * points the path setting at a temporary folder, and put() writes changes.txt there before a test
 * asks for output. The tests of changes_do also enter that folder, because they look for
 * changes.htm in it afterwards.
 */
#include "changes.h"

#include "dfile.h"
#include "ini.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include "cwd_guard.h"
#include <string>
#include <vector>

namespace {

class Changes : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override { ini_set_by_name("path", dir.path().c_str()); }
    // The loaded history and the path setting outlast a test, so both are dropped here; otherwise
    // the next test could see this folder or its texts.
    void TearDown() override {
        changes_free();
        ini_reset_defaults();
    }
    void put(const std::string& text) { ktest::write_file(dir.file("changes.txt"), text); }
};

// File-wide because changes_lang_do takes a plain function, which has no argument to carry a
// target.
std::vector<std::string> collected;
void collect(const char* t) { collected.push_back(t); }

std::vector<std::string> user_texts() {
    collected.clear();
    changes_lang_do(collect);
    return collected;
}

// 2.6k and 2.6i are released, 2.6j is not. The entries include a line ending in \r\n, one without
// text, one for 2.6k placed after those of 2.6i, and a last line with too few fields.
const char* const history =
    "# comment line\n"
    "d 2.6k 10 May 2004\n"
    "x 2.6j 2 May 2004\n"
    "d 2.6i 20 Apr 2004\n"
    "2.6k s f Fixed a crash\n"
    "2.6k b n Kestrum now shows\r\n"
    "2.6k w F Client fix\n"
    "2.6j b n Between releases\n"
    "2.6i s n Old server change\n"
    "2.6i b n\n"
    "2.6k b n Back to k\n"
    "toofew blanks\n";

TEST_F(Changes, HelpTextsLeaveOutServerEntriesAndMarkTheProductName) {
    put(history);
    EXPECT_EQ(user_texts(), (std::vector<std::string>{"||program_name|| now shows", "Client fix", "Between releases",
                                                      "Back to k"}));
}

TEST_F(Changes, MissingFileGivesNothing) {
    EXPECT_TRUE(user_texts().empty());
    ktest::Cwd here(dir.path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(changes_do(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ktest::read_file(dir.file("changes.htm")), "");
}

TEST_F(Changes, ToolModeWritesOneSectionPerReleasedVersion) {
    put(history);
    ktest::Cwd here(dir.path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(changes_do(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // 2.6j is passed over as the predecessor because it was not released, so 2.6k counts from
    // 2.6i.
    EXPECT_NE(out.find("Do version 2.6k (10 May 2004) since ver 2.6i"), std::string::npos) << out;
    EXPECT_NE(out.find("Do version 2.6i (20 Apr 2004) since ver 2.0b"), std::string::npos) << out;
    std::string page = ktest::read_file(dir.file("changes.htm"));
    size_t k = page.find("<!-- Version 2.6k -->"), i = page.find("<!-- Version 2.6i -->");
    ASSERT_NE(k, std::string::npos);
    ASSERT_NE(i, std::string::npos);
    // The order must hold before the cut below: with k behind i, the length i - k would wrap
    // around.
    ASSERT_LT(k, i);
    std::string sk = page.substr(k, i - k), si = page.substr(i);
    struct row {
        const std::string* section;
        const char* text;
        bool present;
    } rows[] = {
        {&sk, "<li>Fixed a crash</li>", true},        // the tool keeps server fixes
        {&sk, "<li>Kestrum now shows</li>", true},    // and the product name as written
        {&sk, "<li>Between releases</li>", true},     // an unreleased version between
        {&sk, "<li>Old server change</li>", false},
        {&si, "<li>Old server change</li>", true},
        {&si, "<li>Between releases</li>", false},
        {&sk, "<b>2.6k<br>10 May 2004</b>", true},
        {&sk, "Server / Web Browser:<br><ul>\n<li>Fixed a crash</li>\n</ul>\n", true},
        {&sk, "Windows Client Only:<br><ul>\n<li>Client fix</li>\n</ul>\n", true},
        {&sk, "Windows Client & Web Browser:<br><ul>\n<li>Kestrum now shows</li>\n<li>Between releases</li>\n"
              "<li>Back to k</li>\n</ul>\n",
         true},
        {&si, "Windows Client", false}, // no client entries with text
        {&si, "<!-- End of Version 2.6i -->", true},
    };
    for (const row& r : rows) EXPECT_EQ(r.section->find(r.text) != std::string::npos, r.present) << r.text;
}

TEST_F(Changes, DateStringHasDayMonthAndYear) {
    char bf[100];
    struct tm tm = {};
    tm.tm_mday = 7;
    tm.tm_mon = 2;
    // tm_year counts from 1900 and tm_mon from 0, so 104 and 2 give March 2004.
    tm.tm_year = 104;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    EXPECT_STREQ(lib_date_string2(bf, mktime(&tm)), "7 March 2004");
}

} // namespace
