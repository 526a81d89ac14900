#include "expire.h"

#include "dfile.h"
#include "emsg.h"
#include "ftslib.h"
#include "group.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "timer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr int64_t MB = 1000000;
constexpr int64_t RECHECK_SECS = 1800; // quiet time after a check that ran every pass in vain
constexpr int MAX_KEEP_DAYS = 9999;

// A total of whole megabytes and the bytes above them (0..999999).
struct total {
    int64_t mb = 0, bytes = 0;
    void add(int64_t n) {
        bytes += n;
        // Floor division carries in either direction at once, whatever the size of n.
        int64_t carry = bytes / MB;
        bytes %= MB;
        if (bytes < 0) {
            bytes += MB;
            carry--;
        }
        mb += carry;
    }
    bool operator==(const total&) const = default;
};

// One storage kind: its total, its limit and the expiry walk over the groups.
struct store {
    total t, old;
    int limit = 0;                 // megabytes
    int64_t last_full_check = 0;   // when every pass ran without reaching the mark
    int files = 0;                 // 1 for attached files
    explicit store(int is_files) : files(is_files) {}
};

struct {
    store items{0}, files{1};
    bool done = false;        // diskuse.dat was read
    MFILE* fe = nullptr;      // the open list of deleted articles
    bool log_set = false;     // the daily run asked for the hand-over
    void (*walk_hook)(int files, int pct) = nullptr;
} ex;

const char* diskuse_path() { return file_root("diskuse.dat"); }
const char* fts_new_path() { return file_root("fts/expire.new"); }
const char* fts_del_path() { return file_root("fts/expire.del"); }

int fits(const store& s, int64_t n) {
    total t = s.t;
    t.add(n);
    return t.mb <= s.limit;
}

void walk(const store& s, int pct) {
    if (ex.walk_hook) ex.walk_hook(s.files, pct);
    else if (s.files) group_expire_files(pct);
    else group_expire_items(pct);
}

// The storage check of one kind: more expiry while its total is above 70% of its limit.
void check(store& s) {
    const int64_t mark = static_cast<int64_t>(s.limit) * 7 / 10;
    if (s.t.mb <= mark) return;
    const int64_t now = time_now();
    const char* f = s.files ? "f" : "";
    const char* F = s.files ? "F" : "";
    if (now - s.last_full_check < RECHECK_SECS) {
        imsg("Not %schecking since we checked not long ago", f);
        return;
    }
    imsg("%sExpire started, usage now %d MB of %d MB. Will expire down to %d MB", F, static_cast<int>(s.t.mb),
         s.limit, static_cast<int>(mark));
    for (int pct = 0; s.t.mb > mark;) {
        walk(s, pct);
        if (!ini_true(INI_expire_more_than_group_settings)) break;
        if (pct > 99) {
            s.last_full_check = now;
            break;
        }
        pct = std::min(pct + 33, 100);
    }
    imsg("Expire finished, usage now %d MB of %d MB", static_cast<int>(s.t.mb), s.limit);
    expire_flush_bytes();
}

void compare(const char* what, const total& was, const total& now, bool changed_is_error) {
    const int a = static_cast<int>(was.mb), b = static_cast<int>(was.bytes);
    const int c = static_cast<int>(now.mb), d = static_cast<int>(now.bytes);
    if (was == now) imsg("Total group %susage was %d MB %d bytes, and is still %d MB, %d bytes\n", what, a, b, c, d);
    else if (changed_is_error) emsg("Total group %susage was %d MB %d bytes, but now %d MB, %d bytes\n", what, a, b, c, d);
    else imsg("Total group %susage was %d MB %d bytes, but now %d MB, %d bytes\n", what, a, b, c, d);
}

int64_t line_value(MFILE* f) {
    char line[100];
    if (!f || !mem_fgets(line, sizeof line, f)) return 0;
    return atoll(line);
}

} // namespace

void expire_addbytes(int64_t n) { ex.items.t.add(n); }

void expire_faddbytes(int64_t n) {
    ex.files.t.add(n);
    imsg("addbytes, ftotal_mb read in %d", static_cast<int>(ex.files.t.mb));
}

int expire_can_add(int64_t n) { return fits(ex.items, n); }

int expire_fcan_add(int64_t n) { return fits(ex.files, n); }

void expire_clearbytes() {
    for (store* s : {&ex.items, &ex.files}) {
        s->old = s->t;
        s->t = total{};
    }
}

void expire_compare_old_values() {
    compare("", ex.items.old, ex.items.t, false);
    compare("file ", ex.files.old, ex.files.t, true);
}

