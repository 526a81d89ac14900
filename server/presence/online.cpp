/*
 * Keeps three in-memory structures: a hash table of the local users watching a user, a hash table
 * of the slaves wanting a user's changes, and a list of chat rooms with their participants. State
 * changes go out through online_tellthem, which walks the slave table. In the room part,
 * online_enter adds or refreshes a participant, while online_leave and online_trim both remove one
 * through leave(), which stores the transcript before anything is unlinked or freed. Structures
 * from d_malloc are not filled in completely, so the code relies on getting zeroed memory.
 */
#include "online.h"

#include "cmd_chat.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "safe.h"
#include "talk.h"
#include "timer.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "user_rights.h"
#include "user_state.h"

#include <cstring>
#include <string>

namespace {

constexpr int BUCKETS = 100000;
constexpr int ADDRESS_UID = -3; // an address entry of a friends list, not a user

// Exists while at least one watcher is left; local_online_del_interest frees it together with the
// last one.
struct watched {
    int hid, uid;
    local_watcher* watchers;
    watched* next;
};

// One record per pair of user and slave, so a user wanted by three slaves has three records in the
// same chain.
struct slave_interest {
    int hid, uid, slave_hid;
    slave_interest* next;
};

// This table is hashed with factor 2437 and htable with factor 50. Each lookup must use the factor
// the entry was stored with, or it searches the wrong chain.
watched* local_table[BUCKETS];
slave_interest* htable[BUCKETS];

// Returns the address of the link that points to the record, so a caller can unlink it without a
// second search. When the user is not watched, that link is the null end of the chain.
watched** find_watched(int hid, int uid) {
    watched** w = &local_table[online_bucket(hid, uid, 2437)];
    while (*w && ((*w)->hid != hid || (*w)->uid != uid)) w = &(*w)->next;
    return w;
}

void free_watchers(local_watcher* l) {
    while (l) {
        local_watcher* next = l->next;
        d_free(l);
        l = next;
    }
}

} // namespace

// The sum is formed in unsigned arithmetic because it may wrap, which would be undefined for
// signed ints. Example: hid 1000000, uid 5, factor 2437 gives 2437000005, which as a signed 32-bit
// value is -1857967291; the remainder is -67291 and the bucket 67291.
int online_bucket(int hid, int uid, int factor) {
    int32_t h = static_cast<int32_t>(static_cast<uint32_t>(hid) * static_cast<uint32_t>(factor) +
                                     static_cast<uint32_t>(uid));
    int32_t b = h % BUCKETS;
    // The sign is dropped after the remainder, not before: the smallest 32-bit value has no
    // positive counterpart, while a remainder lies within -99999..99999.
    return b < 0 ? -b : b;
}

int online_num_users() { return user_state_num_online(); }

int online_num_idle() { return user_state_num_idle(); }

void local_online_add_interest(int local_uid, int hid, int uid) {
    if (uid == ADDRESS_UID) return;
    watched** slot = find_watched(hid, uid);
    watched* w = *slot;
    if (!w) {
        w = static_cast<watched*>(d_malloc(sizeof(watched)));
        w->hid = hid;
        w->uid = uid;
        // The slot found above is the null end of the chain; the new record goes to its head
        // instead, so the bucket is needed again.
        int b = online_bucket(hid, uid, 2437);
        w->next = local_table[b];
        local_table[b] = w;
    }
    // Interests are not counted: a second request by the same watcher changes nothing, and a
    // single removal ends it.
    for (const local_watcher* l = w->watchers; l; l = l->next)
        if (l->uid == local_uid) return;
    auto* l = static_cast<local_watcher*>(d_malloc(sizeof(local_watcher)));
    l->uid = local_uid;
    l->next = w->watchers;
    w->watchers = l;
}

void local_online_del_interest(int local_uid, int hid, int uid) {
    if (uid == ADDRESS_UID) return;
    watched** slot = find_watched(hid, uid);
    watched* w = *slot;
    if (!w) return;
    for (local_watcher** l = &w->watchers; *l; l = &(*l)->next) {
        if ((*l)->uid != local_uid) continue;
        local_watcher* gone = *l;
        *l = gone->next;
        d_free(gone);
        // At most one entry per watcher exists, so the search can stop. It also has to: after
        // removal of the last entry *l is null, and the loop's step would read through it.
        break;
    }
    // The slot is still valid here, as the loop above changed the watcher list and not the bucket
    // chain. Dropping the empty record makes local_online_get_interested return null again.
    if (w->watchers) return;
    *slot = w->next;
    d_free(w);
}

