// The preference values against a real server: a login's values taken in,
// the whole set sent back with cmd_set_prefs, and a new login that gives
// the saved value back.
#include "net_support.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// curl posting body to the server's client address.
std::string post(const ktest::ServerRun& s, const std::string& body) {
    ktest::RunOptions opt;
    opt.timeout = std::chrono::seconds(30);
    auto r = ktest::run_program({nettest::which("curl"), "-s", "-H", "Pragma: no-cache", "-d", body, s.url("/kestrum")}, opt);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string login(const ktest::ServerRun& s) {
    return post(s, "v1=2.6k&r_login=1&user=user1&pass=pw1");
}

// Field n (from 1) of the reply line named name, fields split at ':'.
std::string line_field(const std::string& reply, const std::string& name, int n) {
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(name + " ", 0) != 0) continue;
        std::string rest = line.substr(name.size() + 1);
        for (int i = 1; i < n; i++) {
            size_t colon = rest.find(':');
            if (colon == std::string::npos) return "";
            rest.erase(0, colon + 1);
        }
        return rest.substr(0, rest.find(':'));
    }
    return "";
}

ktest::RunResult probe(const std::vector<std::string>& args, const std::string& input, const std::string& data) {
    std::vector<std::string> argv{ktest::bin_path("mivra-probe")};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions opt;
    opt.input = input;
    opt.env["XDG_DATA_HOME"] = data;
    opt.timeout = std::chrono::seconds(30);
    return ktest::run_program(argv, opt);
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(ClientPrefsServer, SavedSetComesBackAtTheNextLogin) {
    if (nettest::which("curl").empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ktest::ServerRun server;
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ktest::TempDir dir;

    std::string reply = login(server);
    std::string tok = line_field(reply, "user_data", 5);
    ASSERT_FALSE(tok.empty()) << reply.substr(0, 400);

    auto saved = probe({"saveprefs", "max_friends_in_menu=42"}, reply, dir.file("data"));
    ASSERT_EQ(saved.status, 0) << saved.err;
    std::string args = saved.out.substr(0, saved.out.find('\n'));
    EXPECT_EQ(args.rfind("&p_38=1&", 0), 0u) << args.substr(0, 80);
    EXPECT_NE(args.find("&p_217=42"), std::string::npos);
    EXPECT_TRUE(ends_with(args, "&is_check_email=1&cmd=cmd_set_prefs")) << args.substr(args.size() - 80);

    std::string answer = post(server, "v1=2.6k&tok=" + tok + args);
    EXPECT_NE(answer.find("message Preferences Saved"), std::string::npos) << answer;

    auto again = probe({"prefs", "max_friends_in_menu", "talk_beeps"}, login(server), dir.file("data"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "max_friends_in_menu 42\ntalk_beeps 1\n");
}
