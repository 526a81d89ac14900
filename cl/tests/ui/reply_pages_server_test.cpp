// Replies of a real kestrumsvr read by the client's own readers: the brand of
// the login reply (told in the About box) and of the server check, the
// moderation answers that the main window shows in its status bar, the
// whole friend list that adding every user brings, the plain outcome of
// small commands, a refused login's reason and an old client's refusal.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/friend_changes.h"
#include "core/login_values.h"
#include "core/main_calls.h"
#include "core/records.h"
#include "core/reply.h"
#include "forms/status.h"
#include "forms/statusbar.h"
#include "forms/user_action.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"
#include "ui/main/MivraMainHelp.h"
#include "ui/main/MivraMainMenu.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

class ReplyPagesServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        TMain::BrandText().clear();
        ControllerOnServer::TearDown();
    }
    // An account made on the running server, its password the name.
    void AddUser(const std::string& name) {
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", name, name});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    // A session of the account over curl, as another client holds one; its token.
    std::string CurlLogin(const std::string& curl, const std::string& name) {
        const std::string body =
            CurlServer(curl, {"-d", "r_login=1&user=" + name + "&pass=" + name + "&v1=2.6b"}).out;
        return TLogin::ReadLoginUserData(body).token;
    }
    // The main window's status text; a text that stays until replaced starts with '*'.
    static std::string MainStatusText() {
        if (!Main_MenuExists()) return "";
        const auto& panels = Main_Menu()->status->Panels();
        return panels.empty() ? "" : panels[0].text;
    }
};

// The login reply's brand lines set the text and the picture the login
// window shows; the server check before a login gives the same picture.
TEST_F(ReplyPagesServer, TheBrandOfTheLoginAndOfTheServerCheck) {
    ASSERT_EQ(nettest::start_server_with_user1(server, "brand_text Grown here: Garden Club\n"
                                                       "brand_image /img/halvex.gif\n"),
              "");
    ASSERT_TRUE(LogInUser1());
    EXPECT_EQ(TMain::BrandText(), "Grown here: Garden Club");
    EXPECT_NE(TMain::AboutBoxText().find("Grown here: Garden Club"), std::string::npos) << "the About box tells it";
    const TLogin::Members& login = TLogin::self();
    EXPECT_EQ(login.BrandImagePath, "/img/halvex.gif");
    EXPECT_GT(login.BrandVersion, 0) << "the picture's checksum";
    EXPECT_EQ(login.BrandWidth, 0);
    EXPECT_EQ(login.BrandHeight, 0);

    // The server check asks with no session; its offer names the same picture.
    const TLogin::ServerOffer offer = TLogin::ReadServerOffer(PostAndWait("&cmd=cmd_get_server_info"));
    EXPECT_EQ(offer.brand_path, "/img/halvex.gif");
    EXPECT_EQ(offer.brand_version, login.BrandVersion);
    EXPECT_EQ(offer.brand_width, 0);
    EXPECT_EQ(offer.brand_height, 0);
}

// A moderator's accept and delete of a group article, answered as the
// server answers the desktop client, reach the main window's status bar.
TEST_F(ReplyPagesServer, ModerationAnswersShowInTheStatusBar) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_NO_FATAL_FAILURE(AddUser("bob"));
    ASSERT_TRUE(LogInUser1());
    ASSERT_NE(Main_Menu(), nullptr);
    const std::string made = PostAndWait("&cmd=r_newgroup&title=Garden&days=30&ismoderated=ON");
    ASSERT_TRUE(IsSuccess(made)) << made;
    const int gid = GetInt(made, "gid");
    ASSERT_GT(gid, 0) << made;
    // bob (uid 2), a member who may post, posts twice: both articles wait for the moderator.
    for (const char* step : {"r_members_adding", "r_members_set"}) {
        const std::string out = PostAndWait(std::string("&cmd=") + step + "&gid=" + std::to_string(gid) +
                                            "&c_i_0=1&c_hid_0=1&c_uid_0=2&c_display_0=bob&c_post_0=ON");
        ASSERT_TRUE(IsSuccess(out)) << step << ": " << out;
    }
    const std::string tok = CurlLogin(curl, "bob");
    ASSERT_FALSE(tok.empty());
    for (const char* subject : {"Beans", "Peas"}) {
        const std::string posted =
            CurlServer(curl, {"-d", "tok=" + tok + "&v1=2.6b&cmd=r_post&gid=" + std::to_string(gid) +
                                        "&item=0&subject=" + subject + "&message=many+" + subject})
                .out;
        ASSERT_NE(posted.find("result success"), std::string::npos) << posted;
    }
    const struct {
        const char* what;
        int item;
        bool accept;
        const char* shown;  // a refusal stays: marked
    } cases[] = {
        {"accept a waiting article", 1, true, "Article Accepted"},
        {"delete a waiting article", 2, false, "Article Deleted"},
        {"delete it again", 2, false, "*Article was already deleted"},
        {"accept an article that is not there", 9, true, "*Article has been deleted"},
    };
    for (const auto& c : cases) {
        message m;
        m.real_to_hid = std::to_string(TMain::GetMainHid());
        m.real_to_uid = std::to_string(gid);
        m.to_group = std::to_string(-c.item);
        m.request_moderate = 1;
        StatusText(Main_Menu()->status, "");
        TMain_Menu::ReplyMessageGroupModerate(m, c.accept);
        EXPECT_TRUE(nettest::pump_until([] { return !MainStatusText().empty(); }, 10000)) << c.what;
        EXPECT_EQ(MainStatusText(), c.shown) << c.what;
    }
    // What the server kept: the accepted article stands, the deleted one is gone.
    const std::string items = PostAndWait("&cmd=group_items&gid=" + std::to_string(gid));
    EXPECT_NE(items.find("Beans"), std::string::npos) << items;
    EXPECT_EQ(items.find("Peas"), std::string::npos) << items;
}

