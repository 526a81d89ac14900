/*
 * Pins down the exact edges of the bounded string helpers, the printf-style formatters and the
 * file lock. Buffers are often filled with a marker letter first, so a byte written too far shows
 * up. The general formatter is compared with the C library byte for byte, and then serves as the
 * reference for grouped decimals, which the quick formatter must reproduce. The variadic wrappers
 * ours and quick exist because the functions under test take a va_list. The tests share no state
 * and can run in any order.
 */
#include "common.h"
#include "flock.h"
#include "safe.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport.h"

// The bound counts characters, not bytes of buffer: with 4, the terminator lands at index 4, so a
// destination needs one byte more than the bound.
TEST(Safe, NcpyBounds) {
    char bf[16];
    memset(bf, 'z', sizeof bf);
    ncpy(bf, "abcdefghij", 4);
    EXPECT_STREQ(bf, "abcd");
    EXPECT_EQ(bf[4], 0);
    EXPECT_EQ(bf[5], 'z'); // nothing written past the bound

    memset(bf, 'z', sizeof bf);
    ncpy(bf, "abc", 0);
    EXPECT_EQ(bf[0], 0);
    EXPECT_EQ(bf[1], 'z');

    memset(bf, 'z', sizeof bf);
    ncpy(bf, "abc", -5); // negative counts as 0
    EXPECT_EQ(bf[0], 0);
    EXPECT_EQ(bf[1], 'z');

    // A null source empties the destination instead of leaving the old text, and a null
    // destination is handed back as null.
    strcpy(bf, "old");
    ncpy(bf, nullptr, 10);
    EXPECT_STREQ(bf, "");
    EXPECT_EQ(ncpy(nullptr, "x", 3), nullptr);

    memset(bf, 'z', sizeof bf);
    ncpy(bf, "ab", 6); // short source: terminated after it and at the bound
    EXPECT_STREQ(bf, "ab");
    EXPECT_EQ(bf[6], 0);
}

TEST(Safe, NsprintfBounds) {
    char bf[16];
    memset(bf, 'z', sizeof bf);
    // With a bound of 5 the text keeps 4 characters, yet index 5 is zeroed as well, so the buffer
    // must hold one byte more than the bound. C's snprintf would leave that byte alone.
    int r = nsprintf(bf, 5, "%s", "0123456789");
    EXPECT_EQ(r, 10); // the length the whole text would have had
    EXPECT_STREQ(bf, "0123");
    EXPECT_EQ(bf[4], 0);
    EXPECT_EQ(bf[5], 0);
    EXPECT_EQ(bf[6], 'z');
    EXPECT_EQ(nsprintf(nullptr, 5, "x"), 0);
}

