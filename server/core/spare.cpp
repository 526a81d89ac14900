// The worker that makes spare files, and their hand-over to the loop.
#include "spare.h"

#include "emsg.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct spare {
    int fd;
    std::string path;
};

struct spare_pool {
    std::thread worker;
    std::string dir;
    size_t keep = 0;
    // Shared, under lock: the loop holds it only to take one off the front.
    std::mutex lock;
    std::condition_variable wanted;
    std::deque<spare> ready;
    bool stopping = false;
};
spare_pool P;

// A file that could not be made (a full disk, no descriptors left) is tried
// again after this long, not at once in a loop.
constexpr auto RETRY_AFTER = std::chrono::seconds(1);

void remove_left(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    int removed = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (unlinkat(dirfd(d), e->d_name, 0) == 0) removed++;
    }
    closedir(d);
    if (removed) imsg("Removed %d spare files left in %s\n", removed, dir.c_str());
}

void work() {
    unsigned long made = 0;
    std::unique_lock<std::mutex> hold(P.lock);
    while (!P.stopping) {
        if (P.ready.size() >= P.keep) {
            P.wanted.wait(hold);
            continue;
        }
        hold.unlock();
        std::string path = P.dir + "/" + std::to_string(++made) + ".spare";
        // Mode 0666 less the umask, as a new version made beside its file
        // gets; open for reading too, as the sync takes a reading handle of it.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int err = errno;
        hold.lock();
        if (fd >= 0) {
            P.ready.push_back(spare{fd, std::move(path)});
        } else if (err != EEXIST) {
            P.wanted.wait_for(hold, RETRY_AFTER);
        }
    }
}

} // namespace

int spare_start(const char* dir, int keep, const char* beside) {
    if (P.worker.joinable() || !dir || !dir[0] || !beside || keep < 1) return 0;
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) {
        wmsg("Spare files are not made ahead: no folder %s (%s)\n", dir, strerror(errno));
        return 0;
    }
    // A folder not made yet will be made on its parent's file system.
    std::string near = beside;
    struct stat here, there;
    while (stat(near.c_str(), &there) != 0 && near.find('/') != std::string::npos)
        near.erase(near.rfind('/') ? near.rfind('/') : 1);
    if (stat(dir, &here) != 0 || stat(near.c_str(), &there) != 0 || here.st_dev != there.st_dev) {
        wmsg("Spare files are not made ahead: %s is not on the file system of %s\n", dir, beside);
        return 0;
    }
    P.dir = dir;
    P.keep = static_cast<size_t>(keep);
    P.stopping = false;
    remove_left(P.dir);
    P.worker = std::thread(work);
    return 1;
}

void spare_stop() {
    if (!P.worker.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(P.lock);
        P.stopping = true;
    }
    P.wanted.notify_one();
    P.worker.join();
    for (const spare& s : P.ready) {
        close(s.fd);
        unlink(s.path.c_str());
    }
    P.ready.clear();
}

int spare_take(char* path, size_t size) {
    if (!path || size == 0 || !P.worker.joinable()) return -1;
    spare s;
    {
        std::lock_guard<std::mutex> hold(P.lock);
        if (P.ready.empty() || P.ready.front().path.size() >= size) return -1;
        s = std::move(P.ready.front());
        P.ready.pop_front();
    }
    P.wanted.notify_one();
    memcpy(path, s.path.c_str(), s.path.size() + 1);
    return s.fd;
}

int spare_ready() {
    std::lock_guard<std::mutex> hold(P.lock);
    return static_cast<int>(P.ready.size());
}
