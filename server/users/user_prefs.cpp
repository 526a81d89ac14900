// The loaded preference set, info.dat, the cache of recently used users and
// the server's defaults.
#include "user_prefs.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "icqm.h"
#include "jabber.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "safe.h"
#include "user.h"
#include "user_rights.h"
#include "xlate.h"
#include "zmalloc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr int POOL_CHUNK = 10000;
constexpr int POOL_LIMIT = 50000;
// Begins every password that info.dat holds scrambled; a value without it was written by hand.
constexpr const char* SCRAMBLED_MARK = "~x~";

// The values that users' sets start from (the defaults as they stood when
// it was made), shared by the cache entries made from it.
struct pref_base {
    int refs; // entries on it, and one while it is the base new entries take
    qmalloc_pool* pool;
    const char* v[MAX_PREFS];
};

// One value of an entry that is not its base's.
struct pref_diff {
    int n;
    const char* v;
};

// A cached user: the base and, in the same block behind the record, the
// values that differ from it and their texts. Most users keep the defaults,
// so an online user costs tens of bytes here, not a copy of every value.
struct pref_entry {
    int uid;
    int count; // pref_diff records behind this one
    pref_base* base;
    pref_entry* prev;
    pref_entry* next;
    pref_diff* diffs() { return reinterpret_cast<pref_diff*>(this + 1); }
};

struct prefs_state {
    const char* cur[MAX_PREFS] = {};
    char* defs[MAX_PREFS] = {}; // current defaults, owned
    qmalloc_pool* pool = nullptr;
    int cur_uid = 0;
    int num_prefs = 0;
    // cur points at the cached entry of cur_uid's values; changed: set since
    // they were loaded or cached, so they go to the cache when another user's load.
    bool from_entry = false;
    bool changed = false;
    bool done_defaults = false;
    pref_entry* head = nullptr;
    pref_entry* tail = nullptr;
    int cache_size = 0;
    pref_base* base = nullptr; // the one new entries take; null until one is needed
    std::unordered_map<int, pref_entry*> index;
};
prefs_state P;

int rows() { return P.num_prefs ? P.num_prefs : user_prefs_count(); }

qmalloc_pool* set_pool() {
    if (!P.pool) P.pool = qmalloc_new(POOL_CHUNK);
    return P.pool;
}

const char* value_of(int n) { return n >= 0 && n < MAX_PREFS && P.cur[n] ? P.cur[n] : ""; }

const char* default_of(int n) {
    if (n < 0 || n >= rows()) return "";
    return P.defs[n] ? P.defs[n] : user_prefs[n].def;
}

void store(int n, const char* text) {
    P.cur[n] = qstrdup(set_pool(), text ? text : "");
    P.changed = true;
}

// The loaded values become copies of their own, before the entry they point at goes.
void detach() {
    if (!P.from_entry) return;
    P.from_entry = false;
    const bool was = P.changed;
    for (int n = 0; n < MAX_PREFS; n++)
        if (P.cur[n]) store(n, P.cur[n]);
    P.changed = was;
}

// ---- Passwords inside values ----

enum secret_kind { NOT_SECRET, WHOLE, JABBER, MAIL_CHECK };

secret_kind kind_of(int n) {
    const char* name = user_pref_name(n);
    if (!strcmp(name, "icq_password")) return WHOLE;
    if (!strcmp(name, "jabber_gateways")) return JABBER;
    if (!strncmp(name, "check_email_", 12)) return MAIL_CHECK;
    return NOT_SECRET;
}

// Fields each ended by '|'; a last piece without its '|' is kept apart.
struct bar_fields {
    std::vector<std::string> f;
    std::string rest;
};

bar_fields split_bars(const char* text) {
    bar_fields out;
    const char* p = text;
    while (const char* bar = strchr(p, '|')) {
        out.f.emplace_back(p, bar);
        p = bar + 1;
    }
    out.rest = p;
    return out;
}

std::string join_bars(const bar_fields& b) {
    std::string s;
    for (const std::string& f : b.f) s += f + "|";
    return s + b.rest;
}

// Positions of the password fields of a value.
std::vector<size_t> secret_fields(secret_kind k, const bar_fields& b) {
    std::vector<size_t> at;
    if (k == MAIL_CHECK) {
        if (b.f.size() >= 10) at.push_back(9);
    } else if (k == JABBER && !b.f.empty()) {
        const int per = atoi(b.f[0].c_str());
        if (per >= 5)
            for (size_t e = 1; e + 4 < b.f.size(); e += static_cast<size_t>(per)) at.push_back(e + 4);
    }
    return at;
}

