/*
 * Turns a flag word into one fcntl request over the whole file, with exclusive winning over shared
 * and neither of them meaning unlock.
 */
#include "flock.h"

#include <cerrno>
#include <fcntl.h>

int lib_flock(int fd, int op) {
    struct flock fl {};
    if (op & LIB_LOCK_EX)
        fl.l_type = F_WRLCK;
    else if (op & LIB_LOCK_SH)
        fl.l_type = F_RDLCK;
    else
        fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // A zero length reaches to the end of the file, however far it grows.
    fl.l_len = 0;
    if (fcntl(fd, (op & LIB_LOCK_NB) ? F_SETLK : F_SETLKW, &fl) == -1) {
        if (errno == EACCES || errno == EAGAIN) errno = EAGAIN;
        return -1;
    }
    return 0;
}
