// The settings replies of a group and a chat room tell the desktop client
// the server's use_group_ratings, which decides its "Use Ratings" box.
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
