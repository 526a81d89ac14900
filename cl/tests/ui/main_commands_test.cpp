// The main window's commands: each button and menu entry reaches the
// window or controller call it stands for, the "Recently contacted only"
// box saves its choice only when the user changes it, and the friend menus'
// search and invitation entries open the user search as they should.
#include "user_calls.h"
#include "../recorded.h"
#include "app.h"
#include "net/capabilities.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "forms/popup.h"
#include "ui/groups/MivraGroupMembers.h"
#include "forms/user_action.h"
#include "forms/qtext.h"
#include "ui/friends/FriendWindows.h"
#include "ui/groups/MivraCreateGroup.h"
#include "ui/main/FriendMenus.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/ugroups/UGroup.h"
#include "../reset.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

class MainCommands : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        PrefsReset();
        cltest::ResetUserState();
        cltest::Posts().clear();
        SetMainHostId(1);
        m = Main_Menu();
    }
    void TearDown() override {
        FreeMain_Menu();
        FreeFriendWindows();
        cltest::ResetUserState();
        cltest::Posts().clear();
        cltest::ResetClient();
        PrefsReset();
    }
    QAction* Entry(const char* name) const { return m->MainMenu1->findChild<QAction*>(name); }
    TMain_MenuForm* m = nullptr;
};

TEST_F(MainCommands, ButtonsAndEntriesReachTheirCalls) {
    struct Row {
        const char* what;
        std::function<void()> press;
        const char* call;
    };
    const Row rows[] = {
        {"Quick Message Window", [this] { m->FloatingWindowButton->click(); }, "TDToolWindow::FlipShow"},
        {"View Quick Message Window", [this] { Entry("QuickMessageWindowMenu")->trigger(); },
         "TDToolWindow::MakeVisible"},
    };
    for (const Row& r : rows) {
        cltest::UserCalls().clear();
        r.press();
        EXPECT_EQ(cltest::UserCalls(), std::vector<std::string>{r.call}) << r.what;
    }
    EXPECT_FALSE(m->FloatingWindowButton->isHidden()) << "the button stays visible";
    // A new user group's editor, once the server lets the user make user groups.
    EXPECT_FALSE(m->CreateUGroupButton->isEnabled()) << "no server has allowed it yet";
    TMain::CreateUGroups(true);
    EXPECT_TRUE(m->CreateUGroupButton->isEnabled());
    m->CreateUGroupButton->click();
    const std::vector<TUGroupForm*> editors = TMain::UGroupEditors();
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0]->ugid, 0);
    EXPECT_EQ(StdStr(editors[0]->windowTitle()), "Create New User Group");
    TMain::FreeUGroupEditors();
    // Without a connection the refresh does nothing and says nothing.
    cltest::UserCalls().clear();
    m->RefreshGroupLisIButton->click();
    m->RefreshUGroupButton->click();
    EXPECT_TRUE(cltest::UserCalls().empty());
}

TEST_F(MainCommands, CreateEntriesOpenANewGroupEditorOfTheirKind) {
    struct Row {
        const char* what;
        std::function<void()> press;
        bool is_chat;
        const char* caption;
    };
    const Row rows[] = {
        {"Create Chat Room", [this] { m->CreateChatRoomButton->click(); }, true, "Create New Chat Room"},
        {"Create Chat Room...", [this] { Entry("CreateChatRoomMenu")->trigger(); }, true, "Create New Chat Room"},
        {"Create Discussion", [this] { m->CreateDiscussionButton->click(); }, false, "Create New Discussion"},
        {"Create Discussion...", [this] { Entry("CreateDiscussionMenu")->trigger(); }, false,
         "Create New Discussion"},
    };
    for (const Row& r : rows) {
        r.press();
        const std::vector<TCreateGroup*> editors = TMain::CreateGroupWindows();
        ASSERT_EQ(editors.size(), 1u) << r.what << ": a new group never reuses an editor";
        TCreateGroup* w = editors.front();
        EXPECT_EQ(w->is_chat, r.is_chat) << r.what;
        EXPECT_EQ(w->gid, -1) << r.what;
        EXPECT_EQ(StdStr(w->windowTitle()), r.caption) << r.what;
        EXPECT_FALSE(w->MembersButton->isEnabled()) << r.what;
        delete w;
    }
}

TEST_F(MainCommands, SearchWindowsOpenAsEachEntryAsks) {
    m->FindUserButton->click();
    TUserSearch* users = UserSearchWindow();
    ASSERT_NE(users, nullptr);
    EXPECT_FALSE(users->show_online);
    EXPECT_FALSE(users->invite_mode);
    Entry("WhoisOnlineMenu")->trigger();
    EXPECT_EQ(UserSearchWindow(), users);
    EXPECT_TRUE(users->show_online);
    // The friend menus' entries.
    TMain_Menu::FindUserButtonClick()(nullptr);
    EXPECT_FALSE(users->show_online);
    TGroupMembers editor;
    users->SetMembers(&editor);
    TMain_Menu::InviteFriendClick()(nullptr);
    EXPECT_TRUE(users->invite_mode);
    EXPECT_EQ(users->group_members, nullptr);
    // "Find Group" and its menu entry open the one group search window.
    EXPECT_EQ(GroupSearchWindow(), nullptr);
    m->FindGroupButton->click();
    TGroupSearch* groups = GroupSearchWindow();
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->isVisible());
    Entry("FindGroupMenu")->trigger();
    EXPECT_EQ(GroupSearchWindow(), groups);
    EXPECT_EQ(UGroupSearchWindow(), nullptr);
    m->FindUGroupButton->click();
    EXPECT_NE(UGroupSearchWindow(), nullptr);

    // "Search Instant Messages" brings the Messages tab to the front.
    m->Tabs->SetActivePage(m->FriendsTab);
    Entry("SearchInstantMessagesMenu")->trigger();
    EXPECT_EQ(m->Tabs->ActivePage(), m->MessagesTab);
}

TEST_F(MainCommands, RecentlyContactedOnlyIsSavedOnlyWhenTheUserChangesIt) {
    m->PrefsAssigning = 1;  // the preferences put their value into the box
    m->RecentCheckbox->setChecked(true);
    EXPECT_TRUE(cltest::Posts().empty());
    EXPECT_EQ(Prefs().recent_friends_only, 0);
    m->PrefsAssigning = 0;
    m->RecentCheckbox->click();
    EXPECT_EQ(Prefs().recent_friends_only, 0);
    ASSERT_EQ(cltest::Posts().size(), 1u);
    m->RecentCheckbox->click();
    EXPECT_EQ(Prefs().recent_friends_only, 1);
    EXPECT_EQ(cltest::Posts().size(), 2u);

    // The right button shows the interval choices and leaves the box as it is.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(m->RecentCheckbox, &press);
    EXPECT_TRUE(m->RecentCheckbox->isChecked());
    EXPECT_EQ(cltest::Posts().size(), 2u);
    EXPECT_FALSE(SharedPopupMenu()->actions().isEmpty()) << "the interval choices";
    SharedPopupMenu()->hide();
}

}  // namespace
