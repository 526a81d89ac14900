// Message pushes: the listening-port block and the three blocks of waiting
// update requests (1.1r on the full record, older clients the line form).
#include "umsg_push.h"

#include "chan.h"
#include "cmd.h"
#include "cmd_get_msg.h"
#include "common.h"
#include "emsg.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_time.h"
#include "sendmsg.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_login.h"

namespace {

int version(const char* v) { return lib_version_to_int(v); }

// Dates and translated texts of a push follow the recipient, then the request's settings come back.
class recipient_settings {
public:
    recipient_settings(int hid, int uid) {
        const uinfo* u = uinfo_find(hid, uid, 0);
        lang_set(u ? uinfo_gets(u, field_language) : "");
        lib_set_time_offset(u ? uinfo_geti(u, field_time_diff) : 0);
    }
    ~recipient_settings() {
        lib_revert_time_offset();
        lang_revert();
    }
    recipient_settings(const recipient_settings&) = delete;
    recipient_settings& operator=(const recipient_settings&) = delete;
};

const char* esc(const char* text) { return lib_string_encode(text ? text : ""); }

// The line form of clients before 1.1r; before 1.0d the folder is left out of TO.
void old_block(const umsg* m, bool with_folder) {
    uprintf("TYPE msg %d:%d:%d:%s\r\n", m->mid, m->from_hid, m->from_uid, esc(m->from_display));
    uprintf("DATA %s\r\n", esc(m->message));
    if (m->num_attachments > 0) uprintf("ATTACH %s\r\n", esc(m->att_name[0]));
    uprintf("TIME %s\r\n", esc(lib_time_string(m->send_time)));
    uprintf("DATE %s\r\n", esc(lib_date_string(m->send_time)));
    uprintf("TIMES %d:%d\r\n", m->send_time, m->status_time);
    if (with_folder) uprintf("TO %d:%s\r\n", m->folder_id, esc(m->to_display));
    else uprintf("TO %s\r\n", esc(m->to_display));
}

int push_to_port(const umsg* m, int hid, int uid) {
    recipient_settings in_his(hid, uid);
    lib_print_fn_bf_create();
    lib_printf_fn("TYPE msg2\r\n");
    cmd_give_msg(m, "MSG2", "DATA", lib_printf_fn);
    const char* text = lib_print_fn_bf();
    const int started = sendmsg_user(uid, text ? text : "");
    lib_print_fn_bf_free();
    return started;
}

} // namespace

int send_updates_messages_one(chan* c, const umsg* m) {
    const int cv = c->client_version;
    if (cv >= version("1.1r")) {
        uprintf("TYPE msg2\r\n");
        cmd_give_msg(m, "MSG2", "DATA", uprintf);
    } else {
        old_block(m, cv >= version("1.0d"));
    }
    return uprintf_send(c);
}

int send_updates_messages(const umsg* m, int hid, int uid) {
    dmsg("send_update_messages, searching for hid=%d uid=%d\n", hid, uid);
    loggedin* r = loggedin_user_find(hid, uid);
    if (!r) {
        dmsg("didn't find them\n");
        return UMSG_PUSH_NONE;
    }
    dmsg("update ch=%p listen_port=%d\n", static_cast<void*>(r->update_chan), r->listen_port);
    if (r->listen_port >= 1) {
        dmsg("doing listne_port stuff\n");
        // A push that could not even start reached nobody.
        return push_to_port(m, hid, uid) ? UMSG_PUSH_SENT : UMSG_PUSH_NONE;
    }
    chan* c = r->update_chan;
    const loggedin* owner = c ? user_chan_login(c) : nullptr;
    if (!c || !c->listening || !owner || owner->hid != hid || owner->uid != uid) return UMSG_PUSH_NONE;
    dmsg("doing send_updates stuff\n");
    // The store already holds the message: the caller marks it read for an old client, which lowers the counters.
    const int result = c->client_version <= version("0.4f") ? UMSG_PUSH_OLD : UMSG_PUSH_SENT;
    if (m->folder_id != 0 && c->client_version < version("1.0d")) return result;
    recipient_settings in_his(hid, uid);
    // A block that did not go out was not shown: the message stays unread.
    if (!send_updates_messages_one(c, m)) return UMSG_PUSH_NONE;
    umsg_pushed_to(uid, m->mid, c->id);
    // Held for the batch of its message now: held at its write, it waited
    // for every batch that had gathered meanwhile.
    chan_hold_queued(c);
    return result;
}
