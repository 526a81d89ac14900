#include "flock.h"

#include <cerrno>
#include <fcntl.h>

int myflock(int fd, int op) {
    struct flock fl {};
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file, however long it grows
    if (op & UA_LOCK_UN)
        fl.l_type = F_UNLCK;
    else if (op & UA_LOCK_EX)
        fl.l_type = F_WRLCK;
    else if (op & UA_LOCK_SH)
        fl.l_type = F_RDLCK;
    else {
        errno = EINVAL;
        return -1;
    }
    const int cmd = (op & UA_LOCK_NB) ? F_SETLK : F_SETLKW;
    for (;;) {
        if (fcntl(fd, cmd, &fl) == 0) return 0;
        if (errno == EINTR && cmd == F_SETLKW) continue;
        // Some systems report a held lock as EACCES; callers test for EAGAIN.
        if (errno == EACCES) errno = EAGAIN;
        return -1;
    }
}
