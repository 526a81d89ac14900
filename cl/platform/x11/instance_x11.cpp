// "KestrumMutex" is an fcntl write lock on that file of the runtime folder:
// the system drops it when the process ends, so a crashed instance leaves
// nothing that blocks the next start. "KestrumTrayWindow" is a Unix socket
// beside it; each side checks the other's uid (SO_PEERCRED).
#include "platform/x11/instance_x11.h"

#include "core/folders.h"
#include "core/log.h"
#include "net/loop.h"
#include "platform/x11/x11.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cl::platform {

namespace {

// Longest message name taken; longer input is not a message.
constexpr size_t kMaxMessage = 64;
// A peer that connected must send its line within this time.
constexpr int kReadLimitMs = 2000;

bool same_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool fill_address(sockaddr_un& a, const std::string& p) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (p.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    return true;
}

}  // namespace

X11Instance::X11Instance(std::string dir) : dir_(std::move(dir)) {}

X11Instance::~X11Instance() {
    stop_listening();
    unlock();
}

std::string X11Instance::path(const char* name) const {
    std::string d = dir_.empty() ? folders().runtime() : dir_;
    if (d.empty()) return "";
    make_private_folder(d);
    return d + name;
}

int x11_take_lock(const std::string& p) {
    if (p.empty()) return -1;
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogError("Cannot open %s: %s", p.c_str(), std::strerror(errno));
        return -1;
    }
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &fl) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool X11Instance::try_lock() {
    if (lock_fd_ >= 0) return true;
    lock_fd_ = x11_take_lock(path(kInstanceMutexName));
    return lock_fd_ >= 0;
}

void X11Instance::unlock() {
    if (lock_fd_ < 0) return;
    ::close(lock_fd_);  // closing drops the lock
    lock_fd_ = -1;
}

