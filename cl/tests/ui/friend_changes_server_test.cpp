// Friend changes against a real server: each request the client builds is
// taken, and the session's next friend list shows the change.
#include "controller_env.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/times.h"
#include "net/cons_calls.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class FriendServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
    }
    void TearDown() override {
        ControllerOnServer::TearDown();
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
    }
    // The friend lines of the session's own update reply (the same session:
    // another login of the user would end the client's).
    std::vector<user> server_friends() {
        std::vector<user> out;
        std::string rest = PostAndWait("&cmd=cmd_update_data"), name, value;
        while (UtilNextLine(rest, name, value, false))
            if (name == "f" || name == "friend") out.push_back(FriendFromData(value, ClientNow()));
        return out;
    }
    // Asks again, bounded, until user1's friend uid passes the test (absent: null).
    bool server_shows(int uid, const std::function<bool(const user*)>& test) {
        for (int tries = 0; tries < 100; tries++) {
            std::vector<user> friends = server_friends();
            const user* found = nullptr;
            for (const user& f : friends)
                if (f.uid == uid) found = &f;
            if (test(found)) return true;
        }
        return false;
    }
};

TEST_F(FriendServer, AddMarkAndRemoveReachTheServer) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    ASSERT_TRUE(server_shows(2, [](const user* f) { return f == nullptr; }));

    user two;
    two.hid = 1;
    two.uid = 2;
    two.display = "User: Two";
    TMain_Menu::ServerAddFriend(two);
    EXPECT_TRUE(server_shows(2, [](const user* f) { return f && f->display == "User: Two"; }))
        << "u_friends_add was taken";

    // The marks are kept; not contacted counts from long ago.
    TMain_Menu::ChangeRecentlyContacted(two, 3);
    EXPECT_TRUE(server_shows(2, [](const user* f) { return f && f->contacted == 3; }));
    TMain_Menu::ChangeRecentlyContacted(two, 2);
    EXPECT_TRUE(server_shows(2, [](const user* f) { return f && f->contacted == 2; }));
    TMain_Menu::ChangeRecentlyContacted(two, 0);
    EXPECT_TRUE(server_shows(2, [](const user* f) { return f && f->contacted_ago > 365LL * 86400; }));

    TMain_Menu::ServerRemoveFriends({two});
    EXPECT_TRUE(server_shows(2, [](const user* f) { return f == nullptr; })) << "cmd_delete_friends was taken";
    TMain_Menu::ServerAddFriend(two);
    ASSERT_TRUE(server_shows(2, [](const user* f) { return f != nullptr; }));
    TMain_Menu::ServerRemoveFriend(two);
    EXPECT_TRUE(server_shows(2, [](const user* f) { return f == nullptr; })) << "u_friends_del was taken";
}

}  // namespace
