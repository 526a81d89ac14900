#include "check_email.h"

#include "chan.h"
#include "cgilib.h"
#include "check_email_int.h"
#include "cmd.h"
#include "decode.h"
#include "dfile.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mail_link.h"
#include "mfile.h"
#include "mivra.h"
#include "popauth.h"
#include "safe.h"
#include "smtp.h"
#include "tcplib.h"
#include "timer.h"
#include "tpl.h"
#include "user.h"
#include "user_prefs.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstdlib>
#include <cstring>
#include <openssl/crypto.h>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int SLOTS = 5;
constexpr int POP3S_PORT = 995; // POP3 over TLS from the first byte
constexpr int NOTICE_COUNT = 99; // beyond the loop guard: a notice never leaves as mail again

enum {
    CE_CLOSED = 0,
    CE_GREETING = 1,
    CE_USER = 2,
    CE_PASS = 3,
    CE_UIDL = 4,
    CE_LISTING = 5,
    CE_NEXT = 6,
    CE_UIDL_N = 7,
    CE_TOP_SEND = 8,
    CE_TOP = 9,
    CE_TOP_DATA = 10,
    CE_RETR_SEND = 11,
    CE_RETR = 12,
    CE_RETR_DATA = 13,
    CE_QUIT_SEND = 14,
    CE_QUIT = 15,
    CE_CAPA = 16,
    CE_CAPA_DATA = 17,
    CE_STLS = 18,
    CE_LOGIN = 19
};

struct {
    int enabled;
    int min_interval;
    int max_chans;
    int do_default_server, default_server_enabled, default_server_set_user, default_server_set_pass;
    char default_server[100];
    int default_interval, default_notify_offline, default_send_full_message, default_is_imap;
    char default_rules[1000];
    check_email_account* queue; // by next_check
    check_email_account* open;  // newest first
    int num_chans;
} C = {};

check_email_account default_record;

const char* pref_name(int n) {
    static char bf[32];
    nsprintf(bf, 31, "check_email_%d", n);
    return bf;
}

// Control characters would end a protocol line early; a blank splits USER's
// argument and has no place in a host name.
bool field_ok(const char* text, bool blank_ok) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p < 32 || *p == 127 || (*p == ' ' && !blank_ok)) return false;
    return true;
}

void wipe(char* text, size_t n) { OPENSSL_cleanse(text, n); }

// ---- The lists ----

void unlink_from(check_email_account** list, check_email_account* a) {
    for (check_email_account** p = list; *p; p = &(*p)->next)
        if (*p == a) {
            *p = a->next;
            a->next = nullptr;
            return;
        }
}

void queue_insert(check_email_account* a) {
    check_email_account** p = &C.queue;
    while (*p && (*p)->next_check < a->next_check) p = &(*p)->next;
    a->next = *p;
    *p = a;
}

// Back to the queue, or freed when the checker has been switched off.
void check_email_one_add(check_email_account* a) {
    if (!C.enabled) {
        check_email_free(a);
        return;
    }
    queue_insert(a);
}

void check_email_one_complete(check_email_account* a) {
    a->next_check = time_now() + a->interval;
    // A quiet check that never saw the listing stays quiet, or the next one
    // would report everything that was there before.
    if (a->listing_done) a->quiet = 0;
    a->listing_done = 0;
    a->state = CE_CLOSED;
    check_email_free_msg(a);
    check_email_one_add(a);
}

check_email_account* open_of(int chan_id) {
    for (check_email_account* a = C.open; a; a = a->next)
        if (a->chan_id == chan_id) return a;
    return nullptr;
}

// The channel forgets the account and closes; the account is the caller's.
void detach(check_email_account* a) {
    chan* c = a->chan_id ? chan_find(a->chan_id) : nullptr;
    a->chan_id = 0;
    unlink_from(&C.open, a);
    C.num_chans--;
    if (c) {
        c->to_free = 1;
        chan_do_close(c);
    }
}

// The check is over on our side: the account is rescheduled before the
// channel closes, whatever the close then calls back.
void finish(check_email_account* a) {
    detach(a);
    check_email_one_complete(a);
}

void check_email_clear_user(int uid) {
    for (check_email_account** p = &C.queue; *p;) {
        check_email_account* a = *p;
        if (a->uid != uid) {
            p = &a->next;
            continue;
        }
        *p = a->next;
        check_email_free(a);
    }
    for (check_email_account* a = C.open; a;) {
        check_email_account* next = a->next;
        if (a->uid == uid) {
            detach(a);
            check_email_free(a);
        }
        a = next;
    }
}

void dump_list(const char* label, check_email_account* list, int64_t now) {
    dmsg("%s\n", label);
    for (check_email_account* a = list; a; a = a->next)
        dmsg("%s(%d,%s,%s,%d,%d,%d)\n", label, a->uid, a->host, a->user, a->interval,
             static_cast<int>(a->next_check - now), a->chan_id);
}

// ---- Settings ----

// Splits text at single blanks: each of the first n parts is taken only when a blank follows it; the rest after the nth blank.
const char* take_ints(const char* text, int* out[], int n) {
    const char* p = text;
    for (int i = 0; i < n; i++) {
        const char* blank = strchr(p, ' ');
        if (!blank) return nullptr;
        *out[i] = atoi(p);
        p = blank + 1;
    }
    return p;
}

// ---- The POP3 dialogue ----

bool clear_auth_allowed(chan* c) { return ini_true(INI_check_email_clear_auth) || mlink_peer_is_loopback(c); }

