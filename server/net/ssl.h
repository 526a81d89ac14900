// SSL connections of the channel layer over OpenSSL 3: one context for
// accepted connections (the server's key and certificate) and one for
// outgoing ones, TLS 1.2 or later only, and non-blocking handshake, read,
// write and shutdown steps. Steps answer a count, 0 for "try again on a
// later event" or -1 for "the connection is finished".
//
// Outgoing connections verify the peer's certificate chain (system CA store
// plus the trusted folder) and its host name or address; peers addressed by
// a numeric address can be exempted (tcp_ssl_set_verify).
#pragma once

// Per-connection SSL state, owned by its channel (field ssl).
struct ssl_conn {
    void* ssl;           // the library's connection object
    int is_server;       // made for an accepted connection
    int accepted;        // server-side handshake complete
    int connected;       // client-side handshake complete
    int shutdown_wanted; // the channel asked for an orderly SSL shutdown
    int want_write;      // the last call needs the socket writable
    int retry_len;       // length of a write that must be repeated, 0 none
    char pin[65];        // outgoing: the SHA-256 (hex) the peer's certificate must have, or empty
};

// Once per process: library and both contexts; 1, or 0 with the reason in
// err (size bytes). Only a successful call is remembered, so a failed one can be retried.
int tcp_ssl_init(char* err, int size);
// Loads key, certificate and chain into the server context and checks they match; 1 or 0 with err.
int tcp_ssl_set_keys(const char* key_file, const char* cert_file, char* err, int size);
// Refusal options for both contexts (they only accumulate; below TLS 1.2 is
// always refused whatever the flags say) and the server's cipher list; 1.
int tcp_ssl_set_methods(int allow_tls1, int allow_ssl2, int allow_ssl3, const char* ciphers);
// The cipher list that a cipher setting stands for: empty or "ie_bug_fix"
// give the forward-secret AEAD suites of TLS 1.2 (server's order); any
// other text is the administrator's own list.
const char* tcp_ssl_cipher_list(const char* setting);
// 1 while the server context holds a key and its certificate (the last
// tcp_ssl_set_keys succeeded); without them no secure port is opened.
int tcp_ssl_has_keys();
// Outgoing checks: every PEM certificate in folder (may be null) becomes a
// trust anchor besides the system store; verify_by_address 0 accepts any
// certificate from peers opened by numeric address. 1, 0 before tcp_ssl_init.
int tcp_ssl_set_verify(const char* folder, int verify_by_address);

// A new SSL connection on the socket after one handshake attempt; null when
// refused. The client side takes the peer's name, and the certificate pin
// that replaces the usual checks when it is set, from the channel that owns the socket.
ssl_conn* tcp_ssl_takeover(int sock, int server_side);
// The same with the peer's name given (host or address; ":port" ignored).
ssl_conn* tcp_ssl_takeover_host(int sock, int server_side, const char* host);
// The client side with the peer known only by its certificate's SHA-256
// (64 hex digits, either case): any other certificate is refused, whatever signed it.
ssl_conn* tcp_ssl_takeover_pinned(int sock, const char* host, const char* pin);
// The SHA-256 of a certificate's DER form in lower-case hex into out (65
// bytes); 1, or 0 when it cannot be had.
int tcp_ssl_cert_sha256(const void* x509, char* out);
int tcp_ssl_connected_or_accepted(ssl_conn* s); // handshake step: 1 done, 0 later, -1 failed
int tcp_ssl_established(const ssl_conn* s);    // 1 once the handshake is complete
int tcp_ssl_pending(const ssl_conn* s);        // decrypted bytes the library holds unread
int tcp_ssl_read(ssl_conn* s, char* buf, int size);         // count, 0 later, -1 finished
int tcp_ssl_write(ssl_conn* s, const char* bytes, int len); // count, 0 later, -1 finished
int tcp_ssl_shutdown_once(ssl_conn* s);  // one shutdown call: 1 or 0 done, negative failed
int tcp_ssl_error_handle2(ssl_conn* s, int result, const char* file, int line); // 0 retry, -1 fatal
void tcp_ssl_log_errors2(const char* file, int line); // logs the library's queued errors
void tcp_ssl_shutdown(ssl_conn* s);      // one shutdown call, result ignored
void tcp_ssl_free(ssl_conn* s);          // frees the connection and the record
int tcp_ssl_count();                     // connection records not yet freed
const char* tcp_ssl_version();           // the library's version text
