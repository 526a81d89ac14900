// The news server for news readers: listeners on nntp_port and the extra
// ports, the reader commands, and the rendering of stored articles that
// mail copies and the upstream feed share.
#pragma once

void nntp_ini_loaded(); // applies the news settings: listeners, size limit, header and footer texts
void nntp_free(); // shutdown: frees the connection table and the texts
void nntp_idle(); // opens the listening ports when nntp_listen is on (every second)
int nntp_closed_port(); // a port nntp_listen asks for that does not accept, else 0

#include "safe.h"

#include <cstdint>
#include <string>

struct idx;

// The article text completed with the news headers it lacks (Message-ID,
// Lines, References, Newsgroups, Xref) for this host, group and article
// number, and the administrator's header or footer text for the reader
// class (0 none, 1 standard, 2 anonymous, 3 advert clicked, 4 exempt).
std::string nntp_add_headers(const char* text, int hid, int gid, int num, int root, int parent, int reader_class);

// A stored article written as a news article or mail with its attached
// files: as MIME parts (base64) when they add up to no more than limit
// bytes, else followed by links to them. Written through pf and p; with
// dot_stuff a line beginning with '.' gets another; mode 1 (a mail or
// upstream copy) leaves out the headers a copy does not pass on; mode 0 is
// a news reader's.
int nntp_add_mime_attachment(printf_fn pf, print_fn p, int gid, const idx* r, const char* text, int64_t limit,
                             int dot_stuff, int with_headers, int with_body, int is_admin, int mode);
// The MIME form of a text with files; 0 when the text has no body or the body is not wanted.
int nntp_to_mime(printf_fn pf, print_fn p, const char* text, int n, char** datas, const int* lens,
                 char** names, char** types, int dot_stuff, int with_headers, int with_body,
                 const char* const* dropped, int ndropped);
