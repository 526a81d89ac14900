// Files dropped on the main window: on a friend, a discussion group or a
// user group a window to it opens with the files attached; anywhere else
// (below the last row, a chat room, a group the user may not send to, the
// Messages tab, a collapsed quick message window) an empty message window
// takes them. The rectangle of a list includes its right and bottom edge.
#include "../core/group_records.h"
#include "app.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/groups_tab.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/ugroups_tab.h"
#include "core/folders.h"
#include "forms/user_action.h"
#include "net/loop_fake.h"
#include "testsupport.h"
#include "core/friend_changes.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/GroupsTab.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/UGroupsTab.h"
#include "users_env.h"

#include "DComponents/DAttachmentsBox.h"
#include "../reset.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <set>

using namespace cl;
using ui::TMain_MenuForm;

namespace {

class DroppedFiles : public cltest::UsersTest {
protected:
    void SetUp() override {
        UsersTest::SetUp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        cltest::ResetClient();
        PrefsReset();
        context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
        login = std::make_unique<ui::TLoginForm>(*context);
        main = std::make_unique<ui::TMainForm>(*context);
        m = Main_Menu();
        m->resize(700, 500);
        m->show();
        TMain_Menu::Friends() = {cltest::Friend("Ann", 5, 2), cltest::Friend("Bob", 6, 1)};
        TMain_Menu::PutFriendsInListsNow();
        TMain_Menu::AddGroup(cltest::group_record(false, 11, "News"));
        TMain_Menu::AddGroup(cltest::group_record(true, 12, "Lounge"));
        TMain_Menu::AddUGroup(cltest::ugroup_record(21, "team", 1));
        TMain_Menu::AddUGroup(cltest::ugroup_record(22, "readers", 0));
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            ASSERT_TRUE(ktest::write_file(dir.file(name), name));
            files.push_back(dir.file(name));
        }
        for (QWidget* w : QApplication::topLevelWidgets()) seen.insert(w);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!seen.count(w) || qobject_cast<ui::TComposeMessage*>(w)) w->close();
        TMain_Menu::ClearGroups();
        TMain_Menu::ClearUGroups();
        TMain_Menu::ClearFriends();
        FreeMain_Menu();
        main.reset();
        login.reset();
        TLogin::self() = TLogin::Members{};
        net::set_loop(nullptr);
        cltest::ResetClient();
        PrefsReset();
        UsersTest::TearDown();
    }
    static std::string Names(const std::vector<std::string>& paths) {
        std::string out;
        for (const std::string& p : paths) out += (out.empty() ? "" : ",") + p.substr(p.rfind('/') + 1);
        return out;
    }
    // The windows opened since the last call: "user Ann:a.txt,...",
    // "ugroup team:...", "article News:..."; an empty message window is "user :...".
    std::string Opened() {
        std::string out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!seen.insert(w).second) continue;
            std::string one;
            if (auto* u = qobject_cast<TUser_Action*>(w))
                one = std::string(u->to.is_user_group ? "ugroup " : "user ") + u->to.display + ":" +
                      Names(u->attachments);
            else if (auto* c = qobject_cast<ui::TComposeMessage*>(w))
                one = "article " + c->grp.title + ":" + Names(c->attachments_box->Files());
            if (!one.empty()) out += (out.empty() ? "" : " ") + one;
        }
        return out;
    }
    // A point of the list in the main window's coordinates: the middle of
    // the row, or x, y of the list itself.
    QPoint RowPoint(IListBox* list, int row) const {
        return list->viewport()->mapTo(m, list->visualItemRect(list->item(row)).center());
    }
    QPoint ListPoint(IListBox* list, int x, int y) const { return list->mapTo(m, QPoint(x, y)); }
    void Show(ITabSheet* page) {
        m->Tabs->SetActivePage(page);
        QApplication::processEvents();
    }
    int UGroupRow(const std::string& name) const {
        for (size_t i = 0; i < TMain_Menu::UGroups().size(); i++)
            if (TMain_Menu::UGroups()[i].name == name) return static_cast<int>(i);
        return -1;
    }
    int GroupRow(int gid) const {
        return TMain_Menu::GroupIndexToList(TMain_Menu::FindSubscribedGroupIndex(1, gid));
    }
    net::LoopFake loop;
    std::unique_ptr<ui::ClientContext> context;
    std::unique_ptr<ui::TLoginForm> login;
    std::unique_ptr<ui::TMainForm> main;
    TMain_MenuForm* m = nullptr;
    ktest::TempDir dir;
    std::vector<std::string> files;
    std::set<QWidget*> seen;
};

}  // namespace

