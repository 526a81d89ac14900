#include "user_login.h"
#include "user_login_behind.h"

#include "chan.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "icqm.h"
#include "jabber.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mfile.h"
#include "safe.h"
#include "timer.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "friends.h"
#include "notice.h"
#include "online.h"
#include "umsg.h"
#include "sub.h"
#include "talk.h"
#include "user_folders.h"
#include "user_prefs.h"
#include "user_request.h"
#include "user_state.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <openssl/rand.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct loggedin_state {
    loggedin* list = nullptr;
    int count = 0;
    loggedin** table = nullptr;
    int hash_num = 0;
    int hashed = 0; // records in the buckets
    // Channels that hold a listening request of each login, by (hid, uid), oldest first.
    std::unordered_map<uint64_t, std::vector<int>> held;
};
loggedin_state L;

uint64_t login_key(const loggedin* r) { return static_cast<uint64_t>(static_cast<uint32_t>(r->hid)) << 32 | static_cast<uint32_t>(r->uid); }

// Places in u_login.dat. The token and the cookie number are 64 bits: their
// low halves sit where older readers look, the high halves in reserved bytes.
enum : int {
    AT_VERSION = 0, AT_TOKEN = 16, AT_HID = 20, AT_UID = 24, AT_TOKEN_HIGH = 28, AT_COOKIE_HIGH = 32,
    AT_LAST_CONTACT = 68, AT_QMENU = 72, AT_FRIENDS_RELOAD = 76, AT_COOKIE = 80, AT_LAST_WRITTEN = 84,
    AT_XMSG_COUNT = 88, AT_CLIENT_VERSION = 92, AT_CLIENT_IP = 132, AT_LISTEN_PORT = 152, AT_LISTEN_IP = 156,
    AT_CTOK = 188, AT_SAME_LOGIN = 192, AT_LOGIN_STATE = 200, AT_HIDE_MENU = 204, AT_LISTEN_SSL = 208,
    AT_AFTER_LOGOUT = 212, AT_USING_SSL = 412, AT_NEW_WINDOW = 416, AT_DOT_TOP = 420, AT_MAIN_NAME = 470,
    AT_CHECK_MAIN = 520
};

void put32(unsigned char* out, int at, uint32_t v) { memcpy(out + at, &v, 4); }
uint32_t get32(const unsigned char* in, int at) {
    uint32_t v;
    memcpy(&v, in + at, 4);
    return v;
}
void put_int(unsigned char* out, int at, int64_t v) { put32(out, at, static_cast<uint32_t>(static_cast<int32_t>(v))); }
int get_int(const unsigned char* in, int at) { return static_cast<int32_t>(get32(in, at)); }
void put64(unsigned char* out, int low_at, int high_at, uint64_t v) {
    put32(out, low_at, static_cast<uint32_t>(v));
    put32(out, high_at, static_cast<uint32_t>(v >> 32));
}
uint64_t get64(const unsigned char* in, int low_at, int high_at) {
    return (static_cast<uint64_t>(get32(in, high_at)) << 32) | get32(in, low_at);
}
// Texts stay terminated within their field whatever the file holds.
void put_text(unsigned char* out, int at, const char* text, int width) {
    ncpy(reinterpret_cast<char*>(out + at), text, width - 1);
}
void get_text(const unsigned char* in, int at, char* text, int width) {
    memcpy(text, in + at, static_cast<size_t>(width));
    text[width - 1] = 0;
}

char* dup_text(const char* text) { return d_strdup(text ? text : ""); }

void list_add(loggedin* r) {
    r->next = L.list;
    L.list = r;
    L.count++;
    if (!r->folder_names) r->folder_names = user_folder_names_read(r->uid);
    if (!r->subs) r->subs = sub_read(r->uid);
    loggedin_hash_add(r);
}

void list_unlink(loggedin* r) {
    for (loggedin** p = &L.list; *p; p = &(*p)->next) {
        if (*p == r) {
            *p = r->next;
            r->next = nullptr;
            loggedin_hash_del(r->hid, r->uid);
            return;
        }
    }
}

// Names and display come from the account; what belongs to this login only
// starts empty.
void fill_from_user(loggedin* r, const uinfo* u) {
    r->user_name = dup_text(uinfo_gets(u, field_user));
    r->display = dup_text(uinfo_gets(u, field_display));
    r->popup_messages = nullptr;
    r->xmsg_count = 0;
}

