#include "user_state.h"

#include "check_email.h"
#include "dmalloc.h"
#include "emsg.h"
#include "icqm.h"
#include "jabber.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mivra.h"
#include "notice.h"
#include "online.h"
#include "safe.h"
#include "slave.h"
#include "talk.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int BUCKETS = 100000;
constexpr int ADDRESS_UID = -3;

const char* const state_names[] = {"Unknown (Error)", "Offline", "Online", "Idle", "Online now", "Unknown"};

const user_state_link real_link = {mivra_ismaster,     mivra_isslave,      slave_send_data,
                                   slave_tellusabout,  master_usertoslave, slave_usertomaster};
const user_state_link* link = &real_link;

user_state* user_htable[BUCKETS];
int num_online = 0;
int num_idle = 0;

bool is_master() { return link->is_master() != 0; }

// A user of another host whose state this server keeps in its own table.
bool kept_here(int hid) { return hid != host_id() && !is_master(); }

user_state* find_or_create(int hid, int uid) {
    if (user_state* s = user_state_find(hid, uid)) return s;
    auto* s = static_cast<user_state*>(d_malloc(sizeof(user_state)));
    s->hid = hid;
    s->uid = uid;
    s->status_message = d_strdup("");
    int b = online_bucket(hid, uid, 2437);
    s->next = user_htable[b];
    user_htable[b] = s;
    return s;
}

// A status message as stored: nothing from the first CR, LF, '<' or '>' on,
// and no longer than the record keeps (a longer one would not be stored at all).
void clean_message(const char* message, char* out, size_t limit) {
    ncpy(out, message ? message : "", 4999);
    out[strcspn(out, "\r\n<>")] = 0;
    if (limit && strlen(out) >= limit) {
        size_t n = limit - 1;
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) n--; // not inside a character
        out[n] = 0;
    }
}

size_t record_message_limit() {
    const uinfo_field* f = user_field_row(0, field_status_message);
    return f ? static_cast<size_t>(f->max) : 0;
}

// Seconds since last online as a user record tells it: 0 without a time, at least 1 otherwise.
int record_online_ago(const uinfo* u) {
    if (!u) return -1;
    int at = uinfo_geti(u, field_last_online);
    if (at < 1) return 0;
    int64_t ago = time_now() - at;
    return ago < 1 ? 1 : static_cast<int>(ago);
}

void user_state_changed(int old_state, int state) {
    if (old_state == USER_STATE_ONLINE) num_online--;
    if (old_state == USER_STATE_IDLE) num_idle--;
    if (state == USER_STATE_ONLINE) num_online++;
    if (state == USER_STATE_IDLE) num_idle++;
}

void user_state_tell(int hid, int uid, int state, int online_ago, const char* message, const char* shown) {
    if (main_is_exiting()) return;
    loggedin_tellthose_who_have_friend(hid, uid, state, online_ago, shown);
    talk_tell_state(hid, uid, state);
    if (is_master()) online_tellthem(hid, uid, state, online_ago, message);
    else if (link->is_slave() && hid == host_id()) link->usertomaster(hid, uid, state, online_ago, message);
}

// Next number of a line at *p, which moves past it; 0 when there is none.
bool next_number(const char*& p, int* out) {
    while (*p == ' ' || *p == '\t') p++;
    char* end;
    long v = strtol(p, &end, 10);
    if (end == p) return false;
    *out = static_cast<int>(v);
    p = end;
    return true;
}

// Applies one "user_states" line (without its line end); 1 when it named a user.
int apply_line(const char* line, int sender_hid) {
    const char* p = line;
    int hid, uid, state, ago;
    if (!next_number(p, &hid) || !next_number(p, &uid) || !next_number(p, &state)) return 0;
    if (sender_hid >= 0 && hid != sender_hid) {
        imsg("user_states from host %d about host %d ignored\n", sender_hid, hid);
        return 0;
    }
    if (!next_number(p, &ago)) {
        user_state_set(hid, uid, state);
        return 1;
    }
    if (*p == ' ' || *p == '\t') p++;
    char message[5000];
    ncpy(message, p, 4999);
    lib_string_decode(message);
    user_state_set3(hid, uid, state, ago, 1, message);
    return 1;
}

} // namespace

void user_state_set_link(const user_state_link* l) { link = l ? l : &real_link; }

const user_state_link* user_state_link_get() { return link; }

user_state* user_state_find(int hid, int uid) {
    for (user_state* s = user_htable[online_bucket(hid, uid, 2437)]; s; s = s->next)
        if (s->hid == hid && s->uid == uid) return s;
    return nullptr;
}

int user_state_get(int hid, int uid) {
    if (kept_here(hid)) {
        user_state* s = user_state_find(hid, uid);
        if (!s) return USER_STATE_UNKNOWN;
        if (s->state == USER_STATE_ERROR) s->state = USER_STATE_UNKNOWN;
        return s->state;
    }
    const uinfo* u = uinfo_find(hid, uid, 0);
    return u ? u->state : USER_STATE_UNKNOWN;
}

