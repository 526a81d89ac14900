// Text conversions and content types.
#include "core/textconv.h"

#include <gtest/gtest.h>

using namespace cl;

TEST(TextConv, LineEnds) {
    EXPECT_EQ(FixLF("a\r\r\nb"), "a\r\nb");
    EXPECT_EQ(FixLF("a\nb\rc\r\n"), "a\r\nbc\r\n");
    EXPECT_EQ(FixLF(std::string("ab\0\ncd", 6)), "ab");
    EXPECT_EQ(FixLineFeeds("a\r\nb\rc\n"), "a\nb\nc\n");
    EXPECT_EQ(FixLineFeeds("\r\r\n"), "\n\n");
}

TEST(TextConv, NumbersWithAndWithoutGroups) {
    EXPECT_STREQ(int_to_str(-42), "-42");
    struct Row {
        int value;
        const char* text;
    };
    const Row rows[] = {{1234567, "1,234,567"}, {999, "999"}, {1000, "1,000"}, {0, "0"},
                        {100000, "100,000"}, {-1234, "-1,234"}, {-123, "-123"}};
    for (const auto& r : rows) EXPECT_STREQ(lib_comma(r.value), r.text) << r.value;
}

TEST(TextConv, CaseInsensitiveSearch) {
    const char* text = "hello world";
    EXPECT_EQ(strstri(text, "WORLD"), text + 6);
    EXPECT_EQ(strstri(text, "xyz"), nullptr);
    EXPECT_EQ(strstri(text, ""), text);
    EXPECT_EQ(strstri("", ""), nullptr);
    EXPECT_EQ(strstri("ab", "abc"), nullptr);
}

TEST(TextConv, FirstIntValue) {
    struct Row {
        const char* text;
        int value;
    };
    const Row rows[] = {{"12abc", 12}, {"abc", 0}, {"", 0}, {"-7 days", -7}, {"1-2", 0}, {"-", 0},
                        {"99999999999", 0}};
    for (const auto& r : rows) EXPECT_EQ(FirstIntValueFrom(r.text), r.value) << r.text;
}

TEST(TextConv, ShortFormsAndRemovedCharacters) {
    EXPECT_EQ(MessageShortForm("0123456789", 8), "01234...");
    EXPECT_EQ(MessageShortForm("a\r\nb\tc", 20), "a  b c");
    EXPECT_EQ(MessageShortForm("abcdef", 2), "...");
    EXPECT_EQ(RemoveChars("a-b_c", "-_"), "abc");
    EXPECT_EQ(RemoveChars(std::string(2000, 'x'), "-").size(), 995u);
}

TEST(TextConv, ContentTypeByTheLastMatchingRow) {
    struct Row {
        const char* name;
        const char* type;
    };
    const Row rows[] = {
        {"photo.JPG", "image/JPEG"},         {"page.html", "text/html"},
        {"notes.txt.gif", "text/plain"},     {"script.json", "application/octet-stream"},
        {"README", "application/octet-stream"}, {"a.htm", "text/html"},
        {"x.mpg", "video/mpeg"},             {"a.log", "text/plain"},
    };
    for (const auto& r : rows) EXPECT_STREQ(lib_content_type(r.name), r.type) << r.name;
}
