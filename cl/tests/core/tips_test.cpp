// The tips: the source's lines (cut, escapes, empty lines), their
// translation and placeholders, the numbered tips file and when it is
// rewritten, and the wrapping of the shown index.
#include "core/files.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/tips.h"
#include "lang_table.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/time.h>

using namespace cl;

namespace {

// Runs the tips code on real files in the folder that GetPath names: a source text goes through
// LoadTips, which returns the tips and may write the numbered tips file. Whether it writes depends
// on the two files' modification times and on the first line, so the tests set the times with
// Touch instead of waiting. The translations are shared by the whole process and are emptied
// before and after each test.
class Tips : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        // Has to come before TipsFilePath, whose file name follows the translation of "Tips".
        LoadTranslations({});
        source = FilePath("TipsSource.txt");
        tips_file = TipsFilePath();
    }
    void TearDown() override { LoadTranslations({}); }
    // The file's modification time set to seconds since 1970.
    static void Touch(const std::string& path, long seconds) {
        // utimes takes the access time first and the modification time second; both get the same
        // value.
        timeval t[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimes(path.c_str(), t), 0) << path;
    }
    static std::string Read(const std::string& path) {
        std::string text;
        LoadFile(path, text);
        return text;
    }
    void Source(const std::string& text, long time) {
        ASSERT_TRUE(SaveFile(source, text));
        Touch(source, time);
    }
    std::string source, tips_file;
};

TEST_F(Tips, TheSourcesLinesBecomeTipsAndTheNumberedTipsFile) {
    // Five characters more than one piece holds, so this line gives two tips, of 9998 and 5
    // characters, and the six lines with text and pieces make six tips.
    const std::string long_line(9998 + 5, 'x');
    // Lines end at CR, LF or both, and empty lines give no tip. The doubled backslashes put the
    // two characters \t and \n into the file, for LoadTips to decode.
    Source("First tip\r\n\r\nSecond\\ttip\\nnext line\r\rThird tip\n" + long_line + "\nSee ||tips_file|| for all", 1000);
    const std::vector<std::string> tips = LoadTips(source, tips_file);
    ASSERT_EQ(tips.size(), 6u);
    EXPECT_EQ(tips[0], "First tip\n");
    EXPECT_EQ(tips[1], "Second\ttip\nnext line\n") << "escapes decoded";
    EXPECT_EQ(tips[2], "Third tip\n");
    EXPECT_EQ(tips[3], std::string(9998, 'x') + "\n") << "a long line goes in pieces";
    EXPECT_EQ(tips[4], "xxxxx\n");
    EXPECT_EQ(tips[5], "See " + tips_file + " for all\n") << "the placeholder names the tips file";
    EXPECT_EQ(tips_file, GetPath() + "Tips.txt");
    const std::string written = Read(tips_file);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(written.rfind("1) First tip\n\n2) Second\ttip\nnext line\n\n3) Third tip\n\n4) ", 0), 0u) << written;
    EXPECT_NE(written.find("\n\n6) See " + tips_file + " for all\n\n"), std::string::npos);
    // The number in front counts towards the limit, so a tip of full length loses its last
    // characters in the file.
    EXPECT_EQ(TipsFileEntry(4, std::string(9998, 'x')).size(), 9998u) << "an entry is at most 9998 characters";
}

