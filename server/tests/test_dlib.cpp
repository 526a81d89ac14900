/*
 * Feeds the text helpers fixed inputs, mostly as tables, and compares the results with written-out
 * values. Splitters and trimmers change their text in place, so those tests hand over writable
 * arrays. Progress through a text is kept in two ways: line_split and line_next hold it between
 * calls, while get_line leaves it in an offset owned by the caller. The file readers run on files
 * in a temporary directory.
 */
#include "dlib.h"

#include "mfile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {
// Stops only at a null pointer, so the splitter must have closed the table before this is called.
std::vector<std::string> tokens_of(char** t) {
    std::vector<std::string> v;
    for (; *t; t++) v.emplace_back(*t);
    return v;
}
} // namespace

TEST(Tokens, SplitTable) {
    struct {
        const char* line;
        const char* seps;
        // Counts table slots including the closing null: with 3, "a b c" yields a and b and the
        // third slot is the null; with 1 there is room for no token.
        int bound;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b c", " ", 3, {"a", "b"}},
        {"a b c", " ", 4, {"a", "b", "c"}},
        {"  a \t b  ", " \t", 10, {"a", "b"}},
        {"a||b", "|", 10, {"a", "b"}},
        {"", " ", 10, {}},
        {"a b", " ", 1, {}},
    };
    for (const auto& c : cases) {
        char line[100];
        strcpy(line, c.line);
        char* t[12];
        // The filler makes each slot non-null beforehand, so a null in t[n] can only have been
        // written by the splitter.
        memset(t, 0x55, sizeof t);
        int n = token_split(line, t, c.seps, c.bound);
        EXPECT_EQ(n, static_cast<int>(c.tokens.size())) << c.line;
        EXPECT_EQ(t[n], nullptr) << c.line;
        EXPECT_EQ(tokens_of(t), c.tokens) << c.line;
        // token_split2 takes a single separator character, so the row with blank and tab is left
        // out. The text is copied in again because the first call had the array to write in.
        if (strlen(c.seps) == 1) {
            strcpy(line, c.line);
            n = token_split2(line, t, c.seps[0], c.bound);
            EXPECT_EQ(tokens_of(t), c.tokens) << c.line;
        }
    }
}

TEST(Tokens, WordsAndValues) {
    EXPECT_STREQ(get_word("  ab\tcd", 1), "cd");
    EXPECT_STREQ(get_word("  ab\tcd", 0), "ab");
    EXPECT_STREQ(get_word("  ab\tcd", 2), "");
    EXPECT_STREQ(get_word("ab cd ", 2), "");
    EXPECT_EQ(strlen(get_word(std::string(700, 'w').c_str(), 0)), 499u);
    EXPECT_STREQ(lib_line_value("name  the value\r\n"), "the value");
    EXPECT_STREQ(lib_line_value("name"), "");
    EXPECT_STREQ(lib_first_pos_in("abc:def", ":;"), ":def");
    EXPECT_STREQ(lib_first_pos_in("abc", ":;"), "");
}

TEST(Tokens, LineSplitWalksLines) {
    char text[] = "first\r\r\nsecond\n\nfourth";
    std::vector<std::string> got;
    for (char* l = line_split(text); l; l = line_next()) got.emplace_back(l);
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "", "fourth"}));
    // A newline at the very end closes the line before it and starts no empty one, so the walk
    // ends after "a".
    char two[] = "a\n";
    EXPECT_STREQ(line_split(two), "a");
    EXPECT_EQ(line_next(), nullptr);
    EXPECT_EQ(line_split(nullptr), nullptr);
    EXPECT_EQ(line_next(), nullptr);
}

TEST(Tokens, IntegerLines) {
    int a = -1, b = -1, c = -1, d = -1, e = -1, f = -1;
    // Five numbers are enough for parse_line6: the sixth output is then set to 0, which the
    // earlier -1 in f makes visible.
    char l5[] = "1 2\t3 4 5";
    EXPECT_EQ(parse_line6(l5, &a, &b, &c, &d, &e, &f), 1);
    EXPECT_EQ(a + b + c + d + e, 15);
    EXPECT_EQ(f, 0);
    char l6[] = "1 2 3 4 5 6";
    EXPECT_EQ(parse_line6(l6, &a, &b, &c, &d, &e, &f), 1);
    EXPECT_EQ(f, 6);
    char l4[] = "1 2 3 4";
    EXPECT_EQ(parse_line6(l4, &a, &b, &c, &d, &e, &f), 0);
    // A refused line still stores the numbers it had: 7 and 8 land in a and b while c keeps its
    // -1. A caller can't count on its variables being unchanged after a 0.
    char short3[] = "7 8";
    a = b = c = -1;
    EXPECT_EQ(parse_line3(short3, &a, &b, &c), 0);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, -1);
    char l2[] = "-3 9";
    EXPECT_EQ(parse_line2(l2, &a, &b), 1);
    EXPECT_EQ(a, -3);
    char l44[] = "1 2 3 4";
    EXPECT_EQ(parse_line4(l44, &a, &b, &c, &d), 1);
    char l55[] = "1 2 3 4";
    EXPECT_EQ(parse_line5(l55, &a, &b, &c, &d, &e), 0);
}

