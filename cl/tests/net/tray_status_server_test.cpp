// A status message chosen from the tray against a real server: the saved
// preferences carry it, and the next login gives it back.
#include "core/idle.h"
#include "core/prefs.h"
#include "core/standins.h"
#include "core/tray_status.h"
#include "net_support.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// The reply's line that starts with name and a blank, without them ("-" for none).
std::string reply_line(const std::string& reply, const std::string& name) {
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    }
    return "-";
}

}  // namespace

TEST(TrayStatusServer, ChosenOnlineMessageComesBackAtTheNextLogin) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_SKIP() << "curl is not installed";
    ktest::ServerRun server;
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    // The old client version's login lists the preferences as p_ lines.
    const std::string check = "r_login=1&user=user1&pass=pw1&v1=1.6c";
    EXPECT_EQ(reply_line(nettest::curl_post(curl, server, check).out, "p_online_msg"), "")
        << "a new account has no online message";

    auto first = nettest::curl_post(curl, server, "r_login=1&user=user1&pass=pw1&v1=2.6k");
    ASSERT_EQ(first.status, 0) << first.err;
    // The session token is the fifth field of user_data.
    std::string tok = reply_line(first.out, "user_data");
    for (int i = 0; i < 4 && tok.find(':') != std::string::npos; i++) tok.erase(0, tok.find(':') + 1);
    tok = tok.substr(0, tok.find(':'));
    ASSERT_FALSE(tok.empty()) << first.out.substr(0, 400);

    cl::PrefsReset();
    cl::TMain_Menu::TakePrefLines(first.out);
    cl::TMain::Posts().clear();
    cl::SetOnlineMessage("Busy");
    ASSERT_FALSE(cl::TMain::Posts().empty());
    auto saved = nettest::curl_post(curl, server, "v1=2.6k&tok=" + tok + cl::TMain::Posts().back());
    EXPECT_NE(saved.out.find("Preferences Saved"), std::string::npos) << saved.out.substr(0, 400);

    auto again = nettest::curl_post(curl, server, check);
    EXPECT_EQ(reply_line(again.out, "p_online_msg"), "Busy");
    EXPECT_EQ(reply_line(again.out, "p_online_msg1"), "Busy");
    cl::TMain_Menu::IdleReset();
    cl::PrefsReset();
}