// Accepted channels carry to_free from the start (freed once their socket is gone), so an open one is told by its socket.
void close_update_chan(chan* c) {
    if (c && c->socket != CHAN_NO_SOCKET && !c->shutting_down) chan_close(c, 1);
}

// Parses digits only, into at most max; 0 when empty or too large.
int parse_number(const char*& p, uint64_t max, uint64_t* out) {
    uint64_t v = 0;
    const char* start = p;
    while (*p >= '0' && *p <= '9') {
        uint64_t d = static_cast<uint64_t>(*p - '0');
        if (v > (max - d) / 10) return 0;
        v = v * 10 + d;
        p++;
    }
    if (p == start) return 0;
    *out = v;
    return 1;
}

} // namespace

// ---- Hash and look-ups ----

int loggedin_hash_num() {
    if (!L.hash_num) L.hash_num = user_hash_num() / 10;
    return L.hash_num;
}

int loggedin_hash(int hid, int uid) {
    int32_t key = static_cast<int32_t>(static_cast<uint32_t>(hid) * 50u + static_cast<uint32_t>(uid));
    return key % loggedin_hash_num();
}

namespace {
loggedin** bucket(int hid, int uid, int make) {
    if (!L.table) {
        if (!make) return nullptr;
        L.table = static_cast<loggedin**>(d_malloc(static_cast<int64_t>(loggedin_hash_num()) * sizeof(loggedin*)));
    }
    int b = loggedin_hash(hid, uid);
    return b < 0 ? nullptr : &L.table[b];
}

// Doubles the buckets once there are more records than buckets, so a
// look-up walks one record on average however many are logged in. Each
// chain keeps its order: of two records with one key the first still wins.
void grow() {
    if (L.hashed <= L.hash_num || L.hash_num > INT32_MAX / 2) return;
    loggedin** old = L.table;
    const int old_num = L.hash_num;
    L.hash_num = old_num * 2;
    L.table = static_cast<loggedin**>(d_malloc(static_cast<int64_t>(L.hash_num) * sizeof(loggedin*)));
    std::vector<loggedin**> tails(static_cast<size_t>(L.hash_num));
    for (int b = 0; b < L.hash_num; b++) tails[static_cast<size_t>(b)] = &L.table[b];
    for (int b = 0; b < old_num; b++) {
        for (loggedin *r = old[b], *next; r; r = next) {
            next = r->hash_next;
            r->hash_next = nullptr;
            loggedin**& tail = tails[static_cast<size_t>(loggedin_hash(r->hid, r->uid))];
            *tail = r;
            tail = &r->hash_next;
        }
    }
    d_free(old);
}
} // namespace

loggedin* loggedin_hash_find(int hid, int uid) {
    loggedin** b = bucket(hid, uid, 0);
    for (loggedin* r = b ? *b : nullptr; r; r = r->hash_next)
        if (r->hid == hid && r->uid == uid) return r;
    return nullptr;
}

void loggedin_hash_add(loggedin* r) {
    loggedin** b = bucket(r->hid, r->uid, 1);
    if (!b) return;
    r->hash_next = *b;
    *b = r;
    L.hashed++;
    grow();
}

void loggedin_hash_del(int hid, int uid) {
    loggedin** b = bucket(hid, uid, 0);
    for (loggedin** p = b; p && *p; p = &(*p)->hash_next) {
        if ((*p)->hid == hid && (*p)->uid == uid) {
            loggedin* r = *p;
            *p = r->hash_next;
            r->hash_next = nullptr;
            L.hashed--;
            return;
        }
    }
}

void loggedin_hash_clear() {
    if (L.table) memset(L.table, 0, static_cast<size_t>(loggedin_hash_num()) * sizeof(loggedin*));
    L.hashed = 0;
}

loggedin* loggedin_user_find(int hid, int uid) { return loggedin_hash_find(hid, uid); }

loggedin* user_find_online(int uid) { return loggedin_user_find(host_id(), uid); }

int user_online(int hid, int uid) { return loggedin_user_find(hid, uid) ? 1 : 0; }

loggedin* user_loggedin() { return L.list; }

int users_num_logged_in() { return L.count; }

// ---- Tokens ----

uint64_t user_make_tok() {
    uint64_t v = 0;
    while (v == 0) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
            emsg("No random bytes for a session token\n");
            return 0;
        }
    }
    return v;
}

int user_check_token(int hid, int uid, uint64_t token) {
    loggedin* r = loggedin_user_find(hid, uid);
    return r && r->token == token ? 1 : 0;
}

