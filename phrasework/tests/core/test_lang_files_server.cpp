// A language saved by the editor is one that kestrumsvr's language test
// accepts without errors.
#include "cwd_guard.h"
#include "lang_files.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// Runs the server's language test on <data>/lang/<name>.txt.
ktest::RunResult LangTest(const ktest::TempDir& data, const std::string& name) {
    const std::string ini = data.file("kestrumsvr.ini");
    EXPECT_TRUE(ktest::write_file(ini, "path " + data.path() + "\ndomain localhost\n"));
    ktest::RunOptions opt;
    opt.cwd = data.path();
    return ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini, "-langtest", name}, opt);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SavedLanguage, ServerFindsNoErrors) {
    ktest::TempDir data;
    const std::string lang_dir = data.file("lang");
    ASSERT_EQ(mkdir(lang_dir.c_str(), 0700), 0);
    ktest::Cwd cwd(lang_dir);
    for (std::string source : {"English", "Deutsch(German)", "Español(Spanish)"}) {
        // A new language started from a shipped one, edited and saved.
        ASSERT_TRUE(CopyWholeFile(ktest::source_dir() + "/lang/" + source + ".txt", "FRANCAIS.txt"));
        Lang lang;
        std::string licence, english, status;
        ASSERT_TRUE(LoadLanguageFiles("FRANCAIS", lang, licence, english, status)) << status;
        int edited = 0;
        for (PHRASE* p = lang.phrases; p; p = p->next)
            if (p->flag_w && p->english.find('%') == std::string::npos && edited++ < 20)
                p->translation = "Fr\r\n\"" + p->english + "\"\t\\";
        lang.clock24 = 1;
        lang.time_separator = "h";
        ASSERT_TRUE(SaveLanguageFiles(lang, "Licence\nfrançaise", status)) << status;

        auto r = LangTest(data, "FRANCAIS");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string said = r.out + r.err;
        EXPECT_TRUE(Contains(said, "No errors found in " + data.file("lang/FRANCAIS.txt"))) << source << "\n" << said;
        EXPECT_FALSE(Contains(said, "Can't find language data file")) << said;
    }
}

// The test tells a bad file from a good one, so the check above means something.
TEST(SavedLanguage, ServerReportsABrokenFile) {
    ktest::TempDir data;
    ASSERT_EQ(mkdir(data.file("lang").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(data.file("lang/FRANCAIS.txt"), "S:a\n:b\nS:a\n:c\n"));
    auto r = LangTest(data, "FRANCAIS");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_FALSE(Contains(r.out + r.err, "No errors found")) << r.out << r.err;
}

} // namespace