void expire_showuse(printf_fn pr) {
    pr("Total group item storage %d mb %d bytes of %d mb (itemspace setting) maximum\n",
       static_cast<int>(ex.items.t.mb), static_cast<int>(ex.items.t.bytes), ex.items.limit);
    pr("Total group file storage %d mb %d bytes of %d mb (filespace setting) maximum\n",
       static_cast<int>(ex.files.t.mb), static_cast<int>(ex.files.t.bytes), ex.files.limit);
}

int expire_parse_space(const char* text) {
    if (!text) text = "";
    int64_t v = atoll(text);
    const char* p = text;
    while ((*p >= '0' && *p <= '9') || *p == ' ') p++;
    if (*p == 'g' || *p == 'G') v *= 1024;
    // A negative limit would expire every article each minute; treat it as unset.
    if (v <= 0) v = 100;
    v = std::min<int64_t>(v, INT_MAX);
    dmsg("Space=%d", static_cast<int>(v));
    return static_cast<int>(v);
}

void expire_ini_reloaded() {
    ex.items.limit = expire_parse_space(ini_get(INI_itemspace));
    ex.files.limit = expire_parse_space(ini_get(INI_filespace));
}

void expire_read_bytes() {
    ex.done = true;
    expire_ini_reloaded();
    MFILE* f = mem_fopen(diskuse_path(), "r");
    if (f) {
        // Lines are read in file order; a missing one counts 0. Carrying keeps
        // the bytes within 0..999999 even for a hand-edited file.
        for (store* s : {&ex.items, &ex.files}) {
            s->t = total{};
            s->t.mb = line_value(f);
            s->t.add(line_value(f));
        }
        mem_fclose(&f);
    }
    expire_showuse(imsg2);
}

int expire_flush_bytes() {
    if (!ex.done) expire_read_bytes();
    lib_file_new out(diskuse_path());
    MFILE* f = out.handle();
    bool ok = f != nullptr;
    for (const store* s : {&ex.items, &ex.files})
        ok = ok && mem_fprintf(f, "%d\n%d\n", static_cast<int>(s->t.mb), static_cast<int>(s->t.bytes)) > 0;
    // The totals stay in memory and the old file in place; the next flush tries again.
    if (!ok || !out.commit()) {
        dmsg("Could not write {%s}", diskuse_path());
        return 0;
    }
    return 1;
}

void expire_icheck() { check(ex.items); }

void expire_fcheck() { check(ex.files); }

void expire_check() {
    imsg("expire_check()");
    expire_icheck();
    expire_fcheck();
}

void expire_daily() {
    imsg("expire_daily()");
    walk(ex.items, 0);
    walk(ex.files, 0);
    expire_flush_bytes();
    expire_log_do();
}

int64_t expire_get_expire_time(int days, int pct) {
    const int64_t min_keep = ini_get_time(INI_min_expire);
    int64_t keep = static_cast<int64_t>(std::min(days, MAX_KEEP_DAYS)) * 86400;
    if (pct > 99) keep = min_keep;
    keep = keep / 100 * (100 - pct);
    if (keep < min_keep) keep = min_keep;
    dmsg("expiring items older than %1.2f days", static_cast<double>(keep) / 86400.0);
    dmsg("expiring items older than %d seconds", static_cast<int>(std::min<int64_t>(keep, INT_MAX)));
    const int64_t now = time_now();
    return keep >= now ? 1 : now - keep;
}

void expire_log(int gid, int num) {
    if (!ini_true(INI_fts_enabled)) return;
    if (!ex.fe) ex.fe = mem_fopen(fts_new_path(), "a");
    if (!ex.fe) {
        emsg("Can't append to {%s} ", fts_new_path());
        return;
    }
    mem_fprintf(ex.fe, "%d %d\n", gid, num);
}

void expire_log_close() {
    if (ex.fe) mem_fclose(&ex.fe);
}

void expire_log_and_close(int gid, int num) {
    expire_log(gid, num);
    expire_log_close();
}

void expire_log_do() {
    ex.log_set = true;
    expire_log_check();
}

void expire_log_check() {
    expire_log_close();
    if (!ini_true(INI_fts_enabled) || !ex.log_set || lib_file_size(fts_new_path()) <= 0) return;
    // The writer removes expire.del when it has taken it; until then the list keeps growing here.
    if (safe_rename(fts_new_path(), fts_del_path()) != 0) {
        imsg("%s has not been processed by fts yet", fts_del_path());
        return;
    }
    ex.log_set = false;
}

expire_totals expire_get_totals() {
    return {ex.items.t.mb, ex.items.t.bytes, ex.files.t.mb, ex.files.t.bytes, ex.items.limit, ex.files.limit};
}

void expire_set_walk_hook(void (*fn)(int files, int pct)) { ex.walk_hook = fn; }