namespace {

int ours(char* bf, size_t n, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = lib_vsnprintf(bf, n, fmt, ap);
    va_end(ap);
    return r;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Formats one conversion both ways, into a buffer of the given room.
template <typename... A>
::testing::AssertionResult same_as_c_library(size_t room, const std::string& fmt, A... args) {
    // Room must not exceed these 128 bytes. Both arrays start out identical, so comparing them
    // whole also catches a stray write after the terminator.
    char a[128], b[128];
    memset(a, 'Z', sizeof a);
    memset(b, 'Z', sizeof b);
    int ra = snprintf(a, room, fmt.c_str(), args...);
    int rb = ours(b, room, fmt.c_str(), args...);
    if (ra == rb && memcmp(a, b, sizeof a) == 0) return ::testing::AssertionSuccess();
    // With room 0 nothing is terminated, so the message shows an empty text rather than the
    // filler.
    return ::testing::AssertionFailure() << "[" << fmt << "] room " << room << ": C library " << ra << " ["
                                         << std::string(a, room ? strnlen(a, room) : 0) << "], ours " << rb << " ["
                                         << std::string(b, room ? strnlen(b, room) : 0) << "]";
}
#pragma GCC diagnostic pop

} // namespace

TEST(Safe, FormattingMatchesTheCLibrary) {
    // The fixed seed gives the same sequence on each run, so a failing combination comes back.
    std::mt19937_64 rng(20261217);
    const char* flags[] = {"", "-", "+", " ", "#", "0", "-0", "+0", "#0", "- ", "+ "};
    const char* widths[] = {"", "1", "7", "*"};
    const char* precs[] = {"", ".", ".0", ".4", ".*"};
    const char* strs[] = {"hello", "", nullptr, "a longer piece of text"};
    const long long values[] = {0, 1, -1, 42, -42, 255, 65536, INT32_MIN, INT64_MAX, INT64_MIN};
    for (int i = 0; i < 40000; i++) {
        // The moduli here and below are the lengths of the arrays above and must change with them.
        // The angle brackets show where padding begins and ends.
        std::string head = std::string("<%") + flags[rng() % 11] + widths[rng() % 4] + precs[rng() % 5];
        // Widths run from -8 to 11 and precisions from -3 to 8. In C a negative width means
        // left-justify and a negative precision counts as none given.
        int star_w = static_cast<int>(rng() % 20) - 8, star_p = static_cast<int>(rng() % 12) - 3;
        // About one round in five gets a room of 0 to 7, which cuts most texts short.
        size_t room = rng() % 5 == 0 ? rng() % 8 : 100;
        long long v = values[rng() % 10];
        // A '*' takes an int before the value: the width's, then the precision's.
        auto check = [&](const std::string& f, auto arg) {
            // A width star is present when the first '*' is not the one in ".*". In "<%.*d>" both
            // are at index 3, so there is none; in "<%*.*d>" the first is at 2 and the other at 4.
            // Without ".*", npos + 1 wraps to 0, which no star can match.
            bool sw = f.find("*") != std::string::npos && f.find("*") != f.find(".*") + 1;
            bool sp = f.find(".*") != std::string::npos;
            if (sw && sp) EXPECT_TRUE(same_as_c_library(room, f, star_w, star_p, arg));
            else if (sw || sp) EXPECT_TRUE(same_as_c_library(room, f, sw ? star_w : star_p, arg));
            else EXPECT_TRUE(same_as_c_library(room, f, arg));
        };
        switch (rng() % 9) {
        case 0: check(head + "d>", static_cast<int>(v)); break;
        case 1: check(head + "ld>", static_cast<long>(v)); break;
        case 2: check(head + "lld>", v); break;
        // The argument travels as an int and the conversion narrows it: 255 is written as -1.
        case 3: check(head + "hhd>", static_cast<int>(v)); break;
        case 4: check(head + "u>", static_cast<unsigned>(v)); break;
        case 5: check(head + (rng() % 2 ? "lx>" : "lX>"), static_cast<unsigned long>(v)); break;
        case 6: check(head + "o>", static_cast<unsigned>(v)); break;
        case 7: check(head + "s>", strs[rng() % 4]); break;
        default: check(head + (rng() % 2 ? "p>" : "c>"), reinterpret_cast<void*>(static_cast<intptr_t>(v % 2 ? v : 0))); break;
        }
        // One failing round is enough; the rest would only bury its message.
        if (::testing::Test::HasFailure()) break;
    }
    // Bare %d and %s, the most frequent, at every room from none to enough.
    for (size_t room = 0; room < 24; room++) {
        // Dividing before negating keeps INT32_MIN in range. For 7 the text is "x7-2y".
        for (int v : {0, 7, -7, 123456, INT32_MIN, INT32_MAX})
            EXPECT_TRUE(same_as_c_library(room, "x%d%dy", v, -(v / 3)));
        for (const char* t : {"", "text", "a longer piece of text", static_cast<const char*>(nullptr)})
            EXPECT_TRUE(same_as_c_library(room, "%s|%s%%%d", t, "b", 5));
    }
    // Whole lines of the kinds the server writes, and formats handed on whole.
    char bf[200];
    // 2.25 is exact in binary and rounds to the even digit, 2.2, padded to five places; the final
    // 200 is the buffer's size.
    const char* line = "Chan:1003 SSL  [ab   ] %x   2.2 200";
    EXPECT_EQ(ours(bf, sizeof bf, "Chan:%d %s%s [%-5s] %%%c %5.1f %zu", 1003, "SSL ", "", "ab", 'x', 2.25, sizeof bf),
              static_cast<int>(strlen(line)));
    EXPECT_STREQ(bf, line);
    EXPECT_EQ(ours(bf, 5, "%s", "truncated"), 9);
    EXPECT_STREQ(bf, "trun");
}

// The grouping flag writes a decimal as lib_comma does, both from the
// caller's values and from values kept to be written later.
TEST(Safe, GroupedDecimalsAreWrittenAsLibCommaWritesThem) {
    const long long values[] = {0, 7, -7, 999, 1000, -1000, 123456, 1234567, -999999, INT64_MAX, INT64_MIN};
    for (long long v : values) {
        char bf[64], kept[64];
        ours(bf, sizeof bf, "took %'lld us", v);
        EXPECT_EQ(std::string(bf), std::string("took ") + lib_comma(v) + " us") << v;
        lib_fmt_plan plan;
        lib_fmt_plan_make(&plan, "took %'lld us");
        ASSERT_EQ(plan.n, 1);
        // The kept form holds raw 64 bits, so a negative value goes in as its two's complement,
        // and %'lld must read it back as signed.
        const uint64_t raw = static_cast<uint64_t>(v);
        lib_fmt_kept(kept, sizeof kept, "took %'lld us", 1, &raw, "", 0);
        EXPECT_STREQ(kept, bf);
    }
    // Width counts the commas; an unsigned value and a cut line as usual.
    char bf[32];
    // The grouped text is already nine characters, so width 9 adds nothing; below, ten characters
    // in width 12 get two spaces.
    ours(bf, sizeof bf, "[%'9u]", 1234567u);
    EXPECT_STREQ(bf, "[1,234,567]");
    ours(bf, sizeof bf, "[%'12d]", -1234567);
    EXPECT_STREQ(bf, "[  -1,234,567]");
    EXPECT_EQ(ours(bf, 4, "%'d", 1234567), 9);
    EXPECT_STREQ(bf, "1,2");
}

namespace {
// q must have been made from the same fmt that is passed along with it.
int quick(char* bf, size_t n, const lib_fmt_quick& q, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int r = lib_fmt_quick_write(bf, n, fmt, &q, ap);
    va_end(ap);
    return r;
}
} // namespace

// A format read once and written often gives what the C library gives, or
// -1 when it does not fit; the formats it does not take are left to the others.
TEST(Safe, QuickFormatsMatchTheCLibrary) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const char* f = "web_request_process(%d,%d) %s|%u %ld %lu %lld %llu %zu %i%%%s end";
    lib_fmt_quick q;
    lib_fmt_quick_make(&q, f);
    // Eleven values and the %% make twelve, so a literal percent takes an entry too. Twelve are
    // accepted here and thirteen refused below.
    ASSERT_EQ(q.n, 12);
    const int ints[] = {0, -1, 1003, INT32_MIN, INT32_MAX};
    const char* texts[] = {"", "a text", nullptr};
    for (int i : ints) {
        for (const char* t : texts) {
            char a[300], b[300];
            // One argument list serves both formatters, so they cannot be given different values.
            // The factors push the long values past 32 bits without overflowing 64.
            auto both = [&](char* out, size_t room, bool c_library) {
                auto u = static_cast<unsigned>(i);
                long l = static_cast<long>(i) * 3000000000L;
                auto ul = static_cast<unsigned long>(i);
                long long ll = static_cast<long long>(i) * -5;
                size_t z = sizeof a;
                return c_library ? snprintf(out, room, f, i, i / -7, t, u, l, ul, ll, ~0ULL, z, i, "x")
                                 : quick(out, room, q, f, i, i / -7, t, u, l, ul, ll, ~0ULL, z, i, "x");
            };
            int ra = both(a, sizeof a, true);
            EXPECT_EQ(both(b, sizeof b, false), ra);
            EXPECT_STREQ(a, b);
            // Any less room than the text needs is told, not cut; just enough will do.
            for (size_t room : {size_t{0}, size_t{1}, static_cast<size_t>(ra) / 2, static_cast<size_t>(ra)})
                EXPECT_EQ(both(b, room, false), -1) << room;
            // Wipes the earlier full result, which would otherwise let a write that did nothing
            // pass.
            memset(b, 'Z', sizeof b);
            EXPECT_EQ(both(b, static_cast<size_t>(ra) + 1, false), ra);
            EXPECT_STREQ(a, b);
        }
    }
    for (const char* plain : {"", "no values at all\n", "100%%\n"}) {
        lib_fmt_quick_make(&q, plain);
        char a[64], b[64];
        EXPECT_EQ(quick(b, sizeof b, q, plain), snprintf(a, sizeof a, plain)) << plain;
        EXPECT_STREQ(a, b);
    }
    // Widths, precisions, flags, other conversions and an unfinished percent each turn the whole
    // format down with -1.
    for (const char* other : {"%5d", "%-s", "%.3s", "%x", "%p", "%c", "%hd", "%f", "%", "abc%", "%1$d", "%lc"}) {
        lib_fmt_quick_make(&q, other);
        EXPECT_EQ(q.n, -1) << other;
    }
    // Grouping is taken on decimals, as the next test shows, but not on a string.
    lib_fmt_quick_make(&q, "%'s");
    EXPECT_EQ(q.n, -1);
    lib_fmt_quick_make(&q, "%d%d%d%d%d%d%d%d%d%d%d%d%d"); // more values than kept
    EXPECT_EQ(q.n, -1);
#pragma GCC diagnostic pop
}

