/*
 * Runs TLS over already open sockets with OpenSSL, keeping one shared context for accepting and
 * one for connecting. tcp_ssl_init must come first; keys, cipher list and trust anchors are then
 * put into those contexts, and connections made later take them up. The takeover functions all end
 * in one internal routine that switches the socket to non-blocking, sets the peer checks or the
 * pin, and starts the handshake. Reads and writes first push an unfinished handshake on, so
 * callers just repeat them. Results share one meaning: positive is progress, 0 is try again later,
 * negative is the end of the connection.
 */
#include "ssl.h"

#include "chan.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "safe.h"
#include "wild.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

int live_conns = 0; // connection records made and not yet freed

// Both contexts are null until tcp_ssl_init makes them; functions that need one test for null
// instead of creating it.
SSL_CTX* server_ctx = nullptr;
SSL_CTX* client_ctx = nullptr;
// Set only when tcp_ssl_init has succeeded completely, so a failed call can be repeated and picks
// up the contexts it already made.
int done = 0;
// With 0, a peer given as a numeric address is accepted with whatever certificate it shows. Peers
// given by name and pinned peers are not affected.
int verify_by_address = 1;
int have_keys = 0; // the server context holds a key and its certificate

// Forward-secret AEAD suites of TLS 1.2, best first; the server's order
// decides. TLS 1.3 has only such suites.
constexpr const char* secure_ciphers = "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                       "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
                                       "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256";

// A null buffer or a size of 0 drops the message; otherwise one byte is held back for the
// terminating 0.
void set_err(char* err, int size, const char* text) {
    if (err && size > 0) ncpy(err, text, size - 1);
}

// The record holds its SSL object as an untyped pointer; callers make sure that the record is not
// null.
SSL* obj(const ssl_conn* s) { return static_cast<SSL*>(s->ssl); }

// Both contexts refuse anything older than TLS 1.2; the option bits only add refusals.
int prepare_ctx(SSL_CTX* ctx) {
    SSL_CTX_set_options(ctx, SSL_OP_ALL);
    // A repeated write comes from the channel's queue, which may have been
    // reallocated meanwhile by more bytes being queued.
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
}

