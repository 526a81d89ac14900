// The local push listener: its protocol table, the client token, the
// ten-connection cap, the held-back accept while a listen request is out,
// and the SSL listener with the key files the client makes for itself.
#include "core/files.h"
#include "core/keymaker.h"
#include "core/log.h"
#include "core/paths.h"
#include "net/MivraConsManager.h"
#include "net/cons_push.h"
#include "net/deferred.h"
#include "net_support.h"
#include "testsupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cl;

// Every row goes through PushReply with the same client token and the login token 5_7_abc, and
// pins the reply, the deliver flag and the event text together. Command words match in either
// case, but only at the start of a line, so xks_client_check is unknown. A token of twenty digits
// doesn't fit an int and must come back as invalid, not as some wrapped number.
TEST(PushProtocol, AnswersByTable) {
    const int ctok = 123456789;
    struct Row {
        const char* body;
        const char* reply;
        bool deliver;
        const char* event;
    };
    // For a delivered event the text starts after the ctok line and keeps its own line ends. "ctok
    // 123456789\nTYPE msg2\nDATA hi\n" gives "TYPE msg2\nDATA hi\n", and the \r\n row keeps its
    // \r\n. A right token with nothing after it is an error of its own, "no message".
    const Row rows[] = {
        {"ks_client_check 123456789", "+OK\r\n", false, ""},
        {"KS_Client_Check 123456789\n", "+OK\r\n", false, ""},
        {"ks_client_check 123456788", "-ERR invalid ctok\r\n", false, ""},
        {"ks_client_check x", "-ERR invalid ctok\r\n", false, ""},
        {"ks_client_check -1", "-ERR invalid ctok\r\n", false, ""},
        {"ks_client_check 12345678901234567890", "-ERR invalid ctok\r\n", false, ""},
        {"ctok 123456789\nTYPE msg2\nDATA hi\n", "+OK 5_7_abc\r\n", true, "TYPE msg2\nDATA hi\n"},
        {"CTOK 123456789\r\nTYPE msg2\r\n", "+OK 5_7_abc\r\n", true, "TYPE msg2\r\n"},
        {"ctok 123456789", "-ERR no message\r\n", false, ""},
        {"ctok 99\nTYPE msg2\n", "-ERR invalid ctok\r\n", false, ""},
        {"ctok abc\nTYPE msg2\n", "-ERR invalid ctok\r\n", false, ""},
        // Both present: the reachability check decides, nothing is delivered.
        {"ctok 123456789\nks_client_check 123456789\nTYPE msg2\n", "+OK\r\n", false, ""},
        {"ctok 123456789\nks_client_check 5\nTYPE msg2\n", "-ERR invalid ctok\r\n", false, ""},
        {"hello", "-ERR unknown command\r\n", false, ""},
        {"", "-ERR unknown command\r\n", false, ""},
        {"xks_client_check 123456789", "-ERR unknown command\r\n", false, ""},
    };
    for (const Row& r : rows) {
        PushAnswer a = PushReply(r.body, ctok, "5_7_abc");
        EXPECT_EQ(a.reply, r.reply) << r.body;
        EXPECT_EQ(a.deliver, r.deliver) << r.body;
        EXPECT_EQ(a.event, r.event) << r.body;
    }
    // The length counts the reply's line end too: "+OK" and \r\n make 5 bytes. The text starts
    // with the header and has no HTTP status line.
    EXPECT_EQ(PushReplyText("+OK\r\n"), "Content-length: 5\r\n\r\n+OK\r\n");
    // What follows +OK is the login token, so the log form gives only its length, 7 for 5_7_abc,
    // and drops the line end. An error reply holds no token and stays readable.
    EXPECT_EQ(PushReplyLogForm("+OK 5_7_abc\r\n"), "+OK [7 characters]");
    EXPECT_EQ(PushReplyLogForm("-ERR no message\r\n"), "-ERR no message");
    // Token 0 is a real value; a missing number is not it.
    EXPECT_EQ(PushReply("ks_client_check 0", 0, "").reply, "+OK\r\n");
    // "00" is accepted for token 0 because the comparison is by number, not by text.
    EXPECT_EQ(PushReply("ks_client_check 00", 0, "").reply, "+OK\r\n");
}

