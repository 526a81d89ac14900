// Reversible scramble of passwords that must be read back later (mail
// account passwords, older user records, the -encrypt mode). It hides a
// value from a casual reader, nothing more: the key text is not secret.
// The scrambled text keeps the length and uses only alphabet characters; a
// text with any character outside the alphabet is never changed.
#pragma once

// Key text of user records that carry no login name.
constexpr const char* XLATE_NO_NAME_KEY = "k";
// Prefix of the key text of the password cookie: prefix + user name.
constexpr const char* XLATE_COOKIE_KEY_PREFIX = "c";

// variant 0: full generator state; 1: the short one.
void xlate_encrypt_password(const char* key, char* password, int variant);
void xlate_decrypt_password(const char* key, char* password, int variant);

// The scrambler of single sign-on hand-off files, shared with the CGI program
// and the administration pages: keyed by the user name, reversible, the same
// length. Printable ASCII stays printable and bytes above 127 stay above 127;
// control bytes are kept, so no NUL, CR or LF appears that was not there and
// the scrambled text stays one line. 0 when the text or the key is missing.
int encrypt_pass(char* text, const char* key);
int decrypt_pass(char* text, const char* key);
