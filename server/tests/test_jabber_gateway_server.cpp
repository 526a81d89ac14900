// A real kestrumsvr with one gateway (gw.test behind a real prosody, played
// by the scripted component) in the test's own network namespace: a user's
// account is registered and connected, messages go out to gateway addresses
// and come back named by the sender's vCard, refusals read as they should,
// and the account's password shows on no page, client line or log.
#include "client_post.h"
#include "listen_peer.h"
#include "jabber_fixture.h"
#include "jabber_netns.h"
#include "server_store.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

using clientpost::has;

constexpr const char* PASSWORD = "gwPw7q"; // the account's password at the gateway

class JabberGatewayServer : public testing::Test {
protected:
    jtest::FirstNetwork first_network;  // first: the last member to go
    jtest::Prosody prosody;
    jtest::Gateway gw;
    ktest::ServerRun s;
    std::string tok;  // alice's session
    std::string seen; // everything alice's client was told so far

    void SetUp() override {
        ASSERT_TRUE(jtest::own_network());
        ASSERT_TRUE(prosody.start()) << prosody.proc.out() << prosody.log();
        ASSERT_TRUE(gw.start(prosody, {"--fn", "Bob Fn", "--nick", "bob"})) << gw.out();
        ASSERT_TRUE(start_with_users(s, {"alice", "bob"}, "",
                                     "bind_address 127.0.0.1\njabber_gateways_enabled true\njabber_domain 127.0.0.1\n"
                                     "jabber_gateway gw.test 127.0.0.2 @gw 'GW' 'GW Name' 'GW Password' 1\n"
                                     "log_debug on 4MB 2 flush\n"));
        const std::string login = clientpost::post_form(s, "v1=2.5a&r_login=1&user=alice&pass=alice");
        tok = session_token(login);
        ASSERT_FALSE(tok.empty()) << login;
    }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
        gw.stop();
        prosody.stop();
    }
    std::string alice(const std::string& form) {
        const std::string out = clientpost::post_form(s, "v1=2.5a&tok=" + tok + "&" + form);
        seen += out;
        return out;
    }
    // Asks for alice's updates until what she was told holds text; at most limit seconds.
    bool alice_told(const std::string& text, int limit = 20) {
        return ktest::wait_until(
            [&] {
                alice("cmd=cmd_update_data");
                return has(seen, text);
            },
            std::chrono::seconds(limit));
    }
    std::string record_one() const {
        const std::string f = ktest::read_file(s.dir.file("work/tu.dat"));
        return f.size() >= 1000 ? f.substr(500, 500) : "";
    }
    std::string logs() const { return s.logs(); }
};

// The namespace a test made its own goes with its fixture: the process is
// back in its first one, where the machine's other addresses are.
TEST(JabberNetworkNamespace, TheProcessIsBackInItsFirstNetworkOnceTheFixtureGoes) {
    auto net_of_process = [] {
        struct stat st{};
        return stat("/proc/thread-self/ns/net", &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t first = net_of_process();
    ASSERT_NE(first, ino_t{0});
    {
        jtest::FirstNetwork guard;
        ASSERT_TRUE(jtest::own_network());
        EXPECT_NE(net_of_process(), first);
    }
    EXPECT_EQ(net_of_process(), first);
}

TEST_F(JabberGatewayServer, AccountConnectsAndMessagesGoBothWays) {
    const std::string saved = alice(std::string("cmd=cmd_save_prefs&is_jabber_gateways_listed=1&tr__gw_user=12345") +
                                    "&tr__gw_pass=" + PASSWORD);
    const std::regex registered("^11[01]0--\\|alice\\|gw\\.test\\|@gw\\|GW\\|12345\\|");
    EXPECT_TRUE(ktest::wait_until([&] { return std::regex_search(record_one(), registered); },
                                  std::chrono::seconds(20)))
        << record_one() << "\n" << gw.out() << "\n" << prosody.log();
    EXPECT_TRUE(alice_told("xmsg transport_status 2 @gw \n")) << seen;

    const std::string sent = alice("cmd=u_send_message&extra_display=Name+%3C123%40gw%3E&message=hello+gw");
    EXPECT_TRUE(has(sent, "Message sent to gw user")) << sent;
    EXPECT_TRUE(gw.wait_line("MSG alice@127.0.0.1 123@gw.test chat hello gw", std::chrono::seconds(20))) << gw.out();
    // The echo comes from an address with no contact: held until its vCard names it.
    EXPECT_TRUE(alice_told("Bob Fn <123@gw>")) << seen << "\n" << gw.out();
    EXPECT_TRUE(has(seen, "data echo\\c hello gw")) << seen; // the text line-encoded

    const std::string from_bob = clientpost::as(s, "2.5a", "bob", "cmd=u_send_message&extra_display=123%40gw&message=hi");
    EXPECT_TRUE(has(from_bob, "You can't send messages to GW users until you have set up your GW preferences."))
        << from_bob;
    const std::string file = s.dir.file("note.txt");
    ktest::write_file(file, "attached");
    const std::string with_file =
        ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "20", "-F", "v1=2.5a", "-F", "tok=" + tok,
                            "-F", "cmd=u_send_message", "-F", "extra_display=123@gw", "-F", "message=file", "-F",
                            "attach=@" + file, s.url("/kestrum")})
            .out;
    EXPECT_TRUE(has(with_file, "Sending attachments to GW is not currently supported")) << with_file;

    // The password never leaves: not on the page, not in the client's lines, not in a log.
    const std::string page = clientpost::post_form(s, "tok=" + tok + "&cmd=cmd_prefs");
    EXPECT_TRUE(has(page, "name=\"tr__gw_pass\"")) << page;
    const std::string lines = alice("cmd=reload_prefs");
    for (const std::string& text : {saved, page, lines, seen, logs()}) EXPECT_FALSE(has(text, PASSWORD)) << text;
    EXPECT_TRUE(has(gw.out(), "IQ set reg")) << gw.out(); // it went to the gateway all the same

    // Logging out tells the gateway the account is unavailable.
    const size_t before = gw.out().size();
    alice("cmd=cmd_logout");
    EXPECT_TRUE(gw.wait_line("PRESENCE alice@127.0.0.1 gw.test/registered unavailable", std::chrono::seconds(20),
                             before))
        << gw.out();
}

} // namespace
