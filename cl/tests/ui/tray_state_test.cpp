// The tray's State section as it is built (merged and unmerged, messages
// ticked, online support) and the clicks on it, and the tray commands'
// guards and the left-menu question.
#include "../recorded.h"
#include "app.h"
#include "core/idle.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/tray_status.h"
#include "core/controller.h"
#include "core/message_list.h"
#include "core/notices.h"
#include "core/tray_window.h"
#include "forms/modal.h"
#include "platform/fake/shell_fake.h"
#include "popup_captions.h"
#include "ui/common/MivraConfirm.h"
#include "ui/tray/TrayCommands.h"
#include "ui/tray/TrayMenu.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace cl;
using Strings = std::vector<std::string>;

namespace {

class TrayStateMenu : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        TMain_Menu::IdleReset();
        cltest::Posts().clear();
        TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = true;
        TLogin::self().AvailableForOnlineSupport = -1;
        TPreferences& p = Prefs();
        p.menu_merge_state = p.menu_merge_state_online_message = p.menu_merge_state_online_support = 0;
        p.menu_merge_state_offline_message = 1;
        p.custom_drawn_menus = 1;
    }
    void TearDown() override {
        TLogin::TrayFreePopup();
        SetModalHook(nullptr);
        Controller().ser.guest_logins = 0;
        TLogin::self().LoggedIn = TLogin::self().TrayCommandsEnabled = TLogin::self().ShellReady = false;
        TLogin::self().AvailableForOnlineSupport = -1;
        TMain_Menu::IdleReset();
        TMain_Menu::ClearNotices();  // a merge's notice
        PrefsReset();
    }
    Strings Build() {
        TLogin::TrayFreePopup();
        TLogin::AddTrayState();
        return cltest::Captions(MenuItems(TrayPopupMenu()));
    }
    // The entry with this caption anywhere in the popup.
    static MMenuItem* Find(const std::vector<MMenuItem*>& items, const std::string& caption) {
        for (MMenuItem* m : items) {
            if (m->Caption() == caption) return m;
            if (m->menu())
                if (MMenuItem* found = Find(m->Items(), caption)) return found;
        }
        return nullptr;
    }
    static MMenuItem* Find(const std::string& caption) { return Find(MenuItems(TrayPopupMenu()), caption); }
    static void Click(const std::string& caption) {
        MMenuItem* m = Find(caption);
        ASSERT_TRUE(m) << caption;
        ASSERT_TRUE(m->OnClick) << caption;
        m->OnClick(m);
    }
};

TEST_F(TrayStateMenu, UnmergedSectionWithNoMessages) {
    const Strings shown = Build();
    EXPECT_EQ(shown, (Strings{"State (Online)>", "Online [x]", "Idle", "Idle until you move the mouse", "Offline",
                              "Offline until you move the mouse",
                              // The offline messages are merged by default: a heading, then the entries.
                              "Offline With Message", "  -  Back in a few minutes", "  -  Gone to lunch",
                              "  -  Gone home", "  -  Custom message...",
                              "Online Message>", "(No Message) [x]", "At work", "At home", "Busy",
                              "Custom message...", "-",
                              "Maintain online status message when connecting from different locations", "-",
                              "Merge this menu into parent menu", "<", "-", "Merge this menu into parent menu",
                              "<"}));
    EXPECT_EQ(Find("Idle")->ImageIndex, 117);
    EXPECT_EQ(Find("Online")->Tag, 0);
    EXPECT_EQ(Find("Offline until you move the mouse")->Tag, 3);
    Prefs().custom_drawn_menus = 0;
    Build();
    EXPECT_EQ(Find("Idle")->ImageIndex, -1) << "pictures only in owner-drawn menus";
}

