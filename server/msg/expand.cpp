#include "expand.h"
#include "icqm.h"
#include "cgilib.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "jabber.h"
#include "lang.h"
#include "lib.h"
#include "recipients.h"
#include "safe.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "umsg.h"
#include "umsg_remote.h"
#include "user_list.h"
#include "user_state.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int TEXT_MAX = 4999;

struct delivery_entry {
    int id;
    int status;
    char* text; // null until answered
    int hid, uid, kind;
    char* display;
    delivery_entry* next;
    // A local delivery parked on its sync: the answer it gets once synced.
    int pending_status;
    char* pending_text;
};

struct delivery_record {
    delivery_entry* first;
    int n;
    int answered;
    int to_filter;
    int dropped;
    // The sender's own copy, stored in the same batch: its sync is waited for too.
    int own_waiting;
    int own_failed;
    void* resume; // what the sender's command keeps to finish without running again
    void (*resume_free)(void*);
};

delivery_record* record_of(chan* c) {
    if (!c || !c->msg_data || c->msg_data_kind != DELIVERY_DATA_KIND) return nullptr;
    return static_cast<delivery_record*>(c->msg_data);
}

void answer(delivery_record* r, delivery_entry* e, int status, const char* text) {
    e->status = status;
    e->text = d_strdup(text);
    r->answered++;
}

} // namespace

user_list* single_add_recipient(user_list* list, int hid, int uid, const char* display, int kind, int* count,
                                int limit, int* budget, int* dropped, recipient_seen* seen) {
    if (*budget <= 0 || *count >= limit) {
        if (dropped) (*dropped)++;
        return list;
    }
    if (uid != USER_LIST_ADDRESS_ID) {
        if (seen) {
            (*budget)--;
            const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(hid)) << 32) | static_cast<uint32_t>(uid);
            if (!seen->insert(key).second) return list;
        } else {
            for (const user_list* e = list; e; e = e->next) {
                (*budget)--;
                if (e->hid == hid && e->id == uid) return list;
            }
        }
    }
    user_list* e = user_list_create_entry(hid, uid, display);
    e->flags = kind;
    e->next = list;
    (*count)++;
    return e;
}

user_list* ugroup_add_recipients(int ugid, user_list* list, int* count, int depth, int limit, int* budget,
                                 int avoid_hid, int avoid_uid, int* dropped, recipient_seen* seen) {
    if (depth <= 0) return list;
    // Members left out by the budget or the limit make the answer a partial send.
    if (*budget <= 0) {
        if (dropped) (*dropped)++;
        return list;
    }
    umember* members = ugroup_members_get(ugid);
    for (const umember* m = members; m; m = m->next) {
        if (--(*budget) < 0 || *count >= limit) {
            if (dropped) (*dropped)++;
            break;
        }
        if (!m->uid || !ugroup_flag(m->flags, UMEMBER_RECEIVE)) continue;
        if (m->hid == avoid_hid && m->uid == avoid_uid) continue;
        if (ugroup_flag(m->flags, UMEMBER_NESTED_GROUP)) {
            if (m->hid == host_id())
                list = ugroup_add_recipients(m->uid, list, count, depth - 1, limit, budget, avoid_hid, avoid_uid,
                                             dropped, seen);
            else
                imsg("Should not have remote ugroups as members");
            continue;
        }
        list = single_add_recipient(list, m->hid, m->uid, m->name, EXPAND_KIND_USER, count, limit, budget, dropped,
                                    seen);
    }
    umember_list_free(members);
    return list;
}

user_list* cmd_create_message_recipients(const int* groups, const int* hids, const int* uids,
                                         const char* const* displays, int n, int avoid_hid, int avoid_uid,
                                         int* dropped) {
    user_list* list = nullptr;
    int count = 0;
    int budget = EXPAND_BUDGET;
    recipient_seen seen;
    for (int i = 0; i < n; i++) {
        if (groups[i] == 0)
            list = single_add_recipient(list, hids[i], uids[i], displays[i], EXPAND_KIND_USER, &count, EXPAND_LIMIT,
                                        &budget, dropped, &seen);
        else if (hids[i] != host_id())
            list = single_add_recipient(list, hids[i], uids[i], displays[i], EXPAND_KIND_REMOTE_UGROUP, &count,
                                        EXPAND_LIMIT, &budget, dropped, &seen);
        else
            list = ugroup_add_recipients(uids[i], list, &count, EXPAND_DEPTH, EXPAND_LIMIT, &budget, avoid_hid,
                                         avoid_uid, dropped, &seen);
    }
    return list;
}

