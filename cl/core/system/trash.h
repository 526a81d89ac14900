// Trash: a file or folder moved to the user's Trash, where it can be taken
// back. The core declares the service; platform/x11/trash_x11.cpp gives the
// system's (the freedesktop.org Trash), put in place by platform::use_system().
#pragma once

#include <string>

namespace cl::platform {

class Trash {
public:
    virtual ~Trash() = default;
    // True when the path went to the Trash.
    virtual bool move_to_trash(const std::string& path) = 0;
};

Trash& trash();
// Puts t in use (the caller keeps it alive); nullptr goes back to the system's.
void set_trash(Trash* t);
void set_system_trash(Trash* t);

}  // namespace cl::platform
