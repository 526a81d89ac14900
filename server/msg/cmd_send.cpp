#include "cmd_send.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_msg.h"
#include "cmd_once.h"
#include "cmd_remind.h"
#include "cmd_wait.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "expand.h"
#include "friends.h"
#include "host_cmd.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "msg_attach.h"
#include "notice.h"
#include "recipients.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup_filter.h"
#include "umsg.h"
#include "user_list.h"
#include "user_prefs.h"
#include "web.h"
#include "zmalloc.h"

#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

constexpr int TEXT_MAX = 4999;

// The values send_failed.htm gets back from the form, so the page can offer to send again.
const char* const resent_values[] = {
    "display",       "extra_display",    "hid",             "uid",      "ugid",
    "uhid",          "to_filter",        "is_user_group",   "is_discussion_group",
    "is_email_user", "is_standard_user", "show_user_links", "is_broadcast_message",
    "priority",
};

// What one run holds; released on every way out.
struct send_run {
    qmalloc_pool* pool = nullptr;
    char* text = nullptr;
    umessage_parameters p{};
    int groups[RECIP_TABLE_MAX], hids[RECIP_TABLE_MAX], uids[RECIP_TABLE_MAX];
    char* displays[RECIP_TABLE_MAX];
    ~send_run() {
        cmd_free_att_data(&p);
        if (text) d_free(text);
        if (pool) qfreeall(pool);
    }
};

int refuse(const char* text) {
    cmd_send_message_failed(text);
    return 1;
}

// Entries joined by ',' in table order, at most TEXT_MAX characters.
void join_list(char* out, int n, const std::function<std::string(int)>& entry) {
    std::string all;
    for (int i = 0; i < n; i++) {
        std::string e = entry(i);
        if (all.size() + (i ? 1 : 0) + e.size() > TEXT_MAX) break;
        all += (i ? "," : "") + e;
    }
    ncpy(out, all.c_str(), TEXT_MAX);
}

// The four ','-joined recipient lists of the form's table: display texts,
// host ids, user ids and group flags.
struct recipient_lists {
    char display[5000], hid[5000], uid[5000], group[5000];
};

void join_recipients(recipient_lists& out, const send_run& r, int n, int to_filter) {
    join_list(out.display, n, [&](int i) { return std::string(r.displays[i]); });
    join_list(out.hid, n, [&](int i) { return std::to_string(r.hids[i]); });
    join_list(out.uid, n, [&](int i) { return std::to_string(r.uids[i]); });
    // A user group keeps the state filter one up, so that 0 stays "a user".
    join_list(out.group, n, [&](int i) { return std::to_string(r.groups[i] ? to_filter + 1 : 0); });
}

// A send whose deliveries are parked on their syncs: its answer is made at
// once, the sender's own copy stored in the same batch, and what is kept
// here answers when the syncs land as stored, without running the command
// again. The steps that must follow a stored send wait for it too.
struct send_resume {
    int uid = 0;
    std::string reply; // header and body as they go out
    std::string body;  // kept against a repeat of the request
    std::string client_mid;
    int own_mid = 0; // the sender's copy
    int trash_mid = 0, replied_mid = 0, draft_mid = 0;
};

void send_resume_free(void* p) {
    static_cast<send_resume*>(p)->~send_resume();
    d_free(p);
}

// The answer of a stored send (code 1 or 2), shown as the client asked;
// the sender's copy is stored here. Its id.
int answer_sent(const umessage_parameters* p, int code, const char* answer) {
    cmd_form_once_stored();
    if (code == 2 && is_halvex_client) tpl_set("message2", answer);
    char link[5000];
    link[0] = 0;
    int own = cmd_record_sent_message(p, cur_uid, answer, is_halvex_client ? nullptr : link, 1);
    if (is_halvex_client) {
        cmd_ok(1, answer);
    } else {
        // The link is the server's own HTML: the answer is encoded, the link placed as it is.
        imsg("cmd_ok(1,%s)\n", answer);
        tpl_set("is_validated_message", "true");
        tpl_setf_raw("message", "%s%s", lib_html_encode(answer), link);
        tpl_show2("ok.htm");
    }
    return own;
}

