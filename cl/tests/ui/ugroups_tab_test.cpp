// The User Groups tab of the main window: the header's columns, the rows'
// Receive boxes as drawn, the box's clicks, the pop-up, double click and keys.
#include "app.h"
#include "core/groups_tab.h"
#include "core/prefs.h"
#include "core/ugroups_tab.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/UGroupsTab.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

using Strings = std::vector<std::string>;

ugroup U(int ugid, const std::string& name, int receive, int can_change, int can_send, int is_public) {
    ugroup g;
    g.hid = 1;
    g.ugid = ugid;
    g.name = name;
    g.receive = receive;
    g.can_change_receive = can_change;
    g.can_send = can_send;
    g.is_public = is_public;
    return g;
}

class UGroupsTabUi : public testing::Test {
protected:
    TMain_MenuForm* m = nullptr;
    ui::UGroupsTabView* v = nullptr;
    Strings posts, opened;
    void SetUp() override {
        cltest::TestApp();
        PrefsReset();
        m = Main_Menu();
        m->resize(700, 500);
        m->show();
        m->Tabs->SetActivePage(m->UserGroupsTab);
        QApplication::processEvents();
        v = m->ugroups_view;
        ASSERT_NE(v, nullptr);
        TMain_Menu::ugroups_tab_hooks& h = TMain_Menu::UGroupsTabHooks();
        h.post = [this](const std::string& a) { posts.push_back(a); };
        h.open_window = [this](const ugroup& g) { opened.push_back("window " + g.name); };
        h.open_details = [this](int, int, const std::string& name, int) { opened.push_back("details " + name); };
    }
    void TearDown() override {
        TMain_Menu::ListsDrawEnabled() = true;
        TMain_Menu::ClearUGroups();
        TMain_Menu::UGroupListSelection() = -1;
        FreeMain_Menu();
        PrefsReset();
    }
    QRect Row(int row) const { return v->ugroup_list->visualItemRect(v->ugroup_list->item(row)); }
    QPoint RowPoint(int row, int x) const { return QPoint(x, Row(row).center().y()); }
    // The fill of the row's Receive box, beside its tick.
    // The list as drawn, once its rows are laid out.
    QImage Shot() const {
        QApplication::processEvents();
        return v->ugroup_list->viewport()->grab().toImage();
    }
    QColor BoxFill(const QImage& shot, int row) const {
        const QRect r = Row(row);
        const int top = r.top() + r.height() / 2 - 5;
        return shot.pixelColor(2 + 8, top + 8);
    }
};

TEST_F(UGroupsTabUi, TheHeaderHasTheFourColumnsSizedOnFirstShowing) {
    QStringList captions;
    for (const THeaderControl::Section& s : v->UGroupHeaderControl->Sections) captions << QStr(s.text);
    EXPECT_EQ(captions, (QStringList{"Receive", "Name", "Can Send", "Type"}));
    EXPECT_TRUE(v->UGroupHeader->IsInitDone());
    EXPECT_EQ(v->UGroupHeader->header_types[0], 1);
    EXPECT_EQ(v->UGroupHeader->header_types[2], 1);
    EXPECT_GT(v->UGroupHeader->header_types[3], 10) << "the wider type word plus 10";
    EXPECT_GT(v->UGroupHeader->GetColumnEnd(0), 13) << "the box fits its column";
}

TEST_F(UGroupsTabUi, TheReceiveBoxIsEnabledOnlyWhereReceiveMayChange) {
    TMain_Menu::AddUGroup(U(5, "team", 1, 1, 1, 0));
    TMain_Menu::AddUGroup(U(3, "zeta", 1, 0, 0, 1));
    ASSERT_EQ(v->ugroup_list->count(), 2);
    const QImage shot = Shot();
    EXPECT_EQ(BoxFill(shot, 0), QGuiApplication::palette().color(QPalette::Base)) << "enabled";
    EXPECT_EQ(BoxFill(shot, 1), QColor(192, 192, 192)) << "disabled";

    // While a reload runs no row is drawn.
    TMain_Menu::ListsDrawEnabled() = false;
    const QImage hidden = Shot();
    EXPECT_NE(BoxFill(hidden, 1), QColor(192, 192, 192));
}

TEST_F(UGroupsTabUi, AClickOnTheBoxSavesOnlyWhereReceiveMayChange) {
    TMain_Menu::AddUGroup(U(5, "team", 1, 1, 1, 0));
    TMain_Menu::AddUGroup(U(3, "zeta", 1, 0, 0, 1));
    QTest::mouseClick(v->ugroup_list->viewport(), Qt::LeftButton, {}, RowPoint(1, 7));
    EXPECT_TRUE(posts.empty()) << "zeta's receive may not change";
    QTest::mouseClick(v->ugroup_list->viewport(), Qt::LeftButton, {}, RowPoint(0, 30));
    EXPECT_TRUE(posts.empty()) << "beside the box";
    QTest::mouseClick(v->ugroup_list->viewport(), Qt::LeftButton, {}, RowPoint(0, 7));
    EXPECT_EQ(posts, Strings{"&c_i_0=0&c_hid_0=1&c_ugid_0=5&c_i_1=1&c_hid_1=1&c_ugid_1=3&c_receive_1=true"
                             "&cmd=cmd_ugroup_list_save"});
    EXPECT_EQ(TMain_Menu::UGroups()[0].receive, 0);
    const QImage shot = Shot();
    EXPECT_EQ(BoxFill(shot, 0), QGuiApplication::palette().color(QPalette::Base)) << "still enabled";
}

TEST_F(UGroupsTabUi, DoubleClickOpensThePopupOffersAndTheKeysRemove) {
    TMain_Menu::AddUGroup(U(5, "team", 1, 1, 1, 0));
    TMain_Menu::AddUGroup(U(3, "zeta", 1, 0, 0, 1));
    for (int row : {0, 1}) {
        QTest::mouseClick(v->ugroup_list->viewport(), Qt::LeftButton, {}, RowPoint(row, 100));
        QTest::mouseDClick(v->ugroup_list->viewport(), Qt::LeftButton, {}, RowPoint(row, 100));
    }
    EXPECT_EQ(opened, (Strings{"window team", "details zeta"}));

    QTest::mouseClick(v->ugroup_list->viewport(), Qt::RightButton, {}, RowPoint(1, 60));
    QStringList captions;
    for (MMenuItem* item : MenuItems(SharedPopupMenu())) captions << item->text();
    EXPECT_EQ(captions, (QStringList{"Properties and members of \"zeta\"", "Remove \"zeta\" from user group list"}));
    SharedPopupMenu()->hide();
    QTest::mouseClick(v->ugroup_list->viewport(), Qt::RightButton, {}, QPoint(60, Row(1).bottom() + 40));
    EXPECT_EQ(TMain_Menu::PopupUGroup().hid, -1) << "below the rows";

    v->ugroup_list->setFocus();
    v->ugroup_list->setCurrentRow(1);
    QTest::keyClick(v->ugroup_list, Qt::Key_Delete);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].find("c_delete_1=true"), std::string::npos);
    v->ugroup_list->setCurrentRow(0);
    QTest::keyClick(v->ugroup_list, Qt::Key_Backspace);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_NE(posts[1].find("c_delete_0=true"), std::string::npos);
    EXPECT_EQ(v->ugroup_list->count(), 0);
}

}  // namespace
