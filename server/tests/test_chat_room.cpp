// Chat-room creation and settings, the users page and invitations, on real
// servers: the desktop client with a login token, browsers by user name and
// password, and a second server (host 2) for invitations across servers.
#include "cgilib.h"
#include "cmd.h"
#include "cmd_chat_room.h"
#include "group.h"
#include "group_store.h"
#include "client_post.h"
#include "host_fixture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

using hosttest::has;

class ChatRoomTest : public GroupServerTest {
protected:
    void SetUp() override {
        start();
        // Group 1 comes first, so the first room is 2.
        ASSERT_TRUE(has(client("admin", "cmd=r_newgroup&gid=&title=Garden+Club&days=30"), "succeeded"));
    }
};

TEST_F(ChatRoomTest, ARoomIsMadeAsARoomAndItsCreatorRunsIt) {
    // Neither the discussion flag nor the global flag of the form is taken from alice.
    std::string out = client("alice", "cmd=r_newchat&gid=&title=Tea+Room&intro=Tea+only&isgroup=on&isworld=on");
    EXPECT_TRUE(has(out, "Create new chat room succeeded")) << out;
    EXPECT_TRUE(has(out, "\ngid 2\r\n") || has(out, "\ngid 2\n")) << out;
    EXPECT_TRUE(has(out, "title Tea Room")) << out;
    EXPECT_TRUE(has(out, "intro Tea only")) << out;
    gdat g = stored(2);
    EXPECT_STREQ(g.title, " Tea Room") << "stored without a news name";
    EXPECT_TRUE(group_ischat(&g));
    EXPECT_FALSE(gdat_flag(&g, GF_GROUP));
    EXPECT_FALSE(gdat_flag(&g, GF_WORLD));
    // alice (user 2) is its member and subscriber, and may change it.
    EXPECT_EQ(size("items/2/members.dat"), 732u);
    EXPECT_EQ(size("users/u0/2/sub.dat"), 40u);
    out = client("alice", "cmd=r_newchat&gid=2&title=Green+Tea&ismoderated=on");
    EXPECT_TRUE(has(out, "Modify chat room succeeded")) << out;
    g = stored(2);
    EXPECT_STREQ(g.title, " Green Tea");
    EXPECT_TRUE(gdat_flag(&g, GF_MODERATED));
    EXPECT_TRUE(has(client("alice", "cmd=cmd_chat_config&gid=2"), "title Green Tea"));
    // The administrator may make a global room.
    ASSERT_TRUE(has(client("admin", "cmd=r_newchat&gid=&title=World+Room&isworld=on"), "succeeded"));
    g = stored(3);
    EXPECT_TRUE(gdat_flag(&g, GF_WORLD));
}

TEST_F(ChatRoomTest, RefusalsChangeNothing) {
    ASSERT_TRUE(has(client("alice", "cmd=r_newchat&gid=&title=Tea+Room"), "succeeded"));
    const struct {
        const char* user;
        const char* form;
        const char* answer;
    } cases[] = {
        {"bob", "cmd=r_newchat&gid=2&title=Bobs+Room", "You don't have permission to modify this chat room"},
        {"bob", "cmd=cmd_chat_config&gid=2", "You aren't allowed to modify that chat room"},
        {"alice", "cmd=cmd_chat_config&gid=9", "No such chat room (9)"},
        // The room form does not turn a discussion group into a room.
        {"admin", "cmd=r_newchat&gid=1&title=Garden+Room", "No such chat room (1)"},
        {"admin", "cmd=cmd_chat_config&gid=1", "No such chat room (1)"},
        {"alice", "cmd=r_newchat&gid=&title=Tea+Room", "Create New Chat Room Failed - "},
    };
    for (const auto& c : cases) {
        const std::string out = client(c.user, c.form);
        EXPECT_TRUE(has(out, c.answer)) << c.form << "\n" << out;
    }
    EXPECT_STREQ(stored(2).title, " Tea Room");
    EXPECT_TRUE(stored(1).flags[0] & (1 << GF_GROUP)) << "group 1 is still a discussion group";
    EXPECT_EQ(size("groups.dat"), 4u + 2 * GDAT_SIZE);
}

