// Pile writer: the entry layout readers depend on, and the names and files
// the writer must leave out.
#include "mfile.h"
#include "pile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "testsupport.h"

TEST(PileWriter, StoresOnlyNonEmptyFilesBehindEightyByteHeaders) {
    ktest::TempDir d;
    ktest::write_file(d.file("ring.wav"), "abc");
    ktest::write_file(d.file("empty.wav"), "");
    std::string s0 = d.file("ring.wav"), s1 = d.file("empty.wav");
    const char* sources[] = {s0.c_str(), s1.c_str()};
    const char* names[] = {"ring.wav", "empty.wav"};
    ASSERT_EQ(pile_files(d.file("snd.dat").c_str(), sources, names, 2, 1), 1);

    std::string pile = ktest::read_file(d.file("snd.dat"));
    // The entry is an 80-byte header plus the three bytes of "abc", 83 in all. The empty second
    // source adds neither content nor a header, yet the call still returns 1.
    ASSERT_EQ(pile.size(), 83u);
    EXPECT_STREQ(pile.c_str(), "ring.wav 3");
    EXPECT_EQ(pile[strlen("ring.wav 3")], '\0');
    // The header is padded with NUL up to its last byte, so a reader can take name and size as one
    // C string and find the content at the fixed offset 80.
    EXPECT_EQ(pile[79], '\0');
    EXPECT_EQ(pile.substr(80), "abc");
}

// Name, blank and decimal size share 78 characters of the header, so the longest name allowed
// depends on the file's size. A name with a blank is refused because the blank separates name from
// size; a slash is allowed.
TEST(PileWriter, LeavesOutWhatTheHeaderCannotCarry) {
    ktest::TempDir d;
    ktest::write_file(d.file("src"), "xyz");
    std::string src = d.file("src");
    struct {
        std::string name;
        int added;
    } cases[] = {
        {"plain.htm", 1},
        {"sub/page.htm", 1},
        {std::string(76, 'n'), 1}, // 76 + blank + "3" is exactly 78
        {std::string(77, 'n'), 0},
        {"two words", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        MFILE* h = mem_fopen(d.file("p.dat").c_str(), "wb");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(pile_add_file(h, src.c_str(), c.name.c_str(), 1), c.added) << c.name;
        mem_fclose(&h);
        // Each case opens the pile anew, so the size belongs to that case alone: 80 + 3 = 83 when
        // added, 0 when refused. A refused name must not leave even a part of a header behind.
        EXPECT_EQ(ktest::read_file(d.file("p.dat")).size(), c.added ? 83u : 0u) << c.name;
    }
    MFILE* h = mem_fopen(d.file("p.dat").c_str(), "wb");
    EXPECT_EQ(pile_add_file(h, d.file("missing").c_str(), "missing", 1), 0);
    mem_fclose(&h);
}

TEST(PileWriter, UnwritablePileFailsAndKeepsNothingHalfWritten) {
    ktest::TempDir d;
    std::string src = d.file("src");
    ktest::write_file(src, "data");
    const char* sources[] = {src.c_str()};
    const char* names[] = {"src"};
    EXPECT_EQ(pile_files(d.file("no/such/folder/p.dat").c_str(), sources, names, 1, 1), 0);
    // A skipped source still leaves a valid pile of the others.
    std::string gone = d.file("gone");
    const char* two_sources[] = {gone.c_str(), src.c_str()};
    const char* two_names[] = {"gone", "src"};
    ASSERT_EQ(pile_files(d.file("p.dat").c_str(), two_sources, two_names, 2, 1), 1);
    // Only "data" is stored: 80 + 4 = 84 bytes, with no gap or header for the missing source.
    EXPECT_EQ(ktest::read_file(d.file("p.dat")).size(), 84u);
}
