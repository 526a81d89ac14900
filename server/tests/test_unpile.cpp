// Pile reader: round trips, names that would leave the destination, damaged
// and cut-short piles, the overwrite and Original-copy variants and the
// -unpile tool mode.
#include "pile.h"
#include "unpile.h"

#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace {

// One entry as the writer lays it out, with any header text the test wants.
std::string entry(const std::string& header_text, const std::string& data) {
    // A header is a fixed 80 bytes filled with zeros, so shorter text ends in a zero byte, and the
    // data follows at once with no padding.
    std::string h(80, '\0');
    // Text of 80 characters or more is cut at 80 and leaves no closing zero; the damaged-header
    // test relies on that.
    memcpy(h.data(), header_text.data(), header_text.size() < 80 ? header_text.size() : 80);
    return h + data;
}

// The size comes from the data itself, so header and data agree: entry_of("a.txt", "alpha") has
// the text "a.txt 5" and is 85 bytes long.
std::string entry_of(const std::string& name, const std::string& data) {
    return entry(name + " " + std::to_string(data.size()), data);
}

// Every name below dir, folders with a trailing '/'.
std::set<std::string> tree(const std::string& dir, const std::string& prefix = "") {
    std::set<std::string> out;
    DIR* d = opendir(dir.c_str());
    // A missing folder gives the same empty set as an empty one, so a test can compare the
    // destination even if nothing created it.
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        std::string full = dir + "/" + n;
        // If stat fails, the name is still recorded as a plain file, so a broken link can't go
        // unnoticed.
        if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out.insert(prefix + n + "/");
            // The path so far is handed down as the prefix, so names come out relative to the
            // first dir, such as "Original/t/page.htm".
            for (const auto& s : tree(full, prefix + n + "/")) out.insert(s);
        } else {
            out.insert(prefix + n);
        }
    }
    closedir(d);
    return out;
}

class Unpile : public ::testing::Test {
protected:
    // Every call writes the same p.dat, so a loop over several piles replaces the last one and the
    // folder holds a single pile file.
    std::string pile(const std::string& bytes) {
        std::string p = d.file("p.dat");
        ktest::write_file(p, bytes);
        return p;
    }
    // This only names the folder. Tests that need something in it beforehand create it themselves.
    std::string dest() const { return d.file("out"); }
    ktest::TempDir d;
};

} // namespace

TEST_F(Unpile, RoundTripKeepsBytesNamesAndSubfolders) {
    std::string binary;
    // The content is 20,257 bytes: each byte value once, zero included, then a long run of
    // carriage returns and a line feed. Line-end translation or stopping at a zero byte would
    // break the comparison below.
    for (int i = 0; i < 256; i++) binary += static_cast<char>(i);
    binary += std::string(20000, '\r') + "\n";
    ktest::write_file(d.file("a.bin"), binary);
    ktest::write_file(d.file("b.htm"), "<p>first</p>\n");
    ktest::write_file(d.file("c.htm"), "<p>second</p>\n");
    std::string a = d.file("a.bin"), b = d.file("b.htm"), c = d.file("c.htm");
    // The longest name whose header text still fits: 76 characters, a blank, "5".
    std::string longest = "snd/" + std::string(72, 'n');
    ktest::write_file(d.file("e.txt"), "12345");
    std::string e = d.file("e.txt");
    const char* sources[] = {a.c_str(), b.c_str(), c.c_str(), e.c_str()};
    // Names pair with the sources by position. Two of them are page.htm on purpose, so the pile
    // holds that name twice.
    const char* names[] = {"snd/a.bin", "page.htm", "page.htm", longest.c_str()};
    ASSERT_EQ(pile_files(d.file("p.dat").c_str(), sources, names, 4, 1), 1);

    // The destination need not exist yet, nor its parent.
    std::string out = d.file("deep/out");
    ASSERT_EQ(unpile3(d.file("p.dat").c_str(), out.c_str(), 1, 1), 1);
    EXPECT_EQ(ktest::read_file(out + "/snd/a.bin"), binary);
    EXPECT_EQ(ktest::read_file(out + "/page.htm"), "<p>second</p>\n"); // the later namesake wins
    EXPECT_EQ(ktest::read_file(out + "/" + longest), "12345");
    // The whole tree is compared, so a stray extra file fails the test as surely as a missing one.
    EXPECT_EQ(tree(out), (std::set<std::string>{"snd/", "snd/a.bin", "page.htm", longest}));
    EXPECT_STREQ(unpile_last_error(), "");
}

