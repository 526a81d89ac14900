// References to a user on pages: what a page links to (browsers) or names
// (the desktop client) for one user.
#pragma once

// The user reference of (hid, uid, display) in a static 5000-byte buffer,
// valid until the next call: "hid:uid:display" for the desktop client; for
// a browser the user-list link on the current user's server ("" for uid 0).
const char* cmd_user_ref(int hid, int uid, const char* display);
// The browser link to the user page into bf (size bytes), whatever the client.
char* cmd_user_page_link(char* bf, int size, int hid, int uid, const char* display);

struct user_list;
// The shown name of a contact into bf (5000 bytes): "\"display\" <address>" for
// an address contact with an address, else its display.
char* cmd_friend_display(const user_list* e, char* bf);
const char* cmd_friend_ref(const user_list* e); // cmd_user_ref of the contact
// An HTML link to the user page in a static 5000-byte buffer, the name encoded.
const char* cmd_user_html_ref(int hid, int uid, const char* display);
