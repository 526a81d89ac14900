// The main window's frame: its tabs and menus, its sizes, the logout
// clean-up and the login items it shows.
#include "../core/gif_writer.h"
#include "app.h"
#include "lang_env.h"
#include "core/advert.h"
#include "core/colors.h"
#include "testsupport.h"
#include "core/controller.h"
#include "core/friend_changes.h"
#include "core/lang.h"
#include "core/login_items.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/times.h"
#include "forms/fonts.h"
#include "core/fonts.h"
#include "forms/qtext.h"
#include "net/capabilities.h"
#include "net/connection_state.h"
#include "net/cons_calls.h"
#include "ui/main/MivraMainMenu.h"
#include "forms/layout.h"
#include "ui/main/UGroupsTab.h"
#include "ui/main/GroupsTab.h"
#include "../reset.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

class MainMenu : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
    }
    void TearDown() override {
        FreeMain_Menu();
        cltest::ResetClient();
    }
    static QStringList titles(const QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    }
};

TEST_F(MainMenu, FourTabsFriendsInFrontAndTheMenuBar) {
    TMain_MenuForm* m = Main_Menu();
    ASSERT_EQ(m->Tabs->count(), 4);
    QStringList tabs;
    for (int i = 0; i < 4; i++) tabs << m->Tabs->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Friends", "Groups", "&Messages", "User Groups"}));
    EXPECT_EQ(m->Tabs->ActivePage(), m->FriendsTab);
    EXPECT_EQ(m->OnlinePanel->title(), "Online Friends");
    EXPECT_EQ(m->OfflinePanel->title(), "Offline Friends");
    QStringList menus;
    for (QAction* a : m->MainMenu1->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Search", "&Create", "Mess&age", "&View", "&Windows", "&Help"}));
    QKeySequence logout;
    for (QAction* a : m->File1->actions())
        if (a->text() == "&Logout") logout = a->shortcut();
    EXPECT_EQ(logout, QKeySequence(Qt::CTRL | Qt::Key_L));
    // The View menu's entries bring their tab to the front, and the window's
    // help follows the tab in front.
    EXPECT_EQ(m->HelpContext, 1700);
    const std::pair<const char*, int> views[] = {
        {"UserGroupsMenu", 3000}, {"MessagesMenu2", 1900}, {"GroupListMenu", 2000}, {"FriendsListMenu", 1700}};
    for (const auto& [name, context] : views) {
        for (QAction* a : m->ViewMenu->actions())
            if (a->objectName() == name) a->trigger();
        EXPECT_EQ(m->HelpContext, context) << name;
    }
    for (QAction* a : m->ViewMenu->actions())
        if (a->objectName() == "UserGroupsMenu") a->trigger();
    EXPECT_EQ(m->Tabs->ActivePage(), m->UserGroupsTab);
}

TEST_F(MainMenu, ResizeRulesAndTheFriendBoxesHalfEach) {
    struct {
        int assigning, width, height;
        bool ok;
        int height_after;
    } cases[] = {
        {0, 160, 24, false, 24},  {0, 600, 120, true, 300}, {0, 600, 299, true, 300},
        {0, 600, 300, true, 300}, {0, 161, 24, true, 300},  {1, 160, 24, true, 24},
        {2, 600, 120, true, 120},
    };
    for (auto& c : cases) {
        int h = c.height;
        EXPECT_EQ(TMain_MenuForm::CanResize(c.assigning, c.width, h), c.ok) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.height_after) << c.width << "x" << c.height;
    }
    TMain_MenuForm* m = Main_Menu();
    m->FriendsPanel->resize(401, 200);
    m->ResizeFriends();
    EXPECT_EQ(m->OnlinePanel->width(), 200);
    EXPECT_EQ(m->OfflinePanel->x(), 200);
    EXPECT_EQ(m->OfflinePanel->width(), 201);
    // Sized while another tab shows, the boxes are refitted when their tab comes to the front.
    m->Tabs->SetActivePage(m->MessagesTab);
    m->FriendsPanel->resize(301, 200);
    m->Tabs->SetActivePage(m->FriendsTab);
    ASSERT_NE(m->FriendsPanel->width(), 401);
    EXPECT_EQ(m->OnlinePanel->width(), m->FriendsPanel->width() / 2);
    EXPECT_EQ(m->OfflinePanel->x() + m->OfflinePanel->width(), m->FriendsPanel->width());
}