// Adding every local user as a friend answers with the whole new friend
// list, which replaces the client's.
TEST_F(ReplyPagesServer, AddingEveryUserBringsTheWholeFriendList) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    for (const char* name : {"bob", "cy"}) ASSERT_NO_FATAL_FAILURE(AddUser(name));
    ASSERT_TRUE(LogInUser1());
    ASSERT_NE(Main_Menu(), nullptr);
    const std::string body = PostAndWait("&cmd=cmd_add_all_friends");
    ASSERT_TRUE(IsSuccess(body)) << body;
    TMain_Menu::AddBulkFriendsData({}, body);
    std::vector<std::string> names;
    for (const user& f : TMain_Menu::Friends()) {
        names.push_back(f.display);
        EXPECT_EQ(f.hid, TMain::GetMainHid()) << f.display;
        EXPECT_GT(f.uid, 0) << f.display;
        EXPECT_FALSE(f.user_name.empty()) << "a local friend's login name";
        EXPECT_FALSE(f.global_user_name.empty()) << f.display;
        EXPECT_GE(f.state, 1) << f.display;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Cy", "User1"}));
}

// The plain outcome of small commands, success and refusal, read as every
// window reads it: the result item, and the message shown for a refusal.
TEST_F(ReplyPagesServer, SmallCommandsAnswerSuccessOrTheirRefusal) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    const struct {
        const char* args;
        bool ok;
        const char* message;
    } cases[] = {
        {"&cmd=cmd_save_friend_prefs&online_check=true", true, "OK"},
        {"&cmd=cmd_no_such_command", false, "Invalid Request"},
        {"&cmd=add_rating&gid=77&item=1&rating=3", false, "Failed to rate item - "},
        {"&cmd=cmd_set_accepted&gid=77&item=1", false, "That discussion has been deleted"},
    };
    for (const auto& c : cases) {
        std::string reply = PostAndWait(c.args);
        ASSERT_FALSE(reply.empty()) << c.args;
        const std::string message = GetItem(reply, "message");
        EXPECT_EQ(Success(reply), c.ok) << c.args;
        if (c.ok)
            EXPECT_EQ(message, c.message) << c.args;
        else
            EXPECT_EQ(reply.rfind(c.message, 0), 0u) << c.args << ": " << reply;
    }
}

// A refused login reaches the login window's failure with the server's
// text; "reject_if_online" is the refusal of a login that may not take over
// a session that is online from another address.
TEST_F(ReplyPagesServer, ARefusedLoginGivesTheServersReason) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    // user1 online from another address.
    ktest::RunResult elsewhere =
        CurlServer(curl, {"--interface", "127.0.0.2", "-d", "r_login=1&user=user1&pass=pw1&v1=2.6b"});
    ASSERT_NE(elsewhere.out.find("result success"), std::string::npos) << elsewhere.out << elsewhere.err;
    const struct {
        const char* what;
        const char* user;
        const char* password;
        int reject;
        const char* told;
    } cases[] = {
        {"a wrong password", "user1", "nope", 0, "Sorry - login failed - user or password incorrect"},
        {"no such user", "nobody", "pw1", 0, "Sorry - login failed - user or password incorrect"},
        {"online elsewhere", "user1", "pw1", -1, "reject_if_online"},
    };
    for (const auto& c : cases) {
        main->SetMivraHost("127.0.0.1", server.port, proxy_settings{}, nettest::manager_settings(false));
        struct Failed {
            bool called = false;
            std::string text;
        } failed;
        main->cons->login_failure_callback = {[](void* f, const std::string& text) {
                                                  static_cast<Failed*>(f)->called = true;
                                                  static_cast<Failed*>(f)->text = text;
                                              },
                                              &failed};
        main->LoginAndListen(c.user, c.password, 0, c.reject, nullptr);
        ASSERT_TRUE(nettest::pump_until([&] { return failed.called; }, 10000)) << c.what;
        EXPECT_EQ(failed.text, c.told) << c.what;
    }
}

// Every request of a client older than the server requires is refused
// with the version it needs, whatever it asked.
TEST_F(ReplyPagesServer, AClientOlderThanRequiredIsToldTheVersionItNeeds) {
    ASSERT_EQ(nettest::start_server_with_user1(server, "win_version_required 9.9a\n"), "");
    main->SetMivraHost("127.0.0.1", server.port, proxy_settings{}, nettest::manager_settings(false));
    for (const char* args : {"&cmd=cmd_get_server_info", "&r_login=1&user=user1&pass=pw1"}) {
        std::string reply = PostAndWait(args);
        ASSERT_FALSE(reply.empty()) << args;
        EXPECT_FALSE(Success(reply)) << args;
        EXPECT_NE(reply.find("Version 9.9a or later"), std::string::npos) << args << ": " << reply;
    }
}

}  // namespace
