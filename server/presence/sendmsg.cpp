/*
 * Checks whether a client can be reached on its own listening port and later pushes text to it
 * there. sendmsg_login parks the request and sends a test to the client; check_answer resumes the
 * parking, which ends in the login or the reconnect callback. sendmsg_record then stores the
 * address in the login record, where sendmsg_user reads it for each push. The answer to a push is
 * matched by its id in the shared list S.pushes and handed to sendmsg_user_cb, which stops further
 * pushes after a failure.
 */
#include "sendmsg.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_login.h"
#include "cmd_updates.h"
#include "cmd_wait.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "safe.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "web.h"

#include <cstdlib>
#include <cstring>

namespace {

// One push on its way: the login it was sent for.
struct push_rec {
    int id;
    int uid;
    // The login's token when the push was sent; sendmsg_user_cb compares it to notice that the
    // user has logged in anew since.
    uint64_t token;
    push_rec* next;
};

struct {
    push_rec* pushes;
    int next_id;
    int starting;     // a check is being started: a failure found at once is kept here
    int start_failed;
    int dropping;     // the parking of a check that could not start is being ended
} S = {nullptr, 0, 0, 0, 0};

// 1 when word is one of the blank-separated words of list.
bool word_in_list(const char* word, const char* list) {
    const size_t n = strlen(word);
    // An empty word is refused first, because a list ending in a blank yields an empty last word
    // that would equal it.
    if (!n || !list) return false;
    for (const char* p = list; *p;) {
        while (*p == ' ') p++;
        const char* end = p;
        while (*end && *end != ' ') end++;
        if (static_cast<size_t>(end - p) == n && !strncmp(p, word, n)) return true;
        p = end;
    }
    return false;
}

// The check's answer or failure resumes the request parked for it.
void check_answer(int chan_id, int wait_no, int ok, int, const char* text, chan*) {
    // Called from within web_request_pinned, before sendmsg_login has returned. The outcome is
    // noted and sendmsg_login itself ends the parking, so the request is not resumed underneath
    // its caller.
    if (S.starting) {
        S.start_failed = 1;
        return;
    }
    wait_command_results(chan_id, wait_no, ok, 1, text);
}

void parking_dropped(chan*, int, const char*) {}

bool reply_passed(int ok, const char* reply) { return ok && reply && reply[0] == '+'; }

void push_answer(int id, int, int ok, int show, const char* text, chan*) {
    for (push_rec** p = &S.pushes; *p; p = &(*p)->next) {
        if ((*p)->id != id) continue;
        // Unlinked before the callback runs, so the list is consistent whatever the callback does.
        // An id that is not in the list is ignored.
        push_rec* r = *p;
        *p = r->next;
        sendmsg_user_cb(r->uid, r->token, ok, show, text);
        d_free(r);
        return;
    }
}

// The token number the listener echoed: behind "+OK ", the number after the second '_'.
bool reply_token(const char* reply, uint64_t* token) {
    if (!reply || strncmp(reply, "+OK ", 4)) return false;
    const char* p = strchr(reply + 4, '_');
    if (p) p = strchr(p + 1, '_');
    // strtoull would accept blanks or a sign and give 0 for no digits, so a digit is required
    // first. "+OK a_b_123" yields 123.
    if (!p || p[1] < '0' || p[1] > '9') return false;
    char* end = nullptr;
    *token = strtoull(p + 1, &end, 10);
    return true;
}

} // namespace

// slport wins when both ports are given. The outputs are set even when the result is 0 for a
// missing or non-positive port.
int sendmsg_form_find_lport(int* lport, int* ssl) {
    *lport = form_find_int("lport");
    *ssl = 0;
    if (form_value_specified("slport")) {
        *ssl = 1;
        *lport = form_find_int("slport");
    }
    return *lport > 0;
}

// The buffer needs 65 bytes. A value that is not exactly 64 hex digits gives an empty string, even
// if part of it was already written.
const char* sendmsg_form_pin(char* pin) {
    pin[0] = 0;
    const char* v = form_find("slcert");
    if (!v || strlen(v) != 64) return pin;
    for (int i = 0; i < 64; i++) {
        const char ch = v[i];
        // Lower case throughout, because sendmsg_match compares pins with strcmp.
        if (ch >= 'A' && ch <= 'F') pin[i] = static_cast<char>(ch - 'A' + 'a');
        else if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) pin[i] = ch;
        else return pin[0] = 0, pin;
    }
    pin[64] = 0;
    return pin;
}

int sendmsg_allow_listen_login() { return chan_get_num_chans() >= ini_get_int(INI_client_listen_threshold); }

