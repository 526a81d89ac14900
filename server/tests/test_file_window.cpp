// Downloads read from the file as the socket drains, on a real kestrumsvr:
// byte-for-byte replies at sizes around the window, resume offsets at its
// edges, keep-alive requests behind a download, plain and SSL, a file that
// changes while it is sent, and the file let go when the client goes.
#include <gtest/gtest.h>

#include "chan.h"
#include "testsupport.h"
#include "timer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

constexpr int W = CHAN_FILE_WINDOW;
constexpr int RECEIVE_BUFFER = 64 * 1024; // a small one, so that the server's writes fall short
constexpr int PIECE = 8 * 1024;           // what the client takes at a time

// Bytes that differ from their neighbours, so that a byte out of place shows.
std::string content(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

int crc_of(const std::string& s) { return lib_checksum2(s.data(), static_cast<int64_t>(s.size())); }

// A client connection, plain or SSL, read a piece at a time.
class Conn {
public:
    Conn(int port, bool ssl) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rb = RECEIVE_BUFFER;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rb, sizeof rb);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        if (!ssl) return;
        ctx_ = SSL_CTX_new(TLS_client_method());
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        if (SSL_connect(ssl_) != 1) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Conn() {
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (fd_ >= 0) close(fd_);
    }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    bool ok() const { return fd_ >= 0; }
    bool send(const std::string& text) {
        if (ssl_) return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // Up to n bytes into `got`, waiting at most 10 s; false at the end of the stream or the time limit.
    bool more(size_t n = PIECE) {
        char bf[PIECE];
        if (n > sizeof bf) n = sizeof bf;
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) return false;
        }
        int r = ssl_ ? SSL_read(ssl_, bf, static_cast<int>(n)) : static_cast<int>(recv(fd_, bf, n, 0));
        if (r <= 0) return false;
        got.append(bf, static_cast<size_t>(r));
        return true;
    }
    // Reads until the stream ends; true when it ended (not the time limit).
    bool to_end() {
        auto until = clock_type::now() + 20s;
        while (clock_type::now() < until) {
            if (!more()) return true;
        }
        return false;
    }
    std::string got;

private:
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

struct Reply {
    std::string head, body;
    bool has(const std::string& line) const { return ("\r\n" + head).find("\r\n" + line + "\r\n") != std::string::npos; }
};

// The next reply on the connection, by its Content-Length; the head empty when none came.
Reply next_reply(Conn& c) {
    Reply r;
    size_t end;
    while ((end = c.got.find("\r\n\r\n")) == std::string::npos)
        if (!c.more()) return r;
    r.head = c.got.substr(0, end + 2);
    c.got.erase(0, end + 4);
    std::smatch m;
    if (!std::regex_search(r.head, m, std::regex("\r\nContent-Length: (\\d+)\r\n"))) return r;
    size_t len = std::stoul(m[1]);
    while (c.got.size() < len)
        if (!c.more()) break;
    size_t n = std::min(len, c.got.size());
    r.body = c.got.substr(0, n);
    c.got.erase(0, n);
    return r;
}

std::string get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\n\r\n";
}

// A resume request: from_byte, and from_byte_crc when it is not 0.
struct Ask {
    long from;
    bool wrong_crc;
};

// What the file sender answers to a resume request (first byte sent, or -1 for no resume lines).
long expected_from(const Ask& a, size_t size) {
    if (a.from <= 0 || a.wrong_crc) return -1;
    return static_cast<size_t>(a.from) > size ? 0 : a.from;
}

class FileWindow : public ::testing::Test {
protected:
    ktest::ServerRun s;