// Grouped decimals, as the log's counts and times are written, come out as
// the general formatter writes them, at every length and near the end.
TEST(Safe, QuickGroupedDecimalsMatchTheGeneralFormatter) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const char* f = "took %'lld ms, %'d, %'u and %'ld|";
    lib_fmt_quick q;
    lib_fmt_quick_make(&q, f);
    ASSERT_EQ(q.n, 4);
    const long long values[] = {0, 7, -7, 999, 1000, -1000, 12345, 999999, 1000000, -1234567, INT32_MAX, INT32_MIN,
                                LLONG_MAX, LLONG_MIN};
    for (long long v : values) {
        // Narrowing gives the conversions different lengths in one line: LLONG_MAX becomes -1 as
        // an int and 4,294,967,295 as an unsigned.
        const int i = static_cast<int>(v);
        const auto u = static_cast<unsigned>(v);
        const long l = static_cast<long>(v);
        char a[200], b[200];
        // The reference is the general formatter because the C library groups by locale, and the
        // default "C" locale has no separator.
        const int ra = ours(a, sizeof a, f, v, i, u, l);
        EXPECT_EQ(quick(b, sizeof b, q, f, v, i, u, l), ra) << v;
        EXPECT_STREQ(a, b) << v;
        // The shortest line, for 0, has 22 characters, so taking 3 away cannot wrap below zero.
        for (size_t room : {size_t{1}, static_cast<size_t>(ra) - 3, static_cast<size_t>(ra)})
            EXPECT_EQ(quick(b, room, q, f, v, i, u, l), -1) << v << " " << room;
        EXPECT_EQ(quick(b, static_cast<size_t>(ra) + 1, q, f, v, i, u, l), ra) << v;
        EXPECT_STREQ(a, b) << v;
    }
