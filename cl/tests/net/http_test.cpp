// The HTTP connection: its reply reader fed directly, and whole exchanges
// with scripted peers (socat), openssl s_server and a real kestrumsvr.
#include "core/main_calls.h"
#include "net/MivraHttp.h"
#include "net/loop_fake.h"
#include "net/tcplib.h"
#include "net_support.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

struct Reply {
    std::string header, body, server, http_error;
    bool keep_alive = false;
    int outstanding = 0;
};

struct Got {
    std::vector<Reply> texts, pushes;
    std::vector<std::string> closes, fails;
    int verifies = 0;
    bool accept = true;
    bool close_after_text = false;
    bool done() const { return !texts.empty() || !closes.empty() || !fails.empty(); }
};

Reply reply_of(MivraHttp* c, const std::string& h, const std::string& b) {
    return Reply{h, b, c->server, c->http_error, c->keep_alive, c->outstanding};
}

void on_text(void* ctx, MivraHttp* c, const std::string& h, const std::string& b) {
    auto* g = static_cast<Got*>(ctx);
    g->texts.push_back(reply_of(c, h, b));
    if (g->close_after_text) c->Close();
}
void on_push(void* ctx, MivraHttp* c, const std::string& h, const std::string& b) {
    static_cast<Got*>(ctx)->pushes.push_back(reply_of(c, h, b));
}
void on_close(void* ctx, MivraHttp*, const std::string& t) { static_cast<Got*>(ctx)->closes.push_back(t); }
void on_fail(void* ctx, MivraHttp* c, const std::string& t) {
    static_cast<Got*>(ctx)->fails.push_back(t + "|" + c->error_text);
}
void on_verify(void* ctx, MivraHttp* c, X509* cert, int) {
    auto* g = static_cast<Got*>(ctx);
    g->verifies++;
    X509_free(cert);
    bool accept = g->accept;
    net::loop().defer([c, accept] { c->VerifyComplete(accept); });
}

void wire(MivraHttp& c, Got& g) {
    c.text_callback = {on_text, &g};
    c.message_callback = {on_push, &g};
    c.close_callback = {on_close, &g};
    c.fail_connect_callback = {on_fail, &g};
    c.verify_callback = {on_verify, &g};
}

// The reader driven by hand: a connection on the test loop, fed as the channel would.
class Reader : public testing::Test {
protected:
    void SetUp() override {
        net::set_loop(&fake);
        conn = std::make_unique<MivraHttp>("127.0.0.1", 1, false, 1000, 500);
        wire(*conn, got);
        conn->connected = true;
        conn->tunnel_open = true;
    }
    void TearDown() override {
        conn.reset();
        net::set_loop(nullptr);
    }
    void feed(const std::string& bytes, int owner = 0) {
        std::vector<char> buf(bytes.begin(), bytes.end());
        buf.push_back(0);  // the channel's room after the data
        MivraHttp::tcp_callback(conn.get(), T_READ, buf.data(), static_cast<int>(bytes.size()),
                                owner ? owner : conn->id);
    }
    net::LoopFake fake;
    Got got;
    std::unique_ptr<MivraHttp> conn;
};

const std::string kCompact = "HTTP/1.1 200 OK\r\nCL: 5\r\nKA: 1\r\n\r\nhello";

void expect_compact(const Got& got, const std::string& where) {
    ASSERT_EQ(got.texts.size(), 1u) << where;
    const Reply& r = got.texts[0];
    EXPECT_EQ(r.body, "hello") << where;
    EXPECT_EQ(r.header, "HTTP/1.1 200 OK\r\nCL: 5\r\nKA: 1\r\n") << where;
    EXPECT_TRUE(r.keep_alive) << where;
    EXPECT_EQ(r.server, "kestrum") << where;
    EXPECT_EQ(r.http_error, "OK") << where;
}

}  // namespace

TEST_F(Reader, CompactReplyInOneRead) {
    feed(kCompact);
    expect_compact(got, "one read");
    EXPECT_TRUE(conn->reading_header);
    EXPECT_FALSE(conn->data_received);
}