TEST_F(TrayStateMenu, MergedInsideMergedCarriesTwoMarksAndTicksTheMessageInForce) {
    TPreferences& p = Prefs();
    p.menu_merge_state = 1;
    p.online_msg = "Busy";
    p.online_msg1 = "Busy";
    p.online_msg2 = "Reading";
    p.offline_msg = "Gone home";
    TMain_Menu::IdleState().chosen_state = 3;
    const Strings shown = Build();
    EXPECT_EQ(shown, (Strings{"State (Offline) (Gone home)", "  -  Online", "  -  Idle",
                              "  -  Idle until you move the mouse", "  -  Offline",
                              "  -  Offline until you move the mouse", "  -  Offline With Message",
                              "  -    -  Back in a few minutes", "  -    -  Gone to lunch", "  -    -  Gone home [x]",
                              "  -    -  Custom message...", "  -  Online Message (Busy)>", "(No Message)",
                              "Busy [x]", "Reading", "At work", "Custom message...", "-",
                              "Maintain online status message when connecting from different locations", "-",
                              "Merge this menu into parent menu", "<"}));
    // A merged heading's click un-merges it.
    Click("State (Offline) (Gone home)");
    EXPECT_EQ(p.menu_merge_state, 0);
}

TEST_F(TrayStateMenu, ClicksApplyTheEntryTheirTagNames) {
    TPreferences& p = Prefs();
    p.online_msg1 = "Reading";
    Build();
    // One remembered: "Reading", "At work", "At home" (Busy is not offered).
    EXPECT_EQ(Find("Busy"), nullptr);
    Click("At home");
    EXPECT_EQ(p.online_msg, "At home");
    EXPECT_EQ(p.online_msg1, "At home");
    EXPECT_EQ(p.online_msg2, "Reading");
    Build();
    Click("(No Message)");
    EXPECT_EQ(p.online_msg, "");
    Build();
    Click("  -  Gone to lunch");
    EXPECT_EQ(p.offline_msg, "Gone to lunch");
    EXPECT_EQ(TMain_Menu::IdleState().chosen_state, 3);
    Build();
    Click("Idle");
    EXPECT_EQ(TMain_Menu::IdleState().chosen_state, 2);
    EXPECT_EQ(p.offline_msg, "") << "idle clears the offline message";
    Build();
    Click("Maintain online status message when connecting from different locations");
    EXPECT_EQ(p.client_wide_online_msg, 1);

    // Logged out (or not ready), nothing changes.
    Build();
    for (bool* flag : {&TLogin::self().LoggedIn, &TLogin::self().TrayCommandsEnabled}) {
        *flag = false;
        Click("Offline");
        Click("At work");
        *flag = true;
    }
    EXPECT_EQ(TMain_Menu::IdleState().chosen_state, 2);
    EXPECT_EQ(p.online_msg, "");
}

TEST_F(TrayStateMenu, OnlineSupportOnlyWhenOfferedAndThisComputerFollowsAnyComputer) {
    Build();
    EXPECT_EQ(Find("Online support"), nullptr);
    Controller().ser.guest_logins = 1;
    Prefs().available_for_online_support = 1;
    Build();
    ASSERT_NE(Find("Online support"), nullptr);
    MMenuItem* any = Find("I am available when using any computer");
    MMenuItem* here = Find("I am available when using this computer");
    ASSERT_TRUE(any && here);
    EXPECT_TRUE(any->isChecked());
    EXPECT_TRUE(here->isChecked());
    EXPECT_EQ(any->ImageIndex, 216);
    EXPECT_EQ(here->ImageIndex, 118);
    Click("I am available when using this computer");  // -1 becomes 1
    Build();
    Click("I am available when using this computer");  // then 0
    Build();
    EXPECT_FALSE(Find("I am available when using this computer")->isChecked());
    EXPECT_EQ(Find("I am available when using this computer")->ImageIndex, 316);
    EXPECT_EQ(Find("I am available when using any computer")->ImageIndex, 218);
}

TEST_F(TrayStateMenu, SupportSetupOpensThePageOnTheConnectionsOwnSchemeAndPort) {
    platform::FakeShell shell;
    platform::set_shell(&shell);
    OwnUser().uid = 42;
    struct Row {
        const char *server, *opened;
    } rows[] = {
        {"https://chat.example.com:8133", "https://chat.example.com:8133/ks?cmd=cmd_online_support_setup&uid=42"},
        {"http://127.0.0.1:8132", "http://127.0.0.1:8132/ks?cmd=cmd_online_support_setup&uid=42"},
        {"http://:8132", nullptr},  // no main host name: nothing opens
    };
    for (const Row& r : rows) {
        shell.opened.clear();
        const std::string server = r.server;
        TLogin::CurrentServerAddress() = [server] { return server; };
        TLogin::TrayOnlineSupportSetup();
        EXPECT_EQ(shell.opened, r.opened ? Strings{r.opened} : Strings{}) << r.server;
    }
    TLogin::CurrentServerAddress() = nullptr;
    OwnUser().uid = 0;
    platform::set_shell(nullptr);
}