char* user_token_text(char* bf, int hid, int uid, uint64_t token) {
    nsprintf(bf, 63, "%d_%d_%llu", hid, uid, static_cast<unsigned long long>(token));
    return bf;
}

int user_token_parse(const char* text, int* hid, int* uid, uint64_t* token) {
    if (!text) return 0;
    const char* p = text;
    uint64_t h, u, t;
    if (!parse_number(p, INT32_MAX, &h) || *p++ != '_') return 0;
    if (!parse_number(p, INT32_MAX, &u) || *p++ != '_') return 0;
    if (!parse_number(p, UINT64_MAX, &t) || *p || t == 0) return 0;
    *hid = static_cast<int>(h);
    *uid = static_cast<int>(u);
    *token = t;
    return 1;
}

// ---- Login ----

int user_set_state_translate(int set_state) {
    switch (set_state) {
    case 2: return 3;
    case 3: return 1;
    default: return 2;
    }
}

void user_update_last_online_real(int uid) {
    uinfo* u = uinfo_find(host_id(), uid, 0);
    if (!u) return;
    uinfo_seti(u, field_last_online_real, static_cast<int>(time_now()));
    uinfo_setf2(u, f_is_never_logged_in, 0);
    uinfo_save2(u);
}

void user_assign_update_chan(loggedin* r, chan* c, chan* keep) {
    if (!r) return;
    if (r->update_chan && r->update_chan != c && r->update_chan != keep) close_update_chan(r->update_chan);
    r->update_chan = c;
    if (c) user_hold_chan(c);
}

void user_hold_chan(chan* c) {
    loggedin* r = user_chan_login(c);
    if (!r) return;
    auto holds = [r](const chan* h) {
        return h && h->socket != CHAN_NO_SOCKET && !h->shutting_down && (h->listening || h->presence) &&
               user_chan_login(h) == r;
    };
    std::vector<int>& ids = L.held[login_key(r)];
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int id) { return !holds(chan_find(id)); }), ids.end());
    if (holds(c) && std::find(ids.begin(), ids.end(), c->id) == ids.end()) ids.push_back(c->id);
    const int64_t most = ini_get_int(INI_max_held_per_user);
    // The oldest goes, never the one asking: a client that comes back is never locked out.
    while (most > 0 && static_cast<int64_t>(ids.size()) > most) {
        auto old = ids.front() == c->id ? ids.begin() + 1 : ids.begin();
        chan* gone = chan_find(*old);
        ids.erase(old);
        imsg("Ending held request on chan %d of user %d:%d: it holds more than %lld\n", gone->id, r->hid, r->uid,
             static_cast<long long>(most));
        chan_fair_note(CHAN_FAIR_HELD_ENDED);
        user_clear_chan(gone);
        close_update_chan(gone);
    }
}

void user_tell_qmenu_reload(int uid) {
    if (loggedin* r = user_find_online(uid)) r->qmenu_reload = 1;
}

void user_tell_friends_reload(int uid) {
    if (loggedin* r = user_find_online(uid)) r->friends_reload = 1;
}

void loggedin_tell_ini_reloaded() {}

int user_tell_sinfo_reload() { return 1; }

int user_get_lang_num(const char* name) {
    const uinfo* u = name ? uinfo_find_name(host_id(), name, 0) : nullptr;
    return u ? lang_get_num(uinfo_gets(u, field_language)) : 0;
}

