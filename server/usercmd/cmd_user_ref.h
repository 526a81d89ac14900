// References to a user on pages: what a page links to (browsers) or names
// (the desktop client) for one user.
#pragma once

// The user reference of (hid, uid, display) in a static 5000-byte buffer,
// valid until the next call: "hid:uid:display" for the desktop client; for
// a browser the user-list link on the current user's server ("" for uid 0).
const char* cmd_user_ref(int hid, int uid, const char* display);