// The answer made before the syncs land; false when it cannot be (another
// server's answer is to come, or nothing is to be stored).
bool answer_before_sync(chan* c, const umessage_parameters* p, const char* client_mid, int draft_mid) {
    char answer[5000];
    int code = cmd_deliver_pending_reponse(c, answer);
    if (code <= 0 || code == 5) return false;
    send_resume* r = new (d_malloc(sizeof(send_resume))) send_resume;
    long mark = umsg_append_mark();
    r->uid = cur_uid;
    r->own_mid = answer_sent(p, code, answer);
    if (r->own_mid > 0) cmd_deliver_park_own_copy(c, mark);
    r->body = cmd_get_hbuf();
    hsend_kept(c, h_content, &r->reply);
    hclear();
    r->client_mid = client_mid;
    if (!is_halvex_client && form_value_specified("delete_original")) r->trash_mid = form_find_int("delete_original");
    r->replied_mid = form_find_int("original_mid");
    r->draft_mid = draft_mid;
    cmd_deliver_set_resume_data(c, nullptr, r, send_resume_free);
    return true;
}

void send_finish(chan* c, int, const char*) {
    send_resume* r = static_cast<send_resume*>(cmd_deliver_resume_data(c));
    if (r && cmd_deliver_all_as_pending(c) && !cmd_deliver_own_copy_failed(c)) {
        cur_chan = c;
        if (r->trash_mid > 0) {
            imsg("Deleting original message (%d) now", r->trash_mid);
            umsg_trash(r->uid, r->trash_mid);
        }
        if (r->replied_mid > 0) umsg_set_replied(r->uid, r->replied_mid);
        cmd_msg_recent_add(r->uid, r->client_mid.c_str(), r->body.c_str());
        if (r->draft_mid > 0) umsg_delete2(r->uid, r->draft_mid, 1);
        std::string reply;
        reply.swap(r->reply);
        char text[5000];
        cmd_deliver_messages_reponse(c, text); // frees the record and r with it
        chan_send(c, reply.data(), static_cast<int>(reply.size()));
        web_request_process(c, 1);
        return;
    }
    // A delivery or the sender's copy was taken back: the command runs again
    // for the answer it gets now, without the copy made for the other one.
    if (r) {
        if (r->own_mid > 0 && !cmd_deliver_own_copy_failed(c)) umsg_delete2(r->uid, r->own_mid, 1);
        cmd_deliver_set_resume_data(c, nullptr, nullptr, nullptr);
    }
    cmd_rerun_finished(c, cmd_send_message);
}

} // namespace

void cmd_rerun_finished(chan* c, int (*cmd)(chan* c, int finished, const char* text), int synced) {
    cmd_clear_and_decode(c);
    chan_vars_reset(c);
    cmd_setstuff(c);
    cmd(c, 1, "");
    hsend(c, h_content);
    if (synced) chan_queued_is_synced(c);
    form_and_query_clear();
    tpl_clear();
    cmd_free();
    web_request_process(c, 1);
}

void cmd_parse_incoming_message_parameters(umessage_parameters* p, qmalloc_pool* pool) {
    p->is_encrypted = static_cast<char>(form_find_int("is_encrypted"));
    p->signature = form_find("signature");
    char bf[5000];
    if (p->fromhid != host_id() && form_value_specified("from_username"))
        p->from_username = qstrdup(pool, form_find("from_username"));
    else p->from_username = qstrdup(pool, cmd_full_username(bf, p->fromhid, p->fromuid));
    p->subject = form_find("subject");
    p->msg_mode = static_cast<char>(form_find_int("msg_mode"));
    p->sender_not_in_recipients = static_cast<char>(form_find_int("sender_not_in_recipients"));
}

void cmd_send_message_failed(const char* text) {
    cmd_form_once_failed();
    if (is_halvex_client) return cmd_okf(0, "%s", text);
    tpl_set("message", text);
    tpl_set("resend_message", form_find("message"));
    tpl_set("host_ref", hosts_get(cur_hid));
    for (const char* name : resent_values) tpl_set(name, form_find(name));
    cmd_reset_special_users();
    tpl_show("send_failed.htm");
}

void cmd_resend_message(chan*) {
    tpl_set("message", form_find("resend_message"));
    tpl_set("extra_display", form_find("extra_display"));
    cmd_reset_special_users();
    cmd_user_show2();
}

void cmd_send_message2(chan* c) { cmd_send_message(c, 0, ""); }

