// Broadcasts: a message stored once in the broadcast store (user -2) and
// handed to each receiver as a small copy that refers back to it by bid, at
// once to logged-in users, at login to those who have not had it, and at
// creation to new accounts, as the broadcast's type says.
#include "umsg.h"

#include "emsg.h"
#include "friends.h"
#include "user.h"
#include "user_login.h"

namespace {

int type_of(const umsg* b) { return b->is_read; }

void set_last_bid(int uid, int bid) {
    umsg_summary* s = umsg_get_summary(uid);
    if (s->last_bid == bid) return;
    s->last_bid = bid;
    s->changed = 1;
    if (!umsg_save_summary(uid, s)) emsg("Failed to save message summary of user %d\n", uid);
}

// Gives the user every broadcast after his last_bid whose type is one of
// the two wanted, then moves his last_bid to the newest broadcast.
void give_newer(int uid, int type_a, int type_b) {
    int last = umsg_broadcast_last_mid();
    if (last <= 0) return; // no broadcast yet, or the store is not loaded
    int from = umsg_get_summary(uid)->last_bid;
    for (int bid = from + 1; bid <= last; bid++) {
        umsg* b = umsg_read(UMSG_BROADCAST_UID, bid);
        dmsg("br %d=%p\n", bid, static_cast<void*>(b));
        if (!b) continue;
        if (type_of(b) == type_a || type_of(b) == type_b) umsg_give_broadcast(b, uid);
        umsg_free(b);
    }
    set_last_bid(uid, last);
}

// One copy; with mark the user's last_bid becomes the broadcast's id in the
// same summary save (a user who refuses the copy is marked on his own).
int give(const umsg* b, int uid, bool mark) {
    if (user_is_not_accepting(uid, b->from_hid, b->from_uid, b->from_display, 1)) {
        imsg("user %d does not accept broadcast message from %d:%d", uid, b->from_hid, b->from_uid);
        if (mark) set_last_bid(uid, b->mid);
        return 0;
    }
    if (user_is_ignoring(uid, b->from_hid, b->from_uid, b->from_display)) {
        imsg("user %d ignoring broadcast from %d:%d\n", uid, b->from_hid, b->from_uid);
        if (mark) set_last_bid(uid, b->mid);
        return 0;
    }
    // Texts and attachment names are the broadcast's; its files stay in the
    // broadcast store, so only the record line is charged to the user.
    umsg m{};
    m.version = UMSG_VERSION;
    m.mid = umsg_nextid(uid);
    m.to_uid = uid;
    m.send_time = b->send_time;
    m.from_hid = b->from_hid;
    m.from_uid = b->from_uid;
    m.from_display = b->from_display;
    m.from_username = const_cast<char*>("");
    m.to_display = b->to_display;
    m.message = b->message;
    m.signature = b->signature;
    m.subject = b->subject;
    m.num_attachments = b->num_attachments;
    for (int i = 0; i < b->num_attachments && i < UMSG_MAX_ATT; i++) {
        m.att_name[i] = b->att_name[i];
        m.att_type[i] = b->att_type[i];
        m.att_size[i] = b->att_size[i];
    }
    m.priority = b->priority;
    m.real_to_hid = b->real_to_hid;
    m.real_to_uid = b->real_to_uid;
    m.to_filter = b->to_filter;
    m.real_to_group = b->real_to_group;
    m.bid = b->mid;
    imsg("umsg_give_broadcast(%d,%d)\n", b->mid, uid);
    int r = umsg_add2(&m, uid, nullptr, mark ? b->mid : 0);
    if (!r && mark) set_last_bid(uid, b->mid);
    return r;
}

} // namespace

int umsg_give_broadcast(const umsg* b, int uid) { return give(b, uid, false); }

int umsg_give_broadcast_to_loggedin_users(const umsg* b) {
    int n = 0;
    for (loggedin* r = user_loggedin(); r; r = r->next, n++) give(b, r->uid, true);
    return n;
}

int user_loggedin_now_give_broadcasts(int uid) {
    dmsg("user_loggedin_now_give_broadcasts(%d)\n", uid);
    give_newer(uid, 2, 3);
    return 1;
}

int user_created_now_give_broadcasts(int uid) {
    imsg("user_created_now_give_broadcasts(%d)\n", uid);
    give_newer(uid, 3, 4);
    return 1;
}
