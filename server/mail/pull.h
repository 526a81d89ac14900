// The news puller: an NNTP client of the upstream server (pull_host) that
// sends the local articles of pulled groups (queued in work/pull.que) and
// fetches the new articles of every pulled group into the posting core, one
// dialogue at a time through the wait loop.
#pragma once

#include <string>

int pull_clear_wait(); // lets the puller run at once; 1
void pull_free(); // frees the group mask
void pull_idle(); // starts the next pull or send when due (every second)
int pull_start(); // makes a full pull due at once; 1
void pull_set_renumber_now(); // the next pull sets the groups' news number offsets
// Queues a news article file (LF line ends) of the poster (host id, user id)
// for the upstream server, its From made one that news servers take
// (pull_feed_from) and the 8-bit text of its other header lines in RFC 2047
// words (UTF-8); 1 when it is stored in pull.que, 0 when a file cannot be
// opened or written.
int pull_file(const char* path, int from_hid, int from_uid);
// The From value for the copy fed upstream: the value itself when it holds a
// well-formed address (domain of two labels or more) and no 8-bit text; else
// "name <address>" with the name in RFC 2047 words when it is 8-bit, and the
// address its own, else the poster's, or, for a poster without one (or no
// local user), one under this server's domain in ".invalid" that reaches no
// mailbox ("Bob" of user 5 becomes "Bob <user_5@example.org.invalid>").
std::string pull_feed_from(const char* from, int from_hid, int from_uid);

// The dialogue's state: 0 when no dialogue runs.
int pull_state();
// The local group being fetched, 0 when none.
int pull_current_gid();

// A bit mask of size bits; values are taken modulo the size.
struct gmask {
    unsigned char* bits;
    int size;
};
gmask* gmask_new(int size);
void gmask_free(gmask* m);
void gmask_set(gmask* m, int value);
int gmask_isset(const gmask* m, int value);

// The message-id history of the group being fetched.
void pull_makehist(int gid); // rebuilt from the group's stored articles
void pull_hist_free();
int pull_addhist(gmask* m, const char* mid); // sets the id's bit; 1 when it was set before
// 1 when a stored article of the local group has exactly this message id
// (or the group does not exist), else 0.
int pull_havegotmid(int gid, const char* mid);
// 1 when the received article at path must not be posted: its message id is
// in the current group already, or the group is gone.
int pull_got_mid(const char* path);
// Links the group's recent articles into threads by their References.
void pull_thread_group(int hid, int gid);