// The list belongs to the table. Adding or removing interests in this user while walking it can
// change it or free the entry at hand.
const local_watcher* local_online_get_interested(int hid, int uid) {
    const watched* w = *find_watched(hid, uid);
    return w ? w->watchers : nullptr;
}

// The loop variable is a reference to the bucket itself, so each head ends up null and the table
// can be filled again afterwards.
void local_online_free() {
    for (auto& head : local_table) {
        while (head) {
            watched* next = head->next;
            free_watchers(head->watchers);
            d_free(head);
            head = next;
        }
    }
}

// Returns 1 after an add, also when the slave was registered already, and 0 after a removal,
// whether or not something was found.
int online_tellme(int slave_hid, int hid, int uid, int add) {
    imsg("onlinetellme %d:%d to %d, add=%d\n", hid, uid, slave_hid, add);
    slave_interest** head = &htable[online_bucket(hid, uid, 50)];
    if (add) {
        for (const slave_interest* e = *head; e; e = e->next)
            if (e->hid == hid && e->uid == uid && e->slave_hid == slave_hid) return 1;
        auto* e = static_cast<slave_interest*>(d_malloc(sizeof(slave_interest)));
        e->hid = hid;
        e->uid = uid;
        e->slave_hid = slave_hid;
        e->next = *head;
        *head = e;
        return 1;
    }
    for (slave_interest** e = head; *e;) {
        if ((*e)->hid == hid && (*e)->uid == uid && (*e)->slave_hid == slave_hid) {
            slave_interest* gone = *e;
            *e = gone->next;
            d_free(gone);
        } else {
            // Advance just when nothing was removed; after a removal the same link already holds
            // the following entry.
            e = &(*e)->next;
        }
    }
    return 0;
}

// Different users can share a chain, so both numbers are compared: with factor 50, hid 2 uid 100
// and hid 4 uid 0 both land in bucket 200. The next pointer is read after usertoslave returns, so
// that call must not remove the entry being handled.
int online_tellthem(int hid, int uid, int state, int online_ago, const char* message) {
    const user_state_link* link = user_state_link_get();
    for (const slave_interest* e = htable[online_bucket(hid, uid, 50)]; e; e = e->next)
        if (e->hid == hid && e->uid == uid) link->usertoslave(e->slave_hid, hid, uid, state, online_ago, message);
    return 1;
}

void online_free_all() {
    for (auto& head : htable) {
        while (head) {
            slave_interest* next = head->next;
            d_free(head);
            head = next;
        }
    }
}

// ---- Chat-room participants ----

