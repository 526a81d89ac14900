// Presence: who watches whom, and who is in which chat room of this server.
// Room participants live in memory only; each change of a room is pushed to
// its participants and its user count written to the room's group record.
// A participant who leaves gets the text said since he entered as an
// instant message (the transcript).
#pragma once

#include <cstdint>

struct chan;

void online_free_all(); // frees the slaves' interests (master)
void local_online_free(); // frees the local watchers' interests
int online_num_users(); // local users online now
int online_num_idle();  // local users idle now

// Bucket of a user in a table of 100000: |(hid * factor + uid) mod 100000| in
// signed 32-bit arithmetic, as the tables were always hashed.
int online_bucket(int hid, int uid, int factor);

// Local users who want to be told of a user's changes, newest first.
struct local_watcher {
    int uid; // a user of this server
    local_watcher* next;
};
void local_online_add_interest(int local_uid, int hid, int uid); // once per watcher; never for uid -3
void local_online_del_interest(int local_uid, int hid, int uid);
const local_watcher* local_online_get_interested(int hid, int uid); // null when nobody watches

// Master: which slaves want the changes of which user.
int online_tellme(int slave_hid, int hid, int uid, int add); // add: 1; remove: 0
int online_tellthem(int hid, int uid, int state, int online_ago, const char* message); // 1

// ---- Chat-room participants ----

// One mark of a participant about another: flag non-zero ignoring, 0 explicitly not.
struct online_ignore_mark {
    int hid, uid, flag;
    online_ignore_mark* next;
};

// One participant of a room, newest first.
struct online {
    int hid, uid;
    chan* push_chan;     // push channel of a listening client; null for clients that poll
    int64_t entered;
    int enter_point;     // the room's last item when he entered; later ones are his
    char* display;       // owned
    char* full_name;     // owned
    int64_t last_seen;   // last enter or refresh
    int64_t idle_since;  // 0 when not idle
    online_ignore_mark* ignores;
    online* next;
};

// Enters or refreshes (gid, hid, uid); the room's count, -1 when the room is full.
int online_enter(int gid, int hid, int uid, const char* display, const char* full_name, chan* c);
// Removes the participant after sending his transcript; its message id, 0 when none or absent.
int online_leave(int gid, int hid, int uid);
void online_trim();     // participants without a push channel silent past chat_timeout leave (every 10 s)
void online_leaveall(); // shutdown: transcripts for everybody, then every room emptied
int online_set_idle_time(int gid, int hid, int uid, int idle_seconds); // 1, 0 when absent
int online_ignore(int gid, int hid, int uid, int other_hid, int other_uid, int flag); // 1, 0 when absent
// 0 absent or no mark, 1 ignoring, 2 explicitly not ignoring.
int online_is_ignoring(int gid, int hid, int uid, int other_hid, int other_uid);
online* online_find(int gid, int hid, int uid);
int online_get_enter_point(int gid, int hid, int uid); // 0 when absent
const char* online_display(int gid, int hid, int uid); // "" when absent
online* online_start(int gid);                          // first participant (walk next); null when none
