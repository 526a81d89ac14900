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
