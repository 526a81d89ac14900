// Keep-alive load from one source address: N connections, each sending the
// next GET as soon as the reply to the last one is complete, for a fixed
// time. Prints the completed requests per second and the connections that
// failed. wrk, the other load client of the benches, cannot choose the
// address it connects from.
//
// Usage: httpload_bench <from address> <server address> <port> <path> <connections> <seconds>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct conn {
    int fd = -1;
    std::string in;
};

// Bytes of one whole reply at the start of in, 0 while it is not complete.
size_t reply_length(const std::string& in) {
    size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t len = 0;
    for (size_t at = 0; at < end;) {
        size_t nl = in.find("\r\n", at);
        if (nl == std::string::npos || nl > end) break;
        if (strncasecmp(in.c_str() + at, "content-length:", 15) == 0) len = strtoul(in.c_str() + at + 15, nullptr, 10);
        at = nl + 2;
    }
    size_t whole = end + 4 + len;
    return in.size() >= whole ? whole : 0;
}

int open_conn(const char* from, const sockaddr_in& to) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    inet_pton(AF_INET, from, &b.sin_addr);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: httpload_bench <from address> <server address> <port> <path> <connections> <seconds>\n");
        return 2;
    }
    const char* from = argv[1];
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(atoi(argv[3])));
    inet_pton(AF_INET, argv[2], &to.sin_addr);
    const std::string req = std::string("GET ") + argv[4] + " HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\n\r\n";
    const int n = atoi(argv[5]);
    const double secs = atof(argv[6]);
    int ep = epoll_create1(EPOLL_CLOEXEC);
    std::vector<conn> c(static_cast<size_t>(n));
    int failed = 0;
    for (int i = 0; i < n; i++) {
        c[i].fd = open_conn(from, to);
        if (c[i].fd < 0) {
            failed++;
            continue;
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, c[i].fd, &e);
    }
    auto t0 = std::chrono::steady_clock::now();
    auto stop = t0 + std::chrono::duration<double>(secs);
    for (auto& k : c)
        if (k.fd >= 0 && send(k.fd, req.data(), req.size(), MSG_NOSIGNAL) < 0) failed++;
    long done = 0;
    std::vector<epoll_event> ev(1024);
    char bf[65536];
    while (std::chrono::steady_clock::now() < stop) {
        int r = epoll_wait(ep, ev.data(), static_cast<int>(ev.size()), 50);
        for (int j = 0; j < r; j++) {
            conn& k = c[ev[j].data.u32];
            ssize_t got = recv(k.fd, bf, sizeof bf, 0);
            if (got <= 0) {
                // Closed by the server: counted, not reopened.
                epoll_ctl(ep, EPOLL_CTL_DEL, k.fd, nullptr);
                close(k.fd);
                k.fd = -1;
                failed++;
                continue;
            }
            k.in.append(bf, static_cast<size_t>(got));
            while (size_t len = reply_length(k.in)) {
                k.in.erase(0, len);
                done++;
                send(k.fd, req.data(), req.size(), MSG_NOSIGNAL);
            }
        }
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("%.0f %d\n", done / took, failed);
    return 0;
}
