// SSL on socket channels (see tcplib.h): TLS 1.2 or later, the server's
// name checked against its certificate and sent as SNI. The verification
// store is the system's CAs plus the plain PEM blocks of the shipped and the
// data folder's trust files. A certificate the user accepts is appended to
// the data folder's file as a "# pinned HOST:PORT" line and its PEM block:
// it is then trusted for that host and port only, never as an anchor.
#include "core/files.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "net/tcplib.h"
#include "net/tcplib_chan.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace cl {

using tcpi::Chan;
using tcpi::chans;

namespace {

// The same name serves two places: create_ctxs reads the shipped copy through AddPath, while
// tcp_trust_file gives the data folder's copy, the one tcp_ssl_trust_cert appends to.
const char kTrustFile[] = "trusted_server_certificates.pem";

// Ties one certificate to one host and port. Copies share the cert pointer without taking a
// reference, so a Pin must not be released on its own; free_pins does it once for each list entry.
struct Pin {
    X509* cert = nullptr;  // the list's own reference
    // SHA-256 fills 32 bytes here; digest_len says how many count in the comparison.
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned digest_len = 0;
    std::string host;
    int port = 0;
};

// State shared by all channels. The pins live apart from the two contexts, so rebuilding the
// contexts leaves them in place.
struct {
    bool init = false;
    SSL_CTX* client = nullptr;
    SSL_CTX* server = nullptr;
    std::vector<Pin> pins;  // newest first
} ssl;

// Names longer than the buffer are cut at 511 characters, which is enough for the log lines this
// serves.
std::string subject_of(X509* cert) {
    char line[512];
    X509_NAME_oneline(X509_get_subject_name(cert), line, sizeof line);
    return line;
}

// The PEM blocks of a trust file: each with the host and port of the pin
// line right before it, or an empty host for a plain block.
void read_trust_file(const std::string& path, void (*take)(X509* cert, const std::string& host, int port)) {
    std::string text;
    // A missing or unreadable file counts as an empty one.
    if (!LoadFile(path, text)) return;
    std::string host, block;
    int port = 0;
    bool in_block = false, pinned = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Files with CRLF line ends are read too; a leftover CR would otherwise end up in the
        // collected block.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!in_block) {
            if (line.rfind("-----BEGIN CERTIFICATE-----", 0) == 0) {
                in_block = true;
                block = line + "\n";
                continue;
            }
            // Any line outside a block cancels an earlier pin line, so a pin holds only for a
            // block that starts on the very next line.
            pinned = false;
            size_t colon = line.rfind(':');
            // The prefix is 9 characters long, so colon > 9 demands a non-empty host. The last
            // colon is the one that counts: "# pinned [::1]:6697" has it at 14, which gives host
            // "[::1]" and port 6697.
            if (line.rfind("# pinned ", 0) == 0 && colon != std::string::npos && colon > 9) {
                host = line.substr(9, colon - 9);
                port = std::atoi(line.c_str() + colon + 1);
                pinned = port > 0;
            }
            continue;
        }
        block += line + "\n";
        // A block whose END line never comes is dropped when the text runs out.
        if (line.rfind("-----END CERTIFICATE-----", 0) != 0) continue;
        in_block = false;
        BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
        X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        if (cert) {
            // The certificate is borrowed during the call and freed right after it, so a taker
            // that keeps it must hold its own reference: add_pin raises the count, and
            // X509_STORE_add_cert does so itself.
            take(cert, pinned ? host : std::string(), pinned ? port : 0);
            X509_free(cert);
        }
        openssl_log_errors2(__FILE__, __LINE__);
        pinned = false;
    }
}

// Without a host there is nothing to bind the certificate to, so no pin is made.
void add_pin(X509* cert, const std::string& host, int port) {
    if (!cert || host.empty()) return;
    Pin p;
    X509_up_ref(cert);
    p.cert = cert;
    X509_digest(cert, EVP_sha256(), p.digest, &p.digest_len);
    p.host = host;
    p.port = port;
    // Inserting at the front keeps the newest first, also for pins read from the file, where the
    // newest stand last. The reference taken above now belongs to the list.
    ssl.pins.insert(ssl.pins.begin(), p);
}

void free_pins() {
    for (Pin& p : ssl.pins) X509_free(p.cert);
    ssl.pins.clear();
}

