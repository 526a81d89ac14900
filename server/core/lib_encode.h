// Encoders for text the server stores, sends or shows: URL and form
// encoding, line escapes over whole strings, quoting for script strings,
// HTML escaping (optionally with links and smileys), cutting to a length
// without splitting a character, line breaking and mail
// word-wrap, attachment names and content types. Results live in buffers of
// this module, valid until the next call that uses the same buffer.
#pragma once

// URL and line escapes, script strings.
int lib_should_ref_encode(int c);           // 0 for ASCII letters and digits, 1 otherwise
const char* lib_encode(const char* text);   // form encoding: ' ' -> '+', others %XX; big ring slot
const char* lib_string_encode(const char* text);      // line escapes, module buffer
char* lib_string_encode2(const char* text, char* bf); // into bf (5000 bytes); returns bf
char* lib_string_decode(char* text);        // undoes the line escapes in place
char* lib_string_decode_old(char* text);    // the same, through the line decoder
const char* make_c_string(const char* text);  // backslash escapes for log lines; null for null
// Escaped for a quoted string of a page script: \" \\ \n \r, and \xHH for every
// other byte that is not printable ASCII or could end the script or the quote.
const char* make_c_string2(const char* text);
char* bar_encode(char* text); // in place: '|' -> 202, CR -> 200, LF -> 201
char* bar_decode(char* text);
int encode_base64(const unsigned char* src, char* dst, int len); // standard alphabet, '=' padded, terminated

// HTML escaping. *_encode: the table only; *_replace: also links and smileys.
// The 2 forms also turn each space into &nbsp;.
const char* lib_html_encode(const char* text);
const char* lib_html_replace(const char* text);
const char* lib_html_encode2(const char* text);
const char* lib_html_replace2(const char* text);
const char* lib_textarea_encode(const char* text); // quote, ampersand, less-than, greater-than
bool lib_textarea_plain(const char* text);        // nothing lib_textarea_encode would change
const char* lib_quote_replace(const char* text);   // the double quote only
// With the table the last function above loaded.
const char* lib_general_replace(const char* text, int links, int smileys);
const char* lib_get_link(const char* pos);      // end of an "http:" link at pos, or null
const char* lib_get_www_link(const char* pos);  // the same for "www."
const char* lib_get_mail_link(const char* pos); // the same for "mailto:" with an '@' inside
// Text for an HTML page, encoded (an echoed name can carry no tag).
const char* lib_script_fix(const char* text);
// CR removed, LF -> "<br>", within size bytes of dst including the terminator.
char* lib_lf_to_br(const char* src, char* dst, int size);

// Smileys from smileys.txt in the data root: at most 100 pairs.
void lib_smiley_init();
void lib_smiley_add(const char* smiley, const char* replacement);
void lib_smiley_free();
int lib_smiley_count();
const char* lib_smiley_from(int i);
const char* lib_smiley_to(int i);
const char* lib_smiley_replace(const char* text); // when smileys_enabled, else the text itself
// Replaces, at each position, the first find text the text continues with.
// Long results are kept in *slot (tracked, the previous one freed).
const char* lib_general_replace2(char** slot, const char* text, char** finds, char** replacements, int count);
// Who decides smileys for the user being served: returns 1 when that user
// wants them (or no local user is served). Null means no user is served.
void lib_set_smiley_user_check(int (*wants_smileys)());

// Lengths, in bytes, never splitting a UTF-8 character.
char* ncpy_wide(char* dst, const char* src, int n);
void create_len_bf(int n);
const char* lib_truncate(const char* text, int n); // at most n bytes
const char* lib_to_len(const char* text, int n);   // at most n bytes, ending "..." when cut
void lib_make_length(char* text, int n);           // in place, ending "..." when cut

// Lines. Arrays receive tracked copies; free them with lib_list_free.
int lib_split_to_lines(const char* text, char** lines, int bound, int width);
int lib_word_split(const char* text, const char* seps, char** words, int bound, int longest, int keep);
int lib_line_len(const char* line, const char* quotes, int quote_bound);
int lib_max_line_len(const char* text);
int lib_split_to_lines2(const char* text, char** lines, int bound, int width, const char* quotes, int quote_bound,
                        int wide_width);
// A tracked block with the text wrapped and each line prefixed; the caller frees it.
char* lib_split_to_lines3(const char* text, int width, const char* quotes, int quote_bound, int keep_width,
                          const char* prefix);
int lib_list_free(char** list, int count);
char* lib_wrap_message(const char* text);                     // outgoing mail body, 80 columns
char* lib_quote_message(const char* prefix, const char* text); // quoted reply
int lib_count_lines(const char* text);

// Names and types.
const char* lib_tidy_attach_name(const char* name); // '?', '/', '\' -> '_'
const char* lib_content_type(const char* name);     // from the last extension of the name
void lib_free(); // shutdown: the module's buffers