// A plain form stands in for the chat-room window that the controller docks.
TEST_F(MainMenu, ADockedFormTakesAnEdgeAndTheTabsTheRest) {
    TMain_MenuForm* m = Main_Menu();
    m->resize(760, 500);
    m->show();
    ASSERT_TRUE(m->DockPages->Docking);
    EXPECT_TRUE(m->DockPages->CloseButton);
    EXPECT_FALSE(m->DockSplitter->isVisible());
    EXPECT_EQ(m->Tabs->geometry(), m->MainPanel->contentsRect());
    EXPECT_EQ(m->DockPages->geometry(), m->MainPanel->contentsRect());  // behind the tabs
    EXPECT_FALSE(m->DockPages->CloseBox->isVisible());  // which paint no cover beside their tabs
    const QSize window = m->size();
    TForm room;
    room.setWindowTitle("Chat room");
    m->DockPages->DockDrop(&room, m->DockPages->width() / 2, 5);
    EXPECT_EQ(Align(m->DockPages), alTop);
    EXPECT_EQ(m->DockPages->geometry(), QRect(0, 0, m->MainPanel->width(), 150));
    EXPECT_TRUE(m->DockSplitter->isVisible());
    EXPECT_EQ(m->DockSplitter->y(), 150);
    EXPECT_EQ(m->Tabs->y(), 150 + m->DockSplitter->height());
    EXPECT_EQ(m->Tabs->geometry().bottom(), m->MainPanel->contentsRect().bottom());
    EXPECT_EQ(m->size(), window);
    EXPECT_TRUE(m->DockPages->CloseBox->isVisible());
    // Closed from the tabs: the tabs fill the panel again.
    QTest::mouseClick(m->DockPages->CloseBox, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(m->DockPages->IsDocked(&room));
    QTRY_COMPARE_WITH_TIMEOUT(Align(m->DockPages), alClient, 2000);
    EXPECT_FALSE(m->DockSplitter->isVisible());
    EXPECT_EQ(m->Tabs->geometry(), m->MainPanel->contentsRect());
    m->hide();
}

TEST_F(MainMenu, ClearAllEmptiesTheListsAndOffersReconnect) {
    TMain_MenuForm* m = Main_Menu();
    m->online->addItem("x");
    m->offline->addItem("y");
    TMain_Menu::LoginItemsState().ads_in_main_window = false;
    TMain_Menu::SetConnected(false);
    m->ClearAll();
    EXPECT_EQ(m->online->count(), 0);
    EXPECT_EQ(m->offline->count(), 0);
    EXPECT_FALSE(m->Connected);
    EXPECT_TRUE(TMain_Menu::LoginItemsState().ads_in_main_window);
    const QString program = QString::fromUtf8(CProgramName());
    EXPECT_EQ(titles(m->File1), (QStringList{"Reconnect", "&Close Window", "&Minimize " + program, "&Logout",
                                             "E&xit " + program}));
    EXPECT_FALSE(m->ReconnecIButton->isHidden());
}

// A login's menu refresh offers broadcasting to those the server lets
// broadcast and to administrators only; the reply's hourglass is the
// application's override cursor while it is applied.
TEST_F(MainMenu, TheLoginsMenuRefreshOffersBroadcastingByRightAndTheHourglassFollows) {
    TMain_MenuForm* m = Main_Menu();
    const struct {
        bool broadcast, admin, offered;
    } rows[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& r : rows) {
        TMain::Capabilities().can_broadcast = r.broadcast;
        TMain::Capabilities().is_root = r.admin;
        TMain_Menu::DoMenuItems();
        EXPECT_EQ(m->BroadcastNewMessage1->isEnabled(), r.offered) << r.broadcast << r.admin;
    }
    TMain::Capabilities() = TMain::capability_values{};
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    TMain_Menu::BusyCursor(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    TMain_Menu::BusyCursor(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The Messages tab's selector, search and header rows at the forms' own
// font keep their designed places; at size 22 each control of a row is as
// high as its text needs and lies inside its row, and no row covers the
// next one or the list.
TEST_F(MainMenu, TheMessagesRowsFitTheirFontAtSize22) {
    const cltest::FormFontsOn fonts_on;
    TMain_MenuForm* m = Main_Menu();
    m->resize(900, 700);
    FontFixForm(m);  // the first form: the fonts' base
    for (int size : {0, 22}) {
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        m->DoLang(false);
        QWidget* group = m->MessageListGroup;
        QWidget* search = m->SearchPanel;
        if (size == 0) {
            EXPECT_EQ(group->geometry(), QRect(4, 0, group->width(), 44));
            EXPECT_EQ(search->geometry(), QRect(4, 45, search->width(), 27));
            EXPECT_EQ(m->message_list->y(), 90);
            EXPECT_EQ(m->AllButton->geometry().top(), 2);
            EXPECT_EQ(m->AllButton->height(), 23);
            continue;
        }
        ASSERT_GT(m->AllButton->fontMetrics().height(), 20) << "the size reached the controls";
        const struct {
            QWidget* control;
            int margin;  // above the font's line height
        } rows[] = {{m->MessageListType, 6}, {m->MessageListFrom, 6}, {m->DownloadOld, 6}, {m->QuotaUsed, 0},
                    {m->AllButton, 6},       {m->SearchButton, 6},    {m->DeleteButton, 6}, {m->search_for, 6},
                    {m->SearchLabel, 0}};
        for (const auto& r : rows) {
            const QWidget* c = r.control;
            const std::string name = StdStr(c->objectName());
            EXPECT_GE(c->height(), c->fontMetrics().height() + r.margin) << name;
            EXPECT_GE(c->y(), 0) << name;
            EXPECT_LE(c->y() + c->height(), c->parentWidget()->height()) << name;
        }
        // The selector row starts below the frame's title.
        EXPECT_GE(m->MessageListType->y(), group->fontMetrics().height()) ;
        EXPECT_GE(search->y(), group->y() + group->height());
        EXPECT_GE(m->MessageHeaderWidths->y(), search->y() + search->height());
        EXPECT_GE(m->message_list->y(), m->MessageHeaderWidths->y() + m->MessageHeaderWidths->height());
        // The friend lists' rows grow as much: 13 high for the forms' own
        // 14-pixel lines at the designed size, one less than the line here too.
        EXPECT_GE(m->online->ItemHeight, m->online->fontMetrics().height() - 1);
        EXPECT_GT(m->online->ItemHeight, 13);
    }
}

// The Friends, Groups and User Groups tabs at the forms' own font keep their
// designed places: the buttons 23 high at the top, below them the check box
// (30) or the column header (31) and the lists, rows 13 and 16 high. At size
// 22 each button is at least as wide as its caption and as high as its text
// needs, inside its tab and clear of the others (a row too wide goes on
// below), what follows starts under them, and every list's rows are at least
// the font's line height.
TEST_F(MainMenu, TheTabsButtonsAndListRowsFitTheirFontAtSize22) {
    const cltest::FormFontsOn fonts_on;
    const auto kept_chat = Prefs().use_chat_rooms;
    const auto kept_disc = Prefs().use_discussions;
    const auto kept_simple = Prefs().only_show_simple;
    Prefs().use_chat_rooms = Prefs().use_discussions = true;
    Prefs().only_show_simple = false;  // the refresh buttons shown
    TMain::Capabilities().create_chats = TMain::Capabilities().create_discussions = true;
    TMain_MenuForm* m = Main_Menu();
    m->show();
    FontFixForm(m);  // the first form: the fonts' base
    m->resize(760, 500);
    ui::GroupsTabView* g = m->groups_view;
    ui::UGroupsTabView* u = m->ugroups_view;
    const struct {
        QWidget* tab;
        std::vector<QWidget*> buttons;
        QWidget* below;  // the first control under the buttons
        int below_top;   // its designed top
        QWidget* text;   // what it shows its text with
        QWidget* lists;  // the lists' top control
        int lists_top;
        std::vector<IListBox*> rows;
        int row_height;
    } tabs[] = {
        {m->FriendsTab,
         {m->FindUserButton, m->NewMessageButton, m->AddFriendButton, m->HotKeysButton, m->FloatingWindowButton},
         m->RecentCheckbox, 30, m->RecentCheckbox, m->FriendsPanel, 50, {m->online, m->offline}, 13},
        {m->GroupsTab,
         {m->FindGroupButton, m->SearchGroupsButton, m->CreateDiscussionButton, m->CreateChatRoomButton,
          m->RefreshGroupLisIButton},
         g->GroupHeaderPanel, 31, g->GroupHeaderControl, g->group_list, 48, {g->group_list}, 16},
        {m->UserGroupsTab, {m->FindUGroupButton, m->CreateUGroupButton, m->RefreshUGroupButton},
         u->UGroupHeaderPanel, 31, u->UGroupHeaderControl, u->ugroup_list, 48, {u->ugroup_list}, 16},
    };
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        m->DoLang(false);
        for (const auto& t : tabs) {
            m->Tabs->setCurrentWidget(t.tab);
            QApplication::processEvents();
            SCOPED_TRACE(StdStr(t.tab->objectName()));
            if (size) {
                ASSERT_GT(t.buttons[0]->fontMetrics().height(), 20) << "the size reached the controls";
            }
            int bottom = 0;
            for (QWidget* b : t.buttons) {
                const std::string name = StdStr(b->objectName());
                ASSERT_TRUE(b->isVisible()) << name;
                const QString caption = QStr(RemoveAmpersand(StdStr(static_cast<IButton*>(b)->text())));
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(caption)) << name;
                EXPECT_GE(b->height(), b->fontMetrics().height() + 6) << name;
                EXPECT_TRUE(t.tab->rect().contains(b->geometry())) << name;
                for (QWidget* other : t.buttons) {
                    if (other != b) {
                        EXPECT_FALSE(b->geometry().intersects(other->geometry())) << name;
                    }
                }
                if (size == 0) {
                    EXPECT_EQ(b->y(), 4) << name;
                    EXPECT_EQ(b->height(), 23) << name;
                }
                bottom = std::max(bottom, b->y() + b->height());
            }
            if (size == 0) {
                EXPECT_EQ(t.below->y(), t.below_top);
                EXPECT_EQ(t.lists->y(), t.lists_top);
            }
            EXPECT_GT(t.below->y(), bottom);
            EXPECT_GE(t.below->height(), t.text->fontMetrics().height());
            EXPECT_EQ(t.text->height(), t.below->height());
            EXPECT_GE(t.lists->y(), t.below->y() + t.below->height());
            for (IListBox* list : t.rows) {
                const std::string name = StdStr(list->objectName());
                // The designed rows at the forms' own font, the whole line at a larger one.
                if (size == 0) {
                    EXPECT_EQ(list->ItemHeight, t.row_height) << name;
                } else {
                    EXPECT_GE(list->ItemHeight, list->fontMetrics().height()) << name;
                }
                // A row as the list lays it out.
                list->addItem(QStringLiteral("r"));
                QApplication::processEvents();
                EXPECT_EQ(list->visualItemRect(list->item(list->count() - 1)).height(), list->ItemHeight) << name;
                delete list->takeItem(list->count() - 1);
            }
        }
    }
    m->hide();
    TMain::Capabilities() = TMain::capability_values{};
    Prefs().use_chat_rooms = kept_chat;
    Prefs().use_discussions = kept_disc;
    Prefs().only_show_simple = kept_simple;
}

TEST_F(MainMenu, TheMessagesTabsRowsFollowTheirFont) {
    const cltest::FormFontsOn fonts_on;
    TMain_MenuForm* m = Main_Menu();
    m->show();
    FontFixForm(m);
    const struct {
        IListBox* list;
        int designed;
    } lists[] = {{m->message_list, 13}, {m->MessageHeaders, 16}};
    for (int size : {0, 22}) {
        SCOPED_TRACE(size);
        SetDefaultFontSize(size);
        FontChangeCheckNow();
        m->DoLang(false);
        QApplication::processEvents();
        for (const auto& l : lists) {
            const std::string name = StdStr(l.list->objectName());
            if (size == 0) {
                EXPECT_EQ(l.list->ItemHeight, l.designed) << name;
            } else {
                ASSERT_GT(l.list->fontMetrics().height(), 20) << "the size reached " << name;
                EXPECT_GE(l.list->ItemHeight, l.list->fontMetrics().height()) << name;
            }
        }
    }
    m->hide();
}

TEST_F(MainMenu, LoginItemsReachTheWindow) {
    TMain_MenuForm* m = Main_Menu();
    TMain_Menu::LoginItemsCheck("online_tellme", "true");
    EXPECT_TRUE(m->online_tellme->isChecked());
    EXPECT_FALSE(m->offline_tellme->isChecked());
    TMain_Menu::LoginItemsCheck("ser_data", "1:2:3:0:0:0:0:0:0:0:1");
    m->ShowLoginItems();
    EXPECT_TRUE(m->SearchGroupsButton->isEnabled());
    TMain_Menu::LoginItemsClear();
    EXPECT_FALSE(m->online_tellme->isChecked());
    EXPECT_FALSE(m->SearchGroupsButton->isEnabled()) << "the search switch is off until ser_data says";
}

TEST_F(MainMenu, FriendsFillTheListsAndAKeyInAListHoldsTheRebuild) {
    TMain_MenuForm* m = Main_Menu();
    std::int64_t now = 1000;
    SetClientClock([&] { return now; });
    user bob, ann;
    bob.hid = ann.hid = 1;
    bob.uid = 2;
    ann.uid = 1;
    bob.display = "Bob";
    ann.display = "ann";
    bob.state = 1;
    ann.state = 4;
    TMain_Menu::QuickAddFriend(bob);
    TMain_Menu::QuickAddFriend(ann);
    TMain_Menu::PutFriendsInListsNow();
    ASSERT_EQ(m->online->count(), 1);
    EXPECT_EQ(m->online->item(0)->text(), "ann") << "state 4 is online";
    ASSERT_EQ(m->offline->count(), 1);
    EXPECT_EQ(m->offline->item(0)->text(), "Bob");
    TMain_Menu::PutFriendsInListsCheck();  // the tick: the lists' top rows remembered
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(m->offline, &key);
    bob.state = 2;
    TMain_Menu::SetFriendState(bob, 1);
    EXPECT_EQ(m->offline->count(), 1) << "held while the user works in the list";
    now += 4;
    TMain_Menu::PutFriendsInListsCheck();
    EXPECT_EQ(m->offline->count(), 0);
    EXPECT_EQ(m->online->count(), 2);
    SetClientClock(nullptr);
}

TEST_F(MainMenu, CheckArrowMarksTheSortColumnOfTheMessageHeader) {
    TMain_MenuForm* m = Main_Menu();
    ASSERT_EQ(m->MessageHeaderWidths->Sections.size(), 3u);
    EXPECT_EQ(TMain_Menu::message_sort_mode, 0) << "a new window sorts by date";
    struct {
        int sort;
        bool recent_first;
        int arrows[3];
    } cases[] = {
        {0, true, {1, 0, 0}}, {0, false, {2, 0, 0}}, {1, false, {0, 2, 0}}, {2, false, {0, 1, 0}},
        {3, false, {0, 0, 2}}, {4, true, {0, 0, 1}}, {5, true, {0, 0, 0}}, {-1, false, {0, 0, 0}},
    };
    for (auto& c : cases) {
        // Every case starts from arrows on all three sections.
        for (int i = 0; i < 3; i++) m->MessageHeaderWidths->SetArrow(i, 1);
        TMain_Menu::message_sort_mode = c.sort;
        Prefs().recent_first = c.recent_first;
        m->CheckArrow();
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(m->MessageHeaderWidths->Arrows[i], c.arrows[i]) << "sort " << c.sort << " section " << i;
    }
    TMain_Menu::message_sort_mode = 0;
    Prefs().recent_first = false;
}

TEST_F(MainMenu, FeaturesInUseShowTheirTabsButtonsAndMenus) {
    TMain_MenuForm* m = Main_Menu();
    auto& f = Controller().ser.features;
    auto tab = [m](QWidget* page) { return m->Tabs->isTabVisible(m->Tabs->indexOf(page)); };
    auto action = [m](const char* name) {
        QAction* a = m->MainMenu1->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a && a->isVisible();
    };
    TMain::Capabilities().create_chats = TMain::Capabilities().create_discussions = true;
    struct {
        bool im, chat, disc, ugroups;
        bool friends_tab, groups_tab, messages_tab, ugroups_tab, chat_button, disc_button, group_list_menu;
    } cases[] = {
        {true, true, true, true, true, true, true, true, true, true, true},
        // Without any feature the Messages tab still shows.
        {false, false, false, false, false, false, true, false, false, false, false},
        {true, false, true, false, true, true, true, false, false, true, true},
        // User groups need instant messages too.
        {false, true, false, true, false, true, false, false, true, false, false},
    };
    for (auto& c : cases) {
        f.choice = false;  // the server's switches alone count
        f.im = c.im;
        f.chat = c.chat;
        f.disc = c.disc;
        f.ugroups = c.ugroups;
        m->CheckFeaturesVisible();
        const std::string at = std::to_string(c.im) + std::to_string(c.chat) + std::to_string(c.disc);
        EXPECT_EQ(tab(m->FriendsTab), c.friends_tab) << at;
        EXPECT_EQ(tab(m->GroupsTab), c.groups_tab) << at;
        EXPECT_EQ(tab(m->MessagesTab), c.messages_tab) << at;
        EXPECT_EQ(tab(m->UserGroupsTab), c.ugroups_tab) << at;
        EXPECT_EQ(!m->CreateChatRoomButton->isHidden(), c.chat_button) << at;
        EXPECT_EQ(action("CreateChatRoomMenu"), c.chat_button) << at;
        EXPECT_EQ(!m->CreateDiscussionButton->isHidden(), c.disc_button) << at;
        EXPECT_EQ(!m->SearchGroupsButton->isHidden(), c.disc) << at;
        EXPECT_EQ(action("GroupListMenu"), c.group_list_menu) << at;
        EXPECT_EQ(action("FindUserMenu"), c.im) << at;
        EXPECT_EQ(m->MessagesMenu->menuAction()->isVisible(), c.im) << at;
        EXPECT_EQ(m->CreateMenu->menuAction()->isVisible(), c.chat_button || c.disc_button) << at;
    }
    // The groups-fixed switch hides Find Group.
    f.im = f.chat = f.disc = true;
    Controller().groups_locked = true;
    m->CheckFeaturesVisible();
    EXPECT_FALSE(m->FindGroupMenu->isVisible());
    Controller().groups_locked = false;
    m->CheckFeaturesVisible();
    EXPECT_TRUE(m->FindGroupMenu->isVisible());
    TMain::Capabilities() = TMain::capability_values{};
}

TEST_F(MainMenu, AMenuOfHiddenEntriesAndSeparatorsIsHidden) {
    TMain_MenuForm* m = Main_Menu();
    for (QAction* a : m->ViewMenu->actions()) a->setVisible(a->isSeparator());
    TMain_MenuForm::MenuCheckVis(m->ViewMenu);
    EXPECT_FALSE(m->ViewMenu->menuAction()->isVisible());
    m->ViewMenu->actions().back()->setVisible(true);  // "Who is Online?"
    TMain_MenuForm::MenuCheckVis(m->ViewMenu);
    EXPECT_TRUE(m->ViewMenu->menuAction()->isVisible());
    // An entry captioned "-" counts as a separator.
    QMenu dash;
    dash.addAction("-");
    dash.menuAction()->setVisible(true);
    TMain_MenuForm::MenuCheckVis(&dash);
    EXPECT_FALSE(dash.menuAction()->isVisible());
}

}  // namespace

namespace {

// A one-colour GIF.
std::string gif(int w, int h) {
    cltest::GifWriter g(w, h);
    g.solid(0, 0, w, h, 1);
    return g.end();
}

}  // namespace

TEST_F(MainMenu, AdvertPictureShowsCentredAtTheAdvertsSizeAndABadOneSaysSo) {
    TMain_MenuForm* m = Main_Menu();
    m->resize(800, 600);
    m->show();  // the layout gives the panel its width
    // No strip at the top until an advert comes.
    EXPECT_EQ(m->AdPanel->height(), 0);
    EXPECT_EQ(m->AdSplitter->height(), 0);
    EXPECT_EQ(m->ImageText->text(), "Loading Image ...");
    // Downloads go to the main server's connection through the window's hook.
    std::string path;
    void* context = nullptr;
    TMain_Menu::AdvertHooks().get_data = [&](const std::string& p, TMain_Menu::AdReplyFn, void* c) {
        path = p;
        context = c;
    };
    for (auto [name, value] : {std::pair{"image_name", "/ads/b.gif"}, {"image_width", "468"},
                               {"image_height", "60"}, {"image_message", "Test banner"}, {"image_id", "1"}})
        TMain_Menu::CheckImageValues(name, value);
    TMain_Menu::AdItemsEnd();
    ASSERT_EQ(path, "/ads/b.gif");
    TMain_Menu::GotImage(context, "HTTP/1.1 200 OK\r\ncontent-type: image/gif\r\n", gif(468, 60));
    EXPECT_EQ(m->AdPanel->height(), 60);
    EXPECT_EQ(m->AdSplitter->height(), 3);
    EXPECT_TRUE(m->ImageText->isHidden());
    EXPECT_EQ(m->ad_image->geometry(), QRect(800 / 2 - 468 / 2, 0, 468, 60));
    EXPECT_EQ(m->ad_image->toolTip(), "Test banner");
    EXPECT_FALSE(m->ad_image->pixmap().isNull());
    // A narrower window keeps it in the middle (a wider one would pass the screen).
    m->resize(700, 600);
    EXPECT_EQ(m->ad_image->x(), 700 / 2 - 468 / 2);

    TMain_Menu::CheckImageValues("image_name", "/ads/c.gif");
    TMain_Menu::CheckImageValues("image_height", "60");
    TMain_Menu::AdItemsEnd();
    ASSERT_EQ(path, "/ads/c.gif");
    TMain_Menu::GotImage(context, "HTTP/1.1 200 OK\r\ncontent-type: text/html\r\n", "<html>");
    EXPECT_EQ(m->ImageText->text(), "Failed to Load Image");
    EXPECT_EQ(TMain_Menu::AdvertState().CurrentAd.image, "/ads/b.gif");  // the old picture stays
}