// After the greeting (and TLS when there is one): the login, unless the
// password would go in clear to another machine.
int send_user(chan* c, check_email_account* a) {
    if (!c->ssl && !clear_auth_allowed(c)) {
        imsg("Not sending the password of %s at %s in clear: the server offers no STLS and is not on this machine "
             "(set check_email_clear_auth to allow it)\n",
             a->user, a->host);
        a->state = CE_QUIT_SEND;
        return 2;
    }
    e_printf(c, "USER %s\r\n", a->user);
    a->state = CE_USER;
    return 1;
}

// 1: wait for the next line; 0: stop reading lines; 2: go on with this line.
int step(chan* c, check_email_account* a, const char* line) {
    const bool ok = line[0] == '+';
    switch (a->state) {
    case CE_GREETING:
        if (!ok) {
            dmsg("pop welcome bad (%s)\n", line);
            finish(a);
            return 0;
        }
        if (c->ssl) return a->state = CE_LOGIN, 2;
        e_printf(c, "CAPA\r\n");
        a->state = CE_CAPA;
        return 1;
    case CE_CAPA:
        a->offers_tls = 0;
        if (ok) return a->state = CE_CAPA_DATA, 1;
        a->state = CE_LOGIN;
        return 2;
    case CE_CAPA_DATA:
        if (line[0] != '.') {
            if (!strncasecmp(line, "STLS", 4) && (!line[4] || line[4] == ' ')) a->offers_tls = 1;
            return 1;
        }
        if (a->offers_tls) {
            e_printf(c, "STLS\r\n");
            a->state = CE_STLS;
            return 1;
        }
        a->state = CE_LOGIN;
        return 2;
    case CE_STLS: {
        if (!ok) {
            imsg("pop STLS refused by %s (%s)\n", a->host, line);
            a->state = CE_LOGIN;
            return 2;
        }
        if (!mlink_start_tls(c)) {
            // The server now waits for a handshake: nothing more can be said in clear.
            imsg("pop STLS failed with %s\n", a->host);
            finish(a);
            return 0;
        }
        a->drop_input = 1;
        e_printf(c, "USER %s\r\n", a->user);
        a->state = CE_USER;
        return 0;
    }
    case CE_LOGIN:
        return send_user(c, a);
    case CE_USER:
        if (!ok) {
            dmsg("pop user %s bad (%s)\n", a->user, line);
            a->state = CE_QUIT_SEND;
            return 2;
        }
        e_printf(c, "PASS %s\r\n", a->pass);
        a->state = CE_PASS;
        return 1;
    case CE_PASS:
        if (!ok) {
            dmsg("pop pass %s bad (%s)\n", a->user, line);
            a->state = CE_QUIT_SEND;
            return 2;
        }
        e_printf(c, "UIDL\r\n");
        a->state = CE_UIDL;
        return 1;
    case CE_UIDL:
        if (!ok) {
            dmsg("pop uidl %s bad (%s)\n", a->user, line);
            a->state = CE_QUIT_SEND;
            return 2;
        }
        a->num_listed = a->listed_next = a->cur_msg = a->num_msg = 0;
        a->do_from = -1;
        a->cur_uidl[0] = 0;
        a->state = CE_LISTING;
        return 1;
    case CE_LISTING:
        check_email_uidl_line(a, line);
        if (line[0] != '.') return 1;
        a->state = CE_NEXT;
        return 2;
    case CE_NEXT:
        if (a->cur_msg > a->num_msg) return a->state = CE_QUIT_SEND, 2;
        e_printf(c, "UIDL %d\r\n", a->cur_msg);
        a->state = CE_UIDL_N;
        return 1;
    case CE_UIDL_N: {
        if (!ok) {
            dmsg("pop uidl data %s bad (%s)\n", a->user, line);
            a->state = CE_QUIT_SEND;
            return 2;
        }
        const char* b1 = strchr(line, ' ');
        const char* b2 = b1 ? strchr(b1 + 1, ' ') : nullptr;
        ncpy(a->cur_uidl, b2 ? b2 + 1 : "", CE_ID_SIZE - 1);
        a->state = CE_TOP_SEND;
        return 2;
    }
    case CE_TOP_SEND:
        check_email_free_msg(a);
        e_printf(c, "TOP %d 0\r\n", a->cur_msg);
        a->state = CE_TOP;
        return 1;
    case CE_TOP:
        if (!ok) {
            dmsg("pop top bad (%s)\n", line);
            a->state = CE_QUIT_SEND;
            return 2;
        }
        a->state = CE_TOP_DATA;
        return 1;
    case CE_TOP_DATA:
        check_email_top_data(a, line);
        if (line[0] != '.') return 1;
        if (a->fetch_full_msg) {
            dmsg("aa fetch_full_msg\n");
            a->state = CE_RETR_SEND;
            return 2;
        }
        dmsg("not fetch_full_msg\n");
        a->cur_msg++;
        ce_save_done_cur_uidl(a);
        a->state = CE_NEXT;
        return 2;
    case CE_RETR_SEND:
        e_printf(c, "RETR %d\r\n", a->cur_msg);
        a->in_msg_header = 1;
        a->state = CE_RETR;
        return 1;
    case CE_RETR:
        if (!ok) {
            dmsg("pop retr bad (%s)\n", line);
            a->state = CE_QUIT_SEND;
            return 2;
        }
        if (a->msg) d_free(a->msg);
        a->msg = nullptr;
        a->msg_len = a->msg_cap = 0;
        a->in_msg_header = 1;
        a->state = CE_RETR_DATA;
        return 1;
    case CE_RETR_DATA:
        check_email_msg_data(a, line);
        if (strcmp(line, ".") != 0) return 1;
        a->cur_msg++;
        ce_save_done_cur_uidl(a);
        a->state = CE_NEXT;
        return 2;
    case CE_QUIT_SEND:
        e_printf(c, "QUIT\r\n");
        a->state = CE_QUIT;
        return 1;
    case CE_QUIT:
        finish(a);
        return 0;
    default:
        return 1;
    }
}

