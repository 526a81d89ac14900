// The connection manager: request texts, the dispatch over the connection
// slots and the status lamp on the test loop, the base arguments and the
// host list, and the failure texts against real peers.
#include "core/config.h"
#include "core/cons_state.h"
#include "core/lang.h"
#include "net/MivraConsManager.h"
#include "net/MivraHttp.h"
#include "net/deferred.h"
#include "net/loop_fake.h"
#include "net/tcplib.h"
#include "net_support.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

using namespace cl;

namespace {

// The base arguments while no login token is set. The same three versions appear below under short
// names, which the manager uses once it has a token.
const std::string kBase =
    "halvex_client_version=2.6k&server_version_required=2.6b&remote_server_version_required=2.4c";
const std::string kTokBase = "v1=2.6k&v2=2.6b&v3=2.4c";

// The time-out is given in seconds. keep_alive has to be on for can_listen to have any effect.
connection_settings plain_settings() {
    connection_settings s;
    s.program = "/kestrum";
    s.keep_alive = true;
    s.can_listen = true;
    s.time_out = 30;
    return s;
}

// Proxy authentication on, with the credentials of puser:ppass.
connection_settings auth_settings() {
    // The credentials are stored already encoded, 16 characters long, and go into the proxy header
    // as they are.
    connection_settings s = plain_settings();
    s.proxy_authentication = true;
    s.proxy_credentials = "cHVdXSX8xEBqt0H=";
    return s;
}

proxy_settings a_proxy() {
    proxy_settings p;
    p.enabled = true;
    p.host = "proxy.test";
    p.port = 3128;
    return p;
}

// A socket that listens and never accepts: connections to it stay pending
// on the test loop.
struct Sink {
    int fd = -1;
    int port = 0;
    // The address starts zeroed, so the port is 0 and the system picks a free one; getsockname
    // reads back which. The kernel completes connections into the queue of 16 although nothing
    // accepts them.
    Sink() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Sink() { ::close(fd); }
};

// Status bars of the test: a tag, panel texts and the lamps drawn.
struct FakeBar {
    bool simple = false;
    int tag = 0;
    std::string texts[2];
    std::vector<int> lamps;
};
// The manager passes a StatusBar pointer through to the port without needing the real type. The
// tests therefore hand it a FakeBar under that type, and FakePort casts it back; a FakeBar must
// outlive the requests that name it.
FakeBar* fake(StatusBar* b) { return reinterpret_cast<FakeBar*>(b); }
StatusBar* bar(FakeBar& b) { return reinterpret_cast<StatusBar*>(&b); }

// A simple bar reports a single panel, so only a full bar has the second one, where the status
// text goes.
struct FakePort : StatusBarPort {
    bool Simple(StatusBar* b) override { return fake(b)->simple; }
    int PanelCount(StatusBar* b) override { return fake(b)->simple ? 1 : 2; }
    int Tag(StatusBar* b) override { return fake(b)->tag; }
    void SetTag(StatusBar* b, int t) override { fake(b)->tag = t; }
    void SetText(StatusBar* b, int panel, const std::string& text) override { fake(b)->texts[panel] = text; }
    void DrawStatusLamp(StatusBar* b, int, int step, int) override { fake(b)->lamps.push_back(step); }
};

// The manager on the test loop: nothing reaches the wire unless a test fires it.
class ConsFake : public testing::Test {
protected:
    // The loop and the status bar port must be in place before make(), since the manager's timers
    // and connections work through them.
    void SetUp() override {
        nettest::ensure_app();
        LangReset();  // no language chosen: the base arguments name none
        net::set_loop(&loop);
        Config.has_ever_connected = 1;  // no settings file in tests
        SetStatusBarPort(&port);
    }
    void TearDown() override {
        // The manager is destroyed while its loop and port are still set, because its connections
        // are registered there.
        m.reset();
        SetStatusBarPort(nullptr);
        net::set_loop(nullptr);
    }
    MivraConsManager& make(const proxy_settings& p, const std::string& address, int port_no,
                           connection_settings s = plain_settings()) {
        // The new manager is built before the old one is destroyed, so for a moment two exist.
        // References taken from the earlier one are invalid after this call.
        m = std::make_unique<MivraConsManager>(&p, address, port_no, s);
        return *m;
    }
    // The newest request in queue B. The queue must not be empty: call this after a request and
    // before the send queue takes it.
    QueueItem& last_b(int index = 0) { return m->host_servers[static_cast<size_t>(index)]->queue_b.back(); }
    net::LoopFake loop;
    FakePort port;
    std::unique_ptr<MivraConsManager> m;
};

}  // namespace

