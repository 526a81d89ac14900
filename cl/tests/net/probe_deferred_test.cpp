// mivra-probe's callme on the real loop, and unpile on a pile the server wrote.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(ProbeDeferred, CallMeEntriesThenSoonCallsOnTheRealLoop) {
    ktest::RunOptions opt;
    opt.timeout = std::chrono::seconds(20);
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "callme"}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "B 1\nC 2\nD 2\nA 6\nsoon1\nsoon2\nsoon3\n");
}

TEST(ProbeDeferred, UnpileTakesTheServersPile) {
    ktest::TempDir d;
    std::string s = d.file("s");
    mkdir(s.c_str(), 0700);
    ASSERT_TRUE(ktest::write_file(s + "/a.wav", "a"));
    ASSERT_TRUE(ktest::write_file(s + "/b.wav", "bb"));
    auto pile = ktest::run_program({ktest::bin_path("kestrumsvr"), "-pile", d.file("s.dat"), s});
    ASSERT_EQ(pile.status, 0) << pile.err;
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "unpile", d.file("s.dat"), d.file("out"), "1", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(ktest::read_file(d.file("out/a.wav")), "a");
    EXPECT_EQ(ktest::read_file(d.file("out/b.wav")), "bb");
    auto diff = ktest::run_program({"/usr/bin/diff", "-r", s, d.file("out")});
    EXPECT_EQ(diff.status, 0) << diff.out;

    // A file below a folder of the source is packed with its path: never written.
    mkdir((s + "/sub").c_str(), 0700);
    ASSERT_TRUE(ktest::write_file(s + "/sub/x.wav", "x"));
    pile = ktest::run_program({ktest::bin_path("kestrumsvr"), "-pile", d.file("s2.dat"), s});
    ASSERT_EQ(pile.status, 0) << pile.err;
    r = ktest::run_program({ktest::bin_path("mivra-probe"), "unpile", d.file("s2.dat"), d.file("out2"), "1", "0"});
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(ktest::read_file(d.file("out2/b.wav")), "bb");
    EXPECT_FALSE(ktest::file_exists(d.file("out2/sub")));
    EXPECT_FALSE(ktest::file_exists(d.file("out2/x.wav")));
}

}  // namespace