int user_state_get_online_ago(int hid, int uid) {
    int state = user_state_get(hid, uid);
    if (state == USER_STATE_UNKNOWN) return -1;
    if (state == USER_STATE_ONLINE) return 0;
    if (const uinfo* u = uinfo_find(hid, uid, 0)) {
        int at = uinfo_geti(u, field_last_online);
        if (at < 1) return -1;
        int64_t ago = time_now() - at;
        return ago < 0 ? 0 : static_cast<int>(ago);
    }
    const user_state* s = user_state_find(hid, uid);
    if (!s || !s->since) return -1;
    int64_t ago = time_now() - s->since;
    return ago < 0 ? 0 : static_cast<int>(ago);
}

const char* user_state_get_status_message(int hid, int uid, int shown) {
    if (uid < 1) return "";
    if (kept_here(hid)) {
        const user_state* s = user_state_find(hid, uid);
        if (!s || s->state == USER_STATE_ERROR) return "";
        return s->status_message;
    }
    const uinfo* u = uinfo_find(hid, uid, 0);
    if (!u) return "";
    return shown ? uinf_status_message(u, 0, 1) : uinfo_gets(u, field_status_message);
}

const char* user_state_string(int code) {
    if (code < 0 || code > USER_STATE_UNKNOWN) code = 0;
    return lang_get(state_names[code]);
}

int user_state_num_online() { return num_online; }

int user_state_num_idle() { return num_idle; }

void user_state_set3(int hid, int uid, int state, int online_ago, int set_message, const char* message) {
    const bool master = is_master();
    const bool own = hid == host_id();
    const int64_t now = time_now();
    char cut[5000], kept[5000];
    clean_message(message, cut, 0);
    clean_message(message, kept, record_message_limit());

    int old_state = USER_STATE_OFFLINE;
    bool message_changed = false;
    if (uinfo* held = uinfo_find(hid, uid, 0)) {
        // The master keeps its slaves' times as reported, saved or not.
        if (master && !own) uinfo_seti(held, field_last_online, static_cast<int>(now - online_ago));
        old_state = held->state;
        uinfo* copy = uinfo_dup(held);
        bool dirty = false;
        if (copy->state != state && (copy->state == USER_STATE_ONLINE || state == USER_STATE_ONLINE)) {
            dmsg("saving user time\n");
            uinfo_seti(copy, field_last_online, static_cast<int>(now - online_ago));
            dirty = true;
        }
        if (copy->state != state) {
            copy->state = state;
            dirty = true;
        }
        held->state = state; // a save keeps the held record's state, not the copy's
        if (set_message && strcmp(uinfo_gets(copy, field_status_message), kept)) {
            uinfo_sets(copy, field_status_message, kept);
            dirty = true;
            message_changed = true;
        }
        if (dirty && !uinfo_save(copy, 1)) emsg("Could not save the state of user %d:%d\n", hid, uid);
        uinfo_free(copy);
        if (own) {
            user_state_changed(old_state, state);
            if (old_state != state) {
                check_email_state_change(uid, old_state, state);
                icqm_user_set_state(uid, state);
                jabber_user_state_set(uid, state);
            }
        }
    }

    if (!master && !own) {
        user_state* s = find_or_create(hid, uid);
        if (s->state == state && (!set_message || !strcmp(s->status_message, cut))) return;
        if (set_message) {
            d_free(s->status_message);
            s->status_message = d_strdup(cut);
        }
        s->state = state;
        s->since = online_ago >= 0 ? now - online_ago : 0;
        user_state_tell(hid, uid, state, online_ago, s->status_message, s->status_message);
        return;
    }

    const uinfo* u = uinfo_find(hid, uid, 0);
    if (!u) return;
    if (old_state == state && !message_changed && !(master && !own)) return;
    std::string raw = uinf_status_message(u, 0, 0);
    std::string shown = uinf_status_message(u, 0, 1);
    user_state_tell(hid, uid, state, record_online_ago(u), raw.c_str(), shown.c_str());
}

void user_state_set2(int hid, int uid, int state, int online_ago) { user_state_set3(hid, uid, state, online_ago, 0, ""); }

void user_state_set(int hid, int uid, int state) { user_state_set2(hid, uid, state, 0); }

void user_state_get_and_tell(int hid, int uid) {
    int state = user_state_get(hid, uid);
    int ago = user_state_get_online_ago(hid, uid);
    std::string raw, shown;
    if (const uinfo* u = uinfo_find(hid, uid, 0)) {
        raw = uinf_status_message(u, 0, 0);
        shown = uinf_status_message(u, 0, 1);
    }
    user_state_tell(hid, uid, state, ago, raw.c_str(), shown.c_str());
}

