// Private talk sessions between two users: side 0 started the talk, side 1
// was asked. Each side has a window of its last lines and its typing text;
// bracketed notice lines are said in a side's name by the server. Every line
// also goes into the talk's history, which each side that took part gets as
// a transcript message when it leaves or the talk ends. Talks live only in
// memory; their ids come from a persistent counter and survive restarts.
#pragma once

#include "sendmsg.h"

#include <cstdint>

struct chan;

constexpr int TALK_WINDOW_LINES = 5;
constexpr int TALK_MAX_ID = 1000000000; // ids wrap to 1 after this
constexpr int TALK_IDLE_FREE = 1800;    // seconds without activity before an unwatched talk ends

struct talk {
    int id;
    int64_t last_activity;
    int hid[2], uid[2];
    chan* listen_chan[2]; // the window waiting for lines, or null; not owned
    int last_seq[2];
    int64_t accessed_time[2];
    int present[2], left[2], saved[2], state[2], lang[2];
    char* display[2]; // owned
    char* lines[2][TALK_WINDOW_LINES]; // owned, oldest first
    int dropped[2], nlines[2];
    char* saying[2]; // owned or null
    char* history;   // owned or null
    int history_len, history_size, history_full;
    int self;
    int64_t created;
    int accessed[2], quiet[2];
    int deferred, requested, refused, said;
    char guest_ip[50];
    talk* next;
};

int talk_next_id(); // also numbers chat invitations
// A new talk at the head of the list; its id. display1 may be null, lang1
// names side 1's language (null: the current one); check_state announces
// side 1 being idle or offline at once.
int talk_create(int hid0, int uid0, const char* display0, int deferred, int hid1, int uid1, const char* display1,
                const char* lang1, int check_state);
talk* talk_find(int id);
talk* talk_first(); // newest; walk next
// The side of (hid, uid), or with own 0 the other side; -1 when not a member.
int talk_index(int id, int hid, int uid, int own);

int talk_add(int id, int hid, int uid, int seq, const char* text);
// real: said by a client (not a server notice). 1 when the line was added.
int talk_add2(int id, int hid, int uid, int seq, const char* text, int real);
int talk_saying(int id, int hid, int uid, int seq, const char* text); // the member types text now
// The last talk_lines lines of the chosen side, each ending "\n", into a new
// heap text at *text (the caller frees it) and its typing text; 0 when not a member.
int talk_get(int id, int hid, int uid, int own, char** text, const char** saying);
const char* talk_get_saying(int id, int hid, int uid, int own);
// Line *number of the chosen side, or null when not said yet; a number
// before the window moves to the window's first line.
const char* talk_get_line(int id, int hid, int uid, int own, int* number);
void talk_fake(int id, int hid, int uid, const char* text); // a notice in the member's name
int talk_fakei(int id, int side, const char* text);
int talk_said(int id, int side, const char* text); // the end of every line: window and history
void talk_accessed(int id, int hid, int uid);
void talk_accessedi(int id, int side);
void talk_set_listening(int id, int hid, int uid, chan* c); // null clears
int talk_leave(int id, int hid, int uid); // the transcript's message id for the leaver, 0 when none
void talk_lost_connection(int id, int hid, int uid);
void talk_decline(int id, int hid, int uid);
int talk_can_access(int id, int hid, int uid); // a member or an administrator
const char* talk_display(int id, int hid, int uid, int own); // "" when unknown
void talk_set_his_display(int id, const char* display);
int talk_send_request(int id); // 1 when the request to side 1 was made now
void talk_state_changed(talk* t, int side, int state);
void talk_tell_state(int hid, int uid, int state); // a user's state changed: his talks are told
void talk_check_other_users_state(int id);
void talk_check_other_users_state_do(talk* t);
void talk_check_accessed(talk* t, int side);
void talk_check_present(); // every 10 s: sides that stopped asking are gone
void talk_send_listening(talk* t, int id, int hid, int uid, int number, const char* text);
void talk_forget_chan(const chan* c); // the channel is closing: no window waits on it any more

// History and transcripts.
int talk_max_history();     // 999000
int talk_max_before_split(); // 19000: longer transcripts go as an attachment
int talk_add_history(talk* t, int side, const char* text);
int talk_add_history_msg(talk* t, const char* line); // 0 when the history is full
int talk_save_history_one(talk* t, int side); // message id stored here, 0 when none
void talk_save_history(talk* t);
void talk_free_one_data(talk* t); // saves due transcripts, then frees what t owns
void talk_find_and_free(int id);
// Frees every talk (all), else those idle since before with no window waiting.
void talk_free(int64_t before, int all);
int talk_idle();     // every 60 s; 1
int talk_free_all(); // at shutdown; 1