TEST_F(Reader, ReplyCutAtEveryByte) {
    for (const std::string& ends : {std::string("\r\n"), std::string("\n")}) {
        std::string text = "HTTP/1.1 200 OK" + ends + "CL: 5" + ends + "KA: 1" + ends + ends + "hello";
        for (size_t cut = 1; cut < text.size(); cut++) {
            got = Got{};
            feed(text.substr(0, cut));
            EXPECT_TRUE(got.texts.empty()) << cut;
            feed(text.substr(cut));
            expect_compact(got, "cut at " + std::to_string(cut));
            if (HasFailure()) return;
        }
    }
    got = Got{};
    for (char c : kCompact) feed(std::string(1, c));
    expect_compact(got, "byte by byte");
}

TEST_F(Reader, CompactNamesCountOnlyAtTheHeadersStart) {
    feed("HTTP/1.1 200 OK\r\nServer: other\r\nCL: 5\r\n\r\nhello");
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0].body, "");
    EXPECT_EQ(got.texts[0].server, "other");
    EXPECT_EQ(conn->partial_line, "hello");  // the start of the next reply's header
    conn->partial_line.clear();
    got = Got{};
    feed("HTTP/1.1 200 OK\r\nKA: 1\r\nContent-Length: 2\r\nKA: 1\r\n\r\nok");
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_TRUE(got.texts[0].keep_alive);
}

TEST_F(Reader, LengthNames) {
    feed("HTTP/1.1 200 OK\r\ncontent-LENGTH:  3 \r\n\r\nabc");
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0].body, "abc");
    got = Got{};
    feed("HTTP/1.1 200 OK\r\ncl: 3\r\n\r\n");
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0].body, "");
    got = Got{};
    feed("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: x\r\n\r\n");
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_TRUE(got.texts[0].keep_alive);
    EXPECT_EQ(got.texts[0].body, "");
}

TEST_F(Reader, StatusLineReason) {
    struct Row {
        const char* status;
        const char* reason;
    };
    const Row rows[] = {{"HTTP/1.1 404 Not Found", "Not Found"}, {"HTTP/1.1 200", ""}, {"HTTP/1.0 200 ok", "ok"},
                        {"XTTP/1.0 200 ok", ""}};
    for (const auto& r : rows) {
        got = Got{};
        feed(std::string(r.status) + "\r\nContent-Length: 0\r\n\r\n");
        ASSERT_EQ(got.texts.size(), 1u) << r.status;
        EXPECT_EQ(got.texts[0].http_error, r.reason) << r.status;
    }
}

TEST_F(Reader, TwoRepliesInOneReadAndAStrayEmptyLine) {
    feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 201 Two\r\nContent-Length: 2\r\n\r\nbb"
         "\r\nHTTP/1.1 202 Three\r\n\r\n");
    ASSERT_EQ(got.texts.size(), 3u);
    EXPECT_EQ(got.texts[0].body, "a");
    EXPECT_EQ(got.texts[1].body, "bb");
    EXPECT_EQ(got.texts[1].http_error, "Two");
    EXPECT_EQ(got.texts[2].http_error, "Three");
}

TEST_F(Reader, HeaderLinesOfTenThousandAreKeptLongerOnesDropped) {
    std::string kept = "X-A: " + std::string(10000 - 5, 'a');
    std::string dropped = "X-B: " + std::string(10001 - 5, 'b');
    feed("HTTP/1.1 200 OK\r\n" + kept + "\r\n" + dropped + "\r\nContent-Length: 1\r\n\r\nz");
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_NE(got.texts[0].header.find(kept + "\r\n"), std::string::npos);
    EXPECT_EQ(got.texts[0].header.find("X-B:"), std::string::npos);
    // Past 10000 characters of header nothing more is kept, not even the length.
    EXPECT_EQ(got.texts[0].header.find("Content-Length"), std::string::npos);
    EXPECT_EQ(got.texts[0].body, "");
}

TEST_F(Reader, PushWhileAReplyIsAwaited) {
    conn->outstanding = 1;
    feed("HTTP/1.1 200 OK\r\nMivraMessage: 1\r\nContent-Length: 4\r\n\r\npush"
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreply");
    ASSERT_EQ(got.pushes.size(), 1u);
    EXPECT_EQ(got.pushes[0].body, "push");
    EXPECT_EQ(got.pushes[0].outstanding, 1);
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0].body, "reply");
    EXPECT_EQ(conn->outstanding, 0);
}

