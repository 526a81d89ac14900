// Phrasework on a real X server in a copy of the shipped language folder:
// a new language made from English, edited and saved, is one the server's
// language test accepts. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The n-th line (from 1) of the text, without its line end.
std::string Line(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 1; i < n && at != std::string::npos; i++) {
        at = text.find('\n', at);
        if (at != std::string::npos) at++;
    }
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

TEST(E2E, PhraseworkMakesAndSavesANewLanguage) {
    const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout", "cmp"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    ktest::TempDir work;
    const std::string lang = work.file("lang");
    std::filesystem::copy(ktest::source_dir() + "/lang", lang, std::filesystem::copy_options::recursive);
    const std::string shots = e2e::shots_folder();
    // The script lies beside this test, not among the client's.
    auto r = e2e::run_script("../../../phrasework/tests/e2e/phrasework.sh", {ktest::bin_dir(), lang, shots});
    std::cout << r.out;
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/phrasework.err");
    e2e::expect_in_order(r.out, 0, {"window: Kestrum Language Translation 1.0a", "copied: FRANCAIS.txt",
                                    ("screenshot: " + shots + "/phrasework.png").c_str()});

    EXPECT_TRUE(ktest::file_exists(lang + "/FRANCAIS.old"));
    const std::string txt = ktest::read_file(lang + "/FRANCAIS.txt");
    EXPECT_TRUE(StartsWith(Line(txt, 2), "# For hand editing instructions see ")) << Line(txt, 2);
    EXPECT_NE(txt.find("\nS:Today\n:Todayx\n"), std::string::npos) << "the typed letter was saved";
    const std::string dat = ktest::read_file(lang + "/FRANCAIS.dat");
    EXPECT_TRUE(StartsWith(dat, "# Language date and time formats")) << dat;
    const std::string last = "time_format : am pm";
    EXPECT_TRUE(dat.size() >= last.size() + 1 && dat.compare(dat.size() - last.size() - 1, last.size() + 1, last + "\n") == 0)
        << dat;

    // The server's language test on the saved files, in a data folder of its own.
    ktest::TempDir data;
    ASSERT_EQ(mkdir(data.file("lang").c_str(), 0700), 0);
    for (const char* name : {"FRANCAIS.txt", "FRANCAIS.dat"})
        ASSERT_TRUE(ktest::write_file(data.file(std::string("lang/") + name), ktest::read_file(lang + "/" + name)));
    const std::string ini = data.file("kestrumsvr.ini");
    ASSERT_TRUE(ktest::write_file(ini, "path " + data.path() + "\ndomain localhost\n"));
    ktest::RunOptions opt;
    opt.cwd = data.path();
    auto t = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini, "-langtest", "FRANCAIS"}, opt);
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    EXPECT_NE((t.out + t.err).find("No errors found in " + data.file("lang/FRANCAIS.txt")), std::string::npos)
        << t.out << t.err;
}

}  // namespace
