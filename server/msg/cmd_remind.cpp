#include "cmd_remind.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_msg_pages.h"
#include "cmd_send.h"
#include "dmalloc.h"
#include "emsg.h"
#include "expand.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "msg_attach.h"
#include "recipients.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_list.h"
#include "user_prefs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int TEXT_MAX = 4999;
constexpr int RECIPIENTS_MAX = 100;

int64_t scaled(int value, int units) {
    return units > 0 ? static_cast<int64_t>(value) * units : value;
}

char* dup_text(const char* s) { return d_strdup(s ? s : ""); }

void free_text(const char* s) {
    if (s) d_free(const_cast<char*>(s));
}

int repeat_at_least_min(int r) { return r < REMIND_MIN_REPEAT ? REMIND_MIN_REPEAT : r; }

} // namespace

int cmd_remind_in() {
    int type = form_find_int("reminder_type");
    int n = form_find_int("remind_in");
    if ((type != 1 && type != 2) || n == 0) return 0;
    int64_t d = scaled(n, form_find_int("remind_in_units"));
    if (d > REMIND_MAX_DELAY) d = REMIND_MAX_DELAY;
    if (d < INT32_MIN) d = INT32_MIN;
    if (type == 1 && cur_uid > 0) {
        int64_t mins = d / 60;
        if (mins < 1) mins = 1;
        user_value_set(cur_uid, "remind_in", std::to_string(mins).c_str());
    }
    return static_cast<int>(d);
}

int cmd_remind_repeat() {
    int n = form_find_int("repeat_in");
    if (n == 0) return 0;
    int64_t r = scaled(n, form_find_int("repeat_in_units"));
    // An interval beyond the integer range would wrap to a negative one.
    if (r > INT32_MAX) r = INT32_MAX;
    if (r < INT32_MIN) r = INT32_MIN;
    return static_cast<int>(r);
}

void cmd_set_remind_in_prefs() {
    long long mins = atoll(user_value_get(cur_uid, "remind_in"));
    if (mins < 1) mins = 1;
    if (mins > REMIND_MAX_DELAY) mins = REMIND_MAX_DELAY;
    char v[40];
    if (mins % 60 == 0 && mins % 1440 == 0) {
        nsprintf(v, sizeof v - 1, "%lld", mins / 1440);
        tpl_set("remind_in_units_days", "selected");
    } else if (mins % 60 == 0) {
        nsprintf(v, sizeof v - 1, "%lld", mins / 60);
        tpl_set("remind_in_units_hours", "selected");
    } else {
        nsprintf(v, sizeof v - 1, "%lld", mins);
        tpl_set("remind_in_units_mins", "selected");
    }
    tpl_set("remind_in", v);
}

int cmd_message_record_reminder(umessage_parameters* p, int delay) {
    p->remind_at = static_cast<int>(time_now() + delay);
    int rep = cmd_remind_repeat();
    if (rep > 0) p->repeat_in = repeat_at_least_min(rep);
    p->tohid = host_id();
    p->touid = cur_uid;
    p->folder_id = 4;
    int mid = 0;
    p->out_mid = &mid;
    char err[5000];
    err[0] = 0;
    int r = umessage_addf5(p, err);
    p->out_mid = nullptr;
    if (r == 0 || r == 5) {
        cmd_send_message_failed(lang_stringf("Message could not be sent - %s", err));
        return 0;
    }
    const char* done = lang_get("Reminder message queued for delivery later");
    if (is_halvex_client) {
        cmd_okf(1, "%s", done);
        return 1;
    }
    // The encoder answers in one buffer of its own: each text is copied before the next.
    char tok[1000], text[1000], link[5000];
    ncpy(tok, lib_html_encode(cur_token), sizeof tok - 1);
    ncpy(text, lib_html_encode(lang_get("View Reminder Message")), sizeof text - 1);
    nsprintf(link, TEXT_MAX, " - <a href=\"%s?tok=%s&cmd=show_msg&mid=%d\">%s</a>", hosts_get_local(), tok, mid,
             text);
    tpl_set("is_validated_message", "true");
    char shown[5000];
    ncpy(shown, lib_html_encode(done), TEXT_MAX);
    tpl_setf_raw("message", "%s%s", shown, link);
    tpl_show2("ok.htm");
    return 1;
}