// Only plain blocks go into the store. A pinned certificate placed there could vouch for other
// hosts as well. The client context must exist before the file is read, or nothing is added.
void take_anchor(X509* cert, const std::string& host, int) {
    if (host.empty() && ssl.client) X509_STORE_add_cert(SSL_CTX_get_cert_store(ssl.client), cert);
}

void take_pin(X509* cert, const std::string& host, int port) { add_pin(cert, host, port); }

// Reduces an SSL result to what callers act on: -1 means the connection is finished and must be
// closed, 0 means carry on or wait for the next readiness. It must follow the SSL call directly,
// before another one on this thread, because SSL_get_error also looks at the thread's error queue.
int ssl_error_classify(SSL* s, int result, int* code_out) {
    LogDebug("tcp_ssl_error_handle(%p,%d)", static_cast<void*>(s), result);
    int code = SSL_get_error(s, result);
    if (code_out) *code_out = code;
    char text[256];
    switch (code) {
    case SSL_ERROR_NONE:
        LogDebug("SSL_ERROR_NONE\n");
        openssl_log_errors2(__FILE__, __LINE__);
        return 0;
    case SSL_ERROR_SSL:
        // Peeking leaves the entry in the queue for the logging call below.
        ERR_error_string_n(ERR_peek_error(), text, sizeof text);
        LogDebug("SSL_ERROR_SSL (%s)\n", text);
        openssl_log_errors2(__FILE__, __LINE__);
        return -1;
    case SSL_ERROR_WANT_READ:
        LogDebug("SSL_ERROR_WANT_READ\n");
        return 0;
    case SSL_ERROR_WANT_WRITE:
        LogDebug("SSL_ERROR_WANT_WRITE\n");
        return 0;
    case SSL_ERROR_WANT_X509_LOOKUP:
        LogDebug("SSL_ERROR_WANT_X509_LOOKUP\n");
        openssl_log_errors2(__FILE__, __LINE__);
        return 0;
    case SSL_ERROR_SYSCALL:
        LogDebug("SSL_ERROR_SYSCALL\n");
        openssl_log_errors2(__FILE__, __LINE__);
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        LogDebug("SSL_ERROR_ZERO_RETURN\n");
        openssl_log_errors2(__FILE__, __LINE__);
        return -1;
    default:
        LogDebug("SSL unknown code=%d\n", code);
        openssl_log_errors2(__FILE__, __LINE__);
        return 0;
    }
}

// Classifies a result; a call that waits for writability gets the write watch.
int classify(int chan, int result) {
    int code = 0;
    int r = ssl_error_classify(chans[chan].ssl, result, &code);
    // The handshake or write can't go on until the socket takes more data, and a read watch alone
    // would not wake it then.
    if (code == SSL_ERROR_WANT_WRITE) tcpi::arm_write(chan);
    return r;
}

// The channel's SSL object, bound to its socket and its server's name.
bool make_ssl(int chan, SSL_CTX* ctx, bool client) {
    // Returns false when the context is missing or SSL_new fails; ssl_started then stays false, so
    // a later message tries again.
    Chan& c = chans[chan];
    c.ssl = ctx ? SSL_new(ctx) : nullptr;
    if (!c.ssl) return false;
    SSL_set_fd(c.ssl, c.sock);
    c.ssl_started = true;
    if (!client) return true;
    std::string host = c.ssl_host;
    // An IPv6 literal may come in brackets: "[::1]" becomes "::1" for the check. Only this local
    // copy changes; pins are stored and compared with the brackets.
    if (host.size() > 2 && host[0] == '[') host = host.substr(1, host.size() - 2);
    // An address is matched against the certificate's IP entries and gets no SNI, which carries
    // names only. A mismatch doesn't stop the handshake here; it shows up later as verification
    // result 64, or 62 for a name.
    if (isip(host.c_str())) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(c.ssl), host.c_str());
    } else if (!host.empty()) {
        SSL_set1_host(c.ssl, host.c_str());
        SSL_set_tlsext_host_name(c.ssl, host.c_str());
    }
    return true;
}

// The verify mode stays at OpenSSL's default, SSL_VERIFY_NONE, so on the client side a bad
// certificate doesn't break off the handshake. That leaves room to ask the user: tcp_ssl_verify
// reads the result afterwards.
SSL_CTX* make_ctx(const SSL_METHOD* method) {
    SSL_CTX* ctx = SSL_CTX_new(method);
    if (!ctx) return nullptr;
    SSL_CTX_set_options(ctx, SSL_OP_ALL);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    return ctx;
}

}  // namespace

