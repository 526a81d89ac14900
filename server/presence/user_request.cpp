#include "user_request.h"

#include "cmd_chat.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "safe.h"
#include "talk.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_restrict.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int TEXT_BF = 5000;
constexpr int REASON_MAX = 999;

// [from, to) as an optional minus and decimal digits.
int parse_field(const char* from, const char* to, int* out) {
    const char* p = from;
    if (p < to && *p == '-') p++;
    if (p == to) return 0;
    for (const char* q = p; q < to; q++)
        if (*q < '0' || *q > '9') return 0;
    char bf[24];
    if (to - from >= static_cast<long>(sizeof bf)) return 0;
    memcpy(bf, from, static_cast<size_t>(to - from));
    bf[to - from] = 0;
    if (out) *out = atoi(bf);
    return 1;
}

void put_text(char* out, const char* from, const char* to, int decode) {
    if (!out) return;
    int n = static_cast<int>(to - from);
    if (n > TEXT_BF - 1) n = TEXT_BF - 1;
    memcpy(out, from, static_cast<size_t>(n));
    out[n] = 0;
    if (decode) lib_string_decode(out);
}

int parse_talk(const char* p, int* a, int* b, int* c, char* display) {
    const char* s1 = strchr(p, ':');
    if (!s1) {
        dmsg("user_parse_request: s1=NULL\n");
        return 0;
    }
    const char* s2 = strchr(s1 + 1, ':');
    if (!s2) {
        dmsg("user_parse_request: s2=NULL\n");
        return 0;
    }
    const char* s3 = strchr(s2 + 1, ':');
    const char* end3 = s3 ? s3 : s2 + strlen(s2);
    int hid = 0, tid = 0, uid = 0;
    if (!parse_field(p, s1, &hid) || !parse_field(s1 + 1, s2, &tid) || !parse_field(s2 + 1, end3, &uid)) return 0;
    if (a) *a = tid;
    if (b) *b = hid;
    if (c) *c = uid;
    if (s3) put_text(display, s3 + 1, s3 + 1 + strlen(s3 + 1), 0);
    else if (display) display[0] = 0;
    return 1;
}

int parse_chat(const char* p, int* a, int* b, int* c, char* display, char* second, char* third) {
    const char* s[5];
    const char* at = p;
    for (int i = 0; i < 5; i++) {
        s[i] = strchr(at, ':');
        if (!s[i]) {
            dmsg("user_parse_request: s%d=NULL\n", i + 1);
            return 0;
        }
        at = s[i] + 1;
    }
    int tid = 0, hid = 0, gid = 0;
    if (!parse_field(p, s[0], &tid) || !parse_field(s[0] + 1, s[1], &hid) || !parse_field(s[1] + 1, s[2], &gid))
        return 0;
    if (a) *a = tid;
    if (b) *b = hid;
    if (c) *c = gid;
    put_text(second, s[2] + 1, s[3], 1);
    put_text(display, s[3] + 1, s[4], 1);
    put_text(third, s[4] + 1, s[4] + 1 + strlen(s[4] + 1), 1);
    return 1;
}

loggedin* local_login(int uid) { return loggedin_user_find(host_id(), uid); }

void reason(char* err, const char* fmt, const char* name) {
    if (err) lang_nsprintf(err, REASON_MAX, fmt, name);
}

} // namespace

int user_parse_request(const char* text, int* a, int* b, int* c, int* chat, char* display, char* second,
                       char* third) {
    if (!text) return 0;
    if (!strncmp(text, "talk ", 5)) {
        if (!parse_talk(text + 5, a, b, c, display)) return 0;
        if (chat) *chat = 0;
        return 1;
    }
    if (!strncmp(text, "chat ", 5)) {
        if (!parse_chat(text + 5, a, b, c, display, second, third)) return 0;
        if (chat) *chat = 1;
        return 1;
    }
    return 0;
}

int user_getrequest(loggedin* r, int* a, int* b, int* c, int* chat, char* display, char* second, char* third) {
    if (!r || !r->requests) return 0;
    return user_parse_request(r->requests->text, a, b, c, chat, display, second, third);
}

int user_requests_count(const loggedin* r) {
    int n = 0;
    for (const user_request* q = r ? r->requests : nullptr; q; q = q->next) n++;
    return n;
}

int user_add_request(int uid, const char* text, char* err) {
    loggedin* r = local_login(uid);
    if (!r) {
        if (err) ncpy(err, lang_get("Recipient is not online"), TEXT_BF - 1);
        return 0;
    }
    if (user_requests_count(r) >= USER_REQUESTS_MAX) {
        if (err) ncpy(err, lang_get("Recipient already has a request waiting\n"), TEXT_BF - 1);
        return 0;
    }
    auto* q = static_cast<user_request*>(d_malloc(sizeof(user_request)));
    q->text = d_strdup(text ? text : "");
    user_request** at = &r->requests;
    while (*at) at = &(*at)->next;
    *at = q;
    return 1;
}