TEST_F(DroppedFiles, EachPlaceOpensItsWindowWithTheFiles) {
    ASSERT_EQ(m->online->count(), 1);
    ASSERT_EQ(m->offline->count(), 1);
    struct Case {
        const char* what;
        ITabSheet* page;
        std::function<QPoint()> at;
        const char* opened;
    };
    const Case cases[] = {
        {"an online friend", m->FriendsTab, [&] { return RowPoint(m->online, 0); }, "user Ann:a.txt,b.txt,c.txt"},
        {"an offline friend", m->FriendsTab, [&] { return RowPoint(m->offline, 0); }, "user Bob:a.txt,b.txt,c.txt"},
        {"below the last row", m->FriendsTab, [&] { return ListPoint(m->online, 10, m->online->height() - 3); },
         "user :a.txt,b.txt,c.txt"},
        {"the right edge of a row", m->FriendsTab,
         [&] { return ListPoint(m->offline, m->offline->width(), m->offline->viewport()->y() + 5); },
         "user Bob:a.txt,b.txt,c.txt"},
        {"a pixel past the right edge", m->FriendsTab,
         [&] { return ListPoint(m->offline, m->offline->width() + 1, m->offline->viewport()->y() + 5); },
         "user :a.txt,b.txt,c.txt"},
        {"a discussion group", m->GroupsTab, [&] { return RowPoint(m->groups_view->group_list, GroupRow(11)); },
         "article News:a.txt"},
        {"a chat room", m->GroupsTab, [&] { return RowPoint(m->groups_view->group_list, GroupRow(12)); },
         "user :a.txt,b.txt,c.txt"},
        {"a user group", m->UserGroupsTab,
         [&] { return RowPoint(m->ugroups_view->ugroup_list, UGroupRow("team")); }, "ugroup team:a.txt,b.txt,c.txt"},
        {"a user group without Can Send", m->UserGroupsTab,
         [&] { return RowPoint(m->ugroups_view->ugroup_list, UGroupRow("readers")); }, "user :a.txt,b.txt,c.txt"},
        {"the Messages tab", m->MessagesTab, [&] { return QPoint(200, 200); }, "user :a.txt,b.txt,c.txt"},
    };
    for (const Case& c : cases) {
        Show(c.page);
        m->WMDropFiles(files, c.at());
        EXPECT_EQ(Opened(), c.opened) << c.what;
    }
    EXPECT_TRUE(TMain_Menu::ComposeAttachments().empty()) << "emptied once the article took its file";
    m->WMDropFiles({}, RowPoint(m->ugroups_view->ugroup_list, UGroupRow("team")));
    EXPECT_EQ(Opened(), "") << "no files, no window";
}

TEST_F(DroppedFiles, TheQuickMessageWindowsListTakesDropsOnlyWhileItShows) {
    QWidget quick;
    auto* list = new IListBox(&quick);
    list->setObjectName("friend_list");
    list->resize(200, 200);
    quick.resize(200, 200);
    quick.show();
    m->tool_window = &quick;
    m->tool_list = list;
    m->tool_window_expanded = false;
    Show(m->FriendsTab);
    m->HandleDropFiles(&quick, files, QPoint(10, 10));
    EXPECT_EQ(Opened(), "user :a.txt,b.txt,c.txt");
    // Another window's drop on a point the main window's list holds is not the list's.
    m->HandleDropFiles(&quick, files, quick.mapFromGlobal(m->online->viewport()->mapToGlobal(
                                          m->online->visualItemRect(m->online->item(0)).center())));
    EXPECT_EQ(Opened(), "user :a.txt,b.txt,c.txt");
    m->tool_window = nullptr;
    m->tool_list = nullptr;
}
