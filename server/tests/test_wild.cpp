#include "wild.h"

#include "dmalloc.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

TEST(Wild, MatchTable) {
    struct {
        const char* pattern;
        const char* text;
        int match;
    } cases[] = {
        {"*.htm", "index.htm", 1},
        {"*.htm", "index.html", 0},
        {"a?c", "abc", 1},
        {"a?c", "ac", 0},
        {"[a-c]x", "bx", 1},
        {"[^a-c]x", "bx", 0},
        {"[^a-c]x", "dx", 1},
        {"[!a-c]x", "!x", 1}, // only '^' negates
        {"[!a-c]x", "dx", 0},
        {"[]a]", "]", 1},
        {"[-a]", "-", 1},
        {"[a-]", "-", 1},
        {"[a-]", "b", 0},
        {"\\*", "*", 1},
        {"\\*", "a", 0},
        {"abc*", "ab", 0},
        {"abc*", "abc", 1},
        {"a**b", "axxb", 1},
        {"*", "", 1},
        {"", "", 1},
        {"", "a", 0},
        {"*b*c", "abxc", 1},
        {"*b*c", "abxd", 0},
        {"ABC", "abc", 0},
        {"[a", "a", 0},  // unclosed set: no match, no read past the pattern
        {"a\\", "a", 0}, // trailing escape quotes nothing
        {"a\\", "a\\", 0},
        {"10.0.*", "10.0.0.1", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(match_wild(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(Wild, DomatchAbandonsWhenTextRunsOut) {
    EXPECT_EQ(domatch("ab", "abc*"), -1);
    EXPECT_EQ(domatch("ab", "abc"), -1);
    EXPECT_EQ(domatch("abd", "abc"), 0);
    EXPECT_EQ(domatch("axyz", "a*q"), -1);
    EXPECT_EQ(domatch("", "*"), 1);
}

namespace {
std::vector<std::string> names_of(char** names, int n) {
    std::vector<std::string> v(names, names + n);
    std::sort(v.begin(), v.end());
    return v;
}
} // namespace

TEST(Wild, ScanFolderWithPrefixSizesAndLimit) {
    ktest::TempDir d;
    ktest::write_file(d.file("a.htm"), "12345");
    ktest::write_file(d.file("b.htm"), "123");
    ktest::write_file(d.file("c.html"), "1");
    mkdir(d.file("sub.htm").c_str(), 0700);
    char* names[10] = {};
    int64_t total = -1;
    int n = wild_find((d.path() + "/*.htm").c_str(), names, 10, &total);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(names_of(names, n),
              (std::vector<std::string>{d.file("a.htm"), d.file("b.htm"), d.file("sub.htm")}));
    EXPECT_EQ(total, 8);
    wild_free(names, n);
    EXPECT_EQ(names[0], nullptr);

    n = wild_find_dir((d.path() + "/*").c_str(), names, 10);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(std::string(names[0]), d.file("sub.htm"));
    wild_free(names, n);

    for (int i = 0; i < 5; i++) ktest::write_file(d.file("m" + std::to_string(i)), "");
    n = wild_find((d.path() + "/m*").c_str(), names, 2, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(names[2], nullptr);
    wild_free(names, n);
    EXPECT_EQ(wild_find((d.path() + "/m*").c_str(), names, 0, nullptr), 0);
}

TEST(Wild, ScanWithoutFolderReadsCurrentFolder) {
    ktest::TempDir d;
    ktest::write_file(d.file("only.txt"), "x");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    char* names[4] = {};
    int n = wild_find("*.txt", names, 4, nullptr);
    ASSERT_EQ(chdir(old), 0);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(names[0], "only.txt");
    wild_free(names, n);
}

TEST(Wild, UnreadableFolderGivesNothing) {
    ktest::TempDir d;
    char* names[4] = {};
    testing::internal::CaptureStderr();
    int n = wild_find((d.path() + "/missing/*").c_str(), names, 4, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(err.find("Could not read directory file"), std::string::npos) << "the debug log's, not the console's";
}
