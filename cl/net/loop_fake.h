// A loop for tests: records the watches and timers and runs what the test
// fires; deferred and posted calls wait for run_deferred().
#pragma once

#include "net/loop.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace cl::net {

class LoopFake : public Loop {
public:
    struct FakeTimer : LoopTimer {
        std::function<void()> fire;
        int ms = 0;
        bool on = false;
        int starts = 0;  // countdowns begun
        void set_interval(int v) override { ms = v; }
        int interval() const override { return ms; }
        void start() override {
            if (!on) starts++;
            on = true;
        }
        void stop() override { on = false; }
        bool running() const override { return on; }
    };

    ~LoopFake() override;
    void watch(int fd, int want, std::function<void(int, int)> ready) override;
    std::unique_ptr<LoopTimer> make_timer(std::function<void()> fire) override;
    void defer(std::function<void()> fn) override { post(std::move(fn)); }
    void post(std::function<void()> fn) override;
    bool run_until(const std::function<bool()>& done, int limit_ms) override;

    int wanted(int fd) const;          // the kinds watched on fd, 0 when none
    bool fire(int fd, int kind);       // runs the watch when that kind is wanted
    int run_deferred();                // the calls run
    // Fires every running timer once; the count fired.
    int fire_timers();
    std::vector<FakeTimer*> timers;    // every timer made, in order (owned by their makers)

private:
    struct Watch {
        int want = 0;
        std::function<void(int, int)> ready;
    };
    std::map<int, Watch> watches_;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace cl::net
