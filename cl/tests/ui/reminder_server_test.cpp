// A message turned into a reminder on a real kestrumsvr: the request of the
// reminder entries is taken ("OK mid=N") and the server then holds the
// message as a reminder; a cancel of it is taken too.
#include "controller_env.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "ui/main/MivraMainMenu.h"

#include <gtest/gtest.h>
#include <regex>

using namespace cl;

namespace {

struct answer {
    bool got = false;
    std::string header, body;
};

void Answered(void* context, const std::string& header, const std::string& body) {
    auto* a = static_cast<answer*>(context);
    a->got = true;
    a->header = header;
    a->body = body;
}

class ReminderServer : public cltest::ControllerOnServer {
protected:
    ktest::RunResult Curl(const std::string& data) {
        return ktest::run_program(
            {curl, "-sS", "--http0.9", "-m", "10", "-d", data, server.url("/kestrum")});
    }
    std::string curl = nettest::which("curl");
};

TEST_F(ReminderServer, AMessageBecomesAReminderAndTheReminderIsCancelled) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    auto sent = Curl("v1=2.5a&auth_user=user2&auth_pass=pw2&cmd=u_send_message&extra_display=user1&message=later");
    ASSERT_NE(sent.out.find("Sent to"), std::string::npos) << sent.out << sent.err;
    const std::string all = "v1=2.5a&auth_user=user1&auth_pass=pw1&cmd=cmd_all_messages&mid_from=1";
    const int mid = std::atoi(GetItemNoDecode(Curl(all).out, "message2").c_str());
    ASSERT_GT(mid, 0);
    ASSERT_TRUE(LogInUser1());

    answer a;
    TMain_Menu::DoReminderNow(60, mid, nullptr, &Answered, &a);
    ASSERT_TRUE(nettest::pump_until([&] { return a.got; }));
    EXPECT_TRUE(IsSuccess(a.body)) << a.body;
    const std::string text = GetItem(a.body, "message");
    ASSERT_EQ(text.rfind("OK mid=", 0), 0u) << a.body;
    EXPECT_EQ(Prefs().remind_in, 60);
    const int reminder = std::atoi(text.substr(7).c_str());
    EXPECT_GT(reminder, 0);
    // The server's record of it is a reminder (type 4).
    const std::string listed = Curl(all).out;
    EXPECT_TRUE(std::regex_search(listed, std::regex("message2 " + std::to_string(reminder) + ":[0-9]+:4:"))) << listed;

    answer c;
    TMain_Menu::DoReminderNow(0, reminder, nullptr, &Answered, &c);
    ASSERT_TRUE(nettest::pump_until([&] { return c.got; }));
    EXPECT_TRUE(IsSuccess(c.body)) << c.body;
    EXPECT_EQ(Prefs().remind_in, 60) << "a cancel keeps the default";
    Prefs().SetDefaults();
}

}  // namespace