// The 16 bytes hold the larger of the two results, an IPv6 address; the parsed value itself is
// thrown away.
bool is_address(const char* host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

// The outgoing channel on this socket, or null.
const chan* outgoing_channel(int sock) {
    for (chan* c = chan_getlist(); c; c = c->next)
        if (c->socket == sock && !c->incoming) return c;
    return nullptr;
}

// A pinned peer: only the certificate it was introduced with passes, so the
// chain's own verdict (a self-signed certificate, an unknown issuer) does not count.
int pin_verify(int, X509_STORE_CTX* store) {
    // Depth 0 is the peer's own certificate. Anything above it is an issuer, whose errors are
    // waved through because the pin alone decides.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* s = ssl ? static_cast<const ssl_conn*>(SSL_get_app_data(ssl)) : nullptr;
    char got[65];
    // Without a record or a digest there is nothing to compare, so the handshake fails rather than
    // passes.
    if (!s || !tcp_ssl_cert_sha256(X509_STORE_CTX_get_current_cert(store), got)) return 0;
    if (CRYPTO_memcmp(got, s->pin, 64) == 0) {
        // Clears a chain error such as "self-signed", so that the verify result read after the
        // handshake does not report a refusal.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// 64 hex digits, lower-cased into out; false for anything else.
bool normal_pin(const char* pin, char* out) {
    // The length is checked first, so the loop reads exactly 64 characters. Lower case matters
    // because pin_verify compares the text byte by byte with the lower-case output of
    // tcp_ssl_cert_sha256; 'B' becomes 'B' - 'A' + 'a' = 'b'. On false, out may be partly filled.
    if (!pin || strlen(pin) != 64) return false;
    for (int i = 0; i < 64; i++) {
        const char ch = pin[i];
        if (ch >= '0' && ch <= '9') out[i] = ch;
        else if (ch >= 'a' && ch <= 'f') out[i] = ch;
        else if (ch >= 'A' && ch <= 'F') out[i] = static_cast<char>(ch - 'A' + 'a');
        else return false;
    }
    out[64] = 0;
    return true;
}

// Declared ahead because the public wrappers below call it before its definition.
ssl_conn* takeover(int sock, int server_side, const char* host, const char* pin);

// Peer checks of one outgoing connection; false when it cannot be checked.
bool set_peer_checks(SSL* ssl, const char* host_in) {
    char host[256];
    ncpy(host, host_in ? host_in : "", 255);
    // Cuts a port only when there is exactly one colon: "host:6697" becomes "host", while a text
    // with two or more colons is taken for an IPv6 address and left whole.
    if (char* colon = strchr(host, ':'); colon && strchr(colon + 1, ':') == nullptr) *colon = 0;
    if (!host[0]) {
        wmsg("SSL connect refused: no peer name to check the certificate against\n");
        return false;
    }
    if (is_address(host)) {
        if (!verify_by_address) {
            SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
            return true;
        }
        // The address becomes part of the chain verification, so a mismatch fails the handshake
        // itself and needs no check afterwards.
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
    }
    // The server name extension is sent for names only, as it does not allow numeric addresses.
    // The next call makes the same name a condition of the verification.
    SSL_set_tlsext_host_name(ssl, host);
    return SSL_set1_host(ssl, host) == 1;
}

} // namespace

int tcp_ssl_init(char* err, int size) {
    if (done) return 1;
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
        set_err(err, size, "SSL_Library_Init call failed");
        return 0;
    }
    if (!server_ctx) server_ctx = SSL_CTX_new(TLS_server_method());
    if (!server_ctx || !prepare_ctx(server_ctx)) {
        set_err(err, size, "SSL failed to create server context");
        tcp_ssl_log_errors2(__FILE__, __LINE__);
        return 0;
    }
    SSL_CTX_set_options(server_ctx, SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_cipher_list(server_ctx, secure_ciphers);
    if (!client_ctx) {
        client_ctx = SSL_CTX_new(TLS_client_method());
        if (client_ctx) {
            // Verification is the default for outgoing connections; set_peer_checks lifts it for a
            // single connection, and a pin replaces its callback.
            SSL_CTX_set_verify(client_ctx, SSL_VERIFY_PEER, nullptr);
            // Not fatal: certificates can still be trusted through the folder given to
            // tcp_ssl_set_verify, and pinned peers need no CA.
            if (SSL_CTX_set_default_verify_paths(client_ctx) != 1) wmsg("SSL: the system CA store could not be loaded\n");
        }
    }
    if (!client_ctx || !prepare_ctx(client_ctx)) {
        set_err(err, size, "SSL failed to create client context");
        tcp_ssl_log_errors2(__FILE__, __LINE__);
        return 0;
    }
    tcp_ssl_log_errors2(__FILE__, __LINE__);
    done = 1;
    return 1;
}

int tcp_ssl_set_keys(const char* key_file, const char* cert_file, char* err, int size) {
    char text[5000];
    // Cleared before anything is tried, so after a failed reload tcp_ssl_has_keys reports 0.
    have_keys = 0;
    if (!server_ctx) {
        set_err(err, size, "SSL failed to create server context");
        return 0;
    }
    // The order matters on a reload: OpenSSL refuses a private key that does not fit the
    // certificate already set, so the new certificate goes in before the new key. The chain call
    // then reads the certificate file again to add the intermediates that follow the first
    // certificate.
    if (SSL_CTX_use_certificate_file(server_ctx, cert_file, SSL_FILETYPE_PEM) != 1) {
        nsprintf(text, 4999, "use_certificate_file failed (%s)", cert_file);
    } else if (SSL_CTX_use_PrivateKey_file(server_ctx, key_file, SSL_FILETYPE_PEM) != 1) {
        nsprintf(text, 4999, "use_privatekey_file failed (%s)", key_file);
    } else if (SSL_CTX_use_certificate_chain_file(server_ctx, cert_file) != 1) {
        nsprintf(text, 4999, "SSL_CTX_use_certificate_chain_file failed (%s)", cert_file);
    } else if (SSL_CTX_check_private_key(server_ctx) != 1) {
        ncpy(text, "check private key failed", 4999);
    } else {
        have_keys = 1;
        return 1;
    }
    set_err(err, size, text);
    tcp_ssl_log_errors2(__FILE__, __LINE__);
    return 0;
}

const char* tcp_ssl_cipher_list(const char* setting) {
    // Null, empty and "ie_bug_fix" in any letter case all select the built-in list; other text
    // goes to OpenSSL unchanged.
    if (!setting || !setting[0] || stricmp(setting, "ie_bug_fix") == 0) return secure_ciphers;
    return setting;
}

int tcp_ssl_has_keys() { return have_keys; }

int tcp_ssl_set_methods(int allow_tls1, int allow_ssl2, int allow_ssl3, const char* ciphers) {
    // The flags may only add refusals: the contexts' floor of TLS 1.2 stays.
    uint64_t opts = SSL_OP_ALL;
    // Setting options only adds bits, so a later call that allows a version does not lift a
    // refusal made by an earlier one.
    if (!allow_tls1) opts |= SSL_OP_NO_TLSv1;
    if (!allow_ssl2) opts |= SSL_OP_NO_SSLv2;
    if (!allow_ssl3) opts |= SSL_OP_NO_SSLv3;
    for (SSL_CTX* ctx : {server_ctx, client_ctx})
        if (ctx) SSL_CTX_set_options(ctx, opts);
    const char* list = tcp_ssl_cipher_list(ciphers);
    tmsg("Setting cipher_list(%s) %d\n", list, allow_ssl3);
    // A refused list leaves its errors queued for the next log call.
    if (server_ctx) SSL_CTX_set_cipher_list(server_ctx, list);
    return 1;
}

// Returns 0 only when the client context does not exist yet. An empty folder changes just the
// address rule, and a file that cannot be loaded is skipped. Anchors add up over calls; those of
// an earlier folder stay trusted.
int tcp_ssl_set_verify(const char* folder, int by_address) {
    if (!client_ctx) return 0;
    verify_by_address = by_address ? 1 : 0;
    if (!folder || !folder[0]) return 1;
    char pattern[5000];
    nsprintf(pattern, 4999, "%s/*", folder);
    constexpr int max = 1000;
    char* names[max] = {};
    int n = wild_find(pattern, names, max, nullptr);
    X509_STORE* store = SSL_CTX_get_cert_store(client_ctx);
    for (int i = 0; i < n; i++) {
        // Anchors already in the store are refused as duplicates, which is harmless on reload.
        if (X509_STORE_load_file(store, names[i]) == 1) dmsg("Trusting certificates of %s\n", names[i]);
        // Empties the queue after each file, so that a duplicate or unreadable one does not show
        // up later as an error of some connection.
        ERR_clear_error();
    }
    wild_free(names, n);
    return 1;
}

// Hashes the encoded certificate and writes 64 lower-case hex digits and a 0, so out needs 65
// bytes; a byte of 0xA7 gives "a7". On 0, out is untouched.
int tcp_ssl_cert_sha256(const void* x509, char* out) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!x509 || X509_digest(static_cast<const X509*>(x509), EVP_sha256(), md, &n) != 1 || n != 32) return 0;
    static const char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < n; i++) {
        out[2 * i] = hex[md[i] >> 4];
        out[2 * i + 1] = hex[md[i] & 15];
    }
    out[64] = 0;
    return 1;
}