loggedin* user_login_complete(const uinfo* user, const char* password, int set_state, const char* status_message,
                              const char* kept, int store) {
    if (!user) return nullptr;
    uinfo* copy = uinfo_dup(user);
    int uid = uinfo_uid(copy);
    // Keeps the password an outside check accepted for when that check is
    // away; only its hash is stored.
    if (password && *password && kept) {
        const int same = !strcmp(kept, uinfo_get_num(copy, field_pass));
        if (!*kept || (!same && !(uinfo_set_password_hash(copy, kept) && uinfo_save(copy, 1))))
            emsg("Could not keep the password of user %d\n", uid);
    } else if (password && *password && !uinfo_password_matches(copy, password)) {
        if (uinfo_set_password(copy, password) && !uinfo_save(copy, 1))
            emsg("Could not keep the password of user %d\n", uid);
    }
    loggedin* r = loggedin_user_find(host_id(), uid);
    const bool again = r != nullptr;
    uint64_t token = user_make_tok();
    if (r && token == r->token) token = user_make_tok();
    // A guessable token would let anyone in: no random bytes, no login.
    if (!token || (r && token == r->token)) {
        uinfo_free(copy);
        return nullptr;
    }
    if (r) {
        // A second login: the earlier token and channels stop working now.
        r->token = token;
        r->cookie_token = 0;
        user_assign_update_chan(r, nullptr, nullptr);
        r->listen_port = 0;
        user_clear_chans(r->hid, r->uid, 1);
    } else {
        r = static_cast<loggedin*>(d_malloc(sizeof(loggedin)));
        r->version = LOGGEDIN_VERSION;
        r->hid = host_id();
        r->uid = uid;
        r->token = token;
        fill_from_user(r, copy);
        list_add(r);
    }
    user_state_set3(host_id(), uid, user_set_state_translate(set_state), 0, 1, status_message);
    r->login_state = set_state;
    if (store) loggedin_write(r);
    if (r->popup_messages) r->popup_messages[0] = 0;
    // A second login keeps the interests of the first: counted twice, the
    // logout would leave one behind.
    if (!again) friend_updates(uid, 1);
    jabber_user_login(uid);
    icqm_user_login(uid);
    user_loggedin_now_give_broadcasts(uid);
    user_update_last_online_real(uid);
    // Only what arrives unread during this login pops up: older messages are
    // in the list, and came back at every login until their pop-up was closed.
    umsg_summary* sum = umsg_get_summary(uid);
    sum->num_unread_online = 0;
    sum->num_unread_seen_yet = 0;
    sum->num_unread_online_from = sum->last_mid + 1;
    sum->changed = 1;
    if (!umsg_save_summary(uid, sum)) emsg("user_login(%d): message summary not written\n", uid);
    umsg_del_old_now(r, uid, 0);
    uinfo_free(copy);
    return r;
}

loggedin* user_find_loggedin(int hid, int uid, uint64_t token, int* reactivated) {
    if (reactivated) *reactivated = 0;
    if (hid != host_id()) return nullptr;
    if (loggedin* r = loggedin_user_find(hid, uid)) {
        if (r->token == token) return r;
        imsg("Token wrong for user %d:%d\n", hid, uid);
        return nullptr;
    }
    const uinfo* u = uinfo_find(hid, uid, 0);
    if (!u) return nullptr;
    loggedin* r = loggedin_read(hid, uid, token);
    if (!r) return nullptr;
    if (reactivated) *reactivated = 1;
    fill_from_user(r, u);
    gmsg(LOG_ACTIONS * 100 + LOG_USERS, "Re-activating login of %s (%s-%s)\n", r->display, r->user_name,
         lib_host_name());
    list_add(r);
    user_state_set3(hid, uid, user_set_state_translate(r->login_state), 0, 1,
                    user_value_get(uid, r->login_state ? "offline_msg" : "online_msg"));
    friend_updates(uid, 1);
    jabber_user_login(uid);
    icqm_user_login(uid);
    user_loggedin_now_give_broadcasts(uid);
    return r;
}

// ---- u_login.dat ----

void loggedin_pack(const loggedin* r, unsigned char* out) {
    memset(out, 0, LOGGEDIN_FILE_SIZE);
    put_int(out, AT_VERSION, r->version);
    put64(out, AT_TOKEN, AT_TOKEN_HIGH, r->token);
    put_int(out, AT_HID, r->hid);
    put_int(out, AT_UID, r->uid);
    put_int(out, AT_LAST_CONTACT, r->last_contact);
    put_int(out, AT_QMENU, r->qmenu_reload);
    put_int(out, AT_FRIENDS_RELOAD, r->friends_reload);
    put64(out, AT_COOKIE, AT_COOKIE_HIGH, r->cookie_token);
    put_int(out, AT_LAST_WRITTEN, r->last_written);
    put_int(out, AT_XMSG_COUNT, r->xmsg_count);
    put_int(out, AT_CLIENT_VERSION, r->client_version);
    memcpy(out + AT_CLIENT_IP, &r->client_ip, 4);
    put_int(out, AT_LISTEN_PORT, r->listen_port);
    put_text(out, AT_LISTEN_IP, r->listen_ip, 29);
    put_int(out, AT_CTOK, r->ctok);
    put_int(out, AT_SAME_LOGIN, r->same_login_id);
    put_int(out, AT_LOGIN_STATE, r->login_state);
    put_int(out, AT_HIDE_MENU, r->hide_menu_and_friends);
    put_int(out, AT_LISTEN_SSL, r->listen_ssl);
    const loggedin_frame& f = loggedin_frame_of(r);
    put_text(out, AT_AFTER_LOGOUT, f.after_logout_page, 200);
    put_int(out, AT_USING_SSL, r->using_ssl);
    put_int(out, AT_NEW_WINDOW, r->new_window);
    put_text(out, AT_DOT_TOP, f.override_dot_top, 50);
    put_text(out, AT_MAIN_NAME, f.override_main_name, 50);
    put_text(out, AT_CHECK_MAIN, f.override_check_main_window, 150);
}