int check_email_read_line(chan* c, char* line) {
    check_email_account* a = open_of(c->id);
    if (!a) return 0;
    dmsg("line=[%s]\n", line);
    for (;;) {
        const int r = step(c, a, line);
        if (r != 2) return r;
    }
}

chan* check_email_close(chan* c) {
    c->to_free = 1;
    c->proto_state = CE_CLOSED;
    check_email_account* a = open_of(c->id);
    if (!a) return c;
    a->chan_id = 0;
    unlink_from(&C.open, a);
    C.num_chans--;
    check_email_one_complete(a);
    return c;
}

chan* check_email_read(chan* c) {
    mivra_set_cmd("check_email_read");
    if (!chan_readin(c)) return check_email_close(c);
    if (!open_of(c->id)) {
        c->cinlen = 0;
        return c;
    }
    chan_lines(c, check_email_read_line);
    if (check_email_account* a = open_of(c->id); a && a->drop_input) {
        a->drop_input = 0;
        c->cinlen = 0;
    }
    return c;
}

// 0 when no channel can be had now; 1 when the check started or was rescheduled.
int check_email_do_one(check_email_account* a) {
    if (C.num_chans >= C.max_chans) {
        dmsg("too many channels currently used checking email now\n");
        return 0;
    }
    char host[100];
    int port = 0;
    if (!pop_host_port(a->host, 0, host, sizeof host, &port) || !check_email_port_allowed(a->host)) {
        imsg("Not checking mail of user %d at %s: not a host with a port of check_email_ports (%s)\n", a->uid,
             a->host, ini_get(INI_check_email_ports));
        check_email_one_complete(a);
        return 1;
    }
    chan* c = chan_new(2);
    if (!c) {
        dmsg("too many channel in use to try and check email now\n");
        return 0;
    }
    c->read_cb = check_email_read;
    c->write_cb = chan_write;
    c->close_cb = check_email_close;
    c->type = CHAN_CHECK_EMAIL;
    c->keepalive = 1;
    c->proto_state = CE_GREETING;
    chan_add(c);
    a->state = CE_GREETING;
    a->offers_tls = a->drop_input = 0;
    if (!chan_tcp_openx(c, host, port, port == POP3S_PORT)) {
        dmsg("open failed\n");
        c->proto_state = 0;
        c->to_free = 1;
        check_email_one_complete(a);
        return 1;
    }
    dmsg("open successful\n");
    a->chan_id = c->id;
    C.num_chans++;
    a->next = C.open;
    C.open = a;
    return 1;
}

int check_email_one_begin(check_email_account* a, int after_pref_change) {
    if (!C.enabled || !a->enabled || !a->host[0] || !a->user[0] || !a->pass[0]) return 0;
    if (!field_ok(a->host, false) || !field_ok(a->user, false) || !field_ok(a->pass, true)) {
        imsg("Mail-check account %d of user %d has a host, user name or password that cannot be sent\n", a->num,
             a->uid);
        return 0;
    }
    a->next_check = time_now();
    a->quiet = a->notify_offline ? 0 : 1;
    if (after_pref_change && a->num_seen > 0) a->quiet = 0;
    queue_insert(a);
    return 1;
}

void check_email_begin_user(int uid, int after_pref_change) {
    for (int n = 1; n <= SLOTS; n++) {
        const char* v = user_value_get(uid, pref_name(n));
        if (!v[0]) continue;
        check_email_account* a = check_email_from_pref(v);
        a->uid = uid;
        a->num = n;
        if (!check_email_one_begin(a, after_pref_change)) check_email_free(a);
    }
}

// ---- The preference value ----

// A field of the value: its text up to the next '|' (line escapes undone); false when the separator is missing.
bool next_field(const char** p, std::string* out) {
    const char* bar = strchr(*p, '|');
    if (!bar) return false;
    out->assign(*p, bar);
    *p = bar + 1;
    std::vector<char> bf(out->begin(), out->end());
    bf.push_back(0);
    lib_string_decode(bf.data());
    *out = bf.data();
    return true;
}

void add_field(std::string* out, const char* text) {
    char bf[5000];
    lib_line_encode(text, -1, bf, sizeof bf);
    *out += bf;
    *out += '|';
}

std::string masked(const char* pass) { return pass[0] ? USER_PREF_SECRET_SHOWN : ""; }

// ---- Preferences page and client lines ----

void check_email_hprint(const char* name, const check_email_account* a) {
    std::string v;
    char bf[5000];
    for (const char* text : {a->host, a->user}) {
        lib_line_encode(text, -1, bf, sizeof bf);
        v += std::string(bf) + ":";
    }
    lib_line_encode(masked(a->pass).c_str(), -1, bf, sizeof bf);
    v += std::string(bf) + ":";
    for (int n : {static_cast<int>(a->enabled), static_cast<int>(a->notify_offline),
                  static_cast<int>(a->send_full_message), a->interval, static_cast<int>(a->is_imap)})
        v += std::to_string(n) + ":";
    lib_line_encode(a->match, -1, bf, sizeof bf);
    v += std::string(bf) + ":";
    std::string line = name;
    line += " ";
    line += lib_string_encode(v.c_str());
    line += "\r\n";
    hprint(line.c_str());
}

