// A desktop client's push listener of the test's own on a loopback port:
// takes the server's "POST /kestrum" requests, answers the reachability
// check "ks_client_check N" with "+OK" for its own N, and a push
// ("ctok N" CR LF, blocks) with the answer the test sets. Each connection is
// served on its own thread, so a held push answer does not stop a check.
// It may speak TLS with a self-signed certificate of its own, as the
// desktop client's listener does. Beside it, the desktop client's
// keep-alive post and its session token.
#pragma once

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net_fixture.h"
#include "testsupport.h"

class ListenPeer {
public:
    struct Tls {};
    // Over TLS: a new RSA key and a self-signed certificate for "localhost".
    ListenPeer(int ctok, Tls) : ListenPeer(ctok, make_ctx()) {}
    explicit ListenPeer(int ctok, SSL_CTX* ctx = nullptr) : ctok_(ctok), ctx_(ctx) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0) {
            socklen_t l = sizeof a;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
            port_ = ntohs(a.sin_port);
        }
        accepter_ = std::thread([this] { accept_loop(); });
    }
    ~ListenPeer() {
        stop_ = true;
        release();
        accepter_.join();
        for (auto& t : served_) t.join();
        close(fd_);
        if (ctx_) SSL_CTX_free(ctx_);
    }
    // The SHA-256 of the certificate's DER form in lower-case hex; "" without TLS.
    std::string cert_sha256() const {
        X509* x = ctx_ ? SSL_CTX_get0_certificate(ctx_) : nullptr;
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (!x || X509_digest(x, EVP_sha256(), md, &n) != 1) return "";
        std::string hex;
        for (unsigned int i = 0; i < n; i++) hex += "0123456789abcdef"[md[i] >> 4], hex += "0123456789abcdef"[md[i] & 15];
        return hex;
    }
    // TLS handshakes that the server broke off (it refused the certificate).
    int refused_handshakes() const { return refused_; }
    ListenPeer(const ListenPeer&) = delete;
    ListenPeer& operator=(const ListenPeer&) = delete;

    int port() const { return port_; }
    // Requests answered so far (the answer is on its way to the server).
    int answered() const { return answered_; }
    bool wait_answered(int n) {
        return ktest::wait_until([&] { return answered_ >= n; }, std::chrono::seconds(10));
    }
    // The check is refused with "-ERR invalid ctok" whatever its number.
    void refuse_checks(bool on) { refuse_ = on; }
    // What a push is answered with (CR LF is added).
    void push_answer(const std::string& a) {
        std::lock_guard<std::mutex> l(m_);
        push_answer_ = a;
    }
    // Pushes wait for release() before they are answered.
    void hold_pushes() {
        std::lock_guard<std::mutex> l(m_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> l(m_);
            held_ = false;
        }
        cv_.notify_all();
    }
    // The request bodies received so far, in order.
    std::vector<std::string> bodies() {
        std::lock_guard<std::mutex> l(m_);
        return bodies_;
    }
    int count(const std::string& prefix) {
        int n = 0;
        for (const auto& b : bodies())
            if (b.rfind(prefix, 0) == 0) n++;
        return n;
    }
    // Waits until a body beginning with prefix holds `part`; that body, or "".
    std::string wait_for(const std::string& prefix, const std::string& part = "",
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::string found;
        ktest::wait_until(
            [&] {
                for (const auto& b : bodies())
                    if (b.rfind(prefix, 0) == 0 && b.find(part) != std::string::npos) found = b;
                return !found.empty();
            },
            limit);
        return found;
    }

private:
    int fd_ = -1, port_ = 0, ctok_;
    SSL_CTX* ctx_ = nullptr;
    std::atomic<int> answered_{0}, refused_{0};
    std::atomic<bool> stop_{false}, refuse_{false};
    bool held_ = false;
    std::string push_answer_ = "+OK";
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> bodies_;
    std::thread accepter_;
    std::vector<std::thread> served_;

    void accept_loop() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int s = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (s >= 0) served_.emplace_back([this, s] { serve(s); });
        }
    }
    static SSL_CTX* make_ctx() {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        EVP_PKEY* key = EVP_RSA_gen(2048);
        X509* x = X509_new();
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        X509_gmtime_adj(X509_getm_notBefore(x), 0);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_set_pubkey(x, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(x, X509_get_subject_name(x));
        X509_sign(x, key, EVP_sha256());
        SSL_CTX_use_certificate(ctx, x);
        SSL_CTX_use_PrivateKey(ctx, key);
        X509_free(x);
        EVP_PKEY_free(key);
        return ctx;
    }
    // Reads one request (head, then Content-Length bytes); "" on a short read.
    static std::string read_body(int s, SSL* ssl) {
        std::string in;
        char bf[4096];
        for (int turns = 0; turns < 200; turns++) {
            size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t cl = in.find("Content-Length: ");
                const size_t len = cl == std::string::npos ? 0 : strtoul(in.c_str() + cl + 16, nullptr, 10);
                if (in.size() >= end + 4 + len) return in.substr(end + 4, len);
            }
            pollfd p{s, POLLIN, 0};
            if ((!ssl || SSL_pending(ssl) == 0) && poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ssl ? SSL_read(ssl, bf, sizeof bf) : recv(s, bf, sizeof bf, 0);
            if (n <= 0) return "";
            in.append(bf, static_cast<size_t>(n));
        }
        return "";
    }
    void serve(int s) {
        SSL* ssl = nullptr;
        if (ctx_) {
            ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, s);
            if (SSL_accept(ssl) != 1) {
                refused_++;
                SSL_free(ssl);
                close(s);
                return;
            }
        }
        const std::string body = read_body(s, ssl);
        std::string answer;
        {
            std::unique_lock<std::mutex> l(m_);
            bodies_.push_back(body);
            if (body.rfind("ks_client_check ", 0) == 0) {
                const bool mine = atoi(body.c_str() + 16) == ctok_ && !refuse_;
                answer = mine ? "+OK" : "-ERR invalid ctok";
            } else if (body.rfind("ctok ", 0) == 0) {
                // The answer is the one in force when the push came, even when it is held.
                answer = atoi(body.c_str() + 5) == ctok_ ? push_answer_ : "-ERR invalid ctok";
                cv_.wait(l, [this] { return !held_ || stop_; });
            }
        }
        answer += "\r\n";
        const std::string reply =
            "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer;
        if (ssl) {
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(ssl);
            SSL_free(ssl);
        } else {
            (void)::send(s, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        close(s);
        answered_++;
    }
};

// A form post on a keep-alive connection of its own, left open for what comes after the reply.
inline std::unique_ptr<nettest::Client> keep_open_post(int port, const std::string& body) {
    auto c = std::make_unique<nettest::Client>(port);
    c->send_text("POST /kestrum HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body);
    return c;
}

// The session token of a desktop login's user_data line; "" without one.
inline std::string session_token(const std::string& reply) {
    std::smatch m;
    std::regex_search(reply, m, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):"));
    return m.size() > 1 ? m[1].str() : "";
}
