#include "cmd_msg.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_remind.h"
#include "cmd_user_details.h"
#include "common.h"
#include "dmalloc.h"
#include "expand.h"
#include "friends.h"
#include "lang.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "msg_attach.h"
#include "safe.h"
#include "tpl.h"
#include "umsg.h"
#include "user_list.h"
#include "user_prefs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

void cmd_msg_recent_free_check() {}

void cmd_msg_recent_free_all() {}

const char* cmd_msg_recent_find(int, const char*) { return nullptr; }

void cmd_msg_recent_add(int, const char*, const char*) {}

void cmd_free_message_data(void* data) { cmd_deliver_free_data(data); }

namespace {

int pref_int(const char* name, int fallback) {
    const char* v = user_value_get(cur_uid, name);
    return v && v[0] ? atoi(v) : fallback;
}

// " \r\n<header>\r\n<text>" with the "wrote at" header of the original.
void set_quoted_message(const umsg* m, const char* text) {
    const std::string when = lib_time_string(m->send_time);
    const std::string day = lib_date_string(m->send_time);
    char head[5000];
    nsprintf(head, 4999, lang_get("%s wrote at %s on %s:"), m->from_display ? m->from_display : "", when.c_str(),
             day.c_str());
    tpl_setf("message", " \r\n%s\r\n%s", head, text ? text : "");
}

// The subject of a reply: one "Re:" (or its translation) and a blank taken
// off the original's, then "Re: " before what remains.
void set_reply_subject(const char* original) {
    const char* rest = original ? original : "";
    const char* re_lang = lang_get("Re:");
    for (const char* prefix : {"Re:", re_lang}) {
        const size_t n = strlen(prefix);
        if (n && !strncasecmp(rest, prefix, n)) {
            rest += n;
            break;
        }
    }
    if (*rest == ' ') rest++;
    if (!*rest) {
        // Nothing left to carry: the field shows only when the user always wants it.
        tpl_set_on("show_subject", user_value_true(cur_uid, "show_subject_for_all_new_messages"));
        return;
    }
    tpl_set("show_subject", "true");
    tpl_setf("subject", "%s %s", "Re:", rest);
}

int show_reply(int rows) {
    umsg* m = umsg_read(cur_uid, form_find_int("reply_mid"));
    if (!m) return rows;
    set_reply_subject(m->subject);
    char* quoted = lib_quote_message(lang_get(">"), m->message ? m->message : "");
    set_quoted_message(m, quoted);
    rows += lib_count_lines(quoted);
    d_free(quoted);
    tpl_set_int("reply_mid", m->mid);
    if (user_value_true(cur_uid, "delete_after_reply")) tpl_set("delete_original", "checked");
    umsg_free(m);
    return rows;
}

int show_forward(int rows) {
    umsg* m = umsg_read(cur_uid, form_find_int("forward_mid"));
    if (!m) return rows;
    const char* text = m->message ? m->message : "";
    if (m->folder_id != 1) {
        char* quoted = user_value_true(cur_uid, "quote_forward") ? lib_quote_message(lang_get(">"), text) : nullptr;
        const char* body = quoted ? quoted : text;
        set_quoted_message(m, body);
        rows += lib_count_lines(body);
        d_free(quoted);
    } else {
        tpl_set("message", text);
        tpl_set("pre_signature", "");
        tpl_set("post_signature", "");
    }
    tpl_set_int("forward_mid", m->mid);
    if (user_value_true(cur_uid, "delete_after_forward")) tpl_set("delete_original", "checked");
    char name[5000], type[5000];
    if (m->num_attachments > 0 && umsg_get_att(m, 0, name, type)) {
        tpl_set_int("attach_id", m->mid);
        tpl_set("attach", name);
        tpl_set_cmd_fname("attachment_ref", name, "msg_attachment", "&mid=%d", m->mid);
        cmd_tpl_set_attachments(m, "attachments", "num_attachments");
    }
    umsg_free(m);
    return rows;
}

} // namespace

void cmd_user_show2() {
    int rows = 4, cols = 45;
    if (cur_local) {
        if (user_value_true(cur_uid, "show_subject_for_all_new_messages")) tpl_set("show_subject", "true");
        rows = pref_int("compose_height", 10);
        cols = pref_int("compose_width", 60);
        const char* sig = user_value_get(cur_uid, "message_signature");
        tpl_set(user_value_true(cur_uid, "signature_below_original") ? "post_signature" : "pre_signature",
                sig ? sig : "");
    }
    int priority = 0;
    if (const umsg* d = cmd_show_draft_msg()) {
        tpl_set("pre_signature", "");
        tpl_set("post_signature", "");
        priority = d->priority;
        if (d->subject && d->subject[0]) {
            tpl_set("show_subject", "true");
            tpl_set("subject", d->subject);
        }
    } else {
        if (form_find("extra_display")[0]) tpl_set("extra_display", form_find("extra_display"));
        if (form_find2("reply_mid") && cur_local) rows = show_reply(rows);
        if (form_find2("forward_mid") && cur_local) rows = show_forward(rows);
        if (const char* again = form_find2("resend_message")) {
            tpl_set("message", again);
            tpl_set("pre_signature", "");
            tpl_set("post_signature", "");
            rows += lib_count_lines(again);
        }
        priority = form_find_int("priority");
    }
    char pname[100];
    nsprintf(pname, 98, "priority_%d", priority);
    tpl_set(pname, "selected");
    tpl_set_int("message_rows", rows);
    tpl_set_int("message_cols", cols);
    const int subject_cols = std::max(cols - 20, 20);
    tpl_set_int("subject_cols", subject_cols);
    tpl_set_int("attachment_cols", std::max(subject_cols - 5, 20));
    tpl_set_callback1(user_list_friends_cb); // the "line1" rows
    user_list_friends = cur_local ? user_get_sorted_friends(cur_uid) : nullptr;
    int widest = 0;
    for (const user_list* e = user_list_friends; e; e = e->next)
        widest = std::max(widest, static_cast<int>(strlen(e->display ? e->display : "")));
    tpl_set_on("has_friends", user_list_friends != nullptr);
    tpl_set_int("max_friend_text_width", widest);
    cmd_set_remind_in_prefs();
    tpl_show("user_list.htm");
    user_list_friends = nullptr;
}

void cmd_send_message_to_name(const char* name) {
    tpl_set("extra_display", name ? name : "");
    cmd_user_show2();
}

