// The User Groups tab against a real server: a user group the user made is
// listed from the subscription data, and its removal from the tab is saved:
// the server's next subscription data leaves it out.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/ugroups_tab.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/UGroupsTab.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class UGroupsServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        PrefsReset();
        ui::TMain_MenuForm* m = Main_Menu();
        m->resize(700, 500);
        m->show();
        m->Tabs->SetActivePage(m->UserGroupsTab);  // its first showing lays the header out
    }
    void TearDown() override {
        TMain_Menu::ClearUGroups();
        FreeMain_Menu();
        PrefsReset();
        ControllerOnServer::TearDown();
    }
    // The receive flag of the named group in the server's subscription data, -1 when not listed.
    int server_receive(const std::string& group_name) {
        std::string rest = PostAndWait("&cmd=cmd_sub_data"), name, value;
        while (UtilNextLine(rest, name, value, false)) {
            if (name != "ugroup") continue;
            TplUnencode2(value);
            const ugroup g = UgroupFromItem(value);
            if (g.name == group_name) return g.receive;
        }
        return -1;
    }
};

TEST_F(UGroupsServer, TheMadeGroupIsListedAndARemovalIsSavedAndReadBack) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    EXPECT_NE(PostAndWait("&cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&mv_1=1:1:011110000:user1").find("success"),
              std::string::npos);
    main->cons->GroupSubReload();
    ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::UGroups().size() == 1; }, 10000));
    const ugroup team = TMain_Menu::UGroups()[0];
    EXPECT_EQ(team.name, "team");
    EXPECT_EQ(team.hid, 1);
    EXPECT_GT(team.ugid, 0);
    EXPECT_TRUE(TMain_Menu::CanSendToUGroup(1, team.ugid));
    ui::UGroupsTabView* view = Main_Menu()->ugroups_view;
    ASSERT_EQ(view->ugroup_list->count(), 1);
    EXPECT_EQ(server_receive("team"), team.receive);

    // Delete on the row, as the user presses it: gone here at once, and from the server.
    view->ugroup_list->setFocus();
    view->ugroup_list->setCurrentRow(0);
    QTest::keyClick(view->ugroup_list, Qt::Key_Delete);
    EXPECT_TRUE(TMain_Menu::UGroups().empty());
    EXPECT_EQ(view->ugroup_list->count(), 0);
    bool gone = false;
    for (int tries = 0; tries < 100 && !gone; tries++) gone = server_receive("team") == -1;
    EXPECT_TRUE(gone) << "the server no longer lists it";
    // The next subscription pass rebuilds the list from the server's state.
    main->cons->GroupSubReload();
    ASSERT_TRUE(nettest::pump_until([] { return Main_Menu()->ugroups_view->ugroup_list->count() == 0; }, 10000));
    EXPECT_TRUE(TMain_Menu::UGroups().empty());
}

}  // namespace
