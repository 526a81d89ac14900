#include "sounds.h"

#include "lang.h"
#include "testsupport.h"
#include "unpile.h"

#include <gtest/gtest.h>

#include "lang_fixture.h"
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

class Sounds : public LangDataTest {
protected:
    void SetUp() override {
        LangDataTest::SetUp();
        mkdir(dir.file("sounds").c_str(), 0700);
        put("English.txt", "");
        put("Deutsch(German).txt", "S:Ding.wav\n:Klingel.wav\n");
        testing::internal::CaptureStdout();
        lang_init_do("English,Deutsch(German)");
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        sounds_free();
        LangDataTest::TearDown();
    }
    void sound(const std::string& name) { ktest::write_file(dir.file("sounds/" + name), "RIFF" + name); }
    // Entries of a package, unpacked with the server's pile reader.
    int unpacked(const std::string& pile, const std::string& into) {
        if (unpile3(dir.file(pile).c_str(), dir.file(into).c_str(), 1, 1) != 1) return -1;
        int n = 0;
        DIR* d = opendir(dir.file(into).c_str());
        if (!d) return 0;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
        return n;
    }
};

TEST_F(Sounds, RequestPathsFindTheirFile) {
    sound("Ding.wav");
    sound("Default.wav");
    sounds_init();
    struct row {
        int lang;
        const char* path;
        const char* file; // below the data folder
    } rows[] = {
        {1, "sounds/Ding.wav", "sounds/Ding.wav"},            // German list says Klingel; English finds it
        {1, "sounds/Klingel.wav", "sounds/Ding.wav"},
        {1, "sounds/kLINGEL.WAV", "sounds/Ding.wav"},         // case-blind
        {0, "sounds/Klingel.wav", "sounds/Ding.wav"},         // another language's name
        {0, "sounds/Nothing.wav", "sounds/Default.wav"},
        {0, "sounds/English.dat", "sounds/English.dat"},
        {1, "sounds/Deutsch(German).dat", "sounds/Deutsch(German).dat"},
        {0, "sounds/users.dat", "sounds/Default.wav"},         // no language of that name
        {0, "sounds/sub/English.dat", "sounds/Default.wav"},
        {0, "sounds/English.dat/x", "sounds/Default.wav"},
    };
    for (const row& r : rows) {
        lang_set_num(r.lang);
        EXPECT_EQ(std::string(sound_real_name(r.path)), dir.file(r.file)) << r.path;
        lang_revert();
    }
}

TEST_F(Sounds, OptionsAndDefaultPerLanguage) {
    sound("Ding.wav");
    sound("Default.wav");
    sounds_init();
    lang_set_num(1);
    const char* const* o = sounds_options();
    std::set<std::string> names;
    for (int i = 0; o[i]; i++) names.insert(o[i]);
    EXPECT_EQ(names, (std::set<std::string>{"Klingel.wav", "Default.wav"}));
    EXPECT_STREQ(sounds_default(), "Default.wav");
    lang_revert();
}

TEST_F(Sounds, WithoutSoundsNothingIsOfferedAndPackagesAreEmpty) {
    EXPECT_EQ(sounds_build(), 1);
    EXPECT_EQ(sounds_options()[0], nullptr);
    EXPECT_STREQ(sounds_default(), "");
    EXPECT_TRUE(ktest::file_exists(dir.file("sounds/English.dat")));
    EXPECT_EQ(ktest::read_file(dir.file("sounds/English.dat")), "");
}

TEST_F(Sounds, WithoutTheFolderNothingIsBuiltAndNothingFails) {
    ASSERT_EQ(rmdir(dir.file("sounds").c_str()), 0);
    EXPECT_EQ(sounds_build(), 1);
    EXPECT_FALSE(ktest::file_exists(dir.file("sounds/English.dat")));
    EXPECT_EQ(sounds_options()[0], nullptr);
}

TEST_F(Sounds, PackagesHoldTheNamesOfTheirLanguageAndAtMost99) {
    for (int i = 0; i < 120; i++) sound("s" + std::to_string(i) + ".wav");
    sound("Ding.wav");
    EXPECT_EQ(sounds_build(), 1);
    int offered = 0;
    while (sounds_options()[offered]) offered++;
    EXPECT_EQ(offered, 99);
    EXPECT_EQ(unpacked("sounds/English.dat", "en"), 99);
    EXPECT_EQ(unpacked("sounds/Deutsch(German).dat", "de"), 99);
}

TEST_F(Sounds, GermanPackageStoresTheTranslatedName) {
    sound("Ding.wav");
    sound("Default.wav");
    EXPECT_EQ(sounds_build(), 1);
    EXPECT_EQ(unpacked("sounds/Deutsch(German).dat", "de"), 2);
    EXPECT_EQ(ktest::read_file(dir.file("de/Klingel.wav")), "RIFFDing.wav");
    EXPECT_EQ(ktest::read_file(dir.file("de/Default.wav")), "RIFFDefault.wav");
    EXPECT_EQ(unpacked("sounds/English.dat", "en"), 2);
    EXPECT_EQ(ktest::read_file(dir.file("en/Ding.wav")), "RIFFDing.wav");
}

} // namespace
