// The recipient menus: the friends that pass the keys' filters, the cap on
// their number, "All Friends", the sections the keys leave out, and the
// recently-contacted interval entries.
#include "../recorded.h"
#include "app.h"
#include "core/controller.h"
#include "core/groups_tab.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/notices.h"
#include "core/times.h"
#include "core/ugroups_tab.h"
#include "net/loop_fake.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/ToolWindow.h"
#include "ui/tray/TrayCommands.h"
#include "ui/tray/TrayMenu.h"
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
        // The filter sub-menu has a test of its own; the others compare the entries around it.
        Prefs().show_friends_to_show_sub_menu = 0;
        // The server's defaults: the client's own hide every friend until they arrive.
        Prefs().menu_show_no_friends = Prefs().menu_show_recent_only = 0;
        PopupClear();
    }
    void TearDown() override {
        if (ui::DToolWindowExists()) delete ui::DToolWindow();
        PopupFree();
        // The quick message window's placement makes a main window; a merge queues its notice.
        FreeMain_Menu();
        TMain_Menu::ClearNotices();
        TMain_Menu::Groups().clear();
        SetClientClock(nullptr);
        FriendsTest::TearDown();
    }
    void Build(bool recent, bool online, bool hot_key, bool with_type_name = false, bool with_add_friend = false) {
        PopupClear();
        static const ClickHandler on_friend = [](MMenuItem* s) { TLogin::TrayMessage(s); },
                                  on_ugroup = TLogin::TrayUGroupMessage, on_group = TLogin::TrayGroupMessage;
        TMain_Menu::AddFriendsPopupEntries(nullptr, nullptr, recent, online, hot_key, on_friend, &on_ugroup,
                                           &on_group, &TMain_Menu::FindUserButtonClick(), with_type_name,
                                           with_add_friend, false, "");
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
    // Tags: "Type User Name" -1, a friend its index, the groups theirs;
    // the tray's commands open the message window to the friend or the
    // user group and the new article of the discussion group.
    Build(false, false, false, true);
    auto top = MenuItems(SharedPopupMenu());
    EXPECT_EQ(top[0]->Tag, -1);
    EXPECT_EQ(top[3]->Tag, 2);
    platform::make_private_folder(GetPath());
    net::LoopFake loop;
    net::set_loop(&loop);
    auto context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
    auto controller = std::make_unique<ui::TMainForm>(*context);
    TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = true;
    const size_t before = controller->windows.size();
    top[3]->trigger();
    top[8]->Items()[0]->trigger();   // the user group
    top[10]->Items()[0]->trigger();  // News, after the chat room
    ASSERT_EQ(controller->windows.size(), before + 3);
    auto* to_friend = qobject_cast<TUser_Action*>(controller->windows[before].form);
    auto* to_group = qobject_cast<TUser_Action*>(controller->windows[before + 1].form);
    ASSERT_TRUE(to_friend && to_group);
    EXPECT_EQ(to_friend->to.display, "Cy");
    EXPECT_EQ(to_group->to.display, "Team");
    EXPECT_TRUE(to_group->to.is_user_group);
    EXPECT_EQ(controller->windows[before + 2].wind_type, ui::kWindowCompose);
    // Not ready for tray commands (a login under way): the clicks do nothing.
    TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = false;
    top[3]->trigger();
    top[8]->Items()[0]->trigger();
    EXPECT_EQ(controller->windows.size(), before + 3);
    TLogin::self().LoggedIn = false;
    controller.reset();
    net::set_loop(nullptr);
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
    // Only the online ones (state 2) pass the stricter filter.
    Prefs().menu_show_online_or_idle_only = 0;
    Prefs().menu_show_online_only = 1;
    TMain_Menu::Friends()[3].state = 3;
    TMain_Menu::Friends()[4].state = 4;
    Build(false, false, false);
    EXPECT_EQ(Top(), (Strings{"F5", "F6", "F7", "F8", "F9"}));
}

// The preferences' filter: the first flag that is set and excludes decides;
// a later one is still tested when an earlier one kept the friend.
TEST_F(FriendMenus, MenuFriendTrimByFilterAndPresence) {
    TPreferences& p = Prefs();
    struct {
        const char* name;
        std::uint8_t TPreferences::*flag;
        bool out[4];  // presences 1 offline, 2 online, 3 idle, 4
    } rows[] = {
        {"none", nullptr, {false, false, false, false}},
        {"no friends", &TPreferences::menu_show_no_friends, {true, true, true, true}},
        {"recent only", &TPreferences::menu_show_recent_only, {true, true, true, true}},
        {"online only", &TPreferences::menu_show_online_only, {true, false, true, true}},
        {"online or idle", &TPreferences::menu_show_online_or_idle_only, {true, false, false, true}},
    };
    for (const auto& r : rows) {
        p.menu_show_no_friends = p.menu_show_recent_only = p.menu_show_online_only = 0;
        p.menu_show_online_or_idle_only = 0;
        if (r.flag) p.*r.flag = 1;
        for (int state = 1; state <= 4; state++)
            EXPECT_EQ(MenuFriendTrim(Friend("Ann", state)), r.out[state - 1]) << r.name << " state " << state;
    }
    // Recently contacted friends pass the recent filter, and then the online one.
    p.menu_show_no_friends = p.menu_show_online_or_idle_only = 0;
    p.menu_show_recent_only = 1;
    p.recent_friends_time = 10;
    user recent = Friend("Bob", 3);
    recent.contacted = kNow - 60;
    EXPECT_FALSE(MenuFriendTrim(recent));
    p.menu_show_online_only = 1;
    EXPECT_TRUE(MenuFriendTrim(recent)) << "idle is not online";
    recent.state = 2;
    EXPECT_FALSE(MenuFriendTrim(recent));
    recent.contacted = kNow - 11 * 60;
    EXPECT_TRUE(MenuFriendTrim(recent)) << "contacted before the interval";
}