#pragma GCC diagnostic pop
}

TEST(Safe, NstrcatStopsAtBound) {
    char bf[16] = "abcd";
    // The bound is the total length, not the space left: two of the four characters fit after
    // "abcd". The result points to where the added text begins, or to the end when nothing fits.
    char* at = nstrcat(bf, "efgh", 6);
    EXPECT_EQ(at, bf + 4);
    EXPECT_STREQ(bf, "abcdef");
    at = nstrcat(bf, "xyz", 6); // already full
    EXPECT_STREQ(bf, "abcdef");
    EXPECT_EQ(at, bf + 6);
    char longer[16] = "abcdefgh"; // longer than the bound: left alone
    nstrcat(longer, "x", 4);
    EXPECT_STREQ(longer, "abcdefgh");
}

TEST(Safe, FlockRefusesSecondProcessAtOnce) {
    ktest::TempDir d;
    std::string path = d.file("lock");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lib_flock(fd, LIB_LOCK_EX | LIB_LOCK_NB), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The child opens the path itself, so it asks for the lock through its own open file, not
        // the inherited descriptor.
        int f2 = open(path.c_str(), O_RDWR);
        int r = lib_flock(f2, LIB_LOCK_EX | LIB_LOCK_NB);
        // The verdict travels in the exit status, since a failed expectation in the child would
        // not reach the parent. _exit skips the exit handlers and stream buffers copied by fork.
        _exit(r == -1 && errno == EAGAIN ? 0 : 1);
    }
    int st = 0;
    // Waiting before the unlock keeps the lock held for the child's whole attempt.
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(lib_flock(fd, LIB_LOCK_UN), 0);
    close(fd);
}
