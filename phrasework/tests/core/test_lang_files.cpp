// The language files as the editor reads and writes them, on temporary
// working folders.
#include "cwd_guard.h"
#include "lang_files.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Flattens a PHRASE to its flag letters and two texts, so a whole list can be compared by value in
// one check. The escape-style fields are left out: tests that care about them look at the PHRASE
// itself or at the file written from it.
struct Row {
    std::string flags, english, translation;
    bool operator==(const Row&) const = default;
};

// Must stay in the same namespace as Row, because gtest finds it by argument-dependent lookup when
// it prints rows that differ.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.flags << "|" << r.english << "|" << r.translation << "}";
}

// Follows `next` rather than `count`, so a wrong count does not show up here and has to be checked
// separately.
std::vector<Row> Rows(const Lang& lang) {
    std::vector<Row> rows;
    for (const PHRASE* p = lang.phrases; p; p = p->next) rows.push_back({FlagLetters(*p), p->english, p->translation});
    return rows;
}

// The phrase lines of a saved file: everything after the two comment lines.
std::string Body(const std::string& file) {
    // For "#1\n#2\nS:a\n" the two finds give 2 and 5, and the result starts at 6. If a line end is
    // missing, npos + 1 wraps to 0 and the whole text comes back, which makes the caller's
    // comparison fail.
    std::size_t first = file.find('\n');
    std::size_t second = file.find('\n', first + 1);
    return file.substr(second + 1);
}

class LangFiles : public testing::Test {
protected:
    // Declared before `cwd`, which takes its path: members are built in this order and destroyed
    // in reverse, so `cwd` goes while the folder object still exists.
    ktest::TempDir dir;
    ktest::Cwd cwd{dir.path()};

    // ASSERT_TRUE needs a function returning void. It leaves Put alone, not the calling test,
    // which runs on with the failure recorded.
    void Put(const std::string& name, const std::string& text) { ASSERT_TRUE(ktest::write_file(dir.file(name), text)); }
    std::string Get(const std::string& name) { return ktest::read_file(dir.file(name)); }

    // Overwrites In.txt on each call, so one test can read several texts. EXPECT_TRUE is used
    // because a fatal assertion cannot stand in a function that returns a value. Lang cannot be
    // copied, so the result leaves by move or is built in place.
    Lang Read(const std::string& text) {
        Put("In.txt", text);
        Lang lang;
        EXPECT_TRUE(ReadPhraseFile("In.txt", lang));
        return lang;
    }
    // Reads the text, writes it back and gives the phrase lines written.
    std::string RoundTrip(const std::string& text) {
        Lang lang = Read(text);
        EXPECT_TRUE(WritePhraseFile("Out.txt", lang));
        return Body(Get("Out.txt"));
    }
};

TEST_F(LangFiles, LineEndsCommentsAndBlankLinesGiveTheSamePhrases) {
    // Only the first colon divides a line: "CW:a:b" has the flags CW and the text "a:b", and
    // ":c:d" is the translation "c:d".
    const std::vector<Row> want = {
        {"S", "Hello", "Hallo"}, {"CW", "a:b", "c:d"}, {"H", "Help", "Hilfe"}, {"SC", "Two", ""}};
    const std::string lf = "S:Hello\n:Hallo\n\nCW:a:b\n:c:d\n\nH:Help\n:Hilfe\n\nSC:Two\n:\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A line starting with a blank or tab counts as a comment, even between an English line and
    // its translation, where the pair must still hold together. The last line has no line end, so
    // an empty translation at the very end of the file is covered too.
    const std::string commented = "# a comment\n\n   indented comment\nS:Hello\n\t:tab line skipped\n:Hallo\n"
                                  "#S:commented:out\n#:x\nCW:a:b\n:c:d\n \nH:Help\n:Hilfe\nSC:Two\n:";
    for (const std::string& text : {lf, crlf, commented}) EXPECT_EQ(Rows(Read(text)), want) << text;
}

