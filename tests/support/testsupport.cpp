#include "testsupport.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <utility>
#include <stdio_ext.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ktest {

std::string printed;

int print_into(const char* fmt, ...) {
    char bf[20000];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(bf, sizeof bf, fmt, ap);
    va_end(ap);
    printed += bf;
    return 0;
}

namespace {

// The live folders of this process's TempDirs. A process that ends through
// exit() without unwinding its stack (a death test's child, code under test
// that exits) removes them then; a forked child leaves its parent's alone.
struct LiveDir {
    pid_t owner;
    std::string path;
};
std::mutex live_lock;
std::vector<LiveDir>* live = nullptr; // never freed: statics' destructors may still remove theirs

void remove_live_dirs() {
    // A child forked while another thread held the lock must still end.
    std::unique_lock<std::mutex> hold(live_lock, std::try_to_lock);
    if (!hold.owns_lock() || !live) return;
    for (const LiveDir& d : *live)
        if (d.owner == getpid()) remove_tree(d.path);
    live->clear();
}

} // namespace

TempDir::TempDir(const std::string& prefix) {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) abort();
    path_ = buf.data();
    std::lock_guard<std::mutex> hold(live_lock);
    if (!live) {
        live = new std::vector<LiveDir>;
        atexit(remove_live_dirs);
    }
    live->push_back({getpid(), path_});
}

bool StdinFrom::take(const std::string& path) {
    if (saved_ < 0) saved_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    return freopen(path.c_str(), "r", stdin) != nullptr;
}

StdinFrom::~StdinFrom() {
    if (saved_ < 0) return;
    // What stdio read ahead from the file is dropped with it.
    __fpurge(stdin);
    dup2(saved_, 0);
    close(saved_);
    clearerr(stdin);
}

std::vector<std::string> live_temp_dirs() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> hold(live_lock);
    if (live)
        for (const LiveDir& d : *live)
            if (d.owner == getpid()) out.push_back(d.path);
    return out;
}