int cmd_send_message(chan* c, int finished, const char*) {
    if (!local_check()) return 1;
    const char* client_mid = form_find("client_mid");
    if (client_mid[0]) {
        if (const char* before = cmd_msg_recent_check(cur_uid, client_mid)) {
            hprint(before);
            return 1;
        }
    }
    int avoid_hid = -1, avoid_uid = -1;
    if (user_value_true(cur_uid, "ugroup_no_self_messages")) {
        avoid_hid = host_id();
        avoid_uid = cur_uid;
    }
    const char* message = form_find("message");
    size_t len = strlen(message);
    if (!len && !cmd_attach_present("attach") && !cmd_forward_asked())
        return refuse(lang_get("You must say something in the message"));
    if (len > SEND_MAX_TEXT) {
        char have[100], most[100];
        ncpy(have, lib_comma(static_cast<int64_t>(len)), sizeof have - 1);
        ncpy(most, lib_comma(SEND_MAX_TEXT), sizeof most - 1);
        return refuse(
            lang_stringf("Your message (%s bytes) is too long (maximum allowed is %s bytes)", have, most));
    }
    int priority = form_find_int("priority");
    int delay = cmd_remind_in();
    bool broadcast = form_value_specified("broadcast_type");
    bool save_draft = form_value_specified("save_draft");
    if (broadcast && save_draft) return refuse(lang_get("Can't save drafts of broadcast messages"));
    if (broadcast && delay > 0) return refuse(lang_get("Can't send broadcast messages as reminders"));

    char err[5000];
    err[0] = 0;
    if (!cmd_parse_incoming_forwarded_attachments(err)) return refuse(err);
    send_run r;
    r.text = d_strdup(message);
    int to_filter = form_find_int("to_filter");
    int limit = static_cast<int>(ini_get_int(INI_max_msg_to));
    if (limit > SEND_MAX_TO_CAP) limit = SEND_MAX_TO_CAP;
    r.pool = qmalloc_new(10000);
    int n = cmd_parse_incoming_form_recipients(r.groups, r.hids, r.uids, r.displays, to_filter, r.pool, limit);
    if (n < 0) return refuse(lang_stringf("Too many recipients (maximum allowed is %d)", limit));
    if (n == 0) return refuse(lang_get("No recipients specified"));
    if (!ugroup_send_check(n, r.groups, r.hids, r.uids, r.displays, err)) return refuse(err);

    recipient_lists lists;
    join_recipients(lists, r, n, to_filter);

    umessage_parameters& p = r.p;
    umessage_parameters_clear(&p);
    p.to_filter = to_filter;
    p.to_display = lists.display;
    p.fromhid = cur_hid;
    p.fromuid = cur_uid;
    p.from_display = cur_display;
    p.message = r.text;
    if (!cmd_parse_incoming_attachments(&p, err)) return refuse(err);
    p.real_to_hid = lists.hid;
    p.real_to_uid = lists.uid;
    p.real_to_group = lists.group;
    p.broadcast_type = form_find_int("broadcast_type");
    p.priority = priority;
    cmd_parse_incoming_message_parameters(&p, r.pool);

    int draft_mid = form_find_int("draft_mid");
    bool draft_saved = false;
    if (save_draft) {
        if (!cmd_save_draft(&p, err)) {
            draft_mid = 0;
            refuse(err);
        } else {
            draft_saved = true;
        }
    } else if (delay > 0) {
        cmd_message_record_reminder(&p, delay);
        return 1;
    } else {
        umsg_deliver_log_only1(1);
        if (!finished) {
            int dropped = 0;
            user_list* list = cmd_create_message_recipients(r.groups, r.hids, r.uids, r.displays, n, avoid_hid,
                                                            avoid_uid, &dropped);
            finished = cmd_deliver_messages(c, send_finish, list, &p, dropped);
            user_friends_free(list);
            if (!finished && answer_before_sync(c, &p, client_mid, draft_mid)) {
                umsg_deliver_log_only1(0);
                return 1;
            }
        }
        if (finished) {
            char answer[5000];
            int code = cmd_deliver_messages_reponse(c, answer);
            if (code == 0 || code == 5) {
                draft_mid = 0;
                refuse(lang_stringf("Message could not be sent - %s", answer));
            } else {
                // Trashed and marked before the answer shows, as a kept answer does them after the syncs.
                if (!is_halvex_client && form_value_specified("delete_original")) {
                    int mid = form_find_int("delete_original");
                    imsg("Deleting original message (%d) now", mid);
                    umsg_trash(cur_uid, mid);
                }
                int original = form_find_int("original_mid");
                if (original > 0) umsg_set_replied(cur_uid, original);
                answer_sent(&p, code, answer);
                cmd_msg_recent_add(cur_uid, client_mid, cmd_get_hbuf());
            }
        }
        umsg_deliver_log_only1(0);
    }
    if (draft_mid > 0 && (finished || draft_saved)) umsg_delete2(cur_uid, draft_mid, 1);
    return 1;
}

// ---- Chat-mode lines: live events, nothing stored ----

