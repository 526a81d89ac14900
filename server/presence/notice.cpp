/*
 * Tells logged-in users about their friends' states, names and deletions, and queues small
 * messages for their clients. A change to a user walks the watchers recorded through
 * friend_interest, and each watcher's login decides the route: a direct message, a push on its
 * update channel, or script text in a popup buffer. Extra messages are sent at once where
 * possible, else queued in the login's lists until cleared. Most functions here do nothing for a
 * user who is not logged in.
 */
#include "notice.h"

#include "cmd.h"
#include "cmd_client.h"
#include "cmd_friends.h"
#include "cmd_user.h"
#include "decode.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "icqm.h"
#include "ini.h"
#include "jabber.h"
#include "lang.h"
#include "lib.h"
#include "online.h"
#include "safe.h"
#include "talk.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "user_prefs.h"
#include "user_state.h"

#include <cstring>

namespace {

// The word depends on the language set at the time of the call. Null for a state not listed, which
// makes user_friend_update_message return an empty text.
const char* state_word(int state) {
    switch (state) {
    case USER_STATE_OFFLINE: return lang_get("Offline");
    case USER_STATE_ONLINE:
    case USER_STATE_ONLINE_NOW: return lang_get("Online");
    case USER_STATE_IDLE: return lang_get("Idle");
    case USER_STATE_UNKNOWN: return lang_get("Unknown");
    default: return nullptr;
    }
}

loggedin* local_login(int uid) { return loggedin_user_find(host_id(), uid); }

// The popup text in the watcher's own language.
void add_popup_in_language(loggedin* r, const user_list* e, int state) {
    const uinfo* u = uinfo_find(r->hid, r->uid, 0);
    // Set before the text is built, because state_word translates while building, and reverted
    // afterwards so that later texts do not come out in the watcher's language.
    lang_set(uinfo_gets(u, field_language));
    user_add_popup_message(r, user_friend_update_message(e, state));
    lang_revert();
}

xmsg* new_xmsg(const char* kind, const char* data) {
    auto* x = static_cast<xmsg*>(d_malloc(sizeof(xmsg)));
    x->kind = d_strdup(kind ? kind : "");
    x->data = d_strdup(data ? data : "");
    x->next = nullptr;
    return x;
}

} // namespace

// Keeps two records in step: interest in the friend's state, and the owner as a watcher of that
// friend. Both change together, or a state would be followed with nobody to tell, or the reverse.
void friend_interest(int owner, int hid, int id, int add) {
    if (add) {
        user_state_add_interest(hid, id);
        local_online_add_interest(owner, hid, id);
    } else {
        user_state_del_interest(hid, id);
        local_online_del_interest(owner, hid, id);
    }
}

// Walks the list as it stands now, so a friend added or removed between the two calls must have
// its watch changed separately, as user_friends_set and user_friends_del do.
void friend_updates(int uid, int add) {
    for (const user_list* e = user_friends_read2(uid); e; e = e->next) friend_interest(uid, e->hid, e->id, add);
}

// ---- Popup buffer ----

int user_add_popup_message(loggedin* r, const char* text) {
    if (!r || !text) return 0;
    if (!r->popup_messages) {
        r->popup_messages = static_cast<char*>(d_malloc(LOGGEDIN_POPUP_SIZE));
        r->popup_messages[0] = 0;
    }
    size_t have = strlen(r->popup_messages), add = strlen(text);
    // A text that does not fit is refused whole, never cut, since half a script call would spoil
    // the texts already collected.
    if (have + add + 2 > LOGGEDIN_POPUP_SIZE - 1) return 0;
    // The extra byte copies the terminating zero, which the strlen above relies on next time.
    memcpy(r->popup_messages + have, text, add + 1);
    return 1;
}

int user_clear_popup_messages(loggedin* r) {
    if (r && r->popup_messages) {
        d_free(r->popup_messages);
        r->popup_messages = nullptr;
    }
    return 1;
}

const char* user_friend_update_message(const user_list* e, int state) {
    // One shared buffer, overwritten by the next call, so the text must be used or copied at once.
    // Friend 57 on host 1 going online gives FriendState(1,'57','Online'); with the word in the
    // current language.
    static char bf[5000];
    bf[0] = 0;
    const char* word = state_word(state);
    if (!e || !word) return bf;
    char id[100];
    if (e->id > 0) nsprintf(id, sizeof id - 1, "%d", e->id);
    else ncpy(id, cmd_friend_alt_uid_str(e), sizeof id - 1);
    nsprintf(bf, sizeof bf - 1, "FriendState(%d,'%s','%s');", e->hid, id, word);
    return bf;
}

