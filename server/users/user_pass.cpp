// Login and password checks and the failed-login lockout.
#include "user_pass.h"

#include "chan.h"
#include "cmd.h"
#include "cmd_login.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "pass_pool.h"
#include "popauth.h"
#include "safe.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_guest.h"
#include "user_remember.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int NAME_ROOM = 4999;

// The short callback of a parked check or look-up, by channel; a check's gets
// "Password OK", never the answer, which may be the password.
struct short_wait {
    int chan_id;
    int check;
    chan_wait_cb cb;
    short_wait* next;
};

// Index 0 is the newest key; the oldest falls off the end.
struct {
    char* list[PASS_FAIL_MAX];
    int64_t time[PASS_FAIL_MAX];
    int nfails[PASS_FAIL_MAX];
    int login_refusing; // a login's check is being taken back: its continuation stays quiet
    short_wait* shorts;
} P = {};

// Also forgets the records of channels that went away while parked.
chan_wait_cb short_take(int chan_id, int* check) {
    for (short_wait** p = &P.shorts; *p;) {
        short_wait* w = *p;
        if (w->chan_id == chan_id || !chan_find(w->chan_id)) {
            chan_wait_cb cb = w->chan_id == chan_id ? w->cb : nullptr;
            if (cb) *check = w->check;
            *p = w->next;
            d_free(w);
            if (cb) return cb;
        } else {
            p = &w->next;
        }
    }
    return nullptr;
}

void short_keep(int chan_id, int check, chan_wait_cb cb) {
    int unused = 0;
    short_take(chan_id, &unused);
    auto* w = static_cast<short_wait*>(d_malloc(sizeof(short_wait)));
    *w = short_wait{chan_id, check, cb, P.shorts};
    P.shorts = w;
}

void short_resume(chan* c, int ok, const char* text) {
    int check = 0;
    chan_wait_cb cb = short_take(c->id, &check);
    if (cb) cb(c, ok, ok && check ? lang_get("Password OK") : text);
}

// The address and name as the table keeps them: long ones as the SHA-256 of the text,
// so a long name cannot go uncounted.
void make_key(const char* address, const char* name, char* key, size_t size) {
    const size_t alen = strlen(address), nlen = strlen(name);
    if (alen + nlen <= static_cast<size_t>(PASS_FAIL_KEY_MAX)) {
        nsprintf(key, static_cast<int>(size) - 1, "%s %s", address, name);
        return;
    }
    std::string text = std::string(address) + " " + name;
    char hex[65];
    encrypt_lib_sha256_hex(text.data(), text.size(), hex);
    ncpy(key, hex, static_cast<int>(size) - 1);
}

int key_find(const char* key) {
    for (int i = 0; i < PASS_FAIL_MAX && P.list[i]; i++)
        if (!strcmp(P.list[i], key)) return i;
    return -1;
}

const char* chan_address(chan* c) { return c && c->socket != CHAN_NO_SOCKET ? chan_remote_ip(c) : ""; }

// The outside authority counts under the name in its own form; the table keeps the local one.
void count_outside_refusal(const char* address, const char* name) {
    char local[5000];
    ext_auth_translate_name(name ? name : "", local, 0);
    strlwr(local);
    pass_fail_add(address ? address : "", local);
}

// A blank, CR or LF would split or end the POP3 or process line.
const char* bad_characters(const char* name, const char* password) {
    if (strpbrk(name, " \r\n")) return lang_get("User name contains invalid characters");
    if (strpbrk(password, " \r\n")) return lang_get("Password contains invalid characters");
    return nullptr;
}

// The check's callback runs only for the answer; a refused queue answers
// in the caller instead.
void wait_taken_back(chan*, int, const char*) {}

int login_resume(int ok, int tag, int send, const char* name, const char* text) {
    if (P.login_refusing) return 0;
    return cmd_login_finish(ok, tag, send, name, text);
}

// Ends the parking n of c at once; a continuation of it sees ok 0 and text.
void unpark(chan* c, int n, const char* text) {
    c->wait_finish_cb = wait_taken_back;
    wait_command_results(c->id, n, 0, 0, text);
}

