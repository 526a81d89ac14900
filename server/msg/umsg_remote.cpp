#include "umsg_remote.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_send.h"
#include "cmd_wait.h"
#include "common.h"
#include "emsg.h"
#include "expand.h"
#include "host_cmd.h"
#include "host_queue.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "msg_attach.h"
#include "safe.h"
#include "tpl.h"
#include "ugroup_filter.h"
#include "umsg.h"
#include "user_list.h"
#include "web.h"
#include "zmalloc.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* WORD = "send_message";
// The host request layer sends a URL-encoded form of at most this many
// characters, its own three fields included; a longer one goes as multipart.
constexpr int FORM_ROOM = 4900;

// Set while a send is being handed to the request layer: a failure it
// reports at once is then an answer of the running delivery, not its end.
int sending_now = 0;
chan* sending_chan = nullptr;
int answered_now = 0; // the request layer answered while sending_now

const char* text_of(const char* s) { return s ? s : ""; }

dbuf* url_form(const umessage_parameters* p) {
    dbuf* b = dbuf_new();
    // Each text is URL-encoded on its own line of the ring, so the order of the calls does not matter.
    dbuf_addf(b, "fromhid=%d&fromuid=%d&touid=%d&is_ugroup=%d&to_filter=%d", p->fromhid, p->fromuid, p->touid,
              p->is_ugroup ? 1 : 0, p->to_filter);
    dbuf_addf(b, "&real_to_hid=%s", lib_encode(text_of(p->real_to_hid)));
    dbuf_addf(b, "&real_to_uid=%s", lib_encode(text_of(p->real_to_uid)));
    dbuf_addf(b, "&real_to_group=%s", lib_encode(text_of(p->real_to_group)));
    dbuf_addf(b, "&from_display=%s", lib_encode(text_of(p->from_display)));
    dbuf_addf(b, "&to_display=%s", lib_encode(text_of(p->to_display)));
    dbuf_addf(b, "&is_read=%d&email_count=%d&priority=%d&set_request_moderate=%d&transcript_type=%d",
              p->is_read ? 1 : 0, p->email_count, p->priority, p->set_request_moderate, p->transcript_type);
    dbuf_addf(b, "&from_username=%s", lib_encode(text_of(p->from_username)));
    dbuf_addf(b, "&message=%s", lib_encode(text_of(p->message)));
    dbuf_addf(b, "&signature=%s", lib_encode(text_of(p->signature)));
    dbuf_addf(b, "&subject=%s", lib_encode(text_of(p->subject)));
    dbuf_addf(b, "&is_encrypted=%d&msg_mode=%d&sender_not_in_recipients=%d", p->is_encrypted ? 1 : 0, p->msg_mode,
              p->sender_not_in_recipients ? 1 : 0);
    if (b->used > REMOTE_TEXT_MAX) {
        b->used = REMOTE_TEXT_MAX;
        b->data[b->used] = 0;
    }
    return b;
}

// One text part; the texts may be longer than the request layer's own part helper takes.
void part(dbuf* b, const char* name, const char* value, const char* boundary) {
    dbuf_addf(b, "--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n", boundary, name);
    dbuf_add(b, text_of(value));
    dbuf_add(b, "\r\n");
}

void part_int(dbuf* b, const char* name, int value, const char* boundary) {
    char v[32];
    nsprintf(v, 31, "%d", value);
    part(b, name, v, boundary);
}