// 1 means the request is parked and a callback will answer it; 0 means the caller has to go on
// itself, without a listening client.
int sendmsg_login(chan* c, int uid, int restore, int port, int ssl, const char* pin, const char* ips, int ctok,
                  int reconnect) {
    if (!c || c->socket == CHAN_NO_SOCKET) return 0;
    char ip[100];
    ncpy(ip, lib_ip(c->socket), 99);
    if (!word_in_list(ip, ips)) {
        // A client behind address translation cannot be reached at the address we see.
        imsg("remote ip does not match list [%s] [%s]\n", ip, ips ? ips : "");
        return 0;
    }
    char body[100];
    nsprintf(body, 99, "ks_client_check %d", ctok);
    // Parking comes before the request because the answer is assigned through the wait number it
    // returns.
    const int n = cmd_wait_park_result(c, WAIT_REMOTE, uid, d_strdup(body),
                                       reconnect ? sendmsg_reconnect_cb : sendmsg_login_cb, restore);
    dmsg("sendmsg_login(%d,%d,%s,%d,%d) wait %d\n", c->id, uid, ip, port, ssl, n);
    S.starting = 1;
    S.start_failed = 0;
    web_request_pinned(c->id, n, ip, port, ssl, ssl ? pin : nullptr, body, static_cast<int>(strlen(body)), check_answer,
                       1);
    S.starting = 0;
    if (!S.start_failed) return 1;
    // No connection could even be started: the caller goes on without listening.
    S.dropping = 1;
    // With an empty finish callback and dropping set, the login and reconnect callbacks return at
    // once, so the parking ends without answering a request that the caller is about to continue.
    c->wait_finish_cb = parking_dropped;
    wait_command_results(c->id, n, 0, 0, "");
    S.dropping = 0;
    return 0;
}

int sendmsg_login_cb(int ok, int uid, int, const char*, const char* reply) {
    if (S.dropping) return 0;
    chan* c = cmd_cur_chan();
    // The user is looked up again, since time has passed since the parking. A failed check still
    // leads to r_login_raw, which gets the outcome in passed.
    const uinfo* u = uinfo_find(host_id(), uid, 0);
    if (!c || !u) return 1;
    const int passed = reply_passed(ok, reply);
    dmsg("sendmsg_login_cb(%d,%d) passed %d\n", ok, uid, passed);
    char name[5000];
    ncpy(name, uinfo_user(u), 4999);
    r_login_raw(c, 1, passed, 1, name, "");
    return 1;
}

int sendmsg_reconnect_cb(int ok, int uid, int, const char*, const char* reply) {
    (void)uid;
    if (S.dropping) return 0;
    chan* c = cmd_cur_chan();
    if (!c) return 1;
    cmd_updates_listen_cb(c, reply_passed(ok, reply));
    return 1;
}

int sendmsg_record(loggedin* r, chan* c, int port, int ssl, const char* pin, int ctok) {
    // Without a connected channel the address becomes empty, and sendmsg_match then fails because
    // word_in_list refuses an empty word.
    ncpy(r->listen_ip, c && c->socket != CHAN_NO_SOCKET ? lib_ip(c->socket) : "", 28);
    r->listen_port = port;
    r->listen_ssl = ssl;
    // Kept empty without ssl; sendmsg_match applies the same rule to the pin it is given, so a pin
    // sent along with a plain port does not cause a mismatch.
    ncpy(r->listen_pin, ssl && pin ? pin : "", 64);
    r->ctok = ctok;
    dmsg("listening %d:%d at %s:%d ssl %d\n", r->hid, r->uid, r->listen_ip, port, ssl);
    return 1;
}

int sendmsg_match(const loggedin* r, int port, int ssl, const char* pin, int ctok, const char* ips) {
    return r && r->listen_port == port && r->listen_ssl == ssl && !strcmp(r->listen_pin, ssl && pin ? pin : "") &&
           r->ctok == ctok && word_in_list(r->listen_ip, ips);
}

int sendmsg_user(int uid, const char* text) {
    loggedin* r = user_find_online(uid);
    // The port is below 1 after a failed push too, as sendmsg_user_cb sets it to -1.
    if (!r || r->listen_port < 1) return 0;
    char head[64];
    nsprintf(head, 63, "ctok %d\r\n", r->ctok);
    const size_t hl = strlen(head), tl = text ? strlen(text) : 0;
    // Head and text are joined into one body: ctok 7 with the text "hello" gives 8 + 5 = 13 bytes,
    // and the closing zero is not sent.
    char* body = static_cast<char*>(d_malloc(hl + tl + 1));
    memcpy(body, head, hl);
    if (tl) memcpy(body + hl, text, tl);
    body[hl + tl] = 0;
    if (++S.next_id <= 0) S.next_id = 1;
    auto* p = static_cast<push_rec*>(d_malloc(sizeof(push_rec)));
    *p = push_rec{S.next_id, uid, r->token, S.pushes};
    // Listed before the request starts, because an answer arriving during the call would otherwise
    // find no record. push_answer may have freed p by the time the call returns, so it is not used
    // afterwards.
    S.pushes = p;
    dmsg("sendmsg_user(%d) %d bytes to %s:%d\n", uid, static_cast<int>(hl + tl), r->listen_ip, r->listen_port);
    web_request_pinned(p->id, 0, r->listen_ip, r->listen_port, r->listen_ssl, r->listen_pin, body,
                       static_cast<int>(hl + tl), push_answer, 1);
    d_free(body);
    // Says that the push was handed over, not that the client took it; that is decided in
    // sendmsg_user_cb.
    return 1;
}

int sendmsg_user_cb(int uid, uint64_t token, int ok, int status, const char* reply) {
    loggedin* r = user_find_online(uid);
    if (!r || r->token != token) return uid; // a later login owns the record now
    uint64_t echoed = 0;
    // A bare "+OK" is not enough: the listener must echo this login's token, so an answer meant
    // for another login counts as a failure.
    const bool taken = ok && reply_token(reply, &echoed) && echoed == r->token;
    if (!taken && r->listen_port > 0) {
        imsg("push to %d failed (%d,%d): no further pushes\n", uid, ok, status);
        // From here on sendmsg_user returns 0 for this login, until sendmsg_record stores a port
        // again.
        r->listen_port = -1;
    }
    return uid;
}
