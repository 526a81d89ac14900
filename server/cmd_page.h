// Request layer, page side: the standard values every page can use, the
// result pages and command links that end most commands, and the file
// sender with the static, download and template-source paths.
//
// What these need from modules that are not built yet (users, presence,
// federation, client packages, discussion files) comes through
// cmd_page_sources; a missing entry counts as 0, none or empty text unless
// its line names a fallback.
#pragma once

#include "cmd.h"
#include "safe.h"

struct chan;
struct uinfo;

// ---- Standard page values ----

void cmd_set_fixed_vars(); // the fixed values, as standard values (when the definitions load)
// The language values of the current language and set, through setter.
void set_language_vars(void (*setter)(const char* name, const char* value));
void cmd_tpl_caller_vars_set(chan* c); // the caller values (the first half of set_global_vars)
void cmd_tpl_standard_set();            // the session values of the current request (set_global_vars first)
void cmd_set_state_vars();              // is_online, is_idle, is_offline of the current user
void cmd_tpl_browser_type_vars_set(chan* c); // script words for the caller's browser

// ---- Result pages ----

void cmd_ok2(int ok, const char* text); // the result answer: "+OK"/"-ERROR" line, client lines or a page
void cmd_ok(int ok, const char* text);  // cmd_ok2
void cmd_ok_lang(int ok, const char* english); // with the phrase translated
void cmd_okf(int ok, const char* fmt, ...) KESTRUM_PRINTF(2, 3); // formatted (at most 4998 characters)
void cmd_ok_langf(int ok, const char* english_fmt, ...) KESTRUM_PRINTF(2, 3); // translated format
void cmd_file_failed(const char* text); // a failed download ("X-Not-Found: true" for the client)
void cmd_ok_close(int ok, const char* fmt, ...) KESTRUM_PRINTF(2, 3); // result page that closes its window
void cmd_close();                        // close.htm
void cmd_error(const char* fmt, ...) KESTRUM_PRINTF(1, 2); // error.htm with the text unfiltered
int local_check(); // 1 for a user of this host; otherwise answers the failure and gives 0

// ---- Command links (args: a format whose text is appended, beginning "&") ----

void tpl_set_cmd(const char* name, const char* word, const char* fmt, ...) KESTRUM_PRINTF(3, 4);
// The link on host hid's server; 0 when that host has no link prefix.
int tpl_set_cmd2(int hid, const char* name, const char* word, const char* fmt, ...) KESTRUM_PRINTF(4, 5);
// The link with the file name in its path, so browsers save a download under that name.
void tpl_set_cmd_fname(const char* name, const char* fname, const char* word, const char* fmt, ...)
    KESTRUM_PRINTF(4, 5);
char* cmd_ref(char* bf, const char* word, const char* fmt, ...) KESTRUM_PRINTF(3, 4); // bf: 5000 bytes
char* cmd_ref2(char* bf, int hid, const char* word, const char* fmt, ...) KESTRUM_PRINTF(4, 5);
const char* user_href(int hid, int uid, const char* display); // an HTML link to the user, temporary text

// ---- Page values and names ----

void cmd_tpl_reset();            // tok, gid, hid
void cmd_tpl_host_set(int hid);  // host_data
const char* cmd_winname(const char* text); // a window name that cannot clash with the frames; static text
void cmd_main_frame();           // main_frame.htm, the browser's window after login
void cmd_request_error(chan* c); // the answer to a request without a valid session
void cmd_request_error_cb(const char* block); // rows of request_error.htm

// ---- Current user, for code outside the request driver ----

char* cmd_cur_user(char* bf);            // "display (full name hid:uid)"; bf of 5000 bytes
char* cmd_cur_full_user_name(char* bf);  // full user name of cur_inf
void cmd_set_cur_user(int hid, int uid, const char* display);
int cmd_cur_uid();
int cmd_cur_hid();
uinfo* cmd_cur_inf();
int cmd_cur_local_uid(); // user id of cur_inf when it is a user of this host, else 0
void cmd_clear_cur_inf();

// ---- Files and template downloads ----

