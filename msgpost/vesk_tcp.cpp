#include "vesk_tcp.h"

#include "safe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace msgpost {

namespace {

int remaining(int64_t deadline_ms, int64_t floor_ms = 0) {
    int64_t left = deadline_ms - tcp_now_ms();
    if (left < floor_ms) left = floor_ms;
    if (left < 0) left = 0;
    return left > 1000000000 ? 1000000000 : static_cast<int>(left);
}

// 1 ready, 0 timed out, -1 failed.
int wait_fd(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
}

bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS; }

SSL* ssl_of(tcp_conn* c) { return static_cast<SSL*>(c->ssl); }

} // namespace

int64_t tcp_now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

tcp_status new_socket(tcp_conn* c, const char* host, int port, int64_t deadline_ms) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 1 || port > 65535) return TCP_FAILED;
    if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
        addrinfo hints{}, *found = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return TCP_FAILED;
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    c->loopback = (ntohl(addr.sin_addr.s_addr) >> 24) == 127;
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c->fd < 0) return TCP_FAILED;
    if (connect(c->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return TCP_OK;
    if (errno != EINPROGRESS) return TCP_FAILED;
    int ready = wait_fd(c->fd, POLLOUT, remaining(deadline_ms, 1000));
    if (ready == 0) return TCP_TIMED_OUT;
    int err = 0;
    socklen_t len = sizeof err;
    if (ready < 0 || getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return TCP_FAILED;
    return TCP_OK;
}

tcp_status tcp_tls_start(tcp_conn* c, const char* host, const char* ca_file, int64_t deadline_ms, char* err,
                         int size) {
    ncpy(err, "", size);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    c->ssl_ctx = ctx;
    if (!ctx || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
        ncpy(err, "TLS could not be set up", size);
        return TCP_FAILED;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // A server that closes without a TLS goodbye has still ended its answer.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    int trusted = ca_file && *ca_file ? SSL_CTX_load_verify_locations(ctx, ca_file, nullptr)
                                      : SSL_CTX_set_default_verify_paths(ctx);
    if (trusted != 1) {
        nsprintf(err, size, "can't load trusted certificates%s%s", ca_file && *ca_file ? " from " : "",
                 ca_file && *ca_file ? ca_file : "");
        return TCP_FAILED;
    }
    SSL* ssl = SSL_new(ctx);
    c->ssl = ssl;
    in_addr ip{};
    bool numeric = inet_pton(AF_INET, host, &ip) == 1;
    int named = numeric ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host)
                        : SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
    if (!ssl || named != 1 || SSL_set_fd(ssl, c->fd) != 1) {
        ncpy(err, "TLS could not be set up", size);
        return TCP_FAILED;
    }
    for (;;) {
        ERR_clear_error();
        int r = SSL_connect(ssl);
        if (r == 1) return TCP_OK;
        int e = SSL_get_error(ssl, r);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            long v = SSL_get_verify_result(ssl);
            if (v != X509_V_OK) nsprintf(err, size, "certificate not accepted: %s", X509_verify_cert_error_string(v));
            else ncpy(err, "TLS handshake failed", size);
            return TCP_FAILED;
        }
        int left = remaining(deadline_ms);
        if (left == 0) return TCP_TIMED_OUT;
        if (wait_fd(c->fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left < 1000 ? left : 1000) < 0)
            return TCP_FAILED;
    }
}

tcp_status send_it(tcp_conn* c, const char* data, int64_t len, int64_t deadline_ms) {
    int64_t at = 0;
    while (at < len) {
        int chunk = len - at > 1 << 20 ? 1 << 20 : static_cast<int>(len - at);
        int n;
        bool blocked;
        if (c->ssl) {
            ERR_clear_error();
            n = SSL_write(ssl_of(c), data + at, chunk);
            int e = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_of(c), n);
            blocked = e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ;
        } else {
            n = static_cast<int>(send(c->fd, data + at, static_cast<size_t>(chunk), MSG_NOSIGNAL));
            blocked = n < 0 && (would_block(errno) || errno == EINTR);
        }
        if (n > 0) {
            at += n;
            continue;
        }
        if (!blocked) return TCP_FAILED;
        int left = remaining(deadline_ms);
        if (left == 0) return TCP_TIMED_OUT;
        if (wait_fd(c->fd, POLLOUT, left < 1000 ? left : 1000) < 0) return TCP_FAILED;
    }
    return TCP_OK;
}

int wait_and_read(tcp_conn* c, char* buf, int size, int wait_ms) {
    if (!(c->ssl && SSL_pending(ssl_of(c)) > 0)) {
        int ready = wait_fd(c->fd, POLLIN, wait_ms);
        if (ready < 0) return -1;
        if (ready == 0) return 0;
    }
    if (c->ssl) {
        ERR_clear_error();
        int n = SSL_read(ssl_of(c), buf, size);
        if (n > 0) return n;
        int e = SSL_get_error(ssl_of(c), n);
        return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }
    ssize_t n = recv(c->fd, buf, static_cast<size_t>(size), 0);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (would_block(errno) || errno == EINTR)) return 0;
    return -1;
}

void tcp_close(tcp_conn* c) {
    if (c->ssl) SSL_free(ssl_of(c));
    if (c->ssl_ctx) SSL_CTX_free(static_cast<SSL_CTX*>(c->ssl_ctx));
    if (c->fd >= 0) close(c->fd);
    c->ssl = nullptr;
    c->ssl_ctx = nullptr;
    c->fd = -1;
}

} // namespace msgpost
