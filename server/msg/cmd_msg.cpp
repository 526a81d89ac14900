#include "cmd_msg.h"
#include "cgilib.h"
#include "cmd.h"
#include "cmd_once.h"
#include "cmd_remind.h"
#include "cmd_user_details.h"
#include "common.h"
#include "decode.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "expand.h"
#include "friends.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "msg_attach.h"
#include "recipients.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "umsg.h"
#include "user_list.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Replies to recent sends, newest use first: a client that lost the answer
// and sends again gets the first answer instead of a second delivery.
struct recent_message {
    int64_t when;
    int hash;
    char* key;
    char* reply;
    recent_message* next;
};
static recent_message* recent_messages = nullptr;
static int recent_messages_length = 0;

static const int RECENT_KEEP = 9990;
static const int64_t RECENT_LIFE = 3600;

int client_mid_hash(const char* key) { return str_hash_old(key, 10000000); }

void cmd_msg_recent_free_one(recent_message* r) {
    dmsg("cmd_msg_recent_free_one(%s)\n", r->key);
    d_free(r); // key and reply live in the same block
}

// Frees the chain behind r (r itself stays) and takes them off the count.
static void recent_free_after(recent_message* r) {
    recent_message* x = r->next;
    r->next = nullptr;
    while (x) {
        recent_message* next = x->next;
        cmd_msg_recent_free_one(x);
        recent_messages_length--;
        x = next;
    }
}

void cmd_msg_recent_free_check() {
    const int64_t limit = time_now() - RECENT_LIFE;
    dmsg("cmd_msg_recent_free_check()\n");
    if (!recent_messages) return;
    dmsg("r diff=%d\n", static_cast<int>(recent_messages->when - limit));
    for (recent_message* r = recent_messages; r->next; r = r->next) {
        if (r->next->when < limit) {
            recent_free_after(r);
            break;
        }
    }
    if (!recent_messages->next && recent_messages->when < limit) {
        cmd_msg_recent_free_one(recent_messages);
        recent_messages = nullptr;
        recent_messages_length = 0;
    }
}

void cmd_msg_recent_free_all() {
    while (recent_messages) {
        recent_message* next = recent_messages->next;
        cmd_msg_recent_free_one(recent_messages);
        recent_messages = next;
    }
    recent_messages_length = 0;
}

const char* cmd_msg_recent_check(int uid, const char* client_mid) {
    if (!client_mid || !*client_mid) return nullptr;
    char key[5000];
    nsprintf(key, 4999, "%d:%s", uid, client_mid);
    const int hash = client_mid_hash(key);
    recent_message* before = nullptr;
    for (recent_message* r = recent_messages; r; before = r, r = r->next) {
        if (r->hash != hash || strcmp(r->key, key)) continue;
        if (before) {
            before->next = r->next;
            r->next = recent_messages;
            recent_messages = r;
        }
        r->when = time_now();
        dmsg("cmd_msg_recent_check(%s)=(%s)\n", key, r->reply);
        char full[5000];
        gmsg(LOG_WARNING * 10000 + LOG_MESSAGES * 100 + LOG_ACTIONS,
             "WARNING: Ignoring incoming message from %d (%s) since we have already received it. User probably "
             "connecting over bad network connection and did not receive confirmation for original message "
             "sending attempt.\n",
             uid, cmd_full_username(full, host_id(), uid));
        return r->reply;
    }
    dmsg("cmd_msg_recent_check(%s)=NULL\n", key);
    return nullptr;
}

void cmd_msg_recent_add(int uid, const char* client_mid, const char* reply) {
    if (!client_mid || !*client_mid) return;
    char key[5000];
    nsprintf(key, 4999, "%d:%s", uid, client_mid);
    tmsg("cmd_msg_recent_add(%s)=(%s)\n", key, reply ? reply : "");
    if (recent_messages_length > RECENT_KEEP) {
        tmsg("freeing up some recent messages from %d\n", recent_messages_length);
        recent_message* r = recent_messages;
        for (int i = 1; r && i < RECENT_KEEP; i++) r = r->next;
        if (r) recent_free_after(r);
        tmsg("done freeing up some recent messages from %d\n", recent_messages_length);
    }
    // One block per entry: the table may hold ten thousand of them.
    if (!reply) reply = "";
    const size_t klen = strlen(key), rlen = strlen(reply);
    auto* r = static_cast<recent_message*>(d_malloc(sizeof(recent_message) + klen + rlen + 2));
    if (!r) return;
    r->when = time_now();
    r->hash = client_mid_hash(key);
    r->key = reinterpret_cast<char*>(r + 1);
    memcpy(r->key, key, klen + 1);
    r->reply = r->key + klen + 1;
    memcpy(r->reply, reply, rlen + 1);
    r->next = recent_messages;
    recent_messages = r;
    recent_messages_length++;
}

