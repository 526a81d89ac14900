// Online: the system's connection-state service behind IsConnectedToInternet.
// On Linux there is no query: the system one reports a LAN connection, so
// the client is online and uses no modem.
// The core declares the service; the platform layer implements it:
// platform/x11/online_x11.cpp (put in place by platform::use_system()),
// platform/fake/online_fake.h.
#pragma once

#include <cstdint>

namespace cl::platform {

// Connection-state flags as the system reports them.
enum : std::uint32_t {
    kOnlineModem = 0x01,
    kOnlineLan = 0x02,
    kOnlineProxy = 0x04,
    kOnlineModemBusy = 0x08,
    kOnlineOffline = 0x20,
    kOnlineRasInstalled = 0x10,
    kOnlineConfigured = 0x40,
};

class Online {
public:
    virtual ~Online() = default;
    // Loads the service; false when the system has none.
    virtual bool load() = 0;
    virtual void unload() = 0;
    virtual bool loaded() const = 0;
    // Whether the loaded service offers its connection-state call.
    virtual bool has_state_call() = 0;
    // The call: true when it reports a connection; flags receives its flags.
    // It may throw, as a failing system call may.
    virtual bool connected_state(std::uint32_t& flags) = 0;
};

// The service in use: the system's unless a test set another.
Online& online();
// Puts o in use (the caller keeps it alive); nullptr goes back to the system's.
void set_online(Online* o);
// Names the system's service (the platform layer does, at start).
void set_system_online(Online* o);

}  // namespace cl::platform
