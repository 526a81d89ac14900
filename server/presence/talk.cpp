#include "talk.h"

#include "cmd_chat.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "recipients.h"
#include "safe.h"
#include "timer.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_request.h"
#include "user_restrict.h"
#include "user_rights.h"
#include "user_state.h"
#include "vars.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr int TEXT_BF = 5000;
constexpr int TITLE_MAX = 199;

talk* talk_list = nullptr;

int other(int side) { return 1 - side; }

char* dup_or_null(const char* text) { return text ? d_strdup(text) : nullptr; }

void set_text(char** slot, const char* text) {
    if (*slot) d_free(*slot);
    *slot = dup_or_null(text);
}

const char* display_of(const talk* t, int side) { return t->display[side] ? t->display[side] : ""; }

// A notice in side's name, written in language n (the reader's).
void notice(talk* t, int side, int n, const char* fmt, ...) KESTRUM_PRINTF(4, 5);
void notice(talk* t, int side, int n, const char* fmt, ...) {
    char bf[TEXT_BF];
    lang_set_num(n);
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, sizeof bf - 1, lang_getf(fmt), ap);
    va_end(ap);
    lang_revert();
    talk_fakei(t->id, side, bf);
}

// A sequence number below the side's last one is a late repeat; 0 is never checked.
int seq_ok(talk* t, int side, int seq) {
    if (seq <= 0) return 1;
    if (seq < t->last_seq[side]) return 0;
    t->last_seq[side] = seq;
    return 1;
}

int target(const talk* t, int side) { return t->self ? other(side) : side; }

// Side 0's name as the reader of side's transcript sees it.
void starter_name(const talk* t, int side, char* bf) {
    if (side == 1 && t->guest_ip[0] && ini_true(INI_show_online_support_ip_addresses))
        nsprintf(bf, TEXT_BF - 1, "%s @ %s", display_of(t, 0), t->guest_ip);
    else
        ncpy(bf, display_of(t, 0), TEXT_BF - 1);
}

// The talk and the side of member (hid, uid) in *side; null when either is missing.
talk* member(int id, int hid, int uid, int* side) {
    *side = talk_index(id, hid, uid, 1);
    return *side < 0 ? nullptr : talk_find(id);
}

void unlink_talk(talk* t) {
    for (talk** at = &talk_list; *at; at = &(*at)->next)
        if (*at == t) {
            *at = t->next;
            return;
        }
}

void free_talk(talk* t) {
    imsg("freeing talk %d\n", t->id);
    talk_free_one_data(t);
    d_free(t);
}

} // namespace

// ---- Ids and look-ups ----

int talk_next_id() {
    int id = vars[VAR_LAST_TALK_ID] + 1;
    if (id > TALK_MAX_ID || id < 1) id = 1;
    vars[VAR_LAST_TALK_ID] = id;
    vars_save();
    return id;
}

talk* talk_find(int id) {
    for (talk* t = talk_list; t; t = t->next)
        if (t->id == id) return t;
    return nullptr;
}

talk* talk_first() { return talk_list; }

int talk_index(int id, int hid, int uid, int own) {
    const talk* t = talk_find(id);
    if (!t) return -1;
    for (int side : {1, 0})
        if (t->hid[side] == hid && t->uid[side] == uid) return own ? side : other(side);
    dmsg("User %d:%d is not member of talk %d\n", hid, uid, id);
    return -1;
}

// ---- Creating ----