// No request leaves here; each one is read from the queue it was put in. Host id -1 means the main
// host as long as no login has given it an id.
TEST_F(ConsFake, RequestTexts) {
    proxy_settings none;
    make(none, "127.0.0.1", 8132);
    m->Get(-1, "&cmd=ping", nullptr, {});
    EXPECT_EQ(last_b().request, "GET /kestrum?" + kBase + "&cmd=ping HTTP/1.0\r\nCL: 0\r\n\r\n");
    EXPECT_EQ(last_b().connect, "");
    m->Post(-1, "&cmd=ping", nullptr, {});
    std::string body = kBase + "&cmd=ping";
    // On a direct connection the CL line carries the body's byte count, and a GET without a body
    // says 0. GetData differs in its queue, C instead of B, and in taking a path instead of the
    // server program.
    EXPECT_EQ(last_b().request, "POST /kestrum HTTP/1.0\r\nCL: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    m->GetData(-1, "/files/a.png", nullptr, {});
    EXPECT_EQ(m->host_servers[0]->queue_c.back().request, "GET /files/a.png?" + kBase + " HTTP/1.0\r\nCL: 0\r\n\r\n");

    PartList parts;
    AddMimeArg(parts, "cmd", "upload");
    m->PostMime(-1, parts, nullptr, {});
    const std::string& mime = last_b().request;
    std::string head = "POST /kestrum HTTP/1.0\r\nContent-type: multipart/form-data; boundary=";
    ASSERT_EQ(mime.compare(0, head.size(), head), 0) << mime;
    // Cuts the boundary out of the header: from the end of the fixed head to the next line end.
    // It's generated for the request, so the body can only be checked against the value found
    // here.
    std::string boundary = mime.substr(head.size(), mime.find("\r\n", head.size()) - head.size());
    EXPECT_EQ(boundary.size(), 39u);
    size_t body_at = mime.find("\r\n\r\n") + 4;
    std::string mime_body = mime.substr(body_at);
    EXPECT_EQ(mime.substr(head.size() + boundary.size(), body_at - head.size() - boundary.size()),
              "\r\nConnection: Keep-Alive\r\nContent-length: " + std::to_string(mime_body.size()) + "\r\n\r\n");
    // Each part starts with two dashes, the boundary and a line end: 39 + 4 characters. The body
    // ends with the boundary and two more dashes, checked in the next line.
    EXPECT_EQ(mime_body.compare(0, boundary.size() + 4, "--" + boundary + "\r\n"), 0);
    EXPECT_EQ(mime_body.substr(mime_body.size() - 4), "--\r\n");
    EXPECT_NE(mime_body.find("upload"), std::string::npos);
    EXPECT_NE(mime_body.find("2.6k"), std::string::npos);  // the base arguments' parts come first
    // A multipart request uses the standard Content-length header instead of the short CL line.
    EXPECT_EQ(mime.find("CL: "), std::string::npos);
}

TEST_F(ConsFake, RequestTextsThroughProxy) {
    connection_settings s = auth_settings();
    make(a_proxy(), "127.0.0.1", 8132, s);
    const HostServer& hs = *m->host_servers[0];
    EXPECT_TRUE(hs.use_proxy);
    // A plain proxy needs the whole address in the request line, so base_url goes in front of the
    // path, while the connection itself goes to the proxy.
    EXPECT_EQ(hs.base_url, "http://127.0.0.1:8132");
    EXPECT_EQ(hs.connect_to, "proxy.test:3128");
    const std::string proxy_lines =
        "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic cHVdXSX8xEBqt0H=\r\n"
        "Pragma: no-cache\r\nCache-Control: no-cache\r\n";
    const std::string accept = "Accept: */*\r\nAccept-Language: en-us\r\nAccept-Encoding: gzip\r\n";
    const std::string agent = "User-Agent: Mozilla/4.0 (compatible; I)\r\n";
    // The main host id is still -1: no Host line, and no length without a body.
    m->Get(-1, "&cmd=ping", nullptr, {});
    EXPECT_EQ(last_b().request, "GET http://127.0.0.1:8132/kestrum?" + kBase + "&cmd=ping HTTP/1.0\r\n" + accept +
                                    agent + proxy_lines + "\r\n");
    EXPECT_EQ(last_b().connect, "");
    // From here the main host has an id, and the requests below carry the Host line that the first
    // one lacked.
    m->SetMainHid(3);
    m->Post(3, "&cmd=ping", nullptr, {});
    std::string body = kBase + "&cmd=ping";
    EXPECT_EQ(last_b().request, "POST http://127.0.0.1:8132/kestrum HTTP/1.0\r\n" + accept +
                                    "Host: 127.0.0.1:8132\r\n" + agent + proxy_lines +
                                    "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // Secrets stay out of the log form.
    std::string safe = MivraConsManager::LogSafe(last_b().request);
    // The scheme stays readable and only the credentials are replaced by their length.
    EXPECT_NE(safe.find("Proxy-Authorization: Basic [16 characters]\r\n"), std::string::npos) << safe;
    EXPECT_EQ(safe.find("cHVdXSX8xEBqt0H="), std::string::npos);
    EXPECT_EQ(m->GetConnectToSend(true, false, "127.0.0.1:8133"), "");
    EXPECT_EQ(m->ProxyServerFor(3), "proxy.test:3128");
    EXPECT_EQ(m->ProxyServerFor(9), "");

    // Authentication on but no credentials: no authorization line.
    s.proxy_credentials.clear();
    // A new manager is needed, as changing s has no effect on the one already built.
    make(a_proxy(), "127.0.0.1", 8132, s);
    m->Get(-1, "&cmd=ping", nullptr, {});
    EXPECT_EQ(last_b().request.find("Proxy-Authorization"), std::string::npos);
}

TEST_F(ConsFake, SslThroughProxyIsTunnelled) {
    connection_settings s = auth_settings();
    make(a_proxy(), "https://127.0.0.1", 8133, s);
    const HostServer& hs = *m->host_servers[0];
    EXPECT_TRUE(m->ssl);
    EXPECT_TRUE(hs.ssl);
    EXPECT_EQ(hs.con_count, 5);
    EXPECT_EQ(hs.base_url, "");
    EXPECT_EQ(hs.connect_to, "proxy.test:3128");
    m->Get(-1, "&cmd=ping", nullptr, {});
    // Only the CONNECT text carries the proxy's headers and credentials. The request is sent
    // inside the tunnel, so it has the same short form as on a direct connection and shows the
    // proxy nothing.
    EXPECT_EQ(last_b().connect,
              "CONNECT 127.0.0.1:8133 HTTP/1.0\r\nHost: 127.0.0.1:8133\r\nContent-Lenth: 0\r\n"
              "Proxy-Connection: Keep-Alive\r\nProxy-Authorization: Basic cHVdXSX8xEBqt0H=\r\n"
              "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n");
    EXPECT_EQ(last_b().request, "GET /kestrum?" + kBase + "&cmd=ping HTTP/1.0\r\nCL: 0\r\n\r\n");
    // Another host is never reached over SSL and has four connections.
    m->AddHost(7, "other.test", 8132, "/");
    const HostServer& other = *m->host_servers[1];
    EXPECT_FALSE(other.ssl);
    EXPECT_EQ(other.con_count, 4);
    // The other host isn't tunnelled even though the main one is, so its requests need the full
    // address for the proxy.
    EXPECT_EQ(other.base_url, "http://other.test:8132");
}

TEST_F(ConsFake, AddressSchemes) {
    proxy_settings none;
    struct Case {
        const char* address;
        bool ssl;
        const char* host;
    } cases[] = {{"https://a.test", true, "a.test"},
                 {"http://a.test", false, "a.test"},
                 {"a.test", false, "a.test"},
                 {"HTTPS://a.test", false, "HTTPS://a.test"}};
    for (const Case& c : cases) {
        make(none, c.address, 8132);
        EXPECT_EQ(m->ssl, c.ssl) << c.address;
        EXPECT_EQ(m->main_host.host, c.host) << c.address;
        // main_host() refers into the manager that is alive, so it must be asked again after each
        // make().
        EXPECT_EQ(&main_host(), &m->main_host);
        EXPECT_EQ(m->main_host.label, "Kestrum Server (" + std::string(c.host) + ":8132)");
    }
    m.reset();
    EXPECT_NE(&main_host(), nullptr);
}

TEST_F(ConsFake, UnknownHostFailsAtOnce) {
    proxy_settings none;
    make(none, "127.0.0.1", 8132);
    std::vector<std::string> got;
    // The lambda captures nothing, so it can serve as a plain callback pointer; the vector travels
    // as the context pointer.
    auto cb = [](void* ctx, const std::string& h, const std::string& b) {
        static_cast<std::vector<std::string>*>(ctx)->push_back(h + "|" + b);
    };
    m->Get(42, "&cmd=ping", nullptr, {cb, &got});
    m->GetData(43, "/x", nullptr, {cb, &got});
    m->Get(44, "&cmd=ping", nullptr, {});  // no callback: nothing called
    // Both callbacks ran inside Get and GetData, with no timer or loop in between. A caller must
    // be ready for its callback before the request call returns. The empty header marks a failure.
    EXPECT_EQ(got, (std::vector<std::string>{"|Can't Find Server 42", "|Can't Find Server 43"}));
    EXPECT_TRUE(m->host_servers[0]->queue_b.empty());
}

// Follows base_args through a session: long names without a token, short names with one, the long
// client version added once another host was used, and the long form again after the token is
// dropped.
TEST_F(ConsFake, BaseArguments) {
    proxy_settings none;
    make(none, "127.0.0.1", 8132);
    EXPECT_EQ(m->base_args, kBase);
    EXPECT_EQ(m->base_mime_args.size(), 3u);
    m->SetTokBaseArgs("T0K");
    EXPECT_EQ(m->base_args, kTokBase + "&tok=T0K");
    EXPECT_EQ(m->tok, "T0K");
    m->ResetBaseArgs();
    // A reset rebuilds the arguments around the token; it doesn't log out. Only SetSimpleBaseArgs
    // below clears the token.
    EXPECT_EQ(m->base_args, kTokBase + "&tok=T0K");
    // The token goes only to the host that issued it.
    m->SetMainHid(3);
    // Same address as the main host but another port and id. The token is still withheld, so the
    // decision hangs on the host id, not on the address.
    m->AddHost(7, "127.0.0.1", 8140, "/kestrum");
    m->Get(3, "&cmd=a", nullptr, {});
    EXPECT_EQ(last_b(0).request.rfind("GET /kestrum?" + kTokBase + "&tok=T0K&cmd=a HTTP", 0), 0u);
    m->Get(7, "&cmd=b", nullptr, {});
    EXPECT_TRUE(m->other_host_used);
    // The other host has no token to judge by, so it gets the long form with all three versions,
    // as before a login.
    EXPECT_EQ(last_b(1).request.rfind("GET /kestrum?" + kBase + "&cmd=b HTTP", 0), 0u) << last_b(1).request;
    m->Post(7, "&cmd=c", nullptr, {});
    EXPECT_EQ(last_b(1).request.find("tok="), std::string::npos);
    // After another host was used the token form carries the client version again.
    EXPECT_EQ(m->base_args, kTokBase + "&halvex_client_version=2.6k&tok=T0K");
    m->Get(3, "&cmd=d", nullptr, {});
    // The argument's own text stays last, after the token, so the order of the base arguments is
    // fixed for both hosts.
    EXPECT_NE(last_b(0).request.find("v3=2.4c&halvex_client_version=2.6k&tok=T0K&cmd=d"), std::string::npos);
    m->SetSimpleBaseArgs(false);
    EXPECT_EQ(m->tok, "");
    EXPECT_EQ(m->base_args, kBase);
}

// A host text is id:host:port:path. An unreadable port falls back to 8132, whereas a port that is
// a number out of range, 0 or 65536, refuses the whole text. Stray colons at either end are
// ignored, as the entry for id 9 shows.
TEST_F(ConsFake, HostStrings) {
    proxy_settings none;
    make(none, "127.0.0.1", 8132);
    m->SetMainHid(3);
    struct Case {
        const char* text;
        int hid;  // -1: refused
        int port;
    } cases[] = {
        {"7:host.example:8140:/kestrum", 7, 8140},
        {"8:host-2.example:x:/kestrum", 8, 8132},
        {":9:h9:8140:/k:", 9, 8140},
        {"10:h:8140", -1, 0},
        {"11:h::/k", -1, 0},
        {"-1:h:8140:/k", -1, 0},
        {"x:h:8140:/k", -1, 0},
        {"12:h/x:8140:/k", -1, 0},
        {"13:h%20x:8140:/k", -1, 0},
        {"14:h:0:/k", -1, 0},
        {"15:h:65536:/k", -1, 0},
        {"16:h:8140:k", -1, 0},
        {"17:h:8140:/a/../b", -1, 0},
        {"18:h:8140:/a b", -1, 0},
        {"19:h:8140:/a:b", -1, 0},
    };
    for (const Case& c : cases) {
        size_t before = m->host_servers.size();
        m->AddHostString(c.text);
        if (c.hid < 0) {
            // A refused text must leave the table as it was, with no half-filled entry at its end.
            EXPECT_EQ(m->host_servers.size(), before) << c.text;
            continue;
        }
        ASSERT_EQ(m->host_servers.size(), before + 1) << c.text;
        EXPECT_EQ(m->host_servers.back()->server_record->hid, c.hid) << c.text;
        EXPECT_EQ(m->host_servers.back()->server_record->port, c.port) << c.text;
    }
    EXPECT_EQ(m->GetHostPort(7), "host.example:8140");
    EXPECT_EQ(m->GetHostPort(99), "");
    // The main host's id and a known id change nothing.
    m->AddHostString("3:else.example:1:/k");
    m->AddHostString("7:else.example:1:/k");
    // Counts only the added hosts 7, 8 and 9. The main host sits at index 0 and is left out, which
    // is why host 9 is found at index 3.
    EXPECT_EQ(m->host_count, 3);
    EXPECT_EQ(m->GetHostPort(7), "host.example:8140");
    EXPECT_EQ(m->FindHostServerIndex(9), 3);
    EXPECT_EQ(m->FindHostServerIndex(3), 0);
}

TEST_F(ConsFake, HostTableIsFullAt999) {
    proxy_settings none;
    make(none, "127.0.0.1", 8132);
    // The ids run from 100 to 1099. The first 999 fit, so id 1098 is at index 999 behind the main
    // host, and id 1099 is dropped without an error.
    for (int i = 0; i < 1000; i++) m->AddHost(100 + i, "h.test", 8132, "/");
    EXPECT_EQ(m->host_count, 999);
    EXPECT_EQ(m->FindHostServerIndex(100 + 998), 999);
    EXPECT_EQ(m->FindHostServerIndex(100 + 999), -1);
}

TEST_F(ConsFake, CanListenAndCheckInterval) {
    make(a_proxy(), "127.0.0.1", 8132);
    m->SetMainHid(3);
    // Through a plain proxy the server can't hold the long connection that listening needs,
    // whatever can_listen says. An unknown host id also gives false.
    EXPECT_FALSE(m->CanListen());  // plain proxy
    EXPECT_FALSE(m->CanListen(99));
    make(a_proxy(), "https://127.0.0.1", 8133);
    m->SetMainHid(3);
    EXPECT_TRUE(m->CanListen());  // tunnel
    m->AddHost(7, "other.test", 8132, "/");
    // The tunnel exists only for the main host, so another host behind the same proxy can't
    // listen.
    EXPECT_FALSE(m->CanListen(7));
    connection_settings off = plain_settings();
    off.can_listen = false;
    proxy_settings none;
    make(none, "127.0.0.1", 8132, off);
    EXPECT_FALSE(m->CanListen());
    connection_settings no_keep = plain_settings();
    no_keep.keep_alive = false;
    make(none, "127.0.0.1", 8132, no_keep);
    // Without keep-alive the manager turns can_listen off in its own copy of the settings,
    // although it was asked for.
    EXPECT_FALSE(m->settings.can_listen);

    EXPECT_EQ(m->check_interval, 60);
    // Values are pulled to the nearest end of 10 to 3600 instead of being refused: 9 gives 10 and
    // 3601 gives 3600.
    m->SetCheckInterval(9);
    EXPECT_EQ(m->check_interval, 10);
    m->SetCheckInterval(3601);
    EXPECT_EQ(m->check_interval, 3600);
    m->SetCheckInterval(600);
    EXPECT_EQ(m->check_interval, 600);
}

// The end-to-end runs' period in seconds replaces the start's 60 s; no
// positive number leaves it.
TEST_F(ConsFake, CheckSecondsOfTheEndToEndRunsStartThePeriod) {
    proxy_settings none;
    // The text must be a positive number as a whole, so "2s" counts as none. The period of 2 also
    // shows that this way in isn't held to the lower limit of 10 that SetCheckInterval keeps.
    for (auto [value, period] : {std::pair{"2", 2}, {"0", 60}, {"-3", 60}, {"2s", 60}, {"", 60}}) {
        setenv("MIVRA_E2E_CHECK_SECONDS", value, 1);
        // The variable is read when a manager is built, so each value needs a new one.
        make(none, "127.0.0.1", 8132);
        EXPECT_EQ(m->check_interval, period) << '"' << value << '"';
    }
    // The environment belongs to the whole program; left set, it would change the period in later
    // tests.
    unsetenv("MIVRA_E2E_CHECK_SECONDS");
}

TEST_F(ConsFake, DispatchOverTheSlots) {
    Sink sink;
    proxy_settings none;
    make(none, "127.0.0.1", sink.port);
    // The host servers are held by pointer, so this reference stays good when AddHost further down
    // lengthens the table.
    HostServer& hs = *m->host_servers[0];
    // One character per connection in slot order, x for busy: ".xxx." means that 1 to 3 are busy
    // while 0 and 4 are free.
    auto busy = [&]() {
        std::string s;
        for (int i = 0; i < hs.con_count; i++) s += hs.cons[i].free ? '.' : 'x';
        return s;
    };
    // Nothing goes out inside the request operation.
    m->Get(-1, "&cmd=1", nullptr, {});
    m->Get(-1, "&cmd=2", nullptr, {});
    m->Get(-1, "&cmd=3", nullptr, {});
    EXPECT_EQ(busy(), ".....");
    // Requests only start the timer. The sending happens in its call, which the test makes by hand
    // to see the state before and after.
    EXPECT_TRUE(m->send_queue_timer->running());
    m->SendQueueTimerCall();
    // Queue B fills the slots upward from 1 and leaves slot 0 alone, even though it's free.
    EXPECT_EQ(busy(), ".xxx.");
    EXPECT_FALSE(m->send_queue_timer->running());
    EXPECT_NE(hs.cons[1].current.request.find("cmd=1 "), std::string::npos);
    EXPECT_NE(hs.cons[3].current.request.find("cmd=3 "), std::string::npos);
    m->Get(-1, "&cmd=4", nullptr, {});
    m->Get(-1, "&cmd=5", nullptr, {});
    m->SendQueueCheck();
    EXPECT_EQ(busy(), ".xxxx");
    // Request 4 took slot 4, the last one open to queue B. Request 5 waits, although slot 0 is
    // still free.
    ASSERT_EQ(hs.queue_b.size(), 1u);
    // A queue-A request takes connection 0 only, and waits while it is busy.
    m->GetType(kQueueA, -1, "&cmd=listen", nullptr, {});
    m->GetType(kQueueA, -1, "&cmd=logout", nullptr, {});
    m->SendQueueCheck();
    EXPECT_EQ(busy(), "xxxxx");
    EXPECT_EQ(hs.queue_a.size(), 1u);
    // A GetData never uses connection 1.
    hs.cons[1].free = true;
    m->host_servers[0]->queue_b.clear();
    m->GetData(-1, "/f", nullptr, {});
    m->SendQueueCheck();
    EXPECT_TRUE(hs.cons[1].free);
    // Slots 2 to 4 are still busy, so the file request has to wait although slot 1 is open.
    EXPECT_EQ(hs.queue_c.size(), 1u);
    // A free connected connection goes before a free idle one.
    hs.cons[2].free = true;
    // Slots 1, 2 and 3 are now free and only 2 counts as connected. Request 6 goes there, past the
    // lower slot 1, which saves opening a connection.
    hs.cons[2].http->connected = true;
    hs.cons[3].free = true;
    hs.queue_c.clear();
    m->Get(-1, "&cmd=6", nullptr, {});
    m->SendQueueCheck();
    EXPECT_FALSE(hs.cons[2].free);
    EXPECT_TRUE(hs.cons[1].free);
    // The flag was set without a real connection, so it's taken back before the manager goes on
    // using the slot.
    hs.cons[2].http->connected = false;

    // Another host: queue B on 1 to 3, queue C on 2 and 3.
    m->AddHost(7, "127.0.0.1", sink.port, "/");
    HostServer& other = *m->host_servers[1];
    // Three of the five requests go out on slots 1 to 3 and two stay queued. Slot 0 is kept free
    // here too.
    for (int i = 0; i < 5; i++) m->Get(7, "&cmd=o", nullptr, {});
    m->SendQueueCheck();
    EXPECT_TRUE(other.cons[0].free);
    EXPECT_FALSE(other.cons[1].free || other.cons[2].free || other.cons[3].free);
    EXPECT_EQ(other.queue_b.size(), 2u);
    other.queue_b.clear();
    other.cons[1].free = true;
    // Only slot 1 could take it, and queue C doesn't use that slot on this host either, so the
    // request stays queued.
    m->GetData(7, "/f", nullptr, {});
    m->SendQueueCheck();
    EXPECT_TRUE(other.cons[1].free);
    EXPECT_EQ(other.queue_c.size(), 1u);
}

TEST_F(ConsFake, StatusLamp) {
    Sink sink;
    proxy_settings none;
    make(none, "127.0.0.1", sink.port);
    FakeBar b;
    // A tag of -1 means the lamp is off. Queuing a request with this bar sets it to 0, before
    // anything is sent.
    b.tag = -1;
    m->Get(-1, "&cmd=1", bar(b), {});
    EXPECT_EQ(b.tag, 0);  // queued: the lamp starts
    EXPECT_EQ(b.texts[1], "Connecting...");
    m->SendQueueCheck();
    // Each call moves the tag on by one, and the tenth brings it from 9 back to 0. The step handed
    // to the drawing stays 0 in all ten.
    for (int i = 0; i < 10; i++) m->StatusUpdateTimerCall();
    EXPECT_EQ(b.lamps, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b.tag, 0);  // 1..9 and back to 0
    FakeBar still;
    still.tag = -1;
    MivraConsManager::StatusNext(bar(still));
    EXPECT_TRUE(still.lamps.empty());
    // The tag is 0 here, not -1, so it's the simple style alone that keeps the lamp from being
    // drawn.
    FakeBar simple;
    simple.simple = true;
    MivraConsManager::StatusNext(bar(simple));
    EXPECT_TRUE(simple.lamps.empty());
}

namespace {

// The manager on the real loop against scripted peers: the text each failure gives.
class ConsReal : public testing::Test {
protected:
    void SetUp() override {
        nettest::ensure_app();
        Config.has_ever_connected = 1;
    }
    // One socat peer serving one connection with the script.
    bool peer(nettest::Peer& p, const std::string& script) {
        // Each script gets a file of its own, so several peers can be started before the first one
        // is used.
        std::string path = dir.file("peer" + std::to_string(++scripts) + ".sh");
        ktest::write_file(path, script);
        return nettest::socat_script(p, "sh " + path);
    }
    struct Result {
        bool done = false;
        std::string header, body;
    };
    // Being static, it fits the plain callback pointer; the Result to fill comes back as the
    // context.
    static void on_result(void* ctx, const std::string& h, const std::string& b) {
        auto* r = static_cast<Result*>(ctx);
        r->done = true;
        r->header = h;
        r->body = b;
    }
    // A ping to host:port (through the proxy when given); the result.
    Result ping(int port, int proxy_port = 0, int time_out = 20) {
        proxy_settings p;
        if (proxy_port) {
            p.enabled = true;
            p.host = "127.0.0.1";
            p.port = proxy_port;
        }
        connection_settings s = plain_settings();
        s.time_out = time_out;
        MivraConsManager m(&p, "127.0.0.1", port, s);
        m.ForceNextConnection();
        Result r;
        m.Get(-1, "&cmd=ping", nullptr, {on_result, &r});
        // Waits 25 seconds, longer than the default time-out of 20, so that a time-out is still
        // reported as a text and not as a wait given up here.
        nettest::pump_until([&] { return r.done; }, 25000);
        return r;
    }
    ktest::TempDir dir;
    int scripts = 0;
};

// Reads the request up to its empty line. read takes away the \n but leaves the \r, so an empty
// line arrives as a single \r, and that is what the loop compares with.
const std::string kReadHead = "while read -r l; do [ \"$l\" = \"$(printf '\\r')\" ] && break; done\n";

}  // namespace

TEST_F(ConsReal, FailureTexts) {
    // Each peer fails at another point. not_found answers properly with an error; silent keeps the
    // connection open without a word; lost announces 100 bytes, sends 3 and ends; mute ends right
    // after the request.
    nettest::Peer not_found, silent, lost, mute;
    ASSERT_TRUE(peer(not_found, kReadHead + "printf 'HTTP/1.0 404 Not Found\\r\\nContent-Length: 0\\r\\n\\r\\n'\n"));
    ASSERT_TRUE(peer(silent, kReadHead + "cat >/dev/null\n"));
    ASSERT_TRUE(peer(lost, kReadHead + "printf 'HTTP/1.0 200 OK\\r\\nServer: Kestrum\\r\\nContent-Length: 100\\r\\n\\r\\nabc'\n"));
    ASSERT_TRUE(peer(mute, kReadHead));
    auto url = [](const nettest::Peer& p) { return "http://127.0.0.1:" + std::to_string(p.port); };

    Result r = ping(not_found.port);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.header, "");
    EXPECT_EQ(r.body, "Error: " + url(not_found) + " is not a Kestrum Server (Not Found)");
    // The silent peer would hold the connection for good, so the time-out is cut to one second.
    r = ping(silent.port, 0, 1);
    EXPECT_EQ(r.body, "Connection time-out");
    r = ping(lost.port);
    EXPECT_EQ(r.body, "Connection lost to " + url(lost));
    r = ping(mute.port);
    EXPECT_EQ(r.body, "Error: Connected to " + url(mute) + " but got no reply - probably not a Kestrum Server");
    int closed = ktest::free_port();
    r = ping(closed);
    EXPECT_EQ(r.header, "");
    // Only the start is compared; what follows the address depends on the reason the system gives.
    EXPECT_EQ(r.body.rfind("Failed to connect to http://127.0.0.1:" + std::to_string(closed), 0), 0u) << r.body;
}

TEST_F(ConsReal, FailureTextsThroughProxy) {
    nettest::Peer not_found, mute;
    ASSERT_TRUE(peer(not_found, kReadHead + "printf 'HTTP/1.0 404 Not Found\\r\\nContent-Length: 0\\r\\n\\r\\n'\n"));
    ASSERT_TRUE(peer(mute, kReadHead));
    // The peer plays the proxy, and nothing contacts port 8132 itself. With a proxy between, a 404
    // may come from either side, so the text names both possibilities.
    Result r = ping(8132, not_found.port);
    EXPECT_EQ(r.body,
              "Error: Either your proxy server could not connect to http://127.0.0.1:8132 or it is not a Kestrum "
              "Server (Not Found)");
    r = ping(8132, mute.port);
    EXPECT_EQ(r.body, "Error: Your proxy server could not connect to http://127.0.0.1:8132");
}

TEST_F(ConsFake, LogFormHidesSecrets) {
    // The hidden fields keep their names and places and give only the length of their value, so
    // the request can still be followed in the log.
    const std::string get = "GET /kestrum?v1=2.6k&tok=abcdef&cmd=x&pass=pw1&ctok=12&cert=ZZZZ HTTP/1.0\r\nCL: 0\r\n\r\n";
    EXPECT_EQ(MivraConsManager::LogSafe(get),
              "GET /kestrum?v1=2.6k&tok=[6 characters]&cmd=x&pass=[3 characters]&ctok=[2 characters]"
              "&cert=[4 characters] HTTP/1.0\r\nCL: 0\r\n\r\n");
    const std::string post = "POST /kestrum HTTP/1.0\r\nCL: 30\r\n\r\nv1=2.6k&user=u1&pass=secret&x=1";
    EXPECT_EQ(MivraConsManager::LogSafe(post),
              "POST /kestrum HTTP/1.0\r\nCL: 30\r\n\r\nv1=2.6k&user=u1&pass=[6 characters]&x=1");
    // Names must match as a whole: password is not pass. In the same way ce_pass_ followed by a
    // number is hidden below, while ce_passive stays.
    EXPECT_EQ(MivraConsManager::LogSafe("GET /a?password=x HTTP/1.0\r\n\r\n"), "GET /a?password=x HTTP/1.0\r\n\r\n");
    // The e-mail-check accounts' passwords in the preferences set.
    EXPECT_EQ(MivraConsManager::LogSafeArgs("&ce_host_1=pop.a&ce_pass_1=s1&ce_pass_12=abc&ce_passive=1"),
              "&ce_host_1=pop.a&ce_pass_1=[2 characters]&ce_pass_12=[3 characters]&ce_passive=1");
    // Nor does a message's text reach the log, in a form or in a part.
    EXPECT_EQ(MivraConsManager::LogSafe("POST /kestrum HTTP/1.0\r\n\r\nv1=2.6k&message=later&save_draft=true"),
              "POST /kestrum HTTP/1.0\r\n\r\nv1=2.6k&message=[5 characters]&save_draft=true");
    const std::string parts = "POST /kestrum HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=b\r\n\r\n"
                              "--b\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nHello garden\r\n--b--\r\n";
    EXPECT_EQ(MivraConsManager::LogSafe(parts).find("Hello garden"), std::string::npos);
}

TEST_F(ConsFake, FormPostOnQueueA) {
    proxy_settings none;
    make(none, "127.0.0.1", 8132);
    // The form arguments follow the base arguments in the body, so the password isn't in the
    // request line.
    m->PostType(kQueueA, -1, "&user=u1&pass=pw1", nullptr, {}, {});
    ASSERT_EQ(m->host_servers[0]->queue_a.size(), 1u);
    const std::string& req = m->host_servers[0]->queue_a.back().request;
    EXPECT_EQ(req.rfind("POST /kestrum HTTP/1.0\r\nCL: ", 0), 0u);
    EXPECT_EQ(req.substr(req.find("\r\n\r\n") + 4), kBase + "&user=u1&pass=pw1");
}

TEST_F(ConsFake, SettingsReachTheConnections) {
    Sink sink;
    proxy_settings none;
    make(none, "127.0.0.1", sink.port);
    m->AddHost(7, "a.test", 8132, "/");
    m->AddHost(8, "b.test", 8132, "/");
    m->SetTimeOut(5);
    // The setting is in seconds and the connections count in milliseconds, 5 becoming 5000. It
    // reaches the hosts added later as well as the main one.
    for (auto& hs : m->host_servers)
        for (int i = 0; i < hs->con_count; i++) EXPECT_EQ(hs->cons[i].http->time_out, 5000);
    int highest = 0;
    for (auto& hs : m->host_servers)
        for (int i = 0; i < hs->con_count; i++) highest = std::max(highest, hs->cons[i].http->id);
    m->HostDeleteAndReCreate(2);
    EXPECT_EQ(m->host_servers[2]->server_record->hid, 8);
    EXPECT_EQ(m->host_servers[2]->con_count, 4);
    // Connection ids only go up, so an id above the highest one seen proves that the connections
    // were rebuilt. The host keeps its index, its id 8 and its four slots.
    EXPECT_GT(m->host_servers[2]->cons[0].http->id, highest);
    // The pending-calls event gives the send queue its turn.
    TLogin::PendingCallsInit();
    m->Get(-1, "&cmd=ping", nullptr, {});
    TLogin::PendingCallsTimerCall();
    // Nothing called SendQueueCheck here; the pending-calls timer did the sending, and the request
    // took slot 1 as the first one open to queue B.
    EXPECT_FALSE(m->host_servers[0]->cons[1].free);
    TLogin::PendingCallsDestroy();
    // The shared force flag is the manager's.
    ConsForceNextConnection();
    EXPECT_TRUE(m->force_next_connection);
    m->SendQueueCheck();
    // The flag holds for one pass of the send queue, which clears it even when no request is
    // waiting.
    EXPECT_FALSE(m->force_next_connection);
}

TEST_F(ConsFake, LogFormHidesMultipartSecrets) {
    proxy_settings none;
    make(none, "127.0.0.1", 8132);
    // The token becomes one of the base parts of a multipart request, so it has to be found by its
    // part name and not by the name=value form used in other bodies.
    m->SetTokBaseArgs("T0KEN");
    PartList parts;
    AddMimeArg(parts, "cmd", "upload");
    m->PostMime(-1, parts, nullptr, {});
    std::string safe = MivraConsManager::LogSafe(last_b().request);
    EXPECT_EQ(safe.find("T0KEN"), std::string::npos) << safe;
    EXPECT_NE(safe.find("name=\"tok\"\r\n\r\n[5 characters]\r\n"), std::string::npos) << safe;
    // An ordinary part stays readable, so the log still shows which command was sent.
    EXPECT_NE(safe.find("upload"), std::string::npos);
}