// The in-use slots in order: their records (uid, num set).
std::vector<check_email_account*> collect(int uid) {
    std::vector<check_email_account*> out;
    user_prefs_get(uid);
    for (int n = 1; n <= SLOTS; n++) {
        const char* v = user_pref_get(pref_name(n));
        if (!v[0] || v[0] == 'x') continue;
        check_email_account* a = check_email_from_pref(v);
        a->uid = uid;
        a->num = n;
        out.push_back(a);
    }
    return out;
}

} // namespace

// ---- Records ----

check_email_account* check_email_new() {
    return static_cast<check_email_account*>(d_malloc(sizeof(check_email_account)));
}

void check_email_free_msg(check_email_account* a) {
    for (int i = 0; i < a->num_headers; i++) d_free(a->headers[i]);
    a->num_headers = 0;
    if (a->msg) d_free(a->msg);
    a->msg = nullptr;
    a->msg_len = a->msg_cap = 0;
}

void check_email_free(check_email_account* a) {
    if (!a) return;
    check_email_free_msg(a);
    wipe(a->pass, sizeof a->pass);
    d_free(a);
}

check_email_account* default_ce() {
    check_email_account& d = default_record;
    memset(&d, 0, sizeof d);
    d.enabled = 1;
    d.interval = C.default_interval;
    d.is_imap = static_cast<char>(C.default_is_imap);
    d.notify_offline = static_cast<char>(C.default_notify_offline);
    d.send_full_message = static_cast<char>(C.default_send_full_message);
    ncpy(d.match, C.default_rules, sizeof d.match - 1);
    return &d;
}

const char* check_email_to_pref(const check_email_account* a) {
    static std::string out;
    out = "2|";
    for (int n : {static_cast<int>(a->enabled), static_cast<int>(a->auto_created), a->interval,
                  static_cast<int>(a->is_imap), static_cast<int>(a->notify_offline),
                  static_cast<int>(a->send_full_message)})
        out += std::to_string(n) + "|";
    add_field(&out, a->host);
    add_field(&out, a->user);
    add_field(&out, a->pass);
    out += std::to_string(a->num_seen) + "|";
    std::string match = a->match;
    for (char& ch : match)
        if (ch == '\r' || ch == '\n') ch = ' ';
    add_field(&out, match.c_str());
    for (int i = 0; i < a->num_seen; i++) add_field(&out, a->seen[i]);
    if (out.size() > CE_PREF_MAX) out.resize(CE_PREF_MAX);
    return out.c_str();
}

check_email_account* check_email_from_pref(const char* value) {
    check_email_account* a = check_email_new();
    const char* p = value ? value : "";
    std::string f;
    if (!next_field(&p, &f)) return a;
    const int version = atoi(f.c_str());
    if (version != 1 && version != 2) return a;
    char* flags[] = {&a->enabled, &a->auto_created, nullptr, &a->is_imap, &a->notify_offline, &a->send_full_message};
    for (int i = 0; i < 6; i++) {
        if (!next_field(&p, &f)) return a;
        if (flags[i]) *flags[i] = static_cast<char>(atoi(f.c_str()));
        else a->interval = atoi(f.c_str());
    }
    if (a->interval < C.min_interval) a->interval = C.min_interval;
    char* texts[] = {a->host, a->user, a->pass};
    const int sizes[] = {99, 49, 49};
    for (int i = 0; i < 3; i++) {
        if (!next_field(&p, &f)) return a;
        ncpy(texts[i], f.c_str(), sizes[i]);
    }
    if (version == 1) {
        if (!next_field(&p, &f)) return a;
        if (!f.empty()) {
            ncpy(a->seen[0], f.c_str(), CE_ID_SIZE - 1);
            a->num_seen = 1;
        }
        if (next_field(&p, &f)) ncpy(a->match, f.c_str(), sizeof a->match - 1);
        return a;
    }
    if (!next_field(&p, &f)) return a;
    int count = atoi(f.c_str());
    count = count < 0 ? 0 : count > CE_IDS ? CE_IDS : count;
    if (!next_field(&p, &f)) return a;
    ncpy(a->match, f.c_str(), sizeof a->match - 1);
    for (int i = 0; i < count && next_field(&p, &f); i++)
        if (!f.empty()) ncpy(a->seen[a->num_seen++], f.c_str(), CE_ID_SIZE - 1);
    return a;
}

void check_email_disk_save(check_email_account* a) {
    user_prefs_get(a->uid);
    user_pref_set(pref_name(a->num), check_email_to_pref(a));
    if (!user_prefs_save(a->uid)) emsg("Cannot store the mail-check account %d of user %d\n", a->num, a->uid);
}

// ---- The listing ----