namespace tcpi {

// Clearing the pointers makes a second call harmless. SSL_free leaves the socket open, since
// SSL_set_fd doesn't hand over its ownership. ssl_started is not reset, which is why the handshake
// code tests ssl again before a retry.
void clear_ssl_state(Chan& c) {
    if (c.ssl) SSL_free(c.ssl);
    if (c.peer_cert) X509_free(c.peer_cert);
    c.ssl = nullptr;
    c.peer_cert = nullptr;
}

// Returns the bytes taken, 0 when the channel isn't ready or must wait, and -1 after closing the
// channel on a fatal error.
int ssl_write(int chan, const char* data, int length) {
    Chan& c = chans[chan];
    if (!c.ssl_ready || !c.ssl) return 0;
    LogDebug("tcp_write(chan %d - %d bytes", chan, length);
    // A write that had to wait is repeated with its first length. If 500 bytes were offered and 0
    // came back, a next call with 800 offers just 500, and the caller keeps the rest for later.
    // The data must also stay at the same address, because the contexts don't enable moving write
    // buffers.
    if (c.ssl_write_len > 0) {
        // OpenSSL wants a repeated write to offer at least what the first offered.
        if (length < c.ssl_write_len) throw std::logic_error("Invalid ssl write len");
        length = c.ssl_write_len;
    }
    openssl_log_errors2(__FILE__, __LINE__);
    int r = SSL_write(c.ssl, data, length);
    c.ssl_write_len = 0;
    if (r >= 0) return r;
    c.ssl_write_len = length;
    // ssl_write_len is set before this, so the length is remembered for the retry when the result
    // is only a wait.
    if (classify(chan, r) == -1) {
        tcp_doclose(chan);
        return -1;
    }
    return 0;
}

}  // namespace tcpi

std::string tcp_trust_file() { return PathFile(kTrustFile); }

void thread_setup() {}    // OpenSSL 3 locks by itself
void thread_cleanup() {}

// Runs once until tcp_ssl_free resets the flag. The data folder's trust file is read twice in all:
// here for its pins, and in tcp_ssl_create_ctxs for its plain blocks.
int tcp_ssl_init() {
    CL_FN_HERE();
    if (ssl.init) return 1;
    ssl.init = true;
    LogDebug("tcp_ssl_init()");
    thread_setup();
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    openssl_log_errors2(__FILE__, __LINE__);
    read_trust_file(tcp_trust_file(), take_pin);
    openssl_log_errors2(__FILE__, __LINE__);
    tcp_ssl_create_ctxs();
    return 1;
}

// Can be called again to reload the trust files. Channels already running keep their old context,
// since each SSL object holds a reference to it. The new server context starts without a key, so
// tcp_ssl_use_key_files has to be called again.
int tcp_ssl_create_ctxs() {
    CL_FN_HERE();
    tcp_sll_free_ctxs();
    ssl.client = make_ctx(TLS_client_method());
    ssl.server = make_ctx(TLS_server_method());
    LogDebug("load_verify_locations");
    openssl_log_errors2(__FILE__, __LINE__);
    if (ssl.client) {
        SSL_CTX_set_default_verify_paths(ssl.client);
        read_trust_file(AddPath(kTrustFile), take_anchor);
        read_trust_file(tcp_trust_file(), take_anchor);
    }
    openssl_log_errors2(__FILE__, __LINE__);
    return ssl.client && ssl.server ? 1 : 0;
}

void tcp_sll_free_ctxs() {
    CL_FN_HERE();
    SSL_CTX_free(ssl.client);
    SSL_CTX_free(ssl.server);
    ssl.client = ssl.server = nullptr;
}

void tcp_ssl_free() {
    CL_FN_HERE();
    free_pins();
    tcp_sll_free_ctxs();
    thread_cleanup();
    // Lets a later tcp_ssl_init load the pins and contexts afresh.
    ssl.init = false;
}

void tcp_free_all() {
    CL_FN_HERE();
    tcp_ssl_free();
}