// Links and owned texts are not read: they mean nothing once stored.
void loggedin_unpack(const unsigned char* in, loggedin* r) {
    memset(r, 0, sizeof *r);
    r->version = get_int(in, AT_VERSION);
    r->token = get64(in, AT_TOKEN, AT_TOKEN_HIGH);
    r->hid = get_int(in, AT_HID);
    r->uid = get_int(in, AT_UID);
    r->last_contact = get_int(in, AT_LAST_CONTACT);
    r->qmenu_reload = get_int(in, AT_QMENU);
    r->friends_reload = get_int(in, AT_FRIENDS_RELOAD);
    r->cookie_token = get64(in, AT_COOKIE, AT_COOKIE_HIGH);
    r->last_written = get_int(in, AT_LAST_WRITTEN);
    r->client_version = get_int(in, AT_CLIENT_VERSION);
    memcpy(&r->client_ip, in + AT_CLIENT_IP, 4);
    r->listen_port = get_int(in, AT_LISTEN_PORT);
    get_text(in, AT_LISTEN_IP, r->listen_ip, 29);
    r->ctok = get_int(in, AT_CTOK);
    r->same_login_id = get_int(in, AT_SAME_LOGIN);
    r->login_state = get_int(in, AT_LOGIN_STATE);
    r->hide_menu_and_friends = get_int(in, AT_HIDE_MENU);
    r->listen_ssl = get_int(in, AT_LISTEN_SSL);
    loggedin_frame f;
    get_text(in, AT_AFTER_LOGOUT, f.after_logout_page, 200);
    r->using_ssl = get_int(in, AT_USING_SSL);
    r->new_window = get_int(in, AT_NEW_WINDOW);
    get_text(in, AT_DOT_TOP, f.override_dot_top, 50);
    get_text(in, AT_MAIN_NAME, f.override_main_name, 50);
    get_text(in, AT_CHECK_MAIN, f.override_check_main_window, 150);
    loggedin_frame_set(r, f.after_logout_page, f.override_dot_top, f.override_main_name, f.override_check_main_window);
}

const loggedin_frame& loggedin_frame_of(const loggedin* r) {
    static const loggedin_frame none{};
    return r && r->frame ? *r->frame : none;
}

void loggedin_frame_set(loggedin* r, const char* after_logout_page, const char* dot_top, const char* main_name,
                        const char* check_main_window) {
    auto given = [](const char* t) { return t && *t; };
    if (!given(after_logout_page) && !given(dot_top) && !given(main_name) && !given(check_main_window)) {
        loggedin_frame_free(r);
        return;
    }
    if (!r->frame) r->frame = static_cast<loggedin_frame*>(d_malloc(sizeof(loggedin_frame)));
    loggedin_frame& f = *r->frame;
    ncpy(f.after_logout_page, after_logout_page ? after_logout_page : "", sizeof f.after_logout_page - 1);
    ncpy(f.override_dot_top, dot_top ? dot_top : "", sizeof f.override_dot_top - 1);
    ncpy(f.override_main_name, main_name ? main_name : "", sizeof f.override_main_name - 1);
    ncpy(f.override_check_main_window, check_main_window ? check_main_window : "",
         sizeof f.override_check_main_window - 1);
}

void loggedin_frame_free(loggedin* r) {
    if (!r || !r->frame) return;
    d_free(r->frame);
    r->frame = nullptr;
}