// The upper bound keeps a token within nine digits, so it fits an int. Fifty draws must give at
// least 46 different values; up to four repeats are tolerated, since random draws may collide.
TEST(PushProtocol, ClientTokensAreInRangeAndVary) {
    std::set<int> seen;
    for (int i = 0; i < 50; i++) {
        int t = NewClientToken();
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 999999999);
        seen.insert(t);
    }
    EXPECT_GT(seen.size(), 45u);
}

// Listening, with no poll due during a test.
connection_settings listen_settings() { return nettest::manager_settings(true, 600); }

// A test-side TCP client of the listener (blocking connect, non-blocking reads).
struct Client {
    // A value of -1 means no open socket. close_now() puts it back, so the destructor after an
    // explicit close doesn't close the number a second time.
    int fd = -1;
    std::string got;
    bool closed = false;
    // With a source address given, the socket is bound to it before connecting, so the listener
    // sees that address as its peer. The connect succeeds as soon as the kernel has queued it,
    // before the manager accepts; tests must therefore pump the loop before they look at the
    // manager's counts.
    explicit Client(int port, const char* from = nullptr) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in b{};
            b.sin_family = AF_INET;
            inet_pton(AF_INET, from, &b.sin_addr);
            bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Switched only after the connect, which may block briefly. From here on a read with
        // nothing to fetch returns at once, so poll() can be the condition of a pump without
        // stopping the loop it waits for.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~Client() { close_now(); }
    void close_now() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    void send_body(const std::string& body) {
        // Content-Length is the body's size in bytes. MSG_NOSIGNAL turns a send to a closed peer
        // into an error result; otherwise SIGPIPE would end the whole test program.
        std::string t = "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(send(fd, t.data(), t.size(), MSG_NOSIGNAL), static_cast<ssize_t>(t.size()));
    }
    // Reads what arrived; true once the peer closed.
    bool poll() {
        char buf[512];
        // Reads until the socket has nothing more, so one call collects all that has arrived in
        // several pieces.
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
                continue;
            }
            // An empty read is an orderly close. An error other than "nothing there yet" also
            // counts as closed, for instance the reset that follows when the listener closes
            // without reading what was sent.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            return closed;
        }
    }
};

// Runs a real manager with its listener on a local port. The tests act as the server that pushes,
// through Client, and read the manager's counters directly between pumps.
class PushListener : public testing::Test {
protected:
    void SetUp() override {
        nettest::ensure_app();
        TLogin::PendingCallsInit();
    }
    void TearDown() override {
        // The manager goes before the pending calls are destroyed, the reverse of the order in
        // which they were set up.
        cons.reset();
        TLogin::PendingCallsDestroy();
    }
    void make(const std::string& address = "127.0.0.1") {
        // The listener is open once the constructor returns, so a test can connect straight away.
        // The assertion on the port ends only this helper, not the test that called it.
        cons = std::make_unique<MivraConsManager>(&proxy, address, ktest::free_port(), listen_settings());
        ASSERT_GT(cons->listen_port, 0);
    }
    // Differs from push_con_count while a closed connection still holds its slot: the count covers
    // used slots, this sum only those still open.
    int open_count() const {
        int n = 0;
        for (int i = 0; i < cons->push_con_count; i++) n += cons->push_con_open[i];
        return n;
    }
    std::string check_body() const { return "ks_client_check " + std::to_string(cons->ctok); }
    // Handed to the manager by address. A test that wants a proxy fills it before building the
    // manager.
    proxy_settings proxy;
    std::unique_ptr<MivraConsManager> cons;
};

TEST_F(PushListener, ListenArgumentsNameThePortTheAddressesAndTheToken) {
    make();
    std::string ips = cons->GetIPList();
    EXPECT_NE((" " + ips + " ").find(" 127.0.0.1 "), std::string::npos) << ips;
    std::string args;
    cons->AddListenArgs(args);
    // A plain listener announces its port as lport; the SSL listener further down uses slport.
    EXPECT_NE(args.find("&lport=" + std::to_string(cons->listen_port)), std::string::npos) << args;
    EXPECT_NE(args.find("&ctok=" + std::to_string(cons->ctok)), std::string::npos);
    EXPECT_NE(args.find("&ips=127.0.0.1"), std::string::npos);
    EXPECT_EQ(args.find("slcert="), std::string::npos) << "a plain listener has no certificate to introduce";
    EXPECT_FALSE(GetHostName().empty());
    // The token stays out of the log form.
    EXPECT_EQ(MivraConsManager::LogSafeArgs(args).find("ctok=" + std::to_string(cons->ctok)), std::string::npos);
}

