// msgpost: sends one instant message, with files attached, through a
// kestrumsvr server from a shell or a script, and tells the outcome on
// standard output and in the exit status (0 sent, 1 failed, 2 time-out).
// The parts below that touch no socket or terminal are here for tests.
#pragma once

#include <cstdio>

struct dbuf;

namespace msgpost {

constexpr int MSG_SIZE = 30000;       // the body buffer; the body stays below MSG_ROOM
constexpr int MSG_ROOM = 29999;
constexpr int MAX_ATTACHMENTS = 20;
constexpr int MAX_ARGS = 100;         // parts of one multipart body
constexpr int RESULT_KEEP = 9999;     // bytes of the reply that are kept
constexpr int REF_CHARS = 999;

// Type of an attachment from its path as typed: every listed substring found
// in the lower-cased path sets it, so a later row wins. Static buffer.
const char* lib_content_type(const char* path);
// The name after the last '/' and then the last '\', with the characters a
// form header or a shell would take for something else turned into '_'. Static buffer.
const char* lib_file_name_only(const char* path);
// Form encoding: letters, digits, '.' and '_' kept, blank '+', else %XX.
void encode(dbuf* out, const char* text);

// Appends a command-line word (blank-separated) when the body keeps within
// its limit; a word that does not fit is dropped.
void add_word(char* msg, int* len, const char* word);
// Appends the text of f to the body line by line; 0 when it does not fit.
int read_body(FILE* f, char* msg, int* len);

// Splits "[http://|https://]host[:port]": 1, or 0 when no host is left.
int parse_server_ref(const char* ref, char* host, int* port, int* is_ssl);
// The outcome in a reply: 1 success, 0 failure, -1 not a reply of the
// server; the line after "message " goes into text (size characters).
int parse_result(const char* reply, char* text, int size);

// The program: arguments as main has them, the exit status.
int msgpost_main(int argc, char** argv);

} // namespace msgpost
