#include "ssl.h"

#include "dmalloc.h"
#include "safe.h"

namespace {
const char no_ssl[] = "SSL support is not built in";
}

int tcp_ssl_init(char* err, int size) {
    if (err && size > 0) ncpy(err, no_ssl, size - 1);
    return 0;
}

int tcp_ssl_set_keys(const char*, const char*, char* err, int size) { return tcp_ssl_init(err, size); }

int tcp_ssl_set_methods(int, int, int, const char*) { return 1; }

ssl_conn* tcp_ssl_takeover(int, int) { return nullptr; }

int tcp_ssl_connected_or_accepted(ssl_conn*) { return -1; }

int tcp_ssl_established(const ssl_conn* s) { return s && (s->accepted || s->connected); }

int tcp_ssl_pending(const ssl_conn*) { return 0; }

int tcp_ssl_read(ssl_conn*, char*, int) { return -1; }

int tcp_ssl_write(ssl_conn*, const char*, int) { return -1; }

int tcp_ssl_shutdown_once(ssl_conn*) { return 1; }

int tcp_ssl_error_handle2(ssl_conn*, int, const char*, int) { return -1; }

void tcp_ssl_log_errors2(const char*, int) {}

void tcp_ssl_shutdown(ssl_conn*) {}

void tcp_ssl_free(ssl_conn* s) {
    if (s) d_free(s);
}
