// Linux has no connection-state query: the system service reports a LAN
// connection, so the client always tries to connect and never counts on a modem.
#include "platform/online.h"

namespace cl::platform {

namespace {

class SystemOnline : public Online {
public:
    bool load() override { return loaded_ = true; }
    void unload() override { loaded_ = false; }
    bool loaded() const override { return loaded_; }
    bool has_state_call() override { return true; }
    bool connected_state(std::uint32_t& flags) override {
        flags = kOnlineLan;
        return true;
    }
private:
    bool loaded_ = false;
};

SystemOnline system_online;
Online* current = nullptr;

}  // namespace

Online& online() { return current ? *current : system_online; }
void set_online(Online* o) { current = o; }

}  // namespace cl::platform