void cmd_web_tpl(chan* c); // the static and download paths (img/, sounds/, js/, files/, ...)
const char* cmd_real_image_name(const char* path); // img/a/b/name -> the first existing image file
// Sends one of the server's own files as the reply.
void cmd_web_file(chan* c, const char* path, const char* type);
// Sends a stored file that users uploaded (attachments): sent as a download
// unless it is an image recognised by its content; remove_sig drops a
// leading PKCS#7 signature block.
void cmd_web_file2(chan* c, const char* path, const char* type, int remove_sig);
void cmd_read_file(chan* c); // command cmd_read_file: a group's attached file by gid and fid
// 1 when the path is empty or the file fits max_file_size; else 0 with the
// reason in *why (static text).
int cmd_file_size_ok(const char* path, const char** why);
int cmd_attach_ok(const char* path); // cmd_file_size_ok, answering the reason as a failed result
void cmd_show_file(chan* c, const char* path); // a text or log file as plain text
void cmd_web_pages(chan* c, const char* page);     // a custom page of the pages folder
void cmd_web_pages_tpl(chan* c, const char* page); // a page of the template folder
void cmd_get_tpl();       // the source of a template (form value cmd_get_tpl)
void cmd_get_tpl_cache(); // the prepared form of a cached page
void cmd_get_tplhx();     // the source of a desktop-client template
void cmd_get_help();      // the source of a help page
void cmd_get_js(chan* c); // a script template, cached by the browser
// 1 when a name from outside stays inside its folder: no ".." part, not absolute, not empty.
int cmd_name_confined(const char* name);

// ---- Services of modules not built yet ----

struct cmd_page_sources {
    // Accounts and rights.
    int (*users_can_create_accounts)();
    int (*auth_is_external)();           // passwords checked by authentication processes (null: from the settings)
    int (*auth_using)();                 // 0: the server's own store checks passwords (null: from the settings)
    int (*user_num_local)();             // local accounts (null: users_num_total_local)
    int (*user_isroot)(int hid, int uid); // null: the context's isroot2
    int (*user_can_create_groups)(int hid, int uid);
    int (*user_can_create_chats)(int hid, int uid);
    int (*user_can_create_ugroups)(int hid, int uid);
    int (*user_ad_clicked_recently)(int uid);
    // The preference reads "true" (null: the request user's preference value).
    int (*user_pref_true)(int uid, const char* pref);
    // Full user name ("name-host") of a user into bf (5000 bytes); 0 when there is no such user.
    int (*user_full_name)(int hid, int uid, char* bf);
    int (*inf_full_name)(const uinfo* u, char* bf); // the same for a record
    // Presence.
    int (*user_state_get)(int hid, int uid); // 1 offline, 2 online, 3 idle
    int (*loggedin_hide_menu)(chan* c);      // the channel's logged-in user hides menu and friends
    // Keeps the main frame's choices in the logged-in record and writes its file.
    void (*loggedin_set_frame)(chan* c, int hide_menu, int new_window, const char* after_logout_page,
                               const char* dot_top, const char* main_name, const char* check_main_window);
    // Features and other servers.
    int (*phone_gateways_exist)();
    int (*use_discussions)(); // null: user_can_use_discussions of no user (the settings)
    int (*use_chat_rooms)();  // null: user_can_use_chat_rooms of no user
    const char* (*nntp_base_ref)();
    const char* (*host_prefix)(int hid); // link prefix of another host, "" when unknown
    const char* (*host_data)(int hid);   // "hid:name:port:path" of another host
    const char* (*host_name)(int hid);   // name of another host
    int (*check_show_groups)();          // prepares the subscribed-groups list; 1 when prepared
    void (*check_show_groups_done)();
    void (*login_page)(chan* c);         // the login page (null: login.htm)
    void (*winclient_download_info)(void (*setter)(const char* name, const char* value));
    // Discussion group files: 1 when the group has file fid (its type into type, 200 bytes).
    int (*ifile_get)(int gid, int fid, char* type);
    int (*user_can_read_ifile)(int gid, int fid, int hid, int uid);
    // Client packages and sounds.
    const char* (*sound_real_name)(const char* path); // file of a sounds/ request path (null: the path itself)
    int (*winclient_match)(char* name);               // may rewrite name (100 characters at most)
    const char* (*winclient_name_translate)(const char* name);
    // A package made for a user: its temporary path, or null.
    const char* (*winclient_create_silent_install)(const char* user, const char* pass, const char* folder,
                                                   int start_after);
    const char* (*winclient_create_for_user)(const char* user, const char* link_token);
};
void cmd_page_set_sources(const cmd_page_sources* s); // null: none
const cmd_page_sources& cmd_page_src();              // the sources in force
