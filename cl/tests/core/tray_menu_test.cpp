// The tray's right-click menu: which items are offered, the stored order and
// the menu built from it, and the editor's lists, placeholders and buttons.
#include "core/prefs.h"
#include "core/tray_menu.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

class TrayMenu : public testing::Test {
protected:
    void SetUp() override { PrefsReset(); }
    void TearDown() override { PrefsReset(); }

    static std::string Built(const std::string& order, bool simple, const tray_menu_env& env = {}) {
        Prefs().tray_menu_items = order;
        Prefs().only_show_simple = simple;
        tray_menu_model menu;
        AddTrayRightClickMenuItems(menu, Prefs(), env);
        std::string out;
        for (const tray_menu_entry& e : menu.entries) out += (out.empty() ? "" : " | ") + e.title;
        return out;
    }
    static std::string Rows(const TrayMenuEditor& e) {
        std::string out;
        for (const std::string& r : e.rc2_rows) out += (out.empty() ? "" : "|") + r;
        return out;
    }
};

TEST_F(TrayMenu, TheOrderBuildsItsMenuWithSeparatorsOnlyBetweenShownItems) {
    tray_menu_env plain, admin, todo, no_im, nothing;
    admin.admin = true;
    todo.todo = true;
    no_im.use_im = false;
    nothing.use_im = nothing.use_disc = nothing.use_chat = false;
    const struct {
        const char* order;
        bool simple;
        tray_menu_env env;
        const char* menu;
    } cases[] = {
        {"1 0 0 0 2", false, plain, "Help | - | Talk Privately"},
        {"0 1 0", false, plain, "Help"},
        {"0 0", false, plain, ""},
        // Advanced items leave the menu in simple mode; the separators around them collapse.
        {"5 0 1 0 8", true, plain, "Go To Group | - | State"},
        {"1 0 5 0 2", true, plain, "Go To Group"},
        {"1 0 5 0 2", false, plain, "Help | - | Go To Group | - | Talk Privately"},
        {"15 0 12 0 16", false, plain, "Main Window"},
        {"15 0 12 0 16", false, admin, "Server Administration | - | Main Window"},
        {"15 0 12 0 16", false, todo, "To Do | - | Main Window"},
        {"2 3 4 7 8 9 10 14 17 25 26 0 11 5 16", false, no_im, "Send Message To | Go To Group | Main Window"},
        {"11 5 16", false, nothing, "Main Window"},
        // Pieces that are not numbers 0..27 are ignored; a repeated item comes twice.
        {"x 16 -3 28 1.5 16", false, plain, "Main Window | Main Window"},
        {"18", false, plain, "Restore/Minimize"},
    };
    for (const auto& c : cases) EXPECT_EQ(Built(c.order, c.simple, c.env), c.menu) << c.order;
}

TEST_F(TrayMenu, EmptyAndZeroMeanTheDefaultOrder) {
    const std::string full = Built(RCDefaultOrder(), false, {});
    EXPECT_EQ(Built("", false, {}), full);
    EXPECT_EQ(Built("0", false, {}), full);
    EXPECT_EQ(full,
              "Help | Talk Privately | - | Most Recent Message | Most Recent Message From | Go To Group | Search | "
              "View | - | State | Notify | - | Send Message | Send Message To | - | Preferences | Who is Online? | "
              "- | Reconnect to Server | Upgrade | Dismiss message alert | Display incoming message | - | "
              "Main Window | Quick Message Window | Switch Account | Logout | Customize this menu | "
              "Simple Mode / Advanced Mode | Shut Down");
    EXPECT_EQ(RCGet("0", false).size(), 32U);

    TrayMenuEditor e(Prefs(), {});
    e.RCFill("0");
    EXPECT_TRUE(e.RCIsDefault);
    EXPECT_EQ(e.RCParse(), "");
    e.RCFill("5 16");
    EXPECT_FALSE(e.RCIsDefault);
    EXPECT_EQ(e.RCParse(), "5 16");
    // Touched, the default is stored by its numbers; emptied, as the default again.
    e.RCRight2Click();
    e.rc2_index = 0;
    e.RCLeftClick();
    EXPECT_EQ(e.RCParse(), "2 0 3 4 5 6 7 0 8 9 0 10 11 0 13 14 0 23 24 25 26 0 16 17 27 19 21 20 22");
    e.RCLeft2Click();
    EXPECT_TRUE(e.RCItems.empty());
    EXPECT_EQ(e.RCParse(), "");
}

