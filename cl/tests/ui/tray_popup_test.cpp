// The tray popup built on each click: the right-click order with its
// separators and availability, the left-click and logged-out menus, merged
// sections and their indents, the preference toggles' guard and the notify
// levels.
#include "../recorded.h"
#include "app.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "net/capabilities.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/tray/ToolWindow.h"
#include "ui/tray/TrayMenu.h"

#include <gtest/gtest.h>

using namespace cl;
using cl::TMain_Menu::MessageListState;
using cl::TMain_Menu::ok_messages1;

namespace {

class TrayPopup : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        TMain::FeatureCaps& f = TMain::Features();
        f.im = f.disc = f.chat = f.ugroups = true;
        f.todo = false;
        TMain::Capabilities().is_root = false;
        TrayEnv() = TrayMenuEnv{};
        TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = true;
        cltest::Posts().clear();
        ok_messages1().clear();
    }
    void TearDown() override {
        TLogin::TrayFreePopup();
        TrayEnv() = TrayMenuEnv{};
        TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = false;
        FreeMain_Menu();
        PrefsReset();
        TMain_Menu::ClearNotices();
    }
    static std::string Right(const std::string& order, bool simple) {
        Prefs().tray_menu_items = order;
        Prefs().only_show_simple = simple;
        TLogin::BuildTrayPopup(false, false);
        return TrayMenuText(TrayPopupMenu());
    }
    static MMenuItem* Find(const QMenu* menu, const std::string& caption) {
        for (MMenuItem* item : MenuItems(menu))
            if (item->Caption() == caption) return item;
        return nullptr;
    }
    static std::string Children(MMenuItem* item) {
        std::string out;
        for (MMenuItem* c : item->Items()) out += (out.empty() ? "" : "|") + c->Caption();
        return out;
    }
    static int SavesSent() {
        int n = 0;
        for (const std::string& a : cltest::Posts()) n += a.find("cmd_set_prefs") != std::string::npos;
        return n;
    }
};

TEST_F(TrayPopup, RightClickOrderKeepsSeparatorsBetweenShownEntries) {
    const std::string simple =
        "Go To Group | - | State (Online) | - | Send Message To | - | Main Window | Advanced Mode | Shut Down Kestrum "
        "2.6k";
    EXPECT_EQ(Right("", true), simple);
    EXPECT_EQ(Right("0", true), simple) << "\"0\" is the built-in list too";
    EXPECT_EQ(Right("0 0 16 0", false), "Main Window");
    EXPECT_EQ(Right("16 0 0 22", false), "Main Window | - | Shut Down Kestrum 2.6k");
    // A separator before an entry that then adds nothing is not left last.
    EXPECT_EQ(Right("16 0 23", false), "Main Window");

    TrayEnv().connected = false;
    TrayEnv().upgrade_version = "2.7a";
    EXPECT_EQ(Right("", true),
              "Go To Group | - | State (Online) | - | Send Message To | - | Reconnect to Server | Upgrade to Kestrum "
              "2.7a | - | Main Window | Advanced Mode | Shut Down Kestrum 2.6k");
    TLogin::self().ShellReady = false;
    Right("", true);
    for (const char* busy : {"Reconnect to Server", "Upgrade to Kestrum 2.7a", "Shut Down Kestrum 2.6k"})
        EXPECT_FALSE(Find(TrayPopupMenu(), busy)->isEnabled()) << busy;
    EXPECT_TRUE(Find(TrayPopupMenu(), "Main Window")->isEnabled());
}

TEST_F(TrayPopup, WithoutInstantMessagesTheirSectionsVanishInAdvancedModeToo) {
    TrayEnv().pending_alerts = 2;
    Prefs().show_talk_feature = 1;
    const std::string with_im = Right("2 3 7 8 9 10 14 17 25 26 16", false);
    EXPECT_EQ(with_im,
              "Most Recent Message | View | State (Online) | Notify (All Messages) | Send Message | Who is Online? | "
              "Quick Message Window | Dismiss message alert | Display incoming message | Main Window");
    TMain::Features().im = false;
    EXPECT_EQ(Right("2 3 7 8 9 10 14 17 25 26 16", false), "Main Window");
}

