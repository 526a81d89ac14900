// A connection-state service a test sets: what load, the call and its flags
// give, whether the call throws; the calls are counted.
#pragma once

#include "core/online.h"

#include <stdexcept>

namespace cl::platform {

class FakeOnline : public Online {
public:
    bool load_ok = true;       // load() succeeds
    bool has_call = true;      // the service offers the call
    bool result = true;        // the call reports a connection
    std::uint32_t flags = kOnlineLan;
    bool throws = false;       // the call raises an error
    int loads = 0, unloads = 0, calls = 0;

    bool load() override {
        loads++;
        return is_loaded_ = load_ok;
    }
    void unload() override {
        unloads++;
        is_loaded_ = false;
    }
    bool loaded() const override { return is_loaded_; }
    bool has_state_call() override { return has_call; }
    bool connected_state(std::uint32_t& out) override {
        calls++;
        if (throws) throw std::runtime_error("connection-state call failed");
        out = flags;
        return result;
    }
private:
    bool is_loaded_ = false;
};

}  // namespace cl::platform
