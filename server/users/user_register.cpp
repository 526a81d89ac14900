/*
 * Drives a resumable walk over the local users: user_register_all_begin arms it, and each
 * user_register_all_continue call handles one batch, passing users through user_register_test and
 * user_register to R.send. The position is kept in the shared R, so a pause or an absent link
 * loses no progress. The name, quota, welcome and file helpers further down do not touch R.
 */
#include "user_register.h"

#include "chan.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "common.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "slave.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_login.h"
#include "user_pgroups.h"
#include "user_rights.h"
#include "wild.h"

#include <cctype>
#include <cstring>

namespace {

struct register_state {
    int done = 1; // no pass running
    int uid = 1;  // where the running pass goes on from
    chan* (*get_chan)() = get_master_chan;
    void (*send)(const uinfo* u) = slave_send_user_details;
};
register_state R;

// Output the master link may hold before registration steps back.
constexpr int MASTER_BACKLOG = 5001;
constexpr int REGISTER_PER_STEP = 100;
constexpr int WILD_MAX = 9999;

int register_one(uinfo* u) { return user_register_test(u); }

} // namespace

void user_register_set_link(chan* (*get_chan)(), void (*send)(const uinfo* u)) {
    R.get_chan = get_chan ? get_chan : get_master_chan;
    R.send = send ? send : slave_send_user_details;
}

void user_register(const uinfo* u) {
    if (!u) return;
    dmsg("user register {%d:%d:%s}\n", uinfo_hid(u), uinfo_uid(u), uinfo_display(u));
    // Users of other hosts are logged but not sent.
    if (uinfo_hid(u) == host_id()) R.send(u);
}

int user_register_test(const uinfo* u) {
    if (uinfo_getf(u, f_master_ok)) return 0;
    user_register(u);
    return 1;
}

void user_register_all_begin() {
    if (mivra_is_stand_alone()) return;
    dmsg("user_register_all_begin()\n");
    // R.uid is left alone: it is 1 after a finished pass, and a begin during a running pass
    // carries on from the place reached.
    R.done = 0;
}

int user_register_all_continue() {
    if (R.done) return 0;
    chan* master = R.get_chan();
    // Without a link the pass stays open, so a later call tries again from the same uid.
    if (!master) return 0;
    dmsg("user_register_all_continue\n");
    // 5000 still lets a batch go, 5001 pauses. R is unchanged on a pause.
    if (chan_out_size(master) >= MASTER_BACKLOG) {
        dmsg("Pausing registering of users to give other master communication a chance\n");
        return 0;
    }
    int next = user_for_each_local(register_one, 1, R.uid, REGISTER_PER_STEP);
    // A nonzero result is the uid to resume from; 0 ends the pass and rewinds for the next one.
    if (next) {
        R.uid = next;
    } else {
        R.uid = 1;
        R.done = 1;
    }
    return 1;
}

int user_register_running() { return !R.done; }

int user_register_next_uid() { return R.uid; }

int user_isvalid(const char* name) {
    if (!name || strlen(name) < 2) return 0;
    // The cast matters: isalnum is undefined for negative char values, which bytes above 127 can
    // be.
    for (const char* p = name; *p; p++)
        if (!isalnum(static_cast<unsigned char>(*p))) return 0;
    return 1;
}

int user_field_isvalid(const char* text, const char* forbidden) {
    return text && strlen(text) >= 2 && !strpbrk(text, forbidden ? forbidden : "");
}

int64_t user_get_quota(int uid) {
    if (const uinfo* u = uinfo_find(host_id(), uid, 0)) {
        int64_t q = lib_bytes_parse(uinfo_gets(user_get_pgroup(u), field_quota));
        // An unknown user, or a group quota of 0 or less, falls through to the server setting.
        if (q > 0) return q;
    }
    return ini_get_bytes(INI_user_quota);
}

float user_quota_percent_used(int uid) {
    int64_t quota = user_get_quota(uid);
    if (quota <= 0) return -1.0f;
    int64_t used = user_get_quota_used(uid);
    if (used < 0) used = 0;
    // A quota of 2000 with 500 used gives 25.0; the result may exceed 100.
    return static_cast<float>(static_cast<double>(used) * 100.0 / static_cast<double>(quota));
}

int user_welcome(int uid) {
    char* text = nullptr;
    int64_t len = 0;
    if (!lib_file_read(file_tpl("welcome.htm"), &text, &len) || !text) return 0;
    int result = 0;
    // An empty template sends nothing and leaves the result 0, but its buffer is still freed
    // below.
    if (len > 0) result = umessage_add(host_id(), 1, user_display(host_id(), 1), uid, text);
    d_free(text);
    return result;
}

void user_showinfo(const loggedin* r) {
    if (r) uinfo_show(uinfo_find(r->hid, r->uid, 1));
}

int user_setmod(int, int, int, int) { return 1; }

int user_setmember(int, int, int, int) { return 1; }

int lib_wild_remove(const char* pattern) {
    dmsg("lib_wild_del(%s)\n", pattern);
    char** names = static_cast<char**>(d_malloc(WILD_MAX * sizeof(char*)));
    int n = wild_find(pattern, names, WILD_MAX, nullptr);
    for (int i = 0; i < n; i++) mem_remove(names[i]);
    wild_free(names, n);
    d_free(names);
    return 1;
}
