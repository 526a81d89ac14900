// SSL connections of the channel layer. Until the SSL layer is built every
// entry refuses: no context can be made, no socket is taken over, and any
// read, write or handshake step reports the connection as finished, so a
// connection that asked for SSL is never served in the clear.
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
};

// Start-up: 1 ready, 0 with the reason in err (size bytes).
int tcp_ssl_init(char* err, int size);
int tcp_ssl_set_keys(const char* key_file, const char* cert_file, char* err, int size);
int tcp_ssl_set_methods(int allow_tls1, int allow_ssl2, int allow_ssl3, const char* ciphers);

// A new SSL connection on the socket after one handshake attempt; null when refused.
ssl_conn* tcp_ssl_takeover(int sock, int server_side);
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
