#include "hosts.h"

#include "dmalloc.h"
#include "lib.h"
#include "safe.h"
#include "timer.h"
#include "uinfo.h"

#include <utility>

namespace {

struct remote_user {
    int hid, uid;
    uint64_t token;
    uinfo* u; // owned copy
    int64_t last_use;
    remote_user* next;
};

remote_user* remote_users = nullptr;

remote_user* remote_user_entry(int hid, int uid) {
    for (remote_user* e = remote_users; e; e = e->next)
        if (e->hid == hid && e->uid == uid) return e;
    return nullptr;
}

} // namespace

void hosts_load() {}

void hosts_free() {}

void hosts_must_tell_init() {}

void hosts_must_tell_free() {}

void hosts_must_tell_retry() {}

void hosts_reload_from_slaves() {}

void hosts_check_reload() {}

uinfo* remote_user_get(int hid, int uid, uint64_t token) {
    remote_user* e = remote_user_entry(hid, uid);
    if (!e || e->token != token) return nullptr;
    e->last_use = time_now();
    return e->u;
}

uinfo* remote_user_set(int hid, int uid, const uinfo* u, uint64_t token) {
    if (!u) return nullptr;
    uinfo* fresh = uinfo_dup(u);
    remote_user* e = remote_user_entry(hid, uid);
    if (!e) {
        e = static_cast<remote_user*>(d_malloc(sizeof(remote_user)));
        *e = remote_user{hid, uid, token, fresh, 0, remote_users};
        remote_users = e;
    } else {
        std::swap(*e->u, *fresh);
        std::swap(e->u->next, fresh->next);
        uinfo_free(fresh);
        e->token = token;
    }
    e->last_use = time_now();
    return e->u;
}

void remote_user_free() {
    while (remote_users) {
        remote_user* e = remote_users;
        remote_users = e->next;
        uinfo_free(e->u);
        d_free(e);
    }
}

void remote_users_expire() {}

int host_from_ip_ok(int hid, int sock, char* why) {
    nsprintf(why, 4999, "Invalid originating ip address %s for host %d (no such host)", lib_ip(sock), hid);
    return 0;
}
