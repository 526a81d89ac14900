// The main window's texts and the Messages tab's selectors on a real main
// window, offscreen: the folder views and the saved index, search and Show
// All / Top, the header's sorting clicks and options, and the captions in
// the user's language with the features' column titles.
#include "../recorded.h"
#include "../core/message_records.h"
#include "app.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/login_state.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/saved_users.h"
#include "core/main_calls.h"
#include "forms/linkview.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/fonts.h"
#include "testsupport.h"
#include "ui/main/GroupsTab.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainPrefs.h"
#include "ui/main/UGroupsTab.h"
#include "../reset.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

class MainCaptions : public testing::Test {
protected:
    TMain_MenuForm* m = nullptr;
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        MessagesClear();
        cltest::Posts().clear();
        TMain_Menu::message_sort_mode = 0;
        m = Main_Menu();
        m->resize(760, 600);
        m->Tabs->setCurrentWidget(m->MessagesTab);
    }
    void TearDown() override {
        lang_set_data("");
        FreeMain_Menu();
        MessagesClear();
        cltest::Posts().clear();
        TMain_Menu::LoginItemsState() = TMain_Menu::login_items_state{};
        Prefs().SetDefaults();
        PreferencesFonts() = {};  // the block's, which the main window took
        cltest::ResetClient();
    }
    std::vector<std::string> Views() {
        std::vector<std::string> out;
        for (int i = 0; i < m->MessageListType->count(); i++) out.push_back(StdStr(m->MessageListType->itemText(i)));
        return out;
    }
    void Folders(std::vector<FolderType> folders) {
        TMain_Menu::LoginItemsState().folders = std::move(folders);
        TMain_Menu::LoginItemsState().folders_received = true;
    }
    void ClickSection(int section) {
        const QRect r = m->MessageHeaderWidths->SectionRect(section);
        QTest::mouseClick(m->MessageHeaderWidths, Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    }
    int Rows() { return m->message_list->count(); }
};

TEST_F(MainCaptions, FolderViewsAndTheSavedIndexAppliedOncePerLogin) {
    // No folders: exactly the twelve views, no separator.
    m->DoChooseFolderCaptions();
    ASSERT_EQ(m->MessageListType->count(), 12);
    EXPECT_EQ(Views().back(), "All & Trash");
    EXPECT_EQ(m->MessageListType->currentIndex(), 3) << "before the folder names, the line it was on";

    // Two folders make fourteen lines; a saved index of 20 selects the last, 13.
    Folders({{"Home", 2}, {"Work", 1}});
    m->LocalPrefs.message_list_type = 20;
    m->DoChooseFolderCaptions();
    ASSERT_EQ(m->MessageListType->count(), 15);
    EXPECT_EQ(Views()[12], "-");
    EXPECT_EQ(Views()[13], "Home");
    EXPECT_EQ(m->MessageListType->currentIndex(), 14);
    Folders({{"Home", 2}});
    m->folder_index_applied = false;
    m->DoChooseFolderCaptions();
    ASSERT_EQ(m->MessageListType->count(), 14);
    EXPECT_EQ(m->MessageListType->currentIndex(), 13) << "20 with fourteen lines gives 13";

    // Applied once: a later refill keeps the user's choice.
    m->MessageListType->setCurrentIndex(5);
    m->LocalPrefs.message_list_type = 9;
    m->DoChooseFolderCaptions();
    EXPECT_EQ(m->MessageListType->currentIndex(), 5);
    // A saved index below 0 selects line 0 at the next login.
    m->ClearAll();
    Folders({{"Home", 2}});
    m->LocalPrefs.message_list_type = -3;
    m->DoChooseFolderCaptions();
    EXPECT_EQ(m->MessageListType->currentIndex(), 0);

    // A language change keeps the view and translates only the fixed names.
    m->MessageListType->setCurrentIndex(13);
    lang_set_data("xlt Unread:Ungelesen\r\nxlt Home:Heim\r\n");
    m->DoLang(false);
    EXPECT_EQ(m->MessageListType->currentIndex(), 13);
    EXPECT_EQ(Views()[1], "Ungelesen");
    EXPECT_EQ(Views()[13], "Home");
    // The saved index goes back with the window's values.
    TMain_Menu::SaveMainMenuPrefs();
    EXPECT_EQ(m->LocalPrefs.message_list_type, 13);
}

