// The find dialog's search: strings, start, whole words, any word, case and
// no wrap; and mivra-probe's find command run as the program.
#include "core/find_text.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cl::find_request;

struct FindCase {
    const char* name;
    std::string text;
    find_request r;
    int start;
    int pos, length;  // pos -1: not found
};

// With the defaults the text is looked for as one string, case ignored, inside words too.
find_request Req(std::string what, bool match_case = false, bool whole = false, bool any = false) {
    find_request r;
    r.what = std::move(what);
    r.match_case = match_case;
    r.whole_word = whole;
    r.any_word = any;
    return r;
}

TEST(FindText, TableOfSearches) {
    // Offsets for the rows below: The 0, cat 4, sat 8, on 12, the 15, mat 19; the text is 22 long.
    const std::string cat = "The cat sat on the mat";
    // Positions are walked upward from start, and at each one the strings are tried in typed
    // order. The first string that fits settles the position, so "ma math" in mathematics gives
    // length 2, not 4. An empty text is itself a string of length 0 and fits at once, but split
    // into words it leaves no string to try.
    const std::vector<FindCase> cases = {
        {"plain", cat, Req("cat"), 0, 4, 3},
        {"from the match itself still finds it", cat, Req("cat"), 4, 4, 3},
        {"one past the match: no wrap", cat, Req("cat"), 5, -1, 0},
        {"case off ignores case", cat, Req("THE"), 0, 0, 3},
        {"case on skips the capital", cat, Req("the", true), 0, 15, 3},
        {"case on, exact", cat, Req("The", true), 0, 0, 3},
        {"whole word inside words only", cat, Req("at", false, true), 0, -1, 0},
        {"whole word at the text's start and end", "at", Req("at", false, true), 0, 0, 2},
        {"whole word ends at the text's end", cat, Req("mat", false, true), 0, 19, 3},
        {"underscore is a separator", "x cat_y", Req("cat", false, true), 0, 2, 3},
        {"hyphen is a separator", "x cat-y", Req("cat", false, true), 0, 2, 3},
        {"a letter is not", "x caty", Req("cat", false, true), 0, -1, 0},
        {"a digit is not", "x cat1", Req("cat", false, true), 0, -1, 0},
        {"a separator before: plus", "+cat", Req("cat", false, true), 0, 1, 3},
        {"any word, the first in the text wins", cat, Req("dog mat", false, false, true), 0, 19, 3},
        {"any word, tried in typed order at one position", "mathematics", Req("ma math", false, false, true), 0, 0,
         2},
        // "ma" fails the whole-word test at 0, "math" is not tried there.
        {"any+whole: a later word starting with the earlier is missed", "math x",
         Req("ma math", false, true, true), 0, -1, 0},
        {"any word split at tabs and line breaks", cat, Req("\tdog\r\nsat ", false, false, true), 0, 8, 3},
        {"blanks belong to the text without any word", cat, Req("cat sat"), 0, 4, 7},
        {"empty text matches at the start at once", cat, Req(""), 3, 3, 0},
        {"empty text with any word finds nothing", cat, Req("", false, false, true), 0, -1, 0},
        {"overlapping occurrences step by one", "aaaa", Req("aa"), 1, 1, 2},
        {"start past the end", cat, Req("cat"), 99, -1, 0},
    };
    for (const FindCase& c : cases) {
        const cl::find_match m = cl::FindInText(c.text, c.r, c.start);
        EXPECT_EQ(m.pos, c.pos) << c.name;
        // After a failed search only pos has a meaning, so the length is not compared.
        if (c.pos >= 0) {
            EXPECT_EQ(m.length, c.length) << c.name;
        }
        // A match at position 0 must count as found.
        EXPECT_EQ(m.found(), c.pos >= 0) << c.name;
    }
}