int talk_create(int hid0, int uid0, const char* display0, int deferred, int hid1, int uid1, const char* display1,
                const char* lang1, int check_state) {
    auto* t = static_cast<talk*>(d_malloc(sizeof(talk)));
    t->id = talk_next_id();
    dmsg("talk_create(%d)\n", t->id);
    t->deferred = deferred ? 1 : 0;
    t->requested = deferred ? 0 : 1;
    if (hid0 == host_id()) {
        const uinfo* u = uinfo_find(hid0, uid0, 0);
        if (u && uinfo_is_guest(u)) ncpy(t->guest_ip, uinfo_gets(u, field_last_ip), sizeof t->guest_ip - 1);
    }
    const int hids[2] = {hid0, hid1}, uids[2] = {uid0, uid1};
    const char* displays[2] = {display0 ? display0 : "", display1 ? display1 : ""};
    const int64_t now = time_now();
    for (int side : {0, 1}) {
        t->hid[side] = hids[side];
        t->uid[side] = uids[side];
        t->display[side] = d_strdup(displays[side]);
        t->state[side] = USER_STATE_ONLINE;
        t->lang[side] = lang_current_num();
    }
    if (lang1 && *lang1) t->lang[1] = lang_get_num(lang1);
    t->quiet[0] = 1;
    t->last_activity = t->created = now;
    t->self = hid0 == hid1 && uid0 == uid1;
    t->next = talk_list;
    talk_list = t;
    if (deferred) {
        t->quiet[1] = 1;
    } else {
        char bf[TEXT_BF];
        if (!display1 || !*display1 || !strcmp(display1, lang_get("Unknown")))
            ncpy(bf, lang_get("[Has not responded yet...]"), sizeof bf - 1);
        else
            lang_nsprintf(bf, sizeof bf - 1, "[Waiting for %s to respond...]", display1);
        talk_fakei(t->id, 1, bf);
    }
    if (check_state) talk_check_other_users_state_do(t);
    return t->id;
}

// ---- Lines and typing ----

int talk_add(int id, int hid, int uid, int seq, const char* text) { return talk_add2(id, hid, uid, seq, text, 1); }

int talk_add2(int id, int hid, int uid, int seq, const char* text, int real) {
    talk* t = talk_find(id);
    if (!t || !text || !*text) return 0;
    const int side = talk_index(id, hid, uid, 1);
    if (side < 0) return 0;
    if (real) {
        t->said = 1;
        dmsg("talk_add(%d,%d,%d,%d,%s)\n", id, hid, uid, seq, text);
        if (!t->requested && side == 0) talk_send_request(id);
    }
    if (!seq_ok(t, side, seq)) return 0;
    talk_said(id, side, text);
    t->last_activity = time_now();
    if (real) talk_accessedi(id, side);
    return 1;
}

int talk_said(int id, int side, const char* text) {
    talk* t = talk_find(id);
    if (!t || (side != 0 && side != 1) || !text) return 0;
    const int w = target(t, side);
    char** lines = t->lines[w];
    if (t->nlines[w] == TALK_WINDOW_LINES) {
        d_free(lines[0]);
        memmove(lines, lines + 1, sizeof(char*) * (TALK_WINDOW_LINES - 1));
        t->dropped[w]++;
    } else {
        t->nlines[w]++;
    }
    const int index = t->nlines[w] - 1;
    lines[index] = d_strdup(text);
    set_text(&t->saying[w], nullptr);
    talk_send_listening(t, id, t->hid[w], t->uid[w], index + t->dropped[w], text);
    talk_add_history(t, side, text);
    return 1;
}

int talk_saying(int id, int hid, int uid, int seq, const char* text) {
    talk* t = talk_find(id);
    if (!t) return 0;
    const int side = talk_index(id, hid, uid, 1);
    if (side < 0) return 0;
    if (!text) text = "";
    if (!t->requested && t->deferred && side == 0 && *text) talk_send_request(id);
    dmsg("Got saying id %d for %d [%s]\n", id, uid, text);
    if (seq > 0 && seq < t->last_seq[side]) {
        dmsg("It's too old\n");
        return 0;
    }
    seq_ok(t, side, seq);
    t->last_activity = time_now();
    talk_accessedi(id, side);
    const int w = target(t, side);
    const char* now_typing = t->saying[w] ? t->saying[w] : "";
    if (!strcmp(now_typing, text)) return 1;
    set_text(&t->saying[w], text);
    talk_send_listening(t, id, t->hid[w], t->uid[w], -1, text);
    return 1;
}

int talk_get(int id, int hid, int uid, int own, char** text, const char** saying) {
    int mine = -1;
    talk* t = member(id, hid, uid, &mine);
    if (!t) return 0;
    const int side = own ? mine : other(mine);
    talk_accessedi(id, mine);
    if (text) {
        *text = nullptr;
        int want = static_cast<int>(ini_get_int(INI_talk_lines));
        if (want < 0) want = 0;
        const int n = t->nlines[side];
        for (int i = want < n ? n - want : 0; i < n; i++) {
            str_append(text, t->lines[side][i]);
            str_append(text, "\n");
        }
    }
    if (saying) *saying = t->saying[side];
    t->last_activity = time_now();
    return 1;
}

