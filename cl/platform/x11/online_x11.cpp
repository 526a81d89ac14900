// Linux has no connection-state query: the system service reports a LAN
// connection, so the client always tries to connect and never counts on a modem.
#include "core/online.h"
#include "platform/x11/x11.h"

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

}  // namespace

Online& x11_online() {
    static SystemOnline system;
    return system;
}

}  // namespace cl::platform