TEST_F(LangFiles, PhraseListIsBuiltFromEnglishAndTranslationLines) {
    // The translation line is what creates a phrase, using the latest English text. So the orphan
    // has nothing to join, "again" reuses "first", and "no translation" is replaced by "last"
    // before it was ever added.
    Lang lang = Read(":orphan translation\n"
                     "S:first\n:one\n:again\n"        // a second translation makes a second phrase
                     "S:\n:empty English makes none\n" // an empty English text
                     "W:no translation\n"              // English without a translation line
                     "C:last\n:x\n"
                     "no colon at all\n");
    EXPECT_EQ(Rows(lang), (std::vector<Row>{{"S", "first", "one"}, {"S", "first", "again"}, {"C", "last", "x"}}));
    EXPECT_EQ(lang.count, 3);
}

TEST(LangEscapes, Decoding) {
    struct Case {
        std::string in;
        bool active;
        std::string text;
        bool b1, b2, cr, quotes;
    };
    // The literals double each backslash: "a\\nb" is the four characters a, backslash, n, b. At
    // most two trailing breaks move into b1 and b2; with three, the remaining one stays in the
    // text as CR LF.
    const std::vector<Case> cases = {
        {"a\\nb", true, "a\r\nb", false, false, false, false},
        {"line\\n", true, "line", true, false, false, false},
        {"line\\n\\n", true, "line", true, true, false, false},
        {"line\\n\\n\\n", true, "line\r\n", true, true, false, false}, // a third break stays
        {"a\\r\\nb\\r\\n", true, "a\r\nb", true, false, true, false},
        {"say \\\"hi\\\"", true, "say \"hi\"", false, false, false, true},
        {"tab\\there", true, "tab\there", false, false, false, false},
        {"back\\\\slash", true, "back\\slash", false, false, false, false},
        {"ends in \\", true, "ends in \\", false, false, false, false},
        {"odd \\q", true, "odd \\q", false, false, false, false}, // not an escape: kept whole
        {"kept \\n \\\" \\\\", false, "kept \\n \\\" \\\\", false, false, false, false},
    };
    for (const Case& c : cases) {
        // Starting from true shows that the function clears flags it finds no reason to set, also
        // when escapes are inactive.
        bool b1 = true, b2 = true, cr = true, quotes = true;
        EXPECT_EQ(UnescapePhrase(c.in, c.active, b1, b2, cr, quotes), c.text) << c.in;
        EXPECT_EQ(b1, c.b1) << c.in;
        EXPECT_EQ(b2, c.b2) << c.in;
        EXPECT_EQ(cr, c.cr) << c.in;
        EXPECT_EQ(quotes, c.quotes) << c.in;
    }
}

