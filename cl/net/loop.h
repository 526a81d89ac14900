// The loop port of the transport: level-triggered watches of descriptors,
// repeating timers, deferred calls and calls posted from other threads, all
// run on the loop's own (the GUI) thread. loop_qt.cpp backs it with
// QSocketNotifier and QTimer; LoopFake (loop_fake.h) lets tests fire events
// by hand.
#pragma once

#include <functional>
#include <memory>

namespace cl::net {

enum : int { kWatchRead = 1, kWatchWrite = 2 };

// A repeating timer with the class library's timing: interval 0 never
// fires, starting a running timer keeps its countdown, stop then start
// begins a new one.
class LoopTimer {
public:
    virtual ~LoopTimer() = default;
    virtual void set_interval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

class Loop {
public:
    virtual ~Loop() = default;
    // ready(fd, kind) runs while fd is ready for a wanted kind; want 0 ends the watch.
    virtual void watch(int fd, int want, std::function<void(int fd, int kind)> ready) = 0;
    virtual std::unique_ptr<LoopTimer> make_timer(std::function<void()> fire) = 0;
    // Runs fn on the loop thread after the current event; post() may be called from any thread.
    virtual void defer(std::function<void()> fn) = 0;
    virtual void post(std::function<void()> fn) = 0;
    // Serves events until done() holds or limit_ms pass; returns done().
    virtual bool run_until(const std::function<bool()>& done, int limit_ms) = 0;
};

// The loop in use: the Qt one (a QCoreApplication must exist) unless a test set another.
Loop& loop();
void set_loop(Loop* l);  // the caller keeps it alive; nullptr goes back to the Qt loop

}  // namespace cl::net