dbuf* mime_form(const umessage_parameters* p, char* boundary) {
    const char* blocks[16];
    int lens[16];
    int n = 0;
    for (int i = 0; i < p->num_attachments && i < 10; i++) {
        blocks[n] = p->attach_data[i];
        lens[n++] = p->attach_sizes[i];
    }
    for (const char* t : {p->message, p->from_display, p->to_display, p->from_username, p->signature, p->subject}) {
        blocks[n] = text_of(t);
        lens[n++] = static_cast<int>(strlen(text_of(t)));
    }
    ncpy(boundary, cgi_create_mime_boundary(blocks, lens, n), 199);
    dbuf* b = dbuf_new();
    part_int(b, "fromhid", p->fromhid, boundary);
    part_int(b, "fromuid", p->fromuid, boundary);
    part_int(b, "touid", p->touid, boundary);
    part_int(b, "is_ugroup", p->is_ugroup ? 1 : 0, boundary);
    part_int(b, "to_filter", p->to_filter, boundary);
    part(b, "real_to_hid", text_of(p->real_to_hid), boundary);
    part(b, "real_to_uid", text_of(p->real_to_uid), boundary);
    part(b, "real_to_group", text_of(p->real_to_group), boundary);
    part(b, "from_display", text_of(p->from_display), boundary);
    part(b, "to_display", text_of(p->to_display), boundary);
    part(b, "from_username", text_of(p->from_username), boundary);
    if (p->is_read) part(b, "is_read", "1", boundary);
    if (p->is_encrypted) part(b, "is_encrypted", "1", boundary);
    if (p->msg_mode == 1 || p->msg_mode == 2) part_int(b, "msg_mode", p->msg_mode, boundary);
    if (p->sender_not_in_recipients) part(b, "sender_not_in_recipients", "1", boundary);
    if (*text_of(p->signature)) part(b, "signature", p->signature, boundary);
    if (*text_of(p->subject)) part(b, "subject", p->subject, boundary);
    if (p->set_request_moderate) part(b, "set_request_moderate", "1", boundary);
    if (p->priority) part_int(b, "priority", p->priority, boundary);
    if (p->transcript_type) part_int(b, "transcript_type", p->transcript_type, boundary);
    part_int(b, "email_count", p->email_count, boundary);
    part(b, "message", text_of(p->message), boundary);
    for (int i = 0; i < p->num_attachments && i < 10; i++) {
        dbuf_add(b, cgi_mime_file_parameter(cmd_attach_var(i), text_of(p->attach_names[i]),
                                            text_of(p->attach_types[i]), boundary));
        if (p->attach_data[i] && p->attach_sizes[i] > 0) dbuf_addl(b, p->attach_data[i], p->attach_sizes[i]);
        dbuf_add(b, "\r\n");
    }
    return b;
}

// The request layer's answer for the delivery entry ctx of the request on channel id.
void remote_answer(int id, int ctx, int ok, int, const char* text, chan*) {
    chan* c = sending_now ? sending_chan : chan_find(id);
    if (!c) {
        imsg("Answer to send_message for channel %d that is gone\n", id);
        return;
    }
    if (sending_now) {
        answered_now = 1;
        remote_send_messagef_cb(ok, ctx, 0, c, text);
        return;
    }
    // The delivery parks the request again while answers are missing.
    c->waiting = 0;
    remote_send_messagef_cb(ok, ctx, 1, c, text);
}

// The second run of the host command once every delivery has its answer:
// each local one was told once its append was synced, and the run writes
// nothing but the answer, so the answer waits for no later batch.
void remote_finish(chan* c, int, const char*) { cmd_rerun_finished(c, cmd_remote_send_message, 1); }

// A field that is 0 or absent means none.
int none_if_zero(const char* name) {
    int v = form_find_int(name);
    return v ? v : -1;
}

int refuse(const char* text) {
    hprintf("0 %s\r\n", text);
    return 1;
}

} // namespace

int is_num_and_commas(const char* text) {
    for (const char* s = text_of(text); *s; s++)
        if (!(*s >= '0' && *s <= '9') && *s != ',' && *s != '-') return 0;
    return 1;
}

dbuf* remote_send_message_data(const umessage_parameters* p, char* boundary) {
    boundary[0] = 0;
    return p->num_attachments > 0 ? mime_form(p, boundary) : url_form(p);
}

int remote_send_messagef(chan* c, int delivery_id, const umessage_parameters* p) {
    char boundary[200];
    dbuf* b = remote_send_message_data(p, boundary);
    if (!boundary[0] && b->used > FORM_ROOM) {
        // A long text would lose its tail in a URL-encoded host request.
        dbuf_free(b);
        b = mime_form(p, boundary);
    }
    sending_now = 1;
    sending_chan = c;
    answered_now = 0;
    // The message is new to this server (the sender's copy is stored once
    // the answer is in): its request waits for no sync of other writes.
    web_request_unheld(1);
    if (boundary[0]) hosts_mime_request(c->id, delivery_id, p->tohid, WORD, boundary, dbuf_bf(b), b->used, remote_answer);
    else hosts_request(c->id, delivery_id, p->tohid, WORD, dbuf_bf(b), remote_answer);
    web_request_unheld(0);
    sending_now = 0;
    sending_chan = nullptr;
    dbuf_free(b);
    if (!answered_now) {
        // The wait ends with the last answer, not at a deadline of its own.
        c->waiting = 1;
        c->wait_deadline = 0;
    }
    return 1;
}

