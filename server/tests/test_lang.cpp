#include "lang.h"

#include "dfile.h"
#include "ini.h"
#include "testsupport.h"

#include <cstring>
#include <gtest/gtest.h>

#include "cwd_guard.h"
#include "lang_fixture.h"
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class Lang : public LangDataTest {
protected:
    // Loads the list and returns what went to the console.
    std::string load(const char* list) {
        testing::internal::CaptureStdout();
        lang_init_do(list);
        return testing::internal::GetCapturedStdout();
    }
};

bool has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

const char* const german =
    "# German\n"
    "S:Hello\n:Hallo\n\n"
    "SC:%d new messages\n:%d neue Nachrichten\n\n"
    "S:Secret\n:!\n\n"
    "S:Same\n:Same\n\n"
    "S:Line\\nbreak\n:Zeilen\\numbruch\n";

TEST_F(Lang, LookupGivesTheTranslationOrTheEnglishPhrase) {
    put("Deutsch(German).txt", german);
    load("English,Deutsch(German)");
    ASSERT_EQ(lang_num_languages(), 2);
    EXPECT_STREQ(lang_get("Hello"), "Hello"); // language 0 has no file
    ASSERT_EQ(lang_set("Deutsch(German)"), 1);
    const struct {
        const char* phrase;
        const char* expected;
    } cases[] = {
        {"Hello", "Hallo"},      {"hello", "hello"}, {"Missing", "Missing"}, {"Secret", ""},
        {"Same", "Same"},        {"", ""},           {"Line\nbreak", "Zeilen\numbruch"},
    };
    for (const auto& c : cases) EXPECT_STREQ(lang_get(c.phrase), c.expected) << c.phrase;
    EXPECT_EQ(xxlang_get_if_exists(1, "Same"), nullptr); // equal to English: not stored
    EXPECT_STREQ(xxlang_get_if_exists(1, "Secret"), "");
    EXPECT_STREQ(xxlang_get(0, 0, 0, "Hello"), "Hello");
    EXPECT_STREQ(lang_stringf("%d new messages", 3), "3 neue Nachrichten");
    EXPECT_STREQ(lang_stringf("%d old messages", 3), "3 old messages");
    char bf[10];
    EXPECT_EQ(lang_nsprintf(nullptr, 9, "%d new messages", 3), 0);
    lang_nsprintf(bf, 9, "%d new messages", 12);
    EXPECT_STREQ(bf, "12 neue ");
    lang_set_english(1);
    EXPECT_STREQ(lang_get("Hello"), "Hello");
    EXPECT_EQ(lang_match_any("Hallo", "Hello"), 0);
    EXPECT_STREQ(xxlang_get_if_exists(1, "Hello"), "Hallo"); // not affected by the switch
    lang_set_english(0);
    EXPECT_EQ(lang_match_any("Hallo", "Hello"), 1);
    EXPECT_EQ(lang_match_any("Hello", "Hello"), 1);
    EXPECT_EQ(lang_match_any("Servus", "Hello"), 0);
}

TEST_F(Lang, FormattedLookupIsCutAt4999Characters) {
    std::string big(6000, 'x');
    EXPECT_EQ(strlen(lang_stringf("%s", big.c_str())), 4999u);
}

TEST_F(Lang, NothingLoadedMeansEnglish) {
    EXPECT_STREQ(lang_get("Hello"), "Hello");
    EXPECT_STREQ(lang_get(nullptr), "");
    EXPECT_STREQ(lang_current(), "English");
    EXPECT_STREQ(lang_language_list()[0], "English");
    EXPECT_EQ(lang_language_list()[1], nullptr);
    EXPECT_STREQ(lang_get_tpl_name(), "Standard");
}

TEST_F(Lang, HashBucketsStayInRangeAndFoldCase) {
    for (const char* p : {"Hello", "", "\xff\xfe\x80", "Zz Top 99 %d"}) {
        int b = lang_hash(p);
        EXPECT_GE(b, 0);
        EXPECT_LT(b, LANG_BUCKETS);
    }
    EXPECT_EQ(lang_hash("HELLO"), lang_hash("hello"));
    EXPECT_EQ(lang_hash(""), 0);
}

