// Commands that must reach another server even when it is down for a while:
// one queue per host, kept in memory and in work/host_tell_<hid>.dat. Only
// the head of a queue is ever in flight, so a host gets its commands one at
// a time in the order they were queued; any answer removes the head, no
// answer leaves it for the next retry (every 5 minutes); commands older than
// 30 days are dropped. Start-up, shutdown and the retry are declared in
// hosts.h (hosts_must_tell_init, _free, _retry).
#pragma once

#include "hosts.h"

#include <cstdint>

struct chan;

struct host_tell_entry {
    char* cmd;
    char* data;      // the command's form fields, any characters
    int64_t time;    // when it was queued
    int request_id;  // of the request in flight, 0 when none
    host_tell_entry* next;
};

struct host_tell_queue {
    int hid;
    int changed;     // differs from its file
    int send;        // to be looked at in the next send pass
    int count;
    host_tell_entry* head; // oldest first
    host_tell_entry* tail;
    host_tell_queue* next;
};

constexpr int hosts_must_tell_max_entries = 1000;
constexpr int64_t hosts_must_tell_max_age = 2592000; // 30 days

// The last request id used; the next send takes the one after it.
extern int host_must_tell_cur_id;

// Queues word with data for host hid and writes the host's queue file; with
// now set, runs a send pass at once. 1 once stored; 0 when nothing was queued:
// a host that does not exist, a full queue, or a file that could not be
// written (the command is taken back unsent).
int hosts_must_tell(int hid, const char* cmd, const char* data, int now);
void hosts_must_tell_process(); // the send pass, then a save
void hosts_must_tell_save();    // writes every changed queue
void hosts_must_tell_debug();   // all queues to the debug log
// The answer to a queue entry's request.
void host_must_tell_callback(int id, int ctx, int ok, int further, const char* text, chan* c);
// The queue of hid; with create set a new one is made for a host that exists.
host_tell_queue* host_must_tell_get_index(int hid, int create);
int64_t hosts_must_tell_expire_time(); // entries queued before this are dropped
// Paths of the queue file and of the copy an interrupted older save left (each in a buffer of its own).
const char* hosts_must_tell_file(int hid);
const char* hosts_must_tell_file_old(int hid);
