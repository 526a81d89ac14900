#include "online.h"

#include "dmalloc.h"
#include "emsg.h"
#include "user_state.h"

namespace {

constexpr int BUCKETS = 100000;
constexpr int ADDRESS_UID = -3; // an address entry of a friends list, not a user

struct watched {
    int hid, uid;
    local_watcher* watchers;
    watched* next;
};

struct slave_interest {
    int hid, uid, slave_hid;
    slave_interest* next;
};

watched* local_table[BUCKETS];
slave_interest* htable[BUCKETS];

watched** find_watched(int hid, int uid) {
    watched** w = &local_table[online_bucket(hid, uid, 2437)];
    while (*w && ((*w)->hid != hid || (*w)->uid != uid)) w = &(*w)->next;
    return w;
}

void free_watchers(local_watcher* l) {
    while (l) {
        local_watcher* next = l->next;
        d_free(l);
        l = next;
    }
}

} // namespace

int online_bucket(int hid, int uid, int factor) {
    int32_t h = static_cast<int32_t>(static_cast<uint32_t>(hid) * static_cast<uint32_t>(factor) +
                                     static_cast<uint32_t>(uid));
    int32_t b = h % BUCKETS;
    return b < 0 ? -b : b;
}

void online_leaveall() {}

void online_trim() {}

int online_num_users() { return user_state_num_online(); }

int online_num_idle() { return user_state_num_idle(); }

void local_online_add_interest(int local_uid, int hid, int uid) {
    if (uid == ADDRESS_UID) return;
    watched** slot = find_watched(hid, uid);
    watched* w = *slot;
    if (!w) {
        w = static_cast<watched*>(d_malloc(sizeof(watched)));
        w->hid = hid;
        w->uid = uid;
        int b = online_bucket(hid, uid, 2437);
        w->next = local_table[b];
        local_table[b] = w;
    }
    for (const local_watcher* l = w->watchers; l; l = l->next)
        if (l->uid == local_uid) return;
    auto* l = static_cast<local_watcher*>(d_malloc(sizeof(local_watcher)));
    l->uid = local_uid;
    l->next = w->watchers;
    w->watchers = l;
}

void local_online_del_interest(int local_uid, int hid, int uid) {
    if (uid == ADDRESS_UID) return;
    watched** slot = find_watched(hid, uid);
    watched* w = *slot;
    if (!w) return;
    for (local_watcher** l = &w->watchers; *l; l = &(*l)->next) {
        if ((*l)->uid != local_uid) continue;
        local_watcher* gone = *l;
        *l = gone->next;
        d_free(gone);
        break;
    }
    if (w->watchers) return;
    *slot = w->next;
    d_free(w);
}

const local_watcher* local_online_get_interested(int hid, int uid) {
    const watched* w = *find_watched(hid, uid);
    return w ? w->watchers : nullptr;
}

void local_online_free() {
    for (auto& head : local_table) {
        while (head) {
            watched* next = head->next;
            free_watchers(head->watchers);
            d_free(head);
            head = next;
        }
    }
}

int online_tellme(int slave_hid, int hid, int uid, int add) {
    imsg("onlinetellme %d:%d to %d, add=%d\n", hid, uid, slave_hid, add);
    slave_interest** head = &htable[online_bucket(hid, uid, 50)];
    if (add) {
        for (const slave_interest* e = *head; e; e = e->next)
            if (e->hid == hid && e->uid == uid && e->slave_hid == slave_hid) return 1;
        auto* e = static_cast<slave_interest*>(d_malloc(sizeof(slave_interest)));
        e->hid = hid;
        e->uid = uid;
        e->slave_hid = slave_hid;
        e->next = *head;
        *head = e;
        return 1;
    }
    for (slave_interest** e = head; *e;) {
        if ((*e)->hid == hid && (*e)->uid == uid && (*e)->slave_hid == slave_hid) {
            slave_interest* gone = *e;
            *e = gone->next;
            d_free(gone);
        } else {
            e = &(*e)->next;
        }
    }
    return 0;
}

int online_tellthem(int hid, int uid, int state, int online_ago, const char* message) {
    const user_state_link* link = user_state_link_get();
    for (const slave_interest* e = htable[online_bucket(hid, uid, 50)]; e; e = e->next)
        if (e->hid == hid && e->uid == uid) link->usertoslave(e->slave_hid, hid, uid, state, online_ago, message);
    return 1;
}

void online_free_all() {
    for (auto& head : htable) {
        while (head) {
            slave_interest* next = head->next;
            d_free(head);
            head = next;
        }
    }
}