int remote_send_messagef_background(const umessage_parameters* p) {
    char boundary[200];
    dbuf* b = remote_send_message_data(p, boundary);
    int queued = 1;
    if (boundary[0]) hosts_mime_request(-1, 0, p->tohid, WORD, boundary, dbuf_bf(b), b->used, nullptr);
    else queued = hosts_must_tell(p->tohid, WORD, dbuf_bf(b), 1);
    dbuf_free(b);
    return queued;
}

int cmd_remote_send_message(chan* c, int finished, const char*) {
    const int peer = form_find_int("host_id");
    const int to_filter = form_find_int("to_filter");
    int fromhid = form_find_int("fromhid");
    if (!fromhid) fromhid = peer;
    const int fromuid = form_find_int("fromuid");
    const int touid = form_find_int("touid");
    const int is_ugroup = form_find_int("is_ugroup");
    // A peer speaks only for its own host: its users, its system (0) and its
    // special senders, never for this server's administrator or another host.
    if (fromhid != peer) {
        imsg("send_message from host %d for sender %d of host %d refused\n", peer, fromuid, fromhid);
        return refuse(lang_get("Invalid sender host"));
    }
    const char* real_hid = form_find("real_to_hid");
    const char* real_uid = form_find("real_to_uid");
    const char* real_group = form_find("real_to_group");
    if (!is_num_and_commas(real_hid) || !is_num_and_commas(real_uid) || !is_num_and_commas(real_group))
        return refuse(lang_get("Invalid real recipient list"));
    char to_display[5000], from_display[5000];
    ncpy(to_display, form_find("to_display"), 4999);
    ncpy(from_display, form_find("from_display"), 4999);
    if (!finished) {
        int count = 0, budget = EXPAND_BUDGET, dropped = 0;
        user_list* list = nullptr;
        if (is_ugroup) {
            if (!ugroup_can_send_to(touid, fromhid, fromuid))
                return refuse(lang_stringf("You aren't allowed to send to the user group %s", to_display));
            recipient_seen seen;
            list = ugroup_add_recipients(touid, list, &count, EXPAND_DEPTH, EXPAND_LIMIT, &budget,
                                         none_if_zero("avoid_hid"), none_if_zero("avoid_uid"), &dropped, &seen);
        } else {
            list = single_add_recipient(list, host_id(), touid, to_display, EXPAND_KIND_USER, &count, EXPAND_LIMIT,
                                        &budget, &dropped);
        }
        umessage_parameters p;
        umessage_parameters_clear(&p);
        p.to_filter = to_filter;
        p.to_display = to_display;
        p.fromhid = fromhid;
        p.fromuid = fromuid;
        p.from_display = from_display;
        p.message = form_find("message");
        char err[5000];
        if (!cmd_parse_incoming_attachments(&p, err)) {
            user_friends_free(list);
            return refuse(err);
        }
        p.real_to_hid = real_hid;
        p.real_to_uid = real_uid;
        p.real_to_group = real_group;
        p.is_read = form_find_int("is_read");
        p.priority = form_find_int("priority");
        p.email_count = form_find_int("email_count");
        p.from_remote = 1;
        qmalloc_pool* pool = qmalloc_new(10000);
        cmd_parse_incoming_message_parameters(&p, pool);
        p.set_request_moderate = form_find_int("set_request_moderate");
        p.transcript_type = form_find_int("transcript_type");
        finished = cmd_deliver_messages(c, remote_finish, list, &p, dropped);
        user_friends_free(list);
        cmd_free_att_data(&p);
        qfreeall(pool);
    }
    if (!finished) return 1;
    char answer[5000];
    int code = cmd_deliver_messages_reponse(c, answer);
    hprintf("%d %s", code, answer);
    return 1;
}