TempDir::~TempDir() {
    {
        std::lock_guard<std::mutex> hold(live_lock);
        auto it = std::find_if(live->begin(), live->end(), [&](const LiveDir& d) { return d.path == path_; });
        if (it != live->end()) live->erase(it);
    }
    remove_tree(path_);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

void remove_tree(const std::string& path) {
    if (path.empty() || path == "/") return;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                remove_tree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

namespace {

// Whether port can be bound on every address right now.
bool port_bindable(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// A port found free is this process's alone until it ends: a lock on its
// file, which the kernel drops with the process. Two tests side by side
// found the same free port before either's server bound it, and one of
// them then talked to the other's server. Without the folder, no claims.
bool port_claimed(int port) {
    const char* const folder = "/tmp/kestrum-ports";
    if (mkdir(folder, 01777) == 0) chmod(folder, 01777);
    const std::string path = std::string(folder) + "/" + std::to_string(port);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // Held for the rest of the process; a run of many tests in one process
    // lets the oldest claims go, whose servers have bound or ended by then.
    static std::vector<int> held;
    held.push_back(fd);
    if (held.size() > 64) {
        close(held.front());
        held.erase(held.begin());
    }
    return true;
}

} // namespace

// Ports come from below the kernel's ephemeral range, so an outgoing connection of a
// test running beside this one cannot take the port before the server binds it; each
// process starts at its own place in the range and walks on.
namespace {
constexpr int port_lo = 12000, port_hi = 32000;
int port_next = port_lo + static_cast<int>((static_cast<unsigned>(getpid()) * 2654435761u) % (port_hi - port_lo));
} // namespace

// Claims are seen only by processes sharing /tmp: a test in a container on the
// same network walks the range beside another that cannot see its claims, and
// walking on from a taken port met the other's next one again.
void free_port_elsewhere() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const unsigned mix = static_cast<unsigned>(t.tv_nsec) ^ static_cast<unsigned>(getpid()) * 2654435761u;
    port_next = port_lo + static_cast<int>(mix % (port_hi - port_lo));
}

int free_port() {
    constexpr int lo = port_lo, hi = port_hi;
    int& next = port_next;
    for (int tries = 0; tries < hi - lo; tries++) {
        int port = next;
        next = next + 1 >= hi ? lo : next + 1;
        if (port_bindable(port) && port_claimed(port)) return port;
    }
    return -1;
}

int hold_port(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connect_local(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    return -1;
}

std::string post_form(int port, const std::string& form) {
    int fd = connect_local(port);
    if (fd < 0) return "";
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const std::string req = "POST /kestrum HTTP/1.0\r\nPragma: no-cache\r\nContent-Type: "
                            "application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(form.size()) + "\r\n\r\n" + form;
    std::string out;
    if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
        char bf[8192];
        for (ssize_t n; (n = recv(fd, bf, sizeof bf, 0)) > 0;) out.append(bf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

std::set<std::string> sends_until_killed(int threads, std::mt19937& rng,
                                         const std::function<std::string(int t, int i)>& text,
                                         const std::function<std::string(int t, const std::string& text)>& send,
                                         const std::function<bool(const std::string& reply)>& stored,
                                         const std::function<void()>& kill, int* replies) {
    std::mutex m;
    std::set<std::string> out;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::vector<std::thread> load;
    for (int t = 0; t < threads; t++)
        load.emplace_back([&, t] {
            for (int i = 0; !stop; i++) {
                const std::string one = text(t, i);
                const std::string reply = send(t, one);
                if (reply.empty()) break; // the server is gone
                if (stored(reply)) {
                    std::lock_guard<std::mutex> g(m);
                    out.insert(one);
                }
                done++;
            }
        });
    // A random moment after a few answers, bounded in time.
    const int after = std::uniform_int_distribution<int>(2, 12)(rng);
    wait_until([&] { return done >= after; }, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
    kill();
    stop = true;
    for (std::thread& th : load) th.join();
    if (replies) *replies = done;
    return out;
}

int connect_local_from(int port, const char* source) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, source, &from.sin_addr) == 1 &&
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return fd;
    close(fd);
    return -1;
}

const std::string& source_dir() {
    static const std::string dir = KESTRUM_SOURCE_DIR;
    return dir;
}

const std::string& bin_dir() {
    static const std::string dir = KESTRUM_BIN_DIR;
    return dir;
}

std::string bin_path(const std::string& program) {
    return bin_dir() + "/" + program;
}

namespace {
void preload_libc_shim(std::map<std::string, std::string>& env, const char* lib = KESTRUM_LIBC_FAULT_LIB) {
    env["LD_PRELOAD"] = lib;
#if defined(__SANITIZE_ADDRESS__)
    // The shim comes before the sanitizer's runtime in the list of libraries.
    const char* asan = getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
#endif
}
} // namespace

void libc_faults(std::map<std::string, std::string>& env, const std::string& faults) {
    preload_libc_shim(env);
    env["KTEST_LIBC_FAIL"] = faults;
}

void libc_hold_syncs(std::map<std::string, std::string>& env, const std::string& part, const std::string& gate) {
    preload_libc_shim(env);
    std::string& rules = env["KTEST_LIBC_HOLD"];
    rules += (rules.empty() ? "" : ",") + part + ":" + gate;
}

void libc_record(std::map<std::string, std::string>& env, const std::string& log, const std::string& root) {
    preload_libc_shim(env, KESTRUM_LIBC_RECORD_LIB);
    env["KTEST_LIBC_RECORD"] = log;
    env["KTEST_LIBC_RECORD_ROOT"] = root;
}

void libc_log_syncs(std::map<std::string, std::string>& env, const std::string& log) {
    preload_libc_shim(env);
    env["KTEST_LIBC_SYNC_LOG"] = log;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    return static_cast<bool>(f);
}

bool file_exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

namespace {

std::vector<std::string> make_env(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos && extra.count(kv.substr(0, eq))) continue;
        env.push_back(kv);
    }
    for (auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

// Forks and execs; stdin from a pipe fed with `input`, stdout/stderr to the given fds.
pid_t spawn(const std::vector<std::string>& argv, const RunOptions& opt, int out_fd, int err_fd,
            int* in_write) {
    int in_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return -1;
    auto env = make_env(opt.env);
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (auto& e : env) ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);
    // A program started from the main thread ends with the test program, so
    // that a test killed at its time limit leaves no server holding ports.
    // (The signal follows the thread that forked: one a helper thread starts
    // may outlive that thread.)
    const pid_t parent = getpid();
    const bool main_thread = gettid() == parent;
    // vfork: a fork would copy the page tables of this program (and its
    // sanitizer shadow) for each program a test starts, only for the exec to
    // throw them away; the child makes only system calls before its exec.
    pid_t pid = vfork();
    if (pid == 0) {
        setpgid(0, 0);
        if (main_thread && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)) _exit(126);
        dup2(in_pipe[0], 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(126);
        execve(av[0], av.data(), ev.data());
        _exit(127);
    }
    close(in_pipe[0]);
    if (pid < 0) {
        close(in_pipe[1]);
        return -1;
    }
    *in_write = in_pipe[1];
    return pid;
}

// A descriptor that turns readable when process pid ends; -1 where the
// kernel gives none.
int pid_fd(pid_t pid) { return pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1; }

// Until fd is readable or the time has passed; without a descriptor, the
// poll of old: 5 ms.
void wait_readable(int fd, std::chrono::milliseconds most) {
    if (fd < 0) {
        std::this_thread::sleep_for(std::min(most, std::chrono::milliseconds(5)));
        return;
    }
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min(most, std::chrono::milliseconds(60000)).count()));
}

int decode_status(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

void feed_input(int fd, const std::string& input) {
    signal(SIGPIPE, SIG_IGN);
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(fd, input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    close(fd);
}

} // namespace

namespace {

std::mutex reports_mutex;
std::string reports; // as take_sanitizer_reports() gives them

// The reports in text from place on, added under the program's name.
void note_reports(const std::string& text, size_t from, const std::string& program) {
    static const char* const marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                        "SUMMARY: UndefinedBehaviorSanitizer"};
    size_t first = std::string::npos;
    for (const char* m : marks) first = std::min(first, text.find(m, from));
    if (first == std::string::npos) return;
    const size_t line = text.rfind('\n', first);
    std::lock_guard<std::mutex> lock(reports_mutex);
    reports += program + ":\n" + text.substr(line == std::string::npos || line < from ? from : line + 1, 6000) + "\n";
}

} // namespace

std::string take_sanitizer_reports() {
    std::lock_guard<std::mutex> lock(reports_mutex);
    return std::exchange(reports, std::string());
}

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& opt) {
    RunResult r;
    TempDir io;
    std::string op = io.file("out"), ep = io.file("err");
    int ofd = open(op.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    int efd = open(ep.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    int in_fd = -1;
    pid_t pid = spawn(argv, opt, ofd, efd, &in_fd);
    close(ofd);
    close(efd);
    if (pid < 0) return r;
    std::thread feeder(feed_input, in_fd, opt.input);
    auto deadline = std::chrono::steady_clock::now() + opt.timeout;
    const int ended = pid_fd(pid);
    int st = 0;
    for (;;) {
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left < std::chrono::milliseconds(0)) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            r.timed_out = true;
            break;
        }
        wait_readable(ended, std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1));
    }
    if (ended >= 0) close(ended);
    feeder.join();
    r.status = decode_status(st);
    r.out = read_file(op);
    r.err = read_file(ep);
    const std::string program = argv.empty() ? std::string() : argv[0].substr(argv[0].rfind('/') + 1);
    note_reports(r.out, 0, program);
    note_reports(r.err, 0, program);
    return r;
}

