// Temporary ring, formatting, positions, the splitting rules and the small
// file helpers.
#include "core/text.h"
#include "lang_table.h"

#include "core/main_calls.h"

#include "testsupport.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using cl::StringArray;

TEST(TempRing, TheSixthTextOverwritesTheFirst) {
    char* first = cl::stringf("first %d", 1);
    char* seen[4];
    for (int i = 0; i < 4; i++) seen[i] = cl::stringf("next %d", i);
    for (char* p : seen) EXPECT_NE(p, first);
    EXPECT_STREQ(first, "first 1"); // four further buffers later, still whole
    char* sixth = cl::stringf("sixth");
    EXPECT_EQ(sixth, first);
    EXPECT_STREQ(first, "sixth");
}

TEST(TempRing, LongTextsAreCutAt4999) {
    std::string big(6000, 'x');
    EXPECT_EQ(std::string(cl::stringf("%s", big.c_str())).size(), 4999u);
    EXPECT_EQ(cl::AnsiStringf("%s!", big.c_str()).size(), 4999u);
    EXPECT_EQ(cl::AnsiStringf("%d-%s", 7, "x"), "7-x");
}

TEST(TrustedFormat, ATranslationMustKeepTheConversions) {
    struct Row {
        const char* english;
        const char* translated;
        bool trusted;
    } rows[] = {
        {"%d minutes", "%d Minuten", true},
        {"%d minutes", "%s %d Minuten", false}, // an extra %s
        {"%d minutes", "Minuten", false},       // one missing
        {"%d minutes", "%n%d", false},
        {"%d minutes", "%d%n", false},
        {"%s and %d", "%-10s und %5d", true}, // flags and widths take nothing
        {"%s and %d", "%d und %s", false},
        {"%d", "%ld", false},
        {"%d", "%*d", false},
        {"%d", "%1$d", false},
        {"%d", "%d %", false},
        {"100%% %d", "%d zu 100%%", true},
        {"%s", "%5.2s", true},
        {"no conversions", "keine", true},
        {"no conversions", "keine %s", false},
    };
    for (const Row& r : rows) {
        const char* use = cl::TrustedFormat(r.english, r.translated);
        EXPECT_EQ(use, r.trusted ? r.translated : r.english) << r.english << " / " << r.translated;
    }
    EXPECT_STREQ(cl::TrustedFormat("%d", nullptr), "%d");
}

TEST(LangAnsiStringf, UntranslatedUsesTheEnglish) {
    EXPECT_EQ(cl::LangAnsiStringf("%d minutes", 90), "90 minutes");
}

TEST(LangAnsiStringf, OnlyAFittingTranslationServes) {
    struct Row {
        const char* translation;
        const char* text;
    } rows[] = {
        {"%d Minuten", "90 Minuten"},
        {"%s %d Minuten", "90 minutes"}, // an extra %s would read a string from an int
        {"%d Minuten%n", "90 minutes"},
        {"Minuten", "90 minutes"},
    };
    for (const Row& r : rows) {
        cl::LoadTranslations({{"%d minutes", r.translation}});
        EXPECT_EQ(cl::LangAnsiStringf("%d minutes", 90), r.text) << r.translation;
    }
    cl::LoadTranslations({});
}

TEST(Positions, Table) {
    EXPECT_EQ(cl::AnsiStringCharPos("abc:d", ':'), 4);
    EXPECT_EQ(cl::AnsiStringCharPos("abc", ':'), 0);
    EXPECT_EQ(cl::FirstPos("a;b,c", ",;"), 2);
    EXPECT_EQ(cl::FirstPos("abc", ",;"), 0);
    EXPECT_EQ(cl::FirstPos("", ",;"), 0);
    EXPECT_EQ(cl::FirstPos(",abc", ",;"), 1);
    EXPECT_EQ(cl::NextBreakPos("ab  cd", " "), 5);
    EXPECT_EQ(cl::NextBreakPos("abcd", " "), 0);
    EXPECT_EQ(cl::NextBreakPos("ab  ", " "), 0);
    EXPECT_EQ(cl::NextBreakPos(" ab", " "), 2);
}

TEST(Tokenize, Tables) {
    struct Row {
        int kind; // 0 lines, 1 Tokenize with ",; ", 2 spaces with " \t"
        std::string in;
        StringArray out;
    } rows[] = {
        {0, "one\r\ntwo\r\n", {"one", "two"}},
        {0, "one\r\n\r\nthree", {"one", "", "three"}},
        {0, "\nx", {"", "x"}},
        {0, "", {}},
        {0, "a\r\r\nb", {"a\r", "b"}}, // one trailing CR only
        {1, ",;, ", {}},
        {1, " a,,b ;c; ", {"a", "b", "c"}},
        {1, "solo", {"solo"}},
        {2, "nobreaks", {"nobreaks"}},
        {2, "the cat  sat", {"the ", "cat  ", "sat"}},
        {2, "  lead", {"  ", "lead"}},
        {2, "end  ", {"end  "}},
    };
    for (const Row& r : rows) {
        StringArray out{"stale"};
        if (r.kind == 0)
            cl::TokenizeLines(r.in, out);
        else if (r.kind == 1)
            cl::Tokenize(r.in, ",; ", out);
        else
            cl::TokenizeWithSpaces(r.in, " \t", out);
        EXPECT_EQ(out, r.out) << r.kind << " [" << r.in << "]";
    }
}