namespace {

bool in_seen(const check_email_account* a, const char* id) {
    for (int i = 0; i < a->num_seen; i++)
        if (!strcmp(a->seen[i], id)) return true;
    return false;
}

// Entry i of the listing ring in listing order (0 the oldest held).
const char* listed_at(const check_email_account* a, int i) {
    return a->listed[(a->listed_next - a->num_listed + i + 2 * CE_IDS) % CE_IDS];
}

void listing_complete(check_email_account* a) {
    dmsg("at completion, num_msg=%d do_from=%d,cur_uidl=[%s]\n", a->num_msg, a->do_from, a->cur_uidl);
    a->listing_done = 1;
    if (a->do_from == -1) a->do_from = 1;
    if (a->do_from >= 1 && a->do_from <= a->num_msg) {
        int n = a->num_msg - a->do_from + 1;
        if (n > a->num_listed) n = a->num_listed;
        if (n < 0 || a->quiet) n = 0;
        const int k = a->num_listed - n;
        if (k >= 1) {
            dmsg("copy to index=%d from_index=%d\n", 0, (a->listed_next - n - k + 2 * CE_IDS) % CE_IDS);
            for (int i = 0; i < k; i++) ncpy(a->seen[i], listed_at(a, i), CE_ID_SIZE - 1);
            a->num_seen = k;
            check_email_disk_save(a);
        }
        dmsg("do msgs for user %d from msg-num %d to %d\n", a->uid, a->do_from, a->num_msg);
        if (a->quiet) a->do_from = a->num_msg + 1;
    } else {
        bool changed = a->num_listed < a->num_seen;
        for (int i = 0; !changed && i < a->num_listed; i++) changed = strcmp(listed_at(a, i), a->seen[i]) != 0;
        if (changed) {
            dmsg("***** Changes - saving\n");
            // In listing order, so that the oldest is dropped first when the list is full.
            char copy[CE_IDS][CE_ID_SIZE];
            for (int i = 0; i < a->num_listed; i++) ncpy(copy[i], listed_at(a, i), CE_ID_SIZE - 1);
            memcpy(a->seen, copy, sizeof copy);
            a->num_seen = a->num_listed;
            check_email_disk_save(a);
        } else {
            dmsg("***** No changes - not saving\n");
        }
    }
    a->cur_msg = a->do_from;
}

} // namespace

void check_email_uidl_line(check_email_account* a, const char* line) {
    dmsg("uidl_data_line (%s)\n", line);
    if (line[0] == '.') {
        listing_complete(a);
        return;
    }
    const char* blank = strchr(line, ' ');
    if (!blank) return;
    a->cur_msg++;
    const int number = atoi(line);
    if (number != a->cur_msg) return;
    if (number > a->num_msg) a->num_msg = number;
    char id[CE_ID_SIZE];
    ncpy(id, blank + 1, CE_ID_SIZE - 1);
    id[strcspn(id, "\r\n")] = 0;
    ncpy(a->cur_uidl, id, CE_ID_SIZE - 1);
    dmsg("uidl for msg %d=[%s]\n", number, id);
    if (in_seen(a, id)) a->do_from = number + 1;
    ncpy(a->listed[a->listed_next], id, CE_ID_SIZE - 1);
    a->listed_next = (a->listed_next + 1) % CE_IDS;
    if (a->num_listed < CE_IDS) a->num_listed++;
}

void ce_save_done_cur_uidl(check_email_account* a) {
    dmsg("ce_save_done_cur_uidl(%d,[%s])\n", a->uid, a->cur_uidl);
    if (!a->cur_uidl[0]) return;
    if (a->num_seen >= CE_IDS) {
        memmove(a->seen[0], a->seen[1], static_cast<size_t>(CE_IDS - 1) * CE_ID_SIZE);
        a->num_seen = CE_IDS - 1;
    }
    ncpy(a->seen[a->num_seen++], a->cur_uidl, CE_ID_SIZE - 1);
    check_email_disk_save(a);
}

// ---- Match rules ----

namespace {

// The value of a header named by its translation: the English header's value.
const char* check_email_lang_check(check_email_account* a, const std::string& name) {
    const std::pair<const char*, const char*> names[] = {
        {"subject", lang_get("subject:")}, {"from", lang_get("from:")}, {"to", lang_get("to:")}};
    const std::string written = name + ":";
    for (const auto& [english, translated] : names)
        if (strcasecmp(translated, (std::string(english) + ":").c_str()) && !strcasecmp(written.c_str(), translated))
            return check_email_get_header(a, english);
    return "";
}

bool word_is(const std::string& word, const char* english, const char* translated) {
    return !strcasecmp(word.c_str(), english) || !strcasecmp(word.c_str(), translated);
}

// "not" or its translation, then a blank: the length to skip, else 0.
size_t not_prefix(const char* text) {
    if (!strncasecmp(text, "not ", 4)) return 4;
    const char* t = lang_get("not");
    const size_t n = strlen(t);
    if (n && !strncasecmp(text, t, n) && text[n] == ' ') return n + 1;
    return 0;
}

int check_email_match_rules2(check_email_account* a, const char* rules) {
    dmsg("pre call [%s]\n", rules);
    while (*rules == ' ') rules++;
    if (!*rules) return 1;
    int result;
    if (size_t skip = not_prefix(rules)) {
        result = !check_email_match_rules2(a, rules + skip);
    } else if (*rules == '(') {
        int depth = 0;
        const char* close = nullptr;
        for (const char* p = rules; *p; p++) {
            depth += *p == '(' ? 1 : *p == ')' ? -1 : 0;
            if (depth == 0) {
                close = p;
                break;
            }
        }
        if (!close) {
            result = 0;
        } else {
            const std::string inside(rules + 1, close);
            result = check_email_match_rules2(a, inside.c_str());
            const char* rest = close + 1;
            while (*rest == ' ') rest++;
            const char* blank = strchr(rest, ' ');
            if (*rest && blank) {
                const std::string word(rest, blank);
                if (word_is(word, "and", lang_get("and"))) result = result ? check_email_match_rules2(a, blank + 1) : 0;
                else if (word_is(word, "or", lang_get("or"))) result = result ? 1 : check_email_match_rules2(a, blank + 1);
            }
        }
    } else {
        result = check_email_rule_match(a, rules);
    }
    dmsg("match [%s]=%d\n", rules, result);
    return result;
}

} // namespace

const char* check_email_get_header(check_email_account* a, const char* name) {
    const size_t n = strlen(name);
    for (int i = 0; i < a->num_headers; i++) {
        const char* h = a->headers[i];
        if (!strncasecmp(h, name, n) && h[n] == ':') return h + n + 1 + (h[n + 1] == ' ' ? 1 : 0);
    }
    return "";
}