TEST_F(MainCaptions, SavedColumnWidthsComeBackOnlyWhenTheyMakeSense) {
    struct Case {
        const char* name;
        int date, from;
        bool applied;
    } const cases[] = {
        {"both fit", 200, 250, true},
        {"499 together", 249, 250, true},
        {"500 together", 250, 250, false},
        {"no date width", 0, 120, false},
        {"a negative date width", -5, 120, false},
    };
    for (const Case& c : cases) {
        m->MessageHeaderWidths->Sections[0].width = 160;
        m->MessageHeaderWidths->Sections[1].width = 100;
        local_prefs block = m->LocalPrefs;
        block.message_header1 = c.date;
        block.message_header2 = c.from;
        TMain_Menu::AssignPrefs(block);
        EXPECT_EQ(m->MessageHeaderWidths->Sections[0].width, c.applied ? c.date : 160) << c.name;
        EXPECT_EQ(m->MessageHeaderWidths->Sections[1].width, c.applied ? c.from : 100) << c.name;
    }
    // Both widths go back with the window's values.
    m->MessageHeaderWidths->Sections[0].width = 170;
    m->MessageHeaderWidths->Sections[1].width = 90;
    TMain_Menu::SaveMainMenuPrefs();
    EXPECT_EQ(m->LocalPrefs.message_header1, 170);
    EXPECT_EQ(m->LocalPrefs.message_header2, 90);
}

TEST_F(MainCaptions, SearchThenShowAllThenTop) {
    for (int mid = 1; mid <= 30; mid++) {
        message msg = cltest::message_record(mid, 0, true);
        msg.body = "m" + std::to_string(mid);
        MessagesAdd(msg);
    }
    m->MessageListType->setCurrentIndex(9);
    ASSERT_EQ(Rows(), 30);
    EXPECT_EQ(StdStr(m->AllButton->text()), "Top") << "All, All Users and no search";

    // Return in the box searches and is swallowed.
    QTest::keyClicks(m->search_for, "m17");
    QTest::keyClick(m->search_for, Qt::Key_Return);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(StdStr(m->search_for->text()), "m17");
    EXPECT_EQ(StdStr(m->AllButton->text()), "Show All");

    // The first press lists everything and turns the button into "Top".
    QTest::mouseClick(m->AllButton, Qt::LeftButton);
    EXPECT_EQ(Rows(), 30);
    EXPECT_TRUE(m->search_for->text().isEmpty());
    EXPECT_EQ(m->MessageListType->currentIndex(), 9);
    EXPECT_EQ(m->MessageListFrom->currentIndex(), 0);
    EXPECT_EQ(StdStr(m->AllButton->text()), "Top");

    // The second goes to the top: the first row alone is selected and shown.
    m->message_list->item(20)->setSelected(true);
    m->message_list->setCurrentRow(20);
    QTest::mouseClick(m->AllButton, Qt::LeftButton);
    EXPECT_EQ(Rows(), 30);
    EXPECT_EQ(m->message_list->currentRow(), 0);
    ASSERT_EQ(m->message_list->selectedItems().size(), 1);
    EXPECT_TRUE(m->message_list->item(0)->isSelected());
    EXPECT_EQ(m->message_data->StoredText, "m1") << "oldest first in date order";
    EXPECT_EQ(StdStr(m->AllButton->text()), "Top");

    // Another view is not everything; the search button searches too.
    m->MessageListType->setCurrentIndex(3);
    EXPECT_EQ(StdStr(m->AllButton->text()), "Show All");
    m->MessageListType->setCurrentIndex(9);
    m->search_for->setText("m2");
    QTest::mouseClick(m->SearchButton, Qt::LeftButton);
    EXPECT_EQ(Rows(), 11);  // m2, m20 .. m29
    EXPECT_EQ(StdStr(m->AllButton->text()), "Show All");
    // Going to the top on an empty list does nothing harmful.
    MessagesClear();
    m->AllButtonClick();
    m->TopButtonClick();
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(m->TopButton->isHidden());
}

