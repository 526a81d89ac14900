// A user group's members fetched from a real server and handed one by one
// to an editor's target: the count it took in its status bar, the
// receivers-only choice, a refused request, and replies for a target that
// closed or that a later request replaced, which reach nobody.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/reply.h"
#include "core/ugroups_tab.h"
#include "forms/statusbar.h"
#include "ui/main/MivraMain.h"
#include "ui/main/UGroupMembers.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

class UGroupMembersServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        bar = std::make_unique<StatusBar>();
        ASSERT_EQ(nettest::start_server_with_user1(server), "");
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "bob", "bob"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(LogInUser1());
        // user1 (uid 1) receives; bob (uid 2) is a member who does not.
        const std::string saved = PostAndWait(
            "&cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&mv_1=1:1:011110000:user1&mv_2=1:2:001110000:bob");
        ASSERT_NE(saved.find("success"), std::string::npos) << saved;
        main->cons->GroupSubReload();
        ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::UGroups().size() == 1; }, 10000));
        team = TMain_Menu::UGroups()[0];
    }
    void TearDown() override {
        TMain_Menu::ClearUGroups();
        ControllerOnServer::TearDown();
        bar.reset();
    }
    // An editor's target that takes the members it is told to and keeps who it saw.
    std::shared_ptr<TMain_Menu::UGroupMemberTarget> editor(std::vector<std::string>& seen, bool take) {
        auto t = std::make_shared<TMain_Menu::UGroupMemberTarget>();
        t->bar = bar.get();
        t->add = [&seen, take](const user& u) {
            seen.push_back(std::to_string(u.hid) + ":" + std::to_string(u.uid) + ":" + u.display);
            return take;
        };
        return t;
    }
    bool answered() {
        return nettest::pump_until([this] { return bar->Panels()[0].text.rfind("Added ", 0) == 0; }, 10000);
    }
    ugroup team;
    std::unique_ptr<StatusBar> bar;  // made once the application is
};

TEST_F(UGroupMembersServer, EveryMemberReachesTheEditorAndTheCountIsShown) {
    struct Case {
        bool just_receivers, take;
        std::vector<std::string> seen;
        const char* status;
    };
    const Case cases[] = {
        {false, true, {"1:1:user1", "1:2:bob"}, "Added 2 new users"},
        {true, true, {"1:1:user1"}, "Added 1 new user"},
        {false, false, {"1:1:user1", "1:2:bob"}, "Added 0 new users"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        auto target = editor(seen, c.take);
        bar->Panels()[0].text.clear();
        TMain_Menu::ForEachUGroupMember(team, target, c.just_receivers);
        EXPECT_EQ(bar->Panels()[0].text, "Getting user group members");
        ASSERT_TRUE(answered()) << bar->Panels()[0].text << " / " << bar->Panels()[1].text;
        EXPECT_EQ(bar->Panels()[0].text, c.status);
        EXPECT_EQ(seen, c.seen) << c.just_receivers;
    }
}

TEST_F(UGroupMembersServer, TwoEditorsFetchingAtOnceEachGetTheirOwnAndAClosedOneNothing) {
    std::vector<std::string> first_seen, second_seen, closed_seen;
    auto first = editor(first_seen, true);
    StatusBar second_bar;
    auto second = editor(second_seen, true);
    second->bar = &second_bar;
    TMain_Menu::ForEachUGroupMember(team, first, false);
    TMain_Menu::ForEachUGroupMember(team, second, false);
    ASSERT_TRUE(nettest::pump_until([&] { return second_bar.Panels()[0].text == "Added 2 new users"; }, 10000));
    ASSERT_TRUE(nettest::pump_until([&] { return bar->Panels()[0].text == "Added 2 new users"; }, 10000));
    const std::vector<std::string> both{"1:1:user1", "1:2:bob"};
    EXPECT_EQ(first_seen, both) << "the earlier request still answers its own editor";
    EXPECT_EQ(second_seen, both) << "and the later one its own, once";

    // The editor closes before its reply comes: nothing is handed to it.
    auto closing = editor(closed_seen, true);
    TMain_Menu::ForEachUGroupMember(team, closing, false);
    closing.reset();
    std::string listed = PostAndWait("&cmd=get_ugroup_members&ugid=" + std::to_string(team.ugid));
    EXPECT_NE(listed.find("member 1:2:bob"), std::string::npos) << listed;
    EXPECT_TRUE(closed_seen.empty());
}

TEST_F(UGroupMembersServer, ARefusedRequestShowsTheServersTextAndCallsNoOne) {
    std::vector<std::string> seen;
    auto target = editor(seen, true);
    ugroup missing = team;
    missing.ugid = team.ugid + 1000;
    TMain_Menu::ForEachUGroupMember(missing, target, false);
    ASSERT_TRUE(nettest::pump_until(
        [&] { return bar->Panels()[1].text.find("No such user group") != std::string::npos; }, 10000))
        << bar->Panels()[1].text;
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(bar->Panels()[0].text.rfind("Added", 0), std::string::npos);
}

}  // namespace