TEST_F(TrayPopup, LeftClickAndLoggedOutMenusIgnoreTheStoredOrder) {
    Prefs().tray_menu_items = "16";
    TLogin::BuildTrayPopup(false, true);
    std::vector<MMenuItem*> items = MenuItems(TrayPopupMenu());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front()->Caption(), "Send Message To");
    EXPECT_EQ(items.front()->Tag, -3);
    EXPECT_EQ(items.back()->Caption(), "Main Window");
    MMenuItem* left = Find(TrayPopupMenu(), "Show this menu on left click");
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->isChecked());

    TrayEnv() = TrayMenuEnv{};
    TLogin::self().LoggedIn = false;
    TrayEnv().user_box = "ann";
    TrayEnv().password_box = "annpw";
    TLogin::BuildTrayPopup(false, false);
    EXPECT_EQ(TrayMenuText(TrayPopupMenu()),
              "Help | - | Open Kestrum | - | Minimize | Login as ann | Shut Down Kestrum 2.6k");
    EXPECT_EQ(Children(Find(TrayPopupMenu(), "Help")),
              "Contents|Search|Changes made in recent versions|Forgot your password?|-|About Kestrum");
    TrayEnv().password_box.clear();
    TrayEnv().minimized = true;
    TLogin::BuildTrayPopup(false, false);
    EXPECT_EQ(TrayMenuText(TrayPopupMenu()), "Help | - | Open Kestrum | - | Restore | Shut Down Kestrum 2.6k");
}

TEST_F(TrayPopup, TheQuickWindowsMainButtonOffersItsOptions) {
    Prefs().tray_menu_items = "17 16";
    Prefs().only_show_simple = 0;
    TLogin::BuildTrayPopup(true, false);
    EXPECT_EQ(TrayMenuText(TrayPopupMenu()), "Quick Message Window Options | Main Window");
    TLogin::BuildTrayPopup(false, false);
    EXPECT_EQ(TrayMenuText(TrayPopupMenu()), "Quick Message Window | Main Window");
    TrayEnv().quick_window_showing = true;
    TLogin::BuildTrayPopup(false, false);
    EXPECT_EQ(TrayMenuText(TrayPopupMenu()), "Main Window");
    // The sub-menu holds the quick window's own options, once it exists.
    TLogin::BuildTrayPopup(true, false);
    EXPECT_EQ(Children(Find(TrayPopupMenu(), "Quick Message Window Options")), "");
    ui::CreateToolWindow();
    TLogin::BuildTrayPopup(true, false);
    MMenuItem* options = Find(TrayPopupMenu(), "Quick Message Window Options");
    ASSERT_TRUE(options);
    const std::vector<MMenuItem*> items = options->Items();
    ui::FreeToolWindow();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items.front()->Caption(), "Show this window on double left click on tray icon");
    EXPECT_EQ(items.back()->Caption(), "Keep this window on top");
    PopupFree();  // the options sit in the shared popup
}

TEST_F(TrayPopup, MergedSectionsFollowTheirHeadingIndented) {
    TPreferences& p = Prefs();
    Right("9", false);
    MMenuItem* notify = Find(TrayPopupMenu(), "Notify (All Messages)");
    ASSERT_TRUE(notify);
    const std::string children = Children(notify);
    EXPECT_EQ(children.substr(children.size() - std::string("|-|Merge this menu into parent menu").size()),
              "|-|Merge this menu into parent menu");

    p.menu_merge_notify = 1;
    p.message_notify_priority_fs = 7;
    Right("9 16", false);
    std::vector<MMenuItem*> top = MenuItems(TrayPopupMenu());
    ASSERT_EQ(top.size(), 13u);
    EXPECT_EQ(top[0]->Caption(), "Notify (All Messages)");
    EXPECT_EQ(top[1]->Caption(), "  -  Inform me about all messages");
    EXPECT_TRUE(top[1]->isChecked());
    EXPECT_TRUE(top[5]->IsSeparator());
    EXPECT_EQ(top[7]->Caption(), "  -  Normal alert methods");
    EXPECT_TRUE(top[10]->IsSeparator());
    EXPECT_EQ(top[11]->Caption(), "  -  When using a full screen application (None)");
    EXPECT_EQ(top[11]->Items().front()->Caption(), "Inform me about all messages") << "no indent inside";
    EXPECT_EQ(top[12]->Caption(), "Main Window");

    // Clicking the heading un-merges it and tells so; the next build shows
    // the sub-menu again, ending in the merge entry.
    TLogin::TrayChangeExpand(top[0]);
    EXPECT_EQ(p.menu_merge_notify, 0);
    ASSERT_EQ(ok_messages1().size(), 1u);
    EXPECT_EQ(ok_messages1().front().text.find("That menu has now been un-merged from it's parent menu."), 0u);
    Right("9 16", false);
    EXPECT_EQ(TrayMenuText(TrayPopupMenu()), "Notify (All Messages) | Main Window");
    const std::vector<MMenuItem*> again = MenuItems(TrayPopupMenu())[0]->Items();
    ASSERT_GE(again.size(), 2u);
    EXPECT_TRUE(again[again.size() - 2]->IsSeparator());
    EXPECT_EQ(again.back()->Caption(), "Merge this menu into parent menu");
    EXPECT_FALSE(again.back()->isChecked());
}

