// SSL connections in process over socket pairs (handshake, peer checks,
// retry rule, clean close), and the secure port of the real server against
// openssl s_client and curl.
#include "ssl.h"

#include "encrypt_lib.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// One key and certificate for "localhost", the certificate also in a trusted folder.
class Keys {
public:
    // Declared before the paths on the next line, because members are initialised in declaration
    // order and those initialisers call dir.file().
    ktest::TempDir dir;
    std::string key = dir.file("key.pem"), cert = dir.file("cert.pem"), trusted = dir.file("trusted");
    // The key is made first, since the certificate is created from the key file. EXPECT is used
    // rather than ASSERT because a gtest ASSERT returns from the function, which a constructor
    // does not allow.
    Keys() {
        EXPECT_EQ(encrypt_lib_create_private_key(key.c_str(), 2048, nullptr), 1);
        EXPECT_EQ(encrypt_lib_create_certificate(cert.c_str(), key.c_str(), nullptr, "localhost", 30), 1);
        mkdir(trusted.c_str(), 0700);
        ktest::write_file(trusted + "/server.pem", ktest::read_file(cert));
    }
};

// The key pair and the verify setting belong to the process, not to one connection, so they carry
// over from test to test. A test that changes either one puts it back before it ends. The socket
// pair and the two connections are made anew for each test.
class Ssl : public testing::Test {
protected:
    static Keys* keys;
    static void SetUpTestSuite() {
        char err[200] = "";
        ASSERT_EQ(tcp_ssl_init(err, sizeof err), 1) << err;
        keys = new Keys;
        ASSERT_EQ(tcp_ssl_set_keys(keys->key.c_str(), keys->cert.c_str(), err, sizeof err), 1) << err;
        tcp_ssl_set_methods(1, 1, 1, "");
        ASSERT_EQ(tcp_ssl_set_verify(keys->trusted.c_str(), 1), 1);
    }
    static void TearDownTestSuite() {
        tcp_ssl_set_verify(nullptr, 1);
        // A load that fails leaves the server without keys, as the suite found it.
        char err[200] = "";
        EXPECT_EQ(tcp_ssl_set_keys("", "", err, sizeof err), 0);
        EXPECT_EQ(tcp_ssl_has_keys(), 0);
        delete keys;
    }

    // -1 marks a descriptor that was never opened, so TearDown skips it if socketpair fails.
    int sv[2] = {-1, -1};
    ssl_conn* server = nullptr;
    ssl_conn* client = nullptr;
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0); }
    // Also called in the middle of tests, followed by SetUp, to get a new pair. It frees the
    // connections before closing their sockets and does not clear the pointers, so the caller must
    // null or reassign server and client before the next TearDown.
    void TearDown() override {
        tcp_ssl_free(server);
        tcp_ssl_free(client);
        for (int s : sv)
            if (s >= 0) close(s);
    }
    // Both sides over the pair; 1 when both complete, -1 when either fails.
    int handshake(const char* host) {
        // The client works on sv[0] and gets the host name it must check in the peer's
        // certificate. The server works on sv[1] and has no name to check.
        client = tcp_ssl_takeover_host(sv[0], 0, host);
        server = tcp_ssl_takeover_host(sv[1], 1, nullptr);
        if (!client || !server) return -1;
        // One thread plays both sides, so each round moves the client a step and then the server,
        // each using what the other has just sent. A side that still waits gives 0. After 100
        // rounds the result is 0, which matches neither 1 nor -1, so a stalled handshake fails the
        // test instead of hanging it.
        for (int i = 0; i < 100; i++) {
            int c = tcp_ssl_connected_or_accepted(client), s = tcp_ssl_connected_or_accepted(server);
            if (c < 0 || s < 0) return -1;
            if (c == 1 && s == 1) return 1;
        }
        return 0;
    }
};
Keys* Ssl::keys = nullptr;

