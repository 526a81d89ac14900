// The loop port on the Qt event loop.
#include "net/loop.h"

#include "core/trace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <map>

namespace cl::net {

namespace {

class QtTimer : public LoopTimer {
public:
    explicit QtTimer(std::function<void()> fire) {
        QObject::connect(&timer_, &QTimer::timeout, [this, fire]() { fire(); });
    }
    void set_interval(int ms) override {
        interval_ = ms;
        bool was = on_;
        timer_.stop();
        if (was && ms > 0) timer_.start(ms);
    }
    int interval() const override { return interval_; }
    void start() override {
        if (on_) return;
        on_ = true;
        if (interval_ > 0) timer_.start(interval_);
    }
    void stop() override {
        on_ = false;
        timer_.stop();
    }
    bool running() const override { return on_; }

private:
    QTimer timer_;
    int interval_ = 0;
    bool on_ = false;
};

class QtLoop : public Loop {
public:
    void watch(int fd, int want, std::function<void(int, int)> ready) override {
        CL_FN("QtLoop::watch");
        Watch& w = watches_[fd];
        w.ready = std::move(ready);
        set(fd, kWatchRead, want & kWatchRead, w.read);
        set(fd, kWatchWrite, want & kWatchWrite, w.write);
        if (!want) watches_.erase(fd);
    }
    std::unique_ptr<LoopTimer> make_timer(std::function<void()> fire) override {
        return std::make_unique<QtTimer>(std::move(fire));
    }
    void defer(std::function<void()> fn) override { post(std::move(fn)); }
    void post(std::function<void()> fn) override {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
    bool run_until(const std::function<bool()>& done, int limit_ms) override {
        CL_FN("QtLoop::run_until");
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < limit_ms) {
            // A short wake-up so that the condition is looked at again.
            QEventLoop wait;
            QTimer::singleShot(10, &wait, &QEventLoop::quit);
            wait.exec();
        }
        return done();
    }

private:
    struct Watch {
        std::function<void(int, int)> ready;
        std::unique_ptr<QSocketNotifier> read, write;
    };
    void set(int fd, int kind, bool on, std::unique_ptr<QSocketNotifier>& n) {
        if (!on) {
            // Deleted later: the notifier may be the one whose signal is running.
            if (n) {
                n->setEnabled(false);
                n.release()->deleteLater();
            }
            return;
        }
        if (n) return;
        n = std::make_unique<QSocketNotifier>(fd, kind == kWatchRead ? QSocketNotifier::Read : QSocketNotifier::Write);
        QObject::connect(n.get(), &QSocketNotifier::activated, [this, fd, kind]() {
            auto it = watches_.find(fd);
            if (it == watches_.end()) return;
            auto ready = it->second.ready;  // the call may end the watch
            ready(fd, kind);
        });
    }
    std::map<int, Watch> watches_;
};

Loop* current = nullptr;

}  // namespace

// Never destroyed: services made before it (the instance mailbox) still end
// their watches from their own destructors when the process exits, also by
// exit() from inside the event loop, as on a lost X connection.
Loop& loop() {
    static QtLoop* qt = new QtLoop;
    return current ? *current : *qt;
}

void set_loop(Loop* l) { current = l; }

}  // namespace cl::net
