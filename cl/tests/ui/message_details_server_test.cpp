// The Details tab of the message window against a real kestrumsvr: a
// user's details as the server gives them, the "To Do" button when the
// user lets others see the list, and a friend's time since last online
// taken from the reply.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/login_values.h"
#include "core/reply.h"
#include "forms/qtext.h"
#include "forms/user_action.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/messages/MivraUserAction.h"

#include <QPushButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

class MessageDetailsServer : public cltest::ControllerOnServer {
protected:
    static std::vector<std::string> Lines(const IListBox* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); i++) out.push_back(StdStr(list->item(i)->text()));
        return out;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
    user Account(int uid, const std::string& display) const {
        user u;
        ClearUserStruct(u);
        u.hid = TMain::GetMainHid();
        u.uid = uid;
        u.display = display;
        return u;
    }
    // The window's details once its refresh is answered.
    ui::TUserActionWindow* Refreshed(const user& to) {
        auto* w = qobject_cast<ui::TUserActionWindow*>(main->OpenUserDetailsWindow(to));
        if (!w) return nullptr;
        w->DetailsList->clear();
        w->GetDetailsButton->click();
        return nettest::pump_until([w] { return w->DetailsList->count() > 0; }, 10000) ? w : nullptr;
    }
};

TEST_F(MessageDetailsServer, TheServersDetailsToDoAndLastOnline) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_users(server, {"user1", "bob", "cy"}), "");
    // bob has been online and shows his to-do list to the server's users;
    // user1, the administrator, keeps his to himself. cy, who may see only
    // what they show, looks.
    const std::string tok =
        TLogin::ReadLoginUserData(CurlServer(curl, {"-d", "r_login=1&user=bob&pass=bob&v1=2.6b"}).out).token;
    ASSERT_FALSE(tok.empty());
    const std::string base = "v1=2.6b&tok=" + tok;
    const std::string saved =
        CurlServer(curl, {"-d", base + "&cmd=save_todo&todo=weed+the+beans&visible_to=1"}).out;
    ASSERT_NE(saved.find("result success"), std::string::npos) << saved;
    CurlServer(curl, {"-d", base + "&cmd=cmd_logout"});
    ASSERT_TRUE(LogIn("cy", "cy"));

    // bob a friend, whose time since last online is not known yet.
    const std::string added =
        PostAndWait("&cmd=r_friends_add&c_i_0=0&c_hid_0=" + std::to_string(TMain::GetMainHid()) +
                    "&c_uid_0=2&c_display_0=Bob&c_uname_0=bob");
    ASSERT_TRUE(IsSuccess(added)) << added;
    TMain_Menu::AddBulkFriendsData({}, added);
    auto bob_friend = [] {
        for (user& f : TMain_Menu::Friends())
            if (f.uid == 2) return &f;
        return static_cast<user*>(nullptr);
    };
    ASSERT_NE(bob_friend(), nullptr);
    bob_friend()->online_ago = -1;

    ui::TUserActionWindow* bob = Refreshed(Account(2, "Bob"));
    ASSERT_NE(bob, nullptr);
    const std::vector<std::string> lines = Lines(bob->DetailsList);
    EXPECT_TRUE(Has(lines, "User name:bob")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "Global User Name:bob-localhost")) << ::testing::PrintToString(lines);
    EXPECT_FALSE(bob->ToDoButton->isHidden()) << "bob lets the server's users see his list";
    EXPECT_GE(bob_friend()->online_ago, 1) << "the seconds since bob was last online";

    ui::TUserActionWindow* user1 = Refreshed(Account(1, "User1"));
    ASSERT_NE(user1, nullptr);
    EXPECT_TRUE(Has(Lines(user1->DetailsList), "User name:user1"))
        << ::testing::PrintToString(Lines(user1->DetailsList));
    EXPECT_TRUE(user1->ToDoButton->isHidden()) << "user1 keeps his list to himself";
}

}  // namespace