int cmd_msg_to_parameters(const umsg* m, umessage_parameters* p) {
    umessage_parameters_clear(p);
    int first_group = m->real_to_group ? atoi(m->real_to_group) : 0;
    p->to_filter = first_group > 0 ? first_group - 1 : 0;
    if (m->to_filter > 0) p->to_filter = m->to_filter;
    p->touid = m->to_uid;
    p->is_replied = m->is_replied;
    p->is_marked = m->is_marked;
    p->to_display = dup_text(m->to_display);
    p->from_display = dup_text(m->from_display);
    p->signature = dup_text(m->signature);
    p->message = dup_text(m->message);
    p->real_to_hid = dup_text(m->real_to_hid);
    p->real_to_uid = dup_text(m->real_to_uid);
    p->real_to_group = dup_text(m->real_to_group);
    p->from_username = dup_text(m->from_username);
    p->subject = dup_text(m->subject);
    p->fromhid = m->from_hid;
    p->fromuid = m->from_uid;
    p->is_encrypted = static_cast<char>(m->is_encrypted);
    p->priority = m->priority;
    p->msg_mode = static_cast<char>(m->msg_mode);
    p->sender_not_in_recipients = static_cast<char>(m->sender_not_in_recipients);
    p->folder_num = m->folder_num;
    for (int i = 0; i < m->num_attachments && p->num_attachments < UMSG_MAX_ATT; i++) {
        char name[5000], type[5000];
        if (!umsg_get_att(m, i, name, type)) continue;
        char* data = nullptr;
        int64_t len = 0;
        char path[5000];
        if (!lib_file_read(file_user_attachment_name_with_bf(m->to_uid, m->mid, i, path), &data, &len) || !data)
            continue;
        int k = p->num_attachments++;
        p->attach_names[k] = d_strdup(name);
        p->attach_types[k] = d_strdup(type);
        p->attach_data[k] = data;
        p->attach_sizes[k] = static_cast<int>(len);
    }
    p->folder_id = m->is_sent_reminder ? 1 : 0;
    return 1;
}

void cmd_free_msg_parameters(umessage_parameters* p, int free_block) {
    if (!p) return;
    for (const char* s : {p->to_display, p->from_display, p->signature, p->message, p->real_to_hid, p->real_to_uid,
                          p->real_to_group, p->from_username, p->subject})
        free_text(s);
    for (int i = 0; i < p->num_attachments; i++) {
        free_text(p->attach_names[i]);
        free_text(p->attach_types[i]);
        free_text(p->attach_data[i]);
    }
    if (free_block) {
        d_free(p);
    } else {
        umessage_parameters_clear(p);
    }
}

int cmd_msg_make_reminder(int uid, int mid, char* err) {
    umsg* m = umsg_read(uid, mid);
    if (!m) {
        ncpy(err, lang_get("No such message"), TEXT_MAX);
        return 0;
    }
    int delay = cmd_remind_in();
    if (delay < 1) delay = 0;
    umessage_parameters p;
    cmd_msg_to_parameters(m, &p);
    p.reminder_time = static_cast<int>(time_now());
    bool delayed_sending = m->folder_id == 4 && !m->reminder_flag;
    bool delete_original = !(delayed_sending && delay > 0);
    p.folder_num = m->folder_num;
    p.remind_at = static_cast<int>(time_now() + delay);
    int rep = cmd_remind_repeat();
    if (rep > 0 && delay > 0) p.repeat_in = repeat_at_least_min(rep);
    p.tohid = host_id();
    p.touid = uid;
    int new_mid = 0;
    p.out_mid = &new_mid;
    if (delay > 0) {
        p.folder_id = 4;
        p.reminder_flag = 1;
        p.is_sent_reminder = static_cast<char>(m->folder_id == 1 || m->is_sent_reminder);
    } else {
        p.is_read = 1;
        p.remind_at = 0;
    }
    p.send_time = m->send_time;
    err[0] = 0;
    int r = umessage_addf5(&p, err);
    cmd_free_msg_parameters(&p, 0);
    umsg_free(m);
    if (r == 0 || r == 5) return 0;
    if (delete_original) umsg_delete2(uid, mid, 1);
    return new_mid;
}