    void put(const std::string& rel, const std::string& data) {
        std::filesystem::create_directories(std::filesystem::path(s.dir.file(rel)).parent_path());
        ASSERT_TRUE(ktest::write_file(s.dir.file(rel), data));
    }
    int ssl_port() {
        std::smatch m;
        const std::string ini = ktest::read_file(s.dir.file("kestrumsvr.ini"));
        return std::regex_search(ini, m, std::regex("ssl_port (\\d+)")) ? std::stoi(m[1]) : 0;
    }
    // Every ask for the file, sent at once on one connection and read back in order.
    void check_asks(bool ssl, const std::string& rel, const std::string& data, const std::vector<Ask>& asks) {
        Conn c(ssl ? ssl_port() : s.port, ssl);
        ASSERT_TRUE(c.ok());
        const int crc = crc_of(data);
        std::string all;
        for (const Ask& a : asks) {
            std::string q = a.from ? "?from_byte=" + std::to_string(a.from) : "";
            if (a.from && a.wrong_crc) q += "&from_byte_crc=" + std::to_string(crc + 1);
            else if (a.from && crc) q += "&from_byte_crc=" + std::to_string(crc);
            all += get("/js/" + rel + q);
        }
        ASSERT_TRUE(c.send(all));
        for (const Ask& a : asks) {
            const std::string what = rel + " (" + std::to_string(data.size()) + " bytes) from_byte " +
                                     std::to_string(a.from) + (a.wrong_crc ? " wrong crc" : "") +
                                     (ssl ? " over SSL" : "");
            Reply r = next_reply(c);
            ASSERT_TRUE(r.has("HTTP/1.1 200 OK")) << what << "\n" << r.head;
            long from = expected_from(a, data.size());
            size_t first = from < 0 ? 0 : static_cast<size_t>(from);
            EXPECT_TRUE(r.has("Content-Length: " + std::to_string(data.size() - first))) << what << "\n" << r.head;
            ASSERT_EQ(r.body.size(), data.size() - first) << what << "\n" << r.head;
            EXPECT_TRUE(r.body == data.substr(first)) << what << ": the bytes differ";
            if (crc) EXPECT_TRUE(r.has("X-CRC: " + std::to_string(crc))) << what << "\n" << r.head;
            else EXPECT_EQ(r.head.find("X-CRC"), std::string::npos) << what;
            if (from >= 0) {
                EXPECT_TRUE(r.has("X-From-Byte: " + std::to_string(from))) << what << "\n" << r.head;
                EXPECT_TRUE(r.has("X-Original-Content-Length: " + std::to_string(data.size()))) << what;
            } else {
                EXPECT_EQ(r.head.find("X-From-Byte"), std::string::npos) << what << "\n" << r.head;
            }
        }
        // Behind the downloads the connection still takes requests.
        ASSERT_TRUE(c.send(get("/js/small.txt")));
        Reply r = next_reply(c);
        EXPECT_EQ(r.body, "small") << r.head;
    }
    // Descriptors of the server open on the file.
    int open_on(const std::string& rel) {
        const std::string fd_dir = "/proc/" + std::to_string(s.proc.pid()) + "/fd", want = s.dir.file(rel);
        int n = 0;
        if (DIR* d = opendir(fd_dir.c_str())) {
            while (dirent* e = readdir(d)) {
                char target[4096];
                ssize_t k = readlink((fd_dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
                if (k <= 0) continue;
                target[k] = 0;
                if (std::string(target).rfind(want, 0) == 0) n++;
            }
            closedir(d);
        }
        return n;
    }
};

// Resume offsets at the edges: the first and last byte, the end, beyond the
// end, either side of the window's end, and a mismatching checksum.
std::vector<Ask> asks_for(size_t size) {
    std::vector<Ask> a = {{0, false}, {1, false}, {1, true}};
    for (long from : {static_cast<long>(size) - 1, static_cast<long>(size), static_cast<long>(size) + 1, W - 10L,
                      static_cast<long>(W), W + 1L, static_cast<long>(size) - W / 2})
        if (from > 1) a.push_back({from, false});
    return a;
}

TEST_F(FileWindow, RepliesAtSizesAroundTheWindowAreTheFileByteForByte) {
    const size_t sizes[] = {0, 1, W - 1, W, W + 1, 5000000};
    std::vector<std::string> files;
    for (size_t size : sizes) {
        files.push_back(content(size, static_cast<unsigned>(size)));
        put("js/f" + std::to_string(size) + ".bin", files.back());
    }
    put("js/small.txt", "small");
    ASSERT_TRUE(s.start("bind_address 127.0.0.1\n"));
    for (size_t i = 0; i < std::size(sizes); i++)
        check_asks(false, "f" + std::to_string(sizes[i]) + ".bin", files[i], asks_for(sizes[i]));
}

TEST_F(FileWindow, OverSslTheWindowIsRefilledAsTheWritesDrain) {
    const size_t sizes[] = {W + 1, 5000000};
    std::vector<std::string> files;
    for (size_t size : sizes) {
        files.push_back(content(size, static_cast<unsigned>(size) + 7));
        put("js/f" + std::to_string(size) + ".bin", files.back());
    }
    put("js/small.txt", "small");
    ASSERT_TRUE(s.start("bind_address 127.0.0.1\n"));
    ASSERT_NE(ssl_port(), 0);
    for (size_t i = 0; i < std::size(sizes); i++)
        check_asks(true, "f" + std::to_string(sizes[i]) + ".bin", files[i],
                   {{0, false}, {W - 10L, false}, {static_cast<long>(sizes[i]) - 1, false}});
}

// Changed in place, the file ends the connection with what was sent of the
// old version; its name removed or given to a new file, the open file is
// still the old one, which goes out whole.
TEST_F(FileWindow, FileChangedWhileSentEndsTheConnection) {
    const size_t size = 12000000; // more than the socket buffers hold
    const std::string data = content(size, 3);
    put("js/small.txt", "small");
    ASSERT_TRUE(s.start("bind_address 127.0.0.1\nmax_file_size 20MB\n"));
    enum class change { append, rename_over, remove };
    for (change how : {change::append, change::rename_over, change::remove}) {
        const std::string name = "js/big" + std::to_string(static_cast<int>(how)) + ".bin", path = s.dir.file(name);
        put(name, data);
        Conn c(s.port, false);
        ASSERT_TRUE(c.ok());
        ASSERT_TRUE(c.send(get("/" + name)));
        while (c.got.size() < 100000) ASSERT_TRUE(c.more());
        if (how == change::append) {
            FILE* f = fopen(path.c_str(), "ab");
            ASSERT_NE(f, nullptr);
            fputs("new", f);
            fclose(f);
        } else if (how == change::rename_over) {
            ASSERT_TRUE(ktest::write_file(path + ".new", content(size, 4)));
            ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(unlink(path.c_str()), 0);
        }
        if (how == change::append) {
            ASSERT_TRUE(c.to_end()) << "the connection stays open";
            size_t body = c.got.find("\r\n\r\n");
            ASSERT_NE(body, std::string::npos);
            const std::string sent = c.got.substr(body + 4);
            EXPECT_LT(sent.size(), size);
            EXPECT_TRUE(data.compare(0, sent.size(), sent) == 0) << "what was sent is not the old file's start";
            EXPECT_TRUE(ktest::wait_until(
                [&] {
                    return ktest::read_file(s.dir.file("log/info.log")).find("File changed (" + path + ")") !=
                           std::string::npos;
                },
                5s));
        } else {
            Reply r = next_reply(c);
            EXPECT_EQ(r.body.size(), size);
            EXPECT_TRUE(r.body == data) << "not the version that was opened";
            ASSERT_TRUE(c.send(get("/js/small.txt")));
            EXPECT_EQ(next_reply(c).body, "small");
        }
    }
}

// Stalled downloads hold their files and windows, which the statistics line
// counts; clients that go let both go.
TEST_F(FileWindow, ClientsThatGoFreeTheirFilesAndTheStatisticsCountThem) {
    const std::string data = content(12000000, 5); // more than the socket buffers hold
    put("js/stall.bin", data);
    ASSERT_TRUE(s.start("bind_address 127.0.0.1\nmax_file_size 20MB\nlog_status_interval 1 second\n"
                        "log_stats on 1MB 2 flush\n"));
    std::vector<std::unique_ptr<Conn>> conns;
    for (int i = 0; i < 3; i++) {
        conns.push_back(std::make_unique<Conn>(s.port, false));
        ASSERT_TRUE(conns.back()->ok());
        ASSERT_TRUE(conns.back()->send(get("/js/stall.bin")));
    }
    EXPECT_TRUE(ktest::wait_until([&] { return open_on("js/stall.bin") == 3; }, 10s)) << open_on("js/stall.bin");
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            return std::regex_search(ktest::read_file(s.dir.file("log/stats.log")),
                                     std::regex("Output queues hold [0-9,]+ KB on [0-9]+ channels \\([0-9,]+ KB "
                                                "still to send\\); 3 files being sent"));
        },
        10s))
        << ktest::read_file(s.dir.file("log/stats.log"));
    conns.clear();
    EXPECT_TRUE(ktest::wait_until([&] { return open_on("js/stall.bin") == 0; }, 10s)) << open_on("js/stall.bin");
}

} // namespace