TEST_F(Tips, TheTipsFileIsRewrittenOnlyWhenItMust) {
    Source("One\nTwo\n", 1000);
    LoadTips(source, tips_file);
    ASSERT_EQ(Read(tips_file), "1) One\n\n2) Two\n\n");
    // The old texts share at most their first line with a fresh file; "old rest" is how a kept
    // file is told from a rewritten one.
    struct Case {
        const char* what;
        long tips_time;
        long source_time;
        const char* tips_text;  // nullptr: kept as it is
        bool rewritten;
    } cases[] = {
        {"the source is older and the first line matches", 2000, 1000, "1) One\n\nold rest\n", false},
        {"the source was touched without change", 2000, 3000, "1) One\n\nold rest\n", true},
        {"the first line no longer matches", 2000, 1000, "1) Uno\n\nold rest\n", true},
        {"the tips file is empty", 2000, 1000, "", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SaveFile(tips_file, c.tips_text));
        // Must follow SaveFile, which leaves the file with the current time.
        Touch(tips_file, c.tips_time);
        Touch(source, c.source_time);
        LoadTips(source, tips_file);
        EXPECT_EQ(Read(tips_file), c.rewritten ? "1) One\n\n2) Two\n\n" : c.tips_text) << c.what;
    }
    std::filesystem::remove(tips_file);
    LoadTips(source, tips_file);
    EXPECT_EQ(Read(tips_file), "1) One\n\n2) Two\n\n") << "a missing tips file is written";

    // A translated first tip rewrites it though the source is older.
    Touch(tips_file, 5000);
    LoadTranslations({{"One", "Eins"}});
    const std::vector<std::string> tips = LoadTips(source, tips_file);
    EXPECT_EQ(tips[0], "Eins\n");
    EXPECT_EQ(Read(tips_file), "1) Eins\n\n2) Two\n\n");
    // No file with ".new" in its name may stay behind after the rewrites.
    for (const auto& e : std::filesystem::directory_iterator(GetPath()))
        EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
}

TEST_F(Tips, AMissingSourceGivesTheErrorTipAndLeavesTheTipsFileAlone) {
    ASSERT_TRUE(SaveFile(tips_file, "1) kept\n\n"));
    const std::vector<std::string> tips = LoadTips(GetPath() + "none.txt", tips_file);
    ASSERT_EQ(tips.size(), 1u);
    // Unlike a normal tip, the error text has no line end.
    EXPECT_EQ(tips[0], "Error: Could not read file " + GetPath() + "none.txt");
    EXPECT_EQ(Read(tips_file), "1) kept\n\n");
    // An empty source: no tips, nothing written, nothing shown.
    Source("\r\n\n", 1000);
    std::filesystem::remove(tips_file);
    EXPECT_TRUE(LoadTips(source, tips_file).empty());
    EXPECT_FALSE(std::filesystem::exists(tips_file));
    EXPECT_EQ(TipShownText({}, 0), "");
}

TEST_F(Tips, TheShownIndexWrapsAndTheOptionStaysInRange) {
    const std::vector<std::string> five{"a\n", "b\n", "c\n", "d\n", "e\n"};
    // Going past either end leads to the other end, not to a remainder: 9999 gives 0, where 9999 %
    // 5 would be 4.
    struct Case {
        int wanted, shown;
    } cases[] = {{0, 0}, {4, 4}, {5, 0}, {-1, 4}, {9999, 0}};
    for (const Case& c : cases) EXPECT_EQ(TipIndexWrap(c.wanted, 5), c.shown) << c.wanted;
    EXPECT_EQ(TipShownText(five, 5), "Tip #1 (out of 5)\n\na\n");
    EXPECT_EQ(TipShownText(five, -1), "Tip #5 (out of 5)\n\ne\n");
    // The option is clamped instead of wrapped: with 4 tips, -4 becomes 0 and 9999 becomes 3.
    EXPECT_EQ(TipsOptionIndex(-4, 4), 0);
    EXPECT_EQ(TipsOptionIndex(2, 4), 2);
    EXPECT_EQ(TipsOptionIndex(9999, 4), 3);
}

TEST_F(Tips, TheShippedSourceIsFoundBesideTheProgramUnlessTheDataFolderHasOne) {
    std::filesystem::remove(source);
    EXPECT_EQ(TipsSourcePath(), AddPath("TipsSource.txt"));
    ASSERT_TRUE(SaveFile(source, "own\n"));
    EXPECT_EQ(TipsSourcePath(), source);
    // The slash becomes an underscore; kept, it would make "Tipps" a folder.
    LoadTranslations({{"Tips", "Tipps/Hinweise"}});
    EXPECT_EQ(TipsFilePath(), GetPath() + "Tipps_Hinweise.txt") << "a translation stays one name";
}

}  // namespace
