/*
 * Checks the rules that swap words in translated text. A rule is added from one line of text with
 * a flag for matching case, and replace_word_check then applies the added rules to a phrase. The
 * first tests drive those calls directly; a later one goes through lang_init_do, where rules come
 * from the setting for English or from lines inside a language file. Rules and languages are
 * shared by the process, so TearDown frees both.
 */
#include "lang.h"

#include "dfile.h"
#include "ini.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class LangReplace : public testing::Test {
protected:
    void TearDown() override {
        replace_word_free();
        lang_free();
        dfile_set_lang_sources(nullptr, nullptr);
        ini_reset_defaults();
    }
    // Starts from a fresh rule list and keeps what the adding prints in added. An accepted rule
    // prints a replace_add line, so an empty string means that none was taken.
    void rules(const std::vector<std::pair<const char*, int>>& list) {
        replace_word_init();
        testing::internal::CaptureStdout();
        for (const auto& r : list) replace_word_add(r.first, r.second);
        added = testing::internal::GetCapturedStdout();
    }
    std::string added;
};

TEST_F(LangReplace, WholeWordsAreReplaced) {
    // Quotes allow a word with spaces, and the single character after the closing quote is
    // skipped, whatever it is: the x before "forum" vanishes. The rule that maps "user group" to
    // itself shields it from the "group" rule, so "user group and group" becomes "user group and
    // discussion".
    rules({{"friend contact", 0},
           {"\"user group\" user group", 0},
           {"group discussion", 0},
           {"Chat Talk", 1},
           {"\"discussion group\"xforum", 0}});
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Add a friend", "Add a contact"},
        {"Friend list", "Contact list"},
        {"FRIEND", "Contact"},                   // the first letter follows the text's case
        {"friendly friends", "friendly friends"}, // a letter follows: no whole word
        {"friend-of-friend", "contact-of-contact"},
        {"user group and group", "user group and discussion"},
        {"discussion group", "forum"},
        {"Chat and chat", "Talk and chat"},     // matching case
        {"||friend_count|| friend", "||friend_count|| contact"},
        {"||friend|| friend ||friend||", "||friend|| contact ||friend||"},
        {"&friend", "&friend"},                  // '&' belongs to the word
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(replace_word_check(c.text), c.expected) << c.text;
    EXPECT_NE(added.find("replace_add(friend,contact)"), std::string::npos) << added;
    EXPECT_NE(added.find("replace_add(user group,user group)"), std::string::npos) << added;
}

TEST_F(LangReplace, MalformedRulesAreSkipped) {
    // In order: no space, no space, no closing quote, nothing after the closing quote, an empty
    // replacement and an empty word.
    rules({{"x", 0}, {"nospace", 0}, {"\"unclosed rule", 0}, {"\"closed\"", 0}, {"word ", 0}, {"\"\" empty", 0}});
    EXPECT_EQ(added, "");
    EXPECT_STREQ(replace_word_check("x nospace closed word"), "x nospace closed word");
}

TEST_F(LangReplace, ReplacementMayNotGrowPastTheLimit) {
    rules({{"a bbbbbbbbbb", 0}});
    std::string text;
    // The text has 1200 characters and a replacement adds 9, so replacing all 600 words would give
    // 6600, well over the limit.
    for (int i = 0; i < 600; i++) text += "a ";
    std::string out = replace_word_check(text.c_str());
    EXPECT_LE(out.size(), 4999u);
    EXPECT_EQ(out.substr(0, 11), "bbbbbbbbbb ");
    EXPECT_NE(out.find(" a "), std::string::npos); // the rest stayed as it was
}

TEST_F(LangReplace, EnglishTakesTheSettingAndFilesTheirOwnLines) {
    ktest::TempDir dir;
    ini_set_by_name("path", dir.path().c_str());
    mkdir(dir.file("lang").c_str(), 0700);
    // The setting wants both words quoted with an arrow between them. It must be filled before
    // lang_init_do, which applies the rules while loading.
    ini_add_multi(INI_english_replace_words, "\"friend\"->\"contact\"");
    ini_add_multi(INI_english_replace_words, "friends contacts");   // not the setting's form
    ini_add_multi(INI_english_replace_words, "x \"group\"->\"forum\""); // text before the quote is skipped
    ktest::write_file(dir.file("lang/English.txt"), "S:Your friend\n:Your friend\n\n"
                                                    "S:A group\n:A group\n\n"
                                                    "S:Friends online\n:Friends online\n");
    // A rule line in a file works only on the translations below it, so A keeps "Freund" while B
    // gets "Kontakt".
    ktest::write_file(dir.file("lang/Deutsch(German).txt"), "S:A\n:Freund\n\n"
                                                            "replace_word_match_case Freund Kontakt\n"
                                                            "S:B\n:Freund\n\nS:C\n:freund\n");
    testing::internal::CaptureStdout();
    lang_init_do("English,Deutsch(German)");
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(lang_get("Your friend"), "Your contact");
    EXPECT_STREQ(lang_get("A group"), "A forum");
    EXPECT_EQ(xxlang_get_if_exists(0, "Friends online"), nullptr); // unchanged: nothing stored
    lang_set_num(1);
    EXPECT_STREQ(lang_get("A"), "Freund"); // above the rule
    EXPECT_STREQ(lang_get("B"), "Kontakt");
    EXPECT_STREQ(lang_get("C"), "freund");
    EXPECT_STREQ(lang_get("Your friend"), "Your friend"); // the setting is English's alone
}

TEST(LangWordSpace, LettersDigitsAndAmpersandMakeWords) {
    for (int c : {int('a'), int('Z'), int('0'), int('9'), int('&')}) EXPECT_FALSE(is_word_space(c)) << char(c);
    // Zero counts as a space, so a word at the very end of the text is still whole. The underscore
    // and the byte 0xe4 also end a word.
    for (int c : {int(' '), int('-'), int('|'), int('.'), 0, 0xe4, int('_')}) EXPECT_TRUE(is_word_space(c)) << c;
}

} // namespace