TEST_F(Lang, PercentCodesMustReadTheSameArguments) {
    const struct {
        const char* english;
        const char* translation;
        int valid;
    } cases[] = {
        {"%d new messages", "%d neue Nachrichten", 1},
        {"%d new messages", "%s neue Nachrichten", 0},
        {"%d new messages", "neue Nachrichten", 1},           // reads nothing
        {"No codes", "100%", 0},                              // a % where the English has none
        {"%s sent %d", "%s gesendet %d", 1},
        {"%s sent %d", "%d gesendet %s", 0},
        {"%s sent %d", "%s gesendet", 0},                     // the whole sequence is compared
        {"%s sent", "%s gesendet %d", 0},                     // an extra code after the last one
        {"100% sure", "100% sicher", 1},                      // the same literal stays allowed
        {"100% sure", "100%d sicher", 0},                     // a literal "% " lets nothing through
        {"100% sure", "%s %s", 0},
        {"Half at 50%", "%s zur Hälfte %", 0},                // nor does a trailing '%'
        {"Half at 50%", "Hälfte bei 50%", 1},
        {"%d%% done", "%d%% fertig", 1},
        {"%d%% done", "%%%d fertig", 1},
        {"%5.1f%%", "%5.1f %%", 1},
        {"%5.1f%%", "%5.2f %%", 0},
        {"%1.1f MB", "%1.1f Mo", 1},
        {"%d items", "%ld Stück", 0},
        {"%d items", "%n Stück", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lang_translation_valid(c.english, c.translation), c.valid) << c.english << " -> " << c.translation;
    ini_set_by_name("lang_errors", "false");
    EXPECT_EQ(lang_translation_valid("%d new messages", "%s neue Nachrichten"), 1);
}

TEST_F(Lang, FaultyLinesAreReportedAndSkipped) {
    put("Deutsch(German).txt",
        "S:One\n"                  // 1 waits
        "S:Two\n"                  // 2 "no translation found" for One
        ":Zwei\n"                  // 3
        ":Noch zwei\n"             // 4 nothing to translate from
        "X:Bad letter\n"           // 5 invalid
        "CS:Both letters\n"        // 6
        ":Beide\n"                 // 7
        "no colon at all\n"        // 8 invalid
        "##S:Hashed\n"             // 9 read as "#S:Hashed": invalid
        "S:Two\n"                  // 10
        ":Zwei wieder\n"           // 11 second time
        "S:%d new messages\n"      // 12
        ":%s neue Nachrichten\n"   // 13 rejected
        "S:%d old messages\n"      // 14
        ":alte Nachrichten\n"      // 15 stored, removes all
        "             \n"          // 16 thirteen blanks: invalid
        "            \n"           // 17 twelve blanks: ignored
        "# comment\n");
    std::string out = load("Deutsch(German)");
    const char* path = "/lang/Deutsch(German).txt, line ";
    EXPECT_TRUE(has(out, std::string(path) + "2, no translation found for [One]")) << out;
    EXPECT_TRUE(has(out, std::string(path) + "4, translation text has no text to translate from - ignoring [Noch zwei]"));
    EXPECT_TRUE(has(out, std::string(path) + "5, invalid line (ignoring) [X:Bad letter]"));
    EXPECT_TRUE(has(out, std::string(path) + "8, invalid line (ignoring) [no colon at all]"));
    EXPECT_TRUE(has(out, std::string(path) + "9, invalid line (ignoring) [#S:Hashed]"));
    EXPECT_TRUE(has(out, std::string(path) + "11, translation text encountered a second time - ignoring [Two]"));
    EXPECT_TRUE(has(out, std::string(path) + "13, translation of \"%d new messages\" to \"%s neue Nachrichten\" "
                                             "changes the number or characters following % signs - ignoring"));
    EXPECT_TRUE(has(out, std::string(path) + "15, translation of \"%d old messages\" to \"alte Nachrichten\" "
                                             "removes all % signs."));
    EXPECT_TRUE(has(out, std::string(path) + "16, invalid line"));
    EXPECT_FALSE(has(out, "line 17"));
    EXPECT_TRUE(has(out, "7 errors found in ")) << out;
    EXPECT_STREQ(lang_get("Two"), "Zwei");
    EXPECT_STREQ(lang_get("Both letters"), "Beide");
    EXPECT_STREQ(lang_get("One"), "One");
    EXPECT_STREQ(lang_get("%d new messages"), "%d new messages");
    EXPECT_STREQ(lang_get("%d old messages"), "alte Nachrichten");
}

TEST_F(Lang, RejectedTranslationIsSilentWithoutWarnings) {
    ini_set_by_name("lang_warnings", "false");
    put("Deutsch(German).txt", "S:%d new messages\n:%s neue Nachrichten\n");
    std::string out = load("Deutsch(German)");
    EXPECT_FALSE(has(out, "changes the number")) << out;
    EXPECT_TRUE(has(out, "1 errors found")) << out;
    EXPECT_STREQ(lang_get("%d new messages"), "%d new messages");
}

TEST_F(Lang, UncheckedFormatsFallBackToEnglish) {
    ini_set_by_name("lang_errors", "false");
    put("Deutsch(German).txt", "S:%d new messages\n:%s neue Nachrichten\n");
    load("Deutsch(German)");
    EXPECT_STREQ(lang_get("%d new messages"), "%s neue Nachrichten"); // stored, unchecked
    EXPECT_STREQ(lang_getf("%d new messages"), "%d new messages");
    EXPECT_STREQ(lang_stringf("%d new messages", 4), "4 new messages");
}

TEST_F(Lang, LanguageListSkipsEmptyItemsAndKeepsFifteen) {
    load("English,,Deutsch(German)\r\n");
    EXPECT_EQ(lang_num_languages(), 2);
    EXPECT_STREQ(lang_name(1), "Deutsch(German)");
    load("a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p");
    EXPECT_EQ(lang_num_languages(), 15);
    EXPECT_STREQ(lang_name(99), "o");
    EXPECT_EQ(lang_language_list()[15], nullptr);
    std::string out = load("");
    EXPECT_TRUE(has(out, "No languages specified in config setting \"languages\" - defaulting to English")) << out;
    EXPECT_STREQ(lang_name(0), "English");
}

TEST_F(Lang, ChoosingTheCurrentLanguage) {
    load("English,Deutsch(German),Dansk(Danish)");
    const struct {
        const char* name;
        int result, current;
    } sets[] = {
        {"deu", 1, 1},     {"DANSK(danish)", 1, 2}, {"Dan", 1, 2}, {"Klingon", 0, 0},
        {"de", 0, 0},      {"", 0, 0},              {"english", 1, 0},
    };
    for (const auto& c : sets) {
        EXPECT_EQ(lang_set(c.name), c.result) << c.name;
        EXPECT_EQ(lang_current_num(), c.current) << c.name;
    }
    EXPECT_STREQ(lang_match("deutsch(german)"), "deutsch(german)");
    EXPECT_STREQ(lang_match("Dan"), "Dansk(Danish)");
    EXPECT_EQ(lang_match("x"), nullptr);
    EXPECT_EQ(lang_get_num("DEUTSCH(GERMAN)"), 1);
    EXPECT_EQ(lang_get_num("deu"), 0);

    lang_set_num(99);
    EXPECT_EQ(lang_current_num(), 2);
    lang_set_num(-1);
    EXPECT_EQ(lang_current_num(), 0);
    EXPECT_STREQ(lang_name(7), "Dansk(Danish)");

    // One level only: the second switch forgets the first.
    lang_set_num(1);
    lang_set_num(2);
    lang_revert();
    EXPECT_EQ(lang_current_num(), 1);
    lang_revert();
    EXPECT_EQ(lang_current_num(), 1);
    EXPECT_EQ(lang_set_default(), 1);
    EXPECT_EQ(lang_current_num(), 0);
}

std::vector<int> visited;
void visit(int n) {
    visited.push_back(n);
    lang_set_num(0);
    lang_tpl_set_num(5);
}
int visit_test(int n) { return n == 1; }

TEST_F(Lang, ForEachRestoresTheCurrentLanguage) {
    load("English,Deutsch(German),Dansk(Danish)");
    lang_set_num(2);
    lang_tpl_set_num(1);
    visited.clear();
    lang_for_each(visit);
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(lang_current_num(), 2);
    EXPECT_EQ(lang_cur_tpl_num(), 1);
    EXPECT_EQ(lang_for_each2(visit_test), 1);
    EXPECT_EQ(lang_current_num(), 2);
}

TEST_F(Lang, PhraseFileWinsOverTheDateFileForNames) {
    put("Deutsch(German).dat", "weekdays So Mo Di Mi Do Fr Sa\n");
    put("Deutsch(German).txt", "S:Sun\n:Sonntag\n\nS:Mar\n:März\n");
    load("Deutsch(German)");
    struct tm tm {};
    tm.tm_year = 104;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_wday = 0;
    EXPECT_STREQ(lang_date_string(&tm, 1), "Sonntag, März 7 2004");
    tm.tm_wday = 1;
    EXPECT_STREQ(lang_date_string(&tm, 1), "Mo, März 7 2004");
}

TEST_F(Lang, MissingPhraseFileStillAnswersInEnglish) {
    std::string out = load("Deutsch(German)");
    EXPECT_TRUE(has(out, "Can't find language data file [")) << out;
    EXPECT_TRUE(has(out, "Can't open [" + dir.file("lang/Deutsch(German).txt") + "] (No such file or directory)"))
        << out;
    EXPECT_STREQ(lang_get("Hello"), "Hello");
    EXPECT_EQ(lang_current_client_version(), 0);
}

// ---- Template sets ----

struct fake_list {
    std::vector<std::string> lines;
};
std::vector<fake_list*> made;
tpl_list* fake_new() {
    made.push_back(new fake_list);
    return reinterpret_cast<tpl_list*>(made.back());
}
fake_list* fake(tpl_list* l) { return reinterpret_cast<fake_list*>(l); }
void fake_set(tpl_list* l, const char* name, const char* value) {
    fake(l)->lines.push_back(std::string(name) + "=" + value);
}
void fake_free(tpl_list* l) {
    for (auto& m : made)
        if (m == fake(l)) m = nullptr;
    delete fake(l);
}
void fake_read(tpl_list* l, const char* path) { fake(l)->lines.push_back(std::string("file ") + path); }
void fake_vars(void (*setter)(const char*, const char*)) {
    setter("lang", lang_current());
    setter("set", lang_get_tpl_name());
}

TEST_F(Lang, TemplateSetsPerLanguage) {
    put("Deutsch(German).dat", "tpl_sets Standard,Blue\n");
    load("English,Deutsch(German)");
    EXPECT_EQ(lang_num_templates(), 1);
    EXPECT_STREQ(lang_get_tpl_name(), "Standard");
    lang_set_num(1);
    EXPECT_EQ(lang_num_templates(), 2);
    EXPECT_EQ(lang_set_tpl_name("blue"), 1);
    EXPECT_STREQ(lang_get_tpl_name(), "Blue");
    EXPECT_EQ(lang_get_tpl_name_number("BLUE"), 1);
    EXPECT_STREQ(lang_get_tpl_name_num(7), "Blue");
    EXPECT_STREQ(lang_tpl_list()[1], "Blue");
    EXPECT_EQ(lang_tpl_list()[2], nullptr);
    lang_set_num(1);
    EXPECT_EQ(lang_cur_tpl_num(), 0); // a language change resets the set
    lang_set_tpl_name("Blue");
    EXPECT_EQ(lang_set_tpl_name("Green"), 0);
    EXPECT_EQ(lang_cur_tpl_num(), 0);
    EXPECT_STREQ(lang_get_tpl_display_num(0), "Standard");

    ini_set_by_name("tpl_sets", "a,b,c,d,e,f,g,h,i,j,k");
    load("English");
    EXPECT_EQ(lang_num_templates(), 10);
    EXPECT_STREQ(lang_get_tpl_name_num(10), "j");
}

TEST_F(Lang, StandardValuesComeFromTheTemplateLayer) {
    made.clear();
    const lang_tpl_layer layer = {fake_new, fake_set, fake_free, fake_read, fake_vars};
    lang_set_tpl_layer(&layer);
    mkdir(dir.file("tpl").c_str(), 0700);
    mkdir(dir.file("tpl/Deutsch(German)").c_str(), 0700);
    ktest::write_file(dir.file("tpl/Deutsch(German)/define.txt"), "x=1\n");
    put("Deutsch(German).dat", "tpl_sets Standard,Blue\n");
    load("English,Deutsch(German)");
    ASSERT_EQ(made.size(), 3u);
    lang_set_num(1);
    lang_set_tpl_name("Blue");
    fake_list* blue = fake(lang_tpl_std_vars());
    ASSERT_NE(blue, nullptr);
    ASSERT_EQ(blue->lines.size(), 2u);
    EXPECT_EQ(blue->lines[0], "file " + dir.file("tpl/std_define.txt"));
    EXPECT_EQ(blue->lines[1], "file " + dir.file("tpl/Deutsch(German)/define.txt"));

    lang_set_tpl_vars();
    EXPECT_EQ(lang_current_num(), 0);
    EXPECT_EQ(lang_cur_tpl_num(), 0);
    EXPECT_EQ(blue->lines.back(), "set=Blue");
    EXPECT_EQ(blue->lines[blue->lines.size() - 2], "lang=Deutsch(German)");
    lang_free();
    for (fake_list* m : made) EXPECT_EQ(m, nullptr); // every list went back to the layer
}

// ---- The command-line test ----

// The files are the data root's, whatever the current folder holds; a fault
// or a missing file is a failed test.
TEST_F(Lang, CommandLineTestReportsEachFault) {
    put("Deutsch(German).txt", "S:Hello\n:Hallo\n\nS:%d new messages\n:%s neue Nachrichten\n");
    put("Dutch.txt", "S:Hello\n:Hallo\n");
    put("Blank.txt", "S:Hello\n:\n");
    ktest::TempDir elsewhere;
    ASSERT_EQ(mkdir(elsewhere.file("lang").c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(elsewhere.file("lang/Other.txt"), "S:Hello\n:Hallo\n"));
    ktest::Cwd here(elsewhere.path());
    char name[] = "Deutsch(German)";
    char* args[] = {name};
    testing::internal::CaptureStdout();
    EXPECT_EQ(lang_test_mode(1, args), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "Testing Language Deutsch(German)...")) << out;
    EXPECT_TRUE(has(out, "In " + dir.file("lang/Deutsch(German).txt") + ", line 5, translation of \"%d new messages\" "
                         "to \"%s neue Nachrichten\" changes the number or characters following % signs - ignoring"))
        << out;
    EXPECT_TRUE(has(out, "1 errors found in " + dir.file("lang/Deutsch(German).txt"))) << out;
    EXPECT_FALSE(ktest::file_exists(dir.file("lang/Deutsch(German).cl"))); // the test writes no client file

    const struct {
        const char* name; // null: every language
        int status;
        const char* says;
    } cases[] = {
        {"Dutch", 0, "No errors found in "},
        {"Other", 1, "Can't open ["},
        {nullptr, 1, "1 errors found in "},
    };
    for (const auto& c : cases) {
        char arg[100];
        snprintf(arg, sizeof arg, "%s", c.name ? c.name : "");
        char* one[] = {arg};
        testing::internal::CaptureStdout();
        EXPECT_EQ(lang_test_mode(c.name ? 1 : 0, c.name ? one : nullptr), c.status) << arg;
        out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(has(out, c.says)) << arg << "\n" << out;
        EXPECT_FALSE(has(out, "Blank")) << out;
        if (!c.name) {
            EXPECT_FALSE(has(out, "Testing Language Other...")) << out; // the current folder's
        }
    }
    testing::internal::CaptureStdout();
    lang_test_mode(0, nullptr);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "No errors found in " + dir.file("lang/Dutch.txt"))) << out;
}

} // namespace