Process::~Process() {
    kill_now();
    note_sanitizer_reports();
}

void Process::note_sanitizer_reports() {
    if (!dir_) return;
    const std::string out = read_file(out_path_), err = read_file(err_path_);
    note_reports(out, std::min(noted_out_, out.size()), program_);
    note_reports(err, std::min(noted_err_, err.size()), program_);
    noted_out_ = out.size();
    noted_err_ = err.size();
}

bool Process::start(const std::vector<std::string>& argv, const RunOptions& opt) {
    // A restart (a server stopped and started again) had left the earlier
    // run's folder behind: thousands of them in /tmp after a day of runs.
    kill_now();
    note_sanitizer_reports();
    dir_.reset();
    dir_ = std::make_unique<TempDir>("kestrum-proc");
    noted_out_ = noted_err_ = 0;
    program_ = argv.empty() ? std::string() : argv[0].substr(argv[0].rfind('/') + 1);
    out_path_ = dir_->file("out");
    err_path_ = dir_->file("err");
    int ofd = open(out_path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    int efd = open(err_path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    int in_fd = -1;
    pid_ = spawn(argv, opt, ofd, efd, &in_fd);
    close(ofd);
    close(efd);
    if (pid_ < 0) return false;
    feed_input(in_fd, opt.input);
    return true;
}

bool Process::running() {
    if (pid_ <= 0) return false;
    int st = 0;
    pid_t w = waitpid(pid_, &st, WNOHANG);
    if (w == pid_) {
        status_ = decode_status(st);
        pid_ = -1;
        return false;
    }
    return true;
}

bool Process::wait(std::chrono::milliseconds limit) {
    return wait_on([this] { return !running(); }, limit, {}, pid_);
}

void Process::kill_now() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    status_ = decode_status(st);
    pid_ = -1;
}

std::string Process::out() const { return read_file(out_path_); }
std::string Process::folder() const { return dir_ ? dir_->path() : ""; }
std::string Process::err() const { return read_file(err_path_); }

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    old_cur_ = lim.rlim_cur;
    old_max_ = lim.rlim_max;
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit lim{old_cur_, old_max_};
    setrlimit(RLIMIT_FSIZE, &lim);
    signal(SIGXFSZ, old_handler_);
}

