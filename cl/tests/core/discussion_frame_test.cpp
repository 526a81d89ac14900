/*
 * Checks the parts of the discussion window that work without widgets: the split between list and
 * lower half, the saved layout, the subscription flags with their options menu, and the log lines
 * of an article. Plain TESTs call functions with numbers or a local article. The two fixtures work
 * on state shared through TMain_Menu: one lends it a preferences block, the other fills its group
 * list and replaces its hooks to record what would be posted. Both put that state back in
 * TearDown, since it outlives a test.
 */
#include "core/discussion_frame.h"

#include "core/article_item.h"
#include "core/controller.h"
#include "core/groups_tab.h"
#include "core/prefs.h"
#include "core/main_calls.h"

#include "group_records.h"
#include "../reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

using Strings = std::vector<std::string>;

// The list gets window_height - tabs_top - 150, but only when the lower half has less than 150 and
// that result is above 100. With {350, 53, 200} the lower half has 350 - 53 - 200 = 97, so the
// list shrinks to 350 - 53 - 150 = 147. With {300, 53, 220} the result would be 97, so 220 stays.
TEST(DiscussionFrame, AResizeKeepsTheLowerHalfOnlyWhileTheListKeepsMoreThan100) {
    struct row {
        int window_height, tabs_top, tabs_height, expected;
    };
    for (const row& r : std::vector<row>{
             {400, 53, 220, 197},  // 400 - 53 - 150
             {300, 53, 220, 220},  // 97 would be left: unchanged
             {304, 53, 220, 101},  // 101 is just enough
             {600, 53, 160, 160},  // the lower half has its 150 already
             {350, 53, 200, 147},
             {353, 53, 160, 150},
             {363, 53, 160, 160},  // the list ends at 213, the lower half keeps 150
         }) {
        EXPECT_EQ(DiscussionTabsHeight(r.window_height, r.tabs_top, r.tabs_height), r.expected)
            << r.window_height << " " << r.tabs_top << " " << r.tabs_height;
    }
    // At a larger font the lower half keeps more, the list's least given too.
    EXPECT_EQ(DiscussionTabsHeight(760, 250, 363, 340), 170);
    // The fifth argument replaces the limit of 100: 760 - 250 - 340 = 170 is not above 227.
    EXPECT_EQ(DiscussionTabsHeight(760, 250, 363, 340, 227), 363);  // 170 would be left: unchanged
    // 1000 - 250 - 363 leaves 387 for the lower half, more than the 340 asked.
    EXPECT_EQ(DiscussionTabsHeight(1000, 250, 363, 340), 363);      // the lower half has its 340 already
}

// The expected heights are lines * 13 + 5 with at least three lines counted: 3 * 13 + 5 = 44 also
// for no lines, and 5 * 13 + 5 = 70.
TEST(DiscussionFrame, TheHeaderAreaHoldsAtLeastThreeLines) {
    EXPECT_EQ(DiscussionHeaderAreaHeight(13, 0), 44);
    EXPECT_EQ(DiscussionHeaderAreaHeight(13, 3), 44);
    EXPECT_EQ(DiscussionHeaderAreaHeight(13, 5), 70);  // two attachment lines
}

class DiscussionLayout : public ::testing::Test {
protected:
    // TMain_Menu holds only a pointer to this block, so TearDown must take it back before the
    // fixture is destroyed.
    local_prefs block;
    void SetUp() override { TMain_Menu::SetLocalPrefsBlock(&block); }
    void TearDown() override { TMain_Menu::SetLocalPrefsBlock(nullptr); }
};