TEST(SslCiphers, SettingNamesTheSecureListOrIsPassedOn) {
    const std::string secure = tcp_ssl_cipher_list("");
    struct {
        const char* setting;
        std::string list;
    } cases[] = {
        {"ie_bug_fix", secure},
        {"IE_BUG_FIX", secure},
        {"Ie_Bug_Fix", secure},
        {"HIGH:!aNULL", "HIGH:!aNULL"},
    };
    for (const auto& c : cases) EXPECT_EQ(tcp_ssl_cipher_list(c.setting), c.list) << c.setting;

    // Every TLS 1.2 suite of the list is forward secret and AEAD.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    ASSERT_EQ(SSL_CTX_set_cipher_list(ctx, secure.c_str()), 1);
    int tls12 = 0;
    STACK_OF(SSL_CIPHER)* all = SSL_CTX_get_ciphers(ctx);
    for (int i = 0; i < sk_SSL_CIPHER_num(all); i++) {
        const SSL_CIPHER* c = sk_SSL_CIPHER_value(all, i);
        // SSL_CTX_set_cipher_list governs TLS 1.2 and older; the TLS 1.3 suites stay in the
        // context whatever the list says. They name no key exchange of their own, so the check
        // below would fail on them.
        if (!strcmp(SSL_CIPHER_get_version(c), "TLSv1.3")) continue;
        tls12++;
        int kx = SSL_CIPHER_get_kx_nid(c);
        EXPECT_TRUE(kx == NID_kx_ecdhe || kx == NID_kx_dhe) << SSL_CIPHER_get_name(c);
        EXPECT_TRUE(SSL_CIPHER_is_aead(c)) << SSL_CIPHER_get_name(c);
    }
    // Keeps the loop from passing with nothing checked, for instance if only TLS 1.3 suites were
    // left.
    EXPECT_GE(tls12, 4);
    SSL_CTX_free(ctx);
}

// The certificate is the trusted one for "localhost" in each row, so the result depends on the
// host name asked for and on the exemption for numeric peers. Rows two and three show that a port
// suffix and letter case do not count in the comparison.
TEST_F(Ssl, PeerChecksDecideTheOutgoingHandshake) {
    struct {
        const char* host;
        int verify_by_address;
        int result;
    } cases[] = {
        {"localhost", 1, 1},
        {"localhost:8443", 1, 1},
        {"LocalHost", 1, 1},
        {"other.example", 1, -1}, // trusted certificate, wrong name
        {"127.0.0.1", 1, -1},     // the certificate names no address
        {"127.0.0.1", 0, 1},      // numeric peers exempted
        {"other.example", 0, -1}, // the exemption is for numeric peers only
        {"", 1, -1},              // nothing to check against
    };
    for (const auto& c : cases) {
        // A handshake uses up its sockets whether it succeeds or fails, so each row starts on a
        // new pair. In the first row this replaces the pair that gtest's own SetUp made.
        TearDown();
        SetUp();
        server = client = nullptr;
        // The null folder leaves the trusted folder of the suite in force: the first rows still
        // expect the certificate to be accepted.
        tcp_ssl_set_verify(nullptr, c.verify_by_address);
        EXPECT_EQ(handshake(c.host), c.result) << c.host << " " << c.verify_by_address;
    }
    tcp_ssl_set_verify(nullptr, 1);
}

TEST_F(Ssl, UntrustedCertificateIsRefused) {
    Keys other; // same name, not in any trusted folder
    char err[200];
    // Only the server's pair changes. The client still trusts just the shared certificate, so the
    // name matches but the trust check fails.
    ASSERT_EQ(tcp_ssl_set_keys(other.key.c_str(), other.cert.c_str(), err, sizeof err), 1);
    EXPECT_EQ(handshake("localhost"), -1);
    // Later tests in this process shake hands with the shared pair and would be refused if this
    // one stayed loaded.
    ASSERT_EQ(tcp_ssl_set_keys(keys->key.c_str(), keys->cert.c_str(), err, sizeof err), 1);
}

