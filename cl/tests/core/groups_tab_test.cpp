/*
 * Drives the Groups tab through its hooks and checks the rows, captions and selection it asks for
 * and the text it would post to the server. AddGroup and the click and key handlers work on the
 * global Groups() array, while GroupListMap() turns a list row into an index of that array,
 * because a kind of group that is switched off keeps its records but has no rows. These globals
 * outlive a test, so the fixture clears them before and after each one. The last test checks the
 * same save text through the mivra-probe program, fed with subscription lines.
 */
#include "../recorded.h"
#include "core/groups_tab.h"

#include "core/controller.h"
#include "core/group_open.h"
#include "core/lang.h"
#include "core/message_arrival.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "testsupport.h"

#include "group_records.h"
#include "../reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

using Strings = std::vector<std::string>;

group G(bool chat, int gid, const std::string& title, const std::string& new_items = "0") {
    return cltest::group_record(chat, gid, title, new_items);
}

// A list view that keeps its rows in step with the hooks, as the real one does.
struct FakeView {
    // The hooks move this count one row at a time or set it to 0. Comparing it with the size of
    // GroupListMap() shows whether the tab asked for the right inserts and deletes.
    int rows = 0;
    int selected = -1;
    int repaints = 0;
    Strings posts, status, opened, composed;
    tab_captions captions;
    int caption_repaints = 0;
};

// SetUp installs hooks that write into v, so a test acts on the tab and then reads v to see what
// reached the view, the server or a window. Tests that need another hook or opener replace it
// after SetUp.
class GroupsTab : public ::testing::Test {
protected:
    FakeView v;
    void SetUp() override {
        PrefsReset();
        cltest::ResetClient();
        // Set after PrefsReset, so that each test starts with both kinds of group and instant
        // messages switched on.
        Prefs().use_chat_rooms = Prefs().use_discussions = Prefs().use_instant_messages = true;
        // With 1 here a click on the e-mail box is accepted; the check box test sets it to 0 to
        // have the click refused.
        Controller().ser.pref_14 = 1;
        Reset();
        groups_tab_hooks& h = GroupsTabHooks();
        h.insert_row = [this](int row) {
            // A row equal to the count is allowed, as it appends. Deleting needs a row that
            // exists, hence the stricter check in delete_row. A failed check returns before the
            // count changes.
            ASSERT_LE(row, v.rows);
            v.rows++;
        };
        h.delete_row = [this](int row) {
            ASSERT_LT(row, v.rows);
            v.rows--;
        };
        // Clearing the rows also loses the selection, so a selection that is to survive a reload
        // has to be remembered outside the view.
        h.clear_rows = [this] { v.rows = 0, v.selected = -1; };
        h.selected_row = [this] { return v.selected; };
        h.select_row = [this](int row) { v.selected = row; };
        h.repaint_groups = [this] { v.repaints++; };
        h.set_captions = [this](const tab_captions& c, bool repaint) {
            v.captions = c;
            v.caption_repaints += repaint ? 1 : 0;
        };
        h.status_text = [this](const std::string& t) { v.status.push_back(t); };
        h.post = [this](const std::string& a) { v.posts.push_back(a); };
        TMain::GroupWindowOpener() = [this](const group& g, bool auto_opened) {
            EXPECT_FALSE(auto_opened) << "the user opened it";
            v.opened.push_back(g.title);
        };
        h.compose_new_message = [this](const group& g) { v.composed.push_back(g.title); };
        // These two numbers are the "5 of 20" in the Messages captions expected below.
        h.message_counts = [](int& listed, int& held) { listed = 5, held = 20; };
    }
    void TearDown() override {
        Reset();
        // The hooks and the opener capture this fixture, which is destroyed after the test. They
        // are dropped here so that a later call cannot reach a dead object.
        GroupsTabHooks() = {};
        TMain::GroupWindowOpener() = nullptr;
        PrefsReset();
        cltest::ResetClient();
    }
    // Clears the tab's globals but not v. A test that calls it in the middle must set v.rows to 0
    // as well, or the row checks in the hooks count from the old rows.
    static void Reset() {
        Groups().clear();
        GroupListMap().clear();
        GroupListSelection() = -1;
        PopupGroupIndex() = -1;
        ListsDrawEnabled() = true;
        TabMarks() = {};
    }
    static Strings Titles() {
        Strings t;
        for (const group& g : Groups()) t.push_back(g.title);
        return t;
    }
    // The groups arrive in an order that differs from the sorted one, Alpha, Zed, alpha, beta, so
    // the result cannot be right by plain appending.
    void AddFour() {
        AddGroup(G(false, 11, "beta"));
        AddGroup(G(true, 12, "Alpha"));
        AddGroup(G(false, 13, "alpha"));
        AddGroup(G(true, 14, "Zed"));
    }
};

