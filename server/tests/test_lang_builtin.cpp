/*
 * Exercises phrase translation by number and the cycle that has phrases translated through web
 * pages. Numbers such as 1, 2, 3 and 16 alter the text mechanically, while 6 looks phrases up. In
 * the cycle a phrase is encoded so that its variables survive, recorded on page files, and later
 * repaired from the .out files that come back. The fixture loads two tiny phrase files with
 * building switched on, and its tests call lang_build_to_html_begin before they encode, record or
 * look up.
 */
#include "lang.h"

#include "dfile.h"
#include "ini.h"
#include "testsupport.h"

#include <cstring>
#include <gtest/gtest.h>

#include "cwd_guard.h"
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LangBuiltin, TestLanguagesTransformOnlyPlainText) {
    // Variables, number formats, tags and a backslash-n escape stand beside ordinary words, so a
    // transform that touched them would show. The n of the escape stays even under number 2, which
    // turns a plain n into a.
    const char* phrase = "Send ||user_name|| %d <b>new</b> %5.2f%% files\\n now";
    const struct {
        int n;
        const char* expected;
    } cases[] = {
        {1, "SEND ||user_name|| %d <b>NEW</b> %5.2f%% FILES\\n NOW"},
        {2, "Fraq ||user_name|| %d <b>arj</b> %5.2f%% svyrf\\n abj"},
        {3, "SSeenndd ||user_name|| %d <b>nneeww</b> %5.2f%% ffiilleess\\n nnooww"},
        {16, "XXXX ||user_name|| %d <b>XXX</b> %5.2f%% XXXXX\\n XXX"},
        {0, phrase},
        {-1, phrase},
        {17, phrase},
    };
    for (const auto& c : cases) EXPECT_STREQ(lang_translate(phrase, c.n), c.expected) << c.n;
    EXPECT_STREQ(lang_translate("Abc", 2), "Nop");
    EXPECT_STREQ(lang_translate("A1 b2", 16), "X1 X2");
    // Number 4 gives an empty string, unlike 0, -1 and 17, which hand the phrase back.
    EXPECT_STREQ(lang_translate("Anything", 4), "");
    EXPECT_STREQ(lang_translate("||open var", 1), "||OPEN VAR");
    EXPECT_EQ(torot13('n'), 'a');
    EXPECT_EQ(torot13('M'), 'Z');
    EXPECT_EQ(torot13('5'), '5');
}

TEST(LangBuiltin, NamesAndNumbers) {
    EXPECT_STREQ(mod_function_fname(0), "English");
    EXPECT_STREQ(mod_function_fname(5), "Espa\xc3\xb1ol(Spanish)");
    // The literal is split because a hex escape takes in all hex digits that follow: the a of
    // "ais" would otherwise join it.
    EXPECT_STREQ(mod_function_fname(12), "Fran\xc3\xa7" "ais(French)");
    EXPECT_STREQ(mod_function_fname(16), "XXX");
    EXPECT_STREQ(mod_function_fname(-1), "original/English");
    EXPECT_STREQ(mod_function_fname(18), "original/English");
    EXPECT_EQ(lang_mod_first(), 5);
    EXPECT_EQ(lang_mod_last(), 17);
    // Zero means no match. The .txt ending is optional and case counts, so "Deutsch(German).txt"
    // gives 13 but its lower-case spelling 0. XXX gives 0 too, although 16 has that name.
    const struct {
        const char* file;
        int n;
    } cases[] = {{"Deutsch(German).txt", 13}, {"Japanese", 6}, {"Portuguese.txt", 15}, {"Dansk(Danish).txt", 0},
                 {"English.txt", 0},          {"XXX.txt", 0},  {"deutsch(german).txt", 0}};
    for (const auto& c : cases) EXPECT_EQ(lang_is_mod(c.file), c.n) << c.file;
}

// A build run in a folder of its own: the previous English as language 0.
class LangRoundTrip : public testing::Test {
protected:
    // Must be declared before cwd, which is built from its path; destruction then runs the other
    // way round.
    ktest::TempDir dir;
    ktest::Cwd cwd{dir.path()};
    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        mkdir(dir.file("lang").c_str(), 0700);
        mkdir(dir.file("lang_temp").c_str(), 0700);
        ktest::write_file(dir.file("lang/EnglishPrevious.txt"), "S:Old phrase\n:Old phrase\n");
        ktest::write_file(dir.file("lang/Japanese.txt"), "S:Old phrase\n:Furui\n");
        ktest::write_file(dir.file("html_codes.txt"), "&eacute; \xe9\n&amp; &\nnot an entity\n&bad;\n");
        lang_set_building(1);
        testing::internal::CaptureStdout();
        // The list order sets the language numbers: EnglishPrevious is 0 and Japanese 1. The files
        // and the path setting must be in place before this call.
        lang_init_do("EnglishPrevious,Japanese");
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        lang_build_to_html_end();
        lang_set_building(0);
        lang_free();
        dfile_set_lang_sources(nullptr, nullptr);
        ini_reset_defaults();
    }
};