int tcp_ssl_use_key_files(const char* key_file, const char* cert_file) {
    CL_FN_HERE();
    if (!ssl.server) return 0;
    // The certificate goes first, so that loading the key can already be checked against it. Both
    // files are PEM, and any failure returns 0.
    if (SSL_CTX_use_certificate_file(ssl.server, cert_file, SSL_FILETYPE_PEM) != 1) return 0;
    if (SSL_CTX_use_PrivateKey_file(ssl.server, key_file, SSL_FILETYPE_PEM) != 1) return 0;
    return SSL_CTX_check_private_key(ssl.server) == 1 ? 1 : 0;
}

void tcp_set_ssl(int chan, int on) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    if ((on != 0) == c.use_ssl) return;
    c.use_ssl = on != 0;
    // Switching on starts the client handshake at once, on a connection that may have carried
    // plain data until now. Switching off only clears the flag.
    if (c.use_ssl) tcp_ssl_handle_msg(chan, false);
}

void tcp_set_ssl_host(int chan, const char* host, int port) {
    if (!tcpi::valid(chan)) return;
    // make_ssl reads the host once, when it creates the SSL object; a later change no longer
    // alters the name being checked, but would alter the one used for pins.
    chans[chan].ssl_host = host ? host : "";
    chans[chan].ssl_port = port;
}

// One step of the channel's SSL state machine, run on each readiness message: go on with the
// handshake, then read all there is, then offer a write, and close last. Callbacks may close the
// channel in between. The reference c stays usable because the table is a fixed array, but its
// fields must be tested again after every delivery.
void tcp_ssl_handle_msg(int chan, bool closing) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    LogDebug("tcp_ssl_Handle_msg(%d,%d)", chan, closing ? 1 : 0);
    // While the user's answer is pending, neither the handshake nor the reading below runs; a
    // close still goes through.
    if (!closing && !c.ssl_accept_side && !c.done_ssl_connect && !c.verify_pending) {
        if (c.ssl_started) {
            LogDebug("Retrying SSL_connect(%d)", chan);
            if (!c.ssl) return;
        } else {
            LogDebug("Trying SSL_connect(%d)", chan);
            if (!make_ssl(chan, ssl.client, true)) return;
        }
        int r = SSL_connect(c.ssl);
        LogDebug("SSL_connect()=%d", r);
        int k = classify(chan, r);
        LogDebug("SSL_connect()=%d,%d", r, k);
        if (r > 0) {
            LogDebug("Set done_ssl_connect(%d)=true", chan);
            // This returns a reference of its own, which the channel keeps until clear_ssl_state.
            X509* peer = SSL_get1_peer_certificate(c.ssl);
            if (!peer) {
                tcp_verify_failed_so_close(chan);
                return;
            }
            c.peer_cert = peer;
            c.done_ssl_connect = true;
            int v = tcp_ssl_verify(chan);
            if (v == 0) c.ssl_ready = true;
            if (c.callback && c.sock >= 0) {
                if (c.ssl_ready) {
                    tcpi::deliver(chan, T_CONNECT, nullptr, 0);
                } else {
                    // Set before the callback runs, because tcp_ssl_verify_complete ignores
                    // answers when nothing is pending, and the callback may answer from inside the
                    // call.
                    c.verify_pending = true;
                    tcpi::rewatch(chan);
                    // The extra reference is for the receiver of T_VERIFY. If nothing was
                    // delivered, nobody took it, and it is released here.
                    X509_up_ref(c.peer_cert);
                    if (!tcpi::deliver(chan, T_VERIFY, reinterpret_cast<char*>(c.peer_cert), v))
                        X509_free(c.peer_cert);
                }
            }
        }
        if (k == -1) closing = true;
    }
    if (!closing && c.ssl_accept_side && !c.done_ssl_accept) {
        if (c.ssl_started) {
            LogDebug("Retrying SSL_accept(%d)", chan);
            if (!c.ssl) return;
        } else {
            LogDebug("Trying SSL_accept(%d)", chan);
            if (!make_ssl(chan, ssl.server, false)) return;
        }
        int r = SSL_accept(c.ssl);
        LogDebug("SSL_accept()=%d", r);
        int k = classify(chan, r);
        LogDebug("SSL_accept()=%d,%d", r, k);
        if (r > 0) {
            // The accepting side asks for no client certificate, so it is ready as soon as the
            // handshake succeeds.
            c.done_ssl_accept = true;
            c.ssl_ready = true;
            tcpi::deliver(chan, T_CONNECT, nullptr, 0);
        }
        if (k == -1) closing = true;
    }
    if (c.ssl_ready && c.sock >= 0) {
        // On a close too: what arrived before it is delivered first.
        int r = 1;
        // Reads until OpenSSL has no more, because bytes it has already decrypted raise no new
        // socket readiness. A record of 4000 bytes arrives as T_READ with 2100 and then 1900. The
        // loop also runs right after the handshake, for data that came along with it.
        while (r > 0 && c.ssl) {
            LogDebug("pre ssl read on chan %d %p", chan, static_cast<void*>(c.ssl));
            openssl_log_errors2(__FILE__, __LINE__);
            r = SSL_read(c.ssl, c.read_buffer.data(), TCP_READ_MAX);
            LogDebug("SSL_read(%d)=%d", chan, r);
            if (r > 0) {
                c.read_len = r;
                tcpi::deliver(chan, T_READ, c.read_buffer.data(), r);
                c.read_len = 0;
                if (!c.ssl) break;  // the callback closed the channel
            }
            int k = ssl_error_classify(c.ssl, r, nullptr);
            LogDebug("SSL_read(%d)=%d,%d", chan, r, k);
            // A peer's orderly shutdown ends here as well: SSL_ERROR_ZERO_RETURN is classified as
            // -1.
            if (k == -1) closing = true;
        }
        if (!closing && c.callback && c.sock >= 0) tcpi::deliver(chan, T_WRITE, nullptr, 0);
    }
    if (closing) tcp_doclose(chan);
}

