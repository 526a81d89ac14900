#include "core/textconv.h"
#include "core/utf8.h"

#include <gtest/gtest.h>
#include <string>

using namespace cl;

namespace {

const char* const kScripts[] = {"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café"};

}  // namespace

TEST(Utf8, WellFormedAndIllFormedSequences) {
    struct Row {
        std::string bytes;
        bool valid;
    };
    const Row rows[] = {
        {"", true},
        {"plain", true},
        {"Grüße", true},
        {"\xF0\x9F\x99\x82", true},              // U+1F642
        {"\xF4\x8F\xBF\xBF", true},              // U+10FFFF, the last
        {"\xEF\xBF\xBF", true},                  // U+FFFF
        {"Gr\xFC\xDF" "e", false},               // Latin-1
        {"\xC0\xAF", false},                     // overlong '/'
        {"\xE0\x80\xAF", false},                 // overlong, three bytes
        {"\xF0\x8F\xBF\xBF", false},             // overlong, four bytes
        {"\xED\xA0\x80", false},                 // a surrogate
        {"\xF4\x90\x80\x80", false},             // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                         // a lone continuation
        {"caf\xC3", false},                      // cut short
        {"\xE4\xBD", false},
        {"a\xC3" "b", false},                    // lead byte without its continuation
        {std::string("a\0b", 3), true},
    };
    for (const Row& r : rows) EXPECT_EQ(Utf8Valid(r.bytes), r.valid) << r.bytes;
    for (const char* s : kScripts) EXPECT_TRUE(Utf8Valid(s)) << s;
}

TEST(Utf8, ShownTextKeepsUtf8AndReadsOtherBytesAsWindows1252) {
    struct Row {
        std::string bytes, shown;
    };
    const Row rows[] = {
        {"Grüße aus Köln", "Grüße aus Köln"},
        {"🙂 emoji", "🙂 emoji"},
        // Written by an earlier version in Latin-1 / Windows-1252.
        {"Gr\xFC\xDF" "e aus K\xF6ln", "Grüße aus Köln"},
        {"caf\xE9", "café"},
        {"\x80 \x93quoted\x94 \x85", "€ “quoted” …"},
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},  // the five Windows-1252 leaves open
        // A valid text cut inside its last character by a byte limit loses the stub only.
        {"Grüße\xC3", "Grüße"},
        {"你好\xE4\xBD", "你好"},
        {"\xF0\x9F\x99", ""},
        // One lead byte after plain ASCII is a Latin-1 letter as likely.
        {"caf\xC3", "cafÃ"},
        {"Jos\xE9", "José"},
        // One bad byte inside makes the whole text Windows-1252: Latin-1 text
        // may hold byte pairs that look like UTF-8.
        {"Ã©\xE9t", "Ã\u0192Â©ét"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ShownText(r.bytes), r.shown) << r.bytes;
        EXPECT_TRUE(Utf8Valid(ShownText(r.bytes))) << r.bytes;
    }
}

TEST(Utf8, CutsFallBetweenCharacters) {
    struct Row {
        std::string bytes;
        size_t max, cut;
    };
    const Row rows[] = {
        {"abc", 10, 3},
        {"abc", 2, 2},
        {"café", 4, 3},        // é is bytes 3-4
        {"café", 5, 5},
        {"你好", 4, 3},
        {"你好", 5, 3},
        {"你好", 6, 6},
        {"🙂x", 1, 0},
        {"🙂x", 3, 0},
        {"🙂x", 4, 4},
        {"a\x80\x80\x80\x80\x80" "b", 4, 4},  // no character to keep whole: cut where asked
        {"\xE4\xBD" "x", 1, 1},                // a stub is not a character either
        {"abc", 0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(Utf8Cut(r.bytes, r.max), r.cut) << r.bytes << " at " << r.max;
}

TEST(Utf8, LengthsCountCharacters) {
    EXPECT_EQ(Utf8Length("Grüße aus Köln"), 14u);
    EXPECT_EQ(Utf8Length("你好世界"), 4u);
    EXPECT_EQ(Utf8Length("🙂 emoji"), 7u);
    EXPECT_EQ(Utf8Length("caf\xE9"), 4u);  // a stray byte is one
    EXPECT_EQ(Utf8Prefix("你好世界", 2), 6u);
    EXPECT_EQ(Utf8Prefix("你好世界", 9), 12u);
    EXPECT_EQ(Utf8Prefix("ab", 0), 0u);
}

TEST(Utf8, ShortFormsCutWholeCharacters) {
    EXPECT_EQ(MessageShortForm("Привет мир", 8), "Приве...");
    EXPECT_EQ(MessageShortForm("你好世界你好世界", 6), "你好世...");
    EXPECT_EQ(MessageShortForm("🙂🙂🙂🙂", 4), "🙂🙂🙂🙂");
    EXPECT_EQ(MessageShortForm("🙂🙂🙂🙂🙂", 4), "🙂...");
    for (const char* s : kScripts)
        for (int n = 0; n < 20; ++n) EXPECT_TRUE(Utf8Valid(MessageShortForm(s, n))) << s << " " << n;
}
