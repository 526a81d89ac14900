// The Groups tab of the main window: rows in step with the subscriptions,
// the tab captions, the check-box hit tests, the pop-up and the keys.
#include "app.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/groups_tab.h"
#include "core/prefs.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "ui/groups/MivraCreateGroup.h"
#include "ui/groups/MivraGroupMembers.h"
#include "ui/main/GroupsTab.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <map>
#include "../core/group_records.h"
#include "../reset.h"

#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

using Strings = std::vector<std::string>;

// The count of new items travels as text: the default "0" leaves the tab captions plain, while a
// value such as "3" makes them mark news.
group G(bool chat, int gid, const std::string& title, const std::string& new_items = "0") {
    return cltest::group_record(chat, gid, title, new_items);
}

// Drives the real tab with mouse and key events but cuts it off at two points: what would be
// posted lands in posts, and the title of a group whose window would open lands in opened. Tests
// therefore check an action by its recorded text and by the rows that remain. The group list,
// preferences and controller are shared by the whole program, so they are reset both before and
// after each test.
class GroupsTabUi : public testing::Test {
protected:
    TMain_MenuForm* m = nullptr;
    ui::GroupsTabView* v = nullptr;
    Strings posts, opened;
    // TMain::GroupWindowOpener() returns a reference to one shared function; the one found there
    // is kept here so that TearDown can put it back.
    std::function<void(const group&, bool)> saved_opener;
    void SetUp() override {
        cltest::TestApp();
        cltest::ResetClient();
        PrefsReset();
        Controller().ser.pref_14 = 1;  // the server allows discussion e-mail
        m = Main_Menu();
        m->resize(700, 500);
        m->show();
        // The click tests take column edges from the header, so the page has to be showing, with
        // its events handled, before a test begins.
        m->Tabs->SetActivePage(m->GroupsTab);
        QApplication::processEvents();
        v = m->groups_view;
        ASSERT_NE(v, nullptr);
        TMain_Menu::GroupsTabHooks().post = [this](const std::string& a) { posts.push_back(a); };
        saved_opener = TMain::GroupWindowOpener();
        TMain::GroupWindowOpener() = [this](const group& g, bool) { opened.push_back(g.title); };
        TMain_Menu::GroupsTabHooks().sub_reload = nullptr;
    }
    void TearDown() override {
        // The recording opener captures this fixture, so it must be gone before the fixture is
        // destroyed.
        TMain::GroupWindowOpener() = saved_opener;
        TMain_Menu::ClearGroups();
        FreeMain_Menu();
        PrefsReset();
        cltest::ResetClient();
    }
    // Gives a viewport position in the vertical middle of the row, so a test picks the column
    // through x alone.
    QPoint RowPoint(int row, int x) const {
        const QRect r = v->group_list->visualItemRect(v->group_list->item(row));
        return QPoint(x, r.center().y());
    }
    // Finds the caption through the page itself, so the order of the tabs does not matter.
    QString Caption(QWidget* page) const { return m->Tabs->tabText(m->Tabs->indexOf(page)); }
};

