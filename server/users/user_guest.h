// Guest accounts: the login name "Guest" (or a language's word for it) hands
// a visitor one of the numbered guest accounts (Guest1 .. guest_logins) that
// is free, reset each time from the template account "Guest". The guest
// administrator logs in as "Guest" with guest_admin_password, from an
// admin_from address only.
#pragma once

struct chan;
struct uinfo;

int user_guest_num2(const char* text); // the number of a digits-only text ("" 0), else -1
int user_guest_num(const char* name);  // "guest" followed by user_guest_num2 of the rest, else -1
int user_is_guest(const char* name);   // 1 for a guest name in any loaded language
int user_is_guest2(int lang);          // the name being tested is language lang's guest name

uinfo* user_guest_find_admin_or_create(); // the template account "Guest", made when missing
// The guest account of that number, reset unless test_only; null when it
// cannot be made, is logged in, or the number is outside 1..guest_logins.
uinfo* user_guest_choose_num(const uinfo* admin, int number, int test_only);
uinfo* user_guest_choose(const uinfo* admin); // a free guest account, reset; or null
int user_guest_choose_test();                 // 1 when a guest number is free
// Makes the guest account a fresh copy of the template; its record found again.
uinfo* user_guest_copy(const uinfo* admin, const uinfo* guest, int number);
// The account to log in, or null with the reason in error_out (5000 bytes).
uinfo* user_guest_login(const char* name, const char* password, int number, chan* c, char* error_out);
