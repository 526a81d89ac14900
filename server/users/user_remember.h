// Remember-me tokens of browsers that saved the login: the browser keeps a
// random token in its ks_pass cookie, the server keeps only the token's
// SHA-256 hash with an expiry, in the user's u_remember.dat. Several browsers
// may each hold a token; the oldest give way beyond REMEMBER_MAX.
#pragma once

#include <cstdint>

constexpr int64_t REMEMBER_LIFETIME = 30 * 24 * 3600; // seconds a saved login is accepted
constexpr int REMEMBER_MAX = 20;                      // tokens kept per user
constexpr int REMEMBER_TOKEN_BYTES = 16;              // random bytes of a token (32 hex digits)
constexpr int64_t HANDOFF_LIFETIME = 900;             // seconds a hand-off token is accepted
constexpr int HANDOFF_MAX = 1000;                     // hand-off tokens held at once; the oldest give way
constexpr int64_t SETPASS_LIFETIME = 24 * 3600;       // seconds a set-password link is accepted

// Draws a new token for the local user uid, stores its hash and puts its hex
// text into out (at least 2 * REMEMBER_TOKEN_BYTES + 1 bytes). 1, or 0 with
// out empty when no random bytes could be had or the file was not written.
int user_remember_make(int uid, char* out, int size);
// 1 when token is one of the user's unexpired tokens.
int user_remember_check(int uid, const char* token);
// Forgets token (a log-out on that browser): 1 when it is no longer stored,
// 0 when the file could not be written.
int user_remember_forget(int uid, const char* token);

// 2 * REMEMBER_TOKEN_BYTES hex digits from RAND_bytes into out (at least
// 2 * REMEMBER_TOKEN_BYTES + 1 bytes); 1, or 0 with out empty.
int user_random_token(char* out, int size);
// Draws a one-time hand-off token for the local user uid into out (as
// user_random_token); 1, or 0 with out empty.
int user_handoff_make(int uid, char* out, int size);
// 1 when token is an unexpired hand-off token of uid, which is forgotten then.
int user_handoff_take(int uid, const char* token);
void user_handoff_free(); // forgets every hand-off token (shutdown, tests)

// Set-password links (mailed in place of a password): one token per user,
// its hash kept in the user's u_setpass.dat. Makes a new token (an earlier
// one stops working) into out as user_random_token; 1, or 0 with out empty.
int user_setpass_make(int uid, char* out, int size);
// 1 when token is the user's unexpired set-password token; with take set it
// is used up, so that a link sets a password once.
int user_setpass_check(int uid, const char* token, int take);
