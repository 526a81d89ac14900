// Giving up root for the service user, with the same result as the unit's
// User=, AmbientCapabilities=, CapabilityBoundingSet= and NoNewPrivileges=.
#include "priv.h"

#include "emsg.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int fail(const char* user, const char* step) {
    emsg("Cannot run as the service user %s: %s failed (%s)\n", user, step, strerror(errno));
    return 0;
}

// Permitted, effective and inheritable hold the one capability; the ambient
// set passes it to the helpers.
bool keep_only_bind() {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    const unsigned bit = 1u << CAP_NET_BIND_SERVICE;
    data[0].permitted = data[0].effective = data[0].inheritable = bit;
    if (syscall(SYS_capset, &hdr, data) != 0) return false;
    return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_BIND_SERVICE, 0, 0) == 0;
}

} // namespace

int priv_drop_to(const char* user) {
    if (!user || !user[0] || geteuid() != 0) return 1;
    errno = 0;
    const passwd* pw = getpwnam(user);
    if (!pw) {
        emsg("Cannot run as the service user %s: no such user\n", user);
        return 0;
    }
    if (pw->pw_uid == 0) return 1;
    // The bounding set needs root to shrink: every capability but the one kept.
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; cap++)
        if (cap != CAP_NET_BIND_SERVICE && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return fail(user, "capability bound");
    if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return fail(user, "keepcaps");
    if (initgroups(pw->pw_name, pw->pw_gid) != 0) return fail(user, "initgroups");
    if (setgid(pw->pw_gid) != 0) return fail(user, "setgid");
    if (setuid(pw->pw_uid) != 0) return fail(user, "setuid");
    if (!keep_only_bind()) return fail(user, "capset");
    if (prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return fail(user, "no new privileges");
    // Root must be out of reach for good.
    if (setuid(0) == 0 || geteuid() == 0) {
        errno = EPERM;
        return fail(user, "giving up root");
    }
    // A change of ids makes the process undumpable; a unit's User= does not,
    // and the start script asks for core files.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    imsg("Running as the service user %s (uid %d)\n", user, static_cast<int>(pw->pw_uid));
    return 1;
}