TEST_F(TrayMenu, SubMenusFollowTheMergePreference) {
    Prefs().menu_merge_state = 1;
    Prefs().tray_menu_items = "8 11 16";
    tray_menu_model menu;
    AddTrayRightClickMenuItems(menu, Prefs(), {});
    ASSERT_EQ(menu.entries.size(), 3U);
    EXPECT_FALSE(menu.entries[0].sub_menu);  // State merged
    EXPECT_TRUE(menu.entries[1].sub_menu);   // Send Message To not merged
    EXPECT_FALSE(menu.entries[2].sub_menu);  // Main Window has no sub-items
}

TEST_F(TrayMenu, WithoutInstantMessagesTheirItemsLeaveTheListsAndTheStoredOrder) {
    tray_menu_env env;
    env.use_im = false;
    TrayMenuEditor e(Prefs(), env);
    e.RCFill("1 2 0 3 16 26 16 0 0");
    const std::vector<int> available{0, 1, 5, 6, 11, 13, 16, 18, 19, 20, 21, 22, 23, 24, 27};
    EXPECT_EQ(e.RCAvailable, available);
    EXPECT_EQ(e.rc1_rows.front(), "Separator (----)");
    // Repeats of items are dropped, separators kept.
    EXPECT_EQ(e.RCParse(), "1 0 16 0 0");
    EXPECT_EQ(e.rc2_rows[1], std::string(20, '-'));
    // Advanced items are listed in simple mode too.
    Prefs().only_show_simple = 1;
    e.RCFill("");
    EXPECT_EQ(e.RCAvailable, available);
}

TEST_F(TrayMenu, PlaceholdersFollowMergedItemsAndOwnTheirRow) {
    Prefs().menu_merge_talk = 1;
    TrayMenuEditor e(Prefs(), {});
    e.RCFill("16 2");
    EXPECT_EQ(Rows(e), "Main Window|Talk Privately|  ...");
    EXPECT_EQ(e.RCItems, (std::vector<int>{16, 2, kRCPlaceholder}));

    // Added while the placeholder is selected: above the item that owns it.
    e.rc1_index = 1;  // Help
    e.rc2_index = 2;
    e.RCRightClick();
    EXPECT_EQ(Rows(e), "Main Window|Help|Talk Privately|  ...");
    // Not twice; the separator any number of times.
    e.RCRightClick();
    EXPECT_EQ(e.RCItems.size(), 4U);
    e.rc1_index = 0;
    e.rc2_index = -1;
    e.RCRightClick();
    e.RCRightClick();
    EXPECT_EQ(e.RCParse(), "16 1 2 0 0");

    // Removing the placeholder un-merges its item.
    e.RCRemove(3);
    EXPECT_EQ(Prefs().menu_merge_talk, 0);
    EXPECT_EQ(Rows(e), "Main Window|Help|Talk Privately >>|" + std::string(20, '-') + "|" + std::string(20, '-'));
    EXPECT_EQ(e.rc2_index, 3);

    // Merging adds the placeholder and drops the " >>", at once.
    e.rc2_index = 2;
    e.RCButtonsCheck();
    EXPECT_TRUE(e.buttons.merge);
    EXPECT_EQ(e.buttons.merge_caption, "Merge Sub-Items");
    e.RCMergeClick();
    EXPECT_EQ(Prefs().menu_merge_talk, 1);
    EXPECT_EQ(e.RCItems, (std::vector<int>{16, 1, 2, kRCPlaceholder, 0, 0}));
    EXPECT_EQ(e.rc2_rows[2], "Talk Privately");
    EXPECT_EQ(e.buttons.merge_caption, "Un-Merge");
    // Removing a merged item takes its placeholder with it.
    e.RCRemove(2);
    EXPECT_EQ(e.RCParse(), "16 1 0 0");
    EXPECT_EQ(std::count(e.RCItems.begin(), e.RCItems.end(), kRCPlaceholder), 0);
}

