// The quick-message window's option table and the texts of its online filter.
#include "core/lang.h"
#include "core/tool_options.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// Checks the option table, its popup captions, the online filter's caption and the resolving of
// undecided flags. The language table is global: SetUp resets and initialises it so that English
// captions come out, and TearDown resets it again.
class ToolOptions : public testing::Test {
protected:
    void SetUp() override {
        LangReset();
        lang_init();
    }
    void TearDown() override { LangReset(); }
};

TEST_F(ToolOptions, TheTableHasItsSixteenRowsWithTheCommandIds) {
    const auto& rows = ToolOptionTable();
    ASSERT_EQ(rows.size(), 16u);
    std::vector<int> ids;
    for (const OneOption& o : rows) ids.push_back(o.id);
    // The zeros are separators. They take up rows, so a position such as ToolOptionTable()[3]
    // counts them too: it is the row with id 4106.
    EXPECT_EQ(ids, (std::vector<int>{4100, 4108, 0, 4106, 4107, 0, 4102, 4103, 0, 4097, 4105, 4098, 4099, 0, 4101, 0}));
    EXPECT_EQ(FindToolOption(4108)->name, "find_or_add_friends");
    EXPECT_EQ(FindToolOption(4101)->name, "tool_dock_desktop");
    EXPECT_EQ(FindToolOption(0), nullptr) << "a separator is no option";
    EXPECT_EQ(FindToolOption(4104), nullptr) << "4104 is not used";
    EXPECT_EQ(FindToolOption(4096), nullptr) << "Stay on Top is the controller's";
}

// The tray-click row names the double click only while the left click sends a message.
TEST_F(ToolOptions, TheTrayClickRowsPopupCaptionFollowsTheLeftClickChoice) {
    const OneOption& tray = ToolOptionTable()[0];
    EXPECT_EQ(ToolOptionPopupCaption(tray, true), "Show this window on double left click on tray icon");
    EXPECT_EQ(ToolOptionPopupCaption(tray, false), "Show this window on left click on tray icon");
    EXPECT_EQ(ToolOptionPopupCaption(ToolOptionTable()[3], false),
              "Show time since friends were last online in friend lists");
}

TEST_F(ToolOptions, TheOnlineCaptionShowsTheIntervalAndAnyStoredValue) {
    EXPECT_EQ(OnlineFriendsCaption(0), "Online friends only");
    EXPECT_EQ(OnlineFriendsCaption(3600), "Online within last 1 hour");
    // A value not among the menu's choices still shows.
    EXPECT_EQ(OnlineFriendsCaption(7), "Online within last 7 seconds");
}

// A translated format is used only with the English conversions and no %n.
TEST_F(ToolOptions, AnUntrustedTranslationOfTheOnlineFormatGivesWayToTheEnglish) {
    struct {
        const char* translation;
        const char* shown;
    } cases[] = {
        {"Online seit %s", "Online seit 1 hour"},
        {"Online seit %d", "Online within last 1 hour"},
        {"Online seit %s%n", "Online within last 1 hour"},
        {"Online seit %s %s", "Online within last 1 hour"},
        {"Online", "Online within last 1 hour"},
    };
    for (const auto& c : cases) {
        // The table is built anew in each round, so a translation from the row before cannot
        // decide this one.
        LangReset();
        lang_init();
        // The English text is the key. Its single %s receives a finished text such as "1 hour", so
        // a %d would read a pointer as a number and a second %s would read an argument that was
        // never passed.
        lang_htable_add("Online within last %s", c.translation);
        EXPECT_EQ(OnlineFriendsCaption(3600), c.shown) << c.translation;
    }
}

TEST_F(ToolOptions, TheMenusChoicesAndTheUndecidedFlags) {
    EXPECT_EQ(OnlineTimeChoices().size(), 19u);
    EXPECT_EQ(OnlineTimeChoices().front(), 0);
    // The longest choice is 28 days: 28 * 86400 = 2419200.
    EXPECT_EQ(OnlineTimeChoices().back(), 2419200);
    EXPECT_EQ(AgedDayChoices(), (std::vector<int>{1, 2, 3, 7, 14, 28, 60, 90, 180, 365, 500, 1000}));
    // 2 stands for undecided and takes the default; 0 and 1 are choices already made and stay,
    // whatever the default is.
    for (auto [flag, def, want] : {std::tuple{2, true, 1}, {2, false, 0}, {0, true, 0}, {1, false, 1}}) {
        // ResolveUndecided changes the flag in place, so it needs a variable of its own.
        std::uint8_t f = static_cast<std::uint8_t>(flag);
        ResolveUndecided(f, def);
        EXPECT_EQ(f, want) << flag << " " << def;
    }
}

}  // namespace
