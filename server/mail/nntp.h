// The news server for newsreaders. Until it is built no port is opened.
#pragma once

void nntp_ini_loaded(); // applies the news settings
void nntp_free(); // frees the per-connection data
void nntp_idle(); // opens the listening ports when nntp_listen is on (every second)

#include <string>

// The article text completed with the news headers it lacks, for this
// host, group and article number. Stand-in until the news server's
// rendering is built: only a missing Message-ID is added (the server's own
// form), which the threading of later replies needs.
std::string nntp_add_headers(const char* text, int hid, int gid, int num, int root, int parent, int reader_class);
