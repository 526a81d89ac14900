// HTTP requests on channels: the reader that cuts complete requests (head up
// to the first blank line, body by Content-Length) out of a channel's input
// and hands each to its reader (dispatcher, master or slave record reader,
// or the answer of an outgoing request), the parsed head record, browser and
// system codes, and the server's own POST to another server.
//
// The head reader is a function over a buffer and a state with no socket
// inside: web_head_read can be fed the bytes in any pieces.
#pragma once

#include <cstdint>

struct chan;

// Parsed head of the current request; lives in the channel (head_space).
// The numbers come first, then the texts: head_clear relies on the order.
struct head {
    int browser;          // 0 unknown, 2 Netscape/Mozilla, 3 Internet Explorer, 4 Opera
    int browser_major;    // the number behind "mozilla/"
    int browser_version;  // version integer (to_int_version)
    int os;               // system code
    int is_post;
    int is_head;          // HEAD: the reply a GET would get, without its body
    int content_length;   // 0 when missing or negative
    int length_lines;     // length lines seen (Content-Length, the client's CL)
    int length_conflict;  // two of them disagree: where the body ends is not known
    int no_cache;
    int is_msie;
    int is_msie4;
    int is_ns4;
    int is_ns6;
    int is_linux;
    int is_mac;
    int is_opera;
    int is_unix;
    int keepalive;        // the client asked to keep the connection
    int contype;
    int line_count;       // request and header lines handled
    char content_type[200];
    char* query;          // behind "?": query_small or an owned heap copy; null without
    char query_small[200];
    char cookie[1000];
    char* authorization;  // owned heap copy, null without
    char origin[200];     // scheme://host[:port] of the Origin line, else of the Referer line; "" without
    char host[200];       // the Host line
    char path[200];       // without its leading "/"; empty when it holds ".."
};

// Where the search for the end of a head stands, so that pieces are not
// scanned twice. Zeroed for each new request.
struct web_head_state {
    int scanned;
};

// Head reader over buf[0..len): 0 while the blank line that ends the head has
// not arrived; then the offset behind that blank line, with the head parsed
// into h (cleared first). ssl_ie_fix drops keep-alive for Internet Explorer.
int web_head_read(head* h, web_head_state* st, const char* buf, int len, int ssl_ie_fix);
// Offset behind the first CR LF CR LF in buf[0..len) searched from `from`, 0 when none.
int web_head_end(const char* buf, int len, int from);

// Channel reader.
chan* web_read(chan* c);                        // read callback of web and link channels
void web_request_process(chan* c, int finishing); // handles the complete requests in cin
int web_headers(chan* c);                       // parses the head at the start of cin; 1
void head_line(head* h, const char* line);      // one request or header line
void ref_set(head* h, const char* target);      // path and query from a request target
void head_user_agent(head* h, const char* agent); // browser and system from a lower-cased User-Agent
void head_clear(head* h);                       // releases owned parts, zeroes the record
void head_free(head* h);                        // head_clear

// Browser and system codes.
int web_type_encode(int browser, int version, int os); // client type code, never 0
const char* web_type_decode(int code);          // "Internet Explorer 5.5 on Windows 2000"; module buffer
int to_int_version(const char* text);           // leading number times 10000 (5.5 gives 55000)
const char* to_txt_version(int v);              // 55000 gives "5.5"; module buffer
int web_parse_client_platform(const char* text); // "Windows NT;5.1" gives 9

// Outgoing requests. The callback runs exactly once: (id, ctx, success, show,
// text, channel); the text is valid only during the call, the channel is set
// only on success.
typedef void (*web_request_cb_fn)(int id, int ctx, int ok, int show, const char* text, chan* c);
void web_request2(int id, int ctx, const char* host, int port, int use_ssl, const char* data, int len,
                  web_request_cb_fn cb, int short_form, const char* boundary);
// The same to a peer that must show the certificate whose SHA-256 is pin
// (64 hex digits; null or empty for the usual checks).
void web_request_pinned(int id, int ctx, const char* host, int port, int use_ssl, const char* pin, const char* data,
                        int len, web_request_cb_fn cb, int short_form);
void web_request(int id, int ctx, const char* host, int port, int use_ssl, const char* text,
                 web_request_cb_fn cb, int short_form);
void web_request_response_process(chan* c);     // hands a complete answer to its callback
// While on, the requests started report no write of this server that is
// not yet on disk: they go without waiting for the sync of others' writes
// (chan_queued_is_synced).
void web_request_unheld(int on);
// When an outgoing request sent now fails for want of an answer (server clock).
int64_t web_request_give_up();
chan* web_close(chan* c);                       // close callback of outgoing request channels
void web_set_num_times(int n);                  // does nothing
