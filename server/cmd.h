// Request dispatch: the handler of every complete web request (routing by
// path, client identification, session checks, the command chains and their
// fallbacks), the request context that every handler reads, the reply
// buffer and the HTTP reply writer, push blocks to listening clients, the
// one-shot pages of refused connections and the command-file reply.
//
// One thread: one request is handled from entry to its send step before the
// next starts, so the request state lives in the module globals below.
#pragma once

#include "safe.h"

struct chan;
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

// Request counts and handling times for the periodic status report.
void cmd_begin_request(int kind);        // times a news (0) or mail (1) request and counts it
void cmd_end_request(const char* name);  // ends its timing under that name
void cmd_count_win_request(int version); // a desktop-client request of that version integer
void cmd_count_web_cgi_request();        // a browser request that reached the driver
void cmd_count_other_request();          // a web request served elsewhere (files, administration, ...)
void cmd_status_log(printf_fn pr); // the status lines, then every count back to 0
void cmd_status_clear();           // every count and time back to 0
void cmd_ini_loaded();             // takes the version integers from the settings (read per request now)
void cmd_free_popup_sub_cache();   // drops the cached pop-up page (none is cached yet)
void cmd_tell_new_version_clear(); // users told about a new client version back to 0 (none counted yet)

extern int is_admin_cmd;          // the request came through the administration path and passed its check
extern int is_halvex_client;      // the request comes from the desktop client
extern int halvex_client_version; // its version integer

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
void cmd_set_cur_uid(int uid);                       // overrides cur_uid
void cmd_set_chan_user(chan* c, uinfo* u, int token_num); // attaches a logged-in user; makes c current
void cmd_set_cur_chan(chan* c);                      // fills the context from the channel's user
void cmd_set_cur_inf(uinfo* u);                      // the user's record, language, template set, time offset
void cmd_make_toks(int hid, int uid, int token_num); // builds cur_token and cur_short_token
void cmd_free();                                     // resets the request context
void cmd_lang_check();                               // language and template set from form and cookies
void cmd_template_check();                           // template set from form and cookie
void cmd_set_cookie(const char* name, const char* value); // a cookie of the reply (replaces one of that name)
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
int hprintf(const char* fmt, ...) KESTRUM_PRINTF(1, 2); // formats and appends; as hprint
int hprintf_grow(int n);                               // grows the standard buffer for n more; 1 grown, 0 not
int set_hprint_buffer(char* buf, int size);            // output into buf (starts empty); the previous length
int set_hprint_buffer_standard();                      // back to the standard buffer; caller's length, or -1
void hclear();                                         // empties the reply buffer, resets the reply flags
char* cmd_get_hbuf();                                  // the current buffer, terminated
void hsend(chan* c, const char* content_type);         // header and body to the channel, once per request
void h_set_cache(int flag);
void h_set_cache_expires(int flag);
void h_set_no_cache(int flag);
int cmd_set_admin_authenticate();                      // asks for HTTP authentication; 1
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
};
enum chain_table { chain_no_user, chain_any_user, chain_local_head, chain_local_tail, chain_admin, chain_count };
// Test hook: the rows walked for one table (ended by an end row); null restores the built rows.
void cmd_chain_set_rows(chain_table which, const chain_row* rows);

// ---- File downloads (defined with the file sender) ----

void cmd_web_tpl(chan* c);                         // serves the static and download paths; sends the reply
void cmd_web_pages(chan* c, const char* page);     // a custom page of the pages folder
void cmd_web_pages_tpl(chan* c, const char* page); // a page of the template set named in the path

// ---- Result pages (defined with the result pages) ----

void cmd_ok(int ok, const char* text);                                // the result answer
void cmd_ok_langf(int ok, const char* fmt, ...) KESTRUM_PRINTF(2, 3); // format translated, then filled
void cmd_request_error(chan* c);                                      // a request without a valid session
