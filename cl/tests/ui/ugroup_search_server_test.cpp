// The user-group search window against a real server: the first search
// lists every group one page at a time, More Results appends the next page,
// and choosing a group opens its editor.
#include "user_calls.h"
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/prefs.h"
#include "forms/user_action.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/ugroups/UGroup.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

class UGroupSearchServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        PrefsReset();
        cltest::ResetUserState();
        Main_Menu()->show();
    }
    void TearDown() override {
        FreeFriendWindows();
        FreeMain_Menu();
        cltest::ResetUserState();
        PrefsReset();
        ControllerOnServer::TearDown();
    }
    static std::vector<std::string> Lines(const TUGroupSearch* w) {
        std::vector<std::string> out;
        for (int i = 0; i < w->results->count(); i++) out.push_back(w->results->item(i)->text().toStdString());
        return out;
    }
};

TEST_F(UGroupSearchServer, PagesAndOpening) {
    ASSERT_TRUE(server.start("search_page_size 1\n")) << server.proc.out();
    ASSERT_TRUE(ktest::write_file(server.dir.file("more.txt"), "user1 pass=pw1 display=Ann\n"));
    auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                    "-addusers", server.dir.file("more.txt")});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    // A group of her own that others may find, with a colon in its name.
    EXPECT_NE(PostAndWait("&cmd=cmd_ugroup_save&ugid=0&ugroup_name=Sales%3A+West&non_members_can_find=true")
                  .find("result success"),
              std::string::npos);
    ASSERT_NE(main->cons, nullptr);

    TUGroupSearch* w = TMain::DoUGroupSearch();
    ASSERT_TRUE(nettest::pump_until([w] { return !w->searching && w->results->count() == 1; }));
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"Sales: West (Public)"}));
    EXPECT_EQ(w->ResultsPanel->title(), "Results - 1 match");
    EXPECT_EQ(w->next_from, 0);
    EXPECT_FALSE(w->MoreButton->isEnabled());

    // A second group: the first page now announces more.
    EXPECT_NE(PostAndWait("&cmd=cmd_ugroup_save&ugid=0&ugroup_name=Tea&non_members_can_find=true")
                  .find("result success"),
              std::string::npos);
    w->SearchButton->click();
    ASSERT_TRUE(nettest::pump_until([w] { return !w->searching && w->results->count() == 1; }));
    EXPECT_TRUE(w->MoreButton->isEnabled());
    w->MoreButton->click();
    EXPECT_TRUE(w->searching);
    EXPECT_FALSE(w->SearchButton->isEnabled());
    ASSERT_TRUE(nettest::pump_until([w] { return !w->searching && w->results->count() == 2; }));
    EXPECT_EQ(w->ResultsPanel->title(), "Results - 2 matches");
    EXPECT_FALSE(w->MoreButton->isEnabled());
    EXPECT_EQ(w->next_from, 1);

    // Choosing a group of the main server opens its editor.
    const int line = Lines(w)[0] == "Tea (Public)" ? 0 : 1;
    w->SelectUGroup(line);
    std::vector<TUGroupForm*> editors = TMain::UGroupEditors();
    ASSERT_EQ(editors.size(), 1U);
    EXPECT_EQ(editors[0]->hid, 1);
    EXPECT_EQ(editors[0]->ugid, w->ugroups[static_cast<std::size_t>(line)].ugid);
    EXPECT_EQ(editors[0]->ugroup_name, "Tea");
    w->SelectUGroup(2);  // no such line
    EXPECT_EQ(TMain::UGroupEditors().size(), 1U);
    TMain::FreeUGroupEditors();
}

}  // namespace