ZoneGuard::ZoneGuard(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
}

ZoneGuard::~ZoneGuard() {
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool wait_on(const std::function<bool()>& pred, std::chrono::milliseconds limit,
             const std::vector<std::string>& folders, pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int changes = folders.empty() ? -1 : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int ended = pid_fd(pid);
    const uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
    bool held = false;
    for (;;) {
        // Watched again each turn, before the predicate is asked, so that no
        // change between the two is missed; a folder not there yet by its parent.
        for (const std::string& f : folders)
            if (changes >= 0 && inotify_add_watch(changes, f.c_str(), mask) < 0)
                inotify_add_watch(changes, std::filesystem::path(f).parent_path().c_str(), mask);
        if (pred()) {
            held = true;
            break;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left < std::chrono::milliseconds(0)) break;
        // A change the folders do not show is still seen within a quarter
        // second; without the descriptors to wake on (no inotify instance
        // left to take), the poll of wait_until.
        const bool woken = folders.empty() ? ended >= 0 : changes >= 0;
        const auto most = woken ? std::chrono::milliseconds(250) : std::chrono::milliseconds(20);
        const auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                                       std::chrono::milliseconds(1),
                                   most);
        pollfd p[2] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
        poll(p, 2, static_cast<int>(wait.count()));
        alignas(inotify_event) char drained[4096];
        if (p[0].revents & POLLIN)
            while (read(changes, drained, sizeof drained) > 0) {
            }
        // An end is told once: the descriptor stays readable.
        if (p[1].revents & POLLIN) {
            close(ended);
            ended = -1;
        }
    }
    if (changes >= 0) close(changes);
    if (ended >= 0) close(ended);
    return held;
}