void cmd_remind_msg(chan* c) {
    if (!local_check()) return;
    char err[5000];
    int n = cmd_msg_make_reminder(cur_uid, form_find_int("mid"), err);
    if (n < 1) return cmd_ok(0, err);
    if (is_halvex_client) return cmd_okf(1, "OK mid=%d", n);
    if (form_value_specified("doclose")) return cmd_close();
    if (form_value_specified("show_again")) return cmd_show_msg_num(c, n);
    cmd_read_old_messages(c, 0);
}

int cmd_msg_send_reminder_now(int uid, const umsg* m) {
    chan* c = chan_new(0);
    if (!c) return 0;
    c->type = CHAN_BAD;
    c->proto_state = REMIND_CHAN_MARK;
    chan_add(c);
    int avoid_hid = -1, avoid_uid = -1;
    if (user_value_true(uid, "ugroup_no_self_messages")) {
        avoid_hid = host_id();
        avoid_uid = uid;
    }
    umessage_parameters p;
    cmd_msg_to_parameters(m, &p);
    p.reminder_time = m->reminder_time > 0 ? m->reminder_time : m->send_time;
    if (m->repeat_in > 0) p.option_value = m->mid;
    p.is_reminder_created = 1;
    if (m->reminder_flag) {
        p.record_sent = 0;
        p.send_time = m->send_time;
    } else {
        p.record_sent = 1;
    }
    // The finish may come after this returns: the kept copy owns the texts.
    auto* kept = static_cast<umessage_parameters*>(d_malloc(static_cast<int64_t>(sizeof p) + 1));
    memcpy(kept, &p, sizeof p);
    if (m->is_sent_reminder) p.folder_id = 1;

    int groups[RECIPIENTS_MAX], hids[RECIPIENTS_MAX], uids[RECIPIENTS_MAX];
    char* displays[RECIPIENTS_MAX];
    char* list_text = d_strdup(m->to_display ? m->to_display : "");
    int n = cmd_parse_msg_recipients(m->real_to_hid ? m->real_to_hid : "", m->real_to_uid ? m->real_to_uid : "",
                                     m->real_to_group ? m->real_to_group : "", list_text, groups, hids, uids,
                                     displays, RECIPIENTS_MAX);
    char owner_name[5000];
    if (m->reminder_flag && n >= 1) {
        const uinfo* u = uinfo_find(host_id(), uid, 0);
        ncpy(owner_name, u ? uinfo_gets(u, field_user) : "", TEXT_MAX);
        n = 1;
        groups[0] = 0;
        hids[0] = host_id();
        uids[0] = uid;
        displays[0] = owner_name;
    }
    int dropped = 0;
    user_list* list = cmd_create_message_recipients(groups, hids, uids, displays, n, avoid_hid, avoid_uid, &dropped);
    c->proto_data = kept;
    int finished = cmd_deliver_messages(c, cmd_send_reminder_finish, list, &p, dropped);
    user_friends_free(list);
    d_free(list_text);
    // An answer that came in during the delivery may have finished it already.
    if (finished && c->proto_data) cmd_send_reminder_finish(c, 1, "");
    return 1;
}

void cmd_send_reminder_finish(chan* c, int, const char*) {
    char answer[5000];
    int code = cmd_deliver_messages_reponse(c, answer);
    auto* kept = static_cast<umessage_parameters*>(c->proto_data);
    if (!kept) {
        emsg("cmd_send_reminder_finish has NULL data\n");
    } else {
        char status[5000];
        if (code != 0 && code != 5) ncpy(status, answer, TEXT_MAX);
        else ncpy(status, lang_stringf("Message could not be sent - %s", answer), TEXT_MAX);
        if (kept->record_sent) cmd_record_sent_message(kept, kept->touid, status, nullptr, 0);
        cmd_free_msg_parameters(kept, 1);
        c->proto_data = nullptr;
    }
    c->to_free = 1;
}
