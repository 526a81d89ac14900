/*
 * Exercises the base64 encoder through its callback, line-length and file forms, and the table
 * that records MIME boundaries and matches lines against them. Encoder output arrives piece by
 * piece at keep, which stores it in printed. The file test takes its expected text from this
 * callback form, while the round trip checks it against the separate line decoder. The boundary
 * tests depend on call order: entries are numbered as they are added, and the closing flag belongs
 * to the latest match.
 */
#include "mime64.h"
#include "common.h"

#include "common.h"
#include "decode.h"
#include "mfile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

std::vector<std::string> printed;
int keep(const char* text) {
    printed.emplace_back(text);
    return 0;
}

// Returns a copy, so an earlier result stays intact when the next call clears printed.
std::vector<std::string> encode3(const std::string& data) {
    printed.clear();
    EXPECT_EQ(base64_encode3(data.data(), static_cast<int>(data.size()), keep), 1);
    return printed;
}

// Seven and 256 share no factor, so long data takes all 256 byte values; the first zero byte is at
// index 219, which only an encoder working by length gets past.
std::string bytes(int n) {
    std::string s(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++) s[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 3);
    return s;
}

// Every table test starts and ends with an empty boundary table.
class Boundaries : public testing::Test {
protected:
    void SetUp() override { boundary_init(); }
    void TearDown() override { boundary_init(); }
};

} // namespace

// A full line holds 45 bytes as 60 characters, and its line end arrives as a separate piece. With
// 46 bytes the last one starts a second line of four characters ending in "==".
TEST(Base64Encoder, LinesAndPadding) {
    auto out = encode3(bytes(45));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 60u);
    EXPECT_EQ(out[1], "\r\n");

    out = encode3(bytes(46));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].size(), 60u);
    EXPECT_EQ(out[2].size(), 4u);
    EXPECT_EQ(out[2].substr(2), "==");
    EXPECT_EQ(out[3], "\r\n");

    const struct {
        std::string data, text;
    } cases[] = {
        {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"Caf\xe9 au lait", "Q2Fm6SBhdSBsYWl0"},
        {std::string("\0\xff", 2), "AP8="},
    };
    for (const auto& c : cases) {
        out = encode3(c.data);
        ASSERT_EQ(out.size(), 2u) << c.text;
        EXPECT_EQ(out[0], c.text);
    }
    // Empty input still returns 1 but prints nothing, not even a line end.
    EXPECT_TRUE(encode3("").empty());
}

TEST(Base64Encoder, LineLengthMaySplitAGroup) {
    char line[6];
    printed.clear();
    // Six bytes encode to the eight characters QUJDREVG; a length of 5 cuts them into QUJDR and
    // EVG, inside the second group of four.
    base64_encode4("ABCDEF", 6, keep, line, 5);
    EXPECT_EQ(printed, (std::vector<std::string>{"QUJDR", "\r\n", "EVG", "\r\n"}));
}

// Pieces can be decoded one at a time because a full 60-character line is 15 whole groups, or 45
// bytes, which also fits the 64-byte buffer. The fixed seed repeats the same data on every run.
TEST(Base64Encoder, RoundTripThroughTheLineDecoder) {
    std::mt19937 gen(7);
    for (int len : {1, 2, 3, 44, 45, 46, 1000}) {
        std::string data(static_cast<size_t>(len), 0);
        for (auto& ch : data) ch = static_cast<char>(gen());
        std::string back;
        for (const auto& piece : encode3(data)) {
            if (piece == "\r\n") continue;
            char out[64];
            int n = decode_base64(piece.c_str(), out);
            ASSERT_GT(n, 0) << piece;
            back.append(out, static_cast<size_t>(n));
        }
        EXPECT_EQ(back, data) << len;
    }
}

