// Word splitting, wrapping and the quote form of a reply.
#include "core/wrap.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace cl;

std::string Words(int n, const std::string& word = "abcd") {
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? " " : "") + word;
    return s;
}

TEST(WordSplit, RunsWithAndWithoutKeepingSeparators) {
    struct Case {
        std::string text;
        bool keep;
        int max, max_len;
        StringArray want;
    } cases[] = {
        {"a  b", false, 99, 99, {"a", "  ", "b"}},
        {"a  b", true, 99, 99, {"a  ", "b"}},
        {"  a b ", true, 99, 99, {"  ", "a ", "b "}},   // leading separators stand alone
        {"abcdefg h", true, 99, 3, {"abc", "def", "g ", "h"}},
        {"a b c d", false, 3, 99, {"a", " ", "b"}},     // the rest is dropped
        {"", true, 99, 99, {}},
    };
    for (const Case& c : cases) {
        StringArray out{"stale"};
        EXPECT_EQ(lib_word_split(c.text, " ", out, c.max, c.max_len, c.keep), static_cast<int>(c.want.size()))
            << c.text;
        EXPECT_EQ(out, c.want) << "[" << c.text << "] keep " << c.keep;
    }
    // Lines keep their line ends and the empty lines after them.
    StringArray lines;
    EXPECT_EQ(lib_word_split("one\r\n\r\ntwo\n", "\r\n", lines, 99, 99, true), 2);
    EXPECT_EQ(lines, (StringArray{"one\r\n\r\n", "two\n"}));
}

TEST(WordSplit, LineLengths) {
    EXPECT_EQ(lib_line_len(">> > abc\r\n", "> \t", 10), 3);
    EXPECT_EQ(lib_line_len(">>>> abc\r\n", "> \t", 2), 6);
    EXPECT_EQ(lib_line_len("\r\n", "> ", 10), 0);
    EXPECT_EQ(lib_max_line_len("ab\r\nabcde\nabc"), 5);
    EXPECT_EQ(lib_max_line_len(""), 0);
}

TEST(WordWrap, Vectors) {
    std::string line99 = Words(20);  // 99 characters
    ASSERT_EQ(line99.size(), 99u);
    std::string line90 = Words(18) + "ab";  // 91 - 1: 90 characters
    line90 = line90.substr(0, 90);
    std::string quoted = std::string(8, '>') + " " + "x" + std::string(84, 'y');  // 94, content 85
    std::string q_long = "> " + Words(25);  // content 124: re-flowed, no quote mark repeated
    struct Case {
        std::string in, want;
    } cases[] = {
        {line99 + "\r\n", Words(16) + " \r\n" + Words(4) + "\r\n"},
        {line90 + "\r\n" + std::string(85, 'z') + "\r\n", line90 + "\r\n" + std::string(85, 'z') + "\r\n"},
        {quoted + "\r\n" + line99, quoted + "\r\n" + Words(16) + " \r\n" + Words(4)},
        {q_long + "\n", "> " + Words(15) + " \r\n" + Words(10) + "\n"},
        {std::string(120, 'w') + " end", std::string(120, 'w') + " \r\nend"},  // a long word stands alone
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WordWrap(c.in), c.want) << c.in;
}

TEST(WordWrap, PrefixAndFit) {
    // A prefix always goes through the splitter, before every line.
    EXPECT_EQ(lib_split_to_lines3("a\r\nb", 80, ">", 10, 90, "| "), "| a\r\n| b");
    // No fit: every line over width + allowance is re-flowed.
    EXPECT_EQ(lib_split_to_lines3(Words(3), 5, "", 0, 0, ""), "abcd \r\nabcd \r\nabcd");
    StringArray lines;
    EXPECT_EQ(lib_split_to_lines2(Words(3), lines, 2, 5, "", 0, 0), 2);  // at most max lines
    EXPECT_EQ(lib_split_to_lines2(Words(3), lines, 9, 5, "", 0, 20), 1);  // fit 20 widens the width
}

TEST(WordWrap, WidthsCountCharactersNotBytes) {
    // Twenty Cyrillic words of four letters: 99 characters, 179 bytes.
    const std::string line99 = Words(20, "мира");
    ASSERT_EQ(line99.size(), 179u);
    EXPECT_EQ(lib_line_len(line99 + "\r\n", "> ", 10), 99);
    EXPECT_EQ(lib_max_line_len("你好\r\n🙂🙂🙂"), 3);
    // Wrapped where the same line of ASCII is wrapped, not at half its width.
    EXPECT_EQ(WordWrap(line99 + "\r\n"), Words(16, "мира") + " \r\n" + Words(4, "мира") + "\r\n");
    // Sixty Chinese characters (180 bytes) fit the 90 characters of a quote as they are.
    std::string chinese;
    for (int i = 0; i < 15; i++) chinese += "你好世界";
    EXPECT_EQ(WordWrap(chinese), chinese);
}

TEST(WordSplit, AFullPieceNeverEndsInsideACharacter) {
    StringArray out;
    lib_word_split("äöüß", " ", out, 10, 3, false);  // two bytes each
    EXPECT_EQ(out, (StringArray{"äö", "üß"}));
    lib_word_split("🙂🙂", " ", out, 10, 2, false);
    EXPECT_EQ(out, (StringArray{"🙂", "🙂"}));
}

TEST(QuoteMessage, MarksEveryLine) {
    EXPECT_EQ(QuoteMessage("a\r\n\r\nb"), ">a\r\n>\r\n>b\r\n");
    EXPECT_EQ(QuoteMessage("a\n"), ">a\r\n");
    EXPECT_EQ(QuoteMessage(Words(20)), ">" + Words(16) + " \r\n>" + Words(4) + "\r\n");
}

}  // namespace