// Returns 0 when the certificate is accepted, otherwise the verification code that T_VERIFY hands
// on as its length. A self-signed certificate gives 18; once pinned to this host and port it gives
// 0, while on another port it is still 18.
int tcp_ssl_verify(int chan) {
    CL_FN_HERE();
    Chan& c = chans[chan];
    if (!c.peer_cert) return 50;
    char line[512];
    LogDebug("Server certificate:\n");
    X509_NAME_oneline(X509_get_subject_name(c.peer_cert), line, sizeof line);
    LogDebug("Subject: %s\n", line);
    X509_NAME_oneline(X509_get_issuer_name(c.peer_cert), line, sizeof line);
    LogDebug("issuer: %s\n", line);
    long v = c.ssl ? SSL_get_verify_result(c.ssl) : 50;
    if (v == X509_V_OK) {
        LogDebug("Verify Success\n");
        return 0;
    }
    if (tcp_ssl_is_pinned(c.peer_cert, c.ssl_host, c.ssl_port)) {
        LogDebug("Found in accept list");
        return 0;
    }
    LogDebug("Verify failed (%d)(%s)\n", static_cast<int>(v), tcp_verify_error_name(static_cast<int>(v)));
    LogDebug("Verify=[%s]\n", X509_verify_cert_error_string(v));
    openssl_log_errors2(__FILE__, __LINE__);
    return static_cast<int>(v);
}

void tcp_ssl_verify_complete(int chan, int accept) {
    CL_FN_HERE();
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    LogDebug("tcp_ssl_verify_complete(%d,%d)", chan, accept);
    if (!c.verify_pending) return;
    // Cleared first, so a second answer to the same question does nothing.
    c.verify_pending = false;
    if (!c.ssl || !c.done_ssl_connect || c.ssl_ready || !c.peer_cert) return;
    std::string subject = subject_of(c.peer_cert);
    LogInfo("verify %d for [%s]", accept, subject.c_str());
    if (!accept) {
        tcp_verify_failed_so_close(chan);
        return;
    }
    // The pin in memory is made before the file is written, so a failed write doesn't stop this
    // connection; the return value is not needed here.
    tcp_ssl_trust_cert(c.peer_cert, c.ssl_host, c.ssl_port);
    LogDebug("Add [%s] to accept list", subject.c_str());
    c.ssl_ready = true;
    // Reading starts again; the write watch brings the first T_WRITE.
    tcpi::arm_write(chan);
    if (c.callback) tcpi::deliver(chan, T_CONNECT, nullptr, 0);
}

// Host, port and SHA-256 digest must all agree. The host is compared exactly, so "Example.org" and
// "example.org" are different pins.
bool tcp_ssl_is_pinned(X509* cert, const std::string& host, int port) {
    if (!cert) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &len) != 1) return false;
    for (const Pin& p : ssl.pins)
        if (p.port == port && p.host == host && p.digest_len == len && std::memcmp(p.digest, digest, len) == 0)
            return true;
    return false;
}