TEST_F(GroupsTab, ChatRoomsFirstThenDiscussionsByLowerCasedTitleAndRowsOnlyForKindsShown) {
    struct Case {
        const char* name;
        bool chat, disc;
        // Entry n is the array index shown at row n. With chat rooms off, {2, 3} means that row 0
        // shows index 2, the discussion "alpha".
        std::vector<int> map;
    } const cases[] = {
        {"both kinds", true, true, {0, 1, 2, 3}},
        {"chat rooms off", false, true, {2, 3}},
        {"discussions off", true, false, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        v.rows = 0;
        Prefs().use_chat_rooms = c.chat;
        Prefs().use_discussions = c.disc;
        AddFour();
        // The kind is compared before the title, which is why "Zed", a chat room, stands ahead of
        // "alpha". The array is the same in all three cases; only the map and the rows differ.
        EXPECT_EQ(Titles(), (Strings{"Alpha", "Zed", "alpha", "beta"}));
        EXPECT_EQ(GroupListMap(), c.map);
        EXPECT_EQ(v.rows, static_cast<int>(c.map.size()));
        for (int row = 0; row < static_cast<int>(c.map.size()); row++) {
            EXPECT_EQ(GroupListToIndex(row), c.map[static_cast<std::size_t>(row)]);
            EXPECT_EQ(GroupIndexToList(c.map[static_cast<std::size_t>(row)]), row);
        }
        // The row before the first and the row after the last both give -1, so a caller must check
        // the result before using it as an index.
        EXPECT_EQ(GroupListToIndex(-1), -1);
        EXPECT_EQ(GroupListToIndex(static_cast<int>(c.map.size())), -1);
    }
    // Switching discussions off and applying keeps them in the array, so the save still sends them.
    Prefs().use_chat_rooms = true;
    Prefs().use_discussions = false;
    PutGroupsInList();
    EXPECT_EQ(Titles(), (Strings{"Alpha", "Zed", "alpha", "beta"}));
    EXPECT_EQ(GroupListMap(), (std::vector<int>{0, 1}));
    // Gid 11 is "beta" at array index 3. It has no row now, yet the save text is built from the
    // array and still names it.
    EXPECT_NE(GroupsChangeArgs().find("c_gid_3=11"), std::string::npos);
}

TEST_F(GroupsTab, AnEqualTitleGoesInFrontAndARepeatedGroupUpdatesInPlace) {
    AddGroup(G(false, 1, "News"));
    AddGroup(G(false, 2, "Zoo"));
    AddGroup(G(false, 3, "news"));
    // "news" equals "News" once lower-cased, and the later arrival takes index 0 and pushes the
    // earlier one to 1.
    EXPECT_EQ(FindSubscribedGroupIndex(1, 3), 0);
    EXPECT_EQ(FindSubscribedGroupIndex(1, 1), 1);
    // Both numbers must match: gid 1 exists, but on host 1 and not on host 2.
    EXPECT_EQ(FindSubscribedGroupIndex(2, 1), -1);

    // A changed e-mail flag: stored, no repaint; a changed new count: repaint and captions.
    const int repaints = v.repaints;
    group again = G(false, 2, "Zoo");
    again.email_notify = true;
    AddGroup(again);
    EXPECT_EQ(Groups().size(), 3u);
    EXPECT_TRUE(Groups()[2].email_notify);
    EXPECT_EQ(v.repaints, repaints);
    // A groups_mark of 0 means that no news is shown; -1, expected below, marks the caption.
    EXPECT_EQ(v.captions.groups_mark, 0);
    again.new_items = "4";
    again.title = "Aardvark";  // an update never moves the group
    AddGroup(again);
    EXPECT_EQ(v.repaints, repaints + 1);
    EXPECT_EQ(v.captions.groups_mark, -1);
    EXPECT_EQ(Groups()[2].title, "Aardvark");
    EXPECT_EQ(v.rows, 3);
}

TEST_F(GroupsTab, TheSelectionKeptOverAReloadIsARowNumber) {
    AddGroup(G(false, 1, "a"));
    AddGroup(G(false, 2, "c"));
    AddGroup(G(false, 3, "d"));
    v.selected = 1;  // "c"
    ClearGroups();
    // Drawing is off from here until EndSubReload switches it back on, so the groups added in
    // between fill the list while it is not drawn.
    StartSubReload();
    EXPECT_FALSE(ListsDrawEnabled());
    for (auto [gid, title] : {std::pair{1, "a"}, {4, "b"}, {2, "c"}, {3, "d"}}) AddGroup(G(false, gid, title));
    EndSubReload();
    EXPECT_TRUE(ListsDrawEnabled());
    // Row 1 was "c" before the reload. The new group "b" sorts into that row, so the selection
    // ends on a different group.
    EXPECT_EQ(Groups()[static_cast<std::size_t>(GroupListToIndex(v.selected))].title, "b");
}

TEST_F(GroupsTab, TheSaveCarriesEveryGroupAndRemovesOnlyTheMarkedOne) {
    group chat = G(true, 5, "Room");
    chat.email_notify = chat.message_notify = true;  // never sent for a chat room
    chat.auto_open = true;
    group d1 = G(false, 6, "Disc");
    d1.message_notify = true;
    group d2 = G(false, 7, "More");
    d2.email_notify = true;
    for (const group& g : {chat, d1, d2}) AddGroup(g);
    // Index 1 is "Disc": the chat room comes first, then the discussions by title.
    Groups()[1].delete_mark = true;
    GroupsChange();
    ASSERT_EQ(v.posts.size(), 1u);
    // The numbers in the text are the array indexes before the removal, so "More" is sent as 2 and
    // moves to index 1 only afterwards. A flag that is not set is left out altogether, as is the
    // chat room's e-mail or message flag even when set.
    EXPECT_EQ(v.posts[0],
              "&c_i_0=0&c_hid_0=1&c_gid_0=5&c_auto_open_0=true"
              "&c_i_1=1&c_hid_1=1&c_gid_1=6&c_delete_1=true&c_im_1=true"
              "&c_i_2=2&c_hid_2=1&c_gid_2=7&c_email_2=true&cmd_sub_save=cmd_sub_save");
    EXPECT_EQ(Titles(), (Strings{"Room", "More"}));
    EXPECT_EQ(GroupListMap(), (std::vector<int>{0, 1}));
    EXPECT_EQ(v.rows, 2);
    EXPECT_EQ(v.status, Strings{"Saving Group Changes"});
    // No reply leaves the text; any reply clears it.
    GroupsChangeCallback(nullptr, "", "");
    EXPECT_EQ(v.status.size(), 1u);
    GroupsChangeCallback(nullptr, "HTTP/1.0 200 OK", "failed");
    EXPECT_EQ(v.status.back(), "");
}

TEST_F(GroupsTab, NewsIsANewCountAboveZeroAsTextAndMarksTheGroupsCaption) {
    // A chat room has no news whatever its count. For a discussion an empty, zero or negative
    // count is no news either.
    struct Case {
        const char* new_items;
        bool chat, news;
    } const cases[] = {
        {"1", false, true}, {"12", false, true}, {"9", false, true}, {"10", false, true}, {"3", true, false},
        {"0", false, false}, {"", false, false}, {"-1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_items);
        EXPECT_EQ(GroupHasNews(G(c.chat, 1, "x", c.new_items)), c.news);
    }
    AddGroup(G(false, 1, "quiet"));
    EXPECT_EQ(v.captions.groups, "Groups");
    AddGroup(G(false, 2, "busy", "2"));
    // While there is news the caption is padded with two spaces on each side; the plain text
    // returns with the mark at 0.
    EXPECT_EQ(v.captions.groups, "  Groups  ");
    EXPECT_EQ(v.captions.groups_mark, -1);
    const int repaints = v.caption_repaints;
    // This removes the one group that has news, so the mark has to go, with exactly one caption
    // repaint.
    RemoveGroup(FindSubscribedGroupIndex(1, 2));
    EXPECT_EQ(v.captions.groups, "Groups");
    EXPECT_EQ(v.captions.groups_mark, 0);
    EXPECT_EQ(v.caption_repaints, repaints + 1);
    // With discussions switched off news is not shown.
    Prefs().use_discussions = false;
    // The group has two new items, but its kind is hidden, so the caption must not point to rows
    // the user cannot see.
    AddGroup(G(false, 3, "busy", "2"));
    EXPECT_EQ(v.captions.groups_mark, 0);
}

TEST_F(GroupsTab, TheMessagesCaptionBoldsOnlyItsUnreadPart) {
    tab_captions c = TabCaptions(5, 20, 2, false);
    EXPECT_EQ(c.messages, "&Messages (5 of 20)      (2 unread)");
    // The first part is 19 characters long, ampersand included, so the mark is 20. A change to the
    // wording before the unread part moves the mark with it.
    EXPECT_EQ(c.messages_mark, static_cast<int>(std::string("&Messages (5 of 20)").size()) + 1);
    c = TabCaptions(5, 20, 0, true);
    EXPECT_EQ(c.messages, "&Messages (5 of 20)");
    EXPECT_EQ(c.messages_mark, 0);
    EXPECT_EQ(c.groups_mark, -1);
    // The Messages tab's caption follows its counters.
    MessageListState().unread_count = 2;
    GetMessageCaptions();
    EXPECT_EQ(v.captions.messages, "&Messages (5 of 20)      (2 unread)");
    // Each call that changes the caption adds one repaint: the unread part appearing makes it 1,
    // its going makes it 2.
    EXPECT_EQ(v.caption_repaints, 1);
    MessageListState().unread_count = 0;
    GetMessageCaptions();
    EXPECT_EQ(v.captions.messages, "&Messages (5 of 20)");
    EXPECT_EQ(v.caption_repaints, 2);
}

TEST_F(GroupsTab, PopupEntriesFollowTheGroupAndAStaleIndexDoesNothing) {
    group chat = G(true, 1, "Room");
    chat.can_modify_members = chat.can_modify_group = true;
    group disc = G(false, 2, "Disc");
    disc.group_ref = "news://host/disc";
    AddGroup(chat);
    AddGroup(disc);
    // Asking for the entries also sets PopupGroupIndex() to the group at that row. The menu's
    // handlers act on this index later, so the order of the calls below matters.
    auto captions = [](int row) {
        Strings out;
        for (const group_popup_entry& e : GroupPopupEntries(row)) out.push_back(e.caption);
        return out;
    };
    EXPECT_EQ(captions(0), (Strings{"Go to Room", "Members of Room", "Modify Room", "Remove subscription to Room"}));
    EXPECT_EQ(PopupGroupIndex(), 0);
    EXPECT_EQ(captions(1), (Strings{"Go to Disc", "Send message to Disc",
                                    "View Disc using external news-reading program", "Remove subscription to Disc"}));
    Controller().groups_locked = true;
    // Locking the groups takes one of the four entries away.
    EXPECT_EQ(captions(1).size(), 3u);
    Controller().groups_locked = false;

    SendMessageToDiscussionClick();
    EXPECT_EQ(v.composed, Strings{"Disc"});
    // The handler also selects the row of the popup's group: index 1, which is row 1 because both
    // kinds are shown.
    EXPECT_EQ(v.selected, 1);

    // Below the last row: no entries, index -1; the handlers then change and send nothing.
    EXPECT_TRUE(captions(2).empty());
    EXPECT_EQ(PopupGroupIndex(), -1);
    // With two groups, -1, 2 and 99 all lie outside the array. The selection is put on row 0
    // before each handler, so that the -1 afterwards proves the handler cleared it.
    for (int stale : {-1, 2, 99}) {
        SCOPED_TRACE(stale);
        PopupGroupIndex() = stale;
        v.selected = 0;
        SelectThisGroup1Click();
        EXPECT_EQ(v.selected, -1);
        v.selected = 0;
        SendMessageToDiscussionClick();
        EXPECT_EQ(v.selected, -1);
        deletethisgroup2Click();
    }
    EXPECT_TRUE(v.opened.empty());
    EXPECT_EQ(v.composed.size(), 1u);
    EXPECT_TRUE(v.posts.empty());
    EXPECT_EQ(Groups().size(), 2u);

    // With a valid index the same handler opens the group again.
    PopupGroupIndex() = 0;
    SelectThisGroup1Click();
    EXPECT_EQ(v.opened, Strings{"Room"});
}

TEST_F(GroupsTab, CheckBoxClicksToggleOnlyInsideTheirBoxes) {
    // The x where the instant message column starts. The e-mail box takes clicks from x 2 to 12,
    // the instant message box from e0+2 to e0+12, here 39 to 49; 1, 13 and 50 miss both.
    const int e0 = 37;
    struct Case {
        const char* name;
        bool chat, email_allowed, use_im;
        int x;
        bool email, im;
    } const cases[] = {
        {"e-mail at 2", false, true, true, 2, true, false},
        {"e-mail at 12", false, true, true, 12, true, false},
        {"nothing at 13", false, true, true, 13, false, false},
        {"nothing at 1", false, true, true, 1, false, false},
        {"e-mail refused by the server", false, false, true, 5, false, false},
        {"instant message at e0+2", false, false, true, e0 + 2, false, true},
        {"instant message at e0+12", false, true, true, e0 + 12, false, true},
        {"nothing at e0+13", false, true, true, e0 + 13, false, false},
        {"instant messages off", false, true, false, e0 + 5, false, false},
        {"chat room", true, true, true, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        v.rows = 0;
        v.posts.clear();
        Controller().ser.pref_14 = c.email_allowed ? 1 : 0;
        Prefs().use_instant_messages = c.use_im;
        AddGroup(G(c.chat, 1, "g"));
        const bool changed = GroupListLeftClick(0, c.x, e0);
        EXPECT_EQ(changed, c.email || c.im);
        EXPECT_EQ(Groups()[0].email_notify, c.email);
        EXPECT_EQ(Groups()[0].message_notify, c.im);
        // A changed box is saved at once with one post, and a click that changes nothing must not
        // send anything.
        EXPECT_EQ(v.posts.size(), changed ? 1u : 0u);
    }
    EXPECT_FALSE(GroupListLeftClick(1, 5, e0));  // below the last row
}

TEST_F(GroupsTab, KeysOpenAndRemoveTheSelectedGroup) {
    AddGroup(G(true, 1, "Room"));
    AddGroup(G(false, 2, "Disc"));
    // Enter (and a double click) opens the selected group and asks for fresh data.
    int reloads = 0;
    GroupsTabHooks().sub_reload = [&reloads] { reloads++; };
    GroupClicked();
    // Without a selection the click does nothing at all: the reload count checked below is 1, so
    // it came from the second click alone.
    EXPECT_TRUE(v.opened.empty());
    v.selected = 0;
    GroupClicked();
    EXPECT_EQ(v.opened, Strings{"Room"});
    EXPECT_EQ(reloads, 1);

    // Delete and Backspace send nothing without a selection or while group finding is off.
    v.selected = -1;
    GroupListDeleteKey();
    DeleteSelectedGroup();
    v.selected = 1;
    Controller().groups_locked = true;
    GroupListDeleteKey();
    DeleteSelectedGroup();
    EXPECT_TRUE(v.posts.empty());
    Controller().groups_locked = false;

    GroupListDeleteKey();
    ASSERT_EQ(v.posts.size(), 1u);
    // Row 1 is "Disc", so the deletion mark carries index 1. Once it is gone "Room" is the only
    // group, and its own removal is sent with index 0.
    EXPECT_NE(v.posts[0].find("c_delete_1=true"), std::string::npos);
    EXPECT_EQ(Titles(), Strings{"Room"});
    v.selected = 0;
    DeleteSelectedGroup();  // Backspace
    ASSERT_EQ(v.posts.size(), 2u);
    EXPECT_NE(v.posts[1].find("c_delete_0=true"), std::string::npos);
    EXPECT_TRUE(Groups().empty());
    EXPECT_EQ(v.rows, 0);
}

TEST_F(GroupsTab, WithoutAnOpenerAGroupWindowIsRecorded) {
    TMain::GroupWindowOpener() = nullptr;
    AddGroup(G(true, 9, "Room"));
    v.selected = 0;
    // The list of recorded calls is shared by the whole program, so it is emptied before the click
    // and again at the end.
    cltest::MainCalls().clear();
    GroupClicked();
    // The recorded name holds the host and the group id: group_record sets hid to 1, and the gid
    // is 9.
    EXPECT_EQ(cltest::MainCalls(), Strings{"ShowGroupWindow(1:9)"});
    cltest::MainCalls().clear();
}

// The probe reads the lines through the subscription reader: the save lists
// the groups in their order, the removal third.
TEST(GroupsProbe, TheSaveOfFourSubscriptionsWithOneRemoval) {
    ktest::RunOptions opt;
    opt.input =
        "group_data 0:1:11:1:0:0:0:0:0:0:5:0:0:beta\n"
        "group_data 1:1:12:0:0:0:0:0:0:0:9:0:3:Alpha\n"
        "group_data 0:1:13:0:0:0:0:0:0:0:2:1:0:alpha\n"
        "group_data 1:1:14:0:0:0:0:0:0:0:4:0:1:Zed\n";
    auto r = ktest::run_program({ktest::bin_path("mivra-probe"), "subs", "--remove-gid", "13"}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    // The lines go in as 11, 12, 13, 14 and come out as 12, 14, 13, 11: the chat rooms Alpha and
    // Zed, then the discussions alpha and beta. That makes the removed 13 index 2, and beta's
    // e-mail flag goes out as c_email_3.
    EXPECT_EQ(r.out,
              "&c_i_0=0&c_hid_0=1&c_gid_0=12&c_i_1=1&c_hid_1=1&c_gid_1=14&c_i_2=2&c_hid_2=1&c_gid_2=13"
              "&c_delete_2=true&c_i_3=3&c_hid_3=1&c_gid_3=11&c_email_3=true&cmd_sub_save=cmd_sub_save\n");
}

}  // namespace
