// The platform layer: the services the core declares (core/folders.h,
// core/online.h, core/registry.h; more as their issues come), each with its
// X11 implementation in x11/ and its fake in fake/.
#pragma once

namespace cl::platform {

// Names the system's services to the core. Every program calls it first
// (MivraClient, mivra-probe, the test programs); a service asked for before
// it ends the process with a message. A test's own service (set_folders(),
// set_online(), set_registry()) still comes first.
void use_system();

}  // namespace cl::platform