TEST_F(TrayMenu, UpAndDownMoveWholeItems) {
    Prefs().menu_merge_state = 1;
    Prefs().menu_merge_talk = 1;
    TrayMenuEditor e(Prefs(), {});
    e.RCFill("8 16 2");  // State, ..., Main Window, Talk, ...
    const std::string start = Rows(e);
    for (int first : {0, 1}) {  // the first row and its placeholder
        e.rc2_index = first;
        e.RCUpClick();
        EXPECT_EQ(Rows(e), start);
    }
    e.rc2_index = 2;
    e.RCUpClick();
    EXPECT_EQ(e.RCParse(), "16 8 2");
    EXPECT_EQ(e.RCItems[static_cast<size_t>(e.rc2_index)], 16);
    // Down over a merged item and its placeholder.
    e.RCDownClick();
    EXPECT_EQ(e.RCParse(), "8 16 2");
    e.RCDownClick();
    EXPECT_EQ(e.RCParse(), "8 2 16");
    EXPECT_EQ(e.rc2_index, 4);
    // From a placeholder: its item moves.
    e.rc2_index = 1;
    e.RCDownClick();
    EXPECT_EQ(e.RCParse(), "2 8 16");
    EXPECT_EQ(e.RCItems, (std::vector<int>{2, kRCPlaceholder, 8, kRCPlaceholder, 16}));
    e.rc2_index = 3;
    e.RCUpClick();
    EXPECT_EQ(e.RCParse(), "8 2 16");
}

TEST_F(TrayMenu, ButtonStatesFollowTheSelection) {
    Prefs().menu_merge_talk = 1;
    TrayMenuEditor e(Prefs(), {});
    e.RCFill("16 1 2");  // Main Window, Help, Talk, ...
    const struct {
        int rc1, rc2;
        bool right, up, down, merge;
        const char* caption;
    } cases[] = {
        {-1, -1, false, false, false, false, "Merge Sub-Items"},  // none chosen: -1 is a placeholder's
        {0, 0, true, false, true, false, "Merge Sub-Items"},
        {1, 1, false, true, true, false, "Merge Sub-Items"},  // Help is listed already
        {2, 2, false, true, false, true, "Un-Merge"},  // the last item and its placeholder
        {3, 3, true, true, false, true, "Un-Merge"},
    };
    for (const auto& c : cases) {
        e.rc1_index = c.rc1;
        e.rc2_index = c.rc2;
        e.RCButtonsCheck();
        EXPECT_EQ(e.buttons.right, c.right) << c.rc2;
        EXPECT_EQ(e.buttons.up, c.up) << c.rc2;
        EXPECT_EQ(e.buttons.down, c.down) << c.rc2;
        EXPECT_EQ(e.buttons.merge, c.merge) << c.rc2;
        EXPECT_EQ(e.buttons.merge_caption, c.caption) << c.rc2;
        EXPECT_TRUE(e.buttons.left && e.buttons.default_items && e.buttons.clear_all);
    }
    e.RCLeft2Click();
    EXPECT_FALSE(e.buttons.clear_all);
}

TEST(ProbeTrayMenu, PrintsTheBuiltMenu) {
    const struct {
        const char* simple;
        const char* order;
        const char* out;
    } cases[] = {
        {"1", "",
         "Go To Group | - | State (Online) | - | Send Message To | - | Main Window | Advanced Mode | Shut Down "
         "Kestrum 2.6k\n"},
        // Talk Privately adds nothing without friends: no separator is left
        // before or after the entries.
        {"0", "0 1 0 0 0 2 0", "Help\n"},
        {"0", "2 0 1 0 2", "Help\n"},
    };
    for (const auto& c : cases) {
        auto r = ktest::run_program(
            {ktest::bin_path("mivra-probe"), "traymenu", "--simple", c.simple, "--connected", "", c.order});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(ktest::run_program({ktest::bin_path("mivra-probe"), "traymenu", "1"}).status, 1);
}

}  // namespace