TEST_F(ChatRoomTest, BrowserPagesOfCreation) {
    std::string out = browser("alice", "cmd=cmd_newchat");
    EXPECT_TRUE(has(out, "name=\"r_newchat\"")) << out;
    EXPECT_TRUE(has(out, "name=\"defaultpost\" id=\"defaultpost\" checked")) << out;
    EXPECT_FALSE(has(out, "name=\"isworld\"")) << "alice may not make global rooms\n" << out;
    // A refused title comes back encoded with the form's other values.
    out = browser("alice", "cmd=r_newchat&gid=&title=%3Cb%3Ex%3C%2Fb%3E&ismoderated=on");
    EXPECT_TRUE(has(out, "id=\"error\"")) << out;
    EXPECT_TRUE(has(out, "&lt;b&gt;x&lt;/b&gt;")) << out;
    EXPECT_FALSE(has(out, "<b>x</b>")) << out;
    EXPECT_TRUE(has(out, "name=\"ismoderated\" id=\"ismoderated\" checked")) << out;
    EXPECT_EQ(size("groups.dat"), 4u + GDAT_SIZE);
}

TEST_F(ChatRoomTest, UserGroupInvitationsCountTheOnlineMembers) {
    ASSERT_TRUE(make_users(s, {"carol", "dave"}, "pw"));
    ASSERT_TRUE(has(client("admin", "cmd=r_newchat&gid=&title=Tea+Room"), "succeeded"));
    const std::string member = ":011110000:";
    ASSERT_TRUE(has(client("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&mv_1=1:2" + member +
                                         "alice&mv_2=1:3" + member + "bob&mv_3=1:4" + member + "carol"),
                    "success"));
    ASSERT_TRUE(has(client("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=lonely&mv_1=1:5" + member + "dave"),
                    "success"));
    // alice, bob and carol are online on their clients; dave never logged in.
    for (const char* u : {"alice", "bob", "carol"}) ASSERT_FALSE(token(u).empty());
    std::string out = client("admin", "cmd=chat_invite&gid=2&hid=1&uid=1&is_ugroup=1");
    EXPECT_TRUE(has(out, "Invited 3 online users")) << out;
    // Once alice is in the room, only the other two are invited.
    ASSERT_TRUE(has(client("alice", "cmd=cmd_chat_data&gid=2"), "result success"));
    out = client("admin", "cmd=chat_invite&gid=2&hid=1&uid=1&is_ugroup=1");
    EXPECT_TRUE(has(out, "Invited 2 online users")) << out;
    out = client("admin", "cmd=chat_invite&gid=2&hid=1&uid=2");
    EXPECT_TRUE(has(out, "Invitation Failed (That recipient is already present)")) << out;
    out = client("admin", "cmd=chat_invite&gid=2&hid=1&uid=2&is_ugroup=1");
    EXPECT_TRUE(has(out, "No members of that user group are online and not already present")) << out;
    // One user: sent, or refused with the reason.
    out = client("admin", "cmd=chat_invite&gid=2&hid=1&uid=3");
    EXPECT_TRUE(has(out, "Invitation sent")) << out;
    out = client("admin", "cmd=chat_invite&gid=2&hid=1&uid=5");
    EXPECT_TRUE(has(out, "Invitation Failed (recipient is not online)")) << out;
}