// Widths are clipped to 0..2000 and the first three are kept: -5 becomes 0, 2500 becomes 2000, and
// the fourth, 77, is dropped.
TEST_F(DiscussionLayout, TheListHeightPlacementAndClippedWidthsAreKept) {
    DiscussionSaveLayout(
        180, [](window_placement& p) { p = {640, 480, 10, 20, 0}; }, {-5, 300, 2500, 77});
    EXPECT_EQ(block.discussion_tab_height, 180);
    EXPECT_EQ(DiscussionSavedTabsHeight(), 180);
    EXPECT_EQ(block.discussion_window.width, 640);
    EXPECT_EQ(DiscussionSavedPlacement()->top, 20);
    EXPECT_EQ(DiscussionSavedWidths(), (std::vector<int>{0, 300, 2000}));
    // Fewer than three widths leave the saved ones alone.
    DiscussionSaveLayout(190, nullptr, {10, 20});
    // A null placement callback is allowed; the height is saved even though the two widths are too
    // few.
    EXPECT_EQ(block.discussion_tab_height, 190);
    EXPECT_EQ(DiscussionSavedWidths(), (std::vector<int>{0, 300, 2000}));
    TMain_Menu::SetLocalPrefsBlock(nullptr);
    DiscussionSaveLayout(200, nullptr, {1, 2, 3});
    EXPECT_TRUE(DiscussionSavedWidths().empty());
    EXPECT_EQ(DiscussionSavedTabsHeight(), 0);
    EXPECT_EQ(DiscussionSavedPlacement(), nullptr);
    // With no block attached the save went nowhere: the 200 never reached this block, which still
    // holds the 190 from before.
    EXPECT_EQ(block.discussion_tab_height, 190);
}

class DiscussionSubscription : public ::testing::Test {
protected:
    // Each post adds its argument string here, so the size tells how many requests a toggle made.
    Strings posts;
    int repaints = 0;
    void SetUp() override {
        PrefsReset();
        cltest::ResetClient();
        TMain_Menu::Groups().clear();
        TMain_Menu::GroupListMap().clear();
        Prefs().use_chat_rooms = Prefs().use_discussions = Prefs().use_instant_messages = true;
        // The hooks capture this fixture, so TearDown has to replace them before the object is
        // gone.
        TMain_Menu::groups_tab_hooks& h = TMain_Menu::GroupsTabHooks();
        h.post = [this](const std::string& a) { posts.push_back(a); };
        h.repaint_groups = [this] { repaints++; };
    }
    void TearDown() override {
        TMain_Menu::GroupsTabHooks() = {};
        TMain_Menu::Groups().clear();
        TMain_Menu::GroupListMap().clear();
        PrefsReset();
        cltest::ResetClient();
    }
    // Group ids 1 to 5 land at indexes 0 to 4, so the id is one above the index in the
    // expectations.
    static void AddFive() {
        for (int gid = 1; gid <= 5; gid++) TMain_Menu::AddGroup(cltest::group_record(false, gid, "G" + std::to_string(gid)));
    }
};

// The posted names carry the index and the values the group id: group 3 sits at index 2, hence
// c_email_2 for its flag and c_gid_2=3 for the group itself. The mark set on index 1 must be gone
// before the list is posted, or an e-mail toggle would also remove that group.
TEST_F(DiscussionSubscription, ATogglePostsTheWholeListOnceAndClearsRemovalMarks) {
    AddFive();
    TMain_Menu::Groups()[1].delete_mark = true;
    ASSERT_TRUE(ToggleSubscriptionFlag(1, 3, subscription_flag::email_copies));
    ASSERT_EQ(posts.size(), 1u);
    for (int gid = 1; gid <= 5; gid++)
        EXPECT_NE(posts[0].find("c_gid_" + std::to_string(gid - 1) + "=" + std::to_string(gid)), std::string::npos)
            << gid;
    EXPECT_NE(posts[0].find("c_email_2=true"), std::string::npos);
    EXPECT_EQ(posts[0].find("c_delete_"), std::string::npos) << "no group is removed";
    EXPECT_EQ(TMain_Menu::Groups().size(), 5u);
    EXPECT_EQ(repaints, 1);
    // Each flag flips its own field, back and forth.
    ASSERT_TRUE(ToggleSubscriptionFlag(1, 3, subscription_flag::im_copies));
    ASSERT_TRUE(ToggleSubscriptionFlag(1, 3, subscription_flag::auto_open));
    ASSERT_TRUE(ToggleSubscriptionFlag(1, 3, subscription_flag::email_copies));
    const group& g = TMain_Menu::Groups()[2];
    // E-mail copies were toggled twice and are off again; the other two flags were toggled once.
    EXPECT_FALSE(g.email_notify);
    EXPECT_TRUE(g.message_notify);
    EXPECT_TRUE(g.auto_open);
}

