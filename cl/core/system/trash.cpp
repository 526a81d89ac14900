#include "core/trash.h"

#include <cstdio>
#include <cstdlib>

namespace cl::platform {

namespace {
Trash* current_trash = nullptr;
Trash* system_trash = nullptr;
}  // namespace

Trash& trash() {
    if (current_trash) return *current_trash;
    if (system_trash) return *system_trash;
    std::fprintf(stderr, "cl::platform: no trash in use (platform::use_system() was not called)\n");
    std::abort();
}
void set_trash(Trash* t) { current_trash = t; }
void set_system_trash(Trash* t) { system_trash = t; }

}  // namespace cl::platform