int cmd_msg_recent_count() { return recent_messages_length; }

void cmd_send_email(chan*) {
    if (!local_check()) return;
    const char* from = user_email(cur_hid, cur_uid);
    const char* to = form_find("to_email");
    char why[5000];
    if (!lib_email_valid(from)) {
        nsprintf(why, 4999, "Can't send email - your email address (%s) is invalid\n", from);
        return cmd_ok(0, why);
    }
    if (!lib_email_valid(to)) {
        nsprintf(why, 4999, "Can't send email - the destination address (%s) is invalid\n", to);
        return cmd_ok(0, why);
    }
    tpl_set("to_email", to);
    tpl_set("to_display", form_find("to_display"));
    tpl_set("from_email", from);
    tpl_set("from_display", cur_display);
    tpl_show("email.htm");
}

void r_send_email(chan*) {
    if (!local_check()) return;
    char from_email[5000];
    ncpy(from_email, user_email(cur_hid, cur_uid), 4999);
    const char* to_email = form_find("to_email");
    const char* to_display = form_find("to_display");
    if (!lib_email_valid(from_email))
        return cmd_ok_close(0, "Can't send email - your email address (%s) is invalid\n", from_email);
    if (!lib_email_valid(to_email))
        return cmd_ok_close(0, "Can't send email - the destination address (%s) is invalid\n", to_email);
    char from[5000], to[5000];
    lib_format_email(from, cur_display, from_email);
    lib_format_email(to, to_display, to_email);
    // The queue helper refuses control characters in headers and unsound
    // addresses, and writes each mail to a file of its own.
    if (!email_message_with_file2(from, nullptr, to, form_find("subject"), form_find("msg"), nullptr))
        return cmd_ok_close(0, "Failed to send email");
    cmd_ok_close(1, "Email sent to %s <%s>", to_display, to_email);
}

void cmd_send_message_to(chan*) { cmd_send_message_to_name(form_find("display")); }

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
    cmd_form_once_set();
    tpl_show("user_list.htm");
    user_list_friends = nullptr;
}

void cmd_send_message_to_name(const char* name) {
    if (!name) name = "";
    const int hid = host_id();
    tpl_set("display", name);
    tpl_set("extra_display", name);
    tpl_set_int("uid", USER_LIST_ADDRESS_ID);
    tpl_set_int("hid", hid);
    tpl_set("is_email_user", "true");
    tpl_set("show_user_links", "true");
    if (!*name) {
        tpl_set("focus_to", "true");
        tpl_set("isfriend", "");
        tpl_set("isignore", "");
    } else {
        const bool friend_ = user_is_friend(cur_uid, hid, USER_LIST_ADDRESS_ID, name);
        const bool ignore = user_is_ignoring(cur_uid, hid, USER_LIST_ADDRESS_ID, name);
        tpl_set("isfriend", friend_ ? "true" : "");
        tpl_set("isnotfriend", friend_ ? "" : "true");
        tpl_set("isignore", ignore ? "true" : "");
        tpl_set("isnotignore", ignore ? "" : "true");
    }
    char enc[5000];
    ncpy(enc, ref_encode(name), 4999);
    static const char* const links[][2] = {{"add_ref", "u_friends_add"},
                                           {"remove_ref", "u_friends_del"},
                                           {"ignore_ref", "u_ignore_add"},
                                           {"stop_ignore_ref", "u_ignore_del"}};
    for (const auto& l : links) tpl_set_cmd(l[0], l[1], "&hid=%d&uid=%d&display=%s", hid, USER_LIST_ADDRESS_ID, enc);
    if (lib_is_email_address(name) && user_value_true(cur_uid, "show_subject_for_new_email_messages"))
        tpl_set("show_subject", "true");
    cmd_user_show2();
}

