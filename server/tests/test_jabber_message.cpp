// Messages from a gateway delivered to the local owner of the transport
// account: sender names, gateway error notices, refusals and drops, and the
// senders that are never delivered.
#include "jabber.h"
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "dmalloc.h"
#include "ini.h"
#include "umsg.h"

#include <string>
#include <vector>

#include "friends_fixture.h"

namespace {

// Shared by all tests in the process, so SetUp empties it before each one.
std::vector<std::string> sent; // stanzas the transport side sent, as text
// Installed as the gateway send hook, so stanzas end up here as text for the tests to inspect.
void catch_send(const char*, iks* x) { sent.push_back(iks_to_text(x)); }

// Gives each test one gateway, gw.test with suffix @gw, and one registered account on it, alice's.
// Tests feed stanzas in through deliver and read the outcome from the message store or from sent.
class JabberMessage : public friendstest::FriendsData {
protected:
    // Belongs to the transport user list, which TearDown frees, so it is valid only within one
    // test.
    transport_user* alice = nullptr;
    void SetUp() override {
        FriendsData::SetUp();
        ini_set_by_name("jabber_domain", "kestrum.test");
        // The setting holds several lines, so it is cleared first; otherwise a gateway left by
        // another test would stay beside this one.
        ini_clear_multi(INI_jabber_gateway);
        ini_add_multi(INI_jabber_gateway, "gw.test gw.test @gw 'GW' 'GW Name' 'GW Password' 1");
        ini_apply();
        jabber_xml_init();
        jabber_transports_init();
        jabber_tu_state_reset();
        jabber_gateway_set_send_hook(catch_send);
        sent.clear();
        ASSERT_EQ(jabber_transport_users_load(), 1);
        alice = jabber_transport_user_new("alice", "gw.test");
        jabber_replace_text(&alice->suffix, "@gw");
        alice->registered = 1;
        alice->connected_status = 2;
        // Cached under the full address, resource included. Without this entry a message from that
        // sender would be held while its vCard is fetched, and most tests would find nothing
        // stored.
        jabber_display_name_cache_set("123@gw.test/r", "Named");
    }
    void TearDown() override {
        // Held messages go out first, while the accounts and the message store they need still
        // exist. The unknown-sender test leaves one behind.
        jabber_delayed_message_free_all_and_deliver_now();
        jabber_free_transport_users();
        jabber_transports_free();
        jabber_display_name_cache_clear();
        jabber_gateway_set_send_hook(nullptr);
        ini_clear_multi(INI_jabber_gateway);
        umsg_write_fclose();
        FriendsData::TearDown();
    }
    // jabber_server_message_do on the message as a stream hands it on.
    int deliver(const std::string& xml, std::string* err = nullptr, int could_not_connect = 0) {
        int e = 0;
        iks* x = iks_tree(xml.c_str(), 0, &e);
        EXPECT_TRUE(x) << xml;
        char bf[5000] = "";
        // A result of 1 covers messages that were delivered, held or silently dropped; 0 is a
        // refusal, with its reason in bf. could_not_connect set to 1 stands for a bounce after the
        // gateway's server could not be reached.
        const int r = jabber_server_message_do(x, iks_packet(x), bf, could_not_connect, 0);
        // The packet refers to the tree, so the tree may go only after the call.
        iks_delete(x);
        if (err) *err = bf;
        return r;
    }
    // alice's stored message mid: "sender|subject|text", "" when none.
    std::string stored(int mid) {
        umsg* m = umsg_read(2, mid);
        if (!m) return "";
        // A missing subject reads as empty, which gives the "||" in the expected strings.
        std::string s = std::string(m->from_display) + "|" + (m->subject ? m->subject : "") + "|" + m->message;
        umsg_free(m);
        return s;
    }
};

// The sender is the one with the cached name, and the recipient is alice at the configured
// jabber_domain.
const char* const FROM = "from='123@gw.test/r' to='alice@kestrum.test/'";

TEST_F(JabberMessage, NamedSenderTextAndSubjectReachTheOwner) {
    EXPECT_EQ(deliver(std::string("<message ") + FROM + " type='chat'><subject>s</subject><body>hi</body></message>"), 1);
    EXPECT_EQ(stored(1), "Named <123@gw>|s|hi");
    // The cached name was enough, so no vCard was requested.
    EXPECT_TRUE(sent.empty());
}

// The name is looked for in the account's contacts first, then in the cache. If neither knows the
// sender, the message waits for a vCard.
TEST_F(JabberMessage, ContactNameComesFirstAndAnUnknownSenderIsHeldForItsVCard) {
    auto* c = static_cast<jabber_contact*>(d_malloc(sizeof(jabber_contact)));
    // Contacts are kept under the suffix form, 123@gw, not under the gateway's domain as in the
    // stanza.
    c->address = d_strdup("123@gw");
    c->display_name = d_strdup("Bobby");
    alice->contacts = c;
    EXPECT_EQ(deliver(std::string("<message ") + FROM + "><body>hi</body></message>"), 1);
    EXPECT_EQ(stored(1), "Bobby <123@gw>||hi");
    // No contact, no cached name: held, its vCard asked for, nothing stored yet.
    EXPECT_EQ(deliver("<message from='77@gw.test/r' to='alice@kestrum.test/'><body>who</body></message>"), 1);
    // The held message has not used up number 2, which the next delivery below takes.
    EXPECT_EQ(stored(2), "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("<iq type='get' to='77@gw.test/r'"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("vcard-temp"), std::string::npos) << sent[0];
    // An empty cached name delivers at once under the bare contact address.
    jabber_display_name_cache_set("78@gw.test/r", "");
    EXPECT_EQ(deliver("<message from='78@gw.test/r' to='alice@kestrum.test/'><body>at once</body></message>"), 1);
    EXPECT_EQ(stored(2), "78@gw <78@gw>||at once");
}

// The notice quotes the error's own text, else its text child, else the name of its condition,
// else "No Message". The original message is appended only when the error carried a body.
TEST_F(JabberMessage, GatewayErrorsBecomeOneNotice) {
    struct {
        const char* xml;
        int could_not_connect;
        const char* text;
    } cases[] = {
        {"<body>hi</body><error code='500'>boom</error>", 0,
         "Your message to 123@gw could not be delivered. The server at gw.test gave this error message:\n\n'boom'"
         "\n\nOriginal message:\n\nhi"},
        {"<body>hi</body>", 0,
         "Your message to 123@gw could not be delivered. The server at gw.test gave this error message:\n\n'No "
         "Message'\n\nOriginal message:\n\nhi"},
        {"<body>hi</body>", 1,
         "Your message to 123@gw could not be delivered. Could not connect to transport server at gw.test (maybe "
         "kestrum.test:5269 is not accessible from the internet)\n\nOriginal message:\n\nhi"},
        // Error replies mostly leave the body out and put what they say in a
        // text child, or say only their condition: the sender is told all the same.
        {"<error type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Gateway down</text></error>",
         0, "Your message to 123@gw could not be delivered. The server at gw.test gave this error message:\n\n"
            "'Gateway down'"},
        {"<error type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>", 0,
         "Your message to 123@gw could not be delivered. The server at gw.test gave this error message:\n\n"
         "'service-unavailable'"},
        {"<error code='503'/>", 0,
         "Your message to 123@gw could not be delivered. The server at gw.test gave this error message:\n\n"
         "'No Message'"},
        {"", 0,
         "Your message to 123@gw could not be delivered. The server at gw.test gave this error message:\n\n"
         "'No Message'"},
    };
    // Message numbers rise by one per case, so a case that stored two notices would shift the
    // numbers and fail the next comparison.
    int mid = 0;
    for (const auto& k : cases) {
        EXPECT_EQ(deliver(std::string("<message ") + FROM + " type='error'>" + k.xml + "</message>", nullptr,
                          k.could_not_connect),
                  1);
        EXPECT_EQ(stored(++mid), std::string("Named <123@gw>||") + k.text);
    }
}

// A refusal returns 0 with a text for the sender, while a drop returns 1 with no text. An error
// for an unknown user is dropped, since answering an error with another could go back and forth
// without end.
TEST_F(JabberMessage, RefusalsAndDrops) {
    struct {
        std::string xml;
        int result;
        const char* err;
    } cases[] = {
        // No such transport user: refused with the full address; an error is dropped.
        {"<message from='123@gw.test/r' to='zed@kestrum.test/x' type='chat'><body>a</body></message>", 0,
         "There is no user called \"zed@kestrum.test/x\""},
        {"<message from='123@gw.test/r' to='zed@kestrum.test/x' type='error'><body>a</body></message>", 1, ""},
        // Another gateway domain is another account: none.
        {"<message from='123@other.test/r' to='alice@kestrum.test/'><body>a</body></message>", 0,
         "There is no user called \"alice@kestrum.test/\""},
        // The gateway itself, its pointless notice and empty texts are dropped.
        {"<message from='gw.test' to='alice@kestrum.test/'><body>a</body></message>", 1, ""},
        {std::string("<message ") + FROM + "><body>Sending message failed, user is not connected.</body></message>", 1,
         ""},
        {std::string("<message ") + FROM + "/>", 1, ""},
    };
    for (const auto& k : cases) {
        std::string err;
        EXPECT_EQ(deliver(k.xml, &err), k.result) << k.xml;
        EXPECT_EQ(err, k.err) << k.xml;
    }
    // Checked once at the end: none of the cases, refused or dropped, may have stored anything.
    EXPECT_EQ(stored(1), "");
}

// Code 407 is handled apart from other errors. It says that the gateway no longer knows the
// account, so the registered mark is cleared and alice gets no notice, although the stanza has a
// body.
TEST_F(JabberMessage, RegistrationRequiredClearsTheAccountAndDeliversNothing) {
    EXPECT_EQ(deliver(std::string("<message ") + FROM + " type='error'><body>hi</body><error code='407'>reg</error>"
                                                         "</message>"),
              1);
    EXPECT_EQ(alice->registered, 0);
    EXPECT_EQ(stored(1), "");
}

TEST_F(JabberMessage, RejectedSenders) {
    // Names match without regard to case, "*" is a wildcard and "!" exempts a name: "bad*,!bad1"
    // rejects badguy but lets bad1 through.
    struct {
        const char* setting;
        const char* name;
        int rejected;
    } cases[] = {
        {"", "1002@icq", 0},
        {"1002@icq", "hotmail@msn", 1}, // one default address stands for the whole default list
        {"hotmail@msn", "1002@ICQ", 1},
        {"bad*,!bad1", "badguy", 1},
        {"bad*,!bad1", "bad1", 0},
        {"bad*", "Named", 0},
    };
    for (const auto& k : cases) {
        // No ini_apply is needed between cases; the changed list counts from the next call.
        ini_set_by_name("jabber_reject_from", k.setting);
        EXPECT_EQ(jabber_reject_from(k.name), k.rejected) << k.setting << " " << k.name;
    }
    // The pattern matches the display name "Named", not the address 123@gw, so the list also
    // applies to names taken from the cache.
    ini_set_by_name("jabber_reject_from", "Nam*");
    std::string err;
    EXPECT_EQ(deliver(std::string("<message ") + FROM + "><body>hi</body></message>", &err), 0);
    EXPECT_EQ(err, "Sorry, we don't deliver messages from \"Named\"");
}

} // namespace