TEST_F(MainCaptions, HeaderClicksSortAndTheirOptionsSwitchThemOff) {
    for (int mid : {1, 2, 3}) {
        message msg = cltest::message_record(mid, 0, true, std::string(1, static_cast<char>('a' + 3 - mid)));
        MessagesAdd(msg);
    }
    m->MessageListType->setCurrentIndex(9);
    struct Step {
        int section, mode;
        bool recent_first;
        size_t posts;
    } const steps[] = {
        {1, 1, false, 0}, {1, 2, false, 0}, {1, 1, false, 0},  // From/To up, down, up
        {0, 0, false, 0},                                       // back to date order, no flip
        {0, 0, true, 1},                                        // a second click flips and saves
        {2, 3, true, 1}, {2, 4, true, 1}, {0, 0, true, 1},
    };
    for (const Step& s : steps) {
        ClickSection(s.section);
        EXPECT_EQ(TMain_Menu::message_sort_mode, s.mode) << "section " << s.section;
        EXPECT_EQ(Prefs().recent_first != 0, s.recent_first) << "section " << s.section;
        EXPECT_EQ(cltest::Posts().size(), s.posts) << "section " << s.section;
    }
    ClickSection(1);
    ASSERT_EQ(Rows(), 3);
    const auto first_from = [] { return messages[TMain_Menu::MessageListState().message_rows[0]]->from.display; };
    EXPECT_EQ(first_from(), "a") << "From/To ascending";
    ClickSection(1);
    EXPECT_EQ(first_from(), "c") << "descending";
    ClickSection(1);

    // The right button's menu: the two options as they stand, untranslated.
    lang_set_data("xlt Allow sorting on left click:Sortieren\r\n");
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = true;  // the toggle acts for a logged-in user
    QTest::mouseClick(m->MessageHeaderWidths, Qt::RightButton, {}, QPoint(30, 8));
    std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->Caption(), "Allow sorting on left click");
    EXPECT_EQ(items[1]->Caption(), "Invert sorting arrow images");
    EXPECT_TRUE(items[0]->isChecked());
    items[0]->trigger();
    SharedPopupMenu()->hide();
    EXPECT_FALSE(Prefs().allow_im_sorting);
    // Sorting off: clicks change nothing, the menu still works.
    ClickSection(2);
    ClickSection(0);
    EXPECT_EQ(TMain_Menu::message_sort_mode, 1);
    QTest::mouseClick(m->MessageHeaderWidths, Qt::RightButton, {}, QPoint(30, 8));
    items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 2u);
    items[1]->trigger();
    SharedPopupMenu()->hide();
    EXPECT_TRUE(Prefs().invert_sorting_arrows);

    // The user selector's option flips its preference.
    PopupClear();
    QTest::mouseClick(m->MessageListFrom, Qt::RightButton, {}, QPoint(5, 5));
    items = MenuItems(SharedPopupMenu());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Caption(), "Only show friends and subscribed groups if more than 20 users listed");
    const bool was = Prefs().friends_only_in_message_user_list;
    items[0]->trigger();
    SharedPopupMenu()->hide();
    EXPECT_NE(Prefs().friends_only_in_message_user_list != 0, was);
    cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = false;
}