void user_state_expire(int hid) {
    int max = get_max_host_uid(hid);
    for (int uid = 1; uid <= max; uid++) {
        uinfo* u = uinfo_find(hid, uid, 0);
        if (!u || u->state == USER_STATE_OFFLINE) continue;
        int ago = u->state == USER_STATE_ONLINE ? 1 : record_online_ago(u);
        std::string raw = uinf_status_message(u, 1, 0);
        std::string shown = uinf_status_message(u, 1, 1);
        u->state = USER_STATE_OFFLINE;
        user_state_tell(hid, uid, USER_STATE_OFFLINE, ago, raw.c_str(), shown.c_str());
    }
}

void user_state_expire_remote() {
    for (int b = 0; b < BUCKETS; b++) {
        for (user_state* s = user_htable[b]; s; s = s->next) {
            if (s->hid == host_id() || s->state == USER_STATE_UNKNOWN) continue;
            user_state_set3(s->hid, s->uid, USER_STATE_UNKNOWN, -1, 1, "");
        }
    }
}

void user_state_delete(int hid, int uid) {
    for (user_state** s = &user_htable[online_bucket(hid, uid, 2437)]; *s; s = &(*s)->next) {
        if ((*s)->hid != hid || (*s)->uid != uid) continue;
        user_state* gone = *s;
        *s = gone->next;
        d_free(gone->status_message);
        d_free(gone);
        return;
    }
}

void user_state_free() {
    for (auto& head : user_htable) {
        while (head) {
            user_state* next = head->next;
            d_free(head->status_message);
            d_free(head);
            head = next;
        }
    }
    num_online = num_idle = 0;
}

void user_state_add_interest(int hid, int uid) {
    if (hid == host_id() || !link->is_slave() || uid == ADDRESS_UID) return;
    user_state* s = find_or_create(hid, uid);
    if (s->state == USER_STATE_ERROR) s->state = USER_STATE_UNKNOWN;
    if (++s->interest == 1) link->tellusabout(hid, uid, 1);
}

void user_state_del_interest(int hid, int uid) {
    if (hid == host_id() || !link->is_slave() || uid == ADDRESS_UID) return;
    user_state* s = find_or_create(hid, uid);
    if (s->state == USER_STATE_ERROR) s->state = USER_STATE_UNKNOWN;
    if (s->interest == 0) {
        emsg("Error: Should not delete interest for user with ref=0\n");
        s->interest = 1;
    }
    if (--s->interest > 0) return;
    link->tellusabout(hid, uid, 0);
    user_state_delete(hid, uid);
}

int user_state_send(chan* c, int hid, int uid, int state, int online_ago, const char* message) {
    char escaped[5000], line[1000];
    lib_string_encode2(message ? message : "", escaped);
    nsprintf(line, 999, "%d %d %d %d %s\n", hid, uid, state, online_ago, escaped);
    return link->send_data(c, "user_states", line);
}

void user_state_send_all_with_hid(chan* c, int hid) {
    std::string all;
    int max = get_max_host_uid(hid);
    const int64_t now = time_now();
    for (int uid = 1; uid <= max; uid++) {
        const uinfo* u = uinfo_find(hid, uid, 0);
        if (!u || u->state == USER_STATE_OFFLINE) continue;
        int at = uinfo_geti(u, field_last_online);
        int ago = at ? static_cast<int>(now - at) : -1;
        char escaped[5000], line[1000];
        lib_string_encode2(uinf_status_message(u, 0, 0), escaped);
        nsprintf(line, 999, "%d %d %d %d %s\n", hid, uid, u->state, ago, escaped);
        all += line;
    }
    dmsg("user_state Sending {%s}\n", all.c_str());
    link->send_data(c, "user_states", all.c_str());
}

void user_state_request_updates(chan* c) {
    if (!c) return;
    for (const user_state* head : user_htable)
        for (const user_state* s = head; s; s = s->next)
            if (s->hid != host_id() && s->interest > 0) link->tellusabout(s->hid, s->uid, 1);
}

int user_states_receive(int sender_hid, int from_master, const char* data) {
    if (!data) return 0;
    const bool master = is_master();
    if (!master && !from_master) {
        imsg("user_states from host %d ignored: not our master\n", sender_hid);
        return 0;
    }
    int applied = 0;
    std::string line;
    for (const char* p = data; *p;) {
        size_t n = strcspn(p, "\r\n");
        line.assign(p, n);
        applied += apply_line(line.c_str(), master ? sender_hid : -1);
        p += n;
        while (*p == '\r' || *p == '\n') p++;
    }
    return applied;
}

int user_updates_receive(chan* c, int sender_hid, const char* data) {
    if (!data || !is_master()) return 0;
    const char* p = data;
    int hid, uid, flag, slave_hid;
    if (!next_number(p, &hid) || !next_number(p, &uid) || !next_number(p, &flag) || !next_number(p, &slave_hid))
        return 0;
    if (slave_hid != sender_hid) {
        imsg("user_updates from host %d for host %d ignored\n", sender_hid, slave_hid);
        return 0;
    }
    online_tellme(slave_hid, hid, uid, flag);
    if (flag)
        user_state_send(c, hid, uid, user_state_get(hid, uid), user_state_get_online_ago(hid, uid),
                        user_state_get_status_message(hid, uid, 0));
    return 1;
}