TEST_F(TrayStateMenu, LeftMenuQuestionKeepsTheMenuOnCancelAndTurnsItOffOnOK) {
    TPreferences& p = Prefs();
    for (std::uint8_t quick : {0, 1}) {
        p.tray_click_quick_message = quick;
        for (int answer : {0, 1}) {
            p.tray_left_click_send_message = 1;
            cltest::Posts().clear();
            std::string asked;
            SetModalHook([&](const ModalQuestion& q) {
                asked = q.text;
                return ModalAnswer{answer, ""};
            });
            TLogin::TrayShowLeftMenu();
            EXPECT_NE(asked.find("Are you sure you don't want"), std::string::npos) << asked;
            EXPECT_EQ(asked.find("Note: If you don't want") != std::string::npos, quick != 0) << asked;
            EXPECT_EQ(p.tray_left_click_send_message, answer ? 0 : 1);
            EXPECT_EQ(cltest::Posts().size(), answer ? 1u : 0u);
        }
    }
}

TEST_F(TrayStateMenu, CustomOfflineMessageIsAskedForAndApplied) {
    Build();
    Click("  -  Custom message...");
    TConfirm* box = Confirm();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->combo->count(), 3) << "the three offline messages, without the custom entry";
    box->combo->setCurrentIndex(1);
    QTest::keyClick(box->combo, Qt::Key_Return);
    EXPECT_EQ(Prefs().offline_msg, "Gone to lunch");
    EXPECT_EQ(TMain_Menu::IdleState().chosen_state, 3);
}

TEST_F(TrayStateMenu, MostRecentMessageWithAnEmptyListSaysSo) {
    ASSERT_EQ(messages_len, 0);
    std::vector<std::string> told;
    SetModalHook([&](const ModalQuestion& q) {
        told.push_back(q.text);
        return ModalAnswer{1, ""};
    });
    TMain_Menu::ok_messages1().clear();
    TLogin::TrayMostRecentMessage();
    for (const ok_message_type& m : TMain_Menu::ok_messages1()) told.push_back(m.text);
    EXPECT_EQ(told, (Strings{"No matching message"}));
    TMain_Menu::ok_messages1().clear();
    // Not ready (a login under way): nothing at all.
    told.clear();
    TLogin::self().TrayCommandsEnabled = false;
    TLogin::TrayMostRecentMessage();
    for (const ok_message_type& m : TMain_Menu::ok_messages1()) told.push_back(m.text);
    EXPECT_TRUE(told.empty());
}

TEST_F(TrayStateMenu, CommandGuards) {
    TPreferences& p = Prefs();
    // Simple and advanced mode flip and are sent, without any guard.
    p.only_show_simple = 0;
    TLogin::self().LoggedIn = false;
    TLogin::TrayAdvancedMode();
    EXPECT_EQ(p.only_show_simple, 1);
    EXPECT_EQ(cltest::Posts().size(), 1u);
    // A tag outside the list (it changed while the menu was open) does nothing.
    TLogin::self().LoggedIn = true;
    MMenuItem item(nullptr);
    item.Tag = 7;
    TLogin::TrayTalk(&item);
    TLogin::TrayGoToGroup(&item);
    TLogin::TrayUGroupMessage(&item);
    // Upgrading asks "Logout and Upgrade", only while logged in and ready.
    TMain_Menu::ClearNotices();
    TLogin::self().UpgradeOfferVerified = true;
    TLogin::self().TrayCommandsEnabled = false;
    TLogin::TrayLoggedinUpgrade();
    EXPECT_TRUE(TMain_Menu::Notices().empty());
    TLogin::self().TrayCommandsEnabled = true;
    TLogin::TrayLoggedinUpgrade();
    ASSERT_EQ(TMain_Menu::Notices().size(), 1u);
    EXPECT_EQ(TMain_Menu::Notices()[0].button1_caption, "Logout and Upgrade");
    TMain_Menu::ClearNotices();
    TLogin::self().UpgradeOfferVerified = false;
}

}  // namespace
