// Placeholders of the group synchronisation over the master link: until it
// is built nothing is sent and no world-wide groups are counted.
#include "slave.h"

#include "chan.h"
#include "emsg.h"
#include "group.h"
#include "timer.h"

#include <cstdint>

void slave_send_groups() {}

namespace {
void (*group_tell_hook)(const gdat*, int) = nullptr;
}

void send_group_set_hook(void (*hook)(const gdat* g, int whole)) { group_tell_hook = hook; }

void send_group(const gdat* g) {
    if (group_tell_hook) group_tell_hook(g, 1);
}

void send_group_update(const gdat* g) {
    if (group_tell_hook) group_tell_hook(g, 0);
}

int get_groups_used_by(int) { return 0; }

int get_max_groups_for(int) { return 999999; }

int slave_encode_last_post(const gdat* g) {
    if (!g || !g->last_post) return 0;
    const int64_t age = time_now() - g->last_post;
    return age < 1 ? 1 : age > INT32_MAX ? INT32_MAX : static_cast<int>(age);
}
