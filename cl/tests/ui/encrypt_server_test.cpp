// Other users' certificates from a real server: user2 registers a
// certificate made by the openssl command line, user1's client fetches it
// through the main window's requests, asks the first-certificate question
// in the shared question box and keeps what was accepted; a logout drops a
// download still under way.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/controller.h"
#include "core/encrypt_certs.h"
#include "core/encrypt_keys.h"
#include "core/encrypt.h"
#include "core/message_cache.h"
#include "core/message_record.h"
#include "core/prefs.h"
#include "core/address.h"
#include "forms/headerlist.h"
#include "forms/modal.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

class EncryptOnServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        Main_Menu();
        Prefs().encrypt_warn_download_certs = 1;
    }
    void TearDown() override {
        SetModalHook(nullptr);
        encrypt_cancel_downloads();
        encrypt_free_cert_cache();
        FreeMain_Menu();
        MessageCacheClear();
        ControllerOnServer::TearDown();
    }
    // user2 with a certificate of its own on the server; user1 logged in.
    void Start() {
        curl = nettest::which("curl");
        openssl = nettest::which("openssl");
        if (curl.empty() || openssl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl", "openssl"});
        ASSERT_EQ(nettest::start_server_with_user1(server), "");
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        cert_file = keys.file("user2.crt");
        auto req = ktest::run_program({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                                       "/CN=user2-localhost", "-days", "30", "-keyout", keys.file("user2.key"),
                                       "-out", cert_file});
        ASSERT_EQ(req.status, 0) << req.err;
        ktest::RunOptions patient;
        patient.timeout = std::chrono::seconds(40);
        auto set = ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "--retry", "20", "--retry-delay", "1",
                                       "--retry-connrefused", "-d", "v1=2.5a&auth_user=user2&auth_pass=pw2",
                                       "-d", "cmd=set_my_certificate", "--data-urlencode", "cert@" + cert_file,
                                       server.url("/kestrum")},
                                      patient);
        ASSERT_EQ(set.status, 0) << set.err;
        ASSERT_TRUE(LogInUser1());
        Prefs().encrypt_warn_download_certs = 1;
        MessageCacheSetUser("127.0.0.1_" + std::to_string(server.port) + "-user1");
        encrypt_lib_set_certificate_dir(MessageCacheFile("certificates"));
        SetModalHook([this](const ModalQuestion& q) {
            questions.push_back(q.text);
            return ModalAnswer{answer, ""};
        });
    }
    static user User2() {
        user u;
        u.hid = 1;
        u.uid = 99;
        u.user_name = "user2";
        u.global_user_name = "user2";
        return u;
    }
    bool PumpUntilDone() {
        return nettest::pump_until([] { return encrypt_downloads_in_progress() == 0; }, 15000);
    }
    ktest::TempDir keys;
    std::string curl, openssl, cert_file;
    std::vector<std::string> questions;
    int answer = 1;  // the box's second button, "Yes"
};

}  // namespace

TEST_F(EncryptOnServer, AFetchedFirstCertificateIsAskedAboutAndKept) {
    Start();
    if (IsSkipped()) return;
    struct Row {
        int answer;
        bool kept;
    } rows[] = {{0, false}, {1, true}};  // the box's hook: 1 its second button, "Yes"
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        questions.clear();
        answer = r.answer;
        encrypt_download_cert(User2(), true, true, true);
        ASSERT_TRUE(PumpUntilDone());
        // "Successfully downloaded", then the question with the fingerprint.
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_EQ(questions[0], "Successfully downloaded certificate for user2");
        EXPECT_NE(questions[1].find("You have not received a signed message from user2 before."), std::string::npos);
        auto fp = ktest::run_program({openssl, "x509", "-in", cert_file, "-noout", "-fingerprint", "-sha256"});
        const std::string fingerprint = fp.out.substr(fp.out.find('=') + 1, 95);
        EXPECT_NE(questions[1].find(fingerprint), std::string::npos) << questions[1];
        X509* held = encrypt_get_user_cert(User2());
        EXPECT_EQ(encrypt_is_cert(held), r.kept);
        if (r.kept) {
            EXPECT_EQ(encrypt_lib_cert_to_bf(held), ktest::read_file(cert_file));
            EXPECT_EQ(ktest::read_file(MessageCacheFile("certificates/user2.txt")), ktest::read_file(cert_file));
        } else {
            EXPECT_EQ(encrypt_expect_user_sig(User2()), 0);
        }
    }
}