// The value with every password field passed through fn.
template <class Fn> std::string map_secrets(int n, const char* value, Fn fn) {
    const secret_kind k = kind_of(n);
    if (!value) value = "";
    if (k == NOT_SECRET) return value;
    if (k == WHOLE) return fn(std::string(value), static_cast<size_t>(0));
    bar_fields b = split_bars(value);
    for (size_t i : secret_fields(k, b)) b.f[i] = fn(b.f[i], i);
    return join_bars(b);
}

std::string scramble(int n, const std::string& clear) {
    if (clear.empty()) return clear;
    std::vector<char> bf(clear.begin(), clear.end());
    bf.push_back(0);
    xlate_encrypt_password(user_pref_name(n), bf.data(), 0);
    return std::string(SCRAMBLED_MARK) + bf.data();
}

std::string unscramble(int n, const std::string& stored) {
    const size_t mark = strlen(SCRAMBLED_MARK);
    if (stored.compare(0, mark, SCRAMBLED_MARK) != 0) return stored;
    std::vector<char> bf(stored.begin() + static_cast<long>(mark), stored.end());
    bf.push_back(0);
    xlate_decrypt_password(user_pref_name(n), bf.data(), 0);
    return bf.data();
}

// A jabber entry is the same account when suffix and account name match.
std::string jabber_old_password(const bar_fields& now, size_t pass_at, const char* old) {
    const bar_fields was = split_bars(old);
    const std::vector<size_t> olds = secret_fields(JABBER, was);
    for (size_t o : olds)
        if (was.f[o - 2] == now.f[pass_at - 2] && was.f[o - 1] == now.f[pass_at - 1]) return was.f[o];
    return "";
}

// A new value whose placeholders stand for the passwords already stored.
std::string keep_secrets(int n, const char* value, const char* old) {
    const secret_kind k = kind_of(n);
    if (k == NOT_SECRET) return value;
    if (k == WHOLE) return strcmp(value, USER_PREF_SECRET_SHOWN) ? value : old;
    bar_fields b = split_bars(value);
    const bar_fields was = split_bars(old);
    const std::vector<size_t> olds = secret_fields(k, was);
    for (size_t i : secret_fields(k, b)) {
        if (b.f[i] != USER_PREF_SECRET_SHOWN) continue;
        if (k == JABBER) b.f[i] = jabber_old_password(b, i, old);
        else b.f[i] = olds.empty() ? "" : was.f[olds[0]];
    }
    return join_bars(b);
}

// ---- The cache ----

void entry_unlink(pref_entry* e) {
    if (e->prev) e->prev->next = e->next;
    else P.head = e->next;
    if (e->next) e->next->prev = e->prev;
    else P.tail = e->prev;
    e->prev = e->next = nullptr;
}

void entry_push_front(pref_entry* e) {
    e->next = P.head;
    e->prev = nullptr;
    if (P.head) P.head->prev = e;
    P.head = e;
    if (!P.tail) P.tail = e;
}

void base_release(pref_base* b) {
    if (!b || --b->refs > 0) return;
    qfreeall(b->pool);
    d_free(b);
}

// New entries start from the defaults as they stand from now on; entries
// already made keep the base they were made from.
void base_drop() {
    base_release(P.base);
    P.base = nullptr;
}

pref_base* base_now() {
    if (P.base) return P.base;
    int size = 0;
    for (int n = 0; n < rows(); n++) size += static_cast<int>(strlen(default_of(n))) + 1;
    auto* b = static_cast<pref_base*>(d_malloc(sizeof(pref_base)));
    if (!b) return nullptr;
    b->refs = 1;
    b->pool = qmalloc_new(size > 0 ? size : 1);
    for (int n = 0; n < MAX_PREFS; n++) b->v[n] = n < rows() ? qstrdup(b->pool, default_of(n)) : nullptr;
    P.base = b;
    return b;
}

void entry_free(pref_entry* e) {
    if (P.cur_uid == e->uid) detach();
    entry_unlink(e);
    P.index.erase(e->uid);
    base_release(e->base);
    d_free(e);
    P.cache_size--;
}

