// Request values: the query list and the form list of the one request being
// handled (URL-encoded and multipart bodies, uploads as temporary files
// attach%d.tmp in the work folder), the finders every handler reads its
// arguments through, single cookies, debug listings; and the small text and
// link encoders and multipart body builders of the page and federation code.
//
// The decoders work over a buffer with no connection inside; the multipart
// decoder can also be fed the body in pieces (cgi_mime_*). Finder results
// point into a list's pool and stay valid until the list is emptied (the end
// of the request); a missing value is one shared empty text, never written to.
// Encoder results live in a static buffer of each encoder (or the temporary
// ring), valid until that encoder runs again.
#pragma once

#include <cstdint>

struct MFILE;

// ---- Decoding and clearing ----

// Empties the query list and fills it from q (at most 10000 characters); 0 when q is null, else 1.
int query_decode(const char* q);
// Empties the form list and removes the previous request's uploads, then
// decodes body[0..len) as multipart when the content type names
// "multipart/form-data", else as URL-encoded. 0 when a multipart body was
// refused (no boundary, or no closing delimiter), else 1.
int form_decode(const char* content_type, const char* body, int len);
// Multipart decoding of body[0..len) into the form list; 1 when the closing
// delimiter ended the body, 0 when refused (nothing of an unfinished part is kept).
int form_decode_mime(const char* content_type, const char* body, int len);

// The multipart decoder fed in pieces: begin with the content type and the
// body length (null and an error line when the type has no boundary), feed
// the bytes in any pieces, end to close it (same result as form_decode_mime;
// the state is freed). Decodes into the form list as it is; form_clear first.
struct cgi_mime;
cgi_mime* cgi_mime_begin(const char* content_type, int content_length);
void cgi_mime_feed(cgi_mime* m, const char* data, int len);
int cgi_mime_end(cgi_mime* m);

void query_set(const char* name, const char* value); // sets a query value, then input_var_check
void form_add(const char* name, const char* value);  // sets a form value (the newest wins), then input_var_check
// A name "tpl_set_X" (any case, X not empty) sets the template input value X.
void input_var_check(const char* name, const char* value);
void query_clear();  // empties the query list
void query_free();   // frees the query list (shutdown)
// Empties the form list, removes this request's upload files, forgets the registered attachments.
void form_clear();
void form_free();    // form_clear, then frees the form list (shutdown)
// End of every request, after the reply: form_clear, query_clear, template input values cleared.
void form_and_query_clear();

// ---- Finders: the form list first, then the query list ----

const char* form_find2(const char* name);     // null when absent
const char* form_posted_find(const char* name); // the posted value alone, not the query's; null when absent
const char* form_find(const char* name);      // empty text when absent
int form_value_specified(const char* name);   // 1 when present, even empty
int form_def(const char* name);               // 1 when present and not empty
int form_def_at(const char* name, int bucket); // the same, the name's chain in the value lists given
int form_find_int(const char* name);          // leading blanks, sign, digits; 0 when none
int form_true(const char* name);              // 1 when the lower-cased value contains "on"
const char* form_findi(const char* name, int i); // the value of "name_i"
int form_truei(const char* name, int i);      // form_true of "name_i"
const char* form_find_i(const char* name, int i); // "name" followed by i, form list only
const char* query_find2(const char* name);    // query list only; null when absent
const char* query_find(const char* name);     // query list only; empty text when absent
// The value only when it is one of this request's upload files or a
// registered attachment (test line either way); else empty text.
const char* form_find_attachment(const char* name);
// The named cookie of a Cookie header text (case-blind name; the value ends
// at a blank, ';' or ','), in the temporary ring; empty text when absent.
const char* cookie_find(const char* cookie_header, const char* name);

// ---- Counts and walks (storage order, not request order) ----

int form_n();      // distinct names in the form list
int query_num();   // distinct names in the query list plus those in the form list
int form_get_pair_init(); // starts a walk over the form list; 1
// Copies the next pair (at most 4999 characters each, buffers of 5000 bytes); 1, or 0 at the end.
int form_get_next_pair(char* name, char* value);
int form_get_next_pair_fast(const char** name, const char** value); // the next pair uncopied; 1 or 0
int query_get_pair_init();
int query_get_next_pair_fast(const char** name, const char** value);
// fn(name, value) for every pair of the form, then of the query where the form
// does not hold the name.
template <class F> void form_for_each_pair(F fn) {
    const char *name = nullptr, *value = nullptr;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &value)) fn(name, value ? value : "");
    query_get_pair_init();
    while (query_get_next_pair_fast(&name, &value))
        if (!form_posted_find(name)) fn(name, value ? value : "");
}

