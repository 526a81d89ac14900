// Request dispatch: the handler of every complete web request (routing by
// path, client identification, session checks, the command chains and their
// fallbacks), the request context that every handler reads, the reply
// buffer and the HTTP reply writer, push blocks to listening clients, the
// one-shot pages of refused connections and the command-file reply.
//
// One thread: one request is handled from entry to its send step before the
// next starts, so the request state lives in the module globals below.
#pragma once
#include <functional>
#include <string>

#include "cmd_client.h" // the desktop client's commands (update page, notices, status poll) that callers reach from here
#include "safe.h"

struct chan;
struct loggedin;
struct uinfo;
struct pair;

// ---- Request entry and routing ----

// Handles the request whose head and body are complete on the channel.
void cmd_web(chan* c);
// The request driver of command requests: identification, version gate, chains, fallbacks, send, finish.
void cmd_web_cgi(chan* c);
// Clears the reply buffer, decodes query and form, classifies the request (also on resumption).
void cmd_clear_and_decode(chan* c);
// 1 when the form value cmd is one of the six polling words.
int cmd_is_update_request();
// Client identification of the channel's request (and the caller's page values).
void set_global_vars(chan* c);
// The client half of set_global_vars: desktop client flag, versions, listen flag, template folder.
void cmd_client_identify(chan* c);
// Resumes the request parked on channel id (a late call is dropped): the
// request is decoded again and, when it is to be answered (show or the
// channel's wait_show), its context restored, the continuation run, the reply
// sent and the channel's next request taken up.
void wait_command_results(int id, int wait_id, int ok, int show, const char* text);
// A complete HTTP 200 response around body in one static buffer (next call overwrites).
const char* cmd_html_response(const char* body, const char* content_type);
// Writes the reply line "result success".
void cmd_hprint_success();
void test_push(int value); // does nothing
void cmd_ping(chan* c);     // command ping: the success result "OK"

// Request counts and handling times for the periodic status report.
void cmd_begin_request(int kind);        // times a news (0) or mail (1) request and counts it
void cmd_end_request(const char* name);  // ends its timing under that name
void cmd_count_win_request(int version); // a desktop-client request of that version integer
void cmd_count_web_cgi_request();        // a browser request that reached the driver
void cmd_count_other_request();          // a web request served elsewhere (files, administration, ...)
void cmd_status_log(printf_fn pr); // the status lines, then every count back to 0
void cmd_status_clear();           // every count and time back to 0
void cmd_ini_loaded();             // takes the version integers from the settings (read per request now)
void cmd_free_popup_sub_cache();   // drops the shared page of the pop-up poll

extern int is_admin_cmd;          // the request came through the administration path and passed its check
extern int is_halvex_client;      // the request comes from the desktop client
extern int halvex_client_version; // its version integer
// Every request starts as a browser's: the desktop-client flags and the
// template folder they choose, cleared before anything is read or shown.
void cmd_browser_state();

// ---- Request context ----

extern chan* cur_chan;
extern int cur_hid;
extern int cur_uid;
extern uinfo* cur_inf;
extern const char* cur_display;
extern int cur_local;
extern char cur_token[5000];
extern char cur_short_token[5000];
extern int isroot;  // administrator rights apply now
extern int isroot2; // the user has the administrator flag

chan* cmd_cur_chan();                                // the current channel
chan* cmd_request_chan(); // the connection of the web request in hand; null between requests and elsewhere
void cmd_set_cur_uid(int uid);                       // overrides cur_uid
void cmd_set_chan_user(chan* c, uinfo* u, uint64_t token_num); // attaches a logged-in user; makes c current
void cmd_set_cur_chan(chan* c);                      // fills the context from the channel's user
void cmd_set_cur_inf(uinfo* u);                      // the user's record, language, template set, time offset
void cmd_make_toks(int hid, int uid, uint64_t token_num); // builds cur_token and cur_short_token
void cmd_free();                                     // resets the request context
void cmd_lang_check();                               // language and template set from form and cookies
void cmd_template_check();                           // template set from form and cookie
void cmd_set_cookie(const char* name, const char* value); // a cookie of the reply (replaces one of that name)
// The same with attributes after the standard ones ("HttpOnly", "HttpOnly; Secure"; null: none).
void cmd_set_cookie_attr(const char* name, const char* value, const char* attrs);
// The same for a cookie that ends with the browser (no expiry is sent).
void cmd_set_session_cookie_attr(const char* name, const char* value, const char* attrs);
int cmd_cookie_ends_with_browser(const char* name); // 1 for a cookie set by the call above
void cmd_clear_cookies();                            // forgets the reply's cookies
const pair* cmd_cookies();                           // the reply's cookies, in list order
int cmd_require_cookies();                           // the setting require_cookies

// ---- Reply buffer and reply writer ----

