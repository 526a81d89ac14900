/*
 * Checks the shared string, number, buffer and printing helpers by calling them directly in the
 * test process, with no server or connection. Most cases pin an exact limit: how many calls a
 * returned buffer survives, where long text is cut, when a size moves to the next unit. Two
 * lifetimes run through them: text from the rings is borrowed and later overwritten, while heap
 * copies and dbufs are released by the caller. The printing helpers instead share one current
 * output file and one collecting buffer, so each block of that test sets them up and takes them
 * down again in order.
 */
#include "common.h"
#include "dmalloc.h"
#include "mfile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "testsupport.h"

TEST(Common, RingsReuseSlots) {
    char* first = get_tmp_bf();
    for (int i = 0; i < 99; i++) EXPECT_NE(get_tmp_bf(), first);
    EXPECT_EQ(get_tmp_bf(), first); // the 101st hand-out

    // The small ring also holds 100 slots, so a caller may keep a result across 99 more calls. The
    // big ring below holds only 10, and its eleventh hand-out overwrites the first.
    char* s1 = stringf("%d", 1);
    strcpy(s1, "kept");
    for (int i = 0; i < 99; i++) stringf("%d", i);
    EXPECT_STREQ(s1, "kept"); // intact for 99 further hand-outs

    char* b1 = big_stringf("x");
    for (int i = 0; i < 9; i++) EXPECT_NE(big_stringf("y"), b1);
    EXPECT_EQ(big_stringf("z"), b1);
}

TEST(Common, FormattedTextIsCut) {
    std::string big(6000, 'a');
    EXPECT_EQ(strlen(stringf("%s", big.c_str())), 4998u);
    std::string huge(70000, 'b');
    EXPECT_EQ(strlen(big_stringf("%s", huge.c_str())), 59998u);
    char bf[5000];
    EXPECT_EQ(strlen(bf_stringf(bf, "%s", big.c_str())), 4998u);
    // A plain copy keeps one character more than the formatting calls above, 4999 against 4998.
    EXPECT_EQ(strlen(strtmp(big.c_str())), 4999u);
    EXPECT_STREQ(stringwidth("abcdef", 3), "abc");
}

// Callers keep one number in a small buffer; nothing past its digits may change.
TEST(Common, NumberIntoASmallBufferStaysInIt) {
    struct {
        // INT64_MIN takes 20 characters with its sign, so 21 bytes is an exact fit with the
        // terminator. The 'x' fill in the member behind it exposes a write past the end, even for
        // a short number like 42.
        char bf[21];
        char after[64];
    } room;
    memset(&room, 'x', sizeof room);
    EXPECT_STREQ(bf_int_to_str(room.bf, INT64_MIN), "-9223372036854775808");
    EXPECT_STREQ(bf_int_to_str(room.bf, 42), "42");
    for (char ch : room.after) ASSERT_EQ(ch, 'x');
}

TEST(Common, Numbers) {
    struct {
        int64_t v;
        int base;
        const char* want;
    } itoa_cases[] = {
        {0, 10, "0"},       {255, 16, "ff"},  {-42, 10, "-42"},
        {INT32_MIN, 10, "-2147483648"}, {INT64_MIN, 10, "-9223372036854775808"}, {5, 2, "101"},
    };
    for (auto& c : itoa_cases) {
        // Base 2 can need 64 digits, a sign and the terminator.
        char bf[80];
        EXPECT_STREQ(itoa(c.v, bf, c.base), c.want) << c.v;
    }
    // The sign does not count towards a group of three: -999 stays whole and -123456 gets a single
    // comma.
    struct {
        int64_t v;
        const char* want;
    } comma[] = {{1234567, "1,234,567"}, {123, "123"}, {-123456, "-123,456"}, {0, "0"}, {1000, "1,000"},
               {12, "12"}, {99999, "99,999"}, {INT64_MIN, "-9,223,372,036,854,775,808"}, {999, "999"},
               {-999, "-999"}, {-1000, "-1,000"}, {-7, "-7"}};
    for (auto& c : comma) EXPECT_STREQ(lib_comma(c.v), c.want) << c.v;

    // A unit is kept up to 9999 and division truncates: 10000 / 1024 gives 9 KB, and 10240000 is
    // 10000 KB, so it is divided again to 9 MB. MB is the last unit, however large the number.
    struct {
        int64_t v;
        const char* want;
    } bytes[] = {{1, "1 byte"},  {9999, "9,999 bytes"}, {10000, "9 KB"},
                 {10240000, "9 MB"}, {0, "0 bytes"},    {5LL << 40, "5,242,880 MB"}};
    for (auto& c : bytes) EXPECT_STREQ(lib_bytes_string(c.v), c.want) << c.v;
}

TEST(Common, BytesParse) {
    struct {
        const char* text;
        int64_t want;
    } cases[] = {
        {"10k", 10240},          {"500", 500},          {"500 MB", 524288000},
        {"1.5M", 1572864},       {"1.5k", 1536},        {"3g", 3LL << 30}, // past 2 GB: 64-bit
        {"100K", 102400},        {"", 0},               {"1,000", 1000},
        {"0.5 GB", 1LL << 29},   {"12", 12},
    };
    for (auto& c : cases) EXPECT_EQ(lib_bytes_parse(c.text), c.want) << c.text;
}

