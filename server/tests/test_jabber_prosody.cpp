// The gateway's streams against a real prosody with the scripted gateway
// component: dialback both ways, messages both ways over verified streams.
#include "jabber_fixture.h"
#include "jabber_net.h"

namespace {

class JabberProsody : public jtest::JabberNet {
protected:
    jtest::Prosody prosody;
    jtest::Gateway gw;
    transport gw_line{};
    void SetUp() override {
        JabberNet::SetUp();
        if (HasFatalFailure()) return;
        gw_line.domain = const_cast<char*>("gw.test");
        gw_line.connect_host = const_cast<char*>("127.0.0.2");
        transports = &gw_line;
        ASSERT_TRUE(prosody.start()) << prosody.proc.out() << prosody.log();
        ASSERT_TRUE(gw.start(prosody)) << gw.out();
    }
    void TearDown() override {
        transports = nullptr;
        gw.stop();
        prosody.stop();
        JabberNet::TearDown();
    }
    // Runs the loop in real time (a faked second each 100 turns of 10 ms)
    // until the gateway's output holds text; at most about limit seconds.
    bool until_gateway_says(const std::string& text, int limit = 20) {
        for (int s = 0; s < limit; s++) {
            if (pump_until([&] { return gw.out().find(text) != std::string::npos; }, 100)) return true;
            second();
        }
        return false;
    }
};

TEST_F(JabberProsody, MessagesCrossVerifiedStreamsBothWays) {
    iks* m = iks_new("message");
    iks_insert_attrib(m, "to", "123@gw.test/");
    iks_insert_attrib(m, "from", "alice@127.0.0.1/");
    iks_insert_attrib(m, "type", "chat");
    iks_insert_cdata(iks_insert(m, "body"), "hello", 0);
    jabber_server_send("gw.test", m, 1);
    ASSERT_TRUE(until_gateway_says("MSG alice@127.0.0.1 123@gw.test chat hello"))
        << gw.out() << "\n" << prosody.log() << "\n" << log();
    chan* out = jabber_server_find_chan_do("gw.test", 1, 0, 1);
    ASSERT_TRUE(out);
    // The echo comes on prosody's own stream, proved by asking gw.test back;
    // with no such local user it is refused back through our stream.
    ASSERT_TRUE(until_gateway_says(" error echo: hello")) << gw.out() << "\n" << prosody.log() << "\n" << log();
    EXPECT_TRUE(jabber_server_find_chan_do("gw.test", 1, 1, 0));
    EXPECT_EQ(jabber_server_find_chan_do("gw.test", 1, 0, 1), out); // one stream carried it all
}

} // namespace