// Which names the two lists hold, without their values: the same pair of
// numbers means the same names (a value may have changed), another pair
// that a name may have come or gone.
void form_names_epochs(uint64_t* form, uint64_t* query);
// fn(name, arg) for every node of the form list, then of the query list; no walk moves.
void form_names_each(void (*fn)(const char* name, void* arg), void* arg);
int form_names_prefixed(const char* prefix); // 1 when a name of the form list (not the query's) begins with prefix
// 1 when either list holds name, or name and ".x" (an image button's), even empty.
int form_holds_button(const char* name);

// ---- Uploads and attachments ----

int form_num_attachments();                     // upload files this request made
char* attach_fname(char* bf, int n);            // path of upload file n (bf of 5000 bytes); bf
const char* attach_name(const char* name);      // the client's file name: text, never a path
const char* attach_type(const char* name);      // the part's content type, else one from the name's extension
void attach_set_name(const char* name, const char* text);
void attach_set_type(const char* name, const char* text);
// Sets name to a stored file's path and registers it as an attachment of this request.
void attach_set_fname(const char* name, const char* path);
int attachment_valid(const char* path);         // 1 for this request's upload files and registered paths

// ---- Debug listings (secret fields show as ***) ----

int is_pass(const char* name); // 1 for the secret field names of the logs (case-blind)
int query_show();              // every query value to the debug log; 1
void form_show();              // when the debug log is on: the form values, then the query values
// For the request-error page: one template section per query value, then per
// form value, with the values "type" ("Query" or "Form"), "name" and "value"; 1.
int cgi_show();
int query_show_cb(const char* name, const char* value); // one step of cgi_show; 1
int form_show_cb(const char* name, const char* value);

// What the template layer takes from here; null entries drop the call.
struct cgi_template_hooks {
    void (*set_input)(const char* name, const char* value); // a tpl_set_ input value
    void (*clear_input)();                                   // end of request
    // One output of the current section with "type", "name" and "value" set.
    void (*show_row)(const char* type, const char* name, const char* value);
};
void cgi_set_template_hooks(const cgi_template_hooks* h); // null: none

// ---- Text routines of the decoders ----

// Moves line up to the first stop character (or its end) into word (size
// bytes, cut to fit) and removes it and the stop character from line.
void getword(char* word, int size, char* line, char stop);
char* makeword(char* line, char stop);          // the same as a tracked copy; the caller frees it
// Reads up to stop, the end of the file or *cl reaching 0 (one less each
// byte) into a tracked block without the stop character; the caller frees it.
char* fmakeword(MFILE* f, char stop, int* cl);
void plustospace(char* text);                   // in place, '+' -> ' '
void unescape_url(char* text);                  // in place, "%XX" -> the byte; a short one stays
char x2c(const char* what);                     // the byte of two hex characters, unchecked
const char* c2x(int byte);                      // "%XX", upper case, module buffer
void convert_crlf(char* text);                  // in place, CR LF -> LF
// A quoted text up to its closing quote, else up to a blank, ';' or LF; at most 4999 characters, module buffer.
const char* get_quote(const char* text);
// Sets name = value less its last two characters (the CR LF before a
// delimiter) and empties both buffers; an empty name does nothing.
void cgi_addvar(char* name, char* value);
void cgi_addvar2(char* name, const char* value); // sets name = value, empties name; an empty name does nothing

// ---- Encoders ----

const char* ref_encode(const char* text);    // lib_encode (' ' -> '+', others %XX), at most 4999 characters
const char* towww(const char* text);         // blanks and line ends -> '+', '+' -> %2b, '&' -> %26
char* lib_encode_old(char* text);            // in place, white space -> '+'; text
const char* value_encode(const char* text);  // HTML attribute: < > & and the double quote; null gives ""
const char* text_encode(const char* text);   // HTML text: < > & encoded, every other byte kept
int hexbyte(const char* p);                  // the leading hex digits of two characters; 0 for none
const char* decode_quote(const char* text);  // quoted-printable "=XX"; a final '=' gives LF
const char* email_name(const char* address); // the part before the first '@' or blank
// First position of the boundary's bytes in data[0..len), or null.
const char* cgi_boundary_find(const char* data, int len, const char* boundary);
// A boundary (at most 189 characters) found in none of the n blocks; module buffer.
const char* cgi_create_mime_boundary(const char* const* data, const int* lens, int n);
// One text part of a multipart body, in the temporary ring.
const char* cgi_mime_parameter(const char* name, const char* value, const char* boundary);
// The head of one file part; the caller adds the bytes, CR LF, and at the end "--boundary--" CR LF.
const char* cgi_mime_file_parameter(const char* name, const char* file_name, const char* type,
                                    const char* boundary);