namespace {

// Local users get the line as an extra message (clients from 2.5a on, the
// tenth waiting line replaced by a newer one); users elsewhere through their
// own server, when relay is on.
void chat_line_deliver(const user_list* list, const char* data, int from_uid, bool relay) {
    const int min_version = lib_version_to_int("2.5a");
    for (const user_list* e = list; e; e = e->next) {
        if (e->hid == host_id()) {
            if (e->flags == 0 && e->id > 0) user_xmsg_add2(e->hid, e->id, min_version, "chat_msg_say", data, 10);
            continue;
        }
        if (!relay) {
            dmsg("chat line for %d:%d of another server not passed on\n", e->hid, e->id);
            continue;
        }
        std::string body = "data=" + std::string(lib_encode(data)) + "&to_uid=" + std::to_string(e->id) +
                           "&to_ugroup=" + std::to_string(e->flags ? 1 : 0) + "&from_uid=" + std::to_string(from_uid);
        hosts_tell(e->hid, "remote_chat_msg_say", body.c_str());
    }
}

// A text field of the line: escaped so that ':' only separates fields.
std::string chat_field(const char* t) {
    std::string s = lib_string_encode(t ? t : "");
    if (s.size() > TEXT_MAX) s.resize(TEXT_MAX);
    return s;
}

// 1 when the line starts "hid:uid:" with exactly this sender.
bool chat_line_sender_is(const char* data, int hid, int uid) {
    char* end = nullptr;
    const long h = strtol(data, &end, 10);
    if (end == data || *end != ':') return false;
    const char* u = end + 1;
    const long id = strtol(u, &end, 10);
    if (end == u || *end != ':') return false;
    return h == hid && id == uid;
}

} // namespace

void cmd_msg_chat_saying(chan*) {
    const char* message = form_find("message");
    const int is_signed = form_find_int("is_signed");
    const int is_encrypted = form_find_int("is_encrypted");
    const char* signature = form_find("signature");
    if (!local_check()) return;
    send_run r;
    const int this_id = form_find_int("this_id");
    const int to_filter = form_find_int("to_filter");
    int limit = static_cast<int>(ini_get_int(INI_max_msg_to));
    if (limit > SEND_MAX_TO_CAP) limit = SEND_MAX_TO_CAP;
    r.pool = qmalloc_new(10000);
    int n = cmd_parse_incoming_form_recipients(r.groups, r.hids, r.uids, r.displays, to_filter, r.pool, limit);
    if (n <= 0) return cmd_ok(1, "OK");
    char err[5000];
    err[0] = 0;
    if (!ugroup_send_check(n, r.groups, r.hids, r.uids, r.displays, err)) return cmd_ok(0, err);
    recipient_lists lists;
    join_recipients(lists, r, n, to_filter);
    char full[5000];
    std::string line = std::to_string(cur_hid) + ":" + std::to_string(cur_uid) + ":" + chat_field(cur_display) + ":" +
                       chat_field(cmd_full_username(full, cur_hid, cur_uid)) + ":";
    line += chat_field(lists.group) + ":" + chat_field(lists.hid) + ":" + chat_field(lists.uid) + ":" +
            chat_field(lists.display) + ":";
    line += std::to_string(this_id) + ":" + std::to_string(is_encrypted) + ":" + std::to_string(is_signed) + ":" +
            chat_field(message) + ":" + chat_field(signature) + ":";
    if (line.size() > 59999) line.resize(59999);
    user_list* list = cmd_create_message_recipients(r.groups, r.hids, r.uids, r.displays, n, cur_hid, cur_uid, nullptr);
    chat_line_deliver(list, line.c_str(), cur_uid, true);
    user_friends_free(list);
    cmd_ok(1, "OK");
}

void cmd_msg_chat_saying_remote(chan*) {
    const int to_uid = form_find_int("to_uid");
    const int from_uid = form_find_int("from_uid");
    const int to_ugroup = form_find_int("to_ugroup");
    const char* data = form_find("data");
    // The sender's server is the caller that the host check verified; the
    // line may name no one else, so a server cannot speak for another. A
    // line is therefore not passed on to further servers: they would see
    // this server as its caller.
    const int from_hid = form_find_int("host_id");
    if (!chat_line_sender_is(data, from_hid, from_uid)) {
        imsg("remote_chat_msg_say from host %d names another sender, refused\n", from_hid);
        hprint("0 Invalid sender host\r\n");
        return;
    }
    if (to_ugroup && !ugroup_can_send_to(to_uid, from_hid, from_uid)) {
        hprint("0 Can't send to that group\r\n");
        return;
    }
    int group = to_ugroup ? 1 : 0, hid = host_id(), uid = to_uid;
    char x[] = "x";
    char* display = x;
    user_list* list = cmd_create_message_recipients(&group, &hid, &uid, &display, 1, from_hid, from_uid, nullptr);
    chat_line_deliver(list, data, from_uid, false);
    user_friends_free(list);
}
