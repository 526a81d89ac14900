#include "lib.h"

#include <unistd.h>

namespace {
pid_t main_pid = 0;
}

void lib_set_main_thread() { main_pid = getpid(); }

int lib_is_main_thread() {
    // Before the first call every process is the main one.
    return main_pid == 0 || getpid() == main_pid;
}