TEST_F(ChatRoomTest, TheUsersPageListsTheRoomAndIgnoresInIt) {
    ASSERT_TRUE(has(client("alice", "cmd=r_newchat&gid=&title=Tea+Room"), "succeeded"));
    ASSERT_TRUE(has(client("admin", "cmd=u_friends_add&hid=1&uid=3&display=Bob"), "success"));
    ASSERT_TRUE(has(client("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&mv_1=1:2:011110000:alice"),
                    "success"));
    for (const char* u : {"alice", "bob"}) ASSERT_TRUE(has(client(u, "cmd=cmd_chat_data&gid=2"), "result success"));
    // The gid of the links is the number the form gave, never its text.
    std::string out = browser("admin", "cmd=cmd_chat_users&gid=2%22%3E%3Cb%3Ez");
    EXPECT_TRUE(has(out, "cmd=user_list&amp;hid=1&amp;uid=3&amp;tok=")) << out;
    EXPECT_TRUE(has(out, "&amp;gid=2\"")) << out;
    EXPECT_FALSE(has(out, "<b>z")) << out;
    EXPECT_TRUE(has(out, "cmd=cmd_start_ignore")) << out;
    // Bob (a friend who is on) and the group admin may send to are the choices.
    EXPECT_TRUE(has(out, "<option value=\"0_1_3\">Bob</option>")) << out;
    EXPECT_TRUE(has(out, "<option value=\"1_1_1\">team</option>")) << out;
    out = browser("admin", "cmd=web_chat_invite&gid=2&invite_user=0_1_3");
    EXPECT_TRUE(has(out, "Invitation Failed (That recipient is already present)")) << out;

    // alice ignores bob in this room, and stops again.
    out = browser("alice", "cmd=cmd_start_ignore&gid=2&hid=1&uid=3");
    EXPECT_TRUE(has(out, "cmd=cmd_stop_ignore&amp;tok=") || has(out, "cmd_stop_ignore")) << out;
    EXPECT_TRUE(has(out, "&amp;gid=2&amp;hid=1&amp;uid=3")) << out;
    out = browser("alice", "cmd=cmd_stop_ignore&gid=2&hid=1&uid=3");
    EXPECT_FALSE(has(out, "cmd_stop_ignore")) << out;
    // Nobody enters a room that does not exist.
    EXPECT_FALSE(has(browser("alice", "cmd=cmd_chat_users&gid=9"), "chat_users")) << "no list of room 9";
}

// The administration pages make rooms with no user behind them: nobody
// becomes their member or subscriber.
class AdminChatRoom : public groupstore::GroupStoreTest {};

TEST_F(AdminChatRoom, ARoomMadeByTheAdministrationPagesHasNoMember) {
    offline([&](groupstore::Offline&) {
        reset_request();
        isroot = 1;
        form_add("gid", "");
        form_add("title", "Staff Room");
        form_add("isworld", "on");
        r_newchat(nullptr, 1);
        const std::string page = cmd_get_hbuf();
        reset_request();
        isroot = 0;
        const gdat* g = group_getrec_fast(1, 1);
        ASSERT_NE(g, nullptr) << page;
        EXPECT_TRUE(group_ischat(g));
        EXPECT_TRUE(gdat_flag(g, GF_WORLD)) << "the administration pages may make global rooms";
    }, false);
    EXPECT_EQ(size("items/1/members.dat"), 0u);
    EXPECT_EQ(size("users/u0/0/sub.dat"), 0u);
}

// Invitations between host 1 (a: admin, alice) and host 2 (b: dora, carol).
class ChatInviteServers : public hosttest::ServerPair {
protected:
    static std::string post(ktest::ServerRun& s, const std::string& form) { return clientpost::post_form(s, form); }
    static std::string login(ktest::ServerRun& s, const std::string& user, const std::string& version = "2.6b") {
        return post(s, "r_login=1&user=" + user + "&pass=" + user + "&v1=" + version);
    }
    // The session token of a client login: the fifth field of user_data.
    static std::string token(const std::string& login) {
        std::smatch m;
        if (!std::regex_search(login, m, std::regex("user_data (?:[^:\\r\\n]*:){4}([^:\\r\\n]+):"))) return "";
        return m[1].str();
    }
    static std::string as(ktest::ServerRun& s, const std::string& user, const std::string& form) {
        return clientpost::as(s, "2.6b", user, form);
    }
    // A host command as host hid sends it (the test runs on the address both hosts have).
    static std::string tell(ktest::ServerRun& s, int hid, const std::string& word, const std::string& fields) {
        return post(s, "cmd=host_cmd&host_cmd=" + word + "&host_id=" + std::to_string(hid) + "&" + fields);
    }
};