TEST(LangEscapes, Encoding) {
    struct Case {
        std::string text;
        bool b1, b2, cr, quotes, active;
        std::string out;
    };
    // The flags alone decide the trailing breaks: those in the text are dropped, then b1 and b2
    // each add one. So "x" with both gains two, and "x\r\n" with b1 still ends in one. With cr
    // set, a break is written as the four characters \r\n, and a bare LF in the text counts as a
    // break as well.
    const std::vector<Case> cases = {
        {"a\r\nb", false, false, false, false, true, "a\\nb"},
        {"a\r\nb\r\n\r\n", false, false, false, false, true, "a\\nb"}, // trailing breaks go
        {"a\nb", false, false, true, false, true, "a\\r\\nb"},
        {"x", true, true, true, false, true, "x\\r\\n\\r\\n"},
        {"x\r\n", true, false, false, false, true, "x\\n"},
        {"t\tb\\q\"", false, false, false, false, true, "t\\tb\\\\q\""},
        {"q\"", false, false, false, true, true, "q\\\""},
        {"t\tb\\n\r\nz", false, false, false, false, false, "t\tb\\n\\nz"}, // inactive: only line breaks
        {"lone\rcr", false, false, false, false, false, "lonecr"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapePhrase(c.text, c.b1, c.b2, c.cr, c.quotes, c.active), c.out) << c.text;
}

// The break is taken off both texts when reading, but it is recorded once, from the English line.
// Writing puts it back on both, and a blank line closes the phrase.
TEST_F(LangFiles, ServerPhraseWithTrailingBreakKeepsIt) {
    Lang lang = Read("S:Done.\\n\n:Fertig.\\n\n");
    ASSERT_EQ(lang.count, 1);
    EXPECT_EQ(lang.phrases->english, "Done.");
    EXPECT_EQ(lang.phrases->translation, "Fertig.");
    EXPECT_TRUE(lang.phrases->english_break1);
    EXPECT_FALSE(lang.phrases->english_break2);
    ASSERT_TRUE(WritePhraseFile("Out.txt", lang));
    EXPECT_EQ(Body(Get("Out.txt")), "S:Done.\\n\n:Fertig.\\n\n\n");
}

TEST_F(LangFiles, TranslationEndsInTheBreaksOfItsEnglish) {
    // Translations with no, one or three breaks all come out with two, the number their English
    // line has: missing ones are added and surplus ones dropped.
    for (const char* tr : {"y", "y\\n", "y\\n\\n\\n", "y\\r\\n"})
        EXPECT_EQ(RoundTrip(std::string("S:x\\n\\n\n:") + tr + "\n"), "S:x\\n\\n\n:y\\n\\n\n\n") << tr;
    // The CR style and the quote style of the English line hold for the translation too.
    EXPECT_EQ(RoundTrip("C:say \\\"a\\r\\nb\\\"\n:sag \"a\\nb\"\n"),
              "C:say \\\"a\\r\\nb\\\"\n:sag \\\"a\\r\\nb\\\"\n\n");
}

// A web phrase has no active escapes, so saving is not symmetrical: the typed CR LF is written as
// backslash and n, and reading leaves those two characters as they are. A typed backslash is not
// doubled either.
TEST_F(LangFiles, WebPhraseKeepsATypedLineBreakAsTwoCharacters) {
    Lang lang = Read("W:Line one\n:x\n");
    ASSERT_EQ(lang.count, 1);
    lang.phrases->translation = "Zeile eins\r\nZeile \\t zwei";
    ASSERT_TRUE(WritePhraseFile("Out.txt", lang));
    EXPECT_EQ(Body(Get("Out.txt")), "W:Line one\n:Zeile eins\\nZeile \\t zwei\n\n");
    Lang back;
    ASSERT_TRUE(ReadPhraseFile("Out.txt", back));
    EXPECT_EQ(back.phrases->translation, "Zeile eins\\nZeile \\t zwei");
}

TEST_F(LangFiles, FlagsAreWrittenInOrderAndNoneAsServer) {
    Lang lang = Read("NDWHCS:all\n:a\nxyz:unknown \\n only\n:u\nDW:d\n:e\n");
    // Letters are accepted in any order and unknown ones are ignored, so "xyz" gives a phrase
    // without flags. Its escapes are inactive, which is why the backslash and n stay as two
    // characters.
    EXPECT_EQ(Rows(lang), (std::vector<Row>{{"SCHWDN", "all", "a"}, {"", "unknown \\n only", "u"}, {"WD", "d", "e"}}));
    ASSERT_TRUE(WritePhraseFile("Out.txt", lang));
    // Written as a server phrase, the flagless text is encoded as one, so it reads back the same.
    EXPECT_EQ(Body(Get("Out.txt")), "SCHWDN:all\n:a\n\nS:unknown \\\\n only\n:u\n\nWD:d\n:e\n\n");
    Lang back;
    ASSERT_TRUE(ReadPhraseFile("Out.txt", back));
    // Just the text is compared, because the phrase now carries the S flag it did not have before.
    EXPECT_EQ(back.phrases->next->english, "unknown \\n only");
}

TEST_F(LangFiles, SavedFileBeginsWithTheTwoCommentLines) {
    Lang lang = Read("S:a\n:b\n");
    ASSERT_TRUE(WritePhraseFile("Out.txt", lang));
    const std::string head = "# You can either modify this file by hand or use phrasework.exe on a Windows machine\n"
                             "# For hand editing instructions see ";
    // Compares the complete file, including the heading that Body cuts off in the other tests.
    EXPECT_EQ(Get("Out.txt"), head + kHandEditingAddress + "\nS:a\n:b\n\n");
}

TEST_F(LangFiles, LongLinesStayWithinWhatTheServerReads) {
    // A line longer than the limit is cut, and its tail is not read as a line of its own.
    const std::string tail = "S:tail\n";
    Lang lang = Read("S:" + std::string(kPhraseLineChars, 'e') + tail + ":" + std::string(kPhraseLineChars + 50, 't') +
                     ":more\n");
    ASSERT_EQ(lang.count, 1);
    // The limit counts the whole line, prefix included: "S:" leaves 4996 characters of English and
    // ":" leaves 4997 of translation. Had the rest of the first line been read as a new line, the
    // English text would be "tail".
    EXPECT_EQ(lang.phrases->english.size(), kPhraseLineChars - 2);
    EXPECT_EQ(lang.phrases->translation.size(), kPhraseLineChars - 1);

    // Written lines are cut to the limit, never inside an escape or a UTF-8
    // character, and keep the trailing break escapes.
    PHRASE p;
    p.flag_s = 1;
    p.english_break1 = 1;
    // Each of the three backslashes takes two characters once escaped. "S:" and the closing \n
    // take 4 of the 4998, leaving 4994: the 4992 letters and one escaped backslash, so the line is
    // exactly full.
    p.english = std::string(kPhraseLineChars - 6, 'a') + "\\\\\\";
    // Here 4995 bytes remain after ":" and the closing \n. The 4992 letters and one two-byte
    // character take 4994; the second character would need two bytes where one is left, so it is
    // dropped whole and the line ends at 4997.
    p.translation = std::string(kPhraseLineChars - 6, 'b') + "\xC3\xA4\xC3\xA4";
    Lang big;
    big.Append(p);
    ASSERT_TRUE(WritePhraseFile("Out.txt", big));
    const std::string body = Body(Get("Out.txt"));
    std::size_t nl = body.find('\n');
    const std::string english = body.substr(0, nl);
    const std::string translation = body.substr(nl + 1, body.find('\n', nl + 1) - nl - 1);
    EXPECT_LE(english.size(), kPhraseLineChars);
    EXPECT_EQ(english, "S:" + std::string(kPhraseLineChars - 6, 'a') + "\\\\\\n");
    EXPECT_LE(translation.size(), kPhraseLineChars);
    EXPECT_EQ(translation, ":" + std::string(kPhraseLineChars - 6, 'b') + "\xC3\xA4\\n");
}

TEST_F(LangFiles, DateFileValues) {
    struct Case {
        std::string time_format;
        std::string sep, am, pm;
        bool clock24;
    };
    // The number of blanks in the value picks the clock. None means a separator alone and the
    // 24-hour clock; two or more mean separator, am, and the rest as pm, so ": du soir et" gives
    // "du" and "soir et". The am and pm texts keep their defaults on the 24-hour clock.
    const std::vector<Case> cases = {
        {"time_format : AM PM\n", ":", "AM", "PM", false},
        {"time_format .\n", ".", "am", "pm", true},
        {"time_format h morning\n", ":", "am", "pm", false}, // one blank only: ignored
        {"time_format : du soir et\n", ":", "du", "soir et", false},
        {"", ":", "am", "pm", false},
    };
    for (const Case& c : cases) {
        // The weekdays line ends in CR LF to show that the CR does not get into the value. The
        // lines "noblank" and "unknown value" are passed over without making the read fail.
        Put("X.dat", "# comment\nweekdays So Mo Di Mi Do Fr Sa\r\nnoblank\nunknown value\n" + c.time_format);
        Lang lang;
        // Needed before reading: date_format and months are not in the file, and the checks below
        // expect their defaults.
        SetDateDefaults(lang);
        ASSERT_TRUE(ReadDateFile("X.dat", lang));
        EXPECT_EQ(lang.time_separator, c.sep) << c.time_format;
        EXPECT_EQ(lang.am, c.am) << c.time_format;
        EXPECT_EQ(lang.pm, c.pm) << c.time_format;
        EXPECT_EQ(lang.clock24, c.clock24) << c.time_format;
        EXPECT_EQ(lang.weekdays, "So Mo Di Mi Do Fr Sa");
        EXPECT_EQ(lang.date_format, "w, m d y");
        EXPECT_EQ(lang.months, "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec");
    }
    Lang missing;
    EXPECT_FALSE(ReadDateFile("None.dat", missing));
}

TEST_F(LangFiles, DateFileIsWrittenForEitherClock) {
    Lang lang;
    SetDateDefaults(lang);
    lang.date_format = "w d. m y";
    ASSERT_TRUE(WriteDateFile("A.dat", lang));
    EXPECT_EQ(Get("A.dat"), "# Language date and time formats\ndate_format w d. m y\ndate_format2 m d y\n"
                            "weekdays Sun Mon Tue Wed Thu Fri Sat\nmonths Jan Feb Mar Apr May Jun Jul Aug Sep Oct "
                            "Nov Dec\ntime_format : am pm\n");
    // The am and pm texts are still set at this point. They must stay out of the file, since a
    // time_format line with them would read back as a 12-hour clock.
    lang.clock24 = 1;
    lang.time_separator = ".";
    ASSERT_TRUE(WriteDateFile("A.dat", lang));
    Lang back;
    SetDateDefaults(back);
    ASSERT_TRUE(ReadDateFile("A.dat", back));
    EXPECT_TRUE(back.clock24);
    EXPECT_EQ(back.time_separator, ".");
    EXPECT_EQ(back.date_format, "w d. m y");
}

TEST_F(LangFiles, WholeFileHelpers) {
    // A known value, to show below that failed reads leave the output string alone.
    std::string text = "keep";
    EXPECT_FALSE(ReadWholeFile("missing", text));
    Put("empty", "");
    EXPECT_FALSE(ReadWholeFile("empty", text)); // an empty file counts as failure
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(CanReadFile("empty"));
    EXPECT_FALSE(CanReadFile("missing"));

    // The length is given because the text holds a zero byte, at which construction from the bare
    // literal would stop.
    std::string binary("a\r\n\0b\xff", 6);
    binary += std::string(250000, 'z'); // more than one read
    ASSERT_TRUE(WriteWholeFile("bin", binary));
    ASSERT_TRUE(ReadWholeFile("bin", text));
    EXPECT_EQ(text, binary);
    ASSERT_TRUE(CopyWholeFile("bin", "copy"));
    EXPECT_EQ(Get("copy"), binary);
    // Copying an empty file succeeds although ReadWholeFile reports one as a failure, and it
    // replaces the longer content "copy" held before.
    ASSERT_TRUE(CopyWholeFile("empty", "copy"));
    EXPECT_EQ(Get("copy"), "");
    EXPECT_FALSE(CopyWholeFile("missing", "copy2"));
    EXPECT_FALSE(CanReadFile("copy2"));
}

TEST_F(LangFiles, LoadGivesTheFilesOrDefaults) {
    Put("Deutsch.txt", "S:Hello\n:Hallo\n");
    Put("Deutsch.dat", "time_format .\n");
    Put("Deutsch.license", "Lizenz\r\n");
    Put("English.license", "Licence\r\n");
    Lang lang;
    std::string licence, english, status;
    ASSERT_TRUE(LoadLanguageFiles("Deutsch", lang, licence, english, status));
    EXPECT_EQ(status, "Loaded Deutsch");
    EXPECT_EQ(lang.name, "Deutsch");
    EXPECT_EQ(Rows(lang), (std::vector<Row>{{"S", "Hello", "Hallo"}}));
    EXPECT_TRUE(lang.clock24);
    EXPECT_EQ(lang.weekdays, "Sun Mon Tue Wed Thu Fri Sat");
    EXPECT_EQ(licence, "Lizenz\r\n");
    EXPECT_EQ(english, "Licence\r\n");

    Put("Bare.txt", "C:a\n:b\n");
    // Loads into the same variables on purpose: the 24-hour clock and the licence of the previous
    // language must not carry over when the new one lacks those files.
    ASSERT_TRUE(LoadLanguageFiles("Bare", lang, licence, english, status));
    EXPECT_EQ(lang.name, "Bare");
    EXPECT_FALSE(lang.clock24); // no date file: the defaults
    EXPECT_EQ(licence, "");

    EXPECT_FALSE(LoadLanguageFiles("Missing", lang, licence, english, status));
    EXPECT_EQ(status, "Can't open \"Missing.txt\"");
    EXPECT_EQ(lang.name, "Bare"); // nothing loaded over it
}

TEST_F(LangFiles, NamesOutsideTheWorkingFolderAreRefused) {
    // From inside "sub", the name "../Up" leads to a file that does exist, so the refusal below
    // must come from the name and not from a failed open.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    ASSERT_EQ(chdir("sub"), 0);
    Put("Up.txt", "S:a\n:b\n");
    Lang lang;
    std::string licence, english, status;
    for (std::string name : {"../Up", "/etc/passwd", "", "a/b"}) {
        EXPECT_FALSE(LoadLanguageFiles(name, lang, licence, english, status)) << name;
        EXPECT_EQ(status, "Can't open \"" + name + ".txt\"");
    }
    // Saving takes its file name from the Lang, so the same rule has to hold there. It is refused
    // before the first write: Up.txt keeps its text and no Up.dat appears.
    lang.name = "../Up";
    EXPECT_FALSE(SaveLanguageFiles(lang, "", status));
    EXPECT_EQ(status, "Failed to write to ../Up.txt");
    EXPECT_EQ(Get("Up.txt"), "S:a\n:b\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("Up.dat")));
}

TEST_F(LangFiles, SaveKeepsThePreviousPhraseFileAsOld) {
    Put("Fr.txt", "S:Yes\n:Oui\n");
    Lang lang;
    std::string licence, english, status;
    ASSERT_TRUE(LoadLanguageFiles("Fr", lang, licence, english, status));
    lang.phrases->translation = "Oui!";
    ASSERT_TRUE(SaveLanguageFiles(lang, "Ligne 1\nLigne 2", status));
    // Compared without Body: the old copy is the original file byte for byte, which had no comment
    // lines. After the second save the old copy is one the editor wrote, so Body is used there.
    EXPECT_EQ(Get("Fr.old"), "S:Yes\n:Oui\n");
    EXPECT_EQ(Body(Get("Fr.txt")), "S:Yes\n:Oui!\n\n");
    // Bare LF becomes CR LF, and a last line without an end gets one. The next save shows that
    // breaks already in CR LF form are not doubled and blank lines survive.
    EXPECT_EQ(Get("Fr.license"), "Ligne 1\r\nLigne 2\r\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("Fr.txt.new")));

    lang.phrases->translation = "Si";
    ASSERT_TRUE(SaveLanguageFiles(lang, "Ligne 1\r\n\r\nLigne 3\r\n", status));
    EXPECT_EQ(Body(Get("Fr.old")), "S:Yes\n:Oui!\n\n");
    EXPECT_EQ(Body(Get("Fr.txt")), "S:Yes\n:Si\n\n");
    EXPECT_EQ(Get("Fr.license"), "Ligne 1\r\n\r\nLigne 3\r\n");

    ASSERT_TRUE(SaveLanguageFiles(lang, "", status)); // no licence: an empty file, no failure
    EXPECT_TRUE(ktest::file_exists(dir.file("Fr.license")));
    EXPECT_EQ(Get("Fr.license"), "");
}

TEST_F(LangFiles, FailedSaveLeavesTheFileAndNamesIt) {
    // A full disk under one file at a time: the writes before it are stored,
    // the failing file keeps its last version, those after it are untouched.
    const std::vector<std::string> files = {"Fr.txt", "Fr.dat", "Fr.license"};
    const std::vector<std::string> before = {"S:Yes\n:Oui\n", "time_format .\n", "old licence"};
    for (std::size_t failing = 0; failing < files.size(); failing++) {
        // Puts the three files back for every round, because the rounds with a later failure have
        // already replaced the earlier ones.
        for (std::size_t i = 0; i < files.size(); i++) Put(files[i], before[i]);
        Lang lang;
        std::string licence, english, status;
        ASSERT_TRUE(LoadLanguageFiles("Fr", lang, licence, english, status));
        lang.phrases->translation = "Si";
        lang.clock24 = 0;
        // Saving writes to the target's name plus ".new" first. With that name linked to /dev/full
        // the write fails for lack of space while the target itself stays reachable.
        ASSERT_EQ(symlink("/dev/full", dir.file(files[failing] + ".new").c_str()), 0);
        EXPECT_FALSE(SaveLanguageFiles(lang, "new licence", status)) << files[failing];
        EXPECT_EQ(status, "Failed to write to " + files[failing]);
        for (std::size_t i = 0; i < files.size(); i++) {
            // Files are saved in the order of this list, so an index below `failing` means already
            // stored with new content.
            if (i < failing) EXPECT_NE(Get(files[i]), before[i]) << files[i];
            else EXPECT_EQ(Get(files[i]), before[i]) << files[i];
        }
        // A link left behind would make the same file fail again in the next round. The result is
        // ignored, as the failed save may have removed the link itself.
        unlink(dir.file(files[failing] + ".new").c_str());
    }
}

TEST_F(LangFiles, FileSizeLimitOnSaveKeepsThePhraseFile) {
    Put("Fr.txt", "S:Yes\n:Oui\n");
    Lang lang;
    std::string licence, english, status;
    ASSERT_TRUE(LoadLanguageFiles("Fr", lang, licence, english, status));
    // Well over the 1000 bytes allowed below, yet under the line limit, so the text is not
    // shortened to something that would fit.
    lang.phrases->translation = std::string(3000, 'x');
    {
        // The block keeps the limit object alive for the save alone, so the checks run after it is
        // gone.
        ktest::FileSizeLimit limit(1000);
        EXPECT_FALSE(SaveLanguageFiles(lang, "", status));
    }
    EXPECT_EQ(status, "Failed to write to Fr.txt");
    EXPECT_EQ(Get("Fr.txt"), "S:Yes\n:Oui\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("Fr.txt.new")));
    // The phrase file is written first, so its failure must stop the save before the date file is
    // created.
    EXPECT_FALSE(ktest::file_exists(dir.file("Fr.dat")));
}

TEST_F(LangFiles, ShippedLanguagesSurviveARoundTrip) {
    for (std::string name : {"English", "Deutsch(German)", "Español(Spanish)"}) {
        // Works on a copy in the temporary folder; the shipped file is just read.
        ASSERT_TRUE(CopyWholeFile(ktest::source_dir() + "/lang/" + name + ".txt", "In.txt"));
        Lang first;
        ASSERT_TRUE(ReadPhraseFile("In.txt", first));
        // Guards against a pass on nothing: two empty lists would compare equal as well.
        EXPECT_GT(first.count, 1000) << name;
        ASSERT_TRUE(WritePhraseFile("Out.txt", first));
        Lang second;
        ASSERT_TRUE(ReadPhraseFile("Out.txt", second));
        EXPECT_EQ(Rows(second), Rows(first)) << name;
        ASSERT_TRUE(WritePhraseFile("Out2.txt", second));
        // The first write may change the layout of the shipped file, so the two written files are
        // compared with each other. This also covers the escape style, which Rows does not show.
        EXPECT_EQ(Get("Out2.txt"), Get("Out.txt")) << name;
    }
}

TEST(LangRecord, MovingKeepsTheListAndVisiblePointers) {
    Lang a;
    PHRASE p;
    for (const char* e : {"one", "two", "three"}) {
        p.english = e;
        // Append stores a copy, so one PHRASE can be reused for the three entries.
        a.Append(p);
    }
    // A pointer to the second node, which stays valid after a move only if the node itself keeps
    // its address.
    a.visible = {a.phrases->next};
    std::vector<Lang> langs;
    langs.push_back(std::move(a));
    langs.emplace_back(); // the vector grows and moves its elements
    langs.emplace_back();
    // Taken after the vector has grown; a reference from before that could point into storage
    // already released.
    const Lang& b = langs[0];
    EXPECT_EQ(b.count, 3);
    ASSERT_EQ(b.visible.size(), 1u);
    EXPECT_EQ(b.visible[0]->english, "two");
    EXPECT_EQ(b.phrases->next->next->english, "three");
    EXPECT_EQ(b.phrases->next->next->next, nullptr);
    // Reading `a` after the move is intended: it must be left as an empty list, without pointers
    // to nodes that now belong to the other Lang.
    EXPECT_EQ(a.phrases, nullptr);
    EXPECT_EQ(a.count, 0);
}

} // namespace