// An outgoing socket takes its peer name and pin from its channel, so the channel must be in the
// list with its socket set before this call. Without one the name is empty, set_peer_checks
// refuses it and the result is null.
ssl_conn* tcp_ssl_takeover(int sock, int server_side) {
    if (server_side) return takeover(sock, 1, nullptr, nullptr);
    const chan* c = outgoing_channel(sock);
    if (c && c->ssl_pin[0]) return tcp_ssl_takeover_pinned(sock, c->remote_host, c->ssl_pin);
    return takeover(sock, 0, c ? c->remote_host : "", nullptr);
}

// Does not consult the channel list, so a pin stored there has no effect here. For the server side
// the host is not used.
ssl_conn* tcp_ssl_takeover_host(int sock, int server_side, const char* host) {
    return takeover(sock, server_side, host, nullptr);
}

// A malformed pin refuses the connection instead of falling back to the ordinary name check. The
// host plays no part once a pin is set, and no server name is sent.
ssl_conn* tcp_ssl_takeover_pinned(int sock, const char* host, const char* pin) {
    char normal[65];
    if (!normal_pin(pin, normal)) {
        wmsg("SSL connect refused: the peer's certificate pin is not a SHA-256 in hex\n");
        return nullptr;
    }
    return takeover(sock, 0, host, normal);
}

