// Shell: the system's opener of addresses (xdg-open on Linux, the address
// one argv element). The core declares the service; the platform layer
// implements it: platform/x11/shell_x11.cpp, platform/fake/shell_fake.h.
#pragma once

#include <string>

namespace cl::platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Hands the address to the system's opener; true when it was started.
    virtual bool open(const std::string& address) = 0;
};

// The service in use: the system's unless a test set another.
Shell& shell();
// Puts s in use (the caller keeps it alive); nullptr goes back to the system's.
void set_shell(Shell* s);
void set_system_shell(Shell* s);

}  // namespace cl::platform