TEST(Tokens, OkSplit) {
    char* text = nullptr;
    // The line end is cut from the text. A number with no text after it counts as unparsable, and
    // text then points at a fixed message, so it can be printed either way.
    char good[] = "250 all fine\r\n";
    EXPECT_EQ(ok_split(good, &text), 250);
    EXPECT_STREQ(text, "all fine");
    char bare[] = "250";
    EXPECT_EQ(ok_split(bare, &text), 0);
    EXPECT_STREQ(text, "Could not parse result");
    char empty[] = "";
    EXPECT_EQ(ok_split(empty, &text), 0);
    EXPECT_STREQ(text, "Could not parse result");
}

TEST(Compare, CaseBlindTable) {
    struct {
        const char *a, *b;
        int n, ncmp;
        bool cmp_zero;
    } cases[] = {
        {"From: x", "from:", 5, 0, false},
        {"abc", "ABC", 3, 0, true},
        {"ab", "abc", 3, -1, false},
        {"abd", "abc", 3, 1, false},
        {"abd", "abc", 2, 0, false},
        {"\xc9", "\xe9", 1, -1, false}, // only ASCII letters fold
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strncmpnc(c.a, c.b, c.n), c.ncmp) << c.a << "/" << c.b;
        EXPECT_EQ(strcmpnc(c.a, c.b) == 0, c.cmp_zero) << c.a << "/" << c.b;
    }
    EXPECT_LT(strcmpnc("ab", "AC"), 0);
    EXPECT_GT(strcmpnc("b", "A"), 0);

    const char* text = "Hello World";
    EXPECT_EQ(strstrnc(text, "WORLD"), text + 6);
    EXPECT_EQ(strstri(text, "o w"), text + 4);
    EXPECT_EQ(strstri(text, "xyz"), nullptr);
    EXPECT_EQ(strstri("", "a"), nullptr);
    // Unlike with strstr, an empty search string is not found.
    EXPECT_EQ(strstri(text, ""), nullptr);
    EXPECT_EQ(strstrnc(text, "nope"), nullptr);

    EXPECT_EQ(strnicmp2("Content-Type: x", "content-type:"), 0);
    EXPECT_EQ(lib_stri_begins_with("GET /", "get"), 1);
    EXPECT_EQ(lib_str_begins_with("GET /", "get"), 0);
    EXPECT_EQ(lib_str_begins_with("GET /", "GET"), 1);
    EXPECT_EQ(lib_str_begins_with_n("abcd", "abxx", 2), 1);
    EXPECT_EQ(lib_str_begins_with_n("abcd", "abxx", 3), 0);
    EXPECT_EQ(lib_starts_with("ab", "abc"), 0);
    EXPECT_EQ(lib_ends_with("index.htm", ".htm"), 1);
    EXPECT_EQ(lib_ends_with("htm", "x.htm"), 0);
    // The ending is overwritten in place, as many characters as the new one has: ".new" covers
    // ".tmp". A new ending longer than the text is refused.
    char name[] = "file.tmp";
    EXPECT_EQ(lib_replace_end_with(name, ".new"), 1);
    EXPECT_STREQ(name, "file.new");
    char tiny[] = "ab";
    EXPECT_EQ(lib_replace_end_with(tiny, "abc"), 0);
    EXPECT_EQ(equal("cmd", "cmd"), 1);
    EXPECT_EQ(equal("cmd", "Cmd"), 0);
}