// The English texts and what DoLang makes of them under a translation that
// puts "<" and ">" around each.
TEST_F(MainCaptions, EveryCaptionPassesThroughTheLanguage) {
    struct Text {
        std::string english;
        std::function<QString()> shown;
    };
    auto tab = [this](QWidget* page) { return [this, page] { return m->Tabs->tabText(m->Tabs->indexOf(page)); }; };
    auto text = [](QAbstractButton* b) { return [b] { return b->text(); }; };
    auto label = [](QLabel* l) { return [l] { return l->text(); }; };
    auto title = [](QGroupBox* g) { return [g] { return g->title(); }; };
    auto hint = [](QWidget* w) { return [w] { return w->toolTip(); }; };
    auto column = [](IHeaderControl* h, size_t i) { return [h, i] { return QStr(h->Sections[i].text); }; };
    auto menu = [](QMenu* mu) { return [mu] { return mu->title(); }; };
    auto action = [this](const char* name) {
        return [this, name] {
            QAction* a = m->MainMenu1->findChild<QAction*>(name);
            return a ? a->text() : QString("(none)");
        };
    };
    IHeaderControl* groups = m->groups_view->GroupHeaderControl;
    IHeaderControl* ugroups = m->ugroups_view->UGroupHeaderControl;
    const std::vector<Text> texts = {
        {"Friends", tab(m->FriendsTab)},
        {"Online Friends", title(m->OnlinePanel)},
        {"Tell me when friends come online", text(m->online_tellme)},
        {"Offline Friends", title(m->OfflinePanel)},
        {"Tell me when friends go offline", text(m->offline_tellme)},
        {"Find &User", text(m->FindUserButton)},
        {"New Message", text(m->NewMessageButton)},
        {"Add Friend >>", text(m->AddFriendButton)},
        {"Hot Keys >>", text(m->HotKeysButton)},
        {"Quick Message Window", text(m->FloatingWindowButton)},
        {"Recently contacted only", text(m->RecentCheckbox)},
        {"Groups", tab(m->GroupsTab)},
        {"Find a particular group name", hint(m->FindGroupButton)},
        {"Find Group", text(m->FindGroupButton)},
        {"Create Discussion", text(m->CreateDiscussionButton)},
        {"Description", column(groups, 2)},
        {"Last Message Time", column(groups, 6)},
        {"Refresh Group &List", text(m->RefreshGroupLisIButton)},
        {"Search all discussion groups for particular words", hint(m->SearchGroupsButton)},
        {"Search Discussion Groups", text(m->SearchGroupsButton)},
        {"Create Chat Room", text(m->CreateChatRoomButton)},
        {"List Messages ", title(m->MessageListGroup)},
        {"Quota Used:", label(m->QuotaUsed)},
        {"Download Old Messages >>", text(m->DownloadOld)},
        {"Search:", label(m->SearchLabel)},
        {"Search", text(m->SearchButton)},
        {"Show All", text(m->AllButton)},
        {"Top", text(m->TopButton)},
        {"Delete >>", text(m->DeleteButton)},
        {"Date", column(m->MessageHeaderWidths, 0)},
        {"From/To", column(m->MessageHeaderWidths, 1)},
        {"Message", column(m->MessageHeaderWidths, 2)},
        {"User Groups", tab(m->UserGroupsTab)},
        {"Find A User Group", text(m->FindUGroupButton)},
        {"Create A User Group", text(m->CreateUGroupButton)},
        {"Receive", column(ugroups, 0)},
        {"Type", column(ugroups, 3)},
        {"Refresh User Group &List", text(m->RefreshUGroupButton)},
        {"Loading Image ...", label(m->ImageText)},
        {"&File", menu(m->File1)},
        {"&Edit", menu(m->Edit1)},
        {"&Search", menu(m->Search)},
        {"&Create", menu(m->CreateMenu)},
        {"Mess&age", menu(m->MessagesMenu)},
        {"&View", menu(m->ViewMenu)},
        {"&Windows", menu(m->Windows1)},
        {"&Help", menu(m->Help1)},
        {"Search Instant &Messages", action("SearchInstantMessagesMenu")},
        {"Find Group...", action("FindGroupMenu")},
        {"&Send New Message...", action("SendNewMessageMenu")},
        {"Sa&ve Currently Listed Messages...", action("SaveAllMessages1")},
        {"&Empty Trash", action("EmptyTrash1")},
        {"&Clear messages and download from server again", action("DownloadAgain")},
        {"Delete all message attachments from server", action("Deleteallmessageattachmentsfromserver1")},
        {"Messages", action("MessagesMenu2")},
        {"Who is Online?", action("WhoisOnlineMenu")},
    };
    // Every feature in use, so that no column title is emptied.
    Prefs().use_chat_rooms = Prefs().use_discussions = Prefs().use_instant_messages = true;
    Controller().ser.pref_14 = 1;
    // A colon inside a phrase is written as "\\c".
    auto escaped = [](std::string t) {
        for (size_t at = t.find(':'); at != std::string::npos; at = t.find(':', at)) t.replace(at, 1, "\\c");
        return t;
    };
    std::string table;
    for (const Text& t : texts) table += "xlt " + escaped(t.english) + ":<" + escaped(t.english) + ">\r\n";
    table += "xlt &Reconnect to %s Server:<%s>\r\nxlt &Messages (%d of %d):<%d / %d>\r\n";
    lang_set_data(table);
    m->DoLang(false);
    EXPECT_EQ(StdStr(m->Tabs->tabText(m->Tabs->indexOf(m->MessagesTab))), "<0 / 0>") << "with the counters";
    for (const Text& t : texts) EXPECT_EQ(StdStr(t.shown()), "<" + t.english + ">");
    EXPECT_EQ(StdStr(m->ReconnecIButton->text()), "<Kestrum>") << "a format filled with the program's name";
    EXPECT_EQ(StdStr(m->AllButton->text()), "<Show All>") << "not everything listed";
    lang_set_data("");
    m->DoLang(false);
    for (const Text& t : texts) EXPECT_EQ(StdStr(t.shown()), t.english);
}