// ---- Telling watchers ----

void loggedin_tell_one_who_has_friend(int watcher, int hid, int uid, const char* display, int state, int ago,
                                      const char* message) {
    loggedin* r = local_login(watcher);
    if (!r) return;
    user_list* e = loggedin_find_friend(r, hid, uid, display);
    if (!e) return;
    int renamed = 0;
    // The state notices pass an empty display, which keeps them from renaming anyone. The entry e
    // stays valid through the block, because rebuilding replaces the sorted copy and not the
    // friends list.
    if (uid >= 1 && display && *display && strcmp(display, e->display) != 0 &&
        user_friends_pref_true(watcher, "update_friend_names")) {
        d_free(e->display);
        e->display = d_strdup(display);
        login_lists* l = user_login_lists(watcher);
        user_friends_write(watcher, l->friends);
        user_build_sorted_and_trimmed_friends(l);
        renamed = 1;
    }
    // Without a listening port the client is reached through its update channel, and if that is
    // missing or the push fails, through the popup buffer. The popup text carries no display name,
    // so a rename then also asks for a reload of the friends list.
    if (r->listen_port < 1) {
        if (r->update_chan && cmd_send_friends_push(r->update_chan, hid, uid, e->display, e->address, state, ago,
                                                    message))
            return;
        add_popup_in_language(r, e, state);
        if (renamed) r->friends_reload = 1;
        return;
    }
    sendmsg_user(watcher, cmd_friend_msg(hid, uid, e->display, e->address, state, ago, message, r->client_version));
}

void loggedin_tellthose_who_have_friend(int hid, int uid, int state, int ago, const char* message) {
    for (const local_watcher* w = local_online_get_interested(hid, uid); w;) {
        // Telling may change the table; take the next watcher first.
        const local_watcher* next = w->next;
        loggedin_tell_one_who_has_friend(w->uid, hid, uid, "", state, ago, message);
        w = next;
    }
}

void loggedin_tellthose_who_have_friend_that_name_changed(int hid, int uid, const char* display) {
    for (const local_watcher* w = local_online_get_interested(hid, uid); w;) {
        const local_watcher* next = w->next;
        loggedin_tell_one_friend_name_changed(w->uid, hid, uid, display);
        w = next;
    }
}

void loggedin_tell_one_friend_name_changed(int watcher, int hid, int uid, const char* display) {
    loggedin_tell_one_who_has_friend(watcher, hid, uid, display, user_state_get(hid, uid),
                                     cmd_online_ago_real(uinfo_find(hid, uid, 0)),
                                     user_state_get_status_message(hid, uid, 1));
}

void loggedin_tell_friend_deleted(int hid, int uid) {
    // With this setting off, rereading the list would keep the deleted friend, so there is nothing
    // to tell.
    if (!ini_true(INI_remove_deleted_friends)) return;
    char key[64];
    nsprintf(key, sizeof key - 1, "%d:%d", hid, uid);
    for (const local_watcher* w = local_online_get_interested(hid, uid); w;) {
        const local_watcher* next = w->next;
        loggedin_tell_one_friend_deleted(w->uid, hid, uid, key);
        w = next;
    }
}

void loggedin_tell_one_friend_deleted(int watcher, int, int, const char* key) {
    loggedin* r = local_login(watcher);
    if (!r) return;
    if (r->client_version < 1) user_tell_friends_reload(watcher);
    else user_xmsg_add(r->hid, watcher, "del_friend", key);
    login_lists* l = user_login_lists(watcher);
    user_friends_free(l->friends);
    // The reread is what removes the friend, and it does so when uinfo_find no longer knows the
    // account; the account must therefore be gone before this is called.
    l->friends = user_friends_read(watcher);
    user_build_sorted_and_trimmed_friends(l);
}

// ---- Lists of a login ----