struct check {
    char name[5000]; // lower case
    const char* address;
    uinfo* user;
};

void check_begin(check* k, const char* name, chan* c) {
    ncpy(k->name, name, NAME_ROOM);
    strlwr(k->name);
    k->address = chan_address(c);
    k->user = uinfo_find_name(host_id(), k->name, 0);
}

// The stored hash decides; a wrong password counts against the stored name.
int local_matches(const check& k, const char* password) {
    if (uinfo_password_matches(k.user, password)) return 1;
    pass_fail_add(k.address, uinfo_gets(k.user, field_user));
    return 0;
}

int pop_cache_used(const check& k) {
    return auth_is_pop() && ini_true(INI_pass_disk_cache) && k.user && *user_get_pass(k.user);
}

int cached_pop_matches(const check& k, const char* password) {
    if (!pop_cache_used(k) || !uinfo_password_matches(k.user, password)) return 0;
    imsg("Using cached pop password\n");
    return 1;
}

int answer_now(chan* c, const char* name, int ok, const char* text, wait_result_fn full, chan_wait_cb short_cb) {
    if (full) full(ok, 0, 0, name, text);
    else if (short_cb) short_cb(c, ok, text);
    return 0;
}

// Parks c for an answer that comes in a later turn; returns the wait number.
int park(chan* c, const char* name, int check, int tag, wait_result_fn full, chan_wait_cb short_cb) {
    int n = full ? cmd_wait_park_result(c, WAIT_AUTH, tag, d_strdup(name), full, 0)
                 : cmd_wait_park(c, WAIT_AUTH, d_strdup(name), short_resume, 0);
    if (!full) short_keep(c->id, check, short_cb);
    return n;
}

// Parks c for an outside answer and hands the request over; 1 parked, else answered at once.
int park_and_queue(chan* c, const char* name, const char* password, const char* address, int lookup,
                   wait_result_fn full, chan_wait_cb short_cb, const char* refusal) {
    int n = park(c, name, !lookup, 0, full, short_cb);
    int queued = lookup ? auth_ex_lookup(name, c->id, n) : auth_check_que(name, password, c->id, address, n);
    if (!queued) {
        unpark(c, n, refusal);
        return 0;
    }
    imsg("auth login on chan %d\n", c->id);
    return 1;
}

// A check of the stored hash by the hashing threads, while its request waits parked.
struct hash_wait {
    int chan_id, wait_no;
    int login;        // user_login's: the answer finishes the login
    int check_banned;
    int pop;          // a check of the cached POP3 password: no match asks the POP3 server
    char* typed_name; // the name as typed, which the POP3 server is asked with
    char* lower;      // the name as looked up
    char* stored;     // the stored user name, which a refusal counts against
    char* address;
    char* password;   // a full callback's success text, or the POP3 server's question; wiped
    int full;         // answered through a full callback
};

void hash_wait_free(hash_wait* w) {
    d_free(w->typed_name);
    d_free(w->lower);
    d_free(w->stored);
    d_free(w->address);
    if (w->password) {
        explicit_bzero(w->password, strlen(w->password));
        d_free(w->password);
    }
    d_free(w);
}

int hash_wanted(void* ctx) {
    const auto* w = static_cast<hash_wait*>(ctx);
    return cmd_wait_number(chan_find(w->chan_id)) == w->wait_no;
}

// Logins whose cached POP3 password did not match and went to the POP3
// server, by channel: their answer is an outside one, whose password is kept.
std::vector<int> pop_asked;

void pop_ask(chan* c, hash_wait* w) {
    if (!auth_check_que(w->typed_name, w->password, c->id, w->address, w->wait_no)) {
        wait_command_results(c->id, w->wait_no, 0, 1, lang_get("Too many pending authentications"));
        return;
    }
    imsg("auth login on chan %d\n", c->id);
    if (w->login) pop_asked.push_back(c->id);
}

