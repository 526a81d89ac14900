// The connection of msgpost to its server: plain TCP or TLS over one
// non-blocking socket, every wait bounded by a deadline in milliseconds of
// the monotonic clock.
#pragma once

#include <cstdint>

namespace msgpost {

struct tcp_conn {
    int fd = -1;
    void* ssl = nullptr;     // the library's connection, when TLS is spoken
    void* ssl_ctx = nullptr;
    int loopback = 0;        // the peer's address is a loopback address
};

enum tcp_status { TCP_OK = 1, TCP_FAILED = 0, TCP_TIMED_OUT = -1 };

int64_t tcp_now_ms(); // monotonic clock

// Resolves the host (a numeric IPv4 address, else by name, first IPv4
// address) and connects before the deadline, but waits at least 1 s.
tcp_status new_socket(tcp_conn* c, const char* host, int port, int64_t deadline_ms);
// TLS handshake that checks the certificate chain (the system store, or
// only ca_file when given) and that it names host. On TCP_FAILED the reason
// is in err (size bytes).
tcp_status tcp_tls_start(tcp_conn* c, const char* host, const char* ca_file, int64_t deadline_ms, char* err,
                         int size);
// Sends all len bytes; a full socket is waited on, at most a second a try.
tcp_status send_it(tcp_conn* c, const char* data, int64_t len, int64_t deadline_ms);
// Waits up to wait_ms for data and reads up to size bytes once: the count,
// 0 when nothing came, -1 when the peer closed or the read failed.
int wait_and_read(tcp_conn* c, char* buf, int size, int wait_ms);
void tcp_close(tcp_conn* c);

} // namespace msgpost
