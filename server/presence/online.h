// Presence: who watches whom, and (later) who is in which chat room. Until
// chat-room presence is built nobody is present in a room.
#pragma once

void online_leaveall(); // saves the presence history
void online_free_all(); // frees the slaves' interests (master)
void local_online_free(); // frees the local watchers' interests
void online_trim(); // removes silent users from their rooms (every 10 s)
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
