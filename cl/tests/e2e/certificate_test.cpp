// The server certificate question under X against a real kestrumsvr on its
// secure port, its buttons clicked by their captions (No left of Yes,
// before login and while logged in alike): No and the close box refuse and pin
// nothing, Yes pins the certificate and ann logs in; a certificate that
// changed on the pinned host and port is asked again as a changed one,
// with its fingerprint. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>

namespace {

// ann's server with the client's data folder set to its secure port.
struct SecureAnn {
    e2e::AnnServer ann;
    std::string ssl_port, failure;
    explicit SecureAnn(const std::string& settings = "") : ann(settings) {
        failure = ann.failure;
        if (failure.empty()) failure = e2e::use_secure_port(ann, ssl_port);
    }
    std::string trust_file() { return ann.data.file("Kestrum/trusted_server_certificates.pem"); }
    std::string log() { return ktest::read_file(ann.data.file("Kestrum/dlog.txt")); }
    // The log without line breaks: the question's text is wrapped after its blanks.
    std::string flat_log() {
        std::string text = log();
        std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
        return text;
    }
    // The script in MODE; its output and the client's log kept in the shots folder.
    ktest::RunResult run(const std::string& mode, const std::string& shots, std::vector<std::string> more = {},
                         std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::vector<std::string> args{ktest::bin_dir(), ann.data.path(), shots, ssl_port, mode};
        args.insert(args.end(), more.begin(), more.end());
        auto r = e2e::run_script("certificate.sh", args, limit);
        std::cout << r.out;
        ktest::write_file(shots + "/dlog.txt", log());
        EXPECT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
        EXPECT_NE(r.out.find("screenshot: " + shots + "/1-question.png"), std::string::npos) << r.out;
        // The refusal stands first, left of the acceptance, as on every question box.
        EXPECT_NE(r.out.find("\nquestion buttons: No Yes\n"), std::string::npos) << r.out;
        return r;
    }
};

std::string missing() { return e2e::missing_server_run_tool(); }

void expect_refused(SecureAnn& s, const ktest::RunResult& r) {
    EXPECT_NE(r.out.find("answered: 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trust file: no"), std::string::npos) << r.out;
    EXPECT_FALSE(ktest::file_exists(s.trust_file()));
    const std::string log = s.log();
    EXPECT_EQ(log.find("to accept list"), std::string::npos);
    EXPECT_EQ(log.find("loginSuccess("), std::string::npos);
}

}  // namespace

TEST(E2E, CertificateNoButtonRefuses) {
    if (!missing().empty()) GTEST_FAIL() << missing();
    SecureAnn s;
    ASSERT_EQ(s.failure, "");
    auto r = s.run("no", e2e::shots_folder());
    expect_refused(s, r);
    // A first contact, its fingerprint shown.
    EXPECT_NE(s.flat_log().find("This is not a certificate of a server you have chosen to trust."),
              std::string::npos);
    EXPECT_TRUE(std::regex_search(s.log(), std::regex("SHA-256 fingerprint:\n([0-9A-F]{2}:){16}\n([0-9A-F]{2}:){15}[0-9A-F]{2}\n")))
        << s.log();
}

TEST(E2E, CertificateClosedBoxRefuses) {
    if (!missing().empty()) GTEST_FAIL() << missing();
    SecureAnn s;
    ASSERT_EQ(s.failure, "");
    auto r = s.run("close", e2e::shots_folder());
    expect_refused(s, r);
}

TEST(E2E, CertificateSessionEndWhileAskedRefuses) {
    if (!missing().empty()) GTEST_FAIL() << missing();
    SecureAnn s;
    ASSERT_EQ(s.failure, "");
    auto r = s.run("term", e2e::shots_folder());
    EXPECT_NE(r.out.find("client status 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trust file: no"), std::string::npos) << r.out;
    EXPECT_FALSE(ktest::file_exists(s.trust_file()));
    const std::string log = s.log();
    EXPECT_EQ(log.find("VerifyDone(1"), std::string::npos);
    EXPECT_EQ(log.find("to accept list"), std::string::npos);
}

