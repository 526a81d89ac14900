// The local push listener: a listening socket on a port the system picks,
// told to the main server with every listen request; the server connects
// back to it with a reachability check or one event block. Only the main
// server's address is served, the client token is checked in constant
// time, and the token and bodies stay out of the log.
#include "net/cons_push.h"

#include "core/files.h"
#include "core/keymaker.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/reply.h"
#include "core/trace.h"
#include "net/MivraConsManager.h"
#include "net/MivraHttp.h"
#include "net/tcplib.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace cl {

namespace {
std::function<void(const std::string&)> push_answer_observer;

MivraConsManager* self_of(void* p) { return static_cast<MivraConsManager*>(p); }

std::string listener_digest;  // of the certificate the SSL layer was given

// Lower-case hex SHA-256 of the DER form of the first certificate in a PEM file; "" when none.
std::string CertificateFileSha256(const std::string& file) {
    std::string hex;
    FILE* f = fopen(file.c_str(), "re");
    if (!f) return hex;
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (x && X509_digest(x, EVP_sha256(), md, &n) == 1)
        for (unsigned int i = 0; i < n; i++) {
            hex += "0123456789abcdef"[md[i] >> 4];
            hex += "0123456789abcdef"[md[i] & 15];
        }
    X509_free(x);
    return hex;
}

constexpr int kMaxPushCons = 10;
constexpr int kPushTimeOutMs = 15000;
// The listener's key: OpenSSL 3 refuses the 1024 bits once written.
constexpr int kListenerKeyBits = 2048;

// A token as a decimal integer; -1 when it is not one, so it never matches.
long long token_number(const std::string& text) {
    if (text.empty() || text.size() > 10) return -1;
    long long n = 0;
    for (unsigned char c : text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n > INT_MAX ? -1 : n;
}

bool same_token(long long got, int ctok) {
    long long want = ctok;
    return CRYPTO_memcmp(&got, &want, sizeof got) == 0;
}

bool ssl_keys_done = false;

std::string dotted(unsigned addr) {
    in_addr a{};
    a.s_addr = addr;
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

}  // namespace

struct MainServerLookup {
    std::mutex lock;
    bool done = false;
    std::vector<unsigned> addrs;
};

int NewClientToken() {
    // Draws above the last whole multiple are drawn again: every value equally likely.
    constexpr std::uint32_t kRange = 1000000000u, kLimit = 4000000000u;
    for (;;) {
        std::uint32_t r = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1) {
            LogError("no random data for the client token");
            return 0;
        }
        if (r < kLimit) return static_cast<int>(r % kRange);
    }
}

PushAnswer PushReply(const std::string& body, int ctok, const std::string& tok) {
    PushAnswer a;
    bool event = false;
    std::string t = GetItem(body, "ks_client_check");
    if (t.empty()) {
        t = GetItem(body, "ctok");
        event = true;
    }
    if (t.empty()) {
        a.reply = "-ERR unknown command\r\n";
        return a;
    }
    if (!same_token(token_number(t), ctok)) {
        a.reply = "-ERR invalid ctok\r\n";
        return a;
    }
    a.reply = "+OK\r\n";
    if (!event) return a;
    size_t lf = body.find('\n');
    if (lf == std::string::npos) {
        a.reply = "-ERR no message\r\n";
        return a;
    }
    a.deliver = true;
    a.event = body.substr(lf + 1);
    // The server counts a push as taken only with its token back.
    a.reply = "+OK " + tok + "\r\n";
    return a;
}

std::string PushReplyText(const std::string& reply) {
    return "Content-length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply;
}

std::string PushReplyLogForm(const std::string& reply) {
    std::string line = reply.substr(0, reply.find('\r'));
    if (line.rfind("+OK ", 0) == 0) return "+OK " + LogMaskedLength(line.size() - 4);
    return line;
}

std::string GetHostName() {
    LogDebug("GetHostName().1");
    char name[999] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        LogDebug("GetHostName().2");
        return "";
    }
    LogDebug("GetHostName().3");
    return name;
}

void SSLKeysReset() {
    ssl_keys_done = false;
    listener_digest.clear();
}

std::string ListenerCertificateSha256() { return listener_digest; }

void SSLKeysInit() {
    CL_FN_HERE();
    if (ssl_keys_done) return;
    ssl_keys_done = true;
    std::string key = FilePath("SSL_private_key.pem");
    std::string cert = FilePath("SSL_certificate.pem");
    if (!lib_exists(key.c_str())) {
        if (RAND_status() != 1)
            LogError("Warning - insufficient random data available. Private key may not be secure\n");
        LogDebug("Creating %d bit private key...\n", kListenerKeyBits);
        encrypt_lib_create_private_key(key, kListenerKeyBits, "");
        LogDebug("Done creating key\n");
    }
    // An existing key is used unchanged, also when only the certificate is missing.
    if (!lib_exists(cert.c_str())) encrypt_lib_create_certificate(cert, key, "", "localhost", 3650);
    tcp_ssl_use_key_files(key.c_str(), cert.c_str());
    listener_digest = CertificateFileSha256(cert);
}

