#include "cmd_msg.h"
#include "cmd.h"
#include "expand.h"
#include "tpl.h"
#include "cgilib.h"
#include "decode.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "friends.h"
#include "lib.h"
#include "recipients.h"
#include "timer.h"
#include "user_prefs.h"
#include "user_list.h"
#include "user_rights.h"

#include <cstdint>
#include <cstring>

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
    d_free(r->key);
    d_free(r->reply);
    d_free(r);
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
    auto* r = static_cast<recent_message*>(d_malloc(sizeof(recent_message)));
    if (!r) return;
    r->when = time_now();
    r->hash = client_mid_hash(key);
    r->key = d_strdup(key);
    r->reply = d_strdup(reply ? reply : "");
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

void cmd_user_show2() { tpl_show("user_list.htm"); }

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

void cmd_broadcast(chan*) { cmd_ok_lang(0, "Broadcasts are not available yet"); }

void cmd_reply_msg_do(chan*, uinfo*, int) { cmd_ok_lang(0, "Replies to other servers are not available yet"); }
