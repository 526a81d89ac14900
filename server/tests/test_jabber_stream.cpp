// Jabber server-to-server streams driven in-process against peers played by
// the test on 127.0.0.2 and 127.0.0.3, each test in a network namespace of
// its own so that port 5269 is its own.
#include "dmalloc.h"
#include "jabber_net.h"

#include <regex>

namespace {

using jtest::Client;
using jtest::OUR_HEAD;
using jtest::STREAM_NS;
using jtest::peer_head;
using jtest::text_between;
using nettest::set;

class JabberStream : public jtest::JabberNet {};

TEST_F(JabberStream, WrongNamespaceGetsOnlyTheStreamErrorAndTheClose) {
    struct {
        std::string head, error;
    } cases[] = {
        {peer_head("", "jabber:client"), "expected attribute 'xmlns' to have value 'jabber:server'"},
        {peer_head("", "jabber:server", "jabber:other"),
         "expected attribute 'xmlns:db' to have value 'jabber:server:dialback'"},
    };
    for (const auto& k : cases) {
        auto c = dial();
        c->send_text(k.head);
        ASSERT_TRUE(await_close(*c)) << k.error;
        EXPECT_EQ(c->got(), "<stream:error>" + k.error + "; connection closed.</stream:error>\n");
    }
}

TEST_F(JabberStream, StanzaBeforeDialbackIsRefusedWith401AndStreamEndKeepsTheConnection) {
    auto c = dial();
    ASSERT_FALSE(open_accepted(*c).empty());
    c->send_text("<message from='a@127.0.0.2' to='b@127.0.0.1' type='chat' id='m1'><body>hi</body></message>");
    ASSERT_TRUE(wait_for(*c, "</message>"));
    EXPECT_EQ(c->got(), "<message from='b@127.0.0.1' to='a@127.0.0.2' id='m1' type='error'><body>hi</body>"
                        "<error code='401'>Server dialback authentication must be completed before you can do "
                        "anything else</error></message>");
    c->forget();
    // A "valid" result on an accepted stream proves nothing.
    c->send_text("<db:result from='127.0.0.2' to='127.0.0.1' type='valid'/>"
                 "<message from='a@127.0.0.2' to='b@127.0.0.1'><body>2</body></message>");
    ASSERT_TRUE(wait_for(*c, "</message>"));
    EXPECT_NE(c->got().find("code='401'"), std::string::npos) << c->got();
    c->forget();
    c->send_text("<foo/></stream:stream>");
    pump(20);
    c->drain();
    EXPECT_FALSE(c->closed());
    EXPECT_EQ(c->got(), "");
    EXPECT_NE(log().find("unrecognized jabber stanza (foo)"), std::string::npos);
}

// Receiving server: each domain a peer claims on a stream is asked back at
// that domain and admitted on that stream alone once proved.
TEST_F(JabberStream, ClaimedDomainIsAdmittedOnlyOnceProvedAndOnlyForItself) {
    const int auth = listen_peer("127.0.0.2");
    ASSERT_GE(auth, 0);
    auto in = dial();
    const std::string sid = open_accepted(*in);
    ASSERT_FALSE(sid.empty());
    in->send_text("<db:result from='127.0.0.2' to='127.0.0.1'>KEYA</db:result>");
    pump(5);
    second(); // the queue opens a stream to the claimed domain
    auto out = accept_on(auth);
    ASSERT_TRUE(out && out->connected());
    ASSERT_TRUE(wait_for(*out, OUR_HEAD + ">"));
    second(); // the waiting db:verify leaves on the unverified stream
    ASSERT_TRUE(wait_for(*out, "</db:verify>"));
    EXPECT_NE(out->got().find("<db:verify to='127.0.0.2' from='127.0.0.1' id='" + sid + "'>KEYA</db:verify>"),
              std::string::npos)
        << out->got();
    // An answer naming another stream changes nothing.
    out->send_text("<stream:stream xmlns='jabber:server' xmlns:db='jabber:server:dialback' xmlns:stream='" +
                   STREAM_NS + "' id='P1'><db:verify from='127.0.0.2' to='127.0.0.1' id='NOTIT' type='valid'/>");
    pump(10);
    in->drain();
    EXPECT_EQ(in->got(), "");
    in->send_text("<message from='x@127.0.0.2' to='nobody@127.0.0.1' type='chat'><body>1</body></message>");
    ASSERT_TRUE(wait_for(*in, "</message>"));
    EXPECT_NE(in->got().find("code='401'"), std::string::npos);
    in->forget();

    out->send_text("<db:verify from='127.0.0.2' to='127.0.0.1' id='" + sid + "' type='valid'/>");
    ASSERT_TRUE(wait_for(*in, "/>"));
    EXPECT_EQ(in->got(), "<db:result to='127.0.0.2' from='127.0.0.1' type='valid'/>");
    in->forget();

    // Admitted: refused for want of a user, the refusal waits for our own stream.
    const int before = jabber_server_pending_count();
    in->send_text("<message from='x@127.0.0.2' to='nobody@127.0.0.1' type='chat'><body>2</body></message>");
    pump(10);
    in->drain();
    EXPECT_EQ(in->got(), "");
    EXPECT_EQ(jabber_server_pending_count(), before + 1);

    struct {
        const char* from;
        const char* text;
    } refused[] = {
        {"x@other.test", "From server name does not match verified host name (other.test)(127.0.0.2)"},
        {"", "You must supply a valid from field"},
    };
    for (const auto& r : refused) {
        in->send_text(std::string("<message ") + (r.from[0] ? std::string("from='") + r.from + "' " : "") +
                      "to='nobody@127.0.0.1'><body>3</body></message>");
        ASSERT_TRUE(wait_for(*in, "</message>"));
        EXPECT_NE(in->got().find(std::string("<error code='403'>") + r.text + "</error>"), std::string::npos)
            << in->got();
        in->forget();
    }
    in->send_text("<message from='x@127.0.0.2' to='nobody@elsewhere'><body>4</body></message>");
    ASSERT_TRUE(wait_for(*in, "</message>"));
    EXPECT_NE(in->got().find("To server name does not match our host name (elsewhere)(127.0.0.1)"), std::string::npos);
    in->forget();

    // A second domain claimed on the same stream starts unverified; the first stays proved.
    in->send_text("<db:result from='127.0.0.3' to='127.0.0.1'>KEYB</db:result>");
    pump(5);
    in->send_text("<message from='x@127.0.0.3' to='nobody@127.0.0.1'><body>5</body></message>");
    ASSERT_TRUE(wait_for(*in, "</message>"));
    EXPECT_NE(in->got().find("From server name does not match verified host name (127.0.0.3)(127.0.0.3)"),
              std::string::npos)
        << in->got();
    in->forget();
    in->send_text("<message from='x@127.0.0.2' to='nobody@127.0.0.1' type='chat'><body>6</body></message>");
    pump(10);
    in->drain();
    EXPECT_EQ(in->got(), "");
    // A claim made again starts over unverified.
    in->send_text("<db:result from='127.0.0.2' to='127.0.0.1'>KEYC</db:result>");
    pump(5);
    in->send_text("<message from='x@127.0.0.2' to='nobody@127.0.0.1'><body>7</body></message>");
    ASSERT_TRUE(wait_for(*in, "</message>"));
    EXPECT_NE(in->got().find("code='401'"), std::string::npos) << in->got();
    // Refusals go to the domain each message came from, not to the stream's latest claim.
    out->forget();
    out->send_text("<db:result from='127.0.0.2' to='127.0.0.1' type='valid'/>");
    pump(5);
    second();
    ASSERT_TRUE(wait_for(*out, "<body>6</body>"));
    EXPECT_NE(out->got().find("<message from='nobody@127.0.0.1' to='x@127.0.0.2' type='error'><body>6</body>"
                              "<error>There is no user called &quot;nobody@127.0.0.1&quot;</error></message>"),
              std::string::npos)
        << out->got();
}

// Originating and authoritative server: our key and stream id are checked
// when the peer asks back; the queue lets a message go once the peer says valid.
TEST_F(JabberStream, AuthoritativeAnswerAndQueuedMessagesLeaveOnceVerified) {
    const int peer = listen_peer("127.0.0.2");
    ASSERT_GE(peer, 0);
    iks* m = iks_new("message");
    iks_insert_attrib(m, "to", "u@127.0.0.2");
    iks_insert_attrib(m, "from", "me@127.0.0.1");
    iks_insert_cdata(iks_insert(m, "body"), "queued", 0);
    jabber_server_send("127.0.0.2", m, 0);
    iks_delete(m); // the queue holds its own copy
    EXPECT_EQ(jabber_server_pending_count(), 1);
    auto out = accept_on(peer);
    ASSERT_TRUE(out && out->connected());
    ASSERT_TRUE(wait_for(*out, OUR_HEAD + ">"));
    EXPECT_EQ(out->got(), OUR_HEAD + ">"); // no id, no declaration, no "/>"
    out->forget();
    out->send_text("<stream:stream xmlns='jabber:server' xmlns:db='jabber:server:dialback' xmlns:stream='" +
                   STREAM_NS + "' id='PEERID'>");
    ASSERT_TRUE(wait_for(*out, "</db:result>"));
    const std::string key = text_between(out->got(), "<db:result to='127.0.0.2' from='127.0.0.1'>", "</db:result>");
    ASSERT_TRUE(std::regex_match(key, std::regex("[0-9A-F]{50}"))) << out->got();
    out->forget();

    // A stanza that needs no verified stream leaves on this one at the next pass.
    iks* v = iks_new("db:verify");
    iks_insert_attrib(v, "to", "127.0.0.2");
    jabber_server_send_do("127.0.0.2", v, 0, 1);
    ASSERT_TRUE(wait_for(*out, "<db:verify to='127.0.0.2'/>"));
    out->forget();

    auto back = dial();
    ASSERT_FALSE(open_accepted(*back).empty());
    struct {
        std::string from, id, key, type;
    } cases[] = {
        {"127.0.0.2", "PEERID", key, "valid"},
        {"127.0.0.2", "OTHER", key, "invalid"},
        {"127.0.0.2", "", key, "invalid"},
        {"127.0.0.2", "PEERID", (key[0] == '0' ? "1" : "0") + key.substr(1), "invalid"},
        {"127.0.0.2", "PEERID", "", "invalid"},
        {"127.0.0.9", "PEERID", key, "invalid"},
    };
    for (const auto& k : cases) {
        back->send_text("<db:verify from='" + k.from + "' to='127.0.0.1' id='" + k.id + "'>" + k.key + "</db:verify>");
        ASSERT_TRUE(wait_for(*back, "/>"));
        EXPECT_EQ(back->got(), "<db:verify to='" + k.from + "' from='127.0.0.1' id='" + k.id + "' type='" + k.type +
                                   "'/>")
            << k.id << " " << k.key;
        back->forget();
    }
    EXPECT_NE(log().find("Stream id does not match [OTHER],[PEERID]"), std::string::npos);
    EXPECT_EQ(log().find(key), std::string::npos); // keys stay out of the logs
    EXPECT_NE(data_log().find("<db:result to='127.0.0.2' from='127.0.0.1'>*****"), std::string::npos);
    EXPECT_EQ(data_log().find(key), std::string::npos);

    second();
    out->drain();
    EXPECT_EQ(out->got().find("queued"), std::string::npos); // not verified yet
    out->send_text("<db:result from='127.0.0.2' to='127.0.0.1' type='valid'/>");
    pump(5);
    second();
    ASSERT_TRUE(wait_for(*out, "</message>"));
    EXPECT_EQ(out->got(), "<message to='u@127.0.0.2' from='me@127.0.0.1'><body>queued</body></message>");
    EXPECT_EQ(jabber_server_pending_count(), 0);
    out->forget();

    // A newer, unverified stream to the same domain: a new message leaves at
    // once on the older verified one, a queued record waits for the newest.
    ASSERT_EQ(jabber_server_connect("127.0.0.2"), 1);
    auto newer = accept_on(peer);
    ASSERT_TRUE(newer && newer->connected());
    iks* now_msg = iks_new("message");
    iks_insert_cdata(iks_insert(now_msg, "body"), "at once", 0);
    jabber_server_send("127.0.0.2", now_msg, 1);
    ASSERT_TRUE(wait_for(*out, "at once"));
    EXPECT_EQ(jabber_server_pending_count(), 0);

    // A db:result request on an outgoing stream ends it.
    out->send_text("<db:result from='127.0.0.2' to='127.0.0.1'>X</db:result>");
    ASSERT_TRUE(await_close(*out));
    EXPECT_NE(log().find("got a db:result request on outgoing channel (127.0.0.2)"), std::string::npos);
}

TEST_F(JabberStream, UnsentStanzasExpireAfterTheTimeoutWithoutWireTraffic) {
    // Nothing listens on 127.0.0.3: every pass tries to connect again.
    struct {
        const char* xml;
        const char* log;
    } cases[] = {
        {"<message to='a@127.0.0.3' from='b@127.0.0.1' type='error'><body>e</body></message>",
         "Ignoring error packet that can't be sent"},
        {"<message to='a@127.0.0.3' from='b@127.0.0.1' type='chat'><body>c</body></message>",
         "*** expire jabber_to_send packet"},
        {"<presence to='127.0.0.3' from='b@127.0.0.1'/>", "*** expire jabber_to_send packet"},
    };
    for (const auto& k : cases) {
        int err = 0;
        iks* x = iks_tree(k.xml, 0, &err);
        ASSERT_TRUE(x);
        jabber_server_send("127.0.0.3", x, 1);
        EXPECT_EQ(jabber_server_pending_count(), 1);
        for (int i = 0; i < 15; i++) second();
        EXPECT_EQ(jabber_server_pending_count(), 1) << "a record whose time equals now gets one more pass";
        second();
        EXPECT_EQ(jabber_server_pending_count(), 0) << k.xml;
        EXPECT_NE(log().find(k.log), std::string::npos) << k.xml;
    }
    EXPECT_EQ(jabber_server_chans_count(), 0);
}

TEST_F(JabberStream, ConnectTargetsAndTheNewestAcceptedStream) {
    EXPECT_EQ(jabber_server_connect("127.0.0.1"), 0); // never to ourselves
    EXPECT_EQ(jabber_server_chans_count(), 0);

    // A gateway's connect host (with a port) is dialled; the record keeps the domain.
    const int alt = listen_peer("127.0.0.2", 5270);
    ASSERT_GE(alt, 0);
    transport t{};
    t.domain = const_cast<char*>("gw.test");
    t.connect_host = const_cast<char*>("127.0.0.2:5270");
    transports = &t;
    EXPECT_STREQ(jabber_server_host_fix("gw.test"), "127.0.0.2:5270");
    EXPECT_STREQ(jabber_server_host_fix("gw.other"), "gw.other");
    ASSERT_EQ(jabber_server_connect("gw.test"), 1);
    transports = nullptr;
    auto g = accept_on(alt);
    ASSERT_TRUE(g && g->connected());
    ASSERT_TRUE(wait_for(*g, OUR_HEAD + ">"));
    chan* gc = jabber_server_find_chan_do("gw.test", 0, 0, 1);
    ASSERT_TRUE(gc);
    EXPECT_STREQ(static_cast<jabber_info*>(gc->jabber)->host, "gw.test");

    // Two accepted streams from one domain: the newer one is found.
    auto a = dial(), b = dial();
    ASSERT_FALSE(open_accepted(*a).empty());
    const std::string bid = open_accepted(*b);
    ASSERT_FALSE(bid.empty());
    a->send_text("<db:result from='127.0.0.2' to='127.0.0.1'>K</db:result>");
    pump(5);
    b->send_text("<db:result from='127.0.0.2' to='127.0.0.1'>K</db:result>");
    pump(5);
    chan* found = jabber_server_find_chan_do("127.0.0.2", 0, 1, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(static_cast<jabber_info*>(found->jabber)->stream_id, bid);
    EXPECT_EQ(jabber_server_find_chan_do("127.0.0.2", 1, 1, 0), nullptr); // none proved
    // An empty key asks nothing back.
    const int queued = jabber_server_pending_count();
    a->send_text("<db:result from='127.0.0.5' to='127.0.0.1'></db:result>");
    pump(5);
    EXPECT_EQ(jabber_server_pending_count(), queued);
    EXPECT_NE(log().find("Empty db:result call"), std::string::npos);
}

TEST_F(JabberStream, ConnectionOverTheChannelLimitGetsOneRefusalLine) {
    set("max_chans", std::to_string(chan_get_num_chans()));
    auto c = dial();
    ASSERT_TRUE(await_close(*c));
    EXPECT_EQ(c->got(), "520 Rejecting connection - too many existing connections\r\n");
}

// A peer opens its stream first: one that has not within socket_head_expire
// is closed, an opened stream stays.
TEST_F(JabberStream, ConnectionsThatOpenNoStreamAreClosedAfterSocketHeadExpire) {
    set("socket_head_expire", "5 seconds");
    const int no_head = chan_fair_count(CHAN_FAIR_NO_HEAD);
    auto silent = dial();
    auto trickle = dial("127.0.0.3");
    auto opened = dial();
    ASSERT_FALSE(open_accepted(*opened).empty());
    trickle->send_text(peer_head().substr(0, 30)); // bytes that never make a header
    pump(5);
    advance(5);
    pump(5);
    for (Client* c : {silent.get(), trickle.get(), opened.get()}) {
        c->drain();
        EXPECT_FALSE(c->closed()) << "not before socket_head_expire";
    }
    advance(1);
    EXPECT_TRUE(await_close(*silent));
    EXPECT_TRUE(await_close(*trickle));
    opened->drain();
    EXPECT_FALSE(opened->closed());
    EXPECT_EQ(silent->got(), "");
    EXPECT_EQ(jabber_server_chans_count(), 1);
    EXPECT_NE(log().find("it has opened no stream in 6 seconds"), std::string::npos) << log();
    EXPECT_EQ(chan_fair_count(CHAN_FAIR_NO_HEAD), no_head + 2);
}

TEST_F(JabberStream, OneAddressHoldsItsShareOfConnectionsOnly) {
    set("max_chans_per_ip", "2");
    const int refused = chan_fair_count(CHAN_FAIR_REFUSED);
    auto a = dial(), b = dial();
    ASSERT_TRUE(pump_until([] { return chan_shares_held("127.0.0.2") == 2; }));
    auto over = dial();
    ASSERT_TRUE(await_close(*over));
    EXPECT_EQ(over->got(), "520 Rejecting connection - too many existing connections\r\n");
    auto other = dial("127.0.0.3");
    ASSERT_FALSE(open_accepted(*other).empty()) << "another address is another peer";
    for (Client* c : {a.get(), b.get()}) {
        c->drain();
        EXPECT_FALSE(c->closed());
    }
    EXPECT_EQ(chan_fair_count(CHAN_FAIR_REFUSED), refused + 1);
}

// With nearly every channel taken, a new peer closes the connection that has
// been silent longest without opening its stream; opened streams stay.
TEST_F(JabberStream, AtTheChannelCapANewPeerClosesTheOldestSilentConnection) {
    set("max_chans", std::to_string(chan_get_num_chans() + 3));
    const int evicted = chan_fair_count(CHAN_FAIR_EVICTED);
    auto oldest = dial();
    pump(3);
    advance(1);
    auto opened = dial("127.0.0.3");
    ASSERT_FALSE(open_accepted(*opened).empty());
    auto silent = dial();
    pump(3);
    advance(3);
    // An address over its share is refused and closes nobody.
    set("max_chans_per_ip", "1");
    auto over = dial("127.0.0.3");
    ASSERT_TRUE(await_close(*over));
    EXPECT_EQ(over->got(), "520 Rejecting connection - too many existing connections\r\n");
    oldest->drain();
    EXPECT_FALSE(oldest->closed());
    set("max_chans_per_ip", "64");
    auto fresh = dial("127.0.0.3");
    ASSERT_TRUE(await_close(*oldest));
    EXPECT_EQ(oldest->got(), "");
    ASSERT_FALSE(open_accepted(*fresh).empty()) << fresh->got();
    for (Client* c : {opened.get(), silent.get()}) {
        c->drain();
        EXPECT_FALSE(c->closed());
    }
    EXPECT_EQ(chan_fair_count(CHAN_FAIR_EVICTED), evicted + 1);
    EXPECT_NE(log().find("to make room for a new connection"), std::string::npos);
}

TEST_F(JabberStream, NewPortSettingMovesTheListenerAtTheNextSecond) {
    set("jabber_server_port", "5270");
    second();
    EXPECT_EQ(jabber_s_listen_port(), 5270);
    auto c = std::make_unique<Client>(5270, "127.0.0.1", "127.0.0.2");
    ASSERT_FALSE(open_accepted(*c).empty());
    EXPECT_FALSE(Client(5269, "127.0.0.1").connected());
}

TEST_F(JabberStream, ElementThatNeverEndsMayNotOutgrowTheInputLimit) {
    set("max_tcp_data_size", "20000");
    auto c = dial();
    ASSERT_FALSE(open_accepted(*c).empty());
    c->send_text("<message from='a@127.0.0.2' to='b@127.0.0.1'><body>");
    const std::string chunk(5000, 'x');
    for (int i = 0; i < 3; i++) {
        c->send_text(chunk);
        pump(5);
    }
    c->drain();
    EXPECT_FALSE(c->closed());
    c->send_text("</body></message>" + chunk); // complete packets start the count again
    pump(5);
    for (int i = 0; i < 5 && !c->closed(); i++) {
        c->send_text(chunk);
        pump(5);
        c->drain();
    }
    EXPECT_TRUE(await_close(*c));
}

TEST(JabberKeys, FiftyUpperCaseHexDigitsEachTimeAnew) {
    char* a = jabber_create_dialback_or_id_key();
    char* b = jabber_create_dialback_or_id_key();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{50}"))) << a;
    EXPECT_STRNE(a, b);
    d_free(a);
    d_free(b);
}

} // namespace