bool CanSocketListen() { return true; }

// ---- The manager's side.

void MivraConsManager::ListenInit() {
    CL_FN("MivraConsManager::ListenInit");
    push_con_count = 0;
    listen_port = 0;
    listen_socket = 0;
    push_con_next_id = 5;
    accept_held = false;
    ctok = NewClientToken();
    ListenCheck();
}

void MivraConsManager::ListenCheck() {
    CL_FN("MivraConsManager::ListenCheck");
    if (!CanListen()) return;
    LogDebug("listen_check(%d,%d)", listen_port, listen_socket);
    if (listen_port > 0) return;
    if (listen_socket <= 0) {
        listen_socket = tcp_new(listen_callback, this, 2, 0);
        if (listen_socket == -1) return;
    }
    // Diagnostic switches in the data folder.
    bool test_mode = lib_exists(FilePath("listen_test.txt").c_str()) != 0;
    if (test_mode && lib_exists(FilePath("listen_no.txt").c_str())) {
        listen_port = 0;
        return;
    }
    listen_port = tcp_listen(listen_socket, test_mode ? 5100 : 0);
    // In test mode the server is told a port on which nothing listens.
    if (test_mode && listen_port > 0) listen_port += 1000;
    accept_held = false;
    LogInfo("listen_port=%d\n", listen_port);
    if (listen_port > 0) LookUpMainServer();
}

void MivraConsManager::LookUpMainServer() {
    // A server reached through a tunnel is never seen directly: its name is looked up.
    if (main_lookup || isip(main_host.host.c_str())) return;
    auto lookup = std::make_shared<MainServerLookup>();
    main_lookup = lookup;
    std::string name = main_host.host;
    // The thread touches only the shared record, never the manager or the loop.
    std::thread([lookup, name]() {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        std::vector<unsigned> found;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &res) == 0)
            for (addrinfo* a = res; a; a = a->ai_next)
                if (a->ai_addr) found.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        if (res) freeaddrinfo(res);
        std::lock_guard<std::mutex> hold(lookup->lock);
        lookup->addrs = std::move(found);
        lookup->done = true;
    }).detach();
}

void MivraConsManager::ListenFree() {
    CL_FN("MivraConsManager::ListenFree");
    if (listen_port > 0) tcp_doclose(listen_socket);
    if (listen_socket != 0) tcp_free(listen_socket);
    listen_port = 0;
    listen_socket = 0;
    for (int i = 0; i < push_con_count; i++) {
        delete push_cons[i];
        push_cons[i] = nullptr;
    }
    push_con_count = 0;
}

std::string MivraConsManager::GetIPList() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "";
    std::string ips;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        std::string ip = dotted(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        LogInfo("ip=[%s]", ip.c_str());
        if (!ips.empty()) ips += ' ';
        ips += ip;
    }
    freeifaddrs(list);
    LogDebug("ip-list=[%s]", ips.c_str());
    return ips;
}

int MivraConsManager::listen_callback(void* p, int event, char*, int, int owner_id) {
    MivraConsManager* m = self_of(p);
    LogDebug("listen_callback %d on chan %d", event, owner_id);
    if (event == T_CLOSE) {
        LogDebug("listen_close()\n");
        tcp_free(m->listen_socket);
        m->listen_socket = 0;
        m->listen_port = 0;
        m->accept_held = false;
    } else if (event == T_READ) {
        LogDebug("listen_read()\n");
        m->AcceptConnections();
    }
    return 1;
}

void MivraConsManager::AcceptConnections() {
    CL_FN("MivraConsManager::AcceptConnections");
    if (listen_socket <= 0) return;
    while (AcceptConnection()) {
    }
}

