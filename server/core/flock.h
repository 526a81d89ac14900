// Whole-file locks on fcntl record locks. glibc has its own flock(), which
// does not mix with fcntl locks, so ours carries the lib_ prefix.
#pragma once

enum {
    LIB_LOCK_SH = 1, // shared
    LIB_LOCK_EX = 2, // exclusive
    LIB_LOCK_NB = 4, // do not wait
    LIB_LOCK_UN = 8, // unlock
};

// 0 on success, -1 on failure with errno set; a lock held elsewhere is EAGAIN.
int lib_flock(int fd, int op);