int pop_login_resume(int ok, int tag, int send, const char* name, const char* text) {
    chan* c = cmd_cur_chan();
    for (size_t i = 0; i < pop_asked.size();) {
        if (c && pop_asked[i] == c->id) {
            tag = 0;
            pop_asked.erase(pop_asked.begin() + static_cast<long>(i));
        } else if (!chan_find(pop_asked[i])) {
            pop_asked.erase(pop_asked.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    return login_resume(ok, tag, send, name, text);
}

// The answer as the check on the loop gave it: a wrong password counts even
// when its request is gone; a right one still meets a ban or lockout that
// came while it was hashed.
void hash_done(void* ctx, int match) {
    auto* w = static_cast<hash_wait*>(ctx);
    if (match < 0) {
        hash_wait_free(w);
        return;
    }
    chan* c = chan_find(w->chan_id);
    if (w->pop && !match) {
        // Not the cached password: the POP3 server decides, the request still parked.
        if (c && cmd_wait_number(c) == w->wait_no) pop_ask(c, w);
        hash_wait_free(w);
        return;
    }
    if (w->pop) imsg("Using cached pop password\n");
    const uinfo* u = uinfo_find_name(host_id(), w->lower, 0);
    const char* locked = match && c && u ? user_can_try_login(c, u, w->check_banned) : nullptr;
    int ok = match && u && !locked;
    const char* text = "";
    if (!match) pass_fail_add(w->address, w->stored);
    if (locked) text = locked;
    else if (!ok && !w->login) text = lang_get("Invalid user or password");
    else if (ok && !w->login) text = w->full ? w->password : lang_get("Password OK");
    wait_command_results(w->chan_id, w->wait_no, ok, 1, text);
    hash_wait_free(w);
}

// Hands the hash of a local check to the hashing threads, parking c; 1 when
// parked, 0 when the check is to be made here (no pool, no channel, no hash).
// pop: the stored hash is the cached POP3 password, and no match asks the POP3 server.
// A hash that no typed password is expected to match: a name without an
// account is checked against it, so its refusal takes a wrong password's
// time. Made once, of random bytes; null when none could be made. Kept
// outside the tracked blocks for the whole run, so that the leak check of a
// clean stop does not count it.
const char* unknown_name_hash() {
    static std::string made;
    static bool tried = false;
    if (!tried) {
        tried = true;
        char typed[200];
        if (user_random_token(typed, sizeof typed)) {
            if (char* hash = uinfo_password_hash(typed)) {
                made = hash;
                d_free(hash);
            }
        }
        explicit_bzero(typed, sizeof typed);
    }
    return made.empty() ? nullptr : made.c_str();
}

int queue_hash(chan* c, const check& k, const char* stored, const char* name, const char* password, int login,
               int check_banned, wait_result_fn full, chan_wait_cb short_cb, int pop);

int hash_later(chan* c, const check& k, const char* name, const char* password, int login, int check_banned,
               wait_result_fn full, chan_wait_cb short_cb, int pop = 0) {
    if (!c || !k.user || !pass_pool_running() || !uinfo_password_check_hashes(k.user, password)) return 0;
    return queue_hash(c, k, user_get_pass(k.user), name, password, login, check_banned, full, short_cb, pop);
}

// An unknown name's check on the hashing threads: refused when done, as a wrong password is.
int hash_unknown_later(chan* c, const check& k, const char* name, const char* password, int login,
                       wait_result_fn full, chan_wait_cb short_cb) {
    const char* stored = unknown_name_hash();
    if (!c || k.user || !stored || !pass_pool_running() || !*password) return 0;
    return queue_hash(c, k, stored, name, password, login, 1, full, short_cb, 0);
}

int queue_hash(chan* c, const check& k, const char* stored, const char* name, const char* password, int login,
               int check_banned, wait_result_fn full, chan_wait_cb short_cb, int pop) {
    auto* w = static_cast<hash_wait*>(d_malloc(sizeof(hash_wait)));
    w->chan_id = c->id;
    w->wait_no = park(c, name, 1, login ? LOGIN_RESUMED_CHECKED : 0, login && pop ? pop_login_resume : full, short_cb);
    w->login = login;
    w->check_banned = check_banned;
    w->pop = pop;
    w->typed_name = d_strdup(name);
    w->lower = d_strdup(k.name);
    w->stored = d_strdup(k.user ? uinfo_gets(k.user, field_user) : "");
    w->address = d_strdup(k.address);
    w->full = full != nullptr;
    w->password = (!login && full) || pop ? d_strdup(password) : nullptr;
    pass_pool_queue(stored, password, hash_done, hash_wanted, w);
    dmsg("password of chan %d handed to the hashing threads\n", c->id);
    return 1;
}

// Hashes made for new accounts' requests, until the request runs again.
struct made_hash {
    int chan_id;
    std::string typed, hash; // hash empty: none could be made
};
std::vector<made_hash> made_hashes;

void made_wipe(made_hash& m) {
    explicit_bzero(m.typed.data(), m.typed.size());
    explicit_bzero(m.hash.data(), m.hash.size());
}

// Forgets c's hash (and those of channels gone); 1 with it in out when there was one.
int made_take(int chan_id, made_hash* out) {
    int found = 0;
    for (size_t i = 0; i < made_hashes.size();) {
        made_hash& m = made_hashes[i];
        if (m.chan_id == chan_id || !chan_find(m.chan_id)) {
            if (m.chan_id == chan_id && out) {
                *out = m;
                found = 1;
            }
            made_wipe(m);
            made_hashes.erase(made_hashes.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
    return found;
}

struct new_hash_wait {
    int chan_id, wait_no;
    char* typed; // wiped
    int kept;    // the answer carries typed: the password the request runs again with
};

int new_hash_wanted(void* ctx) {
    const auto* w = static_cast<new_hash_wait*>(ctx);
    return cmd_wait_number(chan_find(w->chan_id)) == w->wait_no;
}

void new_hash_made(void* ctx, const char* hash, int dropped) {
    auto* w = static_cast<new_hash_wait*>(ctx);
    if (!dropped && new_hash_wanted(w)) {
        made_take(w->chan_id, nullptr);
        made_hashes.push_back(made_hash{w->chan_id, w->typed, hash ? hash : ""});
        wait_command_results(w->chan_id, w->wait_no, 1, 1, w->kept ? w->typed : "");
    }
    explicit_bzero(w->typed, strlen(w->typed));
    d_free(w->typed);
    d_free(w);
}

} // namespace

namespace {

// keep: the user whose stored hash is kept when it matches; null for a new hash.
// answer_typed: the resumption's answer is typed, for a request that cannot type it again.
int hash_made_later(chan* c, const uinfo* keep, const char* typed, const char* name, int tag, wait_result_fn resume,
                    int answer_typed) {
    if (!c || !typed || !*typed || !resume || !pass_pool_running()) return 0;
    auto* w = static_cast<new_hash_wait*>(d_malloc(sizeof(new_hash_wait)));
    w->chan_id = c->id;
    w->wait_no = cmd_wait_park_result(c, WAIT_AUTH, tag, d_strdup(name ? name : ""), resume, 0);
    w->typed = d_strdup(typed);
    w->kept = answer_typed;
    if (!keep) pass_pool_queue_new(typed, new_hash_made, new_hash_wanted, w);
    else pass_pool_queue_renew(uinfo_password_is_hash(keep) ? uinfo_get_num(keep, field_pass) : nullptr, typed,
                               new_hash_made, new_hash_wanted, w);
    dmsg("new password of chan %d handed to the hashing threads\n", c->id);
    return 1;
}

} // namespace

int user_new_hash_later(chan* c, const char* typed, const char* name, int tag, wait_result_fn resume,
                        int answer_typed) {
    return hash_made_later(c, nullptr, typed, name, tag, resume, answer_typed);
}

int user_kept_hash_later(chan* c, const uinfo* u, const char* typed, const char* name, int tag,
                         wait_result_fn resume) {
    return u && hash_made_later(c, u, typed, name, tag, resume, 1);
}

int user_new_hash_take(chan* c, const char* typed, std::string* hash) {
    hash->clear();
    made_hash m;
    if (!c || !made_take(c->id, &m)) return 0;
    // Made for another password of the channel: not this request's.
    const int same = m.typed == (typed ? typed : "");
    if (same) *hash = m.hash;
    made_wipe(m);
    return same;
}

uinfo* user_login(const char* name, const char* password, chan* c, char* error_out) {
    if (!name) name = "";
    if (!password) password = "";
    error_out[0] = 0;
    const int max = ini_get_int(INI_max_online_users);
    if (users_num_logged_in() >= max) {
        nsprintf(error_out, 4999,
                 lang_getf("Only %d users are allowed online at a time and that many are already online"), max);
        return nullptr;
    }
    check k;
    check_begin(&k, name, c);
    if (ini_get_int(INI_guest_logins) > 0 && user_is_guest(name)) {
        if (users_total() == 0) {
            ncpy(error_out, "Must create administrator (first user created) before using guest accounts", 4999);
            return nullptr;
        }
        if (const char* t = user_pass_failed_recently(c, "guest")) {
            ncpy(error_out, t, 4999);
            return nullptr;
        }
        return user_guest_login(name, password, user_guest_num(name), c, error_out);
    }
    imsg("user_login(%s,***)\n", name);
    if (const char* t = user_can_try_login(c, k.user, 1)) {
        ncpy(error_out, t, 4999);
        return nullptr;
    }
    // A hand-off to another web program carries a one-time token in place of the password.
    if (k.user && user_handoff_take(uinfo_uid(k.user), password)) {
        imsg("Hand-off token of [%s] accepted\n", k.name);
        return k.user;
    }
    if ((k.user && uinfo_getf2(k.user, f_internal_auth_user)) || !auth_using()) {
        if (k.user && hash_later(c, k, name, password, 1, 1, login_resume, nullptr)) return nullptr;
        if (k.user) return local_matches(k, password) ? k.user : nullptr;
        imsg("No such user (%s)\n", k.name);
        hash_unknown_later(c, k, name, password, 1, login_resume, nullptr);
        return nullptr;
    }
    if (const char* t = bad_characters(name, password)) {
        ncpy(error_out, t, 4999);
        return nullptr;
    }
    if (pop_cache_used(k) && hash_later(c, k, name, password, 1, 1, login_resume, nullptr, 1)) return nullptr;
    if (cached_pop_matches(k, password)) return k.user;
    // A refused queue is answered here, in error_out, not by the login's continuation.
    P.login_refusing = 1;
    int parked = park_and_queue(c, name, password, k.address, 0, login_resume, nullptr, "");
    P.login_refusing = 0;
    if (!parked) ncpy(error_out, lang_get("Too many pending authentications"), 4999);
    return nullptr;
}

int user_password_check(const char* name, const char* password, chan* c, int check_banned, wait_result_fn full,
                        chan_wait_cb short_cb) {
    if (!name) name = "";
    if (!password) password = "";
    check k;
    check_begin(&k, name, c);
    if (const char* t = user_can_try_login(c, k.user, check_banned)) return answer_now(c, name, 0, t, full, short_cb);
    const char* ok_text = full ? password : lang_get("Password OK");
    if ((k.user && uinfo_getf2(k.user, f_internal_auth_user)) || !auth_using()) {
        if (!k.user) {
            imsg("No such user (%s)\n", k.name);
            if (hash_unknown_later(c, k, name, password, 0, full, short_cb)) return 1;
            pass_fail_add(k.address, "");
        } else if (hash_later(c, k, name, password, 0, check_banned, full, short_cb)) {
            return 1;
        } else if (local_matches(k, password)) {
            return answer_now(c, name, 1, ok_text, full, short_cb);
        }
        return answer_now(c, name, 0, lang_get("Invalid user or password"), full, short_cb);
    }
    if (const char* t = bad_characters(name, password)) return answer_now(c, name, 0, t, full, short_cb);
    if (pop_cache_used(k) && hash_later(c, k, name, password, 0, check_banned, full, short_cb, 1)) return 1;
    if (cached_pop_matches(k, password)) return answer_now(c, name, 1, ok_text, full, short_cb);
    return park_and_queue(c, name, password, k.address, 0, full, short_cb,
                          lang_get("Too many pending authentications"));
}

int ext_auth_lookup(const char* name, chan* c, int, wait_result_fn full, chan_wait_cb short_cb) {
    if (!name) name = "";
    if (strpbrk(name, " \r\n")) return answer_now(c, name, 0, "User name can not contain spaces", full, short_cb);
    park_and_queue(c, name, "", "", 1, full, short_cb, lang_get("too many pending authentications"));
    return 0;
}

const char* user_can_try_login(chan* c, const uinfo* u, int check_banned) {
    static char why[5000];
    if (!u) return nullptr;
    if (check_banned && uinfo_getf(u, f_banned) && !auth_pool_active()) {
        nsprintf(why, 4999, lang_getf("You have been banned from %s"), lib_program_name());
        return why;
    }
    const char* t = user_pass_failed_recently(c, uinfo_gets(u, field_user));
    if (!t) return nullptr;
    ncpy(why, t, 4999);
    return why;
}

const char* user_pass_failed_recently(chan* c, const char* name) {
    if (!pass_fail_recent(chan_address(c), name ? name : "")) return nullptr;
    return lang_get("Too many recent failed logins. Try again in 10 minutes");
}

int pass_fail_recent(const char* address, const char* name) {
    char key[5000];
    make_key(address ? address : "", name ? name : "", key, sizeof key);
    int i = key_find(key);
    if (i < 0) return 0;
    const int64_t now = time_now_system();
    if (now - P.time[i] > PASS_FAIL_WINDOW - 1 || P.nfails[i] < PASS_FAIL_LOCK) return 0;
    P.time[i] = now; // each attempt while locked out renews the lock
    return 1;
}

int pass_fail_add(const char* address, const char* name) {
    char key[5000];
    make_key(address ? address : "", name ? name : "", key, sizeof key);
    if (!key[0]) return 0;
    const int64_t now = time_now_system();
    int i = key_find(key);
    if (i < 0) {
        if (P.list[PASS_FAIL_MAX - 1]) d_free(P.list[PASS_FAIL_MAX - 1]);
        memmove(&P.list[1], &P.list[0], (PASS_FAIL_MAX - 1) * sizeof P.list[0]);
        memmove(&P.time[1], &P.time[0], (PASS_FAIL_MAX - 1) * sizeof P.time[0]);
        memmove(&P.nfails[1], &P.nfails[0], (PASS_FAIL_MAX - 1) * sizeof P.nfails[0]);
        P.list[0] = d_strdup(key);
        P.time[0] = now;
        P.nfails[0] = 1;
        return 1;
    }
    if (now - P.time[i] > PASS_FAIL_WINDOW) P.nfails[i] = 0;
    P.time[i] = now;
    if (++P.nfails[i] == PASS_FAIL_LOCK)
        wmsg("login: %d failed logins from (%s) in the last 10 minutes\n", P.nfails[i], key);
    return 1;
}

void pass_fail_free() {
    while (P.shorts) {
        short_wait* w = P.shorts;
        P.shorts = w->next;
        d_free(w);
    }
    for (int i = 0; i < PASS_FAIL_MAX; i++) {
        if (P.list[i]) d_free(P.list[i]);
        P.list[i] = nullptr;
        P.time[i] = 0;
        P.nfails[i] = 0;
    }
}

void user_pass_init() { auth_set_fail_counter(count_outside_refusal); }

const char* user_get_pass(const uinfo* u) {
    const char* p = uinfo_get_num(u, field_pass);
    if (auth_using() && !strcasecmp(p, UINFO_OUTSIDE_PASS)) return "";
    return p;
}