TEST_F(EncryptOnServer, AnUnknownUserFailsAndALogoutDropsTheDownload) {
    Start();
    if (IsSkipped()) return;
    user nobody = User2();
    nobody.uid = 98;
    nobody.user_name = nobody.global_user_name = "nobody";
    encrypt_download_cert(nobody, false, true, true);
    ASSERT_TRUE(PumpUntilDone());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Failed to download certificate for nobody.\n", 0), 0u) << questions[0];
    EXPECT_EQ(encrypt_get_user_cert(nobody), nullptr);
    // A download under way at logout is dropped; its late reply changes nothing.
    questions.clear();
    encrypt_download_cert(User2(), false, true, true);
    EXPECT_EQ(encrypt_downloads_in_progress(), 1);
    Main_Menu()->ClearAll();
    EXPECT_EQ(encrypt_downloads_in_progress(), 0);
    // A later request's answer comes after that reply's.
    EXPECT_NE(PostAndWait("&cmd=get_certificate&uname=user2").find("cert "), std::string::npos);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(encrypt_get_user_cert(User2()), nullptr);
}

// user2 signs a message to user1 with the openssl command line. As the
// client reads it from the server's list, its sender is named as the server
// names him ("user2-localhost"): his certificate is asked for and kept under
// that name, and the headers' sentence names him so.
TEST_F(EncryptOnServer, ASignedMessagesSenderIsNamedAsTheServerNamesHim) {
    Start();
    if (IsSkipped()) return;
    const std::string body = "hello user1";
    ASSERT_TRUE(ktest::write_file(keys.file("body.txt"), body));
    auto sign = ktest::run_program({openssl, "smime", "-sign", "-binary", "-outform", "PEM", "-signer", cert_file,
                                    "-inkey", keys.file("user2.key"), "-in", keys.file("body.txt"), "-out",
                                    keys.file("body.sig")});
    ASSERT_EQ(sign.status, 0) << sign.err;
    auto sent = ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "-d",
                                    "v1=2.5a&auth_user=user2&auth_pass=pw2&cmd=u_send_message&extra_display=user1"
                                    "&message=hello%20user1",
                                    "--data-urlencode", "signature@" + keys.file("body.sig"), server.url("/kestrum")});
    ASSERT_NE(sent.out.find("Sent to"), std::string::npos) << sent.out << sent.err;
    const std::string listed = PostAndWait("&cmd=cmd_all_messages&mid_from=1");
    const size_t at = listed.find("message2 ");
    ASSERT_NE(at, std::string::npos) << listed;
    const std::string record = listed.substr(at + 9, listed.find_first_of("\r\n", at) - at - 9);
    message m = ParseMessage2(record.c_str());
    m.body = body;
    ASSERT_FALSE(m.signature.empty());
    EXPECT_EQ(GetGlobalUserName(m.from), "user2-localhost");

    // Unknown signer: fetched under that name, asked about, kept on "Yes".
    EXPECT_EQ(MessageVerify(&m, true), 2);
    ASSERT_TRUE(PumpUntilDone());
    ASSERT_EQ(questions.size(), 1u);
    // Wrapped to the question box's width in its font: the sentence may take two lines.
    std::string asked = questions[0];
    for (size_t at; (at = asked.find(" \n")) != std::string::npos;) asked.erase(at + 1, 1);
    EXPECT_EQ(asked.rfind("You have not received a signed message from user2-localhost before.", 0), 0u)
        << questions[0];
    EXPECT_EQ(ktest::read_file(MessageCacheFile("certificates/user2-localhost.txt")), ktest::read_file(cert_file));
    EXPECT_EQ(MessageVerify(&m, true), 4);
    EXPECT_EQ(VerifyResultMessage(m.sig_state, GetGlobalUserName(m.from)),
              "Signed with recognized digital signature for user2-localhost");
    EXPECT_EQ(questions.size(), 1u);
}