namespace {

ssl_conn* takeover(int sock, int server_side, const char* host, const char* pin) {
    // SSL_get_error also looks at the thread's error queue, so leftovers of earlier work are
    // logged and removed before this handshake starts.
    tcp_ssl_log_errors2(__FILE__, __LINE__);
    int fl = fcntl(sock, F_GETFL, 0);
    // Non-blocking mode lets an unfinished handshake return at once and be resumed by later calls.
    if (fl < 0 || fcntl(sock, F_SETFL, fl | O_NONBLOCK) < 0) return nullptr;
    SSL_CTX* ctx = server_side ? server_ctx : client_ctx;
    if (!ctx) return nullptr;
    SSL* ssl = SSL_new(ctx);
    if (!ssl) {
        tcp_ssl_log_errors2(__FILE__, __LINE__);
        return nullptr;
    }
    if (SSL_set_fd(ssl, sock) != 1) {
        dmsg("SSL_set_fd failed\n");
        SSL_free(ssl);
        return nullptr;
    }
    if (!server_side && !pin && !set_peer_checks(ssl, host)) {
        tcp_ssl_log_errors2(__FILE__, __LINE__);
        SSL_free(ssl);
        return nullptr;
    }
    auto* s = static_cast<ssl_conn*>(d_malloc(sizeof(ssl_conn)));
    if (!s) {
        SSL_free(ssl);
        return nullptr;
    }
    s->ssl = ssl;
    s->is_server = server_side ? 1 : 0;
    if (pin) {
        // The pin names the certificate itself: no name or address in it is looked at.
        ncpy(s->pin, pin, 64);
        // pin_verify finds the pin through this pointer, so it must be set before the handshake
        // starts, and the record must live as long as the SSL object.
        SSL_set_app_data(ssl, s);
        SSL_set_verify(ssl, SSL_VERIFY_PEER, pin_verify);
    }
    // Counted before the handshake because tcp_ssl_free counts down; the failures above release
    // the SSL object directly and leave the count alone.
    live_conns++;
    // Only a negative result is a failure. With 0 the handshake is still waiting for the peer, and
    // the record is returned all the same.
    if (tcp_ssl_connected_or_accepted(s) < 0) {
        tcp_ssl_free(s);
        return nullptr;
    }
    return s;
}

} // namespace

// One step of the handshake: 1 when it is complete, 0 when it must be repeated once the socket is
// ready, -1 when it failed. After completion it falls straight through to 1, which lets reads and
// writes call it every time. A null record gives 0.
int tcp_ssl_connected_or_accepted(ssl_conn* s) {
    if (!s || !s->ssl) {
        wmsg("tcp_ssl_connected_or_accepted(NULL)\n");
        return 0;
    }
    SSL* ssl = obj(s);
    if (s->is_server && !s->accepted) {
        dmsg("Try accept (%p):\n", s->ssl);
        int r = SSL_accept(ssl);
        dmsg("Try accept=%d\n", r);
        if (r < 1) return tcp_ssl_error_handle2(s, r, __FILE__, __LINE__);
        s->accepted = 1;
    } else if (!s->is_server && !s->connected) {
        dmsg("Try connect (%p):\n", s->ssl);
        int r = SSL_connect(ssl);
        dmsg("Try connect=%d\n", r);
        if (r < 1) {
            if (long v = SSL_get_verify_result(ssl); v != X509_V_OK)
                wmsg("SSL peer certificate refused (%s)\n",
                     s->pin[0] ? "not the certificate it was introduced with" : X509_verify_cert_error_string(v));
            return tcp_ssl_error_handle2(s, r, __FILE__, __LINE__);
        }
        s->connected = 1;
    }
    return 1;
}

int tcp_ssl_established(const ssl_conn* s) { return s && (s->accepted || s->connected) ? 1 : 0; }

// Bytes already decrypted inside the SSL object. Polling the socket does not show them, so a
// caller that waits for readability has to ask here as well.
int tcp_ssl_pending(const ssl_conn* s) { return s && s->ssl ? SSL_pending(obj(s)) : 0; }