extern int hprintf_len;               // characters in the current buffer
extern int h_can_cache;               // no no-cache headers
extern int h_can_cache_expires;       // "Cache-control: " from image_cache_control
extern int h_no_cache;                // no-cache headers even on a reply to a POST
extern int done_chan_send;            // the reply has been sent: hsend does nothing more
extern char h_filename[5000];         // "XFileName: " when not empty
extern char h_location[5000];         // a redirect to this location when not empty
extern int cmd_send_admin_authenticate; // "401 Unauthorized" with a Basic challenge
extern int hsend_failed;              // the requested file could not be opened: "404 Error"
extern int is_failed_file_download;   // "X-Not-Found: true"
extern char h_content[5000];          // content type of the current reply
extern const char* const http_version; // "1.1"

int hprint(const char* text);                          // appends; 0, or -1 when it does not fit
int hprint_n(const char* text, int64_t n);             // hprint of a text whose length n is known
// Writing in place after the reply's text: *room bytes from the pointer fit
// as hprint_n would take them (without growing), and hprint_wrote(n) adds n
// written there. Nothing else may print in between.
char* hprint_space(int64_t* room);
void hprint_wrote(int64_t n);
int hprintf(const char* fmt, ...) KESTRUM_PRINTF(1, 2); // formats and appends; as hprint
int hprintf_grow(int n);                               // grows the standard buffer for n more; 1 grown, 0 not
int set_hprint_buffer(char* buf, int size);            // output into buf (starts empty); the previous length
int set_hprint_buffer_standard();                      // back to the standard buffer; caller's length, or -1
void hclear();                                         // empties the reply buffer, resets the reply flags
char* cmd_get_hbuf();                                  // the current buffer, terminated
void hsend(chan* c, const char* content_type);         // header and body to the channel, once per request
// The same reply into *out instead of the channel, to be sent later as it stands.
void hsend_kept(chan* c, const char* content_type, std::string* out);
// Keeps the answer just made on c until the writes joined to the turn's
// sync since mark have landed (ok: they are on disk). stored(ok) then says
// whether what the answer reports stands; it runs even when c has gone. The
// kept answer goes out when it does, else failed answers instead. False
// when nothing waits: the answer goes out now.
bool cmd_hold_answer(chan* c, long mark, std::function<bool(int ok)> stored,
                     int (*failed)(chan* c, int finished, const char* text));
void h_set_cache(int flag);
void h_set_cache_expires(int flag);
void h_set_no_cache(int flag);
int cmd_set_admin_authenticate();                      // asks for HTTP authentication; 1
void cmd_set_refusal(int status);                      // the reply's page is a refusal: 403, or 429 for a lockout
// A header value from request data: 1 when it holds no CR or LF.
int cmd_header_value_ok(const char* value);
// Renders the page and writes it straight to the channel's socket, then shuts the channel down.
void cmd_show_and_socket_shutdown(chan* c, const char* page);
// The same for a bare socket; the socket is then soft-closed.
void cmd_show_and_close(int sock, const char* page);
void cmd_show_data_and_close(int sock, const char* text); // writes text, soft-closes
void cmd_do_send();                                    // the reply buffer into work/kestrum.reply (0600)
// What shutdown frees of this module: the reply buffer, the cookies and the request context.
void cmd_reply_free();
// At shutdown: the reply buffer, the cookies, the pop-up cache and the request context.
void cmd_full_free();

// ---- Push blocks to listening clients ----

int uprintf(const char* fmt, ...) KESTRUM_PRINTF(1, 2); // appends to the push block; 0, or -1 when it does not fit
int uprintf_send(chan* c); // sends the block as one reply ("MivraMessage: true") and empties it; 1 sent, 0 not

// ---- Command chains ----

int iseither(const char* word, const char* candidate); // word equals candidate or its button is pressed
int ispressed(const char* candidate);                  // non-empty field candidate or candidate.x
int process_no_user_commands(chan* c, const char* word);    // no-login chain; 1 when taken
int process_any_user_commands(chan* c, const char* word);   // any-user chain
int process_local_user_commands(chan* c, const char* word); // local-user chain (with administrator chain, manager table)
int process_admin_user_commands(chan* c, const char* word); // administrator chain
int process_no_or_any_user_commands(chan* c);               // the forum path
void process_no_cmd(chan* c);                               // nothing took the request
void do_nothing();

