// The end of the desktop session: SIGTERM writes a byte into a pipe that the
// loop watches, so the handler runs on the GUI thread, never in the signal.
#include "core/instance.h"

#include "net/loop.h"
#include "platform/x11/x11.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cl::platform {

namespace {

int pipe_write_end = -1;

void on_sigterm(int) {
    int saved = errno;
    if (pipe_write_end >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t n = ::write(pipe_write_end, &b, 1);
    }
    errno = saved;
}

class SystemShutdown : public Shutdown {
public:
    bool start(std::function<void()> on_end) override {
        on_end_ = std::move(on_end);
        if (fds_[0] >= 0) return true;
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        pipe_write_end = fds_[1];
        net::loop().watch(fds_[0], net::kWatchRead, [this](int fd, int) {
            char buf[16];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
            if (on_end_) on_end_();
        });
        struct sigaction sa{};
        sa.sa_handler = on_sigterm;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, &old_);
        return true;
    }
    void stop() override {
        if (fds_[0] < 0) return;
        ::sigaction(SIGTERM, &old_, nullptr);
        pipe_write_end = -1;
        net::loop().watch(fds_[0], 0, nullptr);
        ::close(fds_[0]);
        ::close(fds_[1]);
        fds_[0] = fds_[1] = -1;
        on_end_ = nullptr;
    }

private:
    int fds_[2] = {-1, -1};
    struct sigaction old_{};
    std::function<void()> on_end_;
};

}  // namespace

Shutdown& x11_shutdown() {
    static SystemShutdown system;
    return system;
}

}  // namespace cl::platform