TEST_F(Ssl, DataRoundTripAndCleanCloseEndsTheReader) {
    char buf[100];
    // Before the handshake completes nothing is read or written.
    client = tcp_ssl_takeover_host(sv[0], 0, "localhost");
    ASSERT_TRUE(client);
    EXPECT_EQ(tcp_ssl_read(client, buf, sizeof buf), 0);
    EXPECT_EQ(tcp_ssl_established(client), 0);
    tcp_ssl_free(client);
    // Nulled because TearDown on the next line frees client again otherwise.
    client = nullptr;
    TearDown();
    SetUp();

    ASSERT_EQ(handshake("localhost"), 1);
    EXPECT_EQ(tcp_ssl_write(client, "hello", 5), 5);
    EXPECT_EQ(tcp_ssl_read(server, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(tcp_ssl_read(server, buf, sizeof buf), 0); // nothing more yet
    EXPECT_EQ(tcp_ssl_pending(server), 0);
    tcp_ssl_shutdown(client);
    // The same call on the same connection gave 0 above while there was merely no data. -1 is how
    // a reader tells the end of the stream from a pause.
    EXPECT_EQ(tcp_ssl_read(server, buf, sizeof buf), -1);
}

// OpenSSL wants a write that could not finish repeated with the same length, or it reports a bad
// write retry. The connection keeps that length in retry_len, so a caller whose data has grown or
// moved meanwhile need not remember it.
TEST_F(Ssl, RefusedWriteIsRepeatedWithItsLength) {
    ASSERT_EQ(handshake("localhost"), 1);
    int small = 4096;
    // With a small send buffer and a server that does not read, the client is soon refused.
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string data(4 * 1024 * 1024, 'x');
    int r = 0;
    // Writes the same 16384 bytes until one write is refused. The bound of 10000 rounds, about 160
    // MB, ends the loop should no refusal come.
    for (int i = 0; i < 10000 && (r = tcp_ssl_write(client, data.data(), 16384)) > 0; i++) {
    }
    // 0 means refused for now and to be repeated; a failed connection would give a negative
    // result.
    ASSERT_EQ(r, 0);
    EXPECT_EQ(client->retry_len, 16384);
    EXPECT_EQ(client->want_write, 1);
    // Each repeat writes the earlier length although more is offered, from a moved buffer.
    std::string moved = data;
    char buf[65536];
    for (int i = 0; i < 100000 && r == 0; i++) {
        // Emptying the server side makes room in the socket, without which the repeat would be
        // refused again and again.
        while (tcp_ssl_read(server, buf, sizeof buf) > 0) {
        }
        // Even rounds write from moved and odd ones from data, so the first repeat already comes
        // from another address than the refused write. Both strings hold the same bytes. 1000000
        // bytes are offered, but the result has to be the 16384 of the refused write.
        r = tcp_ssl_write(client, (i % 2 ? data : moved).data(), 1000000);
        if (r == 0) {
            EXPECT_EQ(client->retry_len, 16384);
        }
    }
    EXPECT_EQ(r, 16384);
    EXPECT_EQ(client->retry_len, 0);
}

TEST_F(Ssl, OldProtocolsAreRefusedWhateverTheSwitchesSay) {
    tcp_ssl_set_methods(1, 1, 1, "ie_bug_fix");
    for (int version : {SSL3_VERSION, TLS1_VERSION, TLS1_1_VERSION}) {
        TearDown();
        SetUp();
        server = tcp_ssl_takeover_host(sv[1], 1, nullptr);
        ASSERT_TRUE(server);
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        // At its default security level OpenSSL may itself decline the old versions. Level 0 lets
        // the client offer them, so that the refusal is left to the server.
        SSL_CTX_set_security_level(ctx, 0);
        // A minimum of 0 means the lowest version the library supports; the maximum below then
        // caps the client at the version under test.
        SSL_CTX_set_min_proto_version(ctx, 0);
        SSL_CTX_set_max_proto_version(ctx, version);
        SSL* ssl = SSL_new(ctx);
        // SSL_set_fd does not hand over the descriptor: SSL_free leaves sv[0] open and TearDown
        // closes it.
        SSL_set_fd(ssl, sv[0]);
        // A blocking SSL_connect would wait for an answer from a server that this same thread has
        // yet to step.
        fcntl(sv[0], F_SETFL, O_NONBLOCK);
        int c = -1, s = 0;
        for (int i = 0; i < 100; i++) {
            c = SSL_connect(ssl);
            s = tcp_ssl_connected_or_accepted(server);
            // Ends as soon as the client completes or the server has any outcome, 1 or negative.
            // The next line ends it when the client has failed rather than being short of input.
            if (c == 1 || s != 0) break;
            if (SSL_get_error(ssl, c) != SSL_ERROR_WANT_READ) break;
        }
        EXPECT_NE(c, 1) << version;
        EXPECT_NE(s, 1) << version;
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
}

// The error must name the file at fault. The third row has two readable files that do not belong
// together, and the key is the one blamed because it is loaded after the certificate.
TEST_F(Ssl, KeysThatDoNotMatchAreRefusedWithTheirText) {
    Keys other;
    struct {
        std::string key, cert, text;
    } cases[] = {
        {keys->key, keys->dir.file("none.pem"), "use_certificate_file failed (" + keys->dir.file("none.pem") + ")"},
        {keys->dir.file("none.pem"), keys->cert, "use_privatekey_file failed (" + keys->dir.file("none.pem") + ")"},
        // The library already refuses a key that does not fit the certificate when loading it.
        {other.key, keys->cert, "use_privatekey_file failed (" + other.key + ")"},
    };
    for (const auto& c : cases) {
        char err[5000] = "";
        EXPECT_EQ(tcp_ssl_set_keys(c.key.c_str(), c.cert.c_str(), err, sizeof err), 0);
        EXPECT_TRUE(contains(err, c.text)) << err;
    }
    char err[200];
    // A failed load leaves no keys in place, so the good pair is loaded again before the final
    // handshake and for the tests that follow.
    ASSERT_EQ(tcp_ssl_set_keys(keys->key.c_str(), keys->cert.c_str(), err, sizeof err), 1);
    EXPECT_EQ(tcp_ssl_init(err, sizeof err), 1); // a second start-up changes nothing
    EXPECT_EQ(handshake("localhost"), 1);
}

// ---- The secure port of the real server ----

class SecurePort : public testing::Test {
protected:
    ktest::TempDir dir;
    // Both ports are picked once per test, so a second start() in the same test comes up on the
    // same ports and in the same folder, with the files of the first run.
    int port = ktest::free_port();
    int ssl_port = ktest::free_port();
    ktest::Process proc;
    std::string key = dir.file("private_key_localhost.pem"), cert = dir.file("certificate_localhost.pem");

    // secure: wait until the secure port serves; else only until the plain one does.
    void start(bool secure = true) {
        // The ini is written again at each start with the same content. Its domain, localhost, is
        // also the last part of the two .pem names above.
        ktest::write_file(dir.file("kestrumsvr.ini"), "path " + dir.path() + "\ndomain localhost\nport " +
                                                          std::to_string(port) + "\nssl_port " +
                                                          std::to_string(ssl_port) +
                                                          "\nextra_ports\nextra_ssl_ports\n"
                                                          // No watchdog: a stop must stay a stop here.
                                                          "error_auto_restart false\n");
        ktest::write_file(dir.file("user_fields.dat"), "");
        ktest::copy_templates(dir.path());
        ASSERT_TRUE(proc.start({ktest::bin_path("kestrumsvr"), "-ini", dir.file("kestrumsvr.ini"), "-nodetach"}));
        // The pid file shows only that the process has come up; the waits below then check that it
        // answers.
        ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(dir.file("work/kestrum.pid")); },
                                      std::chrono::seconds(30)))
            << proc.out();
        // The run loop drops an exit marker that is there when it begins, so
        // wait until it serves before any stop.
        if (secure)
            ASSERT_TRUE(ktest::wait_until([&] { return contains(s_client().out, "BEGIN CERTIFICATE"); },
                                          std::chrono::seconds(20)));
        else
            ASSERT_TRUE(ktest::wait_until([&] { return contains(curl("http", port).out, "Kestrum"); },
                                          std::chrono::seconds(20)));
    }
    // -k accepts a certificate curl cannot verify, as is the case for the one the server makes for
    // itself. -m 10 keeps a silent port from blocking the wait loops in start().
    static ktest::RunResult curl(const char* scheme, int on) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-k", "-m", "10",
                                   std::string(scheme) + "://127.0.0.1:" + std::to_string(on) + "/"});
    }
    // The server ends by itself once it finds the marker file, so a status of 0 stands for an
    // orderly stop. The logs are added to the message because the server's console output alone
    // may not say why it hung.
    void stop() {
        ktest::write_file(dir.file("kestrum.exit"), "");
        ASSERT_TRUE(proc.wait(std::chrono::seconds(20)))
            << proc.out() << ktest::read_file(dir.file("log/error.log")) << ktest::read_file(dir.file("log/info.log"));
        EXPECT_EQ(proc.status(), 0) << proc.out();
    }
    ktest::RunResult s_client(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {"/usr/bin/openssl", "s_client", "-connect",
                                         "127.0.0.1:" + std::to_string(ssl_port)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ktest::RunOptions o;
        o.input = "";
        o.timeout = std::chrono::seconds(15);
        return ktest::run_program(argv, o);
    }
};

