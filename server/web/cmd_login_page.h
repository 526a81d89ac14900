// The login page of browsers, the relogin page and the guest links: the
// language and template-set choices, the saved login to preselect, and the
// links by which visitors without an account enter a chat room, a discussion
// group or a private talk with a support user as guests. The same links fill
// the sample login page and the online-support set-up page.
#pragma once

struct chan;

void cmd_login(chan* c);        // the login page (login.htm)
void cmd_login_cached(chan* c); // the normal login page, logged as such
void cmd_relogin(chan* c);      // the login page for a token that no longer works

// List blocks of the login page: "line" holds the languages (the test rows
// with one language), "line1" the template sets of the current language.
void cmd_login_test_cb(const char* block);
void cmd_language_cb(const char* block);
void cmd_template_cb(const char* block);

// Every guest link the settings ask for (none unless guest_logins is above 0).
void cmd_login_set_guest_to_group_refs();
// One group link: kind 1 a chat room, 0 a discussion group; suffix "1" or "2".
void cmd_login_set_guest_to_group_refs_do(int gid, int kind, const char* suffix);
// One talk link from a setting value (a user id, or "g" and a user-group id);
// 1 when the talk partner is available.
int cmd_login_set_guest_to_talk_refs_do(const char* value, const char* suffix);

void cmd_online_support_setup(chan* c); // user_online_support_setup.htm for the form's uid (else 1)
void cmd_login_sample(chan* c);         // login_sample.htm with the guest links
void cmd_top_frame_error();             // top_frame_error.htm

// What the talk links ask of other modules (user groups, talks,
// preferences, guest accounts); tests put their own in. A null entry, or
// null, means the module's own function.
struct cmd_login_guest_sources {
    const char* (*ugroup_get)(int ugid, char* bf);
    int (*pick_member)(int hid, int uid, const char* name, int ugid, int a, int b);
    int (*user_value_true)(int uid, const char* name);
    int (*guest_free)();
};
void cmd_login_set_guest_sources(const cmd_login_guest_sources* s);
