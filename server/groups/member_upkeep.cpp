#include "member.h"

#include "dfile.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "lib.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char* sys_err() { return strerror(errno); }

struct upkeep_state {
    int done = 1; // nothing to do until the daily run arms it
    int gid = 1;  // next group id to look at
};
upkeep_state U;

// What one record becomes in the rewrite: kept as it is now in *m, or dropped.
using record_fn = bool (*)(member* m, void* ctx);

struct copy_result {
    int total = 0, kept = 0;
};

// Copies members.dat of gid into members.new through fn and puts the new file
// in place once every record is written and synced; rename only when changed
// says so (null: always). Any failure leaves members.dat as it was. 1, 0 when
// a file could not be opened (logged), -1 when the copy failed (the caller logs).
int rewrite_members(int gid, record_fn fn, void* ctx, int loud_write_fail, copy_result* res,
                    bool (*changed)(const copy_result*)) {
    member_cache_free(); // the cache must not hold the file open
    char path[5000], tmp[5000];
    ncpy(path, file_members(gid), sizeof path - 1);
    ncpy(tmp, file_members_new(gid), sizeof tmp - 1);
    FILE* in = member_open(path, "rb");
    if (!in) {
        dmsg("Cannot read (%s) %s\n", path, sys_err());
        return 0;
    }
    FILE* out = my_fopen(tmp, "wb");
    if (!out) {
        if (loud_write_fail) imsg("Cannot write (%s) %s\n", tmp, sys_err());
        else dmsg("Cannot write (%s) %s\n", tmp, sys_err());
        my_fclose(&in);
        return 0;
    }
    const int32_t word = MEMBER_SIZE;
    bool ok = my_fwrite(&word, 4, 1, out) == 1;
    unsigned char bf[MEMBER_SIZE];
    while (ok && fread(bf, MEMBER_SIZE, 1, in) == 1) {
        member m;
        member_unpack(bf, &m);
        res->total++;
        if (!fn(&m, ctx)) continue;
        member_pack(&m, bf);
        ok = my_fwrite(bf, MEMBER_SIZE, 1, out) == 1;
        if (ok) res->kept++;
    }
    ok = ok && !ferror(in) && my_fsync(out) == 0;
    my_fclose(&in);
    ok = my_fclose(&out) == 0 && ok;
    if (!ok) return -1;
    if (changed && !changed(res)) {
        dmsg("members not changed for gid=%d\n", gid);
        my_remove(tmp);
        return 1;
    }
    if (my_rename(tmp, path) != 0) {
        emsg("Cannot rename (%s) %s\n", tmp, sys_err());
        return 0;
    }
    return 1;
}

struct clean_ctx {
    int64_t cutoff;
    int min;
    int deleted, deleted_by_user;
};

bool keep_record(member* m, void* p) {
    auto* c = static_cast<clean_ctx*>(p);
    if (m->deleted) {
        c->deleted++;
        if (!m->added) c->deleted_by_user++;
        return false;
    }
    if (m->temp && m->read_top < c->min) {
        imsg("removing temp member(%d,%d)\n", m->read_top, c->min);
        return false;
    }
    if (m->temp && m->last_active < c->cutoff) {
        imsg("removing temp member - too old\n");
        return false;
    }
    return true;
}

bool some_dropped(const copy_result* r) { return r->kept < r->total; }

struct hid_ctx {
    int old_hid, new_hid;
};

bool move_hid(member* m, void* p) {
    auto* c = static_cast<hid_ctx*>(p);
    if (m->hid == c->old_hid) m->hid = c->new_hid;
    return true;
}

} // namespace

void member_remove_begin() {
    imsg("member_remove_begin\n");
    U.done = 0;
}

int member_remove_continue() {
    if (U.done) return 0;
    if (group_getrec_fast(host_id(), U.gid)) member_remove_deleted(U.gid);
    U.gid++;
    if (U.gid <= group_last_gid()) return 1;
    U.done = 1;
    U.gid = 1;
    return 1;
}

int member_remove_deleted(int gid) {
    clean_ctx c{time_now() - ini_get_time(INI_items_read_expire), -1, 0, 0};
    pmsg("member_remove_delete(%d)\n", gid);
    int min = 0, max = 0, tot = 0;
    if (group_getrange(host_id(), gid, &min, &max, &tot)) c.min = min;
    copy_result r;
    const int ok = rewrite_members(gid, keep_record, &c, 0, &r, some_dropped);
    if (ok < 0) emsg("member_remove_delete(%d) failed (%s)\n", gid, sys_err());
    else if (ok) pmsg("num_tot=%d num_ok=%d num_del=%d del_Bad=%d\n", r.total, r.kept, c.deleted, c.deleted_by_user);
    return ok > 0;
}

int member_change_hid(int gid, int old_hid, int new_hid) {
    imsg("member_change_hid(%d)\n", gid);
    hid_ctx c{old_hid, new_hid};
    copy_result r;
    const int ok = rewrite_members(gid, move_hid, &c, 1, &r, nullptr);
    if (ok < 0) imsg("member_change_hid(%d) failed\n", gid);
    return ok > 0;
}

int member_del_all(int gid) {
    member_cache_free();
    return my_remove(file_members(gid)) == 0;
}