int check_email_rule_match(check_email_account* a, const char* condition) {
    if (!condition[0] || condition[0] == '*') return 1;
    const char* colon = strchr(condition, ':');
    if (!colon) return 0;
    const std::string name(condition, colon);
    const char* value = check_email_get_header(a, name.c_str());
    if (!value[0]) value = check_email_lang_check(a, name);
    if (!value[0]) return 0;
    const char* pattern = colon + 1;
    if (*pattern == ' ') pattern++;
    if (!*pattern || !strcmp(pattern, "*")) return 1;
    return strcasestr(value, pattern) != nullptr;
}

int check_email_match_rules(check_email_account* a, const char* rules) { return check_email_match_rules2(a, rules); }

int check_email_match_msg(check_email_account* a) {
    int result = 1;
    if (a->match[0]) {
        int opens = 0, depth = 0, deepest = 0;
        for (const char* p = a->match; *p; p++) {
            if (*p == '(') {
                opens++;
                if (++depth > deepest) deepest = depth;
            } else if (*p == ')') {
                depth--;
            }
        }
        result = opens > 19 || deepest > 4 ? 0 : check_email_match_rules(a, a->match);
    }
    dmsg("Match Rule [%s]=%d\n", a->match, result);
    return result;
}

void check_email_top_data(check_email_account* a, const char* line) {
    dmsg("top_data=[%s]\n", line);
    if (line[0] == '.') {
        a->fetch_full_msg = 0;
        if (!check_email_match_msg(a)) return;
        if (a->send_full_message) {
            dmsg("send_full_msg\n");
            a->fetch_full_msg = 1;
        } else {
            dmsg("give_msg\n");
            check_email_give_msg(a);
        }
        return;
    }
    if (line[0] && a->num_headers < CE_HEADERS) a->headers[a->num_headers++] = d_strdup(line);
}

void check_email_msg_data(check_email_account* a, const char* line) {
    dmsg("retr line [%s]\n", line);
    if (!strcmp(line, ".")) {
        check_email_give_msg(a);
        return;
    }
    if (line[0] == '.') line++;
    if (!line[0]) a->in_msg_header = 0;
    if (a->in_msg_header) return;
    const int64_t len = static_cast<int64_t>(strlen(line));
    if (a->msg_len + len + 2 > CE_BODY_MAX) return;
    if (a->msg_len + len + 3 > a->msg_cap) {
        int64_t cap = a->msg_cap ? a->msg_cap * 2 : 4096;
        while (cap < a->msg_len + len + 3) cap *= 2;
        char* grown = static_cast<char*>(a->msg ? d_realloc(a->msg, cap) : d_malloc_nozero(cap));
        if (!grown) return;
        a->msg = grown;
        a->msg_cap = cap;
    }
    memcpy(a->msg + a->msg_len, line, static_cast<size_t>(len));
    memcpy(a->msg + a->msg_len + len, "\r\n", 3);
    a->msg_len += len + 2;
}

int check_email_give_msg(check_email_account* a) {
    dmsg("check_email_give_msg()\n");
    char path[5000];
    file_work2(path, "check_email.tmp");
    mem_remove(path);
    MFILE* f = mem_fopen(path, "wbm");
    if (!f) {
        emsg("Cannot create %s for a new-mail notice\n", file_shown(path));
        return 0;
    }
    std::string text;
    for (int i = 0; i < a->num_headers; i++) text += std::string(a->headers[i]) + "\r\n";
    text += "\r\n";
    if (a->fetch_full_msg && a->msg_len > 0) {
        text.append(a->msg, static_cast<size_t>(a->msg_len));
    } else {
        const std::string account = std::string(a->user) + "@" + a->host;
        text += lang_stringf("You have new email at %s", account.c_str());
        text += "\r\n";
    }
    const bool written = mem_fwrite(text.data(), 1, text.size(), f) == text.size();
    if (mem_fclose(&f) != 0 || !written) {
        emsg("Cannot write %s for a new-mail notice\n", file_shown(path));
        mem_remove(path);
        return 0;
    }
    // Its headers and text as the store keeps them: encoded words and declared sets in UTF-8.
    smtp_post_fix_headers(path, nullptr, 0, nullptr);
    const uinfo* u = uinfo_find(host_id(), a->uid, 0);
    int temp = 0;
    char err[5000] = "";
    const int delivered = smtp_post_to_user(path, a->uid, u ? uinfo_display(u) : "", &temp, err, NOTICE_COUNT, 1);
    if (!delivered) imsg("New-mail notice for user %d not delivered (%s)\n", a->uid, err);
    mem_remove(path);
    return delivered ? 1 : 0;
}

// ---- The checker ----

int check_email_queued(int uid) {
    int n = 0;
    for (check_email_account* a = C.queue; a; a = a->next) n += a->uid == uid;
    return n;
}

int check_email_open(int uid) {
    int n = 0;
    for (check_email_account* a = C.open; a; a = a->next) n += a->uid == uid;
    return n;
}

int check_email_chans() { return C.num_chans; }

int check_email_port_allowed(const char* host) {
    char name[100];
    int port = 0;
    if (!pop_host_port(host, 0, name, sizeof name, &port)) return 0;
    const std::string list = std::string(" ") + ini_get(INI_check_email_ports) + " ";
    for (size_t p = 0; (p = list.find_first_of("0123456789", p)) != std::string::npos;) {
        const size_t end = list.find_first_not_of("0123456789", p);
        if (atoi(list.substr(p, end - p).c_str()) == port) return 1;
        p = end;
    }
    return 0;
}

