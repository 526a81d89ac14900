// The ICQ gateway's direct channels, as the protocol module's callbacks 1 to
// 4 and the channel callbacks of listeners and direct connections.
#pragma once

#include <cstdint>

struct chan;

int icqm_create_listen_socket(int* chan_id, int* port, char* address, uint32_t num, int, int);
int icqm_create_outgoing_socket(int* chan_id, const char* address, int port, uint32_t local, uint32_t remote,
                                int mode);
int icqm_tcp_write_cb(int chan_id, const unsigned char* bytes, int count); // 0 when no channel has that id
void icqm_tcp_close_cb(int chan_id);
chan* icqm_tcp_read(chan* c);
// The whole packets buffered in c's input, each behind its 16-bit length,
// handed to the protocol module as from a peer at peer_ip (the module's form
// of an address) and removed; the bytes taken.
int icqm_tcp_frames(chan* c, uint32_t peer_ip);
chan* icqm_tcp_close(chan* c);
chan* icqm_listen_read(chan* l);
void icqm_listen_accept(int port, int s, uint32_t local, uint32_t remote);
void icqm_bad_connect(int s, const char* text); // "520 text", then a graceful close
