// Socket channels: numbered TCP connections (1 to 49) that never block the
// GUI thread. A caller takes a number with its callback, opens it to a host
// name (looked up on a worker thread) or an IPv4 address, or makes it listen,
// and learns of everything through the callback. Socket readiness and lookup
// completions reach one dispatcher on the loop thread, one at a time; SSL on
// a channel (OpenSSL) runs inside that dispatch. Socket errors are kept as
// the codes of the same conditions (10061 for a refused connection, ...) so
// that the texts of tcp_error stay what the callers show.
#pragma once

#include "core/openssl_log.h"

#include <string>

typedef struct x509_st X509;

namespace cl {

enum TcpEvent : int { T_CONNECT = 0, T_READ = 1, T_WRITE = 2, T_CLOSE = 3, T_VERIFY = 5 };
constexpr int TCP_MAX_CHANS = 50;       // numbers 1 to 49 are handed out
constexpr int TCP_READ_BUFFER = 3001;   // at most TCP_READ_MAX read at a time, room after the data
constexpr int TCP_READ_MAX = 2100;
constexpr int TCP_MESSAGE_BASE = 1124;  // channel message = base + channel number

// (context, event, data, length, owner id); the data lives during the call.
// T_VERIFY hands over one reference of the certificate as data and the
// verification result as length.
using TcpCallback = int (*)(void* context, int event, char* data, int length, int owner_id);

int tcp_init();
void tcp_destory();
int tcp_new(TcpCallback callback, void* context, int owner_id, int use_ssl);
int tcp_open(int chan, const char* host, int port);
int tcp_listen(int chan, int port);
int tcp_accept(int listen_chan, TcpCallback callback, void* context, int owner_id, int use_ssl);
int tcp_accept_discard(int listen_chan);
// The IPv4 address (network order) of a channel's peer; false when it has none.
bool tcp_peer_ipv4(int chan, unsigned* addr);
// Turns a listening channel's accept notifications off (false) or on again.
void tcp_listen_watch(int chan, bool on);
int tcp_write(int chan, const char* data, int length);
void tcp_doclose(int chan);
void tcp_doclose2(int chan);
void tcp_verify_failed_so_close(int chan);
void tcp_free(int chan);
void tcp_cancel_lookup(int chan);
void tcp_setblock(int chan, int block);
int tcp_doing_callback();
int wsock_last();            // records the socket library's last error (errno, mapped)
int wsock_wouldblock();
const char* tcp_error();     // the text of the recorded error; one buffer
int isip(const char* text);
// The recorded error, set directly (tests, and the layer's own checks).
void tcp_set_last_error(int code);
int tcp_last_error();
// The code of an errno value (ECONNREFUSED 10061, ...); unknown values stay themselves.
int tcp_errno_code(int err);

// ---- Dispatch. A message of a channel: handle (socket or lookup handle)
// and param (error * 65536 + event bit). Queued while a dispatch runs.
void tcp_post_message(int chan, long handle, long param);
void tcp_message_now(int chan, long handle, long param);
enum : int { FD_READ_BIT = 1, FD_WRITE_BIT = 2, FD_OOB_BIT = 4, FD_ACCEPT_BIT = 8, FD_CONNECT_BIT = 16,
             FD_CLOSE_BIT = 32 };
// The socket of a channel, -1 when none (tests look at it).
int tcp_socket_of(int chan);
int tcp_next_hint();
void tcp_set_next_hint(int hint);

// ---- SSL (tcplib_ssl.cpp).
int tcp_ssl_init();
void tcp_free_all();
void tcp_ssl_free();
int tcp_ssl_create_ctxs();
void tcp_sll_free_ctxs();
int tcp_ssl_use_key_files(const char* key_file, const char* cert_file);
void tcp_set_ssl(int chan, int on);
// The server's own host and port, which its certificate must name and
// which an accepted certificate is pinned to; set before the handshake.
// Without it the host and port given to tcp_open serve.
void tcp_set_ssl_host(int chan, const char* host, int port);
void tcp_ssl_handle_msg(int chan, bool closing);
int tcp_ssl_verify(int chan);
void tcp_ssl_verify_complete(int chan, int accept);
int tcp_ssl_error_handle(void* ssl, int result);
const char* tcp_verify_error_name(int code);
// 1 when the certificate was also appended to the trust file as a pin of host:port.
int tcp_ssl_trust_cert(X509* cert, const std::string& host, int port);
// True when the certificate is pinned to host:port in this run or the trust file.
bool tcp_ssl_is_pinned(X509* cert, const std::string& host, int port);
// True when the channel's host:port has a pinned certificate: one it now
// presents and that is not pinned there is a changed certificate.
bool tcp_ssl_host_has_pin(int chan);
void tcp_free_ssl(int chan);
// The data folder's trust file, read at set-up and appended to.
std::string tcp_trust_file();
void thread_setup();
void thread_cleanup();

}  // namespace cl
