// The editor's rules without a window: the validity test of a translation,
// the two searches and find and replace over a visible list.
#include "editor.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace phrasework;

namespace {

TEST(TranslationRules, FirstBrokenRuleDecides) {
    struct Case {
        const char* english;
        const char* translation;
        int rule;
    } cases[] = {
        {"%d of %s", "%s de %d", 1},                      // two different sequences swapped
        {"%d new messages in %s", "%d nouveaux messages dans %s", 0},  // order kept, other words between
        {"Hello", "Bon%jour", 1},                         // a % added to a text without one
        {"100%% of %d", "100%% de %d", 0},                // %% at the same rank
        {"%d at 100%%", "100%% de %d", 1},                // %% moved before %d
        {"%d of %s", "%d de", 1},                          // one sequence fewer
        {"50%", "50 %", 0},                                // a % at the very end of both
        {"50%", "50%d", 1},
        {"%d new", "nouveaux", 2},                         // every % removed
        {"Hi ||name||", "Salut", 3},                       // the template variable removed
        {"Hi ||name|| %d", "Salut %d", 3},
        {"Hi ||name|| %d", "Salut", 2},                    // rule 2 comes first
        {"Plain", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TranslationFault(c.english, c.translation), c.rule) << c.translation;
    EXPECT_EQ(TranslationWarning(2, "previous "),
              "WARNING - previous translation removes all % signs - probably invalid translation - read "
              "introduction for more information");
    EXPECT_EQ(TranslationWarning(0, "previous "), "");
}

// A visible list over phrases kept by the test.
using Texts = std::vector<std::pair<std::string, std::string>>;
struct List {
    std::vector<PHRASE> store;
    std::vector<PHRASE*> visible;
    explicit List(const Texts& texts) {
        for (const auto& [e, t] : texts) {
            PHRASE p;
            p.english = e;
            p.translation = t;
            p.flag_s = 1;
            store.push_back(p);
        }
        for (PHRASE& p : store) visible.push_back(&p);
    }
};

TEST(PhraseSearches, UntranslatedAndInvalidBothWays) {
    List l(Texts{{"One", "Un"}, {"Two", "Two"}, {"%d x", "%s x"}, {"Four", ""}, {"Five", "Five"}, {"Six", "Six"}});
    // Untranslated: the translation equals its English; an empty one counts as translated.
    EXPECT_EQ(UntranslatedFrom(l.visible, 1, true), 2);
    EXPECT_EQ(UntranslatedFrom(l.visible, 2, true), 5);
    EXPECT_EQ(UntranslatedFrom(l.visible, 6, true), 6);   // none after: the last phrase
    EXPECT_EQ(UntranslatedFrom(l.visible, 5, false), 2);
    EXPECT_EQ(UntranslatedFrom(l.visible, 2, false), 1);  // none before: phrase 1
    EXPECT_EQ(InvalidFrom(l.visible, 1, true), 3);
    EXPECT_EQ(InvalidFrom(l.visible, 3, true), 0);
    EXPECT_EQ(InvalidFrom(l.visible, 6, false), 3);
    EXPECT_EQ(InvalidFrom(l.visible, 3, false), 0);
}

TEST(PhraseFind, OptionsDecideWhatMatches) {
    struct Case {
        const char* text;
        const char* find;
        bool match_case, whole_words, match_vars;
        int matches;
    } cases[] = {
        {"Hello hello HELLO", "hello", false, false, false, 3},
        {"Hello hello HELLO", "hello", true, false, false, 1},
        {"user name", "user", false, true, false, 1},     // whole word at the start
        {"the user", "user", false, true, false, 1},      // and at the end
        {"users username", "user", false, true, false, 0},
        {"a\r\nuser\tb", "user", false, true, false, 1},  // line breaks and tabs are white space
        {"Hi ||user|| now", "user", false, false, false, 0},
        {"Hi ||user|| now", "user", false, false, true, 1},
        {"||a|| user ||b||", "user", false, false, false, 1},
        {"anything", "", false, false, false, 0},
    };
    for (const Case& c : cases) {
        List l(Texts{{"E", c.text}});
        FindOptions o;
        o.match_case = c.match_case;
        o.whole_words = c.whole_words;
        o.match_vars = c.match_vars;
        EXPECT_EQ(FindMatches(l.visible, c.find, o, false, -1, nullptr, nullptr), c.matches)
            << c.text << " / " << c.find;
    }
}

TEST(PhraseFind, WantedMatchAndReplaceAll) {
    List l(Texts{{"user", "nom de user"}, {"||user|| x", "||user|| user x user"}});
    MatchPlace place;
    EXPECT_EQ(FindMatches(l.visible, "user", {}, false, 2, &place, nullptr), 3);
    EXPECT_EQ(place.phrase, 2);
    EXPECT_EQ(place.pos, 16u);
    EXPECT_EQ(place.length, 4u);
    // The source phrases: the variable is skipped there too, and nothing is replaced.
    const std::string with = "utilisateur user";
    EXPECT_EQ(FindMatches(l.visible, "user", {}, true, -1, nullptr, &with), 1);
    EXPECT_EQ(l.store[0].english, "user");
    // Replacing goes on behind the inserted text, which holds the find text again.
    EXPECT_EQ(FindMatches(l.visible, "user", {}, false, -1, nullptr, &with), 3);
    EXPECT_EQ(l.store[0].translation, "nom de utilisateur user");
    EXPECT_EQ(l.store[1].translation, "||user|| utilisateur user x utilisateur user");
}

}  // namespace
