// The language table: look-ups, language lines, cache files per host, the
// request arguments, the re-application to windows and the generated lines
// of the development mode.
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "testsupport.h"

#include <dirent.h>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class Lang : public testing::Test {
protected:
    void SetUp() override {
        LangReset();
        ASSERT_EQ(lang_init(), 1);
    }
    void TearDown() override { LangReset(); }
    static std::string args() {
        std::string a;
        lang_add_args(a);
        return a;
    }
    // Files below the data folder's "lang" folder, recursively.
    static int files_below(const std::string& dir) {
        int n = 0;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                std::string path = dir + "/" + name;
                n += lib_is_dir(path.c_str()) ? files_below(path) : 1;
            }
            closedir(d);
        }
        return n;
    }
};

const char* kGerman = "xlt_name Deutsch\r\nxlt_version 2\r\nxlt Login:Anmelden\r\nxlt Name\\c:Nom\\c a\\bb\r\n";

TEST_F(Lang, LookUpsAndPhraseLines) {
    // An empty table gives every key back, the same pointer.
    const char* key = "Login";
    EXPECT_EQ(lang_get(key), key);
    EXPECT_EQ(alang_get("Login"), "Login");
    EXPECT_EQ(lang_init(), 0);

    lang_set_data("xlt Open:Auf\r\nxlt open:klein\n\nxlt Open:Öffnen\r\n"
                  "xlt Name\\c:Nom\\c a\\bb\r\nxlt Hidden:\r\nxlt NoColon\r\nxlt_other x\r\n");
    EXPECT_STREQ(lang_get("Open"), "Öffnen");   // the later of two wins
    EXPECT_STREQ(lang_get("open"), "klein");    // same bucket, another phrase
    EXPECT_EQ(lang_hash("Open"), lang_hash("OPEN"));
    EXPECT_STREQ(lang_get("Name:"), "Nom: a|b");  // the first raw colon parts the halves
    EXPECT_STREQ(lang_get("Hidden"), "");
    EXPECT_STREQ(lang_get("NoColon"), "NoColon");
    EXPECT_EQ(alang_get(std::string("Open")), "Öffnen");
    EXPECT_EQ(lang_current(), "");
    // Buckets take every byte, letters folded.
    for (const char* t : {"a", "A"}) EXPECT_EQ(lang_hash(t), 10) << t;
    EXPECT_GE(lang_hash("\xff\xfe long text with high bytes"), 0);
    EXPECT_LT(lang_hash("\xff\xfe long text with high bytes"), 100);

    // A format is translated only with the English conversions and no %n.
    lang_set_data("xlt %d of %s:%d von %s\r\nxlt %d files:%s Dateien\r\nxlt %d new:%d%n neu\r\n");
    EXPECT_STREQ(lang_getf("%d of %s"), "%d von %s");
    EXPECT_STREQ(lang_getf("%d files"), "%d files");
    EXPECT_STREQ(lang_getf("%d new"), "%d new");
    EXPECT_EQ(LangAnsiStringf("%d of %s", 3, "x"), "3 von x");
}

TEST_F(Lang, CacheFilesPerHostAndTheArguments) {
    ASSERT_EQ(lang_set_host("127.0.0.1,8132"), 1);
    EXPECT_EQ(lang_add_data(kGerman), 1);
    EXPECT_EQ(ktest::read_file(GetPath() + "lang/127.0.0.1,8132/Deutsch.dat"), kGerman);
    EXPECT_EQ(lang_current(), "Deutsch");
    EXPECT_EQ(lang_current_version(), 2);
    EXPECT_EQ(args(), "&lang_Deutsch=2");

    // The same host: nothing done, the table kept.
    EXPECT_EQ(lang_set_host("127.0.0.1,8132"), 0);
    EXPECT_STREQ(lang_get("Login"), "Anmelden");
    // Another host forgets table, language and list.
    ASSERT_EQ(lang_set_host("other,1"), 1);
    EXPECT_STREQ(lang_get("Login"), "Login");
    EXPECT_EQ(args(), "");
    EXPECT_EQ(lang_set_name("Deutsch"), -1);
    // Back again: the scan lists the cache and names no current language.
    ASSERT_EQ(lang_set_host("127.0.0.1,8132"), 1);
    EXPECT_EQ(args(), "&lang_Deutsch=2");
    EXPECT_EQ(lang_current(), "");
    EXPECT_EQ(lang_current_version(), -1);
    EXPECT_STREQ(lang_get("Login"), "Login");
    EXPECT_EQ(lang_set_name("Deutsch"), 2);
    EXPECT_STREQ(lang_get("Name:"), "Nom: a|b");

    // A newer version of a listed language changes its entry.
    EXPECT_EQ(lang_add_data("xlt_name Deutsch\r\nxlt_version 5\r\n"), 1);
    EXPECT_EQ(args(), "&lang_Deutsch=5");
    // A missing file changes nothing.
    EXPECT_EQ(lang_set_name("Klingon"), -1);
    EXPECT_EQ(lang_current(), "Deutsch");
}

