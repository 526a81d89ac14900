// Logged-in users: one record per local user with a live login, found by
// (host id, user id) through a hash, holding the session token that every
// request presents. Each record is also kept in the user's u_login.dat, so a
// request with a valid token can bring the login back after a restart or an
// expiry. Silent logins are logged out by the periodic expiry pass.
//
// Session and cookie tokens are 64-bit numbers from RAND_bytes; their text is
// "hid_uid_n" in decimal. Token numbers are never written to a log.
#pragma once

#include <cstdint>

struct chan;
struct uinfo;
struct user_folder_names;
struct sub_node;
struct user_request;
struct login_lists;

constexpr int LOGGEDIN_VERSION = 100;
constexpr int LOGGEDIN_FILE_SIZE = 676; // bytes of u_login.dat
constexpr int LOGGEDIN_POPUP_SIZE = 1000;

// The main frame's texts a login was given (most are given none): kept
// apart from the record, which every logged-in user holds.
struct loggedin_frame {
    char after_logout_page[200];
    char override_dot_top[50];
    char override_main_name[50];
    char override_check_main_window[150];
};

struct loggedin {
    int version;
    char* user_name;      // owned
    uint64_t token;       // never 0
    int hid, uid;
    char* display;        // owned
    char* popup_messages; // owned, LOGGEDIN_POPUP_SIZE bytes, or null
    int64_t last_contact;
    int qmenu_reload, friends_reload;
    uint64_t cookie_token; // 0: cookies not bound
    int64_t last_written;
    int xmsg_count;
    int client_version;    // 0 for a web browser
    chan* update_chan;     // held update request, or null; not owned
    loggedin* next;        // list
    uint32_t client_ip;    // IPv4 bytes the login is bound to
    loggedin* hash_next;
    int listen_port;       // 0 none, -1 a push failed, -2 expired, -3 re-activated
    char listen_ip[32];
    int ctok;
    int same_login_id;
    int login_state;       // set_state given at login
    int hide_menu_and_friends;
    int listen_ssl;
    char listen_pin[65];   // SHA-256 (hex) of the SSL listener's certificate; memory only, never stored
    int using_ssl;
    int new_window;
    loggedin_frame* frame; // owned; null while its texts are all empty (loggedin_frame_of reads it)
    user_folder_names* folder_names; // owned; read when the record is listed
    sub_node* subs;        // owned subscription list; read when the record is listed
    user_request* requests; // owned talk and chat requests, oldest first; never stored
    login_lists* lists;     // owned contact lists and notices, made on first use; never stored
};

// Hash and look-ups.
int loggedin_hash_num(); // buckets: user_hash_num / 10 at first, doubled whenever more records than buckets
int loggedin_hash(int hid, int uid);
loggedin* loggedin_hash_find(int hid, int uid);
void loggedin_hash_add(loggedin* r);
void loggedin_hash_del(int hid, int uid);
void loggedin_hash_clear(); // empties the buckets; records are not freed
loggedin* loggedin_user_find(int hid, int uid);
loggedin* user_find_online(int uid); // a local user
int user_online(int hid, int uid);
loggedin* user_loggedin(); // head of the list (walk next)

// Tokens.
uint64_t user_make_tok(); // random; 0 only when no random bytes can be had
int user_check_token(int hid, int uid, uint64_t token); // only records in memory count
// "hid_uid_n" into bf (at least 64 bytes); returns bf.
char* user_token_text(char* bf, int hid, int uid, uint64_t token);
// 1 for exactly three decimal numbers joined by '_', with a non-zero token; else 0.
int user_token_parse(const char* text, int* hid, int* uid, uint64_t* token);

// The session a channel's last check found (its login_hid/login_uid), while
// that login still holds the channel's token; else null. Set with null clears.
loggedin* user_chan_login(const chan* c);
void user_chan_set_login(chan* c, const loggedin* r);

