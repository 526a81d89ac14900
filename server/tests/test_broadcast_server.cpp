// Broadcasts through a real kestrumsvr: the administrator sends each type
// from the desktop client; logged-in users, later logins and accounts made
// afterwards get their copies as the type says, each once.
#include "msg_fixture.h"
#include "server_cli.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class BroadcastServer : public ::testing::Test {
protected:
    ktest::ServerRun s;
    void SetUp() override {
        ASSERT_TRUE(s.start()) << s.proc.out();
        // admin is made first and so is the administrator: uids 1, 2, 3.
        for (const auto& [name, pass] : {std::pair{"admin", "pw-0"}, {"alice", "pw-a"}, {"bob", "pw-b"}}) {
            ktest::RunResult made = servercli::kestrum(s, {"-set_user", name, pass});
            ASSERT_EQ(made.status, 0) << made.out << made.err;
        }
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    std::string login(const std::string& user, const std::string& pass) {
        std::string reply = serverstore::client_ask(s, "r_login=1&user=" + user + "&pass=" + pass + "&v1=2.6b");
        EXPECT_TRUE(has(reply, "user_data ")) << reply;
        return reply;
    }
    std::string broadcast(int type, const std::string& text) {
        return serverstore::client_ask(s, "cmd=u_send_message&auth_user=admin&auth_pass=pw-0&v1=2.6b&hid=1&uid=-2"
                                          "&broadcast_type=" +
                                              std::to_string(type) + "&message=" + text);
    }
    void make_user(const char* name) {
        ktest::RunResult made = servercli::kestrum(s, {"-set_user", name, "pw-x"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    struct count_of {
        const char* text;
        int n;
    };
    // Broadcast copies holding this text in the user's store.
    int copies(int uid, const char* text) {
        count_of c{text, 0};
        serverstore::in_store(s, [&] {
            umsg_for_each(
                uid,
                [](umsg* m, void* arg) {
                    auto* c = static_cast<count_of*>(arg);
                    if (m->bid > 0 && std::string(m->message) == c->text) c->n++;
                },
                &c);
        });
        return c.n;
    }
};

TEST_F(BroadcastServer, TypesReachLoggedInLaterAndNewUsersOnce) {
    login("alice", "pw-a");
    std::string answer = broadcast(2, "maintenance+tonight");
    EXPECT_TRUE(has(answer, "message Broadcast Message Sent")) << answer;
    EXPECT_EQ(copies(2, "maintenance tonight"), 1); // alice, at once
    EXPECT_EQ(copies(3, "maintenance tonight"), 0);
    login("bob", "pw-b");
    EXPECT_EQ(copies(3, "maintenance tonight"), 1);
    login("bob", "pw-b");
    EXPECT_EQ(copies(3, "maintenance tonight"), 1); // only once

    make_user("carol"); // 4, made after the type-2 broadcast
    login("carol", "pw-x");
    EXPECT_EQ(copies(4, "maintenance tonight"), 0);

    EXPECT_TRUE(has(broadcast(3, "type+three"), "message Broadcast Message Sent"));
    make_user("dave"); // 5
    EXPECT_EQ(copies(5, "type three"), 1);
    EXPECT_EQ(copies(5, "maintenance tonight"), 0);

    EXPECT_TRUE(has(broadcast(4, "type+four"), "message Broadcast Message Sent"));
    for (int uid : {2, 3, 4}) EXPECT_EQ(copies(uid, "type four"), 0) << uid; // logged in, but not for them
    make_user("erin"); // 6
    EXPECT_EQ(copies(6, "type four"), 1);
    EXPECT_EQ(copies(6, "type three"), 1);

    // The store's list names each broadcast's type.
    std::string list = serverstore::post(s, "auth_user=admin&auth_pass=pw-0&cmd=cmd_list_broadcasts");
    for (const char* shown : {"maintenance tonight</a> <span class=\"btype\">(All existing users)</span>",
                              "type three</a> <span class=\"btype\">(All existing and future users)</span>",
                              "type four</a> <span class=\"btype\">(All new users that will be created)</span>"})
        EXPECT_TRUE(has(list, shown)) << shown << "\n" << list;

    // Nobody but the administrator may broadcast.
    answer = serverstore::client_ask(s, "cmd=u_send_message&auth_user=alice&auth_pass=pw-a&v1=2.6b&hid=1&uid=-2"
                                        "&broadcast_type=1&message=mine");
    EXPECT_TRUE(has(answer, "You aren't allowed to broadcast messages")) << answer;
    EXPECT_EQ(copies(3, "mine"), 0);
}

} // namespace