TEST_F(Unpile, RefusesNamesThatLeaveTheDestination) {
    std::string outside = d.file("escaped");
    // The destination is "out", so "escaped" is its sibling: "../escaped" and "sub/../../escaped"
    // both resolve to it, and the fourth name is its absolute path. The last one uses a backslash
    // as the separator.
    const std::string names[] = {"../escaped", "sub/../../escaped", "..", outside, "..\\escaped"};
    for (const auto& name : names) {
        // The bad entry comes first, so good.txt can be found only if exactly the 4 bytes of
        // "evil" are passed over.
        std::string p = pile(entry_of(name, "evil") + entry_of("good.txt", "fine"));
        // One refused entry makes the whole result 0, although the entry after it is unpacked.
        EXPECT_EQ(unpile3(p.c_str(), dest().c_str(), 0, 1), 0) << name;
        EXPECT_NE(std::string(unpile_last_error()).find("refused"), std::string::npos) << name;
        EXPECT_FALSE(ktest::file_exists(outside)) << name;
        // The refused entry's data is skipped, and the rest still unpacks.
        EXPECT_EQ(ktest::read_file(dest() + "/good.txt"), "fine") << name;
        // Looking at the parent folder also catches a leftover "sub" folder or a file whose name
        // literally contains the backslash.
        EXPECT_EQ(tree(d.path()), (std::set<std::string>{"p.dat", "out/", "out/good.txt"})) << name;
        ktest::remove_tree(dest());
    }
}

// The size in a header is the only way to find the next header, so after a bad one the reader has
// to stop: first.txt stays and last.txt is never reached.
TEST_F(Unpile, DamagedHeaderStopsAfterTheEntriesBeforeIt) {
    std::string no_zero(80, 'x');
    const std::string headers[] = {
        std::string("name\0 3", 7), // a zero byte before the size: no size
        "name",                     // no size
        "name -3",
        "name 3x",
        "name 99999999999999999999",
        no_zero,                    // the text never ends inside the header
    };
    for (const auto& h : headers) {
        // The damaged entry carries 3 bytes of data, so a reader that took "3x" as 3 would go on
        // to unpack last.txt and fail the comparison.
        std::string p = pile(entry_of("first.txt", "one") + entry(h, "abc") + entry_of("last.txt", "two"));
        EXPECT_EQ(unpile3(p.c_str(), dest().c_str(), 0, 1), 0) << h;
        EXPECT_EQ(tree(dest()), (std::set<std::string>{"first.txt"})) << h;
        ktest::remove_tree(dest());
    }
}

TEST_F(Unpile, CutShortPileIsReportedAndLeavesNoPartialFile) {
    // The pile is 85 + 91 = 176 bytes: an 80-byte header with 5 bytes of data, then one with 11.
    // The keep values below are offsets into it.
    std::string whole = entry_of("a.txt", "alpha") + entry_of("b.txt", "bravo-bravo");
    struct {
        size_t keep;
        int result;
        std::set<std::string> files;
    } cases[] = {
        {whole.size(), 1, {"a.txt", "b.txt"}},
        {whole.size() - 1, 0, {"a.txt"}},  // inside the last entry's data
        {85 + 80, 0, {"a.txt"}},           // just after the last header
        {85 + 40, 0, {"a.txt"}},           // inside the last header
        {85, 1, {"a.txt"}},                // a whole pile of one entry
        {0, 1, {}},                        // a pile of no entries
    };
    // A cut exactly between entries, at 0 or 85, can't be told from a complete pile and counts as
    // success. At 175 one byte of b.txt is lacking, and the file must not remain with the other
    // ten.
    for (const auto& c : cases) {
        std::string p = pile(whole.substr(0, c.keep));
        EXPECT_EQ(unpile3(p.c_str(), dest().c_str(), 0, 1), c.result) << c.keep;
        EXPECT_EQ(tree(dest()), c.files) << c.keep;
        if (!c.result) {
            EXPECT_NE(std::string(unpile_last_error()).find("cut short"), std::string::npos);
        }
        ktest::remove_tree(dest());
    }
}

