// The settings replies of a group and a chat room tell the desktop client
// the server's use_group_ratings, which decides its "Use Ratings" box; a
// group's also tells the server's news choices, which the group editor takes
// over the ones of the login.
#include "group_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class GroupRatingsLineTest : public GroupServerTest {
protected:
    void Check(const std::string& setting, const std::string& line) {
        start(setting);
        const std::string made = client("admin", "cmd=r_newgroup&gid=&title=Garden+Club&days=30");
        EXPECT_NE(made.find(line), std::string::npos) << made;
        EXPECT_NE(client("admin", "cmd=cmd_group_mod&gid=1").find(line), std::string::npos);
        client("admin", "cmd=r_newchat&gid=&title=Tea+Room");
        EXPECT_NE(client("admin", "cmd=cmd_chat_config&gid=2").find(line), std::string::npos);
    }
};

TEST_F(GroupRatingsLineTest, ByDefaultEachGroupChooses) { Check("", "\nini_ratings 2"); }
TEST_F(GroupRatingsLineTest, EveryGroup) { Check("use_group_ratings 1\n", "\nini_ratings 1"); }
TEST_F(GroupRatingsLineTest, NoGroup) { Check("use_group_ratings 0\n", "\nini_ratings 0"); }

class GroupNewsChoicesTest : public GroupServerTest {
protected:
    void Check(const std::string& setting, const std::string& usenet, const std::string& pull,
               const std::string& listen) {
        start(setting);
        client("admin", "cmd=r_newgroup&gid=&title=Garden+Club&days=30");
        const std::string reply = client("admin", "cmd=cmd_group_mod&gid=1");
        EXPECT_NE(reply.find("\ncan_usenet " + usenet + "\n"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\ncan_pull " + pull + "\n"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\ncan_nntp_listen " + listen + "\n"), std::string::npos) << reply;
    }
};

TEST_F(GroupNewsChoicesTest, Neither) { Check("", "", "", ""); }
// Nothing listens on the pull host's port.
TEST_F(GroupNewsChoicesTest, APullHost) {
    Check("pull_host 127.0.0.1:" + std::to_string(ktest::free_port()) + "\n", "true", "true", "");
}
TEST_F(GroupNewsChoicesTest, ANewsListener) {
    Check("nntp_listen true\nnntp_port " + std::to_string(ktest::free_port()) + "\n", "true", "", "true");
}

}  // namespace

namespace {

// A persistent room's settings must load as persistent, or the client's next
// save would clear the flag and the empty room would be trimmed away.
TEST_F(GroupServerTest, ChatSettingsTellWhetherTheRoomIsPersistent) {
    start("");
    client("admin", "cmd=r_newchat&gid=&title=Tea+Room&ispersistent=on");
    client("admin", "cmd=r_newchat&gid=&title=Quiet+Room");
    EXPECT_NE(client("admin", "cmd=cmd_chat_config&gid=1").find("\nispersistent checked\n"), std::string::npos);
    EXPECT_NE(client("admin", "cmd=cmd_chat_config&gid=2").find("\nispersistent \n"), std::string::npos);
}

}  // namespace
