// Online states of every user this server knows of. A local user's state,
// last-online time and status message live in his user record; a user of
// another server lives in the state table here on servers that are not the
// master (the master holds records of every user of the federation). Every
// change goes through user_state_set3, which tells the watchers, the talk
// partners, the other servers, the gateways and the mail checker.
#pragma once

#include <cstdint>

struct chan;

constexpr int USER_STATE_ERROR = 0;      // nothing known yet; never reported
constexpr int USER_STATE_OFFLINE = 1;
constexpr int USER_STATE_ONLINE = 2;
constexpr int USER_STATE_IDLE = 3;
constexpr int USER_STATE_ONLINE_NOW = 4; // not counted, does not move last_online
constexpr int USER_STATE_UNKNOWN = 5;    // a remote user whose state is not known

// One remote user as seen by a server that is not the master.
struct user_state {
    int hid;
    int uid;
    int state;
    int interest;         // local watchers registered through user_state_add_interest
    int64_t since;        // time of the state as reported, 0 when unknown
    char* status_message; // owned, never null
    user_state* next;
};

// Reading. Reads create no record.
int user_state_get(int hid, int uid);
int user_state_get_online_ago(int hid, int uid); // -1 unknown, 0 online now
const char* user_state_get_status_message(int hid, int uid, int shown); // never null
const char* user_state_string(int code); // translated name; outside 0..5 that of 0
int user_state_num_online();
int user_state_num_idle();
user_state* user_state_find(int hid, int uid); // null when there is none

// Changing. online_ago: seconds since the user was last online as the caller
// knows it (-1 unknown); message only counts with set_message.
void user_state_set3(int hid, int uid, int state, int online_ago, int set_message, const char* message);
void user_state_set2(int hid, int uid, int state, int online_ago);
void user_state_set(int hid, int uid, int state);
void user_state_get_and_tell(int hid, int uid);     // tells everyone interested once more
void user_state_expire(int hid);                    // master: the link to slave hid is gone
void user_state_expire_remote();                    // slave: the link to the master is gone
void user_state_delete(int hid, int uid);
void user_state_free();

// Interest of a slave in users of other hosts, counted per user; the first
// asks the master for the user's changes, the last one stops them.
void user_state_add_interest(int hid, int uid);
void user_state_del_interest(int hid, int uid);

// Exchange with other servers: the "user_states" lines
// ("hid uid state online_ago message\n") and "user_updates" records
// ("hid uid flag slave_hid").
int user_state_send(chan* c, int hid, int uid, int state, int online_ago, const char* message);
void user_state_send_all_with_hid(chan* c, int hid);
void user_state_request_updates(chan* c);
// A "user_states" record that came over a link from host sender_hid;
// from_master: the link is this slave's link to its master. The master takes
// only lines about the sender's own users, a slave takes them only from its
// master. The number of lines applied.
int user_states_receive(int sender_hid, int from_master, const char* data);
// A "user_updates" record from slave sender_hid over c (master); 1 when applied.
int user_updates_receive(chan* c, int sender_hid, const char* data);

// The federation as this module sees it; tests put a fake link in its place.
struct user_state_link {
    int (*is_master)();
    int (*is_slave)();
    int (*send_data)(chan* c, const char* kind, const char* data);
    void (*tellusabout)(int hid, int uid, int add);
    void (*usertoslave)(int slave_hid, int hid, int uid, int state, int online_ago, const char* message);
    void (*usertomaster)(int hid, int uid, int state, int online_ago, const char* message);
};
void user_state_set_link(const user_state_link* link); // null: the real link
const user_state_link* user_state_link_get();