namespace {

// The record as written now, into bytes.
void pack_now(loggedin* r, unsigned char* bytes) {
    int64_t now = time_now();
    r->last_contact = now;
    r->last_written = now;
    loggedin_pack(r, bytes);
}

// New versions of login files waiting for the turn's sync, by number, and
// per path the newest write or removal since: one landing after a newer
// write of its file (or its removal) is dropped, never put over it.
struct turn_write {
    std::unique_ptr<lib_file_new> out;
    std::string path;
};
std::unordered_map<long, turn_write> turn_writes;
struct path_writes {
    long newest = 0;
    int waiting = 0;
};
std::unordered_map<std::string, path_writes> turn_paths;
std::unordered_map<long, int> turn_outcomes; // landed, until asked
long turn_write_no = 0;

// path is written or removed now: a write of it still waiting loses.
void supersede_turn_writes(const char* path) {
    auto it = turn_paths.find(path);
    if (it != turn_paths.end()) it->second.newest = ++turn_write_no;
}

bool turn_write_waiting(const char* path) { return turn_paths.count(path) != 0; }

// The turn's sync landed: the synced file takes the old one's place, unless
// a newer write or a removal came meanwhile; a failed one goes.
void turn_write_told(long no, int ok) {
    auto it = turn_writes.find(no);
    if (it == turn_writes.end()) return;
    turn_write w = std::move(it->second);
    turn_writes.erase(it);
    auto p = turn_paths.find(w.path);
    const bool newest = p != turn_paths.end() && p->second.newest == no;
    if (p != turn_paths.end() && --p->second.waiting <= 0) turn_paths.erase(p);
    int stored = 0;
    if (!ok) {
        emsg("Could not store the login record %s: its sync failed\n", w.path.c_str());
    } else if (!newest) {
        stored = 1; // a newer write or the removal stands for it
    } else if (w.out->commit_synced()) {
        // The new name is on disk only with its folder: without this a power
        // cut after the answer brings the old record back, or none.
        stored = lib_sync_folder_of(w.path.c_str()) == 0;
        if (!stored) emsg("Could not sync the folder of the login record %s (%s)\n", w.path.c_str(), strerror(errno));
    } else {
        emsg("Could not put the login record %s in place (%s)\n", w.path.c_str(), strerror(errno));
    }
    w.out->abort();
    turn_outcomes[no] = stored;
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The bytes of a login file in a new version of it, a spare made ahead when
// one is ready, else made beside it: the stream to sync, or null.
std::unique_ptr<lib_file_new> new_version(const char* path, const unsigned char* bytes) {
    auto out = std::make_unique<lib_file_new>(path, -1, true);
    FILE* f = out->handle() ? mem_stream(out->handle()) : nullptr;
    // The folder a spare is renamed into may have gone too: made again first.
    if (f && out->from_spare() && !lib_is_dir(folder_of(path).c_str())) lib_mkdir(path);
    if (!f && errno == ENOENT) {
        // Its folder may have gone behind the cache (an account removed): made again.
        out->abort();
        lib_mkdir(path);
        out = std::make_unique<lib_file_new>(path);
        f = out->handle() ? mem_stream(out->handle()) : nullptr;
    }
    if (!f || my_fwrite(bytes, 1, LOGGEDIN_FILE_SIZE, f) != LOGGEDIN_FILE_SIZE || fflush(f) != 0) {
        out->abort();
        return nullptr;
    }
    return out;
}

} // namespace

int loggedin_write_in_turn(loggedin* r, long* write_no) {
    if (write_no) *write_no = 0;
    if (!r) return 0;
    const std::string kept_path = file_loggedin(r->uid); // the call's buffer is reused
    const char* path = kept_path.c_str();
    unsigned char bytes[LOGGEDIN_FILE_SIZE];
    pack_now(r, bytes);
    login_behind_settle(path);
    umsg_make_folder(path);
    std::unique_ptr<lib_file_new> out = new_version(path, bytes);
    if (!out) {
        emsg("Could not write the login of user %d to %s\n", r->uid, path);
        return 0;
    }
    const long no = ++turn_write_no;
    const std::string tmp = out->temp_path();
    umsg_write_hooks hooks;
    hooks.told = turn_write_told;
    hooks.ctx = no;
    hooks.new_version_of = path;
    hooks.parked_only = true;
    // Entered before the call: a sync made at once tells nothing.
    turn_writes[no] = turn_write{std::move(out), path};
    const int joined = umsg_sync_file_hooked(mem_stream(turn_writes[no].out->handle()), tmp.c_str(), &hooks);
    if (joined == 2) {
        supersede_turn_writes(path);
        path_writes& p = turn_paths[path];
        p.newest = no;
        p.waiting++;
        if (write_no) *write_no = no;
        return 2;
    }
    // Synced now (outside the loop), or failed.
    turn_write w = std::move(turn_writes[no]);
    turn_writes.erase(no);
    supersede_turn_writes(path);
    const int ok = joined == 1 && w.out->commit_synced() && lib_sync_folder_of(path) == 0;
    w.out->abort();
    if (!ok) emsg("Could not write the login of user %d to %s\n", r->uid, path);
    return ok;
}

int loggedin_write_outcome(long write_no) {
    auto it = turn_outcomes.find(write_no);
    if (it == turn_outcomes.end()) return -1;
    const int ok = it->second;
    turn_outcomes.erase(it);
    return ok;
}

int loggedin_write(loggedin* r) {
    if (!r) return 0;
    const char* path = file_loggedin(r->uid);
    unsigned char bytes[LOGGEDIN_FILE_SIZE];
    pack_now(r, bytes);
    login_behind_settle(path);
    umsg_make_folder(path); // once per folder, not a mkdir per part at every login
    bool ok = lib_file_write(path, bytes, LOGGEDIN_FILE_SIZE);
    if (!ok) {
        // Its folder may have gone behind the cache (an account removed): made again.
        lib_mkdir(path);
        ok = lib_file_write(path, bytes, LOGGEDIN_FILE_SIZE);
    }
    if (!ok) {
        emsg("Could not write the login of user %d to %s\n", r->uid, path);
        return 0;
    }
    // Stored: a login's write still waiting for its sync is older.
    supersede_turn_writes(path);
    return 1;
}

loggedin* loggedin_read(int hid, int uid, uint64_t token) {
    if (hid != host_id()) return nullptr;
    const char* path = file_loggedin(uid);
    MFILE* h = mem_fopen(path, "rb");
    if (!h) {
        imsg("Unable to open file %s\n", path);
        return nullptr;
    }
    unsigned char bytes[LOGGEDIN_FILE_SIZE] = {};
    size_t n = mem_fread(bytes, 1, LOGGEDIN_FILE_SIZE, h);
    mem_fclose(&h);
    if (n == 0) {
        imsg("Read failed of loggedin file\n");
        return nullptr;
    }
    loggedin stored;
    loggedin_unpack(bytes, &stored);
    // The file names its owner too: a copied or stale file gives no login.
    if (stored.token != token || stored.hid != hid || stored.uid != uid) {
        loggedin_frame_free(&stored);
        return nullptr;
    }
    if (stored.last_contact < time_now() - ini_get_time(INI_relogin_expire)) {
        imsg("Stored login of user %d is too old - removing %s\n", uid, path);
        loggedin_frame_free(&stored);
        loggedin_remove_file(uid);
        return nullptr;
    }
    if (stored.listen_port > 0) stored.listen_port = -3;
    stored.version = LOGGEDIN_VERSION;
    loggedin* r = static_cast<loggedin*>(d_malloc(sizeof(loggedin)));
    *r = stored;
    return r;
}

int loggedin_contacted_now(loggedin* r) {
    if (!r) return 0;
    int64_t now = time_now();
    r->last_contact = now;
    // A login's own write still waiting for its sync writes the record soon enough.
    if (now - r->last_written > 60 && !turn_write_waiting(file_loggedin(r->uid))) {
        dmsg("Contact of user %d - writing to disk\n", r->uid);
        // No answer waits for the new contact time: written behind the loop.
        unsigned char bytes[LOGGEDIN_FILE_SIZE];
        pack_now(r, bytes);
        if (!login_behind_queue(file_loggedin(r->uid), bytes, LOGGEDIN_FILE_SIZE)) loggedin_write(r);
    } else {
        dmsg("Contact of user %d - not writing to disk\n", r->uid);
    }
    return 1;
}

void loggedin_remove_file(int uid) {
    const char* path = file_loggedin(uid);
    login_behind_settle(path);
    supersede_turn_writes(path);
    mem_remove(path);
}

int loggedin_contacted_now2(int hid, int uid) {
    loggedin* r = loggedin_user_find(hid, uid);
    return r ? loggedin_contacted_now(r) : 0;
}

// ---- Expiry and logout ----

int64_t user_expire_time() {
    int64_t online = ini_get_time(INI_online_expire);
    int64_t client = ini_get_time(INI_client_check_interval) + 10;
    return online > client ? online : client;
}

void loggedin_expire() {
    int64_t now = time_now();
    int64_t limit = user_expire_time();
    for (loggedin *r = L.list, *next; r; r = next) {
        next = r->next;
        if (r->last_contact >= now - limit) continue;
        if (r->update_chan && r->update_chan->listening) {
            dmsg("User %d:%d not expiring since still connected\n", r->hid, r->uid);
            continue;
        }
        imsg("Expiring loggedin user %d:%d:%s\n", r->hid, r->uid, r->user_name);
        gmsg(LOG_ACTIONS * 100 + LOG_USERS, "Auto-logout user %s. Last contacted %s ago\n", r->user_name,
             lib_time_approx3(now - r->last_contact));
        // The file stays, so the client can come back with its token.
        if (r->listen_port > 0) {
            r->listen_port = -2;
            loggedin_write(r);
        }
        user_logout(r);
    }
}

namespace {
void set_offline(const loggedin* r) {
    if (user_state_get(r->hid, r->uid) != USER_STATE_OFFLINE)
        user_state_set3(r->hid, r->uid, USER_STATE_OFFLINE, 0, 1, "");
}
} // namespace

int user_logout(loggedin* r) {
    if (!r) return 1;
    set_offline(r);
    friend_updates(r->uid, 0);
    jabber_user_logout(r->uid);
    icqm_user_logout(r->uid);
    list_unlink(r);
    user_clear_chans(r->hid, r->uid, 0);
    user_update_last_online_real(r->uid);
    umsg_summary_write_user(r->uid);
    user_freeone(r);
    L.count--;
    return 1;
}

void user_logout2(int hid, int uid) {
    if (loggedin* r = loggedin_user_find(hid, uid)) user_logout(r);
}

loggedin* user_chan_login(const chan* c) {
    if (!c || !c->login_uid) return nullptr;
    loggedin* r = loggedin_user_find(c->login_hid, c->login_uid);
    return r && r->token == c->token_num ? r : nullptr;
}

void user_chan_set_login(chan* c, const loggedin* r) {
    if (!c) return;
    c->login_hid = r ? r->hid : 0;
    c->login_uid = r ? r->uid : 0;
}

void user_clear_chan(chan* c) {
    if (!c) return;
    talk_forget_chan(c); // a talk window must not wait on a channel that is going
    int hid = 0, uid = 0;
    if (const uinfo* u = static_cast<const uinfo*>(c->uinfo)) {
        hid = uinfo_hid(u);
        uid = uinfo_uid(u);
        if (loggedin* r = loggedin_user_find(hid, uid); r && r->update_chan == c) r->update_chan = nullptr;
    }
    if (const uinfo* u = static_cast<const uinfo*>(c->user)) {
        hid = uinfo_hid(u);
        uid = uinfo_uid(u);
    }
    if (!hid || !uid) return;
    c->uinfo = nullptr;
    user_chan_set_login(c, nullptr);
    c->user = nullptr;
    while (c->presence) {
        if (c->presence->gid > 0) online_leave(c->presence->gid, hid, uid);
        chan_presence* n = c->presence->next;
        if (c->presence->talk > 0) talk_lost_connection(c->presence->talk, hid, uid);
        d_free(c->presence);
        c->presence = n;
    }
}

namespace {
int chan_is_users(const chan* c, int hid, int uid) {
    for (const void* p : {c->uinfo, c->user}) {
        const uinfo* u = static_cast<const uinfo*>(p);
        if (u && uinfo_hid(u) == hid && uinfo_uid(u) == uid) return 1;
    }
    return 0;
}
} // namespace

int user_clear_chans(int hid, int uid, int close) {
    for (chan* c = chan_getlist(); c; c = c->next) {
        if (c->to_free || !chan_is_users(c, hid, uid)) continue;
        user_clear_chan(c);
        if (close) chan_close(c, 1);
    }
    return 1;
}

void user_freeone(loggedin* r) {
    if (!r) return;
    L.held.erase(login_key(r));
    d_free(r->user_name);
    d_free(r->display);
    if (r->popup_messages) d_free(r->popup_messages);
    user_folder_names_free(r->folder_names);
    sub_free(r->subs);
    user_free_requests(r->requests);
    user_login_lists_drop(r);
    loggedin_frame_free(r);
    // Channels hold the account record, not the login, so none is left pointing here.
    d_free(r);
}

void user_exit() {
    login_behind_stop();
    loggedin* r = L.list;
    L.list = nullptr;
    L.count = 0;
    loggedin_hash_clear();
    while (r) {
        loggedin* next = r->next;
        set_offline(r);
        user_freeone(r);
        r = next;
    }
    user_login_lists_free_all();
    if (L.table) d_free(L.table);
    L.table = nullptr;
    L.hash_num = 0;
    L.hashed = 0;
}