const char* talk_get_saying(int id, int hid, int uid, int own) {
    int mine = -1;
    const talk* t = member(id, hid, uid, &mine);
    if (!t) return nullptr;
    talk_accessedi(id, mine);
    return t->saying[own ? mine : other(mine)];
}

const char* talk_get_line(int id, int hid, int uid, int own, int* number) {
    int mine = -1;
    const talk* t = member(id, hid, uid, &mine);
    if (!t || !number) return nullptr;
    talk_accessedi(id, mine);
    const int side = own ? mine : other(mine);
    if (*number < t->dropped[side]) *number = t->dropped[side];
    const int index = *number - t->dropped[side];
    return index < t->nlines[side] ? t->lines[side][index] : nullptr;
}

void talk_fake(int id, int hid, int uid, const char* text) {
    const int side = talk_index(id, hid, uid, 1);
    if (side >= 0) talk_fakei(id, side, text);
}

int talk_fakei(int id, int side, const char* text) { return talk_said(id, side, text); }

void talk_send_listening(talk* t, int id, int hid, int uid, int number, const char* text) {
    for (int side : {0, 1})
        if (t->listen_chan[side]) cmd_send_talk_one(t->listen_chan[side], id, hid, uid, number, text);
}

// ---- Presence ----

void talk_accessed(int id, int hid, int uid) {
    const int side = talk_index(id, hid, uid, 1);
    if (side >= 0) talk_accessedi(id, side);
}

void talk_accessedi(int id, int side) {
    talk* t = talk_find(id);
    if (!t || (side != 0 && side != 1)) return;
    const int64_t now = time_now();
    t->accessed_time[side] = now;
    t->last_activity = now;
    t->accessed[side] = 1;
    if (!t->present[side]) {
        t->present[side] = 1;
        t->lang[side] = lang_current_num();
        if (t->quiet[side]) t->quiet[side] = 0;
        else notice(t, side, t->lang[other(side)], "[%s is here now]", display_of(t, side));
    }
    t->left[side] = 0;
    t->saved[side] = 0;
}

void talk_check_accessed(talk* t, int side) {
    if (!t || t->listen_chan[side] || !t->present[side]) return;
    const int64_t gone = time_now() - t->accessed_time[side];
    if (gone <= ini_get_time(INI_chat_timeout)) return;
    t->present[side] = 0;
    notice(t, side, t->lang[other(side)],
           "[%s is probably no longer here (they haven't requested an update for %d seconds)]", display_of(t, side),
           static_cast<int>(gone));
}

void talk_check_present() {
    for (talk* t = talk_list; t; t = t->next)
        for (int side : {0, 1}) talk_check_accessed(t, side);
}

void talk_set_listening(int id, int hid, int uid, chan* c) {
    talk* t = talk_find(id);
    const int side = talk_index(id, hid, uid, 1);
    if (t && side >= 0) t->listen_chan[side] = c;
}

void talk_forget_chan(const chan* c) {
    if (!c) return;
    for (talk* t = talk_list; t; t = t->next)
        for (int side : {0, 1})
            if (t->listen_chan[side] == c) t->listen_chan[side] = nullptr;
}

int talk_can_access(int id, int hid, int uid) { return talk_index(id, hid, uid, 1) >= 0 || user_isroot(hid, uid); }

const char* talk_display(int id, int hid, int uid, int own) {
    const talk* t = talk_find(id);
    const int side = talk_index(id, hid, uid, own);
    return t && side >= 0 ? display_of(t, side) : "";
}

void talk_set_his_display(int id, const char* display) {
    if (talk* t = talk_find(id)) set_text(&t->display[1], display ? display : "");
}

// ---- Leaving ----

int talk_leave(int id, int hid, int uid) {
    int side = -1;
    talk* t = member(id, hid, uid, &side);
    if (!t) return 0;
    const int mid = t->self ? 0 : talk_save_history_one(t, side);
    notice(t, side, t->lang[other(side)], "[%s has left]", display_of(t, side));
    t->present[side] = 0;
    t->left[side] = 1;
    t->listen_chan[side] = nullptr;
    if (t->self || t->left[other(side)]) talk_find_and_free(id);
    return mid;
}

