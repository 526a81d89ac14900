// Login and password checks: whether a name and password may log in, checked
// against the stored hash or handed to the outside authority (POP3 or the
// authentication processes), and the lockout of an address that keeps
// failing for one user name.
//
// A check handed to the outside authority parks the request (cmd_wait.h):
// its answer resumes it through the callback, with the name as typed as the
// saved text. Names and passwords holding a blank, CR or LF never reach a
// POP3 or process line.
#pragma once

#include <cstring>
#include <string>

#include "cmd_wait.h"

struct chan;
struct uinfo;

constexpr int PASS_FAIL_MAX = 1000;     // keys of the failed-login table
constexpr int PASS_FAIL_KEY_MAX = 100;  // longer address and name texts count under a hash
constexpr int PASS_FAIL_LOCK = 10;      // failures within the window that lock the key out
constexpr int PASS_FAIL_WINDOW = 600;   // seconds of quiet that end a count or a lock

// The user record when the login is accepted at once; else null. With the
// request parked (c->waiting) the login goes on in cmd_login_finish; with
// error_out (5000 bytes) empty the caller shows its general refusal.
uinfo* user_login(const char* name, const char* password, chan* c, char* error_out);
// Answers exactly once, through full (ok, 0, send, name, text) when given,
// else short_cb (c, ok, text): text is the password (full) or "Password OK"
// (short) on success, else the reason. 1 when the check was queued and the
// request parked, 0 when it was answered at once.
int user_password_check(const char* name, const char* password, chan* c, int check_banned, wait_result_fn full,
                        chan_wait_cb short_cb);
// Asks the processes whether the name exists, parked as a queued check; 0.
int ext_auth_lookup(const char* name, chan* c, int unused, wait_result_fn full, chan_wait_cb short_cb);
// Null when u may try (a missing user always may), else the ban or lockout
// text, held until the next call.
const char* user_can_try_login(chan* c, const uinfo* u, int check_banned);
// Null, or "Too many recent failed logins. Try again in 10 minutes".
const char* user_pass_failed_recently(chan* c, const char* name);

// The failed-login table, keyed by the address, a blank and the name.
int pass_fail_recent(const char* address, const char* name); // 1 locked out (and the lock renewed)
int pass_fail_add(const char* address, const char* name);    // 1 counted
void pass_fail_free();                                       // shutdown
// The outside authority's refusals count against the table (start-up).
void user_pass_init();

// A new account's password hashed by the hashing threads while its request
// waits parked (name as the parking's text, tag and resume as in
// cmd_wait_park_result); the request then runs again, through resume, and
// user_new_hash_take gives it the hash. 1 when parked; 0 when the caller is
// to hash it itself (no threads, no channel, no password). answer_typed: the
// resumption's answer text is typed, for a password the request made itself.
int user_new_hash_later(chan* c, const char* typed, const char* name, int tag, wait_result_fn resume,
                        int answer_typed = 0);
// 1 when a hash of typed was made for c's request: hash holds it, or is
// empty when none could be made. The hash is handed out once.
int user_new_hash_take(chan* c, const char* typed, std::string* hash);
// A password's hash as taken, wiped when it goes.
struct wiped_text {
    std::string text;
    ~wiped_text() { explicit_bzero(text.data(), text.size()); }
};
// The same for a password an outside check accepted for u (the answer is
// typed): the hash to keep is u's stored one when it already matches, else a new one.
int user_kept_hash_later(chan* c, const uinfo* u, const char* typed, const char* name, int tag,
                         wait_result_fn resume);

// The stored password (a hash); "" when none, or the outside marker while an outside check is in use.
const char* user_get_pass(const uinfo* u);
