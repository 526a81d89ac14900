// The login server's side of the ICQ protocol for tests: the check table
// shared with the code under test, undoing the scrambling of client packets,
// server packets of its own, and the packets and stream of a direct connection.
#pragma once

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace icqpeer {

using bytes = std::vector<unsigned char>;

inline unsigned char table[256];

// The test table, not the service's; icq_check.dat of the gateway tests holds it.
inline void fill_table() {
    for (int i = 0; i < 256; i++) table[i] = static_cast<unsigned char>(i * 7 + 13);
}

inline uint32_t get32(const unsigned char* b) {
    return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline void put32(unsigned char* b, uint32_t v) {
    for (int i = 0; i < 4; i++) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void put16(bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// What the login server does with a client packet: the check code back from
// its shuffle, then the words undone (the check code's own bytes are known).
inline bytes unscramble(bytes b) {
    const size_t len = b.size();
    b.resize(len + 3, 0);
    const uint32_t s = get32(&b[20]);
    const uint32_t c = ((s >> 12) & 0x1F) | ((s >> 1) & 0x03E003E0) | ((s << 10) & 0xF8000400) |
                       ((s >> 16) & 0xF800) | ((s << 15) & 0x041F0000);
    const uint32_t key = static_cast<uint32_t>(len) * 0x68656C6Cu + c;
    bytes out = b;
    for (size_t i = 10; i < len; i += 4) {
        if (i == 18 || i == 22) continue;
        put32(&out[i], get32(&b[i]) ^ (table[i & 0xFF] + key));
    }
    // The words at 18 and 22 lost their middle to the shuffled code.
    unsigned char w[4];
    put32(w, table[18] + key);
    out[18] = b[18] ^ w[0];
    out[19] = b[19] ^ w[1];
    put32(w, table[22] + key);
    out[24] = b[24] ^ w[2];
    out[25] = b[25] ^ w[3];
    put32(&out[20], c);
    out.resize(len);
    return out;
}

// A server packet to a session, data from offset 21.
inline bytes server_packet(uint32_t session_id, int command, int seq, const bytes& data, uint32_t num) {
    bytes b(21, 0);
    put16(b, 0, 5);
    put32(&b[3], session_id);
    put16(b, 7, static_cast<uint32_t>(command));
    put16(b, 9, static_cast<uint32_t>(seq));
    put32(&b[13], num);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
inline int command_of(const bytes& b) { return b[14] | (b[15] << 8); }
inline int seq1_of(const bytes& b) { return b[16] | (b[17] << 8); }
inline int seq2_of(const bytes& b) { return b[18] | (b[19] << 8); }

// A direct packet as another ICQ client sends it: an init introducing num,
// and a message (2030) or acknowledgement (2010) with its text and sequence.
inline bytes direct_init(uint32_t num, uint32_t port = 0) {
    bytes b(26, 0);
    b[0] = 0xFF;
    put16(b, 1, 3);
    put32(&b[5], port);
    put32(&b[9], num);
    put32(&b[13], 0x0100007F);
    put32(&b[17], 0x0100007F);
    b[21] = 4;
    return b;
}
inline bytes direct_packet(uint32_t from, int command, const std::string& text, uint32_t seq) {
    const size_t n = text.size() + 1;
    bytes b(18, 0);
    put32(&b[0], from);
    put16(b, 4, 3);
    put16(b, 6, static_cast<uint32_t>(command));
    put32(&b[10], from);
    put16(b, 14, 1);
    put16(b, 16, static_cast<uint32_t>(n));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    b.resize(b.size() + 21, 0);
    b[18 + n + 12] = 4;
    put16(b, 18 + n + 15, command == 2030 ? 16 : 0);
    put32(&b[18 + n + 17], seq);
    return b;
}
inline bytes framed(const bytes& b) {
    bytes out(2, 0);
    put16(out, 0, static_cast<uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
    return out;
}
// The framed packets of a stream; what is left over stays in rest.
inline std::vector<bytes> unframe(bytes& rest) {
    std::vector<bytes> out;
    size_t at = 0;
    while (rest.size() - at >= 2) {
        const size_t n = rest[at] | (rest[at + 1] << 8);
        if (rest.size() - at - 2 < n) break;
        out.emplace_back(rest.begin() + static_cast<long>(at + 2), rest.begin() + static_cast<long>(at + 2 + n));
        at += n + 2;
    }
    rest.erase(rest.begin(), rest.begin() + static_cast<long>(at));
    return out;
}

// The login server's socket on a free 127.0.0.1 UDP port.
struct peer {
    int fd = -1;
    int port = 0;
    sockaddr_in from{}; // where the last datagram came from
    bool open() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        return true;
    }
    ~peer() {
        if (fd >= 0) close(fd);
    }
    // The datagrams received so far, unscrambled; loopback delivers within sendto.
    std::vector<bytes> received() {
        std::vector<bytes> out;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) break;
            unsigned char b[600];
            socklen_t n = sizeof from;
            const ssize_t got = recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n);
            if (got <= 0) break;
            out.push_back(unscramble(bytes(b, b + got)));
        }
        return out;
    }
    // A packet to where the last datagram came from.
    void send(const bytes& b) { sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from); }
};

// One end of a direct connection: a TCP socket on 127.0.0.1 and what it has read.
struct direct_peer {
    int fd = -1;
    bytes in;
    ~direct_peer() {
        if (fd >= 0) close(fd);
    }
    bool connect_to(int port) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool write(const bytes& b) const { return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size()); }
    // Whatever has come, without waiting; the framed packets taken from it.
    std::vector<bytes> packets() {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) != 1) break;
            unsigned char b[4096];
            const ssize_t got = recv(fd, b, sizeof b, 0);
            if (got <= 0) break;
            in.insert(in.end(), b, b + got);
        }
        return unframe(in);
    }
};


} // namespace icqpeer