TEST_F(LangRoundTrip, EncodingThenRepairingGivesThePhraseBack) {
    lang_build_to_html_begin(0);
    const char* phrases[] = {
        "Hello ||user|| you have %d new <a href=\\\"x.htm\\\">messages</a>\\nnow ",
        "Size %1.1f of %s\\r",
        "&File and \\\"quoted\\\" text",
    };
    // The third phrase does not come back whole: its leading ampersand is dropped.
    const char* expected[] = {phrases[0], phrases[1], "File and \\\"quoted\\\" text"};
    for (int i = 0; i < 3; i++) {
        std::string encoded = lang_to_html_encode(phrases[i]);
        EXPECT_EQ(encoded.find("||"), std::string::npos) << encoded;
        std::string joined; // what the result page reader gathers: lines without their ends
        for (char c : encoded)
            if (c != '\r' && c != '\n') joined += c;
        EXPECT_STREQ(lang_recording_from_repair(joined.c_str(), phrases[i]), expected[i]) << encoded;
    }
    EXPECT_STREQ(lang_to_html_encode("Hi ||a|| ||b||"), "Hi XXXXX1VVVVV XXXXX2VVVVV");
    EXPECT_STREQ(lang_recording_from_repair("caf&eacute; &amp; &lt;b&gt; &#65; xxxdxxx", "x %d"), "caf\xe9 & <b> A %d");
    // The number inside the marker picks the variable, not its position, so a translator may
    // reorder them: marker 2 comes first here and yields ||b||.
    EXPECT_STREQ(lang_recording_from_repair("XXXXX2VVVVV XXXXX1VVVVV", "||a|| ||b||"), "||b|| ||a||");
}

TEST_F(LangRoundTrip, NewPhrasesAreRecordedOnPagesOfLimitedSize) {
    // Page 1 comes to 58 bytes. The second phrase with its line end and paragraph tag would add
    // 24, making 82, so a limit of 60 starts page 2.
    lang_build_to_html_begin(60);
    lang_recording_add("Old phrase");  // known before: not recorded
    lang_recording_add("x");           // too short
    lang_recording_add("First new phrase");
    lang_recording_add("Second new phrase");
    lang_build_to_html_end();
    EXPECT_EQ(ktest::read_file(dir.file("lang_temp/page1.htm")),
              "<html><body>\r\n<p>\r\nFirst new phrase\r\n<p>\r\n</body></html>\r\n");
    EXPECT_EQ(ktest::read_file(dir.file("lang_temp/page2.htm")),
              "<html><body>\r\n<p>\r\nSecond new phrase\r\n<p>\r\n</body></html>\r\n");
    lang_build_to_html_begin(0); // old pages go
    EXPECT_FALSE(ktest::file_exists(dir.file("lang_temp/page1.htm")));
}

// Paragraphs are handed out in sequence to phrases the loaded file lacks, so the order of these
// lookups matters. "Old phrase" is answered from the file and uses none up.
TEST_F(LangRoundTrip, TranslationsComeBackInOrder) {
    ktest::write_file(dir.file("lang_temp/Japanese1.out"),
                      "<html><body>\r\n<p>\r\n  Atarashii XXXsXXX\r\n<p>\r\nnibanme\r\n");
    ktest::write_file(dir.file("lang_temp/Japanese2.out"), "<p>\r\nsanbanme\r\n<p>\r\nkanji\r\n<p>\r\n");
    lang_build_to_html_begin(0);
    EXPECT_STREQ(lang_translate("Old phrase", 6), "Furui");         // from the loaded file
    EXPECT_STREQ(lang_translate("New %s", 6), "Atarashii %s");
    EXPECT_STREQ(lang_translate("Second", 6), "sanbanme");           // page 1 ended mid-paragraph
    EXPECT_STREQ(lang_translate("charset=ISO-8859-1", 6), "charset=Shift_JIS");
    EXPECT_STREQ(lang_translate("y", 6), "y");                       // one character: none
    EXPECT_EQ(lang_mod_failed(6), 0);
    testing::internal::CaptureStdout();
    EXPECT_STREQ(lang_translate("Missing one", 6), "Missing one");
    EXPECT_STREQ(lang_translate("Missing two", 6), "Missing two");
    std::string out = testing::internal::GetCapturedStdout();
    // Two lookups fail but only the first is reported, and the failure value stays at 1.
    EXPECT_EQ(out, "no translation for [Japanese] [Missing one]\n");
    EXPECT_EQ(lang_mod_failed(6), 1);
    EXPECT_EQ(mod_function_to_lang_num(6), 1);
    EXPECT_EQ(mod_function_to_lang_num(13), -1);
}

} // namespace