// A refused certificate is not asked about again while the person types
// into the login window: the server check's retries are refused without a
// question, the login asks once, its No focused, and the keys a person types
// there (Tab, Return) answer No.
TEST(E2E, CertificateRefusedIsNotAskedWhileTyping) {
    if (!missing().empty()) GTEST_FAIL() << missing();
    SecureAnn s;
    ASSERT_EQ(s.failure, "");
    auto r = s.run("typing", e2e::shots_folder());
    expect_refused(s, r);
    EXPECT_NE(r.out.find("questions before the login: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("focused at the login: No\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("answered at the login: 0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("questions in all: 2\n"), std::string::npos) << r.out;
    EXPECT_EQ(s.log().find("VerifyDone(1"), std::string::npos);
}

TEST(E2E, CertificateYesButtonPinsAndLogsIn) {
    if (!missing().empty()) GTEST_FAIL() << missing();
    SecureAnn s;
    ASSERT_EQ(s.failure, "");
    const std::string shots = e2e::shots_folder();
    auto r = s.run("yes", shots);
    EXPECT_NE(r.out.find("answered: 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("logged in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trust file: yes"), std::string::npos) << r.out;
    EXPECT_NE(ktest::read_file(s.trust_file()).find("# pinned 127.0.0.1:" + s.ssl_port + "\n-----BEGIN CERTIFICATE"),
              std::string::npos);
    e2e::expect_in_order(s.log(), 0, {"VerifyDone(1,1)", "to accept list", "loginSuccess("});
}

TEST(E2E, CertificateChangedOnAPinnedServerIsAskedAsChanged) {
    if (!missing().empty()) GTEST_FAIL() << missing();
    SecureAnn s;
    ASSERT_EQ(s.failure, "");
    const std::string shots = e2e::shots_folder();
    auto first = s.run("yes", shots + "/first");
    ASSERT_NE(first.out.find("trust file: yes"), std::string::npos) << first.out;
    const std::string pinned = ktest::read_file(s.trust_file());
    // The server makes a new key and certificate at its reload.
    ktest::ServerRun& server = s.ann.server;
    const std::string cert = server.dir.file("certificate_" + server.domain + ".pem");
    const std::string old_cert = ktest::read_file(cert);
    ASSERT_FALSE(old_cert.empty());
    ASSERT_EQ(std::remove(server.dir.file("private_key_" + server.domain + ".pem").c_str()), 0);
    ASSERT_EQ(std::remove(cert.c_str()), 0);
    ASSERT_EQ(kill(server.proc.pid(), SIGHUP), 0);
    // The key is written before the certificate, and the certificate whole
    // before the server takes it.
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            const std::string now = ktest::read_file(cert);
            return now.find("-----END CERTIFICATE-----") != std::string::npos && now != old_cert;
        },
        std::chrono::seconds(30)))
        << server.proc.out();
    std::remove(s.ann.data.file("Kestrum/dlog.txt").c_str());
    auto r = s.run("changed", shots);
    EXPECT_NE(r.out.find("answered: 0"), std::string::npos) << r.out;
    EXPECT_EQ(ktest::read_file(s.trust_file()), pinned) << "a refused certificate is not pinned";
    const std::string log = s.flat_log();
    EXPECT_NE(log.find("This is a different certificate than the one you chose to trust for this server before."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("This is not a certificate of a server you have chosen to trust."), std::string::npos);
    EXPECT_NE(log.find("SHA-256 fingerprint:"), std::string::npos);
    EXPECT_EQ(log.find("loginSuccess("), std::string::npos) << "no silent connection";
}

// ann's client listens over TLS with its own self-signed certificate; the
// server (asking clients to listen at once, its checks of peers' certificates
// as they come) takes it because the login introduced it, and bob's message
// is pushed there. Then the server's certificate changes under the logged-in
// client: the server drops idle connections after 2 s, the client stays
// connected, and its next connection (the status poll's) asks about the
// changed certificate.
TEST(E2E, CertificatePushReachesTheTlsListenerAndAChangedCertificateIsAskedWhileLoggedIn) {
    if (!missing().empty()) GTEST_FAIL() << missing();
    SecureAnn s("client_listen_threshold 0\nsocket_expire 2 seconds\n");
    ASSERT_EQ(s.failure, "");
    ASSERT_EQ(s.ann.add_user("bob", "bobpw"), "");
    ktest::ServerRun& server = s.ann.server;
    const std::string shots = e2e::shots_folder();
    auto r = s.run("push", shots,
                   {server.dir.path(), std::to_string(server.proc.pid()), s.ann.port(), server.domain},
                   std::chrono::seconds(240));
    EXPECT_NE(r.out.find("logged in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pushed"), std::string::npos) << r.out << s.log();
    EXPECT_NE(r.out.find("asked again: 0"), std::string::npos) << r.out;
    // Asked while logged in, the question has the order it has before login.
    EXPECT_NE(r.out.find("changed question buttons: No Yes\n"), std::string::npos) << r.out;
    const std::string log = s.log();
    // The push came to the listener, not on a held request, and the login
    // went on at once: no handshake was refused and waited out.
    e2e::expect_in_order(log, 0, {"loginSuccess(", "Accepted new connection", "body2="});
    EXPECT_EQ(server.proc.out().find("SSL peer certificate refused"), std::string::npos) << server.proc.out();
    const std::string flat = s.flat_log();
    const size_t changed = flat.find("This is a different certificate than the one you chose to trust for this server before.");
    EXPECT_NE(changed, std::string::npos) << flat;
    EXPECT_NE(flat.find("SHA-256 fingerprint:", changed), std::string::npos);
    // Refused: only the first certificate stays pinned.
    const std::string pins = ktest::read_file(s.trust_file());
    EXPECT_EQ(pins.find("# pinned"), pins.rfind("# pinned")) << pins;
}