pref_entry* entry_find(int uid) {
    auto it = P.index.find(uid);
    return it == P.index.end() ? nullptr : it->second;
}

// The loaded values as an entry on base b (which it holds a reference of);
// null when no memory. The values may point into the entry being replaced.
pref_entry* entry_make(int uid, pref_base* b) {
    int count = 0, text = 0;
    for (int n = 0; n < rows(); n++) {
        if (strcmp(value_of(n), b->v[n]) == 0) continue;
        count++;
        text += static_cast<int>(strlen(value_of(n))) + 1;
    }
    const size_t head = sizeof(pref_entry) + sizeof(pref_diff) * static_cast<size_t>(count);
    auto* e = static_cast<pref_entry*>(d_malloc_nozero(static_cast<int64_t>(head) + text));
    if (!e) return nullptr;
    e->uid = uid;
    e->count = count;
    e->base = b;
    e->prev = e->next = nullptr;
    b->refs++;
    char* at = reinterpret_cast<char*>(e) + head;
    pref_diff* d = e->diffs();
    for (int n = 0; n < rows(); n++) {
        const char* v = value_of(n);
        if (strcmp(v, b->v[n]) == 0) continue;
        const size_t len = strlen(v) + 1;
        memcpy(at, v, len);
        *d++ = {n, at};
        at += len;
    }
    return e;
}

// Points the loaded set at the entry's values.
void entry_load(pref_entry* e) {
    for (int n = 0; n < MAX_PREFS; n++) P.cur[n] = n < rows() ? e->base->v[n] : nullptr;
    for (int i = 0; i < e->count; i++) P.cur[e->diffs()[i].n] = e->diffs()[i].v;
    P.cur_uid = e->uid;
    P.from_entry = true;
    P.changed = false;
}

bool real_user(int uid) { return uid != 0 && uid != USER_PREFS_DEFAULTS_UID; }

// Keeps a real user's loaded values (changes not yet saved among them) before the set is emptied.
void park_loaded() {
    if (real_user(P.cur_uid) && (P.changed || !entry_find(P.cur_uid))) pref_cache_set(P.cur_uid);
}

// ---- info.dat ----

void info_path(int uid, char* bf) { file_user_dir_file(uid, "info.dat", bf); }

void write_pref_names() {
    std::string out;
    for (int n = 0; n < rows(); n++) {
        out += std::to_string(n) + " " + user_prefs[n].name + " ";
        out += lib_string_encode(user_pref_shown(n, value_of(n)));
        out += std::string(" ") + user_prefs[n].help + "\r\n";
    }
    if (!lib_file_write(file_work("pref_names.txt"), out.data(), static_cast<int64_t>(out.size())))
        wmsg("Could not write %s\n", file_shown(file_work("pref_names.txt")));
}

// One line of info.dat, cut at its line end.
void read_line(char* line) {
    line[strcspn(line, "\r")] = 0;
    const size_t word = strcspn(line, " \t");
    char* rest = line + word + (line[word] ? 1 : 0);
    if (line[0] >= '0' && line[0] <= '9') {
        const int n = atoi(line);
        if (n < 0 || n >= rows()) return;
        lib_string_decode(rest);
        const std::string v = map_secrets(n, rest, [n](const std::string& f, size_t) { return unscramble(n, f); });
        if (user_prefs[n].type == PREF_ONOFF) store(n, v[0] == 't' || v[0] == '1' ? "true" : "false");
        else store(n, v.c_str());
        return;
    }
    line[word] = 0;
    const int n = user_pref_name_index(line);
    if (n < 0) return;
    lib_string_decode(rest);
    store(n, map_secrets(n, rest, [n](const std::string& f, size_t) { return unscramble(n, f); }).c_str());
}

void user_prefs_get2(int uid) {
    user_prefs_defaults(uid == USER_PREFS_DEFAULTS_UID, 0);
    char path[5000];
    info_path(uid, path);
    char* data = nullptr;
    int64_t len = 0;
    // Lines are read whole: a mail-check value runs to 42,600 characters.
    if (lib_file_read(path, &data, &len) && data) {
        char* p = data;
        while (p < data + len) {
            char* nl = static_cast<char*>(memchr(p, '\n', static_cast<size_t>(data + len - p)));
            if (nl) *nl = 0;
            read_line(p);
            if (!nl) break;
            p = nl + 1;
        }
        d_free(data);
    }
    const int fwd = user_pref_name_index("forward_to_email_address");
    if (uid > 0 && fwd >= 0 && !value_of(fwd)[0])
        if (const uinfo* u = uinfo_find(host_id(), uid, 0)) store(fwd, uinfo_email(u));
    P.cur_uid = uid;
    if (uid == USER_PREFS_DEFAULTS_UID) write_pref_names();
}

} // namespace

