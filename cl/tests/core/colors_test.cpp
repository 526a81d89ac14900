// The colour table, the scheme files and the font and caption rules of the core.
#include "core/colors.h"
#include "core/fonts.h"
#include "core/notices.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;
using ktest::TempDir;
using ktest::write_file;

namespace {

// The applied and preview schemes, the preview mode and the picture shapes are global state that
// outlives a test, so TearDown resets it for the next one. Each test writes its scheme files into
// its own temporary folder, loads them with ColorSchemeInit and reads the outcome through Names
// and Applied.
class Colors : public testing::Test {
protected:
    void TearDown() override { ColorSchemeReset(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& s : ColorSchemesApplied()) out.push_back(s.name);
        return out;
    }
    std::string Applied() const { return ColorSchemesApplied()[ColorSchemeAppliedIndex()].name; }
    TempDir dir;
};

TEST_F(Colors, WithoutFilesTheDefaultAndCustomAreAllThereIs) {
    EXPECT_EQ(ColorGetIndex(6), 255);  // before start-up: the table defaults
    EXPECT_EQ(ColorLookup(clBtnFace), clBtnFace);
    ColorSchemeInit(dir.file("none.txt"), dir.file("none.default"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Windows Default", "Custom"}));
    EXPECT_EQ(Applied(), "Windows Default");
    // Custom starts as a full copy of the default table, so choosing it unedited changes no
    // colour.
    for (int i = 0; i < kColorEntries; i++) EXPECT_EQ(ColorSchemesApplied()[1].colors[i], ColorDefault(i));
    EXPECT_EQ(ColorDefault(0), -2147483633);
    EXPECT_EQ(ColorDefault(17), 3113608);
}

TEST_F(Colors, SchemeOrderStarsAndDuplicates) {
    // Blue is starred and keeps its first colour, 2. The second Red is dropped because the name is
    // taken, so Red keeps 1.
    ASSERT_TRUE(write_file(dir.file("user.txt"), "name Red\ncolors 1\n*name Blue\ncolors 2\ncolors 3\nname Red\ncolors 9\n"));
    // Shipped schemes are added after the user's and after Custom, so this Blue and this Custom
    // are refused as duplicates, and only Green and Sea are new.
    ASSERT_TRUE(write_file(dir.file("shipped"), "*name Green\ncolors 4\nname Blue\ncolors 5\nname Custom\ncolors 6\nname Sea\ncolors 7\n"));
    ColorSchemeInit(dir.file("user.txt"), dir.file("shipped"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Windows Default", "Red", "Blue", "Custom", "Green", "Sea"}));
    // Both files star a scheme, and the user's star beats the shipped one.
    EXPECT_EQ(Applied(), "Blue");
    EXPECT_EQ(ColorGetIndex(0), 2);  // the user file's Blue, its second colors line refused
    EXPECT_EQ(ColorSchemesApplied()[1].colors[0], 1);
    EXPECT_EQ(ColorSchemesApplied()[3].colors[0], ColorDefault(0));  // Custom added before the shipped one
    // Nothing starred by the user: the shipped star wins.
    ASSERT_TRUE(write_file(dir.file("user.txt"), "name Red\ncolors 1\n"));
    // A second start-up builds the list anew, so the Blue of the first run is gone and cannot stay
    // selected.
    ColorSchemeInit(dir.file("user.txt"), dir.file("shipped"));
    EXPECT_EQ(Applied(), "Green");
    // A file's first scheme counts as starred until a name line says otherwise.
    ASSERT_TRUE(write_file(dir.file("user.txt"), "colors 5\n# name X\nname\nname \ncolors 8\n"));
    ColorSchemeInit(dir.file("user.txt"), dir.file("none"));
    // A colors line needs a name before it: the 5 comes before any name line and the 8 follows
    // empty ones, so neither makes a scheme.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Windows Default", "Custom"}));
}

TEST_F(Colors, ColourListsAreReadValueByValue) {
    struct Row {
        const char* text;
        TColor first, second;
    };
    const Row rows[] = {
        {"255  0 5", 255, 0},          // the rest after a double blank is one value, not an integer
        {"255  7", 255, 7},            // leading blanks are allowed
        {"$0000FF 0x00FF00", 255, 0x00FF00},
        {"-2147483633 x", clBtnFace, 0},
        {"12abc 3", 0, 3},
        {"", ColorDefault(0), ColorDefault(1)},
    };
    // A value that is no integer reads as 0 and not as the default, as 12abc shows, and the next
    // value is still read. Entries past the end of the text keep their defaults, which is why the
    // third colour is checked in each row.
    for (const auto& r : rows) {
        ColorSchemeList list;
        ASSERT_EQ(AddColorScheme("S", r.text, list), 0);
        EXPECT_EQ(list[0].colors[0], r.first) << r.text;
        EXPECT_EQ(list[0].colors[1], r.second) << r.text;
        EXPECT_EQ(list[0].colors[2], ColorDefault(2)) << r.text;
        // The return value is the index of the new scheme, 0 in an empty list, or -1 when the name
        // is already there.
        EXPECT_EQ(AddColorScheme("S", "", list), -1);
    }
    ColorSchemeList list;
    std::string twenty;
    // The nineteenth value has to land at index 18 even though a twentieth follows it in the text.
    for (int i = 1; i <= 20; i++) twenty += std::to_string(i) + " ";
    AddColorScheme("Long", twenty, list);
    EXPECT_EQ(list[0].colors[18], 19);
}

TEST_F(Colors, LookupTakesTheFirstEntryOfADefault) {
    std::string colours;
    // Entry i gets the colour 1000 + i, so the result of a lookup tells which entry it matched.
    for (int i = 0; i < kColorEntries; i++) colours += std::to_string(1000 + i) + " ";
    ASSERT_TRUE(write_file(dir.file("user.txt"), "*name All\ncolors " + colours + "\n"));
    ColorSchemeInit(dir.file("user.txt"), dir.file("none"));
    struct Row {
        TColor design;
        int entry;
    };
    const Row rows[] = {{clBtnFace, 0},  {clWindow, 1},       {clWindowText, 2}, {clHighlight, 4},
                        {clHighlightText, 5}, {255, 6},       {clGrayText, 7},   {clMenu, 8},
                        {clMenuText, 9}, {0xFF0000, 10},      {32768, 12},       {65535, 13},
                        {0, 14},         {clInfoBk, 15},      {3113608, 17},     {4607302, 18}};
    for (const auto& r : rows) EXPECT_EQ(ColorLookup(r.design), 1000 + r.entry) << r.design;
    // A colour that is no entry's default comes back unchanged, so a control with a colour of its
    // own keeps it.
    EXPECT_EQ(ColorLookup(123456), 123456);
    // Entries 11 and 16 are not in the rows above and are read through functions of their own.
    EXPECT_EQ(ColorAlerterPrimary(), 1011);
    EXPECT_EQ(ColorOnlineUsers(), 1016);
}

TEST_F(Colors, TextTurnsBlackOverPictures) {
    ASSERT_TRUE(write_file(dir.file("user.txt"), "*name Own\ncolors 1 2 " + std::to_string(0x123456) + "\n"));
    ColorSchemeInit(dir.file("none"), dir.file("none"));
    EXPECT_EQ(ColorWindowText(), clWindowText);
    // The first shape flag alone turns the window text black. The text area and the menu text stay
    // as they are until all three flags are set further down.
    ColorSchemeSetPictureShape(false, PictureShape{true, false, false});
    EXPECT_EQ(ColorWindowText(), 0);
    EXPECT_EQ(ColorTextAreaText(), clWindowText);
    EXPECT_EQ(ColorGetIndex(9), clMenuText);  // menu text only over a tiled picture
    ColorSchemeSetPictureShape(false, PictureShape{true, true, true});
    EXPECT_EQ(ColorTextAreaText(), 0);
    EXPECT_EQ(ColorGetIndex(9), 0);
    EXPECT_EQ(ColorLookup(clWindowText), 0);
    // The preview pictures count only in preview mode.
    ColorSchemeSetPreview(ColorSchemesApplied(), 0);
    ColorSchemePreviewMode(true);
    // The shapes above were set for the applied side. The preview has no picture, so in preview
    // mode the window text is the system colour again.
    EXPECT_EQ(ColorWindowText(), clWindowText);
    ColorSchemePreviewMode(false);
    // An explicit colour stays.
    ColorSchemeInit(dir.file("user.txt"), dir.file("none"));
    ColorSchemeSetPictureShape(false, PictureShape{true, true, true});
    // Black replaces only a system default. The third value in the file is entry 2, the window
    // text, so 0x123456 is kept over the same pictures.
    EXPECT_EQ(ColorWindowText(), 0x123456);
    // An index beyond the list is ignored and the applied scheme stays.
    ColorSchemeSet(99);
    EXPECT_EQ(ColorSchemesApplied()[ColorSchemeAppliedIndex()].name, "Own");
}

TEST_F(Colors, TintTextsAreHeldToAHundredEitherWay) {
    // The whole text must be a number, so 12x gives 0 and not 12. A number too large for an int
    // gives 0 as well, whereas 250 fits and is held to 100.
    const std::pair<const char*, int> parsed[] = {{"250", 100}, {"-250", -100}, {"+40", 40}, {"-7", -7},
                                                  {"abc", 0},   {"", 0},       {"12x", 0}, {"99999999999", 0}};
    for (const auto& [text, value] : parsed) EXPECT_EQ(ParseAdjText(text), value) << text;
    // The sign is shown for zero too, and values out of range are held before they are shown: -101
    // becomes -100.
    const std::pair<int, const char*> shown[] = {{0, "+0"}, {5, "+5"}, {-5, "-5"}, {250, "+100"}, {-101, "-100"}};
    for (const auto& [value, text] : shown) EXPECT_EQ(AdjText(value), text) << value;
}

TEST_F(Colors, ApplyingThePreviewRewritesTheUserFileAndTellsAColourChange) {
    const std::string user = dir.file("ColorSchemes.txt");
    // Twin has the same colours as Sea, so moving between them changes the name and nothing else.
    ASSERT_TRUE(write_file(user, "*name Sea\ncolors 1 2 3\nname Twin\ncolors 1 2 3\nname Warm\ncolors 9\n"));
    ColorSchemeInit(user, dir.file("none"));
    ASSERT_EQ(Applied(), "Sea");
    // The file is written with a value for each entry, so the three colours read for Sea are
    // followed by the defaults that filled the rest.
    std::string sea_line = "colors 1 2 3";
    for (int i = 3; i < kColorEntries; i++) sea_line += " " + std::to_string(ColorDefault(i));

    // Nothing changed: false, and the file is written all the same (as it
    // is written: every scheme but the first, the applied one starred).
    write_file(user, "stale");
    ColorSchemeSetPreview(ColorSchemesApplied(), ColorSchemeAppliedIndex());
    EXPECT_FALSE(ColorSchemeApplyPreview());
    const std::string text = ktest::read_file(user);
    // Searching backwards from position 0 can match only at the start of the text. This also shows
    // that Windows Default is left out of the file, since Sea comes first.
    EXPECT_EQ(text.rfind("*name Sea\n" + sea_line + "\n\nname Twin\n" + sea_line + "\n\nname Warm\n", 0), 0u) << text;
    EXPECT_NE(text.find("name Custom\ncolors"), std::string::npos) << text;

    // Another name with equal colours is no change; other colours are.
    ColorSchemeSetPreviewIndex(2);
    EXPECT_FALSE(ColorSchemeApplyPreview());
    EXPECT_EQ(Applied(), "Twin");
    EXPECT_NE(ktest::read_file(user).find("*name Twin\n"), std::string::npos);
    ColorSchemeSetPreviewIndex(3);
    EXPECT_TRUE(ColorSchemeApplyPreview());
    EXPECT_EQ(ColorGetIndex(0), 9);
    // An edited colour of the applied scheme is a change too.
    ColorSchemeSetPreviewColour(1, 0x00FF00);
    EXPECT_TRUE(ColorSchemeApplyPreview());
    EXPECT_EQ(ColorGetIndex(1), 0x00FF00);
    // The reset drops the lists in memory, so the selection and the edited colour below can come
    // only from the file.
    ColorSchemeReset();
    ColorSchemeInit(user, dir.file("none"));
    EXPECT_EQ(Applied(), "Warm") << "the file read back selects what was applied";
    EXPECT_EQ(ColorGetIndex(1), 0x00FF00);
}

TEST_F(Colors, AnApplyWhoseFileCannotBeWrittenIsTold) {
    ASSERT_TRUE(write_file(dir.file("plain"), "x"));
    const std::string user = dir.file("plain/ColorSchemes.txt");  // a file stands where the folder should be
    ColorSchemeInit(user, dir.file("none"));
    TMain_Menu::ClearNotices();
    // An apply works on the preview, and with an empty one it returns false, so the preview is
    // filled first.
    ColorSchemeSetPreview(ColorSchemesApplied(), ColorSchemeAppliedIndex());
    ColorSchemeApplyPreview();
    ASSERT_EQ(TMain_Menu::Notices().size(), 1u);
    EXPECT_EQ(TMain_Menu::Notices()[0].caption, "Failed to Save File");
    EXPECT_EQ(TMain_Menu::Notices()[0].text, "Can not write to " + user);
    // The notices are shared like the schemes, so they are cleared before the apply, to count
    // exactly one, and again for later tests.
    TMain_Menu::ClearNotices();
}

TEST_F(Colors, RestoringDefaultsTouchesOnlyThePreview) {
    const std::string user = dir.file("ColorSchemes.txt"), shipped = dir.file("ColorSchemes.default");
    ASSERT_TRUE(write_file(user, "*name Mine\ncolors 5\n"));
    ASSERT_TRUE(write_file(shipped, "name Plain\ncolors 1\n*name Ocean\ncolors 2\n"));
    // Before start-up there is nothing to restore or apply.
    ColorSchemeRestoreDefaultsList();
    EXPECT_TRUE(ColorSchemesPreview().empty());
    EXPECT_FALSE(ColorSchemeApplyPreview());
    ColorSchemeInit(user, shipped);
    ASSERT_EQ(Applied(), "Mine");
    ColorSchemeSetPreview(ColorSchemesApplied(), ColorSchemeAppliedIndex());
    // The new preview is built from the shipped file alone: Mine is gone, Ocean is selected by its
    // star, and Custom is added last because the file has none.
    ColorSchemeRestoreDefaultsList();
    std::vector<std::string> names;
    for (const auto& s : ColorSchemesPreview()) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Windows Default", "Plain", "Ocean", "Custom"}));
    EXPECT_EQ(ColorSchemesPreview()[ColorSchemePreviewIndex()].name, "Ocean");
    EXPECT_EQ(Applied(), "Mine") << "the applied list waits for an apply";
    // The user's file is not rewritten until an apply, so a restore can still be dropped without
    // loss.
    EXPECT_EQ(ktest::read_file(user), "*name Mine\ncolors 5\n");
    // Custom is found from index 1; without one, index 1 is taken.
    EXPECT_EQ(ColorSchemeCustomIndex(), 3);
    ColorSchemeSetPreview({ColorSchemesPreview()[0], ColorSchemesPreview()[1]}, 0);
    EXPECT_EQ(ColorSchemeCustomIndex(), 1);
}

TEST(FontRules, HeightsAndCaptions) {
    // Heights are negative and held between -16 and -11. A positive 12 counts as too small and
    // gives -11.
    EXPECT_EQ(ClampMessageFontHeight(-4), -11);
    EXPECT_EQ(ClampMessageFontHeight(12), -11);
    EXPECT_EQ(ClampMessageFontHeight(-20), -16);
    EXPECT_EQ(ClampMessageFontHeight(-13), -13);
    // The height is points times dots per inch over 72, rounded and negated: 10 * 96 / 72 = 13.3
    // gives -13, and 8 * 96 / 72 = 10.7 gives -11.
    EXPECT_EQ(FontHeightForPoints(10, 96), -13);
    EXPECT_EQ(FontHeightForPoints(8, 96), -11);
    EXPECT_EQ(FontHeightForPoints(0, 96), 0);
    EXPECT_EQ(RemoveAnds("&File"), "File");
    EXPECT_EQ(RemoveAnds("a&&b"), "a&b");
    EXPECT_EQ(RemoveAnds("x&"), "x");
    // The result is cut at 999 characters.
    EXPECT_EQ(RemoveAnds(std::string(1200, 'a')).size(), 999u);
    EXPECT_EQ(DoubleAnds("a&b"), "a&&b");
    // A doubled ampersand is never split by the same limit of 999. After 499 pairs, 998
    // characters, one place is left and the next pair does not fit, while 997 letters and one pair
    // fill it exactly.
    EXPECT_EQ(DoubleAnds(std::string(1000, '&')), std::string(998, '&'));
    EXPECT_EQ(DoubleAnds(std::string(997, 'a') + "&"), std::string(997, 'a') + "&&");
}

}  // namespace
