// flock-style whole-file locks made from fcntl record locks. glibc's own
// flock() does not mix with fcntl locks (nor with lckpwdf, which uses them),
// so this one has a name of its own.
#pragma once

enum {
    UA_LOCK_SH = 1, // shared (a read lock)
    UA_LOCK_EX = 2, // exclusive (a write lock)
    UA_LOCK_NB = 4, // fail at once instead of waiting
    UA_LOCK_UN = 8, // release
};

// Locks, or unlocks, the whole file behind fd. 0 on success, -1 with errno
// set; a lock held elsewhere under UA_LOCK_NB fails with EAGAIN.
int myflock(int fd, int op);
