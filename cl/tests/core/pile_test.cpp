// The pile reader on piles made here byte for byte.
#include "core/pile.h"
#include "testsupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cl::unpile3;

// One entry: the header text padded with zero bytes to 80, then the bytes.
std::string Entry(const std::string& header, const std::string& content) {
    std::string h = header;
    h.resize(cl::kPileHeaderSize, '\0');
    return h + content;
}
std::string Entry(const char* name, const std::string& content) {
    return Entry(std::string(name) + " " + std::to_string(content.size()), content);
}

struct Pile : testing::Test {
    ktest::TempDir dir;
    std::string pile = dir.file("p.dat"), out = dir.file("out");
    int Unpack(const std::string& bytes, bool overwrite = false) {
        EXPECT_TRUE(ktest::write_file(pile, bytes));
        return unpile3(pile, out, true, overwrite);
    }
    std::string At(const std::string& name) { return ktest::read_file(out + "/" + name); }
    bool Has(const std::string& name) { return ktest::file_exists(out + "/" + name); }
};

TEST_F(Pile, ExistingFileStaysWithOverwriteOff) {
    mkdir(out.c_str(), 0700);
    ASSERT_TRUE(ktest::write_file(out + "/b.wav", "old"));
    std::string bytes = Entry("a.wav", "a") + Entry("b.wav", "bb") + Entry("c.wav", std::string("c\0c\n", 4));
    EXPECT_EQ(Unpack(bytes), 1);
    EXPECT_EQ(At("a.wav"), "a");
    EXPECT_EQ(At("b.wav"), "old");
    EXPECT_EQ(At("c.wav"), std::string("c\0c\n", 4));
    EXPECT_EQ(Unpack(bytes, true), 1);
    EXPECT_EQ(At("b.wav"), "bb");
}

TEST_F(Pile, HeaderCutAt50BytesEndsNormally) {
    std::string bytes = Entry("a.wav", "a") + Entry("b.wav", "bb");
    EXPECT_EQ(Unpack(bytes + Entry("c.wav", "ccc").substr(0, 50)), 1);
    EXPECT_EQ(At("a.wav"), "a");
    EXPECT_EQ(At("b.wav"), "bb");
    EXPECT_FALSE(Has("c.wav"));
}

TEST_F(Pile, NamesOutsideTheFolderWriteNothing) {
    std::string bytes;
    for (const char* name : {"sub/x.wav", "../x.wav", "..", ".", "a\\b.wav", "c:x.wav", "/tmp/x.wav"})
        bytes += Entry(name, "x");
    bytes += Entry("ok.wav", "ok");
    EXPECT_EQ(Unpack(bytes), 1);
    EXPECT_EQ(At("ok.wav"), "ok");
    EXPECT_FALSE(ktest::file_exists(out + "/sub"));
    EXPECT_FALSE(ktest::file_exists(dir.file("x.wav")));
    EXPECT_FALSE(Has("a\\b.wav"));
    EXPECT_FALSE(Has("c:x.wav"));
}

TEST_F(Pile, LinkInTheFolderIsReplacedNotFollowed) {
    mkdir(out.c_str(), 0700);
    std::string outside = dir.file("outside.wav");
    ASSERT_EQ(symlink(outside.c_str(), (out + "/x.wav").c_str()), 0);  // dangling: "does not exist"
    EXPECT_EQ(Unpack(Entry("x.wav", "new")), 1);
    EXPECT_FALSE(ktest::file_exists(outside));
    struct stat st{};
    ASSERT_EQ(lstat((out + "/x.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(At("x.wav"), "new");
}

TEST_F(Pile, EmptyEntriesAreEmptyFiles) {
    EXPECT_EQ(Unpack(Entry("e.wav", "") + Entry("a.wav", "a") + Entry("f.wav", "")), 1);
    EXPECT_TRUE(Has("e.wav"));
    EXPECT_EQ(At("e.wav"), "");
    EXPECT_EQ(At("a.wav"), "a");
    EXPECT_TRUE(Has("f.wav"));
}

TEST_F(Pile, BadPilesStopWithZero) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut inside an entry", Entry("a.wav", "a") + Entry(std::string("b.wav 5"), "bb")},
        {"negative size", Entry("a.wav", "a") + Entry(std::string("b.wav -1"), "")},
        {"one word", Entry("a.wav", "a") + Entry(std::string("b.wav"), "")},
    };
    for (const Case& c : cases) {
        ktest::remove_tree(out);
        EXPECT_EQ(Unpack(c.bytes), 0) << c.what;
        EXPECT_EQ(At("a.wav"), "a") << c.what;  // entries before stay
        EXPECT_FALSE(Has("b.wav")) << c.what;
    }
    EXPECT_EQ(unpile3(dir.file("missing.dat"), out, true, false), 0);
}

}  // namespace
