// The Groups tab against a real server: the subscription data fills the
// list in order, and a changed flag and a removal saved from the tab are
// what the server's next subscription data shows.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/groups_tab.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/GroupsTab.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

struct server_sub {
    int gid = 0;
    bool is_chat = false, im = false;
    std::string title;
};

class GroupsServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        PrefsReset();
        ui::TMain_MenuForm* m = Main_Menu();
        m->resize(700, 500);
        m->show();
        m->Tabs->SetActivePage(m->GroupsTab);  // its first showing lays the header out
    }
    void TearDown() override {
        TMain_Menu::ClearGroups();
        FreeMain_Menu();
        PrefsReset();
        ControllerOnServer::TearDown();
    }
    // The session's own subscription data, read field by field.
    std::vector<server_sub> server_subs() {
        std::vector<server_sub> out;
        std::string rest = PostAndWait("&cmd=cmd_sub_data"), name, value;
        while (UtilNextLine(rest, name, value, false)) {
            if (name != "group_data") continue;
            // As the subscription reader takes it: unescaped, then field by field.
            TplUnencode2(value);
            std::vector<char> buf(value.begin(), value.end());
            buf.push_back('\0');
            char* cursor = buf.data();
            std::vector<std::string> f;
            for (int i = 0; i < 13; i++) f.push_back(*cursor ? next_value_from(&cursor) : "");
            out.push_back({std::atoi(f[2].c_str()), f[0] == "1", f[5] == "1", cursor});
        }
        return out;
    }
    // Asks again, bounded, until the server's list passes the test.
    bool server_shows(const std::function<bool(const std::vector<server_sub>&)>& test) {
        for (int tries = 0; tries < 100; tries++)
            if (test(server_subs())) return true;
        return false;
    }
};

TEST_F(GroupsServer, AFlagAndARemovalSavedFromTheTabReachTheServer) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    EXPECT_NE(PostAndWait("&cmd=r_newgroup&gid=&title=Chess+Club&days=30").find("succeeded"), std::string::npos);
    EXPECT_NE(PostAndWait("&cmd=r_newchat&gid=&title=Tea+Room").find("succeeded"), std::string::npos);
    main->cons->GroupSubReload();
    ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::Groups().size() == 2; }, 10000));
    const std::vector<group>& groups = TMain_Menu::Groups();
    EXPECT_EQ(groups[0].title, "Tea Room");
    EXPECT_TRUE(groups[0].is_chat);
    EXPECT_EQ(groups[1].title, "Chess Club");
    const int chess = groups[1].gid, tea = groups[0].gid;

    // Enter on the chat room's row opens its window, listening to the room; once only.
    ui::GroupsTabView* view = Main_Menu()->groups_view;
    view->group_list->setCurrentRow(TMain_Menu::GroupIndexToList(0));
    QTest::keyClick(view->group_list, Qt::Key_Return);
    TChatExample* room = ui::FindChat(1, tea);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->windowTitle(), "Chat Room - Tea Room");
    const std::size_t windows = main->windows.size();
    QTest::keyClick(view->group_list, Qt::Key_Return);
    EXPECT_EQ(main->windows.size(), windows);
    EXPECT_EQ(ui::FindChat(1, tea), room);
    // Closed through the controller, as its window's close does.
    QPointer<TChatExample> closing = room;
    TMain::CloseWindow2(room, true);
    ASSERT_TRUE(nettest::pump_until([&closing] { return closing.isNull(); }, 5000));

    // The instant-message box of the discussion's row.
    const int e0 = view->GroupHeader->GetColumnEnd(0);
    ASSERT_GE(e0, 37);
    ASSERT_TRUE(TMain_Menu::GroupListLeftClick(TMain_Menu::GroupIndexToList(1), e0 + 5, e0));
    EXPECT_TRUE(server_shows([chess](const std::vector<server_sub>& subs) {
        for (const server_sub& s : subs)
            if (s.gid == chess) return s.im;
        return false;
    }));

    // Delete on the discussion's row: gone here at once, and from the server.
    TMain_Menu::GroupsTabHooks().select_row(TMain_Menu::GroupIndexToList(1));
    TMain_Menu::GroupListDeleteKey();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].gid, tea);
    EXPECT_TRUE(server_shows([tea, chess](const std::vector<server_sub>& subs) {
        bool has_tea = false, has_chess = false;
        for (const server_sub& s : subs) {
            has_tea = has_tea || s.gid == tea;
            has_chess = has_chess || s.gid == chess;
        }
        return has_tea && !has_chess;
    }));
}

}  // namespace