TEST_F(ChatInviteServers, InvitationsCrossServers) {
    start_pair();
    ASSERT_TRUE(has(as(a, "alice", "cmd=r_newchat&gid=&title=Tea+Room"), "succeeded"));
    // dora (user 1 of host 2) is offline: host 1 answers at once, host 2 takes it and answers "1 ok".
    std::string out = as(a, "alice", "cmd=chat_invite&gid=1&hid=2&uid=1");
    EXPECT_TRUE(has(out, "Invitation sent")) << out;
    bool taken = false;
    for (int i = 0; i < 400 && !taken; i++) { // at most 20 s
        taken = has(hosttest::info_log(b), "chat_invite from host 1: recipient is not online");
        if (!taken) usleep(50000);
    }
    EXPECT_TRUE(taken) << hosttest::info_log(b);
    EXPECT_EQ(tell(b, 1, "chat_invite", "tid=4&gid=1&from_hid=1&from_uid=2&to_uid=1&from_display=alice"
                                       "&to_display=&group_display=Tea+Room"),
              "1 ok\r\n");
    // Host 1 speaks for none of host 2's users, nor for a third host's.
    for (const char* from : {"from_hid=2&from_uid=1", "from_hid=3&from_uid=2", "from_uid=2"})
        EXPECT_EQ(tell(b, 1, "chat_invite", std::string("tid=4&gid=1&to_uid=1&from_display=Administrator&") + from),
                  "0 Invalid sender host\r\n")
            << from;
    // An unknown host is no invitation sent.
    out = as(a, "alice", "cmd=chat_invite&gid=1&hid=7&uid=1");
    EXPECT_TRUE(has(out, "Invitation Failed (No such host 7)")) << out;

    // alice on her desktop client is invited into room 5 of host 2: the
    // notice names the room's host.
    const std::string tok = token(login(a, "alice"));
    ASSERT_FALSE(tok.empty());
    EXPECT_EQ(tell(a, 2, "chat_invite", "tid=9&gid=5&from_hid=2&from_uid=1&to_uid=2&from_display=dora%3Ax"
                                       "&to_display=&group_display=Far+Room"),
              "1 ok\r\n");
    out = post(a, "v1=2.6b&tok=" + tok + "&cmd=cmd_update_data");
    // The notice is line-escaped once more on its way, so the inviter's own
    // escaped colon shows doubled.
    EXPECT_TRUE(has(out, "xmsg chat_invite 9\\c2\\c5\\cFar Room\\cdora\\\\cx\\c\\r\\nHOST_DATA 2\\cpeer\\c"))
        << out;
}

TEST_F(ChatInviteServers, AUserOfAnotherServerGetsNoInviteChoices) {
    start_pair();
    ASSERT_TRUE(has(as(a, "alice", "cmd=r_newchat&gid=&title=Tea+Room"), "succeeded"));
    // admin (user 1 here, logged in) has alice as a friend, and she is on.
    ASSERT_FALSE(token(login(a, "admin")).empty());
    ASSERT_TRUE(has(as(a, "admin", "cmd=u_friends_add&hid=1&uid=2&display=Alice"), "success"));
    const std::string alice = token(login(a, "alice"));
    ASSERT_TRUE(has(post(a, "v1=2.6b&tok=" + alice + "&cmd=cmd_update_data"), "result success"));
    std::string out = post(a, "auth_user=admin&auth_pass=admin&cmd=cmd_chat_users&gid=1");
    ASSERT_TRUE(has(out, "<option value=\"0_1_2\">Alice</option>")) << out;
    // dora is user 1 of host 2: none of admin's choices are hers.
    const std::string tok = token(login(b, "dora"));
    ASSERT_FALSE(tok.empty());
    out = post(a, "tok=" + tok + "&cmd=cmd_chat_users&gid=1");
    EXPECT_TRUE(has(out, "id=\"chat_users\"")) << out;
    EXPECT_FALSE(has(out, "invite_user")) << out;
}

} // namespace