TEST_F(TrayPopup, IndentsSeparatorsAndTheToggleGuard) {
    std::uint8_t on = 1, off = 0;
    EXPECT_EQ(SpaceIndent(nullptr), "");
    EXPECT_EQ(SpaceIndent(&off), "");
    EXPECT_EQ(SpaceIndent(&on), "  -  ");
    EXPECT_EQ(SpaceIndent2(&on, &on), "  -    -  ");
    EXPECT_EQ(SpaceIndent2(&off, &on), "  -  ");
    EXPECT_EQ(SpaceIndent2(&on, &off), "");

    Right("16", false);
    TLogin::AddTraySeparator();
    TLogin::AddTraySeparator();
    EXPECT_EQ(TrayMenuText(TrayPopupMenu()), "Main Window | -");

    std::uint8_t flag = 2;
    MMenuItem* item = TrayPopupAddOption("x", [](MMenuItem* s) { TLogin::TrayChangePref(s); });
    item->PrefFlag = &flag;
    EXPECT_EQ(TLogin::ChangePref(item), 0) << "2 counts as set";
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(SavesSent(), 1);
    // Something other than a menu entry, or an entry bound to no flag.
    QObject other;
    MMenuItem unbound(nullptr);
    EXPECT_EQ(TLogin::ChangePref(&other), -1);
    EXPECT_EQ(TLogin::TraySelectedMenuTag(&other), -1);
    EXPECT_EQ(TLogin::ChangePref(&unbound), -1);
    TLogin::self().TrayCommandsEnabled = false;  // a modal dialog, a login or an upgrade is running
    EXPECT_EQ(TLogin::ChangePref(item), -1);
    EXPECT_EQ(TLogin::TraySelectedMenuTag(item), -1);
    TLogin::self().TrayCommandsEnabled = true;
    TLogin::self().LoggedIn = false;
    EXPECT_EQ(TLogin::ChangePref(item), -1);
    EXPECT_EQ(TLogin::ChangePref(nullptr), -1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(SavesSent(), 1);
    // Every preference check entry of the client takes the same guard.
    PopupClear();
    MMenuItem* check = PopupAddPrefCheckOption("y", &flag);
    check->trigger();
    EXPECT_EQ(flag, 0) << "logged out";
    TLogin::self().LoggedIn = true;
    check->trigger();
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(SavesSent(), 2);
    PopupFree();
}

TEST_F(TrayPopup, NotifyChoicesStoreOnceAndLooseningTellsHeldBackMessages) {
    TPreferences& p = Prefs();
    for (int level : {0, 1, 2, 3, 4, -1}) EXPECT_EQ(PrioText(level), level == 0   ? "All Messages"
                                                                      : level == 1 ? "Normal/High"
                                                                      : level == 2 ? "High"
                                                                                   : "None");
    p.message_notify_priority = 3;
    MessageListState().unread_count = 3;
    MMenuItem* item = TrayPopupAddOption("x", TLogin::TraySetNotify);
    item->Tag = 3;
    TLogin::TraySetNotify(item);
    EXPECT_EQ(SavesSent(), 0) << "the ticked choice sends nothing";
    item->Tag = 0;
    TLogin::TraySetNotify(item);
    EXPECT_EQ(p.message_notify_priority, 0);
    EXPECT_EQ(SavesSent(), 1);
    ASSERT_EQ(ok_messages1().size(), 1u);
    EXPECT_EQ(ok_messages1().front().text, "You have 3 unread messages");
    item->Tag = 9;  // clamped to 3, stricter: nothing told
    TLogin::TraySetNotify(item);
    EXPECT_EQ(p.message_notify_priority, 3);
    EXPECT_EQ(ok_messages1().size(), 1u);
    item->Tag = -5;
    TLogin::TraySetInformFS(item);
    EXPECT_EQ(p.message_inform_priority_fs, -1);
    EXPECT_EQ(SavesSent(), 3);
    TLogin::self().LoggedIn = false;
    item->Tag = 2;
    TLogin::TraySetInform(item);
    EXPECT_EQ(p.message_inform_priority, 0) << "ignored while logged out";
    MessageListState().unread_count = 0;
}

}  // namespace