// How a row matches the word: either (word or button), exact, prefix (the
// rest of the word is the handler's number), button only; end closes a table.
enum class chain_rule { end, either, exact, prefix, button };
// One row: 0 from its handler means not taken, and the walk goes on.
struct chain_row {
    chain_rule rule;
    const char* word;
    int (*run)(chan* c, int num);
    // The chains of the word and of its image button (word.x) in the form's
    // value lists, found at the row's first walk: every request asks them.
    mutable int bucket = -1, bucket_x = -1;
};
enum chain_table { chain_no_user, chain_any_user, chain_local_head, chain_local_tail, chain_admin, chain_count };
// Test hook: the rows walked for one table (ended by an end row); null restores the built rows.
void cmd_chain_set_rows(chain_table which, const chain_row* rows);
// Test hook: 1 asks every row of a chain in turn, as the walk did before its
// rows were looked up by word; 0 (the default) looks them up.
void cmd_chain_plain_walks(int on);
// 1 when a row of a chain or of the manager table runs for word (as the cmd
// value or the name of a pressed button).
int cmd_word_known(const char* word);
// The word of the row that takes the request for a logged-in local user
// (matched as the walk would, nothing run); null when no row does.
const char* cmd_local_taker(const char* word);
// The same for a user of this server (remote 0) or of another (remote 1).
const char* cmd_chain_taker(const char* word, int remote);

// ---- Changes by browsers ----

// 1 when the request names an Origin (else a Referer) that is not this
// server: the scheme and host of its Host line, on that port or on either of
// the server's own ports. 0 when it names this server or names none.
int cmd_origin_foreign(const chan* c);
// 1 unless the row word is one of the pages that only show something.
int cmd_word_changes(const char* word);
// A logged-in user's request (remote: a user of another server): refuses a
// change from a foreign page and answers a change asked by a browser's GET
// with a page that sends it again by POST. 1 when it answered (nothing ran),
// 0 when the request may go on.
int cmd_session_guard(chan* c, const char* word, int remote = 0);

// ==== Page side ====
// Request layer, page side: the standard values every page can use, the
// result pages and command links that end most commands, and the file
// sender with the static, download and template-source paths.
//
// What these need from other modules (users, presence, federation, client
// packages, discussion files) comes through cmd_page_sources, which the
// start-up fills and tests replace; a missing entry counts as 0, none or
// empty text unless its line names a fallback.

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
// A translated format with one %s that a browser gets as the link (markup the
// server made from escaped parts) and the desktop client as its plain text.
void cmd_ok_lang_link(int ok, const char* english_fmt, const char* link_html, const char* link_text);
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
// main_frame.htm, the browser's window after login. Its choices go to the
// user's logged-in record; the page goes out once they are on disk, else
// the answer says the save failed.
void cmd_main_frame();
void cmd_main_frame_page(); // the page alone: the caller stored the choices with the record
void cmd_frame_choices_into(loggedin* r); // the form's main-frame choices into r, not written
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
void cmd_file_cache_clear(); // forgets the kept copies of static files
// Sends a stored file that users uploaded (attachments): sent as a download
// unless it is an image recognised by its content; remove_sig drops a
// leading PKCS#7 signature block; name, when given, is the file name a
// browser saves it under.
void cmd_web_file2(chan* c, const char* path, const char* type, int remove_sig, const char* name = nullptr);
// The Content-Disposition value of a stored file: the kind ("attachment",
// "inline") with the name as a plain quoted fallback and in UTF-8 (RFC 6266).
std::string cmd_disposition(const char* kind, const char* name);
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

// ---- Services of other modules ----

struct cmd_page_sources {
    // Accounts and rights.
    int (*users_can_create_accounts)(); // null: cmd_users_can_create_accounts
    int (*auth_is_external)();           // passwords checked by authentication processes (null: the password-check queue)
    int (*auth_using)();                 // 0: the server's own store checks passwords (null: the password-check queue)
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
    // The channel's logged-in user hides menu and friends (null: the request user's logged-in record).
    int (*loggedin_hide_menu)(chan* c);
    // Keeps the main frame's choices in the logged-in record and writes its file
    // (null: the request user's logged-in record).
    // Its write while that waits for the turn's sync, 0 when stored, -1 when not stored.
    long (*loggedin_set_frame)(chan* c, int hide_menu, int new_window, const char* after_logout_page,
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
    void (*login_page)(chan* c);         // the login page (null: the normal login page)
    // Discussion group files: 1 when the group has file fid (its type into type, 200 bytes).
    // null: ifile_get and user_can_read_file of the group store.
    int (*ifile_get)(int gid, int fid, char* type);
    int (*user_can_read_ifile)(int gid, int fid, int hid, int uid);
    // Client packages and sounds.
    const char* (*sound_real_name)(const char* path); // file of a sounds/ request path (null: the path itself)
    int (*winclient_match)(char* name);               // may rewrite name (100 characters at most)
    const char* (*winclient_name_translate)(const char* name);
    // A package made for a user: its temporary path, or null.
    const char* (*winclient_create_silent_install)(const char* user, const char* pass, const char* folder,
                                                   int start_after);
    // link_token null: the invitation mail of a signed-in inviter.
    const char* (*winclient_create_for_user)(const char* user, const char* link_token);
    const char* (*winclient_made_name)(); // the name the package last made goes out under
};
void cmd_page_set_sources(const cmd_page_sources* s); // null: none
const cmd_page_sources& cmd_page_src();              // the sources in force