TEST(Compare, MatchListLastEntryDecides) {
    struct {
        const char *list, *text;
        int result;
    } cases[] = {
        {"", "10.0.0.1", 0},
        {"10.0.*", "10.0.0.1", 1},
        {"10.0.*", "10.1.0.1", 0},
        {"*,!10.0.0.1", "10.0.0.1", 0},
        {"*,!10.0.0.1", "10.0.0.2", 1},
        {"!10.0.0.1,*", "10.0.0.1", 1},
        {"HOST.Example.*", "host.example.org", 1},
        {"a,", "a", 1},
        {",a", "a", 1},
        {"b,a,", "c", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lib_match(c.list, c.text), c.result) << c.list << " / " << c.text;
}

TEST(Compare, NumbersAndLists) {
    struct {
        const char* text;
        // lib_is_num gives the value, or -1 for text that is not all digits, except that an empty
        // string gives 0 although lib_is_number denies it.
        int is_number, num;
    } cases[] = {{"123", 1, 123}, {"12a", 0, -1}, {"", 0, 0}, {"-1", 0, -1}, {"007", 1, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(lib_is_number(c.text), c.is_number) << c.text;
        EXPECT_EQ(lib_is_num(c.text), c.num) << c.text;
    }
    int list[] = {4, 0, 9};
    EXPECT_EQ(lib_int_in_list(9, list, 3), 1);
    EXPECT_EQ(lib_int_in_list(9, list, 2), 0);
    // Zero is not reported as found although it stands in the list. It does not end the list
    // either, since the 9 behind it is found.
    EXPECT_EQ(lib_int_in_list(0, list, 3), 0);
}

TEST(Trim, TrailingCharsAndQuotes) {
    char a[] = "value \t\t";
    lib_remove_trailing_spaces(a);
    EXPECT_STREQ(a, "value");
    char b[] = "x;;,";
    lib_remove_trailing_chars(b, ";,");
    EXPECT_STREQ(b, "x");
    char c[] = ";;";
    lib_remove_trailing_chars(c, ";");
    EXPECT_STREQ(c, "");
    lib_remove_trailing_chars(nullptr, ";");
    EXPECT_STREQ(lib_remove_quotes("say \"hi\""), "say hi");
    EXPECT_EQ(strlen(lib_remove_quotes(std::string(6000, 'a').c_str())), 4990u);
}

TEST(LineReaders, GetLineEndings) {
    struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\r\ntwo", {"one", "two"}},
        {"abc", {"abc"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        int off = 0;
        char bf[100];
        std::vector<std::string> got;
        while (get_line(c.text, &off, bf, sizeof bf)) got.emplace_back(bf);
        EXPECT_EQ(got, c.lines) << c.text;
    }
    // A line longer than the buffer is cut, and the offset still passes it.
    int off = 0;
    char small[4];
    ASSERT_EQ(get_line("abcdefg\nxy", &off, small, sizeof small), 1);
    EXPECT_STREQ(small, "abc");
    ASSERT_EQ(get_line("abcdefg\nxy", &off, small, sizeof small), 1);
    EXPECT_STREQ(small, "xy");

    off = 0;
    char bf[100];
    const char* lf = "first\r\nsecond";
    // get_line_lf ends a line at \n only: the \r stays in, and "second", which has no \n, is not
    // handed out.
    ASSERT_EQ(get_line_lf(lf, &off, bf, sizeof bf), 1);
    EXPECT_STREQ(bf, "first\r");
    EXPECT_EQ(get_line_lf(lf, &off, bf, sizeof bf), 0);
}

TEST(LineReaders, FilesAndValueFind) {
    ktest::TempDir d;
    // A lone \r stays inside a line here, unlike with get_line, and a last line without \n is
    // still returned.
    ktest::write_file(d.file("f"), "one\r\n\ntwo\rx\nlast");
    MFILE* f = mem_fopen(d.file("f").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char bf[100];
    ASSERT_NE(fgets_line(bf, sizeof bf, f), nullptr);
    EXPECT_STREQ(bf, "one");
    EXPECT_STREQ(lib_next_line(f), "");
    EXPECT_STREQ(lib_next_line_bf(f, bf, sizeof bf), "two\rx");
    EXPECT_STREQ(lib_next_line(f), "last");
    EXPECT_EQ(lib_next_line(f), nullptr);
    mem_fclose(&f);

    ktest::write_file(d.file("v"),
                      "#Port 1\n"
                      "\n"
                      "other 5\n"
                      "PORT 8000\tcomment\n"
                      "port 9000\n"
                      "empty\n");
    // The first matching line wins, keys ignore case and the value stops at the tab. A line
    // starting with # is not found even when asked for by that name, and a missing key, value or
    // file gives "" as well.
    EXPECT_STREQ(lib_value_find(d.file("v").c_str(), "port"), "8000");
    EXPECT_STREQ(lib_value_find(d.file("v").c_str(), "#port"), "");
    EXPECT_STREQ(lib_value_find(d.file("v").c_str(), "empty"), "");
    EXPECT_STREQ(lib_value_find(d.file("v").c_str(), "absent"), "");
    EXPECT_STREQ(lib_value_find(d.file("none").c_str(), "port"), "");
}
