// What the news server's modules share: the connection table and the
// per-command state. Not for use outside server/mail/nntp*.cpp.
#pragma once

#include "group.h"

#include <cstdint>
#include <string>

struct chan;
struct uinfo;
struct MFILE;

enum { NNTP_FREE = 0, NNTP_COMMAND = 1, NNTP_DATA = 2 };
constexpr int NNTP_MAX_CLIENTS = 5000;
constexpr int NNTP_NAME_MAX = 199;
constexpr int NNTP_TEXT_BF = 70000; // article text read from the store (69,999 bytes)

struct nntp_client {
    chan* c;
    MFILE* post;
    char user_name[NNTP_NAME_MAX + 1];
    int state;
    int cur;
    int in_headers;
    int has_mid;
    int cancel;
    char cancel_target[NNTP_NAME_MAX + 1];
    gdat g; // the selected group; gid 0 when none
    uinfo* u;
    int uhid, uid; // -1 when anonymous
    int64_t bytes;
    int too_large;
    int checking; // a password check is out: later lines wait for its answer
    int parked;   // a post waits for its sync: later lines wait for its answer
};

// Gives an accepted channel a free record and its callbacks; null when none
// is free. The caller links the channel and sends the greeting.
nntp_client* nntp_open(chan* c);
// One received command or posted line (CR LF cut); 0 when no later line may
// be read now (the connection ends or a password check is out).
int nntp_read_line(chan* c, char* line);
// The record of a channel; null when the channel holds none.
nntp_client* nntp_client_of(chan* c);
int nntp_slot_of(const nntp_client* n);
// The post's answer was told after its sync: the lines behind it run now.
void nntp_resume(nntp_client* n);

// News number offsets of the command that runs.
void nntp_set_gdat_fake(const gdat* g);
void nntp_set_group_fake(int gid);
int nntp_real_to_fake(int n);
int nntp_fake_to_real(int n);
void nntp_command_begin(nntp_client* n, const char* cmd);
void nntp_command_end();

void nntp_flush(nntp_client* n);
int nntp_max(const gdat* g); // highest number readers see
std::string nntp_title(const gdat* g); // the news name: the title up to its first blank or TAB

// Commands (group, listing and navigation).
void nntp_group(nntp_client* n, const char* name);
void nntp_listgroup(nntp_client* n, const char* name);
void nntp_list(nntp_client* n, const char* what, const char* pattern);
void nntp_newgroups(nntp_client* n, const char* date, const char* time, const char* zone);
void nntp_newnews(nntp_client* n);
void nntp_stat(nntp_client* n, const char* arg);
void nntp_next(nntp_client* n);
void nntp_last(nntp_client* n);
int nntp_find_art(nntp_client* n, const char* arg, int* hid, int* gid, int* num);
// The time NEWGROUPS asks from: yymmdd, hhmmss, "GMT" or not.
int64_t nntp_parse_time(const char* date, const char* time, const char* zone);

// Articles.
void nntp_article(nntp_client* n, const char* arg);
void nntp_head(nntp_client* n, const char* arg);
void nntp_body(nntp_client* n, const char* arg);
void nntp_add_init();
void nntp_add_free();
int nntp_added_lines(const nntp_client* n); // lines the header or footer text adds for this reader
int64_t nntp_include_mime_size(int is_private);
// The message ids of the thread's first article and of the parent, blank-separated; "" for neither.
std::string nntp_references(int gid, int root, int parent);

// Overview.
int nntp_find_range(nntp_client* n, const char* range, int* hid, int* gid, int* first, int* last);
void nntp_xover(nntp_client* n, const char* range);
void nntp_xhdr(nntp_client* n, const char* header, const char* range);

// Posting.
void nntp_post(nntp_client* n);
void nntp_data_line(nntp_client* n, const char* line);
void nntp_post_abort(nntp_client* n, int slot); // closes and removes an open post file
int nntp_postit(nntp_client* n, char* err);
