#include "mivra.h"

#include "ini.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
int64_t startup_time = 0;
}

const char* mivra_program_name() {
    const char* n = ini_get(INI_program_name);
    return n[0] ? n : "Kestrum";
}

const char* mivra_support_email() { return "support@localhost"; }

const char* mivra_version() { return "0.1a"; }

const char* mivra_build_info() {
    static char bf[200];
    snprintf(bf, sizeof bf, "%s %s (built %s %s)", mivra_program_name(), mivra_version(), __DATE__,
             __TIME__);
    return bf;
}

int64_t mivra_startup_time() { return startup_time; }

void mivra_set_startup_time(int64_t t) { startup_time = t; }

void mivra_did_malloc_fail() {
    // Reached when memory has run out: no allocation, no stdio.
    char path[4200];
    const char* root = ini_get(INI_path);
    if (!root[0]) return;
    snprintf(path, sizeof path, "%s/work/did.mallocfail", root);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (write(fd, "x", 1) < 0) {
        // nothing more can be done on this path
    }
    close(fd);
}