// "Friends To Show" follows the friends: the five choices, the intervals,
// the two caption flags. Stored flags may set two choices: the first is
// ticked and the stricter filter leaves everyone out; any choice, the
// ticked one too, then leaves one flag set; the ticked one of a single flag
// sends nothing.
TEST_F(FriendMenus, FriendsToShowChoosesOneFilter) {
    TPreferences& p = Prefs();
    p.show_friends_to_show_sub_menu = 1;
    p.show_add_friends_sub_menu = 0;
    p.show_all_friends_sub_menu = 0;
    TMain_Menu::Friends() = {Friend("Ann", 2), Friend("Bob", 1)};
    p.menu_show_recent_only = p.menu_show_no_friends = 1;
    p.menu_show_offline_times = 0;
    p.recent_friends_time = 60;
    Build(false, false, false);
    std::vector<MMenuItem*> top = MenuItems(SharedPopupMenu());
    ASSERT_EQ(top.size(), 1u) << "nobody passes the filter";
    MMenuItem* filter = top[0];
    std::vector<std::string> captions = Captions(filter->Items());
    ASSERT_EQ(captions.size(), 5u + 1 + 16 + 1 + 1 + 2);
    EXPECT_EQ(Strings(captions.begin(), captions.begin() + 6),
              (Strings{"Show all friends here", "Show only recently contacted friends here [x]",
                       "Show only online friends here", "Show only online or idle friends here",
                       "Show no friends here", "Recently contacted interval>"}));
    EXPECT_EQ(captions[6 + 4], "1 hour [x]");
    EXPECT_EQ(Strings(captions.end() - 4, captions.end()),
              (Strings{"<", "-", "Show time since friends were last online in friend menus",
                       "Show status messages in friend menus [x]"}));
    EXPECT_EQ(Captions(top).front(), "Friends To Show>");

    auto flags = [&p] {
        return std::to_string(p.menu_show_recent_only) + std::to_string(p.menu_show_online_only) +
               std::to_string(p.menu_show_online_or_idle_only) + std::to_string(p.menu_show_no_friends);
    };
    auto saves = [] {
        int n = 0;
        for (const std::string& post : cltest::Posts()) n += post.find("cmd_set_prefs") != std::string::npos;
        return n;
    };
    TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = true;
    const char* const after[] = {"0000", "1000", "0100", "0010", "0001"};
    for (int choice = 0; choice < 5; choice++) {
        p.menu_show_recent_only = p.menu_show_no_friends = 1;
        p.menu_show_online_only = p.menu_show_online_or_idle_only = 0;
        const int sent = saves();
        filter->Items()[static_cast<size_t>(choice)]->trigger();
        EXPECT_EQ(flags(), after[choice]) << choice;
        EXPECT_EQ(saves(), sent + 1) << choice;
    }
    // The chosen one again: nothing sent.
    const int sent = saves();
    filter->Items()[4]->trigger();
    EXPECT_EQ(saves(), sent);
    // The caption flags toggle and save.
    filter->Items()[7]->trigger();
    EXPECT_EQ(p.menu_show_offline_times, 1);
    EXPECT_EQ(saves(), sent + 1);
    // Logged out: nothing changes.
    TLogin::self().LoggedIn = false;
    filter->Items()[0]->trigger();
    filter->Items()[8]->trigger();
    EXPECT_EQ(flags(), "0001");
    EXPECT_EQ(p.menu_show_status_messages, 1);
    TLogin::self().TrayCommandsEnabled = false;
    p.show_friends_to_show_sub_menu = 0;
    Build(false, false, false);
    EXPECT_TRUE(Top().empty());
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
    ASSERT_EQ(cltest::Posts().size(), 1u);
    EXPECT_NE(cltest::Posts()[0].find("cmd_set_prefs"), std::string::npos);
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
        cltest::Posts().clear();
        items[i]->trigger();
        EXPECT_EQ(Prefs().recent_friends_time, 10080);
        ASSERT_EQ(cltest::Posts().size(), 1u);
        EXPECT_NE(cltest::Posts()[0].find("cmd_set_prefs"), std::string::npos);
    }
    // Another sender, or a tag of 0, changes nothing.
    cltest::Posts().clear();
    MMenuItem zero(nullptr);
    TMain_Menu::RecentFriendsChange(&zero);
    TMain_Menu::RecentFriendsChange(nullptr);
    EXPECT_EQ(Prefs().recent_friends_time, 10080);
    EXPECT_TRUE(cltest::Posts().empty());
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