namespace {
// The side lost its window (declined 0) or turned the talk down (declined 1).
void side_gone(int id, int hid, int uid, int declined) {
    int side = -1;
    talk* t = member(id, hid, uid, &side);
    if (!t) return;
    const int n = t->lang[other(side)];
    if (declined) notice(t, side, n, "[%s has declined your talk request]", display_of(t, side));
    else notice(t, side, n, "[lost connection with %s]", display_of(t, side));
    t->present[side] = 0;
    if (declined) t->left[side] = 1;
    else t->listen_chan[side] = nullptr;
}
} // namespace

void talk_lost_connection(int id, int hid, int uid) { side_gone(id, hid, uid, 0); }

void talk_decline(int id, int hid, int uid) { side_gone(id, hid, uid, 1); }

// ---- Requests and states ----

int talk_send_request(int id) {
    talk* t = talk_find(id);
    if (!t || t->requested) return 0;
    t->requested = 1;
    char err[TEXT_BF] = "";
    if (user_request_talk(t->hid[0], t->uid[0], display_of(t, 0), id, t->hid[1], t->uid[1], err)) return 1;
    char bf[TEXT_BF + 4];
    nsprintf(bf, sizeof bf - 1, "[%s]", err);
    talk_fakei(id, 1, bf);
    t->refused = 1;
    return 0;
}

void talk_state_changed(talk* t, int side, int state) {
    if (!t || state == t->state[side] || t->left[side] || t->refused) return;
    t->state[side] = state;
    const char* name = display_of(t, side);
    char text[TEXT_BF] = "";
    if (state == USER_STATE_ONLINE) {
        lang_nsprintf(text, sizeof text - 1, "%s has come online", name);
    } else if (state == USER_STATE_IDLE) {
        const int gender = user_get_gender(t->hid[side], t->uid[side]);
        const char* where = gender == 1   ? "probably no longer at his computer"
                            : gender == 2 ? "probably no longer at her computer"
                                          : "probably no longer at his/her computer";
        lang_nsprintf(text, sizeof text - 1, "%s has become idle", name);
        strncatf(text, sizeof text - 1, " - %s", lang_get(where));
    } else if (state == USER_STATE_OFFLINE) {
        lang_nsprintf(text, sizeof text - 1, "%s has gone offline", name);
    }
    if (!*text) return;
    char bf[TEXT_BF + 4];
    nsprintf(bf, sizeof bf - 1, "[%s]", text);
    talk_fakei(t->id, side, bf);
}

void talk_tell_state(int hid, int uid, int state) {
    for (talk* t = talk_list; t; t = t->next) {
        if (t->hid[0] == hid && t->uid[0] == uid) talk_state_changed(t, 0, state);
        else if (t->hid[1] == hid && t->uid[1] == uid) talk_state_changed(t, 1, state);
    }
}

void talk_check_other_users_state(int id) {
    if (talk* t = talk_find(id)) talk_check_other_users_state_do(t);
}

void talk_check_other_users_state_do(talk* t) {
    const int state = user_state_get(t->hid[1], t->uid[1]);
    if (state == USER_STATE_IDLE || state == USER_STATE_OFFLINE) talk_state_changed(t, 1, state);
}

// ---- History and transcripts ----

int talk_max_history() { return 999000; }
int talk_max_before_split() { return 19000; }

int talk_add_history(talk* t, int side, const char* text) {
    if (!t || (side != 0 && side != 1)) return 0;
    char line[TEXT_BF];
    nsprintf(line, sizeof line - 1, "%s: %s\n", display_of(t, side), text ? text : "");
    return talk_add_history_msg(t, line);
}

int talk_add_history_msg(talk* t, const char* line) {
    if (!t || !line) return 0;
    gmsg(LOG_TALK, "%d:Users %d:%d & %d:%d:%s", t->id, t->hid[0], t->uid[0], t->hid[1], t->uid[1], line);
    const int len = static_cast<int>(strlen(line));
    const int need = t->history_len + len;
    if (need >= talk_max_history()) {
        t->history_full = 1;
        return 0;
    }
    if (need > t->history_size - 2) {
        t->history_size = need * 2 + 1000;
        t->history = static_cast<char*>(t->history ? d_realloc(t->history, t->history_size)
                                                   : d_malloc(t->history_size));
    }
    memcpy(t->history + t->history_len, line, static_cast<size_t>(len) + 1);
    t->history_len = need;
    return 1;
}