TEST_F(MainCaptions, ColumnTitlesOfFeaturesNotInUseAreEmpty) {
    struct Case {
        const char* name;
        bool chat, disc, im, email;
        std::vector<int> empty;
        bool hints;
    } const cases[] = {
        {"discussions off, chat rooms on", true, false, true, true, {0, 1, 3, 4, 7}, false},
        {"both on, instant messages off", true, true, false, true, {1}, false},
        {"discussions on, e-mail refused", true, true, true, false, {0}, false},
        {"everything on", true, true, true, true, {}, true},
        {"chat rooms off", false, true, true, true, {5, 7}, true},
    };
    IHeaderControl* header = m->groups_view->GroupHeaderControl;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs().use_chat_rooms = c.chat;
        Prefs().use_discussions = c.disc;
        Prefs().use_instant_messages = c.im;
        Controller().ser.pref_14 = c.email ? 1 : 0;
        m->DoLang(false);
        for (int i = 0; i < 8; i++) {
            const bool empty = std::find(c.empty.begin(), c.empty.end(), i) != c.empty.end();
            EXPECT_EQ(header->Sections[static_cast<size_t>(i)].text.empty(), empty) << "column " << i;
        }
        EXPECT_EQ(header->toolTip().isEmpty(), !c.hints);
        EXPECT_EQ(header->property("ShowHint").toBool(), c.hints);
    }
}

