// The test loop (see loop_fake.h).
#include "net/loop_fake.h"

namespace cl::net {

namespace {

// Takes itself off the fake's list when its maker drops it; a timer whose
// maker outlives the fake (a window made during one test, freed in a later
// one) has no list left to leave.
struct OwnedTimer : LoopFake::FakeTimer {
    std::vector<LoopFake::FakeTimer*>* list = nullptr;
    ~OwnedTimer() override {
        if (!list) return;
        for (auto& t : *list)
            if (t == this) t = nullptr;
    }
};

}  // namespace

LoopFake::~LoopFake() {
    for (FakeTimer* t : timers)
        if (t) static_cast<OwnedTimer*>(t)->list = nullptr;
}

void LoopFake::watch(int fd, int want, std::function<void(int, int)> ready) {
    if (!want) {
        watches_.erase(fd);
        return;
    }
    watches_[fd] = Watch{want, std::move(ready)};
}

std::unique_ptr<LoopTimer> LoopFake::make_timer(std::function<void()> fire) {
    auto t = std::make_unique<OwnedTimer>();
    t->fire = std::move(fire);
    t->list = &timers;
    timers.push_back(t.get());
    return t;
}

void LoopFake::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(std::move(fn));
}

bool LoopFake::run_until(const std::function<bool()>& done, int) {
    run_deferred();
    return done();
}

int LoopFake::wanted(int fd) const {
    auto it = watches_.find(fd);
    return it == watches_.end() ? 0 : it->second.want;
}

bool LoopFake::fire(int fd, int kind) {
    auto it = watches_.find(fd);
    if (it == watches_.end() || !(it->second.want & kind)) return false;
    auto ready = it->second.ready;
    ready(fd, kind);
    return true;
}

int LoopFake::run_deferred() {
    int n = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (calls_.empty()) return n;
            fn = std::move(calls_.front());
            calls_.pop_front();
        }
        fn();
        n++;
    }
}

int LoopFake::fire_timers() {
    int n = 0;
    for (size_t i = 0; i < timers.size(); i++)
        if (timers[i] && timers[i]->on && timers[i]->ms > 0) {
            timers[i]->fire();
            n++;
        }
    return n;
}

}  // namespace cl::net