TEST_F(GroupsTabUi, RowsFollowTheSubscriptionsAndTheCaptionsMarkNews) {
    // The first showing laid the header out: the check-box columns keep their sizes.
    EXPECT_TRUE(v->GroupHeader->IsInitDone());
    EXPECT_EQ(v->GroupHeader->header_types[0], 1);
    EXPECT_EQ(v->GroupHeader->header_types[1], 0);
    EXPECT_GE(v->GroupHeader->header_types[3], 10);
    EXPECT_GE(v->GroupHeader->GetColumnEnd(0), 37) << "fitted to its caption";
    TMain_Menu::AddGroup(G(false, 11, "beta"));
    TMain_Menu::AddGroup(G(true, 12, "Alpha"));
    EXPECT_EQ(v->group_list->count(), 2);
    EXPECT_EQ(Caption(m->GroupsTab), "Groups");
    EXPECT_EQ(m->GroupsTab->Tag, 0);
    TMain_Menu::AddGroup(G(false, 13, "alpha", "3"));
    EXPECT_EQ(v->group_list->count(), 3);
    // One group with new items is enough: the caption gains two blanks on either side and the tag
    // turns from 0 to -1.
    EXPECT_EQ(Caption(m->GroupsTab), "  Groups  ");
    EXPECT_EQ(m->GroupsTab->Tag, -1);
    // rfind with start 0 is a prefix test; the number after the bracket is left unchecked.
    EXPECT_EQ(Caption(m->MessagesTab).toStdString().rfind("&Messages (", 0), 0u);
    // The list paints every row without touching a stale one.
    v->group_list->viewport()->repaint();
    // The index is looked up by gid, so the test does not depend on where the list placed the row.
    // This was the only group with news, hence the plain caption afterwards.
    TMain_Menu::RemoveGroup(TMain_Menu::FindSubscribedGroupIndex(1, 13));
    EXPECT_EQ(v->group_list->count(), 2);
    EXPECT_EQ(Caption(m->GroupsTab), "Groups");
}

