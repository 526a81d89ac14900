// A network namespace of the test's own, so that Jabber's fixed port 5269 on
// 127.0.0.1, 127.0.0.2 and 127.0.0.3 belongs to one test alone, and a plain
// listener on one of those addresses for a peer played by the test.
#pragma once

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace jtest {

inline bool write_proc(const char* path, const std::string& text) {
    FILE* f = fopen(path, "w");
    if (!f) return false;
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// Moves the process (and what it starts from here on) into a new network
// namespace with loopback up; as another user than root through a user
// namespace too. False when the system refuses.
inline bool own_network() {
    if (unshare(CLONE_NEWNET) != 0) {
        const uid_t u = getuid();
        const gid_t g = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        write_proc("/proc/self/setgroups", "deny");
        if (!write_proc("/proc/self/uid_map", "0 " + std::to_string(u) + " 1\n")) return false;
        if (!write_proc("/proc/self/gid_map", "0 " + std::to_string(g) + " 1\n")) return false;
    }
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq r{};
    strcpy(r.ifr_name, "lo");
    bool ok = ioctl(s, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &r) == 0;
    close(s);
    return ok;
}

// The network namespace the thread had when it was made, entered again
// when it goes. A fixture that calls own_network holds one as its first
// member: the tests after it in the process otherwise stayed in its
// namespace, with a loopback interface alone, and those that need an
// address of the machine's own skipped, as the shuffled order put them.
class FirstNetwork {
public:
    FirstNetwork() : fd_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {}
    ~FirstNetwork() {
        if (fd_ < 0) return;
        if (setns(fd_, CLONE_NEWNET) != 0) perror("setns to the first network namespace");
        close(fd_);
    }
    FirstNetwork(const FirstNetwork&) = delete;
    FirstNetwork& operator=(const FirstNetwork&) = delete;

private:
    int fd_;
};

// A listening socket on addr:port (non-blocking accepts); -1 when refused.
inline int listen_on(const char* addr, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, addr, &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace jtest
