// What the ICQ command handlers share with the session and packet core.
#pragma once

#include "icq.h"

const icq_callbacks& icq_cb();
void icq_set_external_ip(uint32_t v); // kept from the first login reply only
uint32_t icq_own_ip();
uint32_t icq_own_lanip();

// The wire's little-endian integers, whatever the host.
inline void icq_put32(unsigned char* b, uint32_t v) {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
    b[2] = static_cast<unsigned char>(v >> 16);
    b[3] = static_cast<unsigned char>(v >> 24);
}
inline void icq_put16(unsigned char* b, uint32_t v) {
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline uint32_t icq_get32(const unsigned char* b) {
    return b[0] | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}
inline uint32_t icq_get16(const unsigned char* b) { return b[0] | (static_cast<uint32_t>(b[1]) << 8); }
