#include "lang.h"

#include "emsg.h"
#include "ini.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include "cwd_guard.h"
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const master = "# the shipped English\n"
                           "SC:Open\n:Open\n\n"
                           "S:Greeting\n:Hello there\n\n"
                           "S:Close\n:Close\n\n"
                           "S:New %d\n\n"
                           "SH:Tagged <b>bold</b> ||var||\n:Tagged <b>bold</b> ||var||\n";

const char* const german = "# Deutsch\n"
                           "S:Open\n:Öffnen\n\n"
                           "S:Greeting\n:Greeting\n\n"
                           "S:Open\n:Nochmal\n\n"
                           "S:Gone\n:Weg\n"
                           "replace_word a b\n";

class LangUpgrade : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        mkdir(dir.file("lang").c_str(), 0700);
        mkdir(dir.file("lang/original").c_str(), 0700);
        ktest::write_file(dir.file("lang/original/English.txt"), master);
    }
    void TearDown() override {
        imsg_set_install(0);
        ini_reset_defaults();
    }
    std::string file(const std::string& name) { return ktest::read_file(dir.file("lang/" + name)); }
    std::string upgrade(const std::string& wildcard, int replace) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(lang_upgrade(dir.file("lang/original/English.txt").c_str(), dir.file(wildcard).c_str(), replace), 1);
        return testing::internal::GetCapturedStdout();
    }
};

bool has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

TEST_F(LangUpgrade, KeepsTheFileAndAppendsWhatItLacks) {
    ktest::write_file(dir.file("lang/Deutsch(German).txt"), german);
    std::string out = upgrade("lang/Deutsch(German).txt", 0);
    EXPECT_EQ(file("Deutsch(German).txt"), "# Deutsch\n"
                                           "SC:Open\n:Öffnen\n\n"
                                           "S:Greeting\n:Greeting\n\n"
                                           "S:Open\n:Nochmal\n\n"
                                           "S:Gone\n:Weg\n"
                                           "replace_word a b\n"
                                           "# The following phrases are new to Kestrum 2.6k\n\n"
                                           "S:Close\n:Close\n\n"
                                           "S:New %d\n:New %d\n\n"
                                           "SH:Tagged <b>bold</b> ||var||\n:Tagged <b>bold</b> ||var||\n\n");
    EXPECT_EQ(file("Deutsch(German).txt.old"), german);
    EXPECT_FALSE(ktest::file_exists(dir.file("lang/Deutsch(German).txt.new")));
    const std::string path = dir.file("lang/Deutsch(German).txt");
    EXPECT_TRUE(has(out, "Upgrading language file " + path + " using new language file " +
                             dir.file("lang/original/English.txt")))
        << out;
    EXPECT_TRUE(has(out, "Appended 3 new entries to " + path)) << out;
    EXPECT_TRUE(has(out, "There are still 1 un-translated entries in " + path)) << out;
    EXPECT_FALSE(has(out, "Replaced")) << out;

    // Again: nothing new, and the untranslated greeting takes the master's text.
    out = upgrade("lang/Deutsch(German).txt", 1);
    EXPECT_TRUE(has(out, "Appended 0 new entries")) << out;
    EXPECT_TRUE(has(out, "Replaced 1 un-translated entries in " + path)) << out;
    std::string now = file("Deutsch(German).txt");
    EXPECT_TRUE(has(now, "S:Greeting\n:Hello there\n\n")) << now;
    EXPECT_EQ(now.find("# The following phrases"), now.rfind("# The following phrases"));
}

TEST_F(LangUpgrade, TestLanguagesGetTheirOwnTexts) {
    const struct {
        const char* name;
        const char* close;
        const char* tagged;
    } cases[] = {
        {"UPPERCASE.txt", ":CLOSE", ":TAGGED <b>BOLD</b> ||var||"},
        {"Rot13.txt", ":Pybfr", ":Gnttrq <b>obyq</b> ||var||"},
        {"Double.txt", ":CClloossee", ":TTaaggggeedd <b>bboolldd</b> ||var||"},
        {"XXX.txt", ":XXXXX", ":XXXXXX <b>XXXX</b> ||var||"},
        {"Blank.txt", ":\n", ":\n"},
        {"Dutch.txt", ":Close", ":Tagged <b>bold</b> ||var||"},
    };
    for (const auto& c : cases) ktest::write_file(dir.file(std::string("lang/") + c.name), "S:Open\n:Open\n");
    upgrade("lang/*.txt", 0);
    for (const auto& c : cases) {
        std::string text = file(c.name);
        EXPECT_TRUE(has(text, std::string("S:Close\n") + c.close)) << c.name << "\n" << text;
        EXPECT_TRUE(has(text, std::string("SH:Tagged <b>bold</b> ||var||\n") + c.tagged)) << c.name << "\n" << text;
        EXPECT_TRUE(has(text, "SC:Open\n:Open\n")) << c.name;
    }
}

TEST_F(LangUpgrade, EnglishFileReportsNoTranslationCounts) {
    ktest::write_file(dir.file("lang/English.txt"), "S:Greeting\n:Greeting\n");
    std::string out = upgrade("lang/English.txt", 0);
    EXPECT_TRUE(has(out, "Appended 4 new entries")) << out;
    EXPECT_FALSE(has(out, "un-translated")) << out;
}

TEST_F(LangUpgrade, UnreadableMasterDoesNothing) {
    ktest::write_file(dir.file("lang/Dutch.txt"), "S:Open\n:Open\n");
    EXPECT_EQ(lang_upgrade(dir.file("lang/none.txt").c_str(), dir.file("lang/*.txt").c_str(), 0), 0);
    EXPECT_EQ(file("Dutch.txt"), "S:Open\n:Open\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("lang/Dutch.txt.old")));
}

TEST_F(LangUpgrade, CommandLineModes) {
    ktest::write_file(dir.file("lang/Dutch.txt"), "S:Open\n:Open\n");
    ktest::Cwd here(dir.path());
    testing::internal::CaptureStdout();
    EXPECT_EQ(lang_upgrade_mode(1, nullptr), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "Usage: -lang_ugprade (destination_file) (source_file) (replace_untranslated_phrases)\n"));
    EXPECT_TRUE(has(out, "Default server upgrade does: -lang_upgrade lang/*.txt lang/original/English.txt 0\n"));

    char dest[] = "lang/*.txt", bad[] = "lang/missing.txt", one[] = "1";
    char* wrong[] = {dest, bad, one};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lang_upgrade_mode(3, wrong), 1);
    out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(out, "Upgrading languages file(s) \"lang/*.txt\" using \"lang/missing.txt\"\n")) << out;
    EXPECT_TRUE(has(out, "Replacing untranslated phrases with new values from \"lang/missing.txt\"\n")) << out;
    EXPECT_TRUE(has(err, "lang/missing.txt")) << err;

    testing::internal::CaptureStdout();
    EXPECT_EQ(lang_upgrade2_mode(0, nullptr), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "Upgrading language file lang/Dutch.txt using new language file lang/original/English.txt\n"))
        << out;
    EXPECT_TRUE(has(file("Dutch.txt"), "S:Close\n:Close\n"));
}

} // namespace