void check_email_ini_loaded() {
    C.enabled = ini_true(INI_check_email_enabled);
    C.min_interval = static_cast<int>(ini_get_int(INI_check_email_min_interval));
    C.max_chans = static_cast<int>(ini_get_int(INI_check_email_max_chans));
    C.do_default_server = C.default_server_enabled = C.default_server_set_user = C.default_server_set_pass = 0;
    C.default_server[0] = 0;
    if (ini_def(INI_check_email_default_server)) {
        int* parts[] = {&C.default_server_enabled, &C.default_server_set_user, &C.default_server_set_pass};
        if (const char* host = take_ints(ini_get(INI_check_email_default_server), parts, 3))
            ncpy(C.default_server, host, sizeof C.default_server - 1);
        C.do_default_server = C.default_server[0] != 0;
    } else if (ini_def(INI_email_add)) {
        const char* add = ini_get(INI_email_add);
        if (strcmp(add, "0") != 0 && strcmp(add, "1") != 0) {
            ncpy(C.default_server, add, sizeof C.default_server - 1);
            C.do_default_server = 1;
            C.default_server_set_user = C.default_server_set_pass = 1;
        }
    } else if (auth_is_pop()) {
        ncpy(C.default_server, ini_get(INI_auth_pop_host), sizeof C.default_server - 1);
        C.do_default_server = C.default_server[0] != 0;
        C.default_server_set_user = C.default_server_set_pass = 1;
    }
    C.default_interval = 60;
    C.default_notify_offline = C.default_send_full_message = C.default_is_imap = 0;
    C.default_rules[0] = 0;
    int* parts[] = {&C.default_interval, &C.default_notify_offline, &C.default_send_full_message, &C.default_is_imap};
    const std::string defaults = ini_get(INI_check_email_defaults);
    // Each number counts only when a blank follows it, so one is taken at a time.
    const char* p = defaults.c_str();
    for (int i = 0; i < 4 && p; i++) {
        int* one[] = {parts[i]};
        p = take_ints(p, one, 1);
    }
    if (p) ncpy(C.default_rules, p, sizeof C.default_rules - 1);
    imsg("check_email defaults are %d:%d:%d:%d:[%s]\n", C.do_default_server, C.default_server_enabled,
         C.default_server_set_user, C.default_server_set_pass, C.default_server);
    imsg("check_email defaults 2 are %d:%d:%d:%d:[%s]\n", C.default_interval, C.default_notify_offline,
         C.default_send_full_message, C.default_is_imap, C.default_rules);
}

void check_email_free_all() {
    while (check_email_account* a = C.queue) {
        C.queue = a->next;
        check_email_free(a);
    }
    while (check_email_account* a = C.open) {
        C.open = a->next;
        a->chan_id = 0;
        check_email_free(a);
    }
    C.num_chans = 0;
}

void check_email_do() {
    if (!C.enabled) return;
    const int64_t now = time_now();
    if (C.queue || C.open) {
        dmsg("ce_debug - num_chans=%d\n", C.num_chans);
        dump_list("QUEUE:", C.queue, now);
        dump_list("OPEN:", C.open, now);
    }
    while (C.queue && C.queue->next_check <= now) {
        check_email_account* a = C.queue;
        C.queue = a->next;
        a->next = nullptr;
        if (!check_email_do_one(a)) {
            a->next = C.queue;
            C.queue = a;
            return;
        }
    }
}

int check_email_takes_login_password() { return C.enabled && C.do_default_server && C.default_server_set_pass; }

int check_email_apply_default(int uid, const char* user, const char* pass, const char* email) {
    if (!C.enabled) return 0;
    user_prefs_get(uid);
    if (user_pref_get(pref_name(1))[0]) return 0;
    check_email_account* a = default_ce();
    if (C.do_default_server) {
        if (C.default_server_set_pass && (!pass || !pass[0])) return 0;
        a->enabled = static_cast<char>(C.default_server_enabled);
        if (C.default_server_set_user) ncpy(a->user, user ? user : "", sizeof a->user - 1);
        if (C.default_server_set_pass) ncpy(a->pass, pass, sizeof a->pass - 1);
        ncpy(a->host, C.default_server, sizeof a->host - 1);
    } else {
        const char* at = email ? strchr(email, '@') : nullptr;
        if (!at) return 0;
        a->enabled = 1;
        ncpy(a->user, email, static_cast<int>(at - email) < 49 ? static_cast<int>(at - email) : 49);
        ncpy(a->host, at + 1, sizeof a->host - 1);
    }
    a->auto_created = 1;
    a->uid = uid;
    a->num = 1;
    check_email_disk_save(a);
    wipe(a->pass, sizeof a->pass);
    check_email_prefs_updated(uid, user_state_get(host_id(), uid));
    return 1;
}