TEST_F(Unpile, WithoutOverwriteExistingFilesStayAndLaterEntriesStillUnpack) {
    std::string p = pile(entry_of("kept.htm", "shipped") + entry_of("new.htm", "shipped too"));
    mkdir(dest().c_str(), 0700);
    ktest::write_file(dest() + "/kept.htm", "edited by the administrator");
    // Skipping a file that exists is not a failure, so the result is 1 even though kept.htm was
    // not written.
    ASSERT_EQ(unpile3(p.c_str(), dest().c_str(), 0, 0), 1);
    EXPECT_EQ(ktest::read_file(dest() + "/kept.htm"), "edited by the administrator");
    EXPECT_EQ(ktest::read_file(dest() + "/new.htm"), "shipped too");
    ASSERT_EQ(unpile3(p.c_str(), dest().c_str(), 0, 1), 1);
    EXPECT_EQ(ktest::read_file(dest() + "/kept.htm"), "shipped");
}

TEST_F(Unpile, TargetThatCannotBeWrittenFailsButOthersUnpack) {
    mkdir(dest().c_str(), 0700);
    mkdir((dest() + "/a_folder").c_str(), 0700);     // a file can't replace a folder
    ktest::write_file(dest() + "/a_file", "plain"); // nor hold a subfolder
    std::string p = pile(entry_of("a_folder", "x") + entry_of("a_file/inner", "y") + entry_of("ok", "z"));
    // Both bad targets come before "ok" in the pile, so this shows that a write failure lowers the
    // result to 0 but doesn't end the loop.
    EXPECT_EQ(unpile3(p.c_str(), dest().c_str(), 0, 1), 0);
    EXPECT_EQ(ktest::read_file(dest() + "/ok"), "z");
    EXPECT_EQ(ktest::read_file(dest() + "/a_file"), "plain");
    EXPECT_EQ(tree(dest()), (std::set<std::string>{"a_folder/", "a_file", "ok"}));
}

// The plain call fills the destination and an "Original" folder inside it with the same tree; the
// unpile2 call below, with 0 as its last argument, makes no such folder.
TEST_F(Unpile, CopyVariantWritesEveryFileTwice) {
    std::string p = pile(entry_of("t/page.htm", "page") + entry_of("top.htm", "top"));
    ASSERT_EQ(unpile(p.c_str(), dest().c_str()), 1);
    EXPECT_EQ(tree(dest()), (std::set<std::string>{"t/", "t/page.htm", "top.htm", "Original/", "Original/t/",
                                                   "Original/t/page.htm", "Original/top.htm"}));
    EXPECT_EQ(ktest::read_file(dest() + "/Original/t/page.htm"), "page");
    ktest::remove_tree(dest());
    ASSERT_EQ(unpile2(p.c_str(), dest().c_str(), 1, 0), 1);
    EXPECT_FALSE(ktest::file_exists(dest() + "/Original"));
    // A failed first pass writes no pristine copy.
    ktest::remove_tree(dest());
    // The destination was just removed, so an "Original" folder found afterwards could only come
    // from this call.
    EXPECT_EQ(unpile_binary(d.file("missing.dat").c_str(), dest().c_str()), 0);
    EXPECT_FALSE(ktest::file_exists(dest() + "/Original"));
}

TEST_F(Unpile, ToolModeExitCodesAndReasons) {
    std::string p = pile(entry_of("a", "1") + entry_of("../b", "2"));
    std::string good = d.file("good.dat");
    ktest::write_file(good, entry_of("a", "1"));
    std::string missing = d.file("missing.dat");
    std::string out = dest();
    struct {
        std::vector<std::string> args;
        int code;
        std::string out_has, err_has;
    } cases[] = {
        {{good, out}, 0, "unpile Usage:\n -unpile fname dest binary\n", ""},
        {{good, out, "1"}, 0, "", ""},
        {{p, out, "1"}, 1, "", "refused the entry [../b]"},
        {{missing, out, "0"}, 1, "Unpile " + missing + ". Failed to read it\n", "can't read the pile"},
    };
    for (auto& c : cases) {
        std::vector<char*> argv;
        // The pointers lead into the strings of c.args, so those must not change until the call
        // returns; c is not const because argv needs writable characters.
        for (auto& a : c.args) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int code = unpile_mode(static_cast<int>(argv.size()), argv.data());
        // Both captures are ended before the checks, so failure messages reach the real output.
        std::string so = testing::internal::GetCapturedStdout();
        std::string se = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.args[0];
        // An empty expected text is found at position 0 in any output, so those cases check
        // nothing here.
        EXPECT_NE(so.find(c.out_has), std::string::npos) << so;
        EXPECT_NE(se.find(c.err_has), std::string::npos) << se;
        if (c.code) {
            EXPECT_NE(se.find("kestrumsvr: -unpile: "), std::string::npos) << se;
        }
    }
    EXPECT_EQ(ktest::read_file(out + "/a"), "1");
}