TEST_F(PushListener, EventIsAnsweredWithTheLoginTokenAndTheLogShowsNeitherTokenNorBody) {
    ktest::TempDir logs;
    LogReset();
    LogSetPath(logs.file("log.txt"));
    LogBegin(true);
    LogSetLevel(3);
    make();
    // Set by hand in place of a login. The reply below is "+OK " (4), this token (10) and \r\n
    // (2), which makes the announced length of 16.
    cons->tok = "5_7_abcdef";
    Client c(cons->listen_port);
    std::string token = std::to_string(cons->ctok);
    c.send_body("ctok " + token + "\nTYPE msg2\nDATA secret words\n");
    const std::string want = "Content-length: 16\r\n\r\n+OK 5_7_abcdef\r\n";
    ASSERT_TRUE(nettest::pump_until([&] { return c.poll() || c.got.size() >= want.size(); }));
    EXPECT_EQ(c.got, want);
    EXPECT_EQ(cons->listen_accepts, 1);
    // The manager is destroyed and the log closed before the file is read, so the text searched is
    // complete.
    cons.reset();
    LogClose();
    std::string log = ktest::read_file(logs.file("log.txt"));
    LogReset();
    EXPECT_NE(log.find("answered +OK [10 characters]"), std::string::npos);
    // The 28 characters are the event without its ctok line: "TYPE msg2\n" has 10 and "DATA secret
    // words\n" has 18.
    EXPECT_NE(log.find("body2=[28 characters]"), std::string::npos) << log.substr(log.find("ImcomingMessage"), 400);
    for (const std::string& secret : {token, std::string("5_7_abcdef"), std::string("secret words")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(PushListener, TenConnectionsThenTheEleventhIsClosedUntilOneCloses) {
    make();
    std::vector<std::unique_ptr<Client>> ten;
    for (int i = 0; i < 10; i++) ten.push_back(std::make_unique<Client>(cons->listen_port));
    // The ten connects may have succeeded in the kernel's queue alone. Waiting for the count makes
    // sure all ten slots are taken before the eleventh arrives.
    ASSERT_TRUE(nettest::pump_until([&] { return cons->push_con_count == 10; }));
    Client eleventh(cons->listen_port);
    // The eleventh is accepted and then closed without a byte, so its peer learns at once that
    // there is no room instead of hanging.
    ASSERT_TRUE(nettest::pump_until([&] { return eleventh.poll(); }));
    EXPECT_EQ(eleventh.got, "");
    EXPECT_EQ(cons->push_con_count, 10);
    // One of the ten goes: it is marked, and freed at the next accept.
    ten[3]->close_now();
    // The peer's close lowers only the number of open connections; the slot is still counted, as
    // the next line shows.
    ASSERT_TRUE(nettest::pump_until([&] { return open_count() == 9; }));
    EXPECT_EQ(cons->push_con_count, 10);
    Client next(cons->listen_port);
    next.send_body(check_body());
    ASSERT_TRUE(nettest::pump_until([&] { return next.poll() || next.got.find("+OK\r\n") != std::string::npos; }));
    EXPECT_EQ(next.got, "Content-length: 5\r\n\r\n+OK\r\n");
    // The accept frees the marked slot and takes it for the newcomer, 10 - 1 + 1, so the count
    // doesn't move while all ten are open again.
    EXPECT_EQ(cons->push_con_count, 10);
    EXPECT_EQ(open_count(), 10);
}

TEST_F(PushListener, SecondConnectionWaitsWhileTheListenRequestIsOut) {
    make();
    // Sets the state of an outstanding listen request without sending one. With listen_accepts at
    // 0, one connection is let in and the next is held.
    cons->listen_out = true;
    cons->listen_accepts = 0;
    Client first(cons->listen_port), second(cons->listen_port);
    ASSERT_TRUE(nettest::pump_until([&] { return cons->push_con_count == 1 && cons->accept_held; }));
    second.send_body(check_body());
    // The second client's body is already sent, so a listener that accepted it would answer within
    // this time. Silence here shows that the accept itself is held back, not just the reply.
    nettest::pump_for(100);
    EXPECT_EQ(cons->push_con_count, 1);
    EXPECT_FALSE(second.poll());
    EXPECT_EQ(second.got, "");
    // A reply to the listen request (here a failed one) takes the waiting one.
    MivraConsManager::MessageListenCallback(cons.get(), "", "Error: lost");
    EXPECT_FALSE(cons->listen_out);
    // There is no pump between the callback and this check: the callback takes the held connection
    // itself, so the waiting peer need not rely on another event.
    EXPECT_EQ(cons->push_con_count, 2);
    EXPECT_FALSE(cons->accept_held);
    ASSERT_TRUE(nettest::pump_until([&] { return second.poll() || second.got.find("+OK\r\n") != std::string::npos; }));
    EXPECT_EQ(second.got, "Content-length: 5\r\n\r\n+OK\r\n");
}

TEST_F(PushListener, PeerThatIsNotTheMainServerIsClosedUnread) {
    make();
    Client foreign(cons->listen_port, "127.0.0.2");
    foreign.send_body(check_body());
    ASSERT_TRUE(nettest::pump_until([&] { return foreign.poll(); }));
    EXPECT_EQ(foreign.got, "");
    // A refused peer takes no slot and isn't counted in listen_accepts, so strangers can neither
    // fill the ten places nor use up the one accept allowed during a listen request.
    EXPECT_EQ(cons->push_con_count, 0);
    EXPECT_EQ(cons->listen_accepts, 0);
}

TEST_F(PushListener, DiagnosticFilesMoveOrStopTheListener) {
    ASSERT_TRUE(SaveFile(FilePath("listen_test.txt"), ""));
    ASSERT_TRUE(SaveFile(FilePath("listen_no.txt"), ""));
    // Built directly, because make() asserts that a port was opened and here there must be none.
    // Both files are empty; their presence is enough.
    cons = std::make_unique<MivraConsManager>(&proxy, "127.0.0.1", ktest::free_port(), listen_settings());
    EXPECT_EQ(cons->listen_port, 0);
    std::string args;
    cons->AddListenArgs(args);
    EXPECT_EQ(args, "");
    // The manager goes and the files are removed, so that the next manager, and later tests in the
    // same program, don't find them.
    cons.reset();
    RemoveFile(FilePath("listen_test.txt"));
    RemoveFile(FilePath("listen_no.txt"));
    // A host reached through a plain proxy opens no listener.
    proxy.enabled = true;
    proxy.host = "127.0.0.1";
    proxy.port = ktest::free_port();
    cons = std::make_unique<MivraConsManager>(&proxy, "127.0.0.1", ktest::free_port(), listen_settings());
    EXPECT_EQ(cons->listen_port, 0);
    EXPECT_EQ(cons->listen_socket, 0);
}

std::string openssl_text(const std::vector<std::string>& args) {
    std::vector<std::string> argv{nettest::which("openssl")};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunResult r = ktest::run_program(argv);
    // A failing run is reported with its error text, but the output is still returned, so the
    // caller's own checks fail as well.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

int file_mode(const std::string& path) {
    struct stat st {};
    // Keeps only the permission bits. A file that can't be read for its state gives -1, which
    // never equals an expected mode.
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(ListenerKeys, MadeOnceRsa2048Sha256LocalhostPrivateAndACertificateRemade) {
    std::string key = FilePath("SSL_private_key.pem"), cert = FilePath("SSL_certificate.pem");
    // Reset makes the next init look at the files again within one program run. It leaves the
    // files on disk alone, which the second round relies on when it expects the same key text.
    SSLKeysReset();
    SSLKeysInit();
    ASSERT_TRUE(ktest::file_exists(key));
    ASSERT_TRUE(ktest::file_exists(cert));
    EXPECT_EQ(file_mode(key), 0600);
    EXPECT_EQ(file_mode(cert), 0600);
    std::string text = openssl_text({"x509", "-in", cert, "-noout", "-text"});
    for (const char* want : {"Public-Key: (2048 bit)", "sha256WithRSAEncryption", "Subject: CN = localhost",
                             "Issuer: CN = localhost", "DNS:localhost", "TLS Web Server Authentication"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    std::string key_text = ktest::read_file(key);
    // Only the certificate missing: a new one for the same key.
    RemoveFile(cert);
    SSLKeysReset();
    SSLKeysInit();
    EXPECT_EQ(ktest::read_file(key), key_text);
    // Takes the public key once from the certificate and once from the private key. Equal texts
    // prove that the new certificate belongs to the kept key.
    EXPECT_EQ(openssl_text({"x509", "-in", cert, "-noout", "-pubkey"}), openssl_text({"pkey", "-in", key, "-pubout"}));
    // A key under a password reads back only with it.
    ASSERT_EQ(encrypt_lib_create_private_key(FilePath("k2.pem"), 2048, "secret"), 1);
    EXPECT_EQ(encrypt_lib_create_certificate(FilePath("c2.pem"), FilePath("k2.pem"), "wrong", "localhost", 1), 0);
    EXPECT_EQ(encrypt_lib_create_certificate(FilePath("c2.pem"), FilePath("k2.pem"), "secret", "localhost", 1), 1);
    EXPECT_EQ(encrypt_lib_create_certificate(FilePath("c3.pem"), FilePath("missing.pem"), "", "localhost", 1), 0);
}

TEST_F(PushListener, SslListenerAnswersWithItsOwnCertificate) {
    // SSL must be ready before the manager opens its listener, and is released at the end only
    // after the manager is gone.
    tcp_ssl_init();
    SSLKeysReset();
    make("https://127.0.0.1");
    std::string args;
    cons->AddListenArgs(args);
    EXPECT_NE(args.find("&slport=" + std::to_string(cons->listen_port)), std::string::npos) << args;
    // The certificate the listener shows is introduced by its SHA-256, made before the first push.
    std::string fingerprint = openssl_text({"x509", "-in", FilePath("SSL_certificate.pem"), "-noout", "-fingerprint",
                                            "-sha256"});
    std::string digest;
    // openssl prints the digest as pairs of capital hex digits with colons. Keeping the hex digits
    // in lower case gives the form sent in slcert: 32 bytes, 64 digits.
    for (char ch : fingerprint.substr(fingerprint.find('=') + 1))
        if (isxdigit(static_cast<unsigned char>(ch))) digest += static_cast<char>(tolower(ch));
    ASSERT_EQ(digest.size(), 64u) << fingerprint;
    EXPECT_EQ(ListenerCertificateSha256(), digest);
    EXPECT_NE(args.find("&slcert=" + digest), std::string::npos) << args;
    std::string body = check_body();
    ktest::RunOptions opt;
    opt.input = "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ktest::Process client;
    // -ign_eof keeps the client connected after its input has ended, so it's still there when the
    // reply comes. For the same reason it doesn't end by itself and is killed below.
    ASSERT_TRUE(client.start({nettest::which("openssl"), "s_client", "-connect",
                              "127.0.0.1:" + std::to_string(cons->listen_port), "-quiet", "-ign_eof"},
                             opt));
    EXPECT_TRUE(nettest::pump_until([&] { return client.out().find("+OK\r\n") != std::string::npos; }))
        << client.out() << client.err();
    EXPECT_NE(client.out().find("Content-length: 5\r\n\r\n+OK\r\n"), std::string::npos);
    EXPECT_NE(client.err().find("CN = localhost"), std::string::npos) << client.err();
    client.kill_now();
    cons.reset();
    tcp_ssl_free();
}

}  // namespace

namespace {

// A main server named by its host name and reached through a tunnel is
// never seen directly: its looked-up addresses are the ones served.
TEST_F(PushListener, NamedServerBehindATunnelIsKnownByItsLookedUpAddress) {
    tcp_ssl_init();
    proxy.enabled = true;
    proxy.host = "127.0.0.1";
    proxy.port = ktest::free_port();
    make("https://localhost");
    // The proxy settings alone would stop the listener, as for the plain address above; with an
    // https address the proxy is only a tunnel and the manager listens.
    ASSERT_TRUE(cons->host_servers[0]->use_proxy);
    Client foreign(cons->listen_port, "127.0.0.2");
    ASSERT_TRUE(nettest::pump_until([&] { return foreign.poll(); }));
    EXPECT_EQ(cons->push_con_count, 0);
    // The lookup may still run at the first connection: the one from the server's address comes again.
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            // Each round connects afresh and ends when the manager takes the connection or closes
            // it. A close means the address isn't known yet, so the next round tries again, for
            // ten seconds at most.
            Client server_side(cons->listen_port);
            nettest::pump_until([&] { return cons->push_con_count == 1 || server_side.poll(); });
            return cons->push_con_count == 1;
        },
        std::chrono::seconds(10)));
    cons.reset();
    tcp_ssl_free();
}

}  // namespace