void user_reload_friends(int uid) {
    login_lists* l = user_login_lists(uid);
    if (!l) return;
    // The old list stays in the login during the read: name notices sent from there look up the
    // friend in it and compare the old display. Freeing it earlier would leave them with dead
    // entries.
    user_list* fresh = user_friends_read_alt(uid, 1);
    user_list* old = l->friends;
    l->friends = fresh;
    user_build_sorted_and_trimmed_friends(l);
    user_friends_free(old);
    local_login(uid)->friends_reload = 1;
}

// Changes memory alone and writes no file. The list is copied and stays the caller's; it must not
// be the login's own list, which is freed before the copy is made.
void user_loggedin_update_friends(int uid, const user_list* list) {
    login_lists* l = user_login_lists(uid);
    if (!l) return;
    user_friends_free(l->friends);
    l->friends = user_list_dup(list);
    user_build_sorted_and_trimmed_friends(l);
    user_friends_changed(uid);
}

void user_loggedin_update_ignore(int uid, const user_list* list) {
    login_lists* l = user_login_lists(uid);
    if (!l) return;
    user_friends_free(l->ignore);
    l->ignore = user_list_dup(list);
}

void user_friends_changed(int uid) {
    icqm_user_friends_changed(uid);
    jabber_user_friends_changed(uid);
}

// ---- Extra messages ----

int user_xmsg_add2(int hid, int uid, int min_version, const char* kind, const char* data, int replace) {
    if (cmd_send_xmsg(hid, uid, min_version, kind, data)) {
        dmsg("xmsg Sent the update\n");
        return 1;
    }
    loggedin* r = loggedin_user_find(hid, uid);
    login_lists* l = r && hid == host_id() ? user_login_lists(uid) : nullptr;
    if (!l) {
        dmsg("xmsg User not logged in\n");
        return 0;
    }
    // Checked before the search, so a queue past the limit refuses replacements too.
    if (r->client_version < min_version || r->xmsg_count > XMSG_MAX_QUEUED) return 0;
    xmsg** tail = &l->xmsgs;
    int same = 0;
    for (; *tail; tail = &(*tail)->next) {
        if (replace <= 0 || strcmp((*tail)->kind, kind) != 0) continue;
        // replace says which message of the same kind gives way. With 2 and one such message
        // queued, the new one is appended; the next call reaches the second and overwrites its
        // data. With 0 it is appended every time.
        if (++same == replace) {
            dmsg("replace xmsg (%s) for user %d\n", kind, uid);
            d_free((*tail)->data);
            (*tail)->data = d_strdup(data ? data : "");
            return 1;
        }
    }
    *tail = new_xmsg(kind, data);
    r->xmsg_count++;
    return 1;
}

int user_xmsg_add(int hid, int uid, const char* kind, const char* data) {
    return user_xmsg_add2(hid, uid, 0, kind, data, 0);
}

void user_xmsg_free(xmsg* list) {
    while (list) {
        xmsg* n = list->next;
        d_free(list->kind);
        d_free(list->data);
        d_free(list);
        list = n;
    }
}

xmsg* user_xmsgs(int uid) {
    login_lists* l = user_login_lists(uid);
    return l ? l->xmsgs : nullptr;
}

void user_xmsgs_clear(int uid) {
    login_lists* l = user_login_lists(uid);
    if (!l) return;
    user_xmsg_free(l->xmsgs);
    l->xmsgs = nullptr;
    // The count goes back with the queue; left standing, it would soon make user_xmsg_add2 refuse
    // new messages.
    local_login(uid)->xmsg_count = 0;
}

int user_add_friend_xmsg(int owner_hid, int owner_uid, int hid, int uid, const char* display, const char* address) {
    // Clients from 2.1h read the friend data with state and status; older ones the short form.
    const loggedin* r = loggedin_user_find(owner_hid, owner_uid);
    const int newer = lib_version_to_int("2.1h");
    char data[10100];
    if (r) {
        char full[5000];
        cmd_friend_data_msg2(full, hid, uid, display, address, r->client_version);
        // A client older than the wanted version, or a full queue, falls through to the short
        // form, such as "1:57:Anna".
        if (user_xmsg_add2(owner_hid, owner_uid, newer, "new_friend", full, 0)) return 1;
    }
    char escaped[10002];
    lib_line_encode(display ? display : "", -1, escaped, sizeof escaped);
    nsprintf(data, sizeof data - 1, "%d:%d:%s", hid, uid, escaped);
    user_xmsg_add(owner_hid, owner_uid, "new_friend", data);
    return 1;
}
