// Base64.
#include "core/base64.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

// The callback takes no context argument, so the pieces it is handed land in this shared vector.
// It has to be emptied between encodings, or the counts would include earlier pieces.
std::vector<std::string> pieces;
int collect(const char* text) {
    pieces.emplace_back(text);
    return 0;
}

}  // namespace

TEST(Base64, EncodesInOneLine) {
    EXPECT_EQ(Base64Encode("Man"), "TWFu");
    EXPECT_EQ(Base64Encode("Ma"), "TWE=");
    EXPECT_EQ(Base64Encode("M"), "TQ==");
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("user:pass"), "dXNlcjpwYXNz");
}

TEST(Base64, LinesOfTheGivenLength) {
    std::string bytes;
    // From i = 37 the product passes 255 and wraps (259 becomes 3), so the data also holds bytes
    // above 127.
    for (int i = 0; i < 100; i++) bytes += static_cast<char>(i * 7);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    pieces.clear();
    // 100 bytes are 33 full groups and one byte, which makes 34 * 4 = 136 characters: lines of 60,
    // 60 and 16, the last ending in "==". The line break arrives as a piece of its own, also after
    // the last line.
    EXPECT_EQ(base64_encode3(data, 100, collect, 60), 1);
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[0].size(), 60u);
    EXPECT_EQ(pieces[1], "\r\n");
    EXPECT_EQ(pieces[2].size(), 60u);
    EXPECT_EQ(pieces[3], "\r\n");
    EXPECT_EQ(pieces[4].size(), 16u);
    EXPECT_EQ(pieces[4].substr(14), "==");
    EXPECT_EQ(pieces[5], "\r\n");
    std::string lines = pieces[0] + pieces[2] + pieces[4];
    pieces.clear();
    // Line length 0 means no breaks at all, not even a final one.
    base64_encode3(data, 100, collect, 0);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], lines);
    std::string back;
    EXPECT_EQ(base64_decode(lines, back), 100);
    EXPECT_EQ(back, bytes);
    pieces.clear();
    base64_encode3(data, 0, collect, 60);
    EXPECT_TRUE(pieces.empty());
    // Padding counts towards the line: 2 bytes at line length 3 end in a full line.
    base64_encode3(data, 2, collect, 3);
    // The four characters split into three and one, each followed by a break.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[2], "=");
}

// A line break inside the text gives -1, yet the bytes decoded before it stay in the output. An
// incomplete group such as "TW" adds nothing and counts 0.
TEST(Base64, Decodes) {
    struct Row {
        const char* text;
        int count;
        std::string bytes;
    };
    const Row rows[] = {{"TWFu", 3, "Man"}, {"TWE=", 2, "Ma"}, {"TQ==", 1, "M"}, {"", 0, ""},
                        {"TWFuTWE=", 5, "ManMa"}, {"TWFu\r\nTWFu", -1, "Man"}, {"TW", 0, ""}};
    for (const auto& r : rows) {
        std::string out;
        EXPECT_EQ(base64_decode(r.text, out), r.count) << r.text;
        EXPECT_EQ(out, r.bytes) << r.text;
    }
    // Decoding appends to the output string, so a caller that reuses one has to clear it first.
    std::string out = "kept:";
    EXPECT_EQ(base64_decode("TWFu", out), 3);
    EXPECT_EQ(out, "kept:Man");
}