TEST_F(Reader, EventOfAnEarlierChannelIsIgnored) {
    feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", conn->id - 1);
    EXPECT_TRUE(got.texts.empty());
    EXPECT_TRUE(conn->header.empty());
    conn->connected = false;
    feed("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");  // neither open nor opening
    EXPECT_TRUE(got.texts.empty());
}

TEST_F(Reader, PercentDoneAndProgress) {
    conn->content_length = 40000000;
    conn->received = 30000000;
    EXPECT_EQ(conn->PercentDone(), "(75%)");
    conn->content_length = 50000000;
    conn->received = 49999999;
    EXPECT_EQ(conn->PercentDone(), "(99%)");
    conn->content_length = 0;
    EXPECT_EQ(conn->PercentDone(), "");
    conn->received = 0;
    feed("HTTP/1.1 206 Partial\r\nContent-Length: 4\r\nX-From-Byte: 10\r\nX-Original-Content-Length: 14\r\n"
         "X-CRC: 77\r\nX-Not-Found: yes\r\n\r\nab");
    EXPECT_EQ(conn->from_byte, 10);
    EXPECT_EQ(conn->full_length, 14);
    EXPECT_EQ(conn->crc, 77);
    EXPECT_TRUE(conn->not_found);
    EXPECT_EQ(conn->PercentDone(), "(50%)");
    EXPECT_TRUE(conn->data_received);
    feed("cd");
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0].body, "abcd");
}

TEST_F(Reader, EveryEventRestartsTheCountdownWhileAReplyIsAwaited) {
    auto* timer = fake.timers.at(0);
    conn->outstanding = 1;
    int before = timer->starts;
    feed("HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(timer->on);
    EXPECT_GT(timer->starts, before);
    feed("Content-Length: 0\r\n\r\n");
    EXPECT_FALSE(timer->on);  // nothing more awaited
}

namespace {

class Exchange : public testing::Test {
protected:
    void SetUp() override {
        nettest::ensure_app();
        tcp_ssl_init();
    }
    void TearDown() override {
        conn.reset();
        tcp_ssl_free();
    }
    MivraHttp& make(int port, bool ssl, int time_out = 10000) {
        conn = std::make_unique<MivraHttp>("127.0.0.1", port, ssl, time_out, 1000);
        wire(*conn, got);
        return *conn;
    }
    bool wait() { return nettest::pump_until([&] { return got.done(); }, 20000); }
    // A socat peer running the shell script (written to a file: socat's address syntax stays out of it).
    bool peer(nettest::Peer& p, const std::string& script) {
        std::string path = dir.file("peer" + std::to_string(++scripts) + ".sh");
        ktest::write_file(path, script);
        return nettest::socat_script(p, "sh " + path);
    }
    ktest::TempDir dir;
    int scripts = 0;
    Got got;
    std::unique_ptr<MivraHttp> conn;
};

// Reads the request head up to its empty line.
const char kReadHead[] = "while read -r l; do [ \"$l\" = \"$(printf '\\r')\" ] && break; done\n";

}  // namespace

TEST_F(Exchange, ReplyWithoutLengthRunsToTheClose) {
    nettest::Peer p;
    ASSERT_TRUE(peer(p, std::string(kReadHead) +
                            "printf 'HTTP/1.0 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\nfirst '\n"
                            "sleep 0.3\nprintf 'second'\n"));
    make(p.port, false).Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(nettest::pump_until([&] { return !got.closes.empty(); }, 20000));
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0].body, "first second");
    EXPECT_EQ(got.closes[0], "");
}

TEST_F(Exchange, ReplyAboveTheCapIsRefused) {
    nettest::Peer p;
    ASSERT_TRUE(peer(p, std::string(kReadHead) +
                            "printf 'HTTP/1.0 200 OK\\r\\nContent-Length: 60000000\\r\\n\\r\\nabc'\nsleep 5\n"));
    make(p.port, false).Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(wait());
    EXPECT_TRUE(got.texts.empty());
    ASSERT_EQ(got.closes.size(), 1u);
    EXPECT_EQ(got.closes[0], "Reply too large");
}