void check_email_tpl_set(int uid, int for_client) {
    if (!C.enabled) return;
    if (for_client) {
        hprintf("pref_ce_enabled %d\r\n", SLOTS);
        check_email_hprint("pref_ce_default", default_ce());
    }
    std::vector<check_email_account*> list = collect(uid);
    if (for_client) {
        for (check_email_account* a : list) check_email_hprint("pref_ce_value", a);
        for (check_email_account* a : list) check_email_free(a);
        return;
    }
    const bool add = list.size() < SLOTS;
    if (add) {
        check_email_account* d = check_email_new();
        *d = *default_ce();
        list.push_back(d);
    }
    std::string options, values;
    for (size_t i = 0; i < list.size(); i++) {
        const check_email_account* a = list[i];
        const int form = static_cast<int>(i) + 1;
        const bool is_add = add && i + 1 == list.size();
        std::string label = is_add ? std::string("<") + lang_get("Add Email Account") + ">"
                                   : std::string(a->host) + " - " + a->user;
        // Encoded for the desktop client's page too: it is HTML there as well.
        label = lib_html_encode(label.c_str());
        char bf[5000];
        nsprintf(bf, sizeof bf - 1, "<option value=\"ce_%d\"%s>%s</option>\r\n", form, i == 0 ? " selected" : "",
                 label.c_str());
        options += bf;
        const std::string interval = std::to_string(a->interval), slot = std::to_string(is_add ? 0 : a->num);
        const std::pair<const char*, std::string> fields[] = {
            {"host", a->host},
            {"user", a->user},
            {"pass", masked(a->pass)},
            {"match", a->match},
            {"enabled", a->enabled ? "checked" : ""},
            {"notify_offline", a->notify_offline ? "checked" : ""},
            {"send_full_message", a->send_full_message ? "checked" : ""},
            {"interval", interval},
            {"slot", slot},
        };
        for (const auto& [name, text] : fields) {
            const std::string encoded = lib_html_encode(text.c_str());
            nsprintf(bf, sizeof bf - 1, "<input type=hidden name=\"ce_%s_%d\" id=\"ce_%s_%d\" value=\"%s\">\r\n", name,
                     form, name, form, encoded.c_str());
            values += bf;
            nsprintf(bf, sizeof bf - 1, "ce_%s_%d", name, static_cast<int>(i));
            tpl_set(bf, text.c_str());
            if (i == 0) {
                nsprintf(bf, sizeof bf - 1, "ce_%s", name);
                tpl_set(bf, text.c_str());
            }
        }
    }
    tpl_set_raw("ce_options", options.c_str());
    tpl_set_raw("ce_values", values.c_str());
    for (check_email_account* a : list) check_email_free(a);
}

void check_email_tpl_get() {
    if (!C.enabled) return;
    const int uid = user_prefs_loaded_uid();
    // What every slot holds before the form is applied: an entry takes the
    // seen list, flag and stored password of the slot it was shown from.
    check_email_account* before[SLOTS + 1] = {};
    int in_use[SLOTS + 1] = {}, shown[SLOTS + 1] = {};
    int num_shown = 0;
    for (int n = 1; n <= SLOTS; n++) {
        const char* v = user_pref_get(pref_name(n));
        before[n] = check_email_from_pref(v);
        in_use[n] = before[n]->host[0] || !strcmp(v, "x");
        if (v[0] && v[0] != 'x') shown[++num_shown] = n;
    }
    std::vector<std::string> out(SLOTS + 1);
    auto field = [](const char* name, int n) {
        char bf[64];
        nsprintf(bf, 63, "ce_%s_%d", name, n);
        return std::string(form_find(bf));
    };
    for (int n = 1; n <= SLOTS; n++) {
        const std::string host = field("host", n), user = field("user", n), pass = field("pass", n);
        char slot_name[64];
        nsprintf(slot_name, 63, "ce_slot_%d", n);
        int from = form_value_specified(slot_name) ? form_find_int(slot_name) : n <= num_shown ? shown[n] : 0;
        if (from < 0 || from > SLOTS) from = 0;
        if (!field_ok(host.c_str(), false) || !field_ok(user.c_str(), false) || !field_ok(pass.c_str(), true)) {
            imsg("Mail-check account %d of user %d refused: its host, user name or password holds a control "
                 "character or a blank\n",
                 n, uid);
            out[n] = user_pref_get(pref_name(n)); // the slot keeps what it held
            continue;
        }
        check_email_account* a = check_email_new();
        if (from) {
            const check_email_account* b = before[from];
            memcpy(a->seen, b->seen, sizeof a->seen);
            a->num_seen = b->num_seen;
            a->auto_created = b->auto_created;
        }
        ncpy(a->host, host.c_str(), sizeof a->host - 1);
        ncpy(a->user, user.c_str(), sizeof a->user - 1);
        if (from && pass == masked(before[from]->pass)) ncpy(a->pass, before[from]->pass, sizeof a->pass - 1);
        else ncpy(a->pass, pass.c_str(), sizeof a->pass - 1);
        ncpy(a->match, field("match", n).c_str(), sizeof a->match - 1);
        a->enabled = !field("enabled", n).empty();
        a->notify_offline = !field("notify_offline", n).empty();
        a->send_full_message = !field("send_full_message", n).empty();
        a->interval = atoi(field("interval", n).c_str());
        if (a->interval < C.min_interval) a->interval = C.min_interval;
        out[n] = a->host[0] ? check_email_to_pref(a) : in_use[n] ? "x" : "";
        check_email_free(a);
    }
    for (int n = 1; n <= SLOTS; n++) {
        user_pref_set(pref_name(n), out[n].c_str());
        OPENSSL_cleanse(out[n].data(), out[n].size());
        check_email_free(before[n]);
    }
}

void check_email_prefs_updated(int uid, int state) {
    if (state == USER_STATE_OFFLINE) return;
    check_email_clear_user(uid);
    check_email_begin_user(uid, 1);
}

void check_email_state_change(int uid, int old_state, int state) {
    if (main_is_exiting() || mivra_is_freeing()) return;
    dmsg("check_email_state_change(%d,%d,%d)\n", uid, old_state, state);
    if (state == USER_STATE_OFFLINE) check_email_clear_user(uid);
    else if (old_state == USER_STATE_OFFLINE) check_email_begin_user(uid, 0);
}