namespace {

struct room {
    int gid;
    int count;
    online* users;
    room* next;
};

room* glist = nullptr; // newest first; a room stays until shutdown

room* find_room(int gid) {
    room* r = glist;
    while (r && r->gid != gid) r = r->next;
    return r;
}

// Like find_watched, gives the link and not the participant: leave() unlinks through it, and a
// null link means absent.
online** find_slot(room* r, int hid, int uid) {
    online** o = &r->users;
    while (*o && ((*o)->hid != hid || (*o)->uid != uid)) o = &(*o)->next;
    return o;
}

// Frees what the participant owns: marks, both names and the record. The push channel is just a
// reference and is left alone.
void free_participant(online* o) {
    while (o->ignores) {
        online_ignore_mark* n = o->ignores->next;
        d_free(o->ignores);
        o->ignores = n;
    }
    d_free(o->display);
    d_free(o->full_name);
    d_free(o);
}

// The text said in the room since the participant entered, as an instant
// message to him; its id, 0 when nothing was stored here.
int online_save_history(int gid, const online* o) {
    // For a participant of this server the local record also supplies the language of the heading;
    // for others the remote record serves for the name and the language stays as it is.
    const uinfo* local = o->hid == host_id() ? uinfo_find(o->hid, o->uid, 0) : nullptr;
    const uinfo* u = local ? local : remote_user_get2(o->hid, o->uid);
    char name[1000];
    ncpy(name, u ? uinfo_display(u) : " ", 999);
    const gdat* g = group_getrec(host_id(), gid);
    if (!g || gdat_is_encrypted(g)) return 0; // encrypted rooms keep no transcripts
    // Items up to enter_point were there before he came. With enter_point 40 and a last item 43
    // the transcript covers 41 to 43; if nothing was added, 41 > 40 ends the function below.
    int first = o->enter_point + 1;
    int last = group_get_upto(host_id(), gid);
    char title[1000];
    ncpy(title, group_just_title(host_id(), gid), 999);
    imsg("online_save_history(%d,%d,%d,%d,%d-%d)\n", gid, o->hid, o->uid, static_cast<int>(o->entered), first, last);
    if (first > last) return 0;
    int len = 0;
    char* history = chat_history(gid, o->hid, o->uid, first, last, &len);
    if (!history) return 0;
    if (local) lang_set(uinfo_gets(local, field_language));
    char start[200], end[200];
    ncpy(start, lib_datetime_string(o->entered), 199);
    ncpy(end, lib_datetime_string(time_now()), 199);
    char heading[200];
    if (strcmp(start, end) != 0)
        lang_nsprintf(heading, 199, "Transcript of chat room session for %s between\n%s and %s", title, start, end);
    else
        lang_nsprintf(heading, 199, "Transcript of chat room session for %s at %s", title, start);
    char att_name[200];
    ncpy(att_name, lang_get("Transcript.txt"), 199);
    // Must mirror the condition of lang_set above, so that the caller's language is back before
    // the message is sent.
    if (local) lang_revert();

    std::string body = stringf("%s\n\n", heading);
    body.append(history, static_cast<size_t>(len));
    d_free(history);
    std::string text = body;
    umessage_parameters p;
    umessage_parameters_clear(&p);
    // A long transcript travels as a text attachment and the message itself keeps the heading
    // alone. The parameters point into body, text and the local arrays, so these must stay
    // unchanged until the message has been added.
    if (static_cast<int>(body.size()) > talk_max_before_split()) {
        text = std::string(heading) + "\n";
        p.num_attachments = 1;
        p.attach_names[0] = att_name;
        p.attach_types[0] = "text/plain";
        p.attach_data[0] = body.c_str();
        p.attach_sizes[0] = static_cast<int>(body.size());
    }
    char hid_text[20], uid_text[20];
    int mid = 0;
    // From this server, the room's: the participant's own server takes a system text only from its sender's host.
    p.fromhid = host_id();
    p.fromuid = 0;
    p.from_display = title;
    p.tohid = o->hid;
    p.touid = o->uid;
    p.to_display = name[0] ? name : title;
    p.message = text.c_str();
    p.send_time = static_cast<int>(time_now());
    p.is_read = 1;
    p.real_to_hid = bf_int_to_str(hid_text, o->hid);
    p.real_to_uid = bf_int_to_str(uid_text, o->uid);
    p.real_to_group = "0";
    p.transcript_type = 2;
    p.out_mid = &mid;
    umessage_add_local_or_remote(&p);
    return mid;
}

// Takes the participant out of the room after his transcript; the transcript's id.
int leave(room* r, online** slot) {
    // The order matters: the transcript needs the intact participant, the push needs his names
    // after he is off the list, and freeing comes last. Afterwards the slot holds the next
    // participant, which online_trim uses to go on.
    online* o = *slot;
    int mid = online_save_history(r->gid, o);
    *slot = o->next;
    send_update_present(r->gid, o->hid, o->uid, o->display, o->full_name, 0, -1);
    r->count--;
    group_set_users(r->gid, r->count);
    free_participant(o);
    return mid;
}

} // namespace

int online_enter(int gid, int hid, int uid, const char* display, const char* full_name, chan* c) {
    room* r = find_room(gid);
    if (!r) {
        r = static_cast<room*>(d_malloc(sizeof(room)));
        r->gid = gid;
        r->next = glist;
        glist = r;
    }
    int64_t now = time_now();
    // A refresh keeps names, enter_point and entry time. A call without a channel leaves an
    // earlier channel in place, so a listening client does not become a polling one by it.
    if (online* o = *find_slot(r, hid, uid)) {
        o->last_seen = now;
        if (c) o->push_chan = c;
        return r->count;
    }
    // Checked after the refresh, so participants already inside are not turned away from a full
    // room. With a limit of 50, the 50th newcomer gets 50 back and the next one -1.
    if (r->count >= ini_get_int(INI_max_users_per_chat_room)) return -1;
    online* o = static_cast<online*>(d_malloc(sizeof(online)));
    o->hid = hid;
    o->uid = uid;
    o->push_chan = c;
    o->entered = o->last_seen = now;
    o->enter_point = group_get_upto(host_id(), gid);
    o->display = d_strdup(display ? display : "");
    o->full_name = d_strdup(full_name ? full_name : "");
    o->next = r->users;
    r->users = o;
    imsg("online_enter(%d %d %d)\n", gid, hid, uid);
    send_update_present(gid, hid, uid, o->display, o->full_name, 1, -1);
    r->count++;
    group_set_users(gid, r->count);
    return r->count;
}

