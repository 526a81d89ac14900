#include "cmd_help.h"

#include "cmd_admin.h"

#include "dfile.h"
#include "ini.h"
#include "lang.h"
#include "lib_file.h"
#include "testsupport.h"
#include "wild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class Help : public testing::Test {
protected:
    ktest::TempDir dir;
    std::string cache;
    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        cache = "help/cache/" + std::string(lang_current()) + "/" + lang_get_tpl_name();
        std::filesystem::create_directories(dir.file(cache));
    }
    void TearDown() override {
        cmd_help_free();
        ini_reset_defaults();
    }
    void page(const std::string& name, const std::string& text) { ktest::write_file(dir.file(cache + "/" + name), text); }
};

struct words_of {
    std::vector<std::string> w;
    std::vector<char*> p;
    std::vector<int> len;
    explicit words_of(std::vector<std::string> words) : w(std::move(words)) {
        for (std::string& s : w) {
            p.push_back(s.data());
            len.push_back(static_cast<int>(s.size()));
        }
    }
};

TEST_F(Help, HitsCountOutsideTagsOnlyAndIgnoreCase) {
    struct row {
        const char* text;
        std::vector<std::string> words;
        int hits;
    } rows[] = {
        {"<a title=\"help\">help</a>", {"help"}, 1},          // the attribute does not count
        {"helpful HELP Help", {"help"}, 3},                   // inside longer words too
        {"user name and password", {"user name", "password"}, 2},
        {"aaaa", {"aa"}, 2},                                  // goes on behind a match
        {"<b>x</b>x>x", {"x"}, 3},                            // a lone > ends no tag but is text
        {"no match here", {"zzz"}, 0},
        {"<unclosed help", {"help"}, 0},
    };
    for (const row& r : rows) {
        page("p.htm", r.text);
        words_of w(r.words);
        EXPECT_EQ(cmd_html_file_search(dir.file(cache + "/p.htm").c_str(), w.p.data(), w.len.data(),
                                       static_cast<int>(w.p.size())),
                  r.hits)
            << r.text;
    }
    words_of w({"x"});
    EXPECT_EQ(cmd_html_file_search(dir.file("missing.htm").c_str(), w.p.data(), w.len.data(), 1), 0);
}

TEST_F(Help, TitlesAndRanking) {
    page("three.htm", "<title>Three & <b></title> word word word");
    page("five.htm", "<title>Five</title> word word word word word");
    page("a4.htm", "<title>A</title> word word word word");
    page("b4.htm", "<title>B</title> word word word word");
    page("none.htm", "word");
    page("search.htm", "word word word word word word word word");
    page("other.htm", "nothing");
    EXPECT_STREQ(cmd_find_title(dir.file(cache + "/three.htm").c_str()), "Three & <b>");
    EXPECT_STREQ(cmd_find_title(dir.file(cache + "/none.htm").c_str()), "");

    cmd_help_search_words("WORD", "search=WORD&x=<\"a b\">");
    ASSERT_EQ(cmd_help_num_matches(), 5);
    EXPECT_STREQ(cmd_help_match_name(0), "Five");
    EXPECT_EQ(cmd_help_match_count(0), 5);
    // Of the two with 4 hits, the one the folder listing gives later comes first.
    char* names[99];
    int n = wild_find(dir.file(cache + "/*.htm").c_str(), names, 99, nullptr);
    int at_a = -1, at_b = -1;
    for (int i = 0; i < n; i++) {
        std::string b = lib_file_name(names[i]);
        if (b == "a4.htm") at_a = i;
        if (b == "b4.htm") at_b = i;
    }
    wild_free(names, n);
    EXPECT_STREQ(cmd_help_match_name(1), at_a > at_b ? "A" : "B");
    EXPECT_STREQ(cmd_help_match_name(2), at_a > at_b ? "B" : "A");
    EXPECT_STREQ(cmd_help_match_name(3), "Three & <b>");
    EXPECT_EQ(cmd_help_match_count(3), 3);
    EXPECT_STREQ(cmd_help_match_name(4), "");
    // The link repeats the search, encoded so that it stays one attribute value.
    EXPECT_STREQ(cmd_help_match_ref(0), "five.htm?search=WORD&x=%3C%22a%20b%22%3E");
}

TEST_F(Help, QuotedPhrasesAndAtMostTenWords) {
    page("p.htm", "<title>P</title> user name password w11");
    cmd_help_search_words("\"user name\" password", "");
    ASSERT_EQ(cmd_help_num_matches(), 1);
    EXPECT_EQ(cmd_help_match_count(0), 2);
    cmd_help_search_words("a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 w11", "");
    EXPECT_EQ(cmd_help_num_matches(), 0); // the eleventh word is not used
}

} // namespace
