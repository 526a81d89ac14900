// The recipient menus: the friends that pass the keys' filters, the cap on
// their number, "All Friends", the sections the keys leave out, and the
// recently-contacted interval entries.
#include "app.h"
#include "core/controller.h"
#include "core/groups_tab.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/standins.h"
#include "core/times.h"
#include "core/ugroups_tab.h"
#include "ui/main/FriendMenus.h"
#include "ui/tray/ToolWindow.h"
#include "users_env.h"
#include "popup_captions.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

using Strings = std::vector<std::string>;
constexpr std::int64_t kNow = 1'800'000'000;

using cltest::Captions;
using cltest::Top;

// A friend with the state; none counts as recently contacted.
user Friend(const char* name, int state, int uid = 5) { return cltest::Friend(name, uid, state); }

class FriendMenus : public cltest::FriendsTest {
protected:
    void SetUp() override {
        FriendsTest::SetUp();
        SetClientClock([] { return kNow; });
        TMain_Menu::Groups().clear();
        PopupClear();
    }
    void TearDown() override {
        if (ui::DToolWindowExists()) delete ui::DToolWindow();
        PopupFree();
        TMain_Menu::Groups().clear();
        SetClientClock(nullptr);
        FriendsTest::TearDown();
    }
    void Build(bool recent, bool online, bool hot_key, bool with_type_name = false, bool with_add_friend = false) {
        PopupClear();
        TMain_Menu::AddFriendsPopupEntries(nullptr, nullptr, recent, online, hot_key, TMain_Menu::TrayMessage(),
                                           &TMain_Menu::TrayUGroupMessage(), &TMain_Menu::TrayGroupMessage(),
                                           &TMain_Menu::FindUserButtonClick(), with_type_name, with_add_friend,
                                           false, "");
    }
    // Online, idle, offline, unknown, one with a hot key, one contacted
    // a minute ago, and an e-mail friend; a user group and a discussion
    // group beside a chat room.
    void Everyone() {
        std::vector<user>& f = TMain_Menu::Friends();
        f = {Friend("Ann", 2), Friend("Bob", 3), Friend("Cy", 1), Friend("Di", 5), Friend("Ed", 1),
             Friend("Flo", 1), Friend("Gus", 0, kEmailUid)};
        f[4].hot_key = 0x4045;
        f[5].contacted = kNow - 60;
        ugroup g;
        g.name = "Team";
        TMain_Menu::UGroups().push_back(g);
        group d, chat;
        d.title = "News";
        chat.title = "Lobby";
        chat.is_chat = true;
        TMain_Menu::Groups() = {chat, d};
    }
};