TEST_F(MainCaptions, LayoutFollowsTheCaptionsAndTheSwitches) {
    Prefs().use_chat_rooms = Prefs().use_discussions = Prefs().use_instant_messages = true;
    // Locked groups hide the find-group button and menu entry.
    Controller().groups_locked = true;
    m->DoLang(false);
    EXPECT_TRUE(m->FindGroupButton->isHidden());
    EXPECT_FALSE(m->MainMenu1->findChild<QAction*>("FindGroupMenu")->isVisible());
    Controller().groups_locked = false;
    Prefs().only_show_simple = true;
    m->DoLang(false);
    EXPECT_FALSE(m->FindGroupButton->isHidden());
    EXPECT_TRUE(m->RefreshGroupLisIButton->isHidden());
    EXPECT_TRUE(m->RefreshUGroupButton->isHidden());

    // A longer translation widens its button; the row stays 5 pixels apart.
    const int before = m->AddFriendButton->width();
    lang_set_data("xlt Add Friend >>:Einen neuen Freund hinzufuegen >>\r\n");
    m->DoLang(false);
    EXPECT_GT(m->AddFriendButton->width(), before);
    for (auto [a, b] : {std::pair{m->FindUserButton, m->NewMessageButton}, {m->NewMessageButton, m->AddFriendButton},
                        {m->AddFriendButton, m->HotKeysButton}, {m->HotKeysButton, m->FloatingWindowButton}})
        EXPECT_EQ(b->x(), a->x() + a->width() + 5) << StdStr(b->objectName());
    EXPECT_EQ(m->SearchLabel->x(), m->AllButton->x() + m->AllButton->width() + 5) << "the hidden Top takes no room";
    EXPECT_EQ(m->search_for->x(), m->SearchLabel->x() + m->SearchLabel->width() + 5);
    EXPECT_EQ(m->MessageListFrom->x(), m->MessageListType->x() + m->MessageListType->width() + 5);
    EXPECT_EQ(m->DownloadOld->x(), m->MessageListFrom->x() + m->MessageListFrom->width() + 5);
    // The reconnect button keeps its right edge when its caption grows.
    const int right = m->ReconnecIButton->x() + m->ReconnecIButton->width();
    lang_set_data("xlt &Reconnect to %s Server:&Reconnect to the %s Server, it is gone\r\n");
    m->DoLang(false);
    EXPECT_EQ(m->ReconnecIButton->x() + m->ReconnecIButton->width(), right);
    EXPECT_EQ(StdStr(m->ReconnecIButton->text()), "&Reconnect to the Kestrum Server, it is gone");
}

// A search row wider than the tab: the box gives up what "Delete >>" needs
// to show whole, and takes its width again once there is room.
TEST_F(MainCaptions, TheSearchBoxNarrowsForTheRowsButtonsInANarrowTab) {
    m->show();
    m->DoLang(false);
    QApplication::processEvents();
    const int box = m->search_for->width();
    const int row_right = m->DeleteButton->geometry().right() + 1;
    // Narrower than the row by 40 pixels.
    m->resize(m->width() - (m->SearchPanel->width() - row_right) - 40, m->height());
    QApplication::processEvents();
    EXPECT_LE(m->DeleteButton->geometry().right() + 1, m->SearchPanel->width());
    EXPECT_LT(m->search_for->width(), box);
    EXPECT_GE(m->DeleteButton->width(), m->DeleteButton->fontMetrics().horizontalAdvance(m->DeleteButton->text()));
    EXPECT_EQ(m->DeleteButton->x(), m->SearchButton->x() + m->SearchButton->width() + 5);
    m->resize(m->width() + 200, m->height());
    QApplication::processEvents();
    EXPECT_EQ(m->search_for->width(), box);
}