// Login.
// Makes or renews the login of an accepted user; a password given is kept
// as a hash for later checks while an outside check is away. Null when no
// random token can be drawn. kept: that hash, made beforehand beside the loop
// (user_kept_hash_later; empty when none could be made), in place of hashing here.
// store 0: the caller stores the record itself once it is whole (each store
// is a sync the loop waits for).
loggedin* user_login_complete(const uinfo* user, const char* password, int set_state, const char* status_message,
                              const char* kept = nullptr, int store = 1);
// The check behind every request with a session token; may bring a stored
// login back (reactivated set to 1 then). reactivated may be null.
loggedin* user_find_loggedin(int hid, int uid, uint64_t token, int* reactivated);
int user_set_state_translate(int set_state); // 0 online, 2 idle, 3 offline; else online
void user_update_last_online_real(int uid);
// Closes a previous update channel other than c and keep, then holds c (may be
// null). c must carry the user's record (its uinfo link), so its close lets go.
void user_assign_update_chan(loggedin* r, chan* c, chan* keep);
// c now holds a listening request of its login (updates, a chat room or a
// talk pushed to it). A login holds at most max_held_per_user such
// connections: one more closes the oldest, which its client opens again.
void user_hold_chan(chan* c);
// The first waiting talk or chat request of the login, parsed as user_parse_request
// does (texts into buffers of 5000 bytes); it stays waiting. 0 when none.
int user_getrequest(loggedin* r, int* a, int* b, int* c, int* chat, char* display, char* second, char* third);
// Tells the logged-in user list that a user record changed; nothing is kept that needs it yet.
inline void user_update_loggedin(const uinfo*) {}
void user_tell_qmenu_reload(int uid);
void user_tell_friends_reload(int uid);
void loggedin_tell_ini_reloaded(); // nothing to redo after a settings reload
int user_tell_sinfo_reload(); // 1; nothing is kept that would need reloading
int user_get_lang_num(const char* name); // language of the local user of that login name; 0 when none

// u_login.dat.
int loggedin_write(loggedin* r); // 1 when written; the old file stays otherwise
// A login's own write, whose answer reports it: in the wait loop the new
// file is made now, synced with the turn's other files and put in the old
// one's place once on disk; the loop does not wait for it and no other
// answer is held for it. 1 stored now (outside the loop), 2 joined (its
// number in *write_no, its outcome from loggedin_write_outcome once the
// turn's sync has landed), 0 failed: the old file stays.
int loggedin_write_in_turn(loggedin* r, long* write_no);
// The outcome of a joined write, told once: 1 stored, 0 not (the old file
// stays), -1 not known yet.
int loggedin_write_outcome(long write_no);
loggedin* loggedin_read(int hid, int uid, uint64_t token); // new record for the caller, or null
// Writes at most once a minute, behind the loop: no answer waits for it.
int loggedin_contacted_now(loggedin* r);
void loggedin_remove_file(int uid); // u_login.dat goes, and nothing written behind brings it back
int loggedin_contacted_now2(int hid, int uid);
// The fixed record layout of the file (LOGGEDIN_FILE_SIZE bytes). The
// unpacked record owns its frame texts when it has any (loggedin_frame_free).
void loggedin_pack(const loggedin* r, unsigned char* out);
void loggedin_unpack(const unsigned char* in, loggedin* r);

// The frame texts of r; all empty when it has none.
const loggedin_frame& loggedin_frame_of(const loggedin* r);
// Sets them (each cut to its field), given separately only while one is not empty.
void loggedin_frame_set(loggedin* r, const char* after_logout_page, const char* dot_top, const char* main_name,
                        const char* check_main_window);
void loggedin_frame_free(loggedin* r);

// Expiry and logout.
int64_t user_expire_time(); // max(online_expire, client_check_interval + 10 s)
void loggedin_expire();     // logs out users not heard from for too long (every 10 s)
int user_logout(loggedin* r); // 1; a null record is ignored
void user_logout2(int hid, int uid);
void user_clear_chan(chan* c); // unbinds the channel's user, rooms and talks
int user_clear_chans(int hid, int uid, int close);
void user_freeone(loggedin* r);
void user_exit();          // frees every login at shutdown, nothing written or told
void user_free_all();      // frees the phone gateways and default preferences
int users_num_logged_in(); // users logged in now