// The peer's orderly close comes back as -1, not as the 0 of a plain socket read; 0 means that no
// data is available yet.
int tcp_ssl_read(ssl_conn* s, char* buf, int size) {
    int h = tcp_ssl_connected_or_accepted(s);
    if (h < 1) return h;
    int r = SSL_read(obj(s), buf, size);
    if (r > 0) return r;
    return tcp_ssl_error_handle2(s, r, __FILE__, __LINE__);
}

int tcp_ssl_write(ssl_conn* s, const char* bytes, int len) {
    int h = tcp_ssl_connected_or_accepted(s);
    if (h < 1) return h;
    // The library wants a failed write repeated with the same length; the
    // caller's queue still starts with those bytes.
    if (s->retry_len > 0) {
        // If a write of 4000 bytes had to wait and the queue has since grown to 6000, this call
        // sends 4000 again and the rest goes with a later call. The buffer must therefore still
        // hold at least retry_len bytes.
        len = s->retry_len;
        s->retry_len = 0;
    }
    int r = SSL_write(obj(s), bytes, len);
    if (r > 0) return r;
    s->retry_len = len;
    return tcp_ssl_error_handle2(s, r, __FILE__, __LINE__);
}

// 1 means the close is complete or there was nothing to close. 0 means that our close notice is
// out but the peer's has not been seen, so the caller may call again.
int tcp_ssl_shutdown_once(ssl_conn* s) {
    if (!s || !s->ssl) return 1;
    return SSL_shutdown(obj(s));
}

int tcp_ssl_error_handle2(ssl_conn* s, int result, const char* file, int line) {
    s->want_write = 0;
    // Must run before the logging below, which empties the error queue that SSL_get_error examines
    // to tell a protocol failure from a mere wait.
    int kind = SSL_get_error(obj(s), result);
    dmsg("tcp_ssl_error_handle(%d,%p)\n", result, s->ssl);
    tcp_ssl_log_errors2(file, line);
    switch (kind) {
    case SSL_ERROR_ZERO_RETURN: dmsg("SSL_ERROR_ZERO_RETURN\n"); return -1;
    case SSL_ERROR_WANT_READ: dmsg("SSL_ERROR_WANT_READ\n"); return 0;
    case SSL_ERROR_WANT_WRITE:
        dmsg("SSL_ERROR_WANT_WRITE\n");
        // Tells the caller to wait for the socket to become writable; this can happen on a read
        // too, since TLS may have to send before it can go on.
        s->want_write = 1;
        return 0;
    case SSL_ERROR_WANT_X509_LOOKUP: dmsg("SSL_ERROR_WANT_X509_LOOKUP\n"); return 0;
    case SSL_ERROR_SYSCALL: dmsg("SSL_ERROR_SYSCALL\n"); return -1;
    case SSL_ERROR_SSL: dmsg("SSL_ERROR_SSL\n"); return -1;
    default: dmsg("SSL unknown code=%d\n", kind); return 0;
    }
}

void tcp_ssl_log_errors2(const char* file, int line) {
    // Each round removes one entry from the queue; the limit of 100 bounds the log output of a
    // single call.
    for (int i = 0; i < 100; i++) {
        unsigned long e = ERR_get_error();
        if (!e) break;
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        wmsg("SSL_ERROR_SSL (%s:%d)(%s)\n", file, line, text);
    }
}

// Sends the close notice without waiting for the peer's answer, then clears the queue so that a
// failure here is not blamed on the next connection.
void tcp_ssl_shutdown(ssl_conn* s) {
    if (s && s->ssl) SSL_shutdown(obj(s));
    tcp_ssl_log_errors2(__FILE__, __LINE__);
}

void tcp_ssl_free(ssl_conn* s) {
    if (!s) return;
    // The SSL object goes before the record, since a pinned one points back to it. The socket
    // stays open, as SSL_set_fd does not hand over its ownership; closing it is left to the
    // caller.
    if (s->ssl) SSL_free(obj(s));
    d_free(s);
    live_conns--;
}

int tcp_ssl_count() { return live_conns; }

const char* tcp_ssl_version() { return OpenSSL_version(OPENSSL_VERSION); }
