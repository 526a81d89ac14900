// The channel table, shared by the channel layer and its SSL step only.
#pragma once

#include "net/tcplib.h"

#include <string>
#include <vector>

typedef struct ssl_st SSL;

namespace cl::tcpi {

struct Chan {
    bool in_use = false;
    TcpCallback callback = nullptr;
    void* context = nullptr;
    int owner_id = 0;
    int sock = -1;
    bool connected = false;
    bool is_lookup = false;
    long lookup_handle = 0;
    int lookup_port = 0;
    std::vector<char> hp;           // the first address of the lookup (4 bytes)
    std::vector<char> read_buffer;  // TCP_READ_BUFFER bytes
    int read_len = 0;
    bool listening = false;
    bool connect_wait = false;      // connect under way: writability completes it
    bool write_armed = false;       // one T_WRITE wanted at the next writability
    bool quiet = false;             // notifications stopped (events 0)
    bool suspended = false;         // readiness waits for the running dispatch to end
    // SSL
    bool use_ssl = false;
    bool ssl_started = false;
    SSL* ssl = nullptr;
    bool done_ssl_connect = false;
    bool ssl_ready = false;
    int ssl_write_len = 0;
    X509* peer_cert = nullptr;
    bool verify_pending = false;
    bool ssl_accept_side = false;
    bool done_ssl_accept = false;
    std::string ssl_host;           // the name checked and pinned
    int ssl_port = 0;
};

extern Chan chans[TCP_MAX_CHANS];

bool valid(int chan);
// Delivers an event when the channel has its callback and socket (or when
// no_socket_ok); false when nothing was delivered.
bool deliver(int chan, int event, char* data, int length, bool no_socket_ok = false);
// Watches the socket for what the channel waits for now.
void rewatch(int chan);
void arm_write(int chan);
void clear_ssl_state(Chan& c);
// tcp_write on an SSL channel.
int ssl_write(int chan, const char* data, int length);

}  // namespace cl::tcpi