// Shift keeps the recently contacted, Ctrl leaves out offline and unknown
// friends (idle stays), Alt keeps those with a hot key; any of them drops
// the user-group, add-friend and discussion sections and "Type User Name".
TEST_F(FriendMenus, KeysChooseTheFriendsAndDropTheOtherSections) {
    Everyone();
    const Strings all = {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus"};
    const Strings tail = {"User Group>", "Team", "-", "Merge this menu into parent menu", "<", "Find User",
                          "Discussion Group>", "News", "-", "Merge this menu into parent menu", "<"};
    struct {
        bool shift, ctrl, alt;
        Strings friends;
    } rows[] = {
        {false, false, false, all},
        {true, false, false, {"Flo"}},
        {false, true, false, {"Ann", "Bob", "Gus"}},  // the e-mail friend's state 0 is not offline
        {false, false, true, {"Ed"}},
        {true, true, false, {}},
        {false, true, true, {}},
    };
    for (const auto& r : rows) {
        Build(r.shift, r.ctrl, r.alt, true);
        Strings want;
        bool modifier = r.shift || r.ctrl || r.alt;
        if (!modifier) want.push_back("Type User Name");
        want.insert(want.end(), r.friends.begin(), r.friends.end());
        if (!modifier) want.insert(want.end(), tail.begin(), tail.end());
        EXPECT_EQ(Top(), want) << r.shift << r.ctrl << r.alt;
    }
    // Tags: "Type User Name" -1, a friend its index, the groups theirs.
    Build(false, false, false, true);
    auto top = MenuItems(SharedPopupMenu());
    EXPECT_EQ(top[0]->Tag, -1);
    EXPECT_EQ(top[3]->Tag, 2);
    top[3]->trigger();
    top[8]->Items()[0]->trigger();  // the user group
    top[10]->Items()[0]->trigger();  // News, after the chat room
    EXPECT_EQ(UserCalls(), (Strings{"TrayMessage(2)", "TrayUGroupMessage(0)", "TrayGroupMessage(1)"}));
}

// At most max_friends_in_menu + 1 friends; when the preferences' filter hid
// some, "All Friends" holds every friend under the same cap.
TEST_F(FriendMenus, CapAndAllFriends) {
    for (int i = 0; i < 10; i++) TMain_Menu::Friends().push_back(Friend(("F" + std::to_string(i)).c_str(), 2));
    Prefs().max_friends_in_menu = 5;
    Prefs().show_add_friends_sub_menu = 0;
    Build(false, false, false);
    EXPECT_EQ(Top(), (Strings{"F0", "F1", "F2", "F3", "F4", "F5"}));
    for (int i : {0, 1, 2}) TMain_Menu::Friends()[static_cast<size_t>(i)].state = 1;
    Prefs().menu_show_online_or_idle_only = 1;
    Build(false, false, false);
    EXPECT_EQ(Top(), (Strings{"F3", "F4", "F5", "F6", "F7", "F8", "All Friends>", "F0", "F1", "F2", "F3", "F4",
                              "F5", "-", "Show all friends in parent menu", "<"}));
    Prefs().show_all_friends_sub_menu = 0;
    Build(false, false, false);
    EXPECT_EQ(Top(), (Strings{"F3", "F4", "F5", "F6", "F7", "F8"}));
    // Only the online ones (state 2 or 4) pass the stricter filter.
    Prefs().menu_show_online_or_idle_only = 0;
    Prefs().menu_show_online_only = 1;
    TMain_Menu::Friends()[3].state = 3;
    TMain_Menu::Friends()[4].state = 4;
    Build(false, false, false);
    EXPECT_EQ(Top(), (Strings{"F4", "F5", "F6", "F7", "F8", "F9"}));
}

TEST_F(FriendMenus, CaptionHasStatusMessageAndAgeWhenNotOnline) {
    user off = Friend("Bob", 1);
    off.state_message = "out";
    off.online_ago = 3000;
    off.received_time = kNow - 600;
    user on = off;
    on.display = "Ann";
    on.state = 2;
    user plain = Friend("Cy", 1);
    TMain_Menu::Friends() = {on, off, plain};
    Prefs().show_add_friends_sub_menu = 0;
    Build(false, false, false);
    Strings want = {"Ann (out)", std::string("Bob (out) - ") + lib_time_approx2(3600) + " ago", "Cy"};
    EXPECT_EQ(Top(), want);
    Prefs().menu_show_status_messages = 0;
    Prefs().menu_show_offline_times = 0;
    Build(false, false, false);
    EXPECT_EQ(Top(), (Strings{"Ann", "Bob", "Cy"}));
}

// Merged user groups follow a heading in the parent, each indented; chat
// rooms alone give no discussion section; the add-friend sub-menu and the
// invitation come with with_add_friend.
TEST_F(FriendMenus, MergedSectionsAndTheAddFriendMenu) {
    TMain_Menu::Friends() = {Friend("Ann", 2)};
    ugroup a, b;
    a.name = "A";
    b.name = "B";
    TMain_Menu::UGroups() = {a, b};
    group chat;
    chat.title = "Lobby";
    chat.is_chat = true;
    TMain_Menu::Groups() = {chat};
    Prefs().menu_merge_ugroups = 1;
    Controller().ser.invitations = true;
    Build(false, false, false, false, true);
    std::string name = CProgramName();
    EXPECT_EQ(Top(), (Strings{"Ann", "User Group", "  -  A", "  -  B", "  -  Find User Group", "Add Friend>",
                              "By finding user", "By specifying user name or email address",
                              "By inviting user to join " + name, "<"}));
    Prefs().show_add_friends_sub_menu = 0;
    Prefs().show_user_group_sub_menu = 0;
    Build(false, false, false, false, true);
    EXPECT_EQ(Top(), (Strings{"Ann"}));

    // A section's last entry merges it into the parent menu from then on.
    Prefs().menu_merge_ugroups = 0;
    Prefs().show_user_group_sub_menu = 1;
    Build(false, false, false);
    MMenuItem* section = MenuItems(SharedPopupMenu())[1];
    ASSERT_EQ(section->Caption(), "User Group");
    // The merge toggle acts only for a logged-in user while tray commands may act.
    TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = true;
    section->Items().back()->trigger();
    TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = false;
    EXPECT_EQ(Prefs().menu_merge_ugroups, 1);
    ASSERT_EQ(TMain::Posts().size(), 1u);
    EXPECT_NE(TMain::Posts()[0].find("cmd_set_prefs"), std::string::npos);
}

// The New Message button: no menu for the left button, or with no friends
// and no user groups.
TEST_F(FriendMenus, FriendPopupOnlyForOtherButtonsAndSomeone) {
    QWidget button;
    struct {
        bool someone;
        Qt::MouseButton b;
        bool shown;
    } rows[] = {{true, Qt::RightButton, true},
                {true, Qt::MiddleButton, true},
                {true, Qt::LeftButton, false},
                {false, Qt::RightButton, false}};
    for (const auto& r : rows) {
        TMain_Menu::Friends().clear();
        if (r.someone) TMain_Menu::Friends().push_back(Friend("Ann", 2));
        PopupClear();
        TMain_Menu::FriendPopup(&button, r.b, Qt::NoModifier, 3, 4, true, false);
        EXPECT_EQ(SharedPopupMenu()->isVisible(), r.shown) << r.b;
        EXPECT_EQ(Top(), r.shown ? (Strings{"Ann", "Find User"}) : Strings{}) << r.b;
        SharedPopupMenu()->hide();
    }
    TMain_Menu::Friends() = {Friend("Ann", 2), Friend("Bob", 1)};
    ui::CreateToolWindow();  // its options fill the sub-menu
    TMain_Menu::FriendPopup(&button, Qt::RightButton, Qt::ControlModifier, 3, 4, true, true);
    ui::FreeToolWindow();
    const Strings top = Top();
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(Strings(top.begin(), top.begin() + 3),
              (Strings{"Ann", "Quick Message Window Options>", "Show this window on double left click on tray icon [x]"}));
    EXPECT_EQ(top.back(), "<");
    SharedPopupMenu()->hide();
}

TEST_F(FriendMenus, SixteenIntervalsAndTheChoice) {
    Prefs().recent_friends_time = 1440;
    TMain_Menu::PopupSetRecentFriendsOptions();
    auto items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 16u);
    struct {
        size_t i;
        int tag;
        const char* caption;
    } rows[] = {{0, 1, "1 minute"},     {1, 5, "5 minutes"},   {4, 60, "1 hour"},        {8, 720, "12 hours"},
                {9, 1440, "1 day [x]"}, {12, 10080, "7 days"}, {15, 144000, "100 days"}};
    for (const auto& r : rows) {
        EXPECT_EQ(items[r.i]->Tag, r.tag);
        EXPECT_EQ(Captions({items[r.i]}).front(), r.caption);
    }
    // The value already set is saved again too.
    for (size_t i : {12u, 12u}) {
        TMain::Posts().clear();
        items[i]->trigger();
        EXPECT_EQ(Prefs().recent_friends_time, 10080);
        ASSERT_EQ(TMain::Posts().size(), 1u);
        EXPECT_NE(TMain::Posts()[0].find("cmd_set_prefs"), std::string::npos);
    }
    // Another sender, or a tag of 0, changes nothing.
    TMain::Posts().clear();
    MMenuItem zero(nullptr);
    TMain_Menu::RecentFriendsChange(&zero);
    TMain_Menu::RecentFriendsChange(nullptr);
    EXPECT_EQ(Prefs().recent_friends_time, 10080);
    EXPECT_TRUE(TMain::Posts().empty());
}

TEST_F(FriendMenus, AFriendEntrysPictureFollowsItsStateAndTheDrawnMenus) {
    struct Case {
        bool drawn;
        int state, before, after;
    } const cases[] = {
        {false, 5, 3, 3},  // no picture of its own: left as it was
        {true, 5, 3, 25},  {false, 2, -1, 6}, {false, 4, -1, 6},
        {false, 3, -1, 7}, {false, 0, 9, 9},  {true, 0, 9, 20},
    };
    for (const Case& c : cases) {
        Prefs().custom_drawn_menus = c.drawn;
        MMenuItem item(nullptr);
        item.ImageIndex = c.before;
        TMain_Menu::SetFriendMenuImageIndex(&item, c.state);
        EXPECT_EQ(item.ImageIndex, c.after) << c.drawn << " " << c.state;
    }
}

}  // namespace
