// A chat line and an idle report built by the client reach a real kestrumsvr:
// the room is made, a second user joins, says the line and reports his idle
// time, and the room's data names both.
#include "core/chat_send.h"
#include "core/chat_users.h"
#include "core/reply.h"
#include "net_support.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(ChatSayServer, SaidLineAndIdleTimeAreInTheRoomData) {
    std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ktest::ServerRun server;
    std::string failed = nettest::start_server_with_users(server, {"ann", "bob"});
    ASSERT_TRUE(failed.empty()) << failed;
    auto post = [&](const std::string& who, const std::string& args) {
        return nettest::curl_post(curl, server, "v1=2.6b&auth_user=" + who + "&auth_pass=" + who + args);
    };
    auto made = post("ann", "&cmd=r_newchat&gid=&title=Tea+Room");
    int gid = cl::GetInt(made.out, "gid");
    ASSERT_GT(gid, 0) << made.out << made.err;
    auto joined = post("bob", "&cmd=cmd_chat_data&gid=" + std::to_string(gid) + "&first_time=1");
    ASSERT_TRUE(cl::IsSuccess(joined.out)) << joined.out;

    cl::chat_say_input in;
    in.text = "hello room: a & b";
    in.sendto = "0_0";
    in.gid = gid;
    in.hid = 1;
    in.listening = true;
    cl::chat_say_plan plan = cl::PlanChatSay(in);
    ASSERT_EQ(plan.step, cl::ChatSayStep::kPost);
    auto said = post("bob", plan.request.args);
    EXPECT_TRUE(cl::IsSuccess(said.out)) << said.out;

    auto data = post("ann", "&cmd=cmd_chat_data&gid=" + std::to_string(gid) + "&first_time=1");
    EXPECT_EQ(cl::GetItem(data.out, "message"), "hello room: a & b") << data.out;

    // The idle report: the room lists bob idle at least that long (the
    // server counts on from the report) and ann active.
    post("bob", cl::SendIdleTimeArgs(gid, 1, 75));
    auto idle = post("ann", "&cmd=cmd_chat_data&gid=" + std::to_string(gid) + "&first_time=1");
    std::map<std::string, int> idle_of;  // display name -> idle seconds
    std::string rest = idle.out, name, value;
    while (cl::NextLine(rest, name, value)) {
        if (name != "useri") continue;
        int seconds = cl::NextIntValueFrom(value);
        for (int skip = 0; skip < 3; skip++) cl::NextValueFrom(value);
        idle_of[cl::NextValueFrom(value)] = seconds;
    }
    ASSERT_EQ(idle_of.size(), 2u) << idle.out;
    EXPECT_GE(idle_of["Bob"], 75) << idle.out;
    EXPECT_EQ(idle_of["Ann"], 0) << idle.out;
    server.stop();
}

}  // namespace