// ---- The loaded set ----

void user_prefs_get(int uid) {
    user_prefs_mem_check();
    if (P.cur_uid == uid && uid != 0) return;
    park_loaded();
    user_prefs_free();
    if (real_user(uid) && pref_cache_fetch(uid)) return;
    user_prefs_get2(uid);
}

int user_prefs_loaded_uid() { return P.cur_uid; }

int user_prefs_save(int uid) {
    char path[5000];
    info_path(uid, path);
    if (uid == USER_PREFS_DEFAULTS_UID) lib_mkdir(path);
    std::string out;
    for (int n = 0; n < rows(); n++) {
        const char* v = value_of(n);
        out += std::to_string(n) + " ";
        if (user_prefs[n].type == PREF_ONOFF) {
            out += user_pref_is_true(v) ? "1" : "0";
        } else {
            out += lib_string_encode(
                map_secrets(n, v, [n](const std::string& f, size_t) { return scramble(n, f); }).c_str());
        }
        out += "\n";
    }
    const int ok = lib_file_write(path, out.data(), static_cast<int64_t>(out.size()));
    dmsg("writing to %s = %d\n", file_shown(path), ok);
    // New users take the defaults only once they are stored; a failed save
    // reads the set kept in the file again.
    if (uid == USER_PREFS_DEFAULTS_UID && ok) {
        for (int n = 0; n < rows(); n++) {
            char* stored = d_strdup(value_of(n)); // the value may be the old default itself
            if (P.defs[n]) d_free(P.defs[n]);
            P.defs[n] = stored;
        }
        base_drop();
    } else if (uid == USER_PREFS_DEFAULTS_UID && P.cur_uid == uid) {
        user_prefs_get2(uid);
    }
    if (!ok && real_user(uid)) {
        // What was not stored is not shown either: the set is read again from the file kept.
        const bool loaded = P.cur_uid == uid;
        user_pref_cache_clear_one(uid);
        if (loaded) user_prefs_get2(uid);
    }
    // The gateways act on the new values only once they are stored.
    if (ok && uid != USER_PREFS_DEFAULTS_UID && uid != -2) {
        icqm_user_prefs_changed(uid);
        jabber_user_prefs_changed(uid);
    }
    return ok;
}

void user_prefs_free() {
    for (const char*& v : P.cur) v = nullptr;
    P.from_entry = P.changed = false;
    if (P.pool) qfree_old_data(P.pool);
    P.cur_uid = 0;
}

void user_prefs_free_full() {
    user_prefs_free();
    if (P.pool) qfreeall(P.pool);
    P.pool = nullptr;
}

void user_prefs_mem_check() {
    if (!P.pool || P.pool->total_size <= POOL_LIMIT) return;
    tmsg("user_prefs_used over mem\n");
    park_loaded();
    for (const char*& v : P.cur) v = nullptr;
    P.from_entry = P.changed = false;
    P.cur_uid = 0;
    qfreedata(P.pool);
}

void user_prefs_defaults(int from_builtin, int keep_ugroups) {
    for (int n = 0; n < rows(); n++) {
        if (keep_ugroups && n == 2) continue;
        store(n, from_builtin ? user_prefs[n].def : default_of(n));
    }
}

void user_prefs_restore_defaults() { user_prefs_defaults(0, 1); }

int user_pref_set_num(int n, const char* value) {
    if (n < 0 || n >= rows()) return 0;
    std::string v = keep_secrets(n, value ? value : "", value_of(n));
    const size_t cap = static_cast<size_t>(user_pref_cap(n));
    if (v.size() > cap) v.resize(cap);
    if (v == value_of(n)) return 0;
    store(n, v.c_str());
    return 1;
}

int user_pref_set(const char* name, const char* value) {
    const int n = user_pref_name_index(name);
    return n < 0 ? 0 : user_pref_set_num(n, value);
}

const char* user_pref_get_num(int n) { return n < 0 || n >= rows() ? "" : value_of(n); }