// Looks at host and port only, not at the certificate, so that a caller handling T_VERIFY can tell
// a changed certificate from a first contact.
bool tcp_ssl_host_has_pin(int chan) {
    if (!tcpi::valid(chan)) return false;
    const Chan& c = chans[chan];
    for (const Pin& p : ssl.pins)
        if (p.port == c.ssl_port && p.host == c.ssl_host) return true;
    return false;
}

int tcp_ssl_trust_cert(X509* cert, const std::string& host, int port) {
    CL_FN_HERE();
    if (!cert) return 0;
    add_pin(cert, host, port);
    std::string path = tcp_trust_file();
    lib_mkdir(path.c_str());
    // Append mode keeps the earlier entries, and a newly created file is readable and writable by
    // its owner only.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    FILE* f = fdopen(fd, "a");
    if (!f) {
        // fdopen takes over the descriptor only on success; afterwards fclose closes it.
        close(fd);
        return 0;
    }
    bool ok = std::fprintf(f, "# pinned %s:%d\n", host.c_str(), port) > 0 && PEM_write_X509(f, cert) == 1;
    // fclose comes first in the condition so that it runs even after a failed write. Its result
    // counts because buffered data may fail only at this last flush.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

void tcp_free_ssl(int chan) {
    if (!tcpi::valid(chan)) return;
    Chan& c = chans[chan];
    LogDebug("tcp_free_ssl(%d) %p,%p", chan, static_cast<void*>(c.ssl), static_cast<void*>(c.peer_cert));
    tcpi::clear_ssl_state(c);
}

// Takes void* so that the header needs no OpenSSL type. Unlike classify, it knows no channel and
// arms no write watch.
int tcp_ssl_error_handle(void* s, int result) { return ssl_error_classify(static_cast<SSL*>(s), result, nullptr); }

const char* tcp_verify_error_name(int code) {
    // The names of the verification results without their "X509_V_" prefix;
    // the last three come from the host check.
    static const struct {
        int code;
        const char* name;
    } names[] = {
        {0, "OK"},
        {2, "ERR_UNABLE_TO_GET_ISSUER_CERT"},
        {3, "ERR_UNABLE_TO_GET_CRL"},
        {4, "ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE"},
        {5, "ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE"},
        {6, "ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY"},
        {7, "ERR_CERT_SIGNATURE_FAILURE"},
        {8, "ERR_CRL_SIGNATURE_FAILURE"},
        {9, "ERR_CERT_NOT_YET_VALID"},
        {10, "ERR_CERT_HAS_EXPIRED"},
        {11, "ERR_CRL_NOT_YET_VALID"},
        {12, "ERR_CRL_HAS_EXPIRED"},
        {13, "ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD"},
        {14, "ERR_ERROR_IN_CERT_NOT_AFTER_FIELD"},
        {15, "ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD"},
        {16, "ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD"},
        {17, "ERR_OUT_OF_MEM"},
        {18, "ERR_DEPTH_ZERO_SELF_SIGNED_CERT"},
        {19, "ERR_SELF_SIGNED_CERT_IN_CHAIN"},
        {20, "ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY"},
        {21, "ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE"},
        {22, "ERR_CERT_CHAIN_TOO_LONG"},
        {23, "ERR_CERT_REVOKED"},
        {24, "ERR_NO_ISSUER_PUBLIC_KEY"},
        {25, "ERR_PATH_LENGTH_EXCEEDED"},
        {26, "ERR_INVALID_PURPOSE"},
        {27, "ERR_CERT_UNTRUSTED"},
        {28, "ERR_CERT_REJECTED"},
        {29, "ERR_SUBJECT_ISSUER_MISMATCH"},
        {30, "ERR_AKID_SKID_MISMATCH"},
        {31, "ERR_AKID_ISSUER_SERIAL_MISMATCH"},
        {32, "ERR_KEYUSAGE_NO_CERTSIGN"},
        {50, "ERR_APPLICATION_VERIFICATION"},
        {62, "ERR_HOSTNAME_MISMATCH"},
        {63, "ERR_EMAIL_MISMATCH"},
        {64, "ERR_IP_ADDRESS_MISMATCH"},
    };
    // The result is a constant string the caller must not free. Code 18 gives
    // "ERR_DEPTH_ZERO_SELF_SIGNED_CERT"; one in a gap of the table, such as 40, falls through to
    // the text below.
    for (const auto& n : names)
        if (n.code == code) return n.name;
    return "Unknown error";
}

}  // namespace cl