TEST_F(Exchange, TimeOutTexts) {
    nettest::Peer silent;
    ASSERT_TRUE(peer(silent, "sleep 10\n"));
    make(silent.port, false, 300).Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(wait());
    ASSERT_EQ(got.closes.size(), 1u);
    EXPECT_EQ(got.closes[0], "Connection time-out");
    EXPECT_TRUE(got.fails.empty());

    // An SSL handshake that never ends: still connecting when the time runs out.
    got = Got{};
    nettest::Peer mute;
    ASSERT_TRUE(peer(mute, "sleep 10\n"));
    make(mute.port, true, 300).Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(wait());
    EXPECT_TRUE(got.closes.empty());
    ASSERT_EQ(got.fails.size(), 1u);
    EXPECT_EQ(got.fails[0], "|Connection time-out");
}

TEST_F(Exchange, RefusedConnectionFailsWithAnEmptyText) {
    make(ktest::free_port(), false).Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(wait());
    ASSERT_EQ(got.fails.size(), 1u);
    EXPECT_EQ(got.fails[0], "|Select failed () Connection Refused\n");
}

TEST_F(Exchange, TunnelOpenedByTwoHundredCarriesSsl) {
    ASSERT_TRUE(nettest::self_signed(dir, "self"));
    nettest::Peer server, proxy;
    ASSERT_TRUE(nettest::s_server(server, dir.file("self.pem"), dir.file("self.key")));
    ASSERT_TRUE(peer(proxy, std::string(kReadHead) +
                                "printf 'HTTP/1.0 200 Connection established\\r\\n\\r\\n'\n"
                                "exec socat STDIO TCP:127.0.0.1:" + std::to_string(server.port) + "\n"));
    MivraHttp& c = make(proxy.port, true);
    c.SetRealHostPort("127.0.0.1", server.port);
    c.SendOnConnect("CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.0\r\n\r\n");
    c.Send("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(nettest::pump_until([&] { return !got.texts.empty(); }, 20000));
    EXPECT_EQ(got.verifies, 1);
    EXPECT_EQ(got.texts[0].http_error, "ok");
    EXPECT_EQ(got.texts[0].body.rfind("<HTML>", 0), 0u);
    // The pin names the server behind the proxy.
    EXPECT_NE(ktest::read_file(tcp_trust_file()).find("# pinned 127.0.0.1:" + std::to_string(server.port) + "\n"),
              std::string::npos);
}

TEST_F(Exchange, TunnelRefusedWith407IsTheReply) {
    std::string rest = dir.file("after.txt");
    nettest::Peer proxy;
    ASSERT_TRUE(peer(proxy, std::string(kReadHead) +
                                "printf 'HTTP/1.0 407 Proxy Authentication Required\\r\\nContent-Length: 0\\r\\n\\r\\n'\n"
                                "cat > " + rest + "\n"));
    MivraHttp& c = make(proxy.port, true);
    c.SendOnConnect("CONNECT 127.0.0.1:1 HTTP/1.0\r\n\r\n");
    c.Send("GET /secret HTTP/1.0\r\n\r\n");
    got.close_after_text = true;
    ASSERT_TRUE(nettest::pump_until([&] { return !got.closes.empty(); }, 20000));
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0].header.rfind("HTTP/1.0 407 ", 0), 0u);
    EXPECT_EQ(got.verifies, 0);
    ASSERT_TRUE(proxy.proc.wait(std::chrono::seconds(10)));
    EXPECT_EQ(ktest::read_file(rest), "");  // no request bytes on that channel
}

TEST_F(Exchange, KestrumServerAnswersPlainAndSsl) {
    ktest::ServerRun server;
    ASSERT_TRUE(server.start());
    const std::string ping = "POST / HTTP/1.0\r\nContent-Length: 25\r\n\r\nfake_client=true&cmd=ping";
    make(server.port, false).Send(ping);
    ASSERT_TRUE(nettest::pump_until([&] { return !got.texts.empty(); }, 20000));
    EXPECT_EQ(got.texts[0].header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.texts[0].header;
    EXPECT_NE(got.texts[0].header.find("\r\nServer: Kestrum 2.6k\r\n"), std::string::npos) << got.texts[0].header;
    EXPECT_EQ(got.texts[0].server, "Kestrum 2.6k");
    EXPECT_EQ(got.texts[0].body, "result success\r\nmessage OK\r\n");
}