TEST_F(Lang, VersionBeforeNameLoadsButIsNotListed) {
    lang_set_host("h,1");
    EXPECT_EQ(lang_add_data("xlt_version 4\r\nxlt_name Late\r\nxlt Yes:Ja\r\n"), 1);
    EXPECT_STREQ(lang_get("Yes"), "Ja");
    EXPECT_EQ(args(), "");
    // Nor after the scan of its cache file.
    lang_set_host("h,2");
    lang_set_host("h,1");
    EXPECT_EQ(args(), "");
    // Lines without a name load but are not cached.
    EXPECT_EQ(lang_add_data("xlt_version 4\r\nxlt No:Nein\r\n"), 0);
    EXPECT_STREQ(lang_get("No"), "Nein");
    EXPECT_EQ(files_below(GetPath() + "lang"), 1);
}

TEST_F(Lang, TheScanListsNinetyNineFiles) {
    for (int i = 0; i < 100; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "L%03d", i);
        ASSERT_TRUE(SaveFile(LangCacheFile("many,1", name),
                             std::string("xlt_name ") + name + "\r\nxlt_version 1\r\nxlt A:B\r\n"));
    }
    lang_set_host("many,1");
    std::string a = args();
    int listed = 0;
    for (size_t p = a.find("&lang_"); p != std::string::npos; p = a.find("&lang_", p + 1)) listed++;
    EXPECT_EQ(listed, 99);
    EXPECT_NE(a.find("&lang_L000=1"), std::string::npos);
    EXPECT_NE(a.find("&lang_L098=1"), std::string::npos);
    EXPECT_EQ(a.find("L099"), std::string::npos);
}

TEST_F(Lang, SetNameIfChanged) {
    lang_set_host("h,1");
    lang_add_data(kGerman);
    lang_add_data("xlt_name English\r\nxlt_version 1\r\n");
    lang_set_name("Deutsch");
    lang_htable_add("Extra", "Zusatz");
    // The current name: no reload.
    EXPECT_EQ(lang_set_name_if_changed("Deutsch"), 0);
    EXPECT_STREQ(lang_get("Extra"), "Zusatz");
    EXPECT_EQ(lang_set_name_if_changed("English"), 1);
    EXPECT_EQ(lang_current(), "English");
    EXPECT_STREQ(lang_get("Extra"), "Extra");
    EXPECT_EQ(lang_set_name_if_changed("Klingon"), 0);
    EXPECT_EQ(lang_current(), "English");
}

TEST_F(Lang, ANameThatNamesNoFileLoadsButIsNeverCached) {
    lang_set_host("h,1");
    const std::string long_name(100, 'n');
    for (const std::string& name : {std::string("a/b"), std::string("a\\b"), std::string(".."), std::string("x..y"),
                                    std::string("a\tb"), std::string("a\x7f"), long_name}) {
        EXPECT_FALSE(LangNameNamesFile(name)) << name;
        EXPECT_EQ(lang_add_data("xlt_name " + name + "\r\nxlt_version 1\r\nxlt Yes:Ja\r\n"), 0) << name;
        EXPECT_STREQ(lang_get("Yes"), "Ja") << name;
        EXPECT_EQ(lang_current(), name);
        EXPECT_EQ(lang_set_name(name), -1) << name;
        EXPECT_EQ(lang_save_data(name, "x"), 0) << name;
    }
    EXPECT_EQ(args(), "");
    EXPECT_EQ(files_below(GetPath() + "lang"), 0);
    EXPECT_TRUE(LangNameNamesFile(std::string(99, 'n')));
    EXPECT_TRUE(LangNameNamesFile("Deutsch(German)"));
    EXPECT_FALSE(LangNameNamesFile(""));
}

TEST_F(Lang, ReplyLinesAndBrandText) {
    lang_set_host("127.0.0.1,9");
    lang_parse_body("result success\r\nxlt_name Deutsch(German)\r\nxlt_version 1\r\nxlt Name\\c:Nom\\c\r\n"
                    "brand_text My\\cSite\r\nother value\r\n");
    EXPECT_EQ(TMain::BrandText(), "My:Site");
    EXPECT_STREQ(lang_get("Name:"), "Nom:");
    EXPECT_EQ(ktest::read_file(LangCacheFile("127.0.0.1,9", "Deutsch(German)")),
              "xlt_name Deutsch(German)\r\nxlt_version 1\r\nxlt Name\\c:Nom\\c\r\n");
    TMain::BrandText().clear();
    // Without language lines nothing is loaded or saved.
    lang_parse_body("result success\r\n");
    EXPECT_STREQ(lang_get("Name:"), "Nom:");
}

