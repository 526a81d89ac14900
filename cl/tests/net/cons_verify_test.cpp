// Certificate questions against real servers: two openssl s_server -www
// with different self-signed certificates asked one after the other, one
// certificate from two connections asked and answered once, and the
// waiting entry of a connection that is deleted.
#include "core/cons_state.h"
#include "net/MivraConsManager.h"
#include "net/MivraHttp.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "net/tcplib.h"
#include "net_support.h"
#include "testsupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/pem.h>
#include <regex>

namespace {

using namespace cl;
using TMain_Menu::ModalMessages;

// The target of one Get. Its address travels through the request as a bare void*, so it has to
// stay alive until on_result has run. The done flag is separate from body because an answer with
// an empty body still counts as an answer.
struct Result {
    bool done = false;
    std::string body;
};

void on_result(void* ctx, const std::string&, const std::string& body) {
    auto* r = static_cast<Result*>(ctx);
    r->done = true;
    r->body = body;
}

// Each test starts its servers with serve(), points a manager at them with make(), and pumps until
// the questions or results it needs have arrived.
class CertificateQuestions : public testing::Test {
protected:
    // The message list and the refused certificates are reached through free functions and outlive
    // a fixture, so they are emptied here; otherwise a refusal from one test could suppress a
    // question in the next.
    void SetUp() override {
        nettest::ensure_app();
        tcp_ssl_init();
        TLogin::PendingCallsInit();
        ModalMessages().clear();
        RefusedCertificates().clear();
        asked.clear();
        // Copies each message, so asked still counts a question after its answer has taken it out
        // of ModalMessages(). The lambda holds this, which is why TearDown unsets it.
        TMain_Menu::ModalMessageObserver() = [this](const TMain_Menu::ModalMessage& m) { asked.push_back(m); };
        ASSERT_TRUE(nettest::self_signed(dir, "one"));
        ASSERT_TRUE(nettest::self_signed(dir, "two"));
    }
    // The observer goes first, so nothing raised during the teardown is recorded. The manager is
    // destroyed before the pending calls and the SSL state it was running on are taken down.
    void TearDown() override {
        TMain_Menu::ModalMessageObserver() = nullptr;
        cons.reset();
        TMain_Menu::DropModalMessages(nullptr);
        RefusedCertificates().clear();
        ConsTakeForceFlag();
        TLogin::PendingCallsDestroy();
        tcp_ssl_free();
    }
    // The main host on the first port, a second SSL host (id 7) on the other.
    void make(int first, int second) {
        // Call it after serve(), since the ports are known only then. The host slot is filled
        // before CreateHostServer2 gets its address. Both requests start at once, so either server
        // may be the first to raise a question.
        connection_settings s;
        s.program = "/kestrum";
        s.keep_alive = true;
        s.time_out = 20;
        cons = std::make_unique<MivraConsManager>(&proxy, "https://127.0.0.1", first, s);
        cons->hosts[0] = server{7, second, "127.0.0.1", "", ""};
        cons->host_servers.push_back(cons->CreateHostServer2(&cons->hosts[0], true));
        cons->Get(cons->GetMainHid(), "&cmd=ping", nullptr, {on_result, &main_result});
        cons->Get(7, "&cmd=ping", nullptr, {on_result, &other_result});
    }
    // The space after the port is part of the search, so that port 4433 does not match a text
    // naming 44330.
    bool server_named(const TMain_Menu::ModalMessage& m, int port) {
        return m.text.find("https://127.0.0.1:" + std::to_string(port) + " ") != std::string::npos;
    }
    bool serve(nettest::Peer& peer, const std::string& name) {
        return nettest::s_server(peer, dir.file(name + ".pem"), dir.file(name + ".key"));
    }
    ktest::TempDir dir;
    std::vector<TMain_Menu::ModalMessage> asked;  // every question, in order
    proxy_settings proxy;
    std::unique_ptr<MivraConsManager> cons;
    // Members are destroyed in reverse order, so these would go before cons; the cons.reset() in
    // TearDown ends the manager while they still exist.
    Result main_result, other_result;
};

TEST_F(CertificateQuestions, TwoCertificatesAreAskedOneAfterTheOther) {
    nettest::Peer a, b;
    ASSERT_TRUE(serve(a, "one"));
    ASSERT_TRUE(serve(b, "two"));
    make(a.port, b.port);
    // Two waiting entries but one message: both certificates have been met, and the second
    // question is held back.
    ASSERT_TRUE(nettest::pump_until([&] { return cons->verify_waiting.size() == 2 && ModalMessages().size() == 1; }));
    // Pumps on to give a second question the time to show up wrongly; the count in asked would
    // reveal it.
    nettest::pump_for(50);
    ASSERT_EQ(asked.size(), 1u);
    const TMain_Menu::ModalMessage first = ModalMessages()[0];
    EXPECT_EQ(first.title, "Accept Certificate?");
    EXPECT_EQ(first.button_text[0], "Yes");
    EXPECT_EQ(first.button_text[1], "No");
    int code = cons->verify_waiting[0].result;
    EXPECT_NE(first.text.find("\n\nError message:" + std::string(tcp_verify_error_name(code)) + "\n\n"),
              std::string::npos)
        << first.text;
    EXPECT_NE(first.text.find("This is not a certificate of a server you have chosen to trust."), std::string::npos);
    EXPECT_NE(first.text.find("Certificate Data:\n"), std::string::npos);
    // Which handshake ends first is not fixed, so the roles of the two results are derived from
    // the port in the question.
    bool main_first = server_named(first, a.port);
    ASSERT_TRUE(main_first || server_named(first, b.port)) << first.text;
    Result& accepted = main_first ? main_result : other_result;
    Result& refused = main_first ? other_result : main_result;

    // The second argument is the index into button_text: 0 is Yes, 1 is No.
    TMain_Menu::AnswerModalMessage(0, 0);  // Yes
    ASSERT_TRUE(nettest::pump_until([&] { return accepted.done && ModalMessages().size() == 1; }));
    // This complaint is about the page that s_server -www sends back, so finding it shows that the
    // request went through after the Yes. A refused connection ends without it.
    EXPECT_NE(accepted.body.find("is not a Kestrum Server"), std::string::npos) << accepted.body;
    EXPECT_FALSE(refused.done);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(server_named(ModalMessages()[0], main_first ? b.port : a.port)) << ModalMessages()[0].text;

    TMain_Menu::AnswerModalMessage(0, 1);  // No
    ASSERT_TRUE(nettest::pump_until([&] { return refused.done; }));
    EXPECT_EQ(refused.body.find("is not a Kestrum Server"), std::string::npos) << refused.body;
    EXPECT_TRUE(cons->verify_waiting.empty());
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(CertificateQuestions, OneCertificateOfTwoConnectionsIsAskedAndAnsweredOnce) {
    nettest::Peer a, a2;
    ASSERT_TRUE(serve(a, "one"));
    ASSERT_TRUE(serve(a2, "one"));
    make(a.port, a2.port);
    // Both connections hold the certificate; one entry, one question.
    auto holding = [&] {
        // Counts the connections that hold a certificate, over all host servers. Waiting for one
        // message alone would not do: it is there as soon as the first connection has its
        // certificate, before the second has had a chance to ask.
        int n = 0;
        for (const auto& hs : cons->host_servers)
            for (int i = 0; i < hs->con_count; i++) n += hs->cons[i].http->certificate != nullptr;
        return n;
    };
    ASSERT_TRUE(nettest::pump_until([&] { return holding() == 2 && ModalMessages().size() == 1; }));
    EXPECT_EQ(cons->verify_waiting.size(), 1u);
    TMain_Menu::AnswerModalMessage(0, 0);
    ASSERT_TRUE(nettest::pump_until([&] { return main_result.done && other_result.done; }));
    EXPECT_NE(main_result.body.find("is not a Kestrum Server"), std::string::npos) << main_result.body;
    EXPECT_NE(other_result.body.find("is not a Kestrum Server"), std::string::npos) << other_result.body;
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(cons->verify_waiting.empty());
}

TEST_F(CertificateQuestions, DeletedConnectionTakesItsWaitingEntryAlong) {
    nettest::Peer a, b;
    ASSERT_TRUE(serve(a, "one"));
    ASSERT_TRUE(serve(b, "two"));
    make(a.port, b.port);
    ASSERT_TRUE(nettest::pump_until([&] { return cons->verify_waiting.size() == 2 && ModalMessages().size() == 1; }));
    // Index into the host servers: 0 is the main host, 1 the host with id 7. With 0 asked, 1 - 0
    // picks the other one for deletion.
    int asked_host = server_named(ModalMessages()[0], a.port) ? 0 : 1;
    // The one not asked yet goes with its host server.
    cons->HostDeleteAndReCreate(1 - asked_host);
    ASSERT_EQ(cons->verify_waiting.size(), 1u);
    EXPECT_TRUE(cons->verify_waiting[0].asked);
    // The asked one stays open, without its connection.
    cons->HostDeleteAndReCreate(asked_host);
    ASSERT_EQ(cons->verify_waiting.size(), 1u);
    EXPECT_EQ(cons->verify_waiting[0].http, nullptr);
    // The answer removes the entry at once, without pumping. Even a Yes has no connection left to
    // continue, so neither result is completed below.
    TMain_Menu::AnswerModalMessage(0, 0);
    EXPECT_TRUE(cons->verify_waiting.empty());
    nettest::pump_for(50);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(main_result.done);
    EXPECT_FALSE(other_result.done);
}

// A refused certificate met again by a connection the client makes on its
// own (a retry) is refused without a question; once the person starts a
// connection, it is asked about again.
TEST_F(CertificateQuestions, ARefusedCertificateIsAskedAgainOnlyWhenAConnectionIsStarted) {
    nettest::Peer a, b;
    ASSERT_TRUE(serve(a, "one"));
    ASSERT_TRUE(serve(b, "two"));
    make(a.port, b.port);
    ASSERT_TRUE(nettest::pump_until([&] { return cons->verify_waiting.size() == 2 && ModalMessages().size() == 1; }));
    const bool main_first = server_named(ModalMessages()[0], a.port);
    const int hid = main_first ? cons->GetMainHid() : 7;
    Result& refused = main_first ? main_result : other_result;
    TMain_Menu::AnswerModalMessage(0, 1);  // No
    // Waits for the second question as well, because the next answer addresses message 0 and needs
    // it to be there.
    ASSERT_TRUE(nettest::pump_until([&] { return refused.done && ModalMessages().size() == 1; }));
    TMain_Menu::AnswerModalMessage(0, 1);  // the other one refused too
    ASSERT_TRUE(nettest::pump_until([&] { return main_result.done && other_result.done; }));
    ASSERT_EQ(asked.size(), 2u);

    Result retry;
    cons->Get(hid, "&cmd=ping", nullptr, {on_result, &retry});
    // Nobody answers anything here: the request has to finish by itself, from the remembered
    // refusal.
    ASSERT_TRUE(nettest::pump_until([&] { return retry.done; }));
    EXPECT_EQ(retry.body.find("is not a Kestrum Server"), std::string::npos) << retry.body;
    EXPECT_EQ(asked.size(), 2u) << "asked again without the person starting a connection";
    EXPECT_TRUE(cons->verify_waiting.empty());

    // Must come before the Get, as it applies to the connection made next.
    ConsForceNextConnection();
    Result started;
    cons->Get(hid, "&cmd=ping", nullptr, {on_result, &started});
    ASSERT_TRUE(nettest::pump_until([&] { return ModalMessages().size() == 1; }));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(server_named(ModalMessages()[0], main_first ? a.port : b.port)) << ModalMessages()[0].text;
    TMain_Menu::AnswerModalMessage(0, 0);  // Yes
    ASSERT_TRUE(nettest::pump_until([&] { return started.done; }));
    EXPECT_NE(started.body.find("is not a Kestrum Server"), std::string::npos) << started.body;
}

}  // namespace

// The host and port hold a pin of another certificate: the question says the
// certificate changed, and every question shows its SHA-256 fingerprint.
TEST_F(CertificateQuestions, AChangedCertificateOfAPinnedServerIsAskedAsChanged) {
    nettest::Peer a, b;
    ASSERT_TRUE(serve(a, "one"));
    ASSERT_TRUE(serve(b, "two"));
    // "two" trusted at the first port, where "one" answers now.
    X509* two = nullptr;
    // If the file can't be opened or parsed, two stays null and the assertion below stops the
    // test.
    if (FILE* f = std::fopen(dir.file("two.pem").c_str(), "r")) {
        two = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
    }
    ASSERT_NE(two, nullptr);
    // Has to happen before make(), so that the pin is in place when the first port presents its
    // certificate.
    ASSERT_EQ(tcp_ssl_trust_cert(two, "127.0.0.1", a.port), 1);
    X509_free(two);
    make(a.port, b.port);
    ASSERT_TRUE(nettest::pump_until([&] { return ModalMessages().size() == 1; }));
    // The two questions may come in either order, so each round finds out which server it has and
    // expects one text and the absence of the other.
    for (int round = 0; round < 2; round++) {
        const TMain_Menu::ModalMessage& m = ModalMessages()[0];
        const bool changed = server_named(m, a.port);
        ASSERT_TRUE(changed || server_named(m, b.port)) << m.text;
        const char* changed_text =
            "This is a different certificate than the one you chose to trust for this server before.";
        const char* first_text = "This is not a certificate of a server you have chosen to trust.";
        EXPECT_NE(m.text.find(changed ? changed_text : first_text), std::string::npos) << m.text;
        EXPECT_EQ(m.text.find(changed ? first_text : changed_text), std::string::npos) << m.text;
        // A SHA-256 digest has 32 bytes: 16 pairs with a colon each on the first line, then 15
        // with a colon and a last one without, 16 + 15 + 1 = 32.
        EXPECT_TRUE(std::regex_search(
            m.text, std::regex("\nSHA-256 fingerprint:\n([0-9A-F]{2}:){16}\n([0-9A-F]{2}:){15}[0-9A-F]{2}\n$")))
            << m.text;
        TMain_Menu::AnswerModalMessage(0, 1);
        // Only the first answer brings up another question; after the second there is none to wait
        // for.
        if (round == 0) {
            ASSERT_TRUE(nettest::pump_until([&] { return ModalMessages().size() == 1; }));
        }
    }
}