TEST(Common, DbufGrowth) {
    dbuf* b = dbuf_new();
    std::string s(1001, 'x');
    dbuf_addl(b, s.data(), 1001);
    EXPECT_EQ(b->allocated, 5000); // grows by four times its size at least
    EXPECT_EQ(b->used, 1001);
    dbuf_free(b);

    // Four times the size would add 40, but 100 bytes into 10 are 90 short, so 90 is added. The
    // buffer is then exactly full, with no spare byte for a terminator.
    b = dbuf_new_size(10);
    std::string h(100, 'y');
    dbuf_add(b, h.c_str());
    EXPECT_EQ(b->allocated, 100); // the shortfall when larger than both
    dbuf_free(b);

    b = dbuf_new_size(2);
    dbuf_addl(b, "a\0b", 3); // NUL bytes are stored and counted
    EXPECT_EQ(b->used, 3);
    EXPECT_EQ(memcmp(b->data, "a\0b", 3), 0);
    dbuf_addc(b, 'c');
    dbuf_addf(b, "%d", 42);
    EXPECT_EQ(b->used, 6);
    // Comparing 7 bytes where 6 are used also checks the terminator that dbuf_bf provides after
    // the content.
    EXPECT_EQ(memcmp(dbuf_bf(b), "a\0bc42", 7), 0);
    dbuf_free(b);
    dbuf_free(nullptr);
}

TEST(Common, AppendFamily) {
    char bf[11] = "abcde";
    EXPECT_EQ(lib_strncat(bf, "wxyz", 10), 0); // 5 + 4 is not below 9
    EXPECT_STREQ(bf, "abcde");
    // 5 + 3 is below 9, so this one fits. Text that does not fit is refused whole, not cut as in
    // the calls below.
    EXPECT_EQ(lib_strncat(bf, "xyz", 10), 1);
    EXPECT_STREQ(bf, "abcdexyz");

    char b2[11] = "ab";
    strncatf(b2, 6, "%s", "cdefgh"); // whole text keeps at most 5
    EXPECT_STREQ(b2, "abcde");

    // The position moves along with the text and must end on the terminator even after a cut,
    // since the next append starts there.
    char b3[11] = "";
    char* pos = b3;
    strncatf2(b3, 8, &pos, "%s", "abc");
    strncatf2(b3, 8, &pos, "%s", "defgh");
    EXPECT_EQ(pos, b3 + strlen(b3));
    EXPECT_LE(strlen(b3), 7u);

    char b4[11] = "";
    pos = b4;
    strncat2(b4, 6, &pos, "abcdefgh");
    EXPECT_STREQ(b4, "abcde");
    char b5[6] = "";
    pos = b5;
    // Here the limit is a pointer to the last byte, which is kept for the terminator, not a size.
    strncat3(b5 + 5, &pos, "abcdefgh");
    EXPECT_STREQ(b5, "abcde");
    EXPECT_EQ(pos, b5 + 5);
}

TEST(Common, HeapCopies) {
    char* a = nstrdup("abcdef", 3);
    EXPECT_STREQ(a, "abc");
    d_free(a);
    a = nstrdup("ab", 3);
    EXPECT_STREQ(a, "ab");
    d_free(a);
    a = lib_strndup("abcdef", 4);
    EXPECT_STREQ(a, "abcd");
    d_free(a);
    a = strdupf("%d-%s", 7, "x");
    EXPECT_STREQ(a, "7-x");
    d_free(a);

    // Appending may start from a null pointer; the resulting string belongs to the caller.
    char* s = nullptr;
    EXPECT_EQ(str_append(&s, ""), 1);
    EXPECT_EQ(str_append(&s, "ab"), 1);
    EXPECT_EQ(str_append(&s, "cd"), 1);
    EXPECT_STREQ(s, "abcd");
    d_free(s);
}

TEST(Common, PrintPairs) {
    EXPECT_EQ(lib_ffprintf("nothing %d", 1), 0); // no file set: writes nothing
    ktest::TempDir d;
    std::string p = d.file("out.txt");
    MFILE* f = mem_fopen(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    lib_set_ffprint_file(f);
    lib_ffprintf("a=%d\n", 1);
    lib_ffprint("b\n");
    // Unset before closing, so the shared setting never refers to a closed file.
    lib_set_ffprint_file(nullptr);
    mem_fclose(&f);
    EXPECT_EQ(ktest::read_file(p), "a=1\nb\n");

    lib_print_fn_bf_create();
    lib_printf_fn("%s-%d", "x", 2);
    lib_print_fn("!");
    EXPECT_STREQ(lib_print_fn_bf(), "x-2!");
    lib_print_fn_bf_free();
    EXPECT_EQ(lib_print_fn_bf(), nullptr);

    lib_print_fn_bf_create();
    EXPECT_EQ(file_show(p.c_str(), lib_printf_fn), 1);
    // Copied, because the collected text is gone once the buffer is freed.
    std::string shown = lib_print_fn_bf();
    EXPECT_EQ(shown, "Contents of file {" + p + "}:\na=1\nb\n[End of file {" + p + "}]\n");
    lib_print_fn_bf_free();
    lib_print_fn_bf_create();
    // A missing file returns 0 but still reports through the same print callback.
    EXPECT_EQ(file_show(d.file("missing").c_str(), lib_printf_fn), 0);
    EXPECT_NE(strstr(lib_print_fn_bf(), "Could not show"), nullptr);
    lib_print_fn_bf_free();
}