int local_send_messagef(const umessage_parameters* p, char* status) {
    int copies = 1;
    if (ini_true(INI_testing) && p->folder_id == 0) {
        copies = form_find_int("num_copies");
        if (copies < 1) copies = 1;
    }
    if (p->is_ugroup) {
        ncpy(status, lang_get("Should be sending direct to user-group"), TEXT_MAX);
        return 0;
    }
    if (!ugroup_state_filter_match(user_state_get(p->tohid, p->touid), p->to_filter)) {
        nsprintf(status, TEXT_MAX, lang_getf("Not sending - user is not in that state (%s)"),
                 ugroup_filter(p->to_filter));
        return 5;
    }
    int r = 0;
    char err[5000];
    err[0] = 0;
    for (int i = 1; i <= copies; i++) {
        umessage_parameters q = *p;
        char text[20100];
        if (i > 1) {
            nsprintf(text, sizeof text - 1, "%s #%d", p->message ? p->message : "", i);
            q.message = text;
        }
        r = umessage_addf5(&q, err);
        if (i % 50 == 0) imsg("Sent %d copies", i);
    }
    switch (r) {
    case 1: ncpy(status, lang_get("Sent to online user"), TEXT_MAX); break;
    case 3: ncpy(status, lang_get("Sent to offline user"), TEXT_MAX); break;
    case 4: ncpy(status, lang_get("Broadcast Message Sent"), TEXT_MAX); break;
    case 6: ncpy(status, lang_get("Sent to email account"), TEXT_MAX); break;
    case 7: ncpy(status, lang_get("Sent to mobile phone"), TEXT_MAX); break;
    default: ncpy(status, err, TEXT_MAX);
    }
    return r;
}

void cmd_deliver_free_data(void* record) {
    delivery_record* r = static_cast<delivery_record*>(record);
    if (!r) return;
    cmd_deliver_set_resume_data(nullptr, r, nullptr, nullptr);
    while (r->first) {
        delivery_entry* n = r->first->next;
        if (r->first->text) d_free(r->first->text);
        if (r->first->pending_text) d_free(r->first->pending_text);
        d_free(r->first->display);
        d_free(r->first);
        r->first = n;
    }
    r->n = r->answered = 0;
}

namespace {
// A local delivery whose append is synced (ok) or was taken back.
void local_synced(int chan_id, int ctx, int ok, int code, const char* status) {
    chan* c = chan_find(chan_id);
    if (!c) return; // the sender went away meanwhile
    char text[6000];
    if (ok) nsprintf(text, sizeof text - 1, "%d %s", code, status);
    else ncpy(text, lang_get("Failed to append to user message file"), sizeof text - 1);
    c->waiting = 0;
    remote_send_messagef_cb(ok, ctx, 1, c, text);
}
} // namespace

namespace {
// The ICQ number of a local sender's address recipient, 0 when it is none.
int cmd_msg_to_icq_num(const umessage_parameters* p, const delivery_entry* e) {
    if (p->fromhid != host_id() || e->uid != USER_LIST_ADDRESS_ID) return 0;
    return icqm_num_from_email(e->display);
}
} // namespace

void cmd_send_icq_message_cb(int chan_id, int delivery_id, int ok, const char* text) {
    chan* c = chan_find(chan_id);
    if (!c) return; // the sender went away meanwhile
    char line[6000];
    nsprintf(line, sizeof line - 1, "%d %s", ok ? 1 : 0, text);
    remote_send_messagef_cb(1, delivery_id, 1, c, line);
}

