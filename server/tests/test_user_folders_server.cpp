// Users in the deep folder form on a real kestrumsvr whose data root lost the
// file that says where that form begins, as a build that never stored it
// left it: the next start takes it from the folders there, so their
// messages, summaries and logins are found, and stores it for later starts.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "server_store.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ask(ktest::ServerRun& s, const std::string& user, const std::string& form) {
    return serverstore::post(s, "v1=2.5a&auth_user=" + user + "&auth_pass=" + user + "pw&" + form);
}

// The texts of the messages the user can fetch, in id order.
std::vector<std::string> messages_of(ktest::ServerRun& s, const std::string& user) {
    std::vector<std::string> out;
    std::istringstream in(ask(s, user, "cmd=cmd_all_messages&mid_from=1"));
    for (std::string l; std::getline(in, l);)
        if (l.rfind("data ", 0) == 0) out.push_back(l.substr(5));
    return out;
}

bool restart(ktest::ServerRun& s) {
    s.stop();
    std::filesystem::remove(s.dir.file("work/kestrum.pid"));
    return s.start();
}

// Sets the highest user id handed out in the stopped server's variables.
bool set_last_uid(const ktest::ServerRun& s, int32_t uid) {
    std::string v = ktest::read_file(s.dir.file("work/vars.dat"));
    if (v.size() < 8) return false;
    memcpy(&v[4], &uid, 4);
    return ktest::write_file(s.dir.file("work/vars.dat"), v);
}

TEST(UserFoldersServer, DeepUsersOfADataRootWithoutItsThresholdFileKeepTheirRecords) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice"}, "pw")) << s.logs();
    const std::string threshold = s.dir.file("users/hash_change.txt");
    EXPECT_EQ(ktest::read_file(threshold), "10000\n");
    // Ids from 12,000 on, as after that many accounts.
    s.stop();
    ASSERT_TRUE(set_last_uid(s, 11999));
    ASSERT_TRUE(restart(s)) << s.proc.out();
    ASSERT_TRUE(make_users(s, {"carol", "dave"}, "pw"));
    ASSERT_TRUE(std::filesystem::is_directory(s.dir.file("users/uhigh/u0/u0/u1/u20/12000")));
    ASSERT_TRUE(std::filesystem::is_directory(s.dir.file("users/uhigh/u0/u0/u1/u20/12001")));
    ASSERT_TRUE(has(ask(s, "alice", "cmd=u_send_message&extra_display=carol&message=kept"), "Sent to offline user"));
    const std::string token = login_token_of(serverstore::post(s, "v1=2.5a&r_login=1&user=carol&pass=carolpw"));
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(messages_of(s, "carol"), std::vector<std::string>{"kept"});

    // The root as that build left it: the file was never stored.
    s.stop();
    ASSERT_TRUE(std::filesystem::remove(threshold));
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(restart(s)) << s.proc.out();
        EXPECT_EQ(ktest::read_file(threshold), "12000\n");
        EXPECT_EQ(messages_of(s, "carol"), std::vector<std::string>{"kept"});
        EXPECT_TRUE(login_session_works(s, token));
        EXPECT_FALSE(std::filesystem::exists(s.dir.file("users/u120")));
    }
    EXPECT_TRUE(has(s.logs(), "the deep folders begin at 12000")) << s.logs();
    // Accounts made now go on in the deep form.
    ASSERT_TRUE(make_users(s, {"erin"}, "pw"));
    EXPECT_TRUE(std::filesystem::is_directory(s.dir.file("users/uhigh/u0/u0/u1/u20/12002")));
    ASSERT_TRUE(has(ask(s, "carol", "cmd=u_send_message&extra_display=erin&message=hi"), "Sent to offline user"));
    EXPECT_EQ(messages_of(s, "erin"), std::vector<std::string>{"hi"});
}

} // namespace