TEST_F(SecurePort, FirstStartMakesKeyAndCertificateAndServesTls) {
    start();
    ASSERT_TRUE(ktest::file_exists(key));
    ASSERT_TRUE(ktest::file_exists(cert));
    struct stat st{};
    ASSERT_EQ(stat(key.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto hs = s_client();
    EXPECT_EQ(hs.status, 0) << hs.err;
    // Versions of openssl differ in where they print the protocol, in the session block or in the
    // "New, ..." line, so either form counts.
    EXPECT_TRUE(contains(hs.out, "Protocol  : TLSv1.2") || contains(hs.out, "Protocol  : TLSv1.3") ||
                contains(hs.out, "New, TLSv1.3") || contains(hs.out, "New, TLSv1.2"))
        << hs.out;
    ktest::RunOptions o;
    // The whole s_client output can be passed on, since x509 skips the text before the BEGIN
    // CERTIFICATE line.
    o.input = hs.out;
    auto subject = ktest::run_program({"/usr/bin/openssl", "x509", "-noout", "-subject"}, o);
    EXPECT_TRUE(contains(subject.out, "CN = localhost")) << subject.out << subject.err;

    for (const char* old : {"-tls1", "-tls1_1"}) {
        // SECLEVEL=0 lets s_client offer these versions at all, so that the server is the one to
        // refuse.
        auto r = s_client({old, "-cipher", "DEFAULT@SECLEVEL=0"});
        // s_client prints the certificate once the server has sent it, so its absence shows that
        // the handshake ended before that point.
        EXPECT_FALSE(contains(r.out, "BEGIN CERTIFICATE")) << old << r.out;
    }

    auto page = ktest::run_program(
        {"/usr/bin/curl", "-s", "-k", "-m", "10", "https://127.0.0.1:" + std::to_string(ssl_port) + "/"});
    EXPECT_EQ(page.status, 0);
    EXPECT_TRUE(contains(page.out, "Kestrum")) << page.out;
    stop();

    // A second start keeps both files.
    std::string key_text = ktest::read_file(key), cert_text = ktest::read_file(cert);
    start();
    EXPECT_EQ(ktest::read_file(key), key_text);
    EXPECT_EQ(ktest::read_file(cert), cert_text);
    stop();
}

TEST_F(SecurePort, LostKeyMakesBothAnewAndLostCertificateOnlyItself) {
    start();
    stop();
    std::string key_text = ktest::read_file(key), cert_text = ktest::read_file(cert);

    // With the key still there, a new certificate can be made for it, so the key file must stay
    // byte for byte the same.
    ASSERT_EQ(remove(cert.c_str()), 0);
    start();
    stop();
    EXPECT_EQ(ktest::read_file(key), key_text);
    EXPECT_NE(ktest::read_file(cert), cert_text);

    // Read again because the certificate was just renewed. Compared with the first text, the check
    // below would pass even if the second renewal did nothing.
    cert_text = ktest::read_file(cert);
    // The remaining certificate belongs to the lost key and is of no use with a new one, so both
    // files must change.
    ASSERT_EQ(remove(key.c_str()), 0);
    start();
    EXPECT_NE(ktest::read_file(key), key_text);
    EXPECT_NE(ktest::read_file(cert), cert_text);
    // Shows that the two new files fit each other, since a key that does not match its certificate
    // is refused on loading.
    auto hs = s_client();
    EXPECT_TRUE(contains(hs.out, "BEGIN CERTIFICATE")) << hs.out;
    stop();
}

TEST_F(SecurePort, Tls12OffersOnlyForwardSecretAeadSuitesInTheServersOrder) {
    start();
    struct {
        const char* ciphers;
        const char* chosen; // null: refused
    } cases[] = {
        {"AES256-GCM-SHA384", nullptr},     // RSA key exchange: no forward secrecy
        {"AES128-SHA", nullptr},            // and CBC
        {"ECDHE-RSA-AES256-SHA", nullptr},  // forward secret, but CBC
        {"ECDHE-RSA-AES128-SHA256", nullptr},
        {"ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256"},
        {"ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
        // The client's order does not decide.
        {"ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
    };
    for (const auto& k : cases) {
        // -cipher has no effect on TLS 1.3. Without -tls1_2 the rows that expect a refusal would
        // simply connect with a TLS 1.3 suite.
        auto r = s_client({"-tls1_2", "-cipher", k.ciphers});
        if (!k.chosen) {
            EXPECT_FALSE(contains(r.out, "BEGIN CERTIFICATE")) << k.ciphers << "\n" << r.out;
        } else {
            EXPECT_TRUE(contains(r.out, std::string("Cipher is ") + k.chosen)) << k.ciphers << "\n" << r.out;
        }
    }

    // A missing sslscan fails the test rather than skipping it, so the full scan cannot drop out
    // unnoticed.
    if (const std::string missing = ktest::missing_tools({"/usr/bin/sslscan"}); !missing.empty()) GTEST_FAIL() << missing;
    ktest::RunOptions o;
    o.timeout = std::chrono::seconds(60);
    // The table above tries chosen suites; the scan lists what the server accepts, including
    // suites nobody thought to put in the table.
    auto scan = ktest::run_program({"/usr/bin/sslscan", "--no-colour", "--no-heartbleed", "--no-compression",
                                    "--no-renegotiation", "--no-fallback", "--no-check-certificate", "--no-groups",
                                    "--timeout=20",
                                    "127.0.0.1:" + std::to_string(ssl_port)},
                                   o);
    ASSERT_FALSE(scan.timed_out);
    int tls12 = 0;
    size_t at = 0;
    while ((at = scan.out.find("TLSv1.2", at)) != std::string::npos) {
        // Widens the hit to its whole line. On the first line rfind gives npos, and npos + 1 wraps
        // to 0, the start of the text.
        size_t line_start = scan.out.rfind('\n', at) + 1, line_end = scan.out.find('\n', at);
        std::string line = scan.out.substr(line_start, line_end - line_start);
        // Moved on before the continue below, or a skipped line would be found again for ever. If
        // the last line has no newline, at becomes npos and the next find ends the loop.
        at = line_end;
        // The scan also mentions TLSv1.2 in lines that are not about a suite, such as whether the
        // protocol is enabled.
        if (!contains(line, "Accepted") && !contains(line, "Preferred")) continue;
        tls12++;
        EXPECT_TRUE(contains(line, "ECDHE-") || contains(line, "DHE-")) << "not forward secret: " << line;
        EXPECT_TRUE(contains(line, "GCM") || contains(line, "CHACHA20")) << "not AEAD: " << line;
    }
    EXPECT_GE(tls12, 2) << scan.out;
    EXPECT_FALSE(contains(scan.out, "TLSv1.1   enabled") || contains(scan.out, "TLSv1.0   enabled")) << scan.out;
    stop();
}

TEST_F(SecurePort, WithoutAKeyTheSecurePortStaysClosedAndTheLogSaysWhy) {
    // A key that cannot be read, as after a first start on a full disk.
    ASSERT_EQ(mkdir(key.c_str(), 0700), 0);
    // The secure port never serves in this test, so start() has to wait for the plain port
    // instead.
    start(false);
    auto r = curl("https", ssl_port);
    // Exit status 7 is curl's "could not connect". A port that listened but failed the TLS
    // handshake would give another status.
    EXPECT_EQ(r.status, 7) << "connection refused expected\n" << r.out << r.err;
    const std::string log = ktest::read_file(dir.file("log/error.log"));
    EXPECT_TRUE(contains(log, "Not listening on SSL port " + std::to_string(ssl_port) +
                                  ": the server has no private key and certificate"))
        << log;
    EXPECT_TRUE(contains(log, "SSL Key Initialisation fail")) << log;
    stop();
}

} // namespace

TEST_F(SecurePort, TooLargeRequestGetsItsPageOverTls) {
    start();
    ktest::RunOptions o;
    // Announces 99999999 bytes but sends no body, so the answer has to come from the header alone.
    o.input = "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 99999999\r\n\r\n";
    o.timeout = std::chrono::seconds(15);
    // With -ign_eof s_client stays connected after its input ends, so the reply still arrives.
    // -quiet leaves out the session and certificate text.
    auto r = ktest::run_program({"/usr/bin/openssl", "s_client", "-quiet", "-ign_eof", "-connect",
                                 "127.0.0.1:" + std::to_string(ssl_port)},
                                o);
    EXPECT_TRUE(contains(r.out, "<title>Request too large</title>")) << r.out << r.err;
    stop();
}