int talk_save_history_one(talk* t, int side) {
    if (!t || (side != 0 && side != 1)) return 0;
    if (!t->accessed[side] && !t->self) return 0;
    if (!t->history || !t->said || t->saved[side]) return 0;
    t->saved[side] = 1;
    const int from = other(side);
    char starter[TEXT_BF], title[TEXT_BF], subtitle[TEXT_BF], created[200];
    starter_name(t, side, starter);
    lang_set_num(t->lang[side]);
    ncpy(created, lib_datetime_string(t->created), sizeof created - 1);
    lang_nsprintf(title, TITLE_MAX, "Transcript of private conversation between %s and %s", starter, display_of(t, 1));
    lang_nsprintf(subtitle, TITLE_MAX, "Initiated by %s on %s", starter, created);
    const char* attach_name = lang_get("Transcript.txt");
    lang_revert();
    // Title, subtitle, an empty line, then the whole history (far beyond the bounded formatters).
    char* head = strdupf("%s\n%s\n", title, subtitle);
    const int head_len = static_cast<int>(strlen(head));
    const int text_len = head_len + 1 + t->history_len;
    char* text = static_cast<char*>(d_malloc(text_len + 1));
    memcpy(text, head, static_cast<size_t>(head_len));
    text[head_len] = '\n';
    memcpy(text + head_len + 1, t->history, static_cast<size_t>(t->history_len) + 1);
    umessage_parameters p;
    umessage_parameters_clear(&p);
    if (text_len > talk_max_before_split()) {
        p.message = head;
        p.num_attachments = 1;
        p.attach_names[0] = attach_name;
        p.attach_types[0] = "text/plain";
        p.attach_data[0] = text;
        p.attach_sizes[0] = text_len;
    } else {
        p.message = text;
    }
    char username[TEXT_BF], to_hid[24], to_uid[24];
    p.fromhid = t->hid[from];
    p.fromuid = t->uid[from];
    p.from_display = from == 0 ? starter : display_of(t, 1);
    p.from_username = cmd_full_username(username, t->hid[from], t->uid[from]);
    p.tohid = t->hid[side];
    p.touid = t->uid[side];
    p.to_display = display_of(t, side);
    p.real_to_hid = bf_int_to_str(to_hid, t->hid[side]);
    p.real_to_uid = bf_int_to_str(to_uid, t->uid[side]);
    p.real_to_group = "0";
    p.to_address = display_of(t, side);
    p.send_time = static_cast<int>(time_now());
    p.is_read = 1;
    p.transcript_type = 1;
    int mid = 0;
    p.out_mid = &mid;
    umessage_add_local_or_remote(&p);
    d_free(text);
    d_free(head);
    return mid;
}

void talk_save_history(talk* t) {
    if (!t) return;
    talk_save_history_one(t, 0);
    if (!t->self) talk_save_history_one(t, 1);
}

void talk_free_one_data(talk* t) {
    if (!t) return;
    talk_save_history(t);
    for (int side : {0, 1}) {
        set_text(&t->saying[side], nullptr);
        for (int i = 0; i < t->nlines[side]; i++) d_free(t->lines[side][i]);
        t->nlines[side] = 0;
        set_text(&t->display[side], nullptr);
    }
    if (t->history) d_free(t->history);
    t->history = nullptr;
    t->history_len = t->history_size = 0;
}

void talk_find_and_free(int id) {
    while (talk* t = talk_find(id)) {
        unlink_talk(t);
        free_talk(t);
    }
}

void talk_free(int64_t before, int all) {
    for (talk *t = talk_list, *next; t; t = next) {
        next = t->next;
        if (!all && (t->last_activity > before || t->listen_chan[0] || t->listen_chan[1])) continue;
        unlink_talk(t);
        free_talk(t);
        next = talk_list; // a transcript's delivery may have changed the list
    }
}

int talk_idle() {
    talk_free(time_now() - TALK_IDLE_FREE, 0);
    return 1;
}

int talk_free_all() {
    talk_free(time_now(), 1);
    return 1;
}

