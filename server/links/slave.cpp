#include "slave.h"

#include "chan.h"
#include "emsg.h"
#include "group.h"
#include "timer.h"
#include "safe.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

// The command word of a record body "cmd <word> <number>\r\n<data>"; 0 when the body has none.
int command_word(const char* who, const char* body, char* word, int size) {
    if (!body) {
        imsg("No data in %s\n", who);
        return 0;
    }
    const char* nl = strchr(body, '\n');
    if (!nl || strncasecmp(body, "cmd ", 4) != 0) {
        imsg("%s data should begin with \"cmd \"\n", who);
        imsg("%s data beginning is {%.40s}\n", who, body);
        return 0;
    }
    int n = static_cast<int>(nl - body) - 4;
    ncpy(word, body + 4, n < size - 1 ? n : size - 1);
    word[strcspn(word, " \r")] = 0;
    return 1;
}

} // namespace

void master_read(chan* c) {
    c->keepalive = 1;
    char word[200];
    if (command_word("master_read", c->body, word, sizeof word)) emsg("unknown master cmd {%s}\n", word);
}

void slave_read(chan* c) {
    dmsg("slave read on chan %d\n", c->id);
    c->keepalive = 1; // no master login exists yet, so no record is dispatched
}

chan* get_master_chan() { return nullptr; }

void slave_send_user_details(const uinfo*) {}

void slaves_load() {}

int slaves_exist() { return 0; }

void slaves_check_max_groups() {}

void slaves_free() {}

void slave_recheck_ini_vals() {}

void slave_idle() {}

void master_idle() {}

int slave_send_data(chan*, const char* kind, const char*) {
    dmsg("No link to send %s over\n", kind);
    return 0;
}

void slave_tellusabout(int, int, int) {}

void master_usertoslave(int slave_hid, int, int, int, int, const char*) {
    imsg("Host %d not connected in master_usertoslave\n", slave_hid);
}

void slave_usertomaster(int, int, int, int, const char*) {}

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

void master_tellslave(int hid, const char* cmd, const char*) { dmsg("No slave %d to tell %s\n", hid, cmd); }

int get_groups_used_by(int) { return 0; }

int get_max_groups_for(int) { return 999999; }

int slave_encode_last_post(const gdat* g) {
    if (!g || !g->last_post) return 0;
    const int64_t age = time_now() - g->last_post;
    return age < 1 ? 1 : age > INT32_MAX ? INT32_MAX : static_cast<int>(age);
}

int slave_isloggedin() { return 0; }