bool MivraConsManager::PushPeerAllowed(unsigned peer) {
    if (main_lookup) {
        std::lock_guard<std::mutex> hold(main_lookup->lock);
        if (main_lookup->done) {
            for (unsigned a : main_lookup->addrs)
                if (std::find(main_server_addrs.begin(), main_server_addrs.end(), a) == main_server_addrs.end())
                    main_server_addrs.push_back(a);
            main_lookup->addrs.clear();
        }
    }
    // The main server's address: the host itself when it is an address, and
    // the peers of its direct connections, remembered for later pushes.
    if (isip(main_host.host.c_str())) {
        in_addr a{};
        if (inet_pton(AF_INET, main_host.host.c_str(), &a) == 1 &&
            std::find(main_server_addrs.begin(), main_server_addrs.end(), a.s_addr) == main_server_addrs.end())
            main_server_addrs.push_back(a.s_addr);
    }
    int index = FindHostServerIndex(GetMainHid());
    if (index >= 0) {
        const HostServer& hs = *host_servers[static_cast<size_t>(index)];
        for (int i = 0; i < hs.con_count; i++) {
            const ConItem& c = hs.cons[i];
            unsigned addr = 0;
            if (c.use_proxy || !c.http || !c.http->connected || !tcp_peer_ipv4(c.http->channel, &addr)) continue;
            if (std::find(main_server_addrs.begin(), main_server_addrs.end(), addr) == main_server_addrs.end())
                main_server_addrs.push_back(addr);
        }
    }
    return std::find(main_server_addrs.begin(), main_server_addrs.end(), peer) != main_server_addrs.end();
}

bool MivraConsManager::AcceptConnection() {
    CL_FN("MivraConsManager::AcceptConnection");
    if (listen_out && listen_accepts >= 1) {
        // Only one connection while a listen request is outstanding; the
        // others wait in the socket's queue, without waking the loop.
        if (!accept_held) tcp_listen_watch(listen_socket, false);
        accept_held = true;
        return false;
    }
    if (accept_held) {
        tcp_listen_watch(listen_socket, true);
        accept_held = false;
    }
    ListenFreeUnUsed();
    if (push_con_count >= kMaxPushCons) {
        while (tcp_accept_discard(listen_socket)) {
        }
        return false;
    }
    int i = push_con_count++;
    LogDebug("new val=%d/%d", i, push_con_count);
    auto* conn = new MivraHttp("", 0, ssl, kPushTimeOutMs, push_con_next_id);
    push_con_next_id++;
    push_cons[i] = conn;
    if (!conn->ListenAccept(listen_socket)) {
        LogDebug("listen accept failed");
        delete conn;
        push_cons[i] = nullptr;
        push_con_count--;
        return false;
    }
    unsigned peer = 0;
    if (!tcp_peer_ipv4(conn->channel, &peer) || !PushPeerAllowed(peer)) {
        // Closed unread: pushes come only from the main server.
        LogError("push connection from %s refused: not the main server", dotted(peer).c_str());
        delete conn;
        push_cons[i] = nullptr;
        push_con_count--;
        return true;
    }
    LogDebug("Accepted new connection");
    if (ssl) SSLKeysInit();
    listen_accepts++;
    push_con_open[i] = 1;
    conn->text_callback = {listen_message_callback, this};
    conn->close_callback = {listen_close_callback, this};
    return true;
}

void MivraConsManager::ListenFreeUnUsed() {
    LogDebug("ListenFreeUnUsed(%d)\n", push_con_count);
    for (int i = 0; i < push_con_count;) {
        if (push_con_open[i] != 0) {
            i++;
            continue;
        }
        LogDebug("removing lc %d", i);
        delete push_cons[i];
        int last = push_con_count - 1;
        push_cons[i] = push_cons[last];
        push_con_open[i] = push_con_open[last];
        push_cons[last] = nullptr;
        push_con_open[last] = 0;
        push_con_count--;
    }
}

void MivraConsManager::listen_close_callback(void* p, MivraHttp* conn, const std::string&) {
    MivraConsManager* m = self_of(p);
    LogDebug("listen_close_callback()");
    // Destroyed at the next accept, never inside its own callback.
    for (int i = 0; i < m->push_con_count; i++)
        if (m->push_cons[i] == conn) m->push_con_open[i] = 0;
}

void MivraConsManager::listen_message_callback(void* p, MivraHttp* conn, const std::string& header,
                                               const std::string& body) {
    CL_FN("MivraConsManager::listen_message_callback");
    MivraConsManager* m = self_of(p);
    // Neither the body nor the token goes to the log.
    LogDebug("ImcomingMessage h=%s\nb=%s\n", LogMaskedLength(header.size()).c_str(),
             LogMaskedLength(body.size()).c_str());
    PushAnswer a = PushReply(body, m->ctok, m->tok);
    if (a.deliver) {
        LogError("body2=%s", LogMaskedLength(a.event.size()).c_str());
        m->IncomingMessage(header, a.event);
    }
    LogDebug("answered %s", PushReplyLogForm(a.reply).c_str());
    conn->Send(PushReplyText(a.reply));
    if (push_answer_observer) push_answer_observer(a.reply);
}

void SetPushAnswerObserver(std::function<void(const std::string& reply)> observer) {
    push_answer_observer = std::move(observer);
}

}  // namespace cl
