// What the line protocols of the mail and news modules share: for the
// outgoing clients, whole lines of their queue files, the position file
// beside a queue and the one keep-alive channel each holds to its peer; for
// the listeners, the words of a command line.
#pragma once

#include <cstdio>
#include <string>

struct chan;

// Reads one whole line of any length, its LF kept; false at the end.
bool mlink_read_line(FILE* f, std::string* line);
// Sends the queued text at offset at of the file, whole lines with CR LF,
// up to and with its "." line (added when missing); skip, when given, leaves
// out header lines it names. *end: the offset behind it. False when the
// queue cannot be read.
bool mlink_send_queued(chan* c, const char* path, long at, bool (*skip)(const std::string& header_line), long* end);
// The offset stored in a position file; 0 when missing or unreadable.
long mlink_read_upto(const char* path);
// Replaces the position file with the offset; false (logged) when that fails.
bool mlink_write_upto(const char* path, long n, const char* who);
// The channel of *id, or a new one opening a TCP connection to host:port;
// null when either fails (*id is then 0). The caller sets the callbacks.
chan* mlink_open(int* id, const char* host, int port, const char* what, const char* setting);
// Whether the peer of the channel's socket is on this machine.
bool mlink_peer_is_loopback(chan* c);
// Starts TLS on the channel's connection after the peer agreed to it
// (STARTTLS, STLS), verifying the peer by the name the channel was opened
// with. What came in the clear behind the agreement must then be dropped by
// the caller. False when no TLS session could be started.
bool mlink_start_tls(chan* c);

// Word i (from 0) of a blank-separated command line, cut to most bytes; ""
// when the line has fewer words.
std::string mlink_word(const char* line, int i, size_t most);