int user_request_free(int hid, int uid, int b, int a) {
    loggedin* r = loggedin_user_find(hid, uid);
    if (!r) {
        imsg("Could not find destination user %d:%d\n", hid, uid);
        return 1;
    }
    for (user_request** at = &r->requests; *at; at = &(*at)->next) {
        int qa = 0, qb = 0;
        if (!user_parse_request((*at)->text, &qa, &qb, nullptr, nullptr, nullptr, nullptr, nullptr)) continue;
        if (qa != a || qb != b) continue;
        user_request* q = *at;
        *at = q->next;
        d_free(q->text);
        d_free(q);
        break;
    }
    return 1;
}

void user_free_requests(user_request* list) {
    while (list) {
        user_request* next = list->next;
        d_free(list->text);
        d_free(list);
        list = next;
    }
}

int user_can_accept_request_talk(int from_hid, int from_uid, const char* from_display, int to_hid, int to_uid,
                                 int deferred, char* err) {
    if (err) err[0] = 0;
    if (to_hid != host_id()) {
        imsg("user_talk_request wrong hid (%d)\n", to_hid);
        if (err) lang_nsprintf(err, REASON_MAX, "Wrong host %d (we are %d)", to_hid, host_id());
        return 0;
    }
    const uinfo* to = uinfo_find(to_hid, to_uid, 0);
    if (!to) {
        if (err) lang_nsprintf(err, REASON_MAX, "No such user (%d:%d)", to_hid, to_uid);
        return 0;
    }
    const char* name = uinfo_display(to);
    const int state = user_state_get(to_hid, to_uid);
    const loggedin* r = loggedin_user_find(to_hid, to_uid);
    if ((state != USER_STATE_ONLINE && state != USER_STATE_IDLE) || !r) {
        reason(err, deferred ? "%s is no longer online" : "%s is not online", name);
        return 0;
    }
    if (user_requests_count(r) > USER_REQUESTS_MAX - 1) {
        imsg("User already has request waiting\n");
        reason(err, "%s already has a talk request waiting", name);
        return 0;
    }
    const int local = from_hid == host_id();
    const uinfo* from = uinfo_find(from_hid, from_uid, 0);
    const int guest = from && uinfo_is_guest(from);
    if (local && !guest) {
        if (!user_can_communicate_with(from_uid, to_uid)) {
            reason(err, "You are not allowed to communicate with %s", name);
            return 0;
        }
        if (!user_can_use_instant_messages(from)) {
            if (err) ncpy(err, lang_get("You are not allowed to use instant messages"), REASON_MAX);
            return 0;
        }
    }
    if (user_is_not_accepting(to_uid, from_hid, from_uid, from_display, local)) {
        reason(err, "%s does not accept talk requests from you", name);
        return 0;
    }
    if (user_is_ignoring(to_uid, from_hid, from_uid, from_display)) {
        reason(err, "%s is ignoring you", name);
        return 0;
    }
    if (!user_value_true(to_uid, "use_instant_messages")) {
        reason(err, "%s does not use the talk feature", name);
        return 0;
    }
    if (from_uid >= 0 && !guest) return 1;
    if (user_value_true(to_uid, "available_for_online_support2")) return 1;
    reason(err, deferred ? "%s is no longer available" : "%s is not currently available", name);
    return 0;
}

int user_request_talk(int from_hid, int from_uid, const char* from_display, int tid, int to_hid, int to_uid,
                      char* err) {
    if (err) err[0] = 0;
    if (!from_display) from_display = "";
    const int local = from_hid == host_id();
    char display[TEXT_BF];
    ncpy(display, from_display, TEXT_BF - 1);
    if (local && ini_true(INI_show_online_support_ip_addresses)) {
        const uinfo* from = uinfo_find(from_hid, from_uid, 0);
        const char* ip = uinfo_gets(from, field_last_ip);
        if (from && uinfo_is_guest(from) && *ip) nsprintf(display, TEXT_BF - 1, "%s @ %s", from_display, ip);
    }
    const talk* t = local ? talk_find(tid) : nullptr;
    const int deferred = t && t->deferred;
    if (!user_can_accept_request_talk(from_hid, from_uid, display, to_hid, to_uid, deferred, err)) return 0;
    loggedin* r = loggedin_user_find(to_hid, to_uid);
    if (!r) {
        if (err) ncpy(err, lang_get("Recipient is not online"), TEXT_BF - 1);
        return 0;
    }
    char text[TEXT_BF + 100];
    nsprintf(text, sizeof text - 1, "talk %d:%d:%d:%s", from_hid, tid, from_uid, display);
    if (!user_add_request(to_uid, text, err)) return 0;
    imsg("User request sent to logged in user  %s  %p %d:%d\n", r->user_name, static_cast<void*>(r), to_hid, to_uid);
    user_friend_contacted(to_uid, from_hid, from_uid, display, static_cast<int>(time_now()));
    cmd_send_talk_request(from_hid, from_uid, display, tid, to_hid, to_uid);
    return 1;
}