TEST_F(MainCaptions, TheSplitterSizesThePreviewPaneKeepingNinetyOnEachSide) {
    m->show();
    const int list = m->message_list->height();
    ASSERT_GT(list, 200);
    EXPECT_EQ(m->MessagesSplitter->y(), m->message_list->y() + list);
    // Dragged up by 30 through the mouse: the list loses 30, the pane gains them.
    const QPoint at = m->MessagesSplitter->rect().center();
    QTest::mousePress(m->MessagesSplitter, Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() - 30),
                     m->MessagesSplitter->mapToGlobal(QPointF(at.x(), at.y() - 30)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(m->MessagesSplitter, &move);
    QTest::mouseRelease(m->MessagesSplitter, Qt::LeftButton, {}, QPoint(at.x(), at.y() - 30));
    EXPECT_EQ(m->message_list->height(), list - 30);
    EXPECT_EQ(m->MessageHeaders->y(), m->MessagesSplitter->y() + 4);
    // Far up or far down: each side keeps 90.
    m->MessagesSplitterDrag(-5000);
    EXPECT_EQ(m->message_list->height(), 90);
    m->MessagesSplitterDrag(5000);
    EXPECT_EQ(m->MessagesTab->height() - 4 - m->MessagesSplitter->y() - 4, 90) << "the pane below the bar";
}

// The preview pane's height: a new account's defaults take it from the
// pane as laid out (none before the tab was: the layout's share), the saved
// height is applied at login (held to leave 90 for the list), and the
// window's height is saved.
TEST_F(MainCaptions, ThePreviewPaneHeightIsGivenToANewAccountAppliedAndSaved) {
    const auto laid_out = [this] { return m->MessagesTab->height() - 4 - m->MessagesSplitter->y() - 4; };
    const bool whole_window = QGuiApplication::primaryScreen()->availableGeometry().height() >= 600;
    m->show();
    ASSERT_GT(laid_out(), 90);
    if (whole_window) {
        EXPECT_EQ(UserDefaults().prefs.message_from_height, laid_out()) << "the layout's share";
    }
    local_prefs block = m->LocalPrefs;
    block.main_window = {760, 600, 0, 0, 0};
    block.message_from_height = 150;
    TMain_Menu::AssignPrefs(block);
    ASSERT_EQ(m->height(), 600);
    EXPECT_EQ(laid_out(), 150);
    EXPECT_EQ(m->MessageHeaders->y(), m->MessagesSplitter->y() + 4);
    if (whole_window) {
        EXPECT_EQ(UserDefaults().prefs.message_from_height, 150) << "the window as it is now";
    }
    m->MessagesSplitterDrag(-30);
    TMain_Menu::SaveMainMenuPrefs();
    EXPECT_EQ(m->LocalPrefs.message_from_height, 180);
    // Taller than the tab has room for: the list keeps 90.
    block.message_from_height = 5000;
    TMain_Menu::AssignPrefs(block);
    EXPECT_EQ(m->message_list->height(), 90);
    // None saved (0): the pane stays as it is.
    block.message_from_height = 0;
    TMain_Menu::AssignPrefs(block);
    EXPECT_EQ(m->message_list->height(), 90);
}

TEST_F(MainCaptions, MenuTitlesKeepTheirRoomWhenMenusAreDrawnByTheClient) {
    TLogin::self().LoggedIn = true;
    Prefs().custom_drawn_menus = 1;
    m->show();
    m->DoLang(false);
    for (QAction* a : m->MainMenu1->actions()) {
        if (!a->isVisible()) continue;
        QString shown = a->text();
        shown.remove('&');
        EXPECT_GT(m->MainMenu1->actionGeometry(a).width(), m->MainMenu1->fontMetrics().horizontalAdvance(shown))
            << StdStr(shown);
    }
    TLogin::self().LoggedIn = false;
}

TEST_F(MainCaptions, TheTitleNamesTheUserAndALostConnection) {
    OwnUser().display = "Bob";
    m->GetCaptions(false);
    EXPECT_EQ(StdStr(m->windowTitle()), "Kestrum - Bob (Not Connected)");
    OwnUser().display.clear();
    OwnUser().user_name = "bob";
    m->MessageListFrom->setItemText(0, "x");
    m->GetCaptions(false);
    EXPECT_EQ(StdStr(m->windowTitle()), "Kestrum - bob (Not Connected)") << "the user name without a display name";
    EXPECT_EQ(StdStr(m->MessageListFrom->itemText(0)), "All Users");
}

// Last: the development mode cannot be switched back without a reset.
TEST_F(MainCaptions, WithoutTranslationsACallChangesNothing) {
    m->AllButton->setText("x");
    m->FindUserButton->setText("y");
    lang_set_adding();
    m->DoLang(false);
    EXPECT_EQ(StdStr(m->AllButton->text()), "x");
    EXPECT_EQ(StdStr(m->FindUserButton->text()), "y");
    LangReset();
    ASSERT_EQ(lang_init(), 1);
}

}  // namespace