TEST_F(GroupsTabUi, TheEmailBoxTakesClicksUpToTwelve) {
    const int e0 = v->GroupHeader->GetColumnEnd(0);  // the right edge of the e-mail column
    // Each case is a click position and the flag it should turn on. In the first column 2 and 12
    // hit the box and 13 misses. In the second, counted from its left edge e0, 12 hits while 1 and
    // 13 miss, so that box has a margin on its left too.
    struct Case {
        int x;
        bool email, im;
    } const cases[] = {{12, true, false}, {13, false, false}, {2, true, false}, {e0 + 12, false, true},
                       {e0 + 13, false, false}, {e0 + 1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Every case gets a new group with both flags off and an empty record; otherwise a second
        // hit could switch off what an earlier case switched on.
        TMain_Menu::ClearGroups();
        posts.clear();
        TMain_Menu::AddGroup(G(false, 5, "Disc"));
        QTest::mouseClick(v->group_list->viewport(), Qt::LeftButton, {}, RowPoint(0, c.x));
        ASSERT_EQ(TMain_Menu::Groups().size(), 1u);
        EXPECT_EQ(TMain_Menu::Groups()[0].email_notify, c.email);
        EXPECT_EQ(TMain_Menu::Groups()[0].message_notify, c.im);
        // The condition groups as (email or im) ? 1 : 0: a hit is saved with exactly one post, and
        // a miss sends nothing.
        EXPECT_EQ(posts.size(), c.email || c.im ? 1u : 0u);
    }
}

TEST_F(GroupsTabUi, EnterOpensBackspaceAndDeleteRemove) {
    // The rest of the test relies on these three keeping their order as rows 0, 1 and 2.
    TMain_Menu::AddGroup(G(true, 1, "Tea Room"));
    TMain_Menu::AddGroup(G(false, 2, "Disc"));
    TMain_Menu::AddGroup(G(false, 3, "More"));
    v->group_list->setFocus();
    v->group_list->setCurrentRow(0);
    QTest::keyClick(v->group_list, Qt::Key_Return);
    EXPECT_EQ(opened, Strings{"Tea Room"});
    // A double click as the desktop sends it: a click, then the second press as a double click.
    QTest::mouseClick(v->group_list->viewport(), Qt::LeftButton, {}, RowPoint(1, 100));
    QTest::mouseDClick(v->group_list->viewport(), Qt::LeftButton, {}, RowPoint(1, 100));
    // Exactly one more title: the plain click that precedes the double click opens nothing by
    // itself.
    EXPECT_EQ(opened, (Strings{"Tea Room", "Disc"}));

    // Rows are removed from the bottom up, so the row numbers of those still to be used do not
    // shift.
    v->group_list->setCurrentRow(2);
    QTest::keyClick(v->group_list, Qt::Key_Delete);
    ASSERT_EQ(posts.size(), 1u);
    // The number in the post matches the row counted from zero, not the gid: "More" has gid 3 and
    // is posted as 2.
    EXPECT_NE(posts[0].find("c_delete_2=true"), std::string::npos);
    v->group_list->setCurrentRow(1);
    QTest::keyClick(v->group_list, Qt::Key_Backspace);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_NE(posts[1].find("c_delete_1=true"), std::string::npos);
    EXPECT_EQ(v->group_list->count(), 1);
    // With group finding off neither key removes anything.
    Controller().groups_locked = true;
    v->group_list->setCurrentRow(0);
    QTest::keyClick(v->group_list, Qt::Key_Delete);
    QTest::keyClick(v->group_list, Qt::Key_Backspace);
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_EQ(v->group_list->count(), 1);
}

TEST_F(GroupsTabUi, TheRightButtonOpensTheGroupsPopupOnlyOnARow) {
    TMain_Menu::AddGroup(G(false, 2, "Disc"));
    QTest::mouseClick(v->group_list->viewport(), Qt::RightButton, {}, RowPoint(0, 60));
    EXPECT_EQ(TMain_Menu::PopupGroupIndex(), 0);
    QStringList captions;
    for (MMenuItem* item : MenuItems(SharedPopupMenu())) captions << item->text();
    // This group carries no member or modify rights, so only these three entries appear, each
    // built from the group's title.
    EXPECT_EQ(captions, (QStringList{"Go to Disc", "Send message to Disc", "Remove subscription to Disc"}));
    // Hiding the menu keeps its entries, so one can still be triggered afterwards.
    SharedPopupMenu()->hide();
    // "Go to" opens it.
    MenuItems(SharedPopupMenu()).front()->trigger();
    EXPECT_EQ(opened, Strings{"Disc"});

    // Below the last row: no menu and no group.
    PopupClear();
    // Two pixels above the bottom edge is far below the single row. The menu was emptied first, so
    // finding it empty shows that this click added nothing.
    QTest::mouseClick(v->group_list->viewport(), Qt::RightButton, {}, QPoint(60, v->group_list->viewport()->height() - 2));
    EXPECT_EQ(TMain_Menu::PopupGroupIndex(), -1);
    EXPECT_TRUE(MenuItems(SharedPopupMenu()).empty());
}

// With the rights, the pop-up's "Members of" and "Modify" open the group's
// members editor and its settings editor.
TEST_F(GroupsTabUi, MembersAndModifyOpenTheGroupsEditors) {
    group tea = G(true, 3, "Tea");
    tea.can_modify_members = tea.can_modify_group = true;
    TMain_Menu::AddGroup(tea);
    QTest::mouseClick(v->group_list->viewport(), Qt::RightButton, {}, RowPoint(0, 60));
    std::map<QString, MMenuItem*> items;
    // Keyed by caption, so the test does not depend on the position of the entries.
    for (MMenuItem* item : MenuItems(SharedPopupMenu())) items[item->text()] = item;
    SharedPopupMenu()->hide();
    // Checked before use, because the map's [] would insert a null pointer for a missing caption
    // and the trigger would then go through it.
    ASSERT_TRUE(items.count("Members of Tea") && items.count("Modify Tea"));
    items["Members of Tea"]->trigger();
    const std::vector<TGroupMembers*> members = MembersWindows();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]->gid, 3);
    EXPECT_TRUE(members[0]->is_chat);
    items["Modify Tea"]->trigger();
    const std::vector<TCreateGroup*> editors = TMain::CreateGroupWindows();
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0]->gid, 3);
    // The vector is the test's own copy, so deleting the windows cannot disturb the loop even if
    // the windows are listed elsewhere.
    for (TCreateGroup* w : editors) delete w;
    FreeMembersWindows();
}

}  // namespace