TEST(Base64Encoder, IntoFiles) {
    ktest::TempDir d;
    std::string data = bytes(100);
    std::string a = d.file("a.txt");
    MFILE* f = mem_fopen(a.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(base64_encode2(data.data(), static_cast<int>(data.size()), f), 1);
    // The shared print target is given back: later prints never reach the
    // file, nor its memory once it is closed.
    lib_ffprintf("after");
    mem_fclose(&f);
    // The closed file is no longer the print file: a later print writes nothing.
    EXPECT_EQ(lib_ffprintf("after %d", 1), 0);
    // 100 bytes make lines of 60, 60 and 16 characters: 142 in all with three CRLF pairs, 139 once
    // these become LF.
    std::string expect;
    for (const auto& piece : encode3(data)) expect += piece;
    EXPECT_EQ(ktest::read_file(a), expect);

    // The file-to-file form: the same text with LF line ends, both files closed.
    std::string src = d.file("src.bin"), dst = d.file("dst.txt");
    ASSERT_TRUE(ktest::write_file(src, data));
    MFILE* in = mem_fopen(src.c_str(), "rb");
    MFILE* out = mem_fopen(dst.c_str(), "wb");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(base64_encode(&in, &out), 1);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
    std::string lf = expect;
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
    EXPECT_EQ(ktest::read_file(dst), lf);

    // Larger than one read of the file form: padding only at the very end.
    std::string big = bytes(10000);
    ASSERT_TRUE(ktest::write_file(src, big));
    in = mem_fopen(src.c_str(), "rb");
    out = mem_fopen(dst.c_str(), "wb");
    ASSERT_TRUE(in && out);
    base64_encode(&in, &out);
    std::string text = ktest::read_file(dst);
    EXPECT_EQ(text.find('='), text.size() - 3); // 10000 = 3 * 3333 + 1: "==" and the line end
    EXPECT_EQ(text.size(), 13336u + 223u);      // 13336 characters in 223 lines
    EXPECT_EQ(base64_encode(nullptr, &out), 0);
}

// Indexes follow the order of adding: outer-1 is 0, inner is 1. The parameter name is found in
// either case, but the value is compared exactly, so --Inner misses.
TEST_F(Boundaries, RecordMatchAndClose) {
    EXPECT_EQ(boundary_add("Content-Type: multipart/mixed; boundary=\"outer-1\"; charset=x"), 1);
    EXPECT_EQ(boundary_add("Content-Type: multipart/alternative; BOUNDARY=inner"), 1);
    EXPECT_EQ(boundary_add("Subject: no boundary here"), 0);
    EXPECT_EQ(boundary_add("Content-Type: text/plain; boundary="), 0); // empty: would match every "--" line
    EXPECT_EQ(boundary_count(), 2);

    const struct {
        const char* line;
        int index, last;
    } cases[] = {
        {"--outer-1", 0, 0}, {"--outer-1--", 0, 1}, {"--inner", 1, 0},   {"--inner--", 1, 1},
        {"outer-1", -1, 0},  {"-outer-1", -1, 0},   {"--Inner", -1, 0}, {"--other", -1, 0},
    };
    // A miss also clears the closing flag: outer-1 comes right after --inner--, which had set it.
    for (const auto& c : cases) {
        EXPECT_EQ(boundary_match(c.line), c.index) << c.line;
        EXPECT_EQ(boundary_islast(), c.last) << c.line;
    }
    // boundary_end tests a single entry by index and sets the same flag; another entry's index, or
    // one outside 0 to 1, gives 0.
    EXPECT_EQ(boundary_end("--inner--", 1), 1);
    EXPECT_EQ(boundary_islast(), 1);
    EXPECT_EQ(boundary_end("--inner", 0), 0);
    EXPECT_EQ(boundary_end("--inner", -1), 0);
    EXPECT_EQ(boundary_end("--inner", 2), 0);

    EXPECT_EQ(boundary_init(), 1);
    EXPECT_EQ(boundary_count(), 0);
    EXPECT_EQ(boundary_match("--outer-1"), -1);
}

TEST_F(Boundaries, LimitsOfTheTable) {
    std::string longer(300, 'b');
    EXPECT_EQ(boundary_add(("Content-Type: multipart/mixed; boundary=" + longer).c_str()), 1);
    EXPECT_EQ(boundary_match(("--" + longer.substr(0, 199)).c_str()), 0); // kept to 199 characters
    // With the long boundary already at index 0, these 99 fill the table to 100; the next is
    // refused and leaves the count alone.
    for (int i = 1; i < 100; i++) EXPECT_EQ(boundary_add(("boundary=b" + std::to_string(i)).c_str()), 1);
    EXPECT_EQ(boundary_add("boundary=one-too-many"), 0);
    EXPECT_EQ(boundary_count(), 100);
    EXPECT_EQ(boundary_match("--one-too-many"), -1);
}
