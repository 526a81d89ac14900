// The whole gateway in-process (faked clock, bounded loop turns) against a
// real prosody with the scripted gateway component, for what waits on time:
// the bounce of a message whose gateway server is gone, and the retries
// after the gateway's error presences.
#include "chan.h"
#include "emsg.h"
#include "jabber.h"
#include "jabber_int.h"
#include "tcplib.h"
#include "umsg.h"
#include "user_state.h"

#include "friends_fixture.h"
#include "jabber_fixture.h"

#include <string>

namespace {

using friendstest::fake_now;

chan_hooks hooks{nullptr, nullptr, jabber_chan_free, nullptr, jabber_mask_traffic};

class JabberGatewayLoop : public friendstest::FriendsData {
protected:
    jtest::FirstNetwork first_network;  // first: the last member to go
    jtest::Prosody prosody;
    jtest::Gateway gw;
    transport_user* alice = nullptr;

    void SetUp() override {
        ASSERT_TRUE(jtest::own_network()) << "no network namespace";
        FriendsData::SetUp();
        for (const auto& [k, v] : std::initializer_list<std::pair<const char*, std::string>>{
                 {"port", std::to_string(ktest::free_port())},
                 {"extra_ports", ""},
                 {"ssl_port", "0"},
                 {"extra_ssl_ports", ""},
                 {"jabber_domain", "127.0.0.1"},
                 {"bind_address", "127.0.0.1"},
                 {"jabber_gateways_enabled", "true"},
                 {"log_debug", "on 1MB 2 flush"}})
            ASSERT_TRUE(ini_set_by_name(k, v.c_str())) << k;
        ini_clear_multi(INI_jabber_gateway);
        ini_add_multi(INI_jabber_gateway, "gw.test 127.0.0.2 @gw 'GW' 'GW Name' 'GW Password' 1");
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
        ASSERT_EQ(chan_init(), 1);
        chan_set_hooks(&hooks);
        jabber_free_all(); // a listener record an earlier test in the process left would stand for ours
        jabber_init();
        jabber_tu_state_reset();
        jabber_idle(); // opens the listener prosody dials back
        ASSERT_GT(jabber_s_listen_port(), 0);
        ASSERT_TRUE(prosody.start()) << prosody.log();
        ASSERT_TRUE(gw.start(prosody, {"--fn", "Bob Fn"})) << gw.out();
        alice = jabber_transport_user_new("alice", "gw.test");
        jabber_replace_text(&alice->suffix, "@gw");
        jabber_replace_text(&alice->description, "GW");
        jabber_replace_text(&alice->gateway_user, "12345");
        jabber_replace_text(&alice->gateway_password, "pw");
        alice->registered = 1;
        alice->connected_status = 2;
    }
    void TearDown() override {
        gw.stop();
        prosody.stop();
        jabber_delayed_message_free_all_and_deliver_now();
        jabber_free_all();
        chan_exit();
        chan_set_hooks(nullptr);
        tcp_cleanup();
        ini_clear_multi(INI_jabber_gateway);
        umsg_write_fclose();
        FriendsData::TearDown();
    }
    std::string log() {
        imsg_flush();
        return ktest::read_file(dir.file("log/debug.log"));
    }
    void pump(int turns) {
        for (int i = 0; i < turns; i++) {
            chan_run(10);
            chan_idle();
        }
    }
    void second() {
        fake_now += 1;
        jabber_idle();
        pump(2);
    }
    // Real time for the peers, a faked second every 50 turns (none with
    // clock false); at most about limit faked seconds (half-seconds of turns).
    bool until(const std::function<bool()>& pred, int limit = 40, bool clock = true) {
        for (int s = 0; s < limit; s++) {
            for (int i = 0; i < 50; i++) {
                pump(1);
                if (pred()) return true;
            }
            if (clock) second();
        }
        return false;
    }
    std::string stored(int mid) {
        umsg* m = umsg_read(2, mid);
        if (!m) return "";
        std::string s = std::string(m->from_display) + ": " + m->message;
        umsg_free(m);
        return s;
    }
    int send_to_gw(const char* text, std::string* result = nullptr) {
        umessage_parameters p;
        umessage_parameters_clear(&p);
        p.message = text;
        char bf[5000] = "";
        const int r = jabber_send_message(2, "Name <123@gw>", &p, bf);
        if (result) *result = bf;
        return r;
    }
};

TEST_F(JabberGatewayLoop, MessageBouncesOnceWhenTheGatewayServerIsGone) {
    std::string result;
    ASSERT_EQ(send_to_gw("hello", &result), 1);
    EXPECT_EQ(result, "Message sent to gw user");
    ASSERT_TRUE(until([&] { return gw.out().find("MSG alice@127.0.0.1 123@gw.test chat hello") != std::string::npos; }))
        << gw.out() << prosody.log() << log();
    // The echo is named by the contact's vCard once asked for.
    ASSERT_TRUE(until([&] { return !stored(1).empty(); })) << gw.out();
    EXPECT_EQ(stored(1), "Bob Fn <123@gw>: echo: hello");

    gw.stop();
    prosody.stop();
    ASSERT_TRUE(until([] { return jabber_server_chans_count() == 0; }, 20));
    ASSERT_EQ(send_to_gw("hello again"), 1);
    const int64_t sent_at = fake_now;
    while (fake_now < sent_at + 15) second();
    EXPECT_EQ(stored(2), "") << "nothing bounces before the time-out";
    second();
    EXPECT_EQ(stored(2), "123@gw <123@gw>: Your message to 123@gw could not be delivered. Could not connect to "
                         "transport server at gw.test (maybe 127.0.0.1:5269 is not accessible from the "
                         "internet)\n\nOriginal message:\n\nhello again");
    for (int i = 0; i < 20; i++) second();
    EXPECT_EQ(stored(3), "") << "one bounce only";
    EXPECT_EQ(jabber_server_pending_count(), 0);
}

// With the gateway down behind a running server, that server answers each
// message with an error reply that carries neither the body nor a text of
// its own: the sender is told all the same, once.
TEST_F(JabberGatewayLoop, MessageToAGatewayThatIsDownIsAnsweredToItsSender) {
    ASSERT_EQ(send_to_gw("first"), 1);
    ASSERT_TRUE(until([&] { return gw.out().find("MSG alice@127.0.0.1 123@gw.test chat first") != std::string::npos; }))
        << gw.out() << prosody.log() << log();
    ASSERT_TRUE(until([&] { return !stored(1).empty(); })) << gw.out();
    gw.stop();
    ASSERT_TRUE(until([&] { return prosody.log().find("gw.test") != std::string::npos &&
                                   prosody.log().find("disconnected") != std::string::npos; },
                      20, false))
        << prosody.log();
    std::string result;
    ASSERT_EQ(send_to_gw("anyone there", &result), 1);
    EXPECT_EQ(result, "Message sent to gw user");
    ASSERT_TRUE(until([&] { return !stored(2).empty(); }, 20)) << log() << prosody.log();
    // Named as the echo was; prosody's reason is in the error's text child.
    EXPECT_EQ(stored(2), "Bob Fn <123@gw>: Your message to 123@gw could not be delivered. The server at gw.test gave "
                         "this error message:\n\n'Component unavailable'");
    for (int i = 0; i < 5; i++) second();
    EXPECT_EQ(stored(3), "") << "one notice only";
}

TEST_F(JabberGatewayLoop, ErrorPresencesFromTheGatewayRetryAfter11_22_44Seconds) {
    user_state_set(1, 2, 2); // alice online
    jabber_transport_send_user_state(alice);
    ASSERT_TRUE(until([&] { return gw.out().find("PRESENCE alice@127.0.0.1 gw.test/registered") != std::string::npos; }))
        << gw.out() << prosody.log();
    gw.command("quiet");
    ASSERT_TRUE(gw.wait_line("DONE quiet", std::chrono::seconds(10)));
    for (int delay : {11, 22, 44}) {
        const size_t mark = gw.out().size();
        gw.command("error-presence alice@127.0.0.1 500 busy");
        ASSERT_TRUE(until([&] { return alice->retry_delay == delay; }, 20, false)) << delay << gw.out();
        const int64_t at = fake_now;
        while (alice->wait_for_offline_confirmation_before_connecting && fake_now < at + delay + 10) second();
        EXPECT_GE(fake_now - at, delay);
        EXPECT_LE(fake_now - at, delay + 5) << "the five-second tick resends once the wait is over";
        EXPECT_TRUE(until([&] { return gw.out().find("PRESENCE alice@127.0.0.1 gw.test/registered", mark) !=
                                       std::string::npos; },
                          20, false))
            << delay << gw.out();
    }
    EXPECT_STREQ(alice->fail_login_msg, "gw.test said: busy");
}

} // namespace