std::string run_unprivileged(const std::function<std::string()>& body, const std::vector<std::string>& give) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + strerror(errno);
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::string("fork: ") + strerror(errno);
    }
    if (child == 0) {
        close(fds[0]);
        std::string answer;
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("nobody");
            const uid_t uid = pw ? pw->pw_uid : 65534;
            const gid_t gid = pw ? pw->pw_gid : 65534;
            namespace fs = std::filesystem;
            for (const std::string& top : give) {
                std::error_code ec;
                if (lchown(top.c_str(), uid, gid) != 0) answer = "chown " + top + ": " + strerror(errno);
                for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
                    if (lchown(it->path().c_str(), uid, gid) != 0) answer = "chown: " + std::string(strerror(errno));
            }
            if (answer.empty() && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                                   setresuid(uid, uid, uid) != 0))
                answer = std::string("cannot become nobody: ") + strerror(errno);
        }
        if (answer.empty()) answer = body();
        size_t at = 0;
        while (at < answer.size()) {
            ssize_t n = write(fds[1], answer.data() + at, answer.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string answer;
    char bf[4096];
    ssize_t n;
    while ((n = read(fds[0], bf, sizeof bf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) answer.append(bf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    return answer;
}

void copy_templates(const std::string& data_dir) {
    namespace fs = std::filesystem;
    for (const char* set : {"tpl", "tplhx"}) {
        fs::path from = fs::path(source_dir()) / set;
        if (!fs::is_directory(from)) continue;
        fs::copy(from, fs::path(data_dir) / set, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

std::vector<DataFile> data_files() {
    std::vector<DataFile> list;
    std::istringstream in(read_file(source_dir() + "/scripts/data-files"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        DataFile f;
        if (!(words >> f.kind) || f.kind[0] == '#') continue;
        words >> f.from >> f.to;
        list.push_back(f);
    }
    return list;
}

void copy_shipped_files(const std::string& data_dir, const std::vector<std::string>& without) {
    namespace fs = std::filesystem;
    const fs::path src(source_dir()), data(data_dir);
    // A file the test wrote before the start, or changed before a restart, stays.
    for (const DataFile& f : data_files()) {
        if (std::find(without.begin(), without.end(), f.kind == "empty" ? f.from : f.to) != without.end()) continue;
        std::error_code ec;
        if (f.kind == "folder") {
            fs::create_directories(data / f.to, ec);
            fs::copy(src / f.from, data / f.to, fs::copy_options::recursive | fs::copy_options::skip_existing);
        } else if (f.kind == "file" || f.kind == "keep") {
            fs::create_directories((data / f.to).parent_path(), ec);
            fs::copy_file(src / f.from, data / f.to, fs::copy_options::skip_existing);
        } else if (f.kind == "built") {
            // Missing when the build has not drawn it: that fails the copy, naming the file.
            fs::create_directories((data / f.to).parent_path(), ec);
            fs::copy_file(fs::path(bin_dir()) / f.from, data / f.to, fs::copy_options::skip_existing);
        } else if (f.kind == "empty" && !fs::exists(data / f.from)) {
            write_file((data / f.from).string(), "");
        }
    }
}

namespace {

// Program name -> the package scripts/setup installs it from.
const std::map<std::string, std::string>& tool_packages() {
    static const std::map<std::string, std::string> packages = [] {
        std::map<std::string, std::string> m;
        std::istringstream in(read_file(source_dir() + "/scripts/packages"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string package, tool;
            if (!(words >> package) || package[0] == '#') continue;
            // A program off the path is named by its file.
            while (words >> tool) m[tool.substr(tool.rfind('/') + 1)] = package;
        }
        return m;
    }();
    return packages;
}

bool on_path(const std::string& tool) {
    if (tool.find('/') != std::string::npos) return access(tool.c_str(), X_OK) == 0;
    const char* path = getenv("PATH");
    // The administrator's programs too, which a user's PATH may leave out.
    std::istringstream dirs(std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

} // namespace

std::string missing_tools(std::initializer_list<std::string> tools) {
    for (const std::string& tool : tools) {
        const std::string name = tool.substr(tool.rfind('/') + 1);
        auto it = tool_packages().find(name);
        if (it == tool_packages().end())
            return name + " is not in scripts/packages: add it to the line of the package that holds it";
        if (!on_path(tool))
            return tool + " is missing: it comes with the package " + it->second + ", which scripts/setup installs";
    }
    return "";
}

std::string test_key_path(int n) { return std::string(KESTRUM_TEST_KEY_DIR) + "/test-key-" + std::to_string(n) + ".pem"; }

bool seed_server_key(const std::string& data_dir, const std::string& domain, int n) {
    std::string key = data_dir + "/private_key_" + domain + ".pem";
    if (file_exists(key)) return true;
    std::string pem = read_file(test_key_path(n));
    if (pem.empty()) return false;
    int fd = open(key.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, pem.data(), pem.size()) == static_cast<ssize_t>(pem.size());
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(key.c_str());
    return ok;
}

bool ServerRun::start(const std::string& extra) {
    copy_shipped_files(dir.path(), without);
    if (seed_key) seed_server_key(dir.path(), domain);
    write_file(dir.file("user_fields.dat"), "");
    const std::string ini = dir.file("kestrumsvr.ini"), pid_file = dir.file("work/kestrum.pid");
    // A port found free can be taken by a test running beside this one before
    // the server binds it; the server then waits for it, and requests would
    // reach the other test's server. Such a start is made again on other ports.
    for (int attempt = 0; attempt < 3; attempt++) {
        port = fixed_port && attempt == 0 ? fixed_port : free_port();
        write_file(ini, "path " + dir.path() + "\ndomain " + domain + "\nport " + std::to_string(port) +
                            "\nssl_port " + std::to_string(free_port()) + "\nextra_ports\nextra_ssl_ports\n" +
                            // Lines a test looks for in the information log are there at once,
                            // not at the next flush ten seconds on.
                            "log_info on 1MB 2 flush\n" + extra);
        RunOptions opt;
        opt.env = env;
        if (!proc.start({bin_path("kestrumsvr"), "-ini", ini, "-nodetach"}, opt)) return false;
        started_ = true;
        // A server that ends without starting is not waited for.
        wait_on([&] { return file_exists(pid_file) || !proc.running(); }, std::chrono::seconds(20),
                {dir.file("work"), proc.folder()}, proc.pid());
        if (!file_exists(pid_file)) return false;
        wait_on([&] { return proc.out().find("Initialisation Complete") != std::string::npos || !proc.running(); },
                std::chrono::seconds(5), {proc.folder()}, proc.pid());
        if (proc.out().find("Not yet listening on port") == std::string::npos) return true;
        stop();
        std::remove(pid_file.c_str());
        free_port_elsewhere();
    }
    return false;
}

void ServerRun::stop() {
    if (!started_) return;
    started_ = false;
    write_file(dir.file("kestrum.exit"), "");
    if (!proc.wait(std::chrono::seconds(20))) proc.kill_now();
    proc.note_sanitizer_reports();
}

std::string ServerRun::logs() const {
    std::string all;
    if (DIR* d = opendir(dir.file("log").c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') all += read_file(dir.file(std::string("log/") + e->d_name));
        closedir(d);
    }
    return all;
}

std::string ServerRun::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string base64(const std::string& in) {
    static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += i + 1 < in.size() ? abc[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? abc[v & 63] : '=';
    }
    return out;
}

} // namespace ktest