TEST_F(Lang, FilesAreReadLineByLine) {
    const std::string path = GetPath() + "long.dat";
    // A line past the buffer: the phrase is cut, its rest is no language line.
    std::string rest = "xlt B:b";
    std::string head = "xlt A:";
    head += std::string(9998 - head.size(), 'x');
    ASSERT_TRUE(SaveFile(path, "xlt_name Long\r\n" + head + rest + "\r\nxlt C:c\nxlt_version 7\r\n"));
    EXPECT_EQ(lang_set_fname(path), 7);
    EXPECT_EQ(std::string(lang_get("A")).size(), 9998 - 6);
    EXPECT_STREQ(lang_get("B"), "B");
    EXPECT_STREQ(lang_get("C"), "c");
    // A file that cannot be opened changes nothing.
    EXPECT_EQ(lang_set_fname(GetPath() + "missing.dat"), -1);
    EXPECT_STREQ(lang_get("C"), "c");
    EXPECT_EQ(lang_current(), "Long");
}

TEST_F(Lang, TheSwitchOffKeepsTheKeys) {
    lang_set_host("h,1");
    lang_add_data(kGerman);
    EXPECT_TRUE(lang_do_change());
    lang_set_adding();
    EXPECT_FALSE(lang_do_change());
    EXPECT_STREQ(lang_get("Login"), "Login");
    EXPECT_EQ(lang_set_name("Deutsch"), -1);
    EXPECT_EQ(lang_set_fname(LangCacheFile("h,1", "Deutsch")), -1);
}

TEST_F(Lang, SlashEscapes) {
    struct Row {
        const char *in, *out;
    };
    for (const Row& r : {Row{"a\\\\b", "a\\b"}, Row{"\\r\\n\\t\\\"", "\r\n\t\""}, Row{"\\x", "\\x"}, Row{"end\\", "end\\"},
                         Row{"", ""}}) {
        std::string t = r.in;
        EXPECT_STREQ(slash_decode(t.data()), r.out) << r.in;
        if (std::string(r.in) != "\\x" && std::string(r.in) != "end\\") {
            EXPECT_STREQ(slash_encode(r.out), r.in);
        }
    }
    EXPECT_STREQ(slash_encode("a\\b\"c"), "a\\\\b\\\"c");
    // Cut at 9999 characters without splitting a pair.
    EXPECT_EQ(std::string(slash_encode(std::string(10005, 'x').c_str())).size(), 9999u);
    std::string t = std::string(9998, 'x') + "\n";
    EXPECT_EQ(std::string(slash_encode(t.c_str())), std::string(9998, 'x'));
}

TEST_F(Lang, ChangesReachTheWindowsOfTheCreatedState) {
    std::vector<std::string> ran;
    LangWindowAdd(LangWindowKind::kOther, [&] { ran.push_back("other"); });
    int config = LangWindowAdd(LangWindowKind::kConfig, [&] { ran.push_back("config"); });
    LangWindowAdd(LangWindowKind::kConfirm, [&] { ran.push_back("confirm"); });
    LangWindowAdd(LangWindowKind::kInstall, [&] { ran.push_back("install"); });
    int removed = 0;
    removed = LangWindowAdd(LangWindowKind::kLogin, [&] {
        ran.push_back("login");
        LangWindowRemove(config);  // a window closed by another's DoLang is skipped
    });
    SetResetBaseArgsHook([&] { ran.push_back("base args"); });
    lang_changed();
    EXPECT_TRUE(ran.empty());
    lang_set_created(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"confirm", "login", "other", "base args"}));
    LangWindowRemove(removed);
    ran.clear();
    lang_set_created(3);
    EXPECT_EQ(ran, std::vector<std::string>{"confirm"});
    ran.clear();
    lang_set_created(2);
    EXPECT_EQ(ran, std::vector<std::string>{"install"});
    // A language load re-applies.
    ran.clear();
    lang_set_data("xlt A:B\r\n");
    EXPECT_EQ(ran, std::vector<std::string>{"install"});
}

TEST_F(Lang, GeneratedLines) {
    lang_set_adding();
    LangAdd2("RCUp", "Caption", "Up");
    LangAdd2("Sep", "Caption", "-");
    LangAdd2("Empty", "Hint", "");
    LangAdd3("FixItemHeight(combo)");
    LangAdd2("Title", "Caption", "Kestrum and Kestrum \"100%\"\n");
    LangAdd2("Plain", "Hint", "50% off\\");
    const std::string path = GetPath() + "LangTest.cpp";
    ASSERT_EQ(lang_done_adding(path), 1);
    EXPECT_EQ(ktest::read_file(path),
              "lang_fix_font(this);\n"
              "RCUp->Caption=alang_get(\"Up\");\n"
              "FixItemHeight(combo);\n"
              "Title->Caption=alang_getf(\"%s and Kestrum \\\"100%%\\\"\\n\",PROGRAM_NAME_CSTR);\n"
              "Plain->Hint=alang_get(\"50% off\\\\\");\n");
    EXPECT_EQ(lang_done_adding(path + "/x"), 0);
}

}  // namespace
