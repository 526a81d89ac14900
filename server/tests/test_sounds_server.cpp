// The sound catalogue seen through a running server, and the tool modes of
// the change history and the language build test.
#include "testsupport.h"
#include "unpile.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

std::string get(ktest::ServerRun& s, const std::string& path, const std::string& out) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-o", out, "-w", "%{http_code}", "--max-time", "10", s.url(path)})
        .out;
}

bool make_wav(const std::string& path, const char* tone) {
    return ktest::run_program({"/usr/bin/sox", "-n", "-r", "8000", "-b", "8", path, "synth", "0.05", "sine", tone})
               .status == 0;
}

TEST(SoundsServer, PackagesAndSoundsAreServed) {
    ktest::ServerRun s;
    s.domain = "chat.test";
    mkdir(s.dir.file("sounds").c_str(), 0700);
    ASSERT_TRUE(make_wav(s.dir.file("sounds/Ding.wav"), "440"));
    ASSERT_TRUE(make_wav(s.dir.file("sounds/Default.wav"), "880"));
    ASSERT_TRUE(s.start("languages English\n"));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(s.dir.file("sounds/English.dat")); },
                                  std::chrono::seconds(5)));

    ktest::TempDir out;
    EXPECT_EQ(get(s, "/sounds/English.dat", out.file("en.dat")), "200");
    ASSERT_EQ(unpile3(out.file("en.dat").c_str(), out.file("en").c_str(), 1, 1), 1) << unpile_last_error();
    EXPECT_EQ(ktest::read_file(out.file("en/Ding.wav")), ktest::read_file(s.dir.file("sounds/Ding.wav")));
    EXPECT_EQ(ktest::read_file(out.file("en/Default.wav")), ktest::read_file(s.dir.file("sounds/Default.wav")));

    struct row {
        const char* path;
        const char* file; // what the answer holds
    } rows[] = {
        {"/sounds/Ding.wav", "sounds/Ding.wav"},
        {"/sounds/ding.WAV", "sounds/Ding.wav"},
        {"/sounds/Unknown.wav", "sounds/Default.wav"},
        {"/sounds/kestrumsvr.ini.dat", "sounds/Default.wav"}, // only a language's package
        {"/sounds/English.dat", "sounds/English.dat"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(get(s, r.path, out.file("got")), "200") << r.path;
        EXPECT_EQ(ktest::read_file(out.file("got")), ktest::read_file(s.dir.file(r.file))) << r.path;
    }
}

TEST(ToolModes, VerChangesWritesTheTableAndLangBuildTestListsNothing) {
    ktest::TempDir d;
    ktest::write_file(d.file("changes.txt"), "d 2.6k 10 May 2004\n2.6k s f Fixed a crash\n");
    ktest::RunOptions o;
    o.cwd = d.path();
    ktest::RunResult r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ver_changes"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Created changes file [changes.htm]"), std::string::npos) << r.out;
    EXPECT_NE(ktest::read_file(d.file("changes.htm")).find("<li>Fixed a crash</li>"), std::string::npos);

    r = ktest::run_program({ktest::bin_path("kestrumsvr"), "-langbuildtest"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "lang_build_test()\nlang_build_test() done\n");
}

} // namespace