int cmd_deliver_messages(chan* c, chan_wait_cb finish, const user_list* list, const umessage_parameters* p,
                         int dropped) {
    if (c->msg_data) {
        if (c->msg_data_kind == DELIVERY_DATA_KIND) cmd_deliver_free_data(c->msg_data);
        d_free(c->msg_data);
    }
    c->wait_finish_cb = finish;
    delivery_record* r = static_cast<delivery_record*>(d_malloc(sizeof(delivery_record)));
    memset(r, 0, sizeof *r);
    r->to_filter = p->to_filter;
    r->dropped = dropped;
    c->msg_data = r;
    c->msg_data_kind = DELIVERY_DATA_KIND;
    bool parked = false;
    for (const user_list* l = list; l; l = l->next) {
        delivery_entry* e = static_cast<delivery_entry*>(d_malloc(sizeof(delivery_entry)));
        e->id = ++r->n;
        e->hid = l->hid;
        e->uid = l->id;
        e->kind = l->flags;
        e->display = d_strdup(l->display ? l->display : "");
        e->text = nullptr;
        e->pending_status = 0;
        e->pending_text = nullptr;
        e->next = r->first;
        r->first = e;
    }
    for (delivery_entry* e = r->first; e; e = e->next) {
        umessage_parameters q = *p;
        q.tohid = e->hid;
        q.touid = e->uid;
        if (e->hid != host_id()) {
            q.is_ugroup = e->kind == EXPAND_KIND_REMOTE_UGROUP;
            remote_send_messagef(c, e->id, &q);
            continue;
        }
        q.to_address = e->display;
        q.is_ugroup = 0;
        char status[5000];
        if (p->fromhid == host_id() && e->uid == USER_LIST_ADDRESS_ID &&
            jabber_is_jabber_user(p->fromuid, e->display)) {
            const int sent = jabber_send_message(p->fromuid, e->display, &q, status);
            answer(r, e, sent, status);
            continue;
        }
        if (const int icq = cmd_msg_to_icq_num(p, e)) {
            if (icqm_send_message(p->fromuid, icq, &q, c->id, e->id, status)) {
                parked = true; // the gateway answers within its time-out
                continue;
            }
            answer(r, e, 0, status);
            continue;
        }
        long mark = umsg_append_mark();
        int code = local_send_messagef(&q, status);
        // Stored but not yet synced: the answer waits for the turn's sync.
        if (code != 0 && code != 5 && umsg_park_for_sync(c->id, e->id, mark, code, status, local_synced)) {
            parked = true;
            e->pending_status = code;
            e->pending_text = d_strdup(status);
            continue;
        }
        answer(r, e, code, status);
    }
    if (parked && r->answered < r->n) {
        c->waiting = 1;
        c->wait_deadline = 0; // the wait ends with the sync, not at a deadline of its own
    }
    return r->answered == r->n;
}

int cmd_parse_remote_reponse(int ok, const char* text, const char** out) {
    static char bf[5000];
    ncpy(bf, lang_get("Unknown Reason"), TEXT_MAX);
    *out = bf;
    if (!ok) {
        ncpy(bf, text ? text : "", TEXT_MAX);
        return 0;
    }
    if (!text) return 0;
    size_t w = strcspn(text, " \t\r\n");
    if (!text[w] || !text[w + 1]) return 0;
    int code = atoi(text);
    ncpy(bf, text + w + 1, TEXT_MAX);
    return code;
}

namespace {
int finish_when_all_in(chan* c, delivery_record* r) {
    if (r->answered < r->n || r->own_waiting) {
        c->waiting = 1;
        return 0;
    }
    if (c->wait_finish_cb) c->wait_finish_cb(c, 1, "");
    return 1;
}

void own_copy_synced(int chan_id, int, int ok, int, const char*) {
    chan* c = chan_find(chan_id);
    delivery_record* r = record_of(c);
    if (!r) return;
    r->own_waiting = 0;
    if (!ok) r->own_failed = 1;
    c->waiting = 0;
    finish_when_all_in(c, r);
}
} // namespace

int cmd_deliver_park_own_copy(chan* c, long mark) {
    delivery_record* r = record_of(c);
    if (!r || !umsg_park_for_sync(c->id, 0, mark, 1, "", own_copy_synced)) return 0;
    r->own_waiting = 1;
    return 1;
}

int cmd_deliver_own_copy_failed(chan* c) {
    const delivery_record* r = record_of(c);
    return r && r->own_failed;
}

int cmd_deliver_all_as_pending(chan* c) {
    const delivery_record* r = record_of(c);
    if (!r || r->answered < r->n) return 0;
    for (const delivery_entry* e = r->first; e; e = e->next)
        if (e->pending_text && (e->status != e->pending_status || !e->text || strcmp(e->text, e->pending_text)))
            return 0;
    return 1;
}

void cmd_deliver_set_resume_data(chan* c, void* record, void* data, void (*free_fn)(void*)) {
    delivery_record* r = record ? static_cast<delivery_record*>(record) : record_of(c);
    if (!r) {
        if (data && free_fn) free_fn(data);
        return;
    }
    if (r->resume && r->resume_free) r->resume_free(r->resume);
    r->resume = data;
    r->resume_free = free_fn;
}