const char* user_pref_get(const char* name) { return user_pref_get_num(user_pref_name_index(name)); }

int user_pref_true(const char* name) { return user_pref_is_true(user_pref_get(name)); }

const char* user_pref_shown(int n, const char* value) {
    if (kind_of(n) == NOT_SECRET) return value ? value : "";
    static std::string shown;
    shown = map_secrets(n, value,
                        [](const std::string& f, size_t) { return f.empty() ? f : std::string(USER_PREF_SECRET_SHOWN); });
    return shown.c_str();
}

// ---- By user ----

const char* user_value_get(int uid, const char* name) {
    user_prefs_get(uid);
    return user_pref_get(name);
}

int user_value_true(int uid, const char* name) {
    user_prefs_get(uid);
    return user_pref_true(name);
}

int user_value_set(int uid, const char* name, const char* value) {
    user_prefs_get(uid);
    user_pref_set(name, value);
    return user_prefs_save(uid);
}

const char* user_value_get_default(const char* name) {
    const int n = user_pref_name_index(name);
    return n < 0 ? "" : default_of(n);
}

// ---- Start-up, reload and the cache ----

void user_prefs_init_defaults() {
    std::string txt = "Preferences for each user are stored in the file info.dat in their user directory\n"
                      "For example users/u0/1/info.dat\n\n"
                      "To assign default preferences, go to the server setup->default preferences page after\n"
                      "logging in as an administrator, or alternatively edit users/u0/-4/info.dat\n\n"
                      "Preference numbers and meanings follow:\n\n";
    user_prefs_free_defaults();
    P.done_defaults = true;
    park_loaded();
    user_prefs_free_full();
    set_pool();
    user_prefs_get(USER_PREFS_DEFAULTS_UID);
    for (int n = 0; n < rows(); n++) {
        txt += std::to_string(n) + "=" + user_prefs[n].name + "\n";
        txt += std::string("Description: ") + user_prefs[n].help + "\n";
        txt += std::string("Default: [") + user_pref_shown(n, value_of(n)) + "]\n\n";
        P.defs[n] = d_strdup(value_of(n));
    }
    base_drop();
    if (!lib_file_write(file_root("prefs.txt"), txt.data(), static_cast<int64_t>(txt.size())))
        wmsg("Could not write %s\n", file_shown(file_root("prefs.txt")));
}

void user_prefs_free_defaults() {
    for (char*& d : P.defs) {
        if (d) d_free(d);
        d = nullptr;
    }
    P.done_defaults = false;
    base_drop();
}

void user_pref_cache_clear() {
    P.num_prefs = user_prefs_count();
    while (P.head) entry_free(P.head);
    base_drop();
    if (P.num_prefs > MAX_PREFS - 1) {
        emsg("Increase MAX_PREFS to %d\n", P.num_prefs + 1);
        sleep(10);
        exit(-1);
    }
}

void user_pref_cache_clear_one(int uid) {
    if (P.cur_uid == uid) user_prefs_free();
    if (pref_entry* e = entry_find(uid)) entry_free(e);
}

// A load from the cache copies nothing: the set points at the entry's values.
int pref_cache_fetch(int uid) {
    pref_entry* e = entry_find(uid);
    if (!e) return 0;
    entry_unlink(e);
    entry_push_front(e);
    entry_load(e);
    return 1;
}

void pref_cache_set(int uid) {
    pref_base* b = base_now();
    if (!b) return;
    pref_entry* old = entry_find(uid);
    if (!old) {
        // Every logged-in user's values stay, and as many besides.
        const int most = USER_PREF_CACHE_MAX + users_num_logged_in();
        if (P.cache_size >= most && P.tail && P.tail->uid != P.cur_uid) entry_free(P.tail);
    }
    pref_entry* e = entry_make(uid, b);
    if (!e) return;
    if (old) {
        // The loaded set may point into it: it goes once the set points at the new one.
        entry_unlink(old);
    } else {
        P.cache_size++;
    }
    P.index[uid] = e;
    entry_push_front(e);
    if (uid == P.cur_uid) entry_load(e);
    if (old) {
        base_release(old->base);
        d_free(old);
    }
}

int pref_cache_size() { return P.cache_size; }

// The user module's settings and shutdown hooks.
void user_ini_loaded() { user_prefs_init_defaults(); }

void user_free_all() { user_prefs_free_defaults(); }