int online_leave(int gid, int hid, int uid) {
    room* r = find_room(gid);
    if (!r) return 0;
    online** slot = find_slot(r, hid, uid);
    return *slot ? leave(r, slot) : 0;
}

void online_trim() {
    int64_t now = time_now();
    int64_t timeout = ini_get_time(INI_chat_timeout);
    for (room* r = glist; r; r = r->next) {
        for (online** slot = &r->users; *slot;) {
            online* o = *slot;
            // Listening clients leave when their channel closes.
            if (o->push_chan || o->last_seen + timeout >= now) {
                slot = &o->next;
                continue;
            }
            imsg("Silent user leaving group %d %d\n", o->hid, o->uid);
            leave(r, slot);
        }
    }
}

// Transcripts are stored in a first pass while all rooms are still complete. The second pass frees
// without going through leave(), so no presence updates are pushed.
void online_leaveall() {
    for (room* r = glist; r; r = r->next)
        for (const online* o = r->users; o; o = o->next) online_save_history(r->gid, o);
    while (glist) {
        room* r = glist;
        glist = r->next;
        while (r->users) {
            online* n = r->users->next;
            free_participant(r->users);
            r->users = n;
        }
        group_set_users(r->gid, 0);
        d_free(r);
    }
}

int online_set_idle_time(int gid, int hid, int uid, int idle_seconds) {
    online* o = online_find(gid, hid, uid);
    if (!o) return 0;
    if (idle_seconds < 0) idle_seconds = 0;
    // Stores the moment idling began: at time 1000 with 300 idle seconds that is 700. Zero or
    // negative seconds clear it.
    o->idle_since = idle_seconds ? time_now() - idle_seconds : 0;
    send_update_present(gid, hid, uid, o->display, o->full_name, 1, idle_seconds);
    return 1;
}

int online_ignore(int gid, int hid, int uid, int other_hid, int other_uid, int flag) {
    online* o = online_find(gid, hid, uid);
    if (!o) {
        imsg("online_ignore failed(%d,%d,%d,%d,%d)\n", gid, hid, uid, other_hid, other_uid);
        return 0;
    }
    // An existing mark is changed in place, so there is one per other user. Flag 0 is kept as a
    // mark, which lets online_is_ignoring tell "explicitly not" (2) from "no mark" (0). Marks are
    // freed when the participant leaves.
    for (online_ignore_mark* m = o->ignores; m; m = m->next) {
        if (m->hid == other_hid && m->uid == other_uid) {
            m->flag = flag;
            return 1;
        }
    }
    auto* m = static_cast<online_ignore_mark*>(d_malloc(sizeof(online_ignore_mark)));
    m->hid = other_hid;
    m->uid = other_uid;
    m->flag = flag;
    m->next = o->ignores;
    o->ignores = m;
    return 1;
}

int online_is_ignoring(int gid, int hid, int uid, int other_hid, int other_uid) {
    const online* o = online_find(gid, hid, uid);
    if (!o) return 0;
    for (const online_ignore_mark* m = o->ignores; m; m = m->next)
        if (m->hid == other_hid && m->uid == other_uid) return m->flag ? 1 : 2;
    return 0;
}

// The pointer is good until the participant leaves, as leave() frees the record; the name from
// online_display has the same lifetime.
online* online_find(int gid, int hid, int uid) {
    room* r = find_room(gid);
    return r ? *find_slot(r, hid, uid) : nullptr;
}

int online_get_enter_point(int gid, int hid, int uid) {
    const online* o = online_find(gid, hid, uid);
    return o ? o->enter_point : 0;
}

const char* online_display(int gid, int hid, int uid) {
    const online* o = online_find(gid, hid, uid);
    return o ? o->display : "";
}

// Null stands both for an unknown room and for a known one that is empty.
online* online_start(int gid) {
    room* r = find_room(gid);
    if (!r) return nullptr;
    imsg("Online start %d users\n", r->count);
    return r->users;
}