void* cmd_deliver_resume_data(chan* c) {
    const delivery_record* r = record_of(c);
    return r ? r->resume : nullptr;
}

int remote_send_messagef_cb(int ok, int delivery_id, int finish, chan* c, const char* text) {
    delivery_record* r = record_of(c);
    if (!r) {
        imsg("Answer for delivery id [%d] without a delivery record", delivery_id);
        return 0;
    }
    delivery_entry* e = r->first;
    while (e && e->id != delivery_id) e = e->next;
    if (!e) {
        imsg("Failed to find delivery id [%d]", delivery_id);
        return 0;
    }
    if (e->text) {
        imsg("Already have delivery id [%d]", delivery_id);
    } else {
        const char* status = nullptr;
        int code = cmd_parse_remote_reponse(ok, text, &status);
        answer(r, e, code, status);
    }
    if (!finish) return 0;
    return finish_when_all_in(c, r);
}

namespace {
// The answer of the whole delivery into bf; with pending, parked local
// deliveries count with the answer they get once synced. -1 when an entry
// has no answer yet (pending: none to come from its sync).
int compose(chan* c, char* bf, bool pending) {
    int code = 0;
    const char* text = nullptr;
    static char out[60000];
    delivery_record* r = record_of(c);
    auto status_of = [&](const delivery_entry* e) { return e->text || !pending ? e->status : e->pending_status; };
    auto text_of = [&](const delivery_entry* e) { return e->text || !pending ? e->text : e->pending_text; };
    if (r)
        for (const delivery_entry* e = r->first; e; e = e->next)
            if (!text_of(e) && pending) return -1;
    if (!c || !c->msg_data) {
        text = "at finish, extra_data_type is null";
    } else if (!r) {
        text = "at finish, extra_data_type is wrong";
    } else if (!r->first) {
        text = lang_get("No recipients");
    } else if (r->n == 1 && !r->dropped) {
        code = status_of(r->first);
        text = text_of(r->first);
    } else {
        int count = r->n;
        int delivered = 0;
        out[0] = 0;
        char line[5000];
        char name[5000];
        for (const delivery_entry* e = r->first; e; e = e->next) {
            if (status_of(e) == 5) {
                count--;
            } else if (status_of(e) <= 0) {
                nsprintf(line, TEXT_MAX, "%s%s (%s) (%s)", out[0] ? ",\n" : "", e->display,
                         cmd_full_username(name, e->hid, e->uid), text_of(e) ? text_of(e) : "");
                nstrcat(out, line, sizeof out - 1);
            } else {
                delivered++;
            }
        }
        if (r->dropped) {
            count += r->dropped;
            nsprintf(line, TEXT_MAX, "%s%s", out[0] ? ",\n" : "",
                     stringf(lang_getf("%d more recipient(s) (Too many recipients)"), r->dropped));
            nstrcat(out, line, sizeof out - 1);
        }
        static char msg[60000];
        if (count == 0) {
            nsprintf(msg, sizeof msg - 1, lang_getf("No recipients are in that state (%s)"),
                     ugroup_filter(r->to_filter));
        } else if (delivered == count) {
            code = 1;
            nsprintf(msg, sizeof msg - 1, lang_getf("Message successfully sent to %d recipient(s)"), count);
        } else if (delivered) {
            code = 2;
            nsprintf(msg, sizeof msg - 1,
                     lang_getf("Message was only sent to %d recipient(s). Message was not delivered to:\n%s"),
                     delivered, out);
        } else {
            nsprintf(msg, sizeof msg - 1, lang_getf("Failed to deliver to any recipients:\n%s"), out);
        }
        text = msg;
    }
    if (!text || !*text) text = lang_get("unknown reason");
    ncpy(bf, text, TEXT_MAX);
    return code;
}
} // namespace

int cmd_deliver_pending_reponse(chan* c, char* bf) { return compose(c, bf, true); }

int cmd_deliver_messages_reponse(chan* c, char* bf) {
    int code = compose(c, bf, false);
    delivery_record* r = record_of(c);
    if (c && c->msg_data) {
        if (r) cmd_deliver_free_data(r);
        d_free(c->msg_data);
        c->msg_data = nullptr;
        c->msg_data_kind = 0;
        c->wait_finish_cb = nullptr;
    }
    return code;
}