// A search accepts a match at its start position, so going on from a match selected at 7 has to
// begin at 8, or the same one would be found again. Just attached, the selection is ignored and
// the search begins at 0.
TEST(FindText, StartIsOnePastTheSelectionUnlessJustAttached) {
    EXPECT_EQ(cl::FindStart(7, true), 0);
    EXPECT_EQ(cl::FindStart(7, false), 8);
    // The caret at the very start: a match at 0 is skipped.
    EXPECT_EQ(cl::FindInText("cat cat", Req("cat"), cl::FindStart(0, false)).pos, 4);
}

TEST(FindText, LongTextsAndManyWordsAreCut) {
    // 1200 characters: only the first 999 are looked for.
    const std::string what(1200, 'a');
    const std::vector<std::string> one = cl::FindStrings(Req(what));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 999u);
    // The pair pins the cut from both sides: a longer string would not fit into 999 characters, a
    // shorter one would be found in 998.
    EXPECT_TRUE(cl::FindInText(std::string(999, 'a'), Req(what), 0).found());
    EXPECT_FALSE(cl::FindInText(std::string(998, 'a'), Req(what), 0).found());

    std::string words;
    // Adding 1000 and dropping the first digit pads the number: 7 becomes 1007, then 007. The
    // words w000 to w119 are thus equally long and none is the beginning of another, which would
    // disturb a search for any word.
    for (int i = 0; i < 120; i++) words += "w" + std::to_string(1000 + i).substr(1) + " ";
    const std::vector<std::string> split = cl::FindStrings(Req(words, false, false, true));
    // The first 100 words are kept and the rest dropped without an error, so w099 is the last that
    // can match.
    ASSERT_EQ(split.size(), 100u);
    EXPECT_EQ(split.front(), "w000");
    EXPECT_EQ(split.back(), "w099");
    EXPECT_TRUE(cl::FindInText("x w099 y", Req(words, false, true, true), 0).found());
    EXPECT_FALSE(cl::FindInText("x w100 y", Req(words, false, true, true), 0).found()) << "the 101st word";
}

TEST(FindText, TheSeparatorsAreThe36) {
    const std::string separators = " \t\r\n,./?;:\"'[]{}()!@#$%^&*`~<>\\|-=_+";
    ASSERT_EQ(separators.size(), 36u);
    int count = 0;
    // Counting over all byte values shows that nothing outside the list is a separator, which the
    // loop below alone would not. Where char is signed, values from 128 up arrive negative.
    for (int c = 0; c < 256; c++) count += cl::IsFindSeparator(static_cast<char>(c)) ? 1 : 0;
    EXPECT_EQ(count, 36);
    for (char c : separators) EXPECT_TRUE(cl::IsFindSeparator(c)) << int(c);
}

// The text to search is the run's input; options and the search string follow "find" as arguments.
ktest::RunResult Probe(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{ktest::bin_path("mivra-probe"), "find"};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions o;
    o.input = input;
    return ktest::run_program(argv, o);
}

// A search without a match is no failure: it prints its message and ends with status 0. An unknown
// option or a missing search string gives another status. A match prints position and length, so
// --from 3 still reaches the cat at 4, while --from 5 is past it and does not wrap.
TEST(FindText, ProbeCommand) {
    const std::string cat = "The cat sat on the mat";
    struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"cat"}, "4 3\n"},
        {{"--from", "5", "cat"}, "Could not find \"cat\"\n"},
        {{"--whole-word", "at"}, "Could not find \"at\"\n"},
        {{"--any", "dog mat"}, "19 3\n"},
        {{"--case", "THE"}, "Could not find \"THE\"\n"},
        {{"--from", "3", "cat"}, "4 3\n"},
    };
    for (const auto& c : cases) {
        ktest::RunResult r = Probe(c.args, cat);
        EXPECT_EQ(r.status, 0) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    EXPECT_NE(Probe({"--bogus", "cat"}, cat).status, 0);
    EXPECT_NE(Probe({}, cat).status, 0);
}

}  // namespace
