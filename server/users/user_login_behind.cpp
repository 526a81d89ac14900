// Login records whose rewrite no answer waits for (the once-a-minute
// contact time) are written by a thread of their own, each still through a
// temporary file, fsync and rename, so the loop never waits on the disk for
// them. A login's own write stays on the loop and goes first: it drops what
// is queued for its file and waits out a write of it under way, so an older
// record never lands over a newer one, nor brings back a removed file.
//
// The thread uses plain system calls only: the file layer and the tracked
// allocator belong to the loop's thread.
#include "user_login_behind.h"

#include "emsg.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct queued {
    std::string path;
    std::string bytes;
};

struct writer {
    std::mutex lock;
    std::condition_variable work, idle;
    std::deque<queued> todo; // at most one per path, the newest
    std::string writing;     // the path being written now; empty when none
    bool stopping = false;
    bool started = false;
    bool failed_start = false;
    std::thread t;
    // Told on the loop: failures seen by the thread since the last look.
    int failures = 0;
    std::string last_failure;
};
writer W;

// Write, check, fsync, close, rename, with the old file's mode; the old
// file stays on any failure.
bool replace_file(const std::string& path, const std::string& bytes, std::string* why) {
    std::string tmp = path + ".XXXXXX.tmp";
    int fd = mkostemps(tmp.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        *why = strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && stat(path.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    if (!ok) *why = strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        *why = strerror(errno);
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        *why = strerror(errno);
    }
    if (!ok) unlink(tmp.c_str());
    return ok;
}

void run() {
    std::unique_lock<std::mutex> hold(W.lock);
    for (;;) {
        W.work.wait(hold, [] { return W.stopping || !W.todo.empty(); });
        if (W.todo.empty()) return; // stopping, and everything queued is written
        queued q = std::move(W.todo.front());
        W.todo.pop_front();
        W.writing = q.path;
        hold.unlock();
        std::string why;
        struct stat st;
        // A file gone behind the queue (its login ended) is not made again.
        bool ok = stat(q.path.c_str(), &st) != 0 || replace_file(q.path, q.bytes, &why);
        hold.lock();
        W.writing.clear();
        if (!ok) {
            W.failures++;
            W.last_failure = q.path + " (" + why + ")";
        }
        W.idle.notify_all();
    }
}

bool start() {
    if (W.started) return true;
    if (W.failed_start) return false;
    W.stopping = false;
    try {
        W.t = std::thread(run);
    } catch (const std::system_error& e) {
        W.failed_start = true;
        wmsg("Login records are written on the main loop: no writing thread (%s)\n", e.what());
        return false;
    }
    W.started = true;
    return true;
}

// Failures the thread met, logged on the loop.
void tell_failures() {
    int n;
    std::string last;
    {
        std::lock_guard<std::mutex> hold(W.lock);
        n = W.failures;
        last.swap(W.last_failure);
        W.failures = 0;
    }
    if (n) emsg("Could not write %d login records behind the loop, the last %s\n", n, last.c_str());
}

} // namespace

int login_behind_queue(const char* path, const void* bytes, int length) {
    if (!path || !bytes || length < 0 || !start()) return 0;
    tell_failures();
    std::string data(static_cast<const char*>(bytes), static_cast<size_t>(length));
    {
        std::lock_guard<std::mutex> hold(W.lock);
        bool replaced = false;
        for (queued& q : W.todo)
            if (q.path == path) {
                q.bytes.swap(data);
                replaced = true;
                break;
            }
        if (!replaced) W.todo.push_back({path, std::move(data)});
    }
    W.work.notify_one();
    return 1;
}

void login_behind_settle(const char* path) {
    if (!W.started || !path) return;
    std::unique_lock<std::mutex> hold(W.lock);
    for (auto it = W.todo.begin(); it != W.todo.end();) it = it->path == path ? W.todo.erase(it) : std::next(it);
    W.idle.wait(hold, [path] { return W.writing != path; });
}

void login_behind_flush() {
    if (!W.started) return;
    std::unique_lock<std::mutex> hold(W.lock);
    W.idle.wait(hold, [] { return W.todo.empty() && W.writing.empty(); });
    hold.unlock();
    tell_failures();
}

void login_behind_stop() {
    if (!W.started) return;
    {
        std::lock_guard<std::mutex> hold(W.lock);
        W.stopping = true;
    }
    W.work.notify_all();
    W.t.join();
    W.started = false;
    W.stopping = false;
    tell_failures();
}