// A group is found by host and id together, so id 3 under host 2 is as unknown as id 9 under host
// 1.
TEST_F(DiscussionSubscription, AGroupNotSubscribedSendsNothing) {
    AddFive();
    EXPECT_FALSE(ToggleSubscriptionFlag(1, 9, subscription_flag::auto_open));
    EXPECT_FALSE(ToggleSubscriptionFlag(2, 3, subscription_flag::email_copies));  // another host
    EXPECT_TRUE(posts.empty());
    EXPECT_FALSE(DiscussionOptionsView(1, 9, false, false).subscribed);
}

TEST_F(DiscussionSubscription, TheOptionsMenuFollowsRightsPreferencesAndTheSubscription) {
    AddFive();
    TMain_Menu::Groups()[0].email_notify = true;
    TMain_Menu::Groups()[0].auto_open = true;
    TMain_Menu::Groups()[0].open_requested = true;  // the server opens it for everyone
    Prefs().show_ratings = false;
    Controller().ser.pref_14 = 1;  // discussion e-mail allowed
    discussion_options_view v = DiscussionOptionsView(1, 1, true, true);
    EXPECT_TRUE(v.subscribed);
    EXPECT_TRUE(v.unmoderated_visible);
    EXPECT_TRUE(v.ratings_visible);
    EXPECT_FALSE(v.ratings_checked);
    EXPECT_TRUE(v.email_visible);
    EXPECT_TRUE(v.im_visible);
    EXPECT_TRUE(v.email_checked);
    EXPECT_FALSE(v.im_checked);
    EXPECT_TRUE(v.auto_open_checked);
    // The item shows as checked but can't be changed, because open_requested is set on this group.
    EXPECT_FALSE(v.auto_open_enabled);
    Controller().ser.pref_14 = 0;
    Prefs().use_instant_messages = false;
    // Group 2 has no open_requested, so its auto-open item can be changed. E-mail and message
    // items are now hidden by the two settings just switched off, the other two by the false
    // arguments.
    v = DiscussionOptionsView(1, 2, false, false);
    EXPECT_FALSE(v.unmoderated_visible);
    EXPECT_FALSE(v.ratings_visible);
    EXPECT_FALSE(v.email_visible);
    EXPECT_FALSE(v.im_visible);
    EXPECT_TRUE(v.auto_open_enabled);
}

// Missing content and empty content are different states: "none" means the text has not been set,
// "0 bytes" that it is there and empty. For "secret words" the log line shows the length, 12, and
// not the words.
TEST(DiscussionFrame, AnArticlesLogLinesGiveTheLengthOfItsTextOnly) {
    EXPECT_EQ(ArticleLogLines(nullptr), Strings{"  Article NULL"});
    group g;
    g.hid = 1;
    g.gid = 4;
    ArticleItem a(g);
    a.item_num = 7;
    a.from.display = "Bob";
    a.title = "Zucchini harvest";
    EXPECT_EQ(ArticleLogLines(&a),
              (Strings{"  Article 7:", "    From {Bob} Title {Zucchini harvest}", "    Content {none}"}));
    a.content = "";
    EXPECT_EQ(ArticleLogLines(&a)[2], "    Content {0 bytes}");
    a.content = "secret words";
    EXPECT_EQ(ArticleLogLines(&a)[2], "    Content {12 bytes}");
}

}  // namespace
