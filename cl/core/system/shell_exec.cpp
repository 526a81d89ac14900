#include "core/shell_exec.h"

#include <cstdio>
#include <cstdlib>

namespace cl::platform {

namespace {
Shell* current_shell = nullptr;
Shell* system_shell = nullptr;
}  // namespace

Shell& shell() {
    if (current_shell) return *current_shell;
    if (system_shell) return *system_shell;
    std::fprintf(stderr, "cl::platform: no shell in use (platform::use_system() was not called)\n");
    std::abort();
}
void set_shell(Shell* s) { current_shell = s; }
void set_system_shell(Shell* s) { system_shell = s; }

}  // namespace cl::platform
