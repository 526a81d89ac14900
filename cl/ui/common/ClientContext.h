// The client's context: what every window reaches the core through. The
// program makes one at start and hands it to each window it makes (a window
// keeps the reference, never a global); a test makes one over fakes. Each
// later service (the connection manager, the caches, the preferences) becomes
// a member here as its issue lands. The core calls back up through the
// interfaces and hooks it declares, never into the windows.
#pragma once

#include "core/folders.h"
#include "core/online.h"
#include "core/registry.h"
#include "net/loop.h"

namespace cl::ui {

struct ClientContext {
    net::Loop& loop;                // sockets, timers, deferred calls
    platform::Folders& folders;     // the data and program folders
    platform::Registry& registry;   // registry.dat
    platform::Online& online;       // the connection state
};

// A context over the services in use now (the system's, or a test's own).
ClientContext CurrentContext();

}  // namespace cl::ui