TEST(Tokenize2, SeparatorAndTrailingCharacter) {
    StringArray out;
    cl::Tokenize2("a.|b|.|c", '|', '.', out);
    EXPECT_EQ(out, (StringArray{"a", "b", "", "c"}));
    cl::Tokenize2("|a||", '|', '.', out);
    EXPECT_EQ(out, (StringArray{"", "a", ""}));
}

TEST(PhraseTokenize, Table) {
    struct Row {
        std::string in;
        StringArray out;
    } rows[] = {
        {"red \"big cat\" dog", {"red", "big cat", "dog"}},
        {"a \"\" b", {"a", "b"}},             // empty quotes give no term
        {"glued\"phrase here\" x", {"phrase here", "x"}}, // the part before the quote is lost
        {"tail \"open phrase", {"tail", "open phrase"}},
        {"  \t\r\n  ", {}},
        {"one", {"one"}},
    };
    for (const Row& r : rows) {
        StringArray out;
        cl::PhraseTokenize(r.in, out);
        EXPECT_EQ(out, r.out) << r.in;
    }
    // At most 997 characters of the text are looked at.
    StringArray out;
    cl::PhraseTokenize(std::string(996, 'a') + " bc", out);
    EXPECT_EQ(out, (StringArray{std::string(996, 'a')}));
}

TEST(WordSplit, KeepEmptyAndMaximum) {
    char bf[100];
    char* words[10];
    int n = cl::lib_word_split_with_phrases(bf, sizeof bf, "a \"\" b", words, 10, true);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(words[1], "");
    n = cl::lib_word_split_with_phrases(bf, sizeof bf, "a b c d", words, 2, false);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b");
    // Size 6 keeps four characters.
    n = cl::lib_word_split_with_phrases(bf, 6, "abcdefgh", words, 10, false);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(words[0], "abcd");
}

TEST(SearchSplit, WholeOrTerms) {
    EXPECT_EQ(cl::SearchSplit("a \"b c\"", true), (StringArray{"a \"b c\""}));
    EXPECT_EQ(cl::SearchSplit("a \"b c\"", false), (StringArray{"a", "b c"}));
}

TEST(Pair, NameAndValue) {
    EXPECT_EQ(cl::PairName("host:8132:x"), "host");
    EXPECT_EQ(cl::PairValue("host:8132:x"), "8132:x");
    EXPECT_EQ(cl::PairName("plain"), "plain");
    EXPECT_EQ(cl::PairValue("plain"), "");
}

TEST(TitleWith, NoBareDashWithoutATail) {
    EXPECT_EQ(cl::TitleWith("Discussion", "Garden Club"), "Discussion - Garden Club");
    EXPECT_EQ(cl::TitleWith("Discussion", ""), "Discussion");
    EXPECT_EQ(cl::TitleWith("", "Bob"), " - Bob") << "a suffix keeps its dash";
}

TEST(ErrorMessage, SystemTextsOnly) {
    EXPECT_FALSE(cl::ErrorMessage(ENOENT).empty());
    EXPECT_EQ(cl::ErrorMessage(99999), "");
    errno = EACCES;
    EXPECT_EQ(cl::LastError(), cl::ErrorMessage(EACCES));
}

TEST(ApplicationTitle, HandlerSeesTheTitle) {
    static std::string shown;
    cl::SetApplicationTitleHandler([](const std::string& t) { shown = t; });
    cl::SetApplicationTitle("Kestrum - ann");
    cl::SetApplicationTitleHandler(nullptr);
    EXPECT_EQ(shown, "Kestrum - ann");
    EXPECT_EQ(cl::ApplicationTitle(), "Kestrum - ann");
}

TEST(FileHelpers, CopyAndTouch) {
    ktest::TempDir dir;
    std::string data;
    for (int i = 0; i < 12000; i++) data += static_cast<char>(i * 7);
    ASSERT_TRUE(ktest::write_file(dir.file("src"), data));
    EXPECT_EQ(cl::lib_file_copy(dir.file("src"), dir.file("dst")), 1);
    EXPECT_EQ(ktest::read_file(dir.file("dst")), data);
    EXPECT_EQ(cl::lib_file_copy(dir.file("missing"), dir.file("dst2")), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("dst2")));
    EXPECT_EQ(cl::lib_file_copy(dir.file("src"), dir.file("no/such/dst")), 0);
    // A folder as the source cannot be read: no half copy stays behind.
    EXPECT_EQ(cl::lib_file_copy(dir.path(), dir.file("dst3")), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("dst3")));

    EXPECT_EQ(cl::lib_touch_file(dir.file("dst")), 1);
    EXPECT_EQ(ktest::read_file(dir.file("dst")), "x");
    EXPECT_EQ(cl::lib_touch_file(dir.file("no/such/file")), 0);
}

} // namespace
