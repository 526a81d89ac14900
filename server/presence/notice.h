// Notices to logged-in users: friends' state and name changes and deleted
// friends, the popup buffer a browser page collects by polling, the queue of
// small typed notices (xmsg) for desktop clients, and the interest a login
// registers in the states of the friends on its list.
//
// Full buffers and queues drop the new notice; the return value says so.
// Nothing here is kept over an expiry or a restart.
#pragma once

struct loggedin;
struct user_list;

constexpr int XMSG_MAX_QUEUED = 50; // an entry is refused while more are queued

struct xmsg {
    char* kind; // owned
    char* data; // owned
    xmsg* next;
};

// Interest in the states of every friend of the user: add 1 at login and
// re-activation, 0 at logout.
void friend_updates(int uid, int add);
// Interest of local user owner in one contact's state.
void friend_interest(int owner, int hid, int id, int add);

// Popup buffer (LOGGEDIN_POPUP_SIZE bytes, made on first use).
int user_add_popup_message(loggedin* r, const char* text); // 0 when it would overflow
int user_clear_popup_messages(loggedin* r);                // 1
// "FriendState(hid,'id','state');" in the current language; "" for a state
// outside 1..5. A static buffer, valid until the next call.
const char* user_friend_update_message(const user_list* e, int state);

// Telling watchers of a friend.
void loggedin_tell_one_who_has_friend(int watcher, int hid, int uid, const char* display, int state, int ago,
                                      const char* message);
void loggedin_tellthose_who_have_friend(int hid, int uid, int state, int ago, const char* message);
void loggedin_tellthose_who_have_friend_that_name_changed(int hid, int uid, const char* display);
void loggedin_tell_one_friend_name_changed(int watcher, int hid, int uid, const char* display);
void loggedin_tell_friend_deleted(int hid, int uid); // with remove_deleted_friends on
void loggedin_tell_one_friend_deleted(int watcher, int hid, int uid, const char* key);

// The lists a login holds, replaced.
void user_reload_friends(int uid); // read again from the file, names brought up to date
void user_loggedin_update_friends(int uid, const user_list* list);
void user_loggedin_update_ignore(int uid, const user_list* list);
void user_friends_changed(int uid); // tells the gateways

// Extra messages: 1 when sent at once or queued, else 0. replace > 0: the
// replace-th waiting entry of the same kind takes the new data instead.
int user_xmsg_add2(int hid, int uid, int min_version, const char* kind, const char* data, int replace);
int user_xmsg_add(int hid, int uid, const char* kind, const char* data);
void user_xmsg_free(xmsg* list);
xmsg* user_xmsgs(int uid);         // the queue of the user's login, oldest first; null when none
void user_xmsgs_clear(int uid);    // after the client fetched them
// The "new_friend" notice for the owner's client; 1.
int user_add_friend_xmsg(int owner_hid, int owner_uid, int hid, int uid, const char* display, const char* address);