int X11Instance::connect_running() {
    sockaddr_un a;
    if (!fill_address(a, path(kTrayWindowName))) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !same_uid(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool X11Instance::find_running() {
    int fd = connect_running();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool X11Instance::post(const std::string& message) {
    int fd = connect_running();
    if (fd < 0) return false;
    std::string line = message + "\n";
    bool ok = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return ok;
}

bool X11Instance::listen(std::function<void(const std::string&)> on_message) {
    if (listen_fd_ >= 0) {
        on_message_ = std::move(on_message);
        return true;
    }
    std::string p = path(kTrayWindowName);
    // Bound and listening under a name of its own first, then renamed into
    // place: a peer that finds the name connects at once. Bound under the
    // name itself, it was refused between the bind and the listen, and a
    // second instance took that for no instance running.
    const std::string bound_at = p + "." + std::to_string(::getpid());
    sockaddr_un a;
    if (p.empty() || !fill_address(a, bound_at)) return false;
    // A name left by an instance that ended without removing it answers no one.
    if (find_running()) return false;
    struct stat st{};
    if (::lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(p.c_str());
    if (::lstat(bound_at.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(bound_at.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    mode_t old = ::umask(0077);
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 8) != 0 || ::rename(bound_at.c_str(), p.c_str()) != 0) {
        LogError("Cannot listen on %s: %s", p.c_str(), std::strerror(errno));
        if (bound) ::unlink(bound_at.c_str());
        ::close(fd);
        return false;
    }
    listen_fd_ = fd;
    on_message_ = std::move(on_message);
    net::loop().watch(fd, net::kWatchRead, [this](int, int) { accept_one(); });
    return true;
}

namespace {

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads until the buffer holds want bytes or a newline (want 0), within the
// deadline; false on the peer's end, an error or the time running out.
bool read_more(int fd, std::string& got, size_t want, long long deadline_ms) {
    char buf[4096];
    for (;;) {
        if (want ? got.size() >= want : got.find('\n') != std::string::npos) return true;
        if (!want && got.size() > kMaxMessage + 24) return false;  // no header is this long
        long long left = deadline_ms - now_ms();
        pollfd pf{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&pf, 1, static_cast<int>(left)) <= 0) return false;
        size_t room = want ? std::min(sizeof buf, want - got.size()) : sizeof buf;
        ssize_t n = ::read(fd, buf, room);
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
    }
}

// "TYPE LENGTH": the record's type and its data's length; false when the
// line is not one or the length is out of range.
bool record_header(const std::string& line, std::string& type, size_t& length) {
    size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank > kMaxMessage) return false;
    std::string number = line.substr(blank + 1);
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    length = std::stoul(number);
    if (length > kMaxRecordData) return false;
    type = line.substr(0, blank);
    return true;
}

}  // namespace

void X11Instance::accept_one() {
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    if (!same_uid(c)) {
        LogError("Instance message from another user refused");
        ::close(c);
        return;
    }
    // The sender writes a short line (and a record's data) at once: read it
    // here, bounded in size and time.
    const long long deadline = now_ms() + kReadLimitMs;
    std::string got;
    if (!read_more(c, got, 0, deadline)) {
        ::close(c);
        return;
    }
    size_t nl = got.find('\n');
    std::string line = got.substr(0, nl);
    std::string data = got.substr(nl + 1);
    if (line == kFocusNowMessage || line == kSendFileMessage) {
        ::close(c);
        if (on_message_) on_message_(line);
        return;
    }
    std::string type;
    size_t length = 0;
    if (!record_header(line, type, length) || data.size() > length ||
        (length > data.size() && !read_more(c, data, length, deadline))) {
        LogError("Instance record refused");
        ::close(c);
        return;
    }
    if (++next_peer_ <= 0) next_peer_ = 1;
    const int id = next_peer_;
    current_peer_ = id;
    current_fd_ = c;
    int answer = on_record_ ? on_record_(type, data) : 0;
    current_peer_ = 0;
    current_fd_ = -1;
    std::string reply = std::to_string(answer) + "\n";
    (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    auto kept = kept_.find(id);
    if (kept == kept_.end()) {
        ::close(c);
        return;
    }
    kept->second.answered = true;
    if (kept->second.has_pending) {
        std::string notice = std::move(kept->second.pending);
        kept_.erase(kept);
        (void)::send(c, notice.data(), notice.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(c);
        return;
    }
    // The peer's end closes the kept connection (a peer sends nothing more).
    net::loop().watch(c, net::kWatchRead, [this, id](int fd, int) {
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            net::loop().defer([this, id] { drop_peer(id); });
    });
}

void X11Instance::keep_peer(int peer) {
    if (peer == 0 || peer != current_peer_ || kept_.count(peer)) return;
    kept_[peer].fd = current_fd_;
}

bool X11Instance::notify_peer(int peer, const std::string& name, const std::string& data) {
    auto it = kept_.find(peer);
    if (it == kept_.end()) return false;
    std::string notice = name + " " + std::to_string(data.size()) + "\n" + data;
    if (!it->second.answered) {
        it->second.pending = std::move(notice);
        it->second.has_pending = true;
        return true;
    }
    const int fd = it->second.fd;
    bool sent = ::send(fd, notice.data(), notice.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                static_cast<ssize_t>(notice.size());
    close_peer(peer);
    return sent;
}

void X11Instance::drop_peer(int peer) {
    auto it = kept_.find(peer);
    if (it == kept_.end()) return;
    // Before the answer the connection is accept_one's to close.
    if (!it->second.answered) {
        kept_.erase(it);
        return;
    }
    close_peer(peer);
}

void X11Instance::close_peer(int peer) {
    auto it = kept_.find(peer);
    if (it == kept_.end()) return;
    const int fd = it->second.fd;
    kept_.erase(it);
    net::loop().watch(fd, 0, nullptr);
    ::close(fd);
}

namespace {

// The answer line's number; -1 when the line is none.
int answer_of(const std::string& line) {
    if (line.empty() || line.size() >= 12 || line.find_first_not_of("-0123456789") != std::string::npos) return -1;
    return std::stoi(line);
}

}  // namespace

// Sends the record on fd and reads its answer line; -1 when none came.
int X11Instance::send_and_answer(int fd, const std::string& type, const std::string& data) {
    std::string out = type + " " + std::to_string(data.size()) + "\n" + data;
    bool sent = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
    std::string got;
    const long long deadline = now_ms() + kReadLimitMs;
    // One byte at a time up to the line end, so that a notice behind the
    // answer stays in the socket for its reader.
    while (sent && got.find('\n') == std::string::npos && got.size() < 16) {
        long long left = deadline - now_ms();
        pollfd pf{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&pf, 1, static_cast<int>(left)) <= 0) return -1;
        char ch;
        if (::read(fd, &ch, 1) != 1) return -1;
        got.push_back(ch);
    }
    if (got.empty() || got.back() != '\n') return -1;
    got.pop_back();
    return answer_of(got);
}

namespace {

bool good_type(const std::string& type, const std::string& data) {
    return !type.empty() && type.size() <= kMaxMessage && type.find_first_of(" \n") == std::string::npos &&
           data.size() <= kMaxRecordData;
}

}  // namespace

int X11Instance::send_record(const std::string& type, const std::string& data) {
    if (!good_type(type, data)) return -1;
    int fd = connect_running();
    if (fd < 0) return -1;
    int answer = send_and_answer(fd, type, data);
    ::close(fd);
    return answer;
}

int X11Instance::send_record_notice(const std::string& type, const std::string& data, std::string& name,
                                    std::string& notice, int wait_ms, const AnswerHandler& on_answer) {
    name.clear();
    notice.clear();
    if (!good_type(type, data)) return -1;
    int fd = connect_running();
    if (fd < 0) return -1;
    int answer = send_and_answer(fd, type, data);
    if (answer >= 0 && on_answer) on_answer(answer);
    std::string got, header_type;
    size_t length = 0;
    const long long deadline = now_ms() + wait_ms;
    if (answer >= 0 && read_more(fd, got, 0, deadline)) {
        size_t nl = got.find('\n');
        std::string body = got.substr(nl + 1);
        if (record_header(got.substr(0, nl), header_type, length) && body.size() <= length &&
            (body.size() == length || read_more(fd, body, length, deadline))) {
            name = header_type;
            notice = body.substr(0, body.find('\0'));
        }
    }
    ::close(fd);
    return answer;
}

void X11Instance::stop_listening() {
    while (!kept_.empty()) close_peer(kept_.begin()->first);
    if (listen_fd_ < 0) return;
    net::loop().watch(listen_fd_, 0, nullptr);
    ::close(listen_fd_);
    listen_fd_ = -1;
    std::string p = path(kTrayWindowName);
    if (!p.empty()) ::unlink(p.c_str());
}

}  // namespace cl::platform

namespace cl::platform {

Instance& x11_instance() {
    static X11Instance system;
    return system;
}

}  // namespace cl::platform
