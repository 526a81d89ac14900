// Batch lookup of the host table: a forked child looks every host of
// data.dns up with the blocking resolver and writes the results back; the
// server follows the run through marker files of the work folder.
#pragma once

struct lookup_entry {
    char* host;
    char* address; // dotted text, or null
    int failed;
    lookup_entry* next;
};

int dns_set_files(); // the four work-folder names; 1
int dns_init();      // sets the names and clears every marker; 1
// data.dns as a list (lines in reverse order); null when unreadable or empty.
lookup_entry* dns_lookup_file_load();
int dns_lookup_file_save(const lookup_entry* list); // in list order; 0 when it can't be opened
// Address of the first entry whose host matches exactly; null when none or unknown.
const char* dns_lookup_find(const lookup_entry* list, const char* host);
void dns_lookup_free(lookup_entry* list);
// Prepends a host (with its address, or null) to the list; the new head.
lookup_entry* dns_lookup_add(lookup_entry* list, const char* host, const char* address);
int dns_lookup_spawn();  // marks the run and forks the child; 1 started, 0 failed
int dns_lookup_spawn2(); // the fork itself: 1 in the parent, 0 on failure
void dns_lookup();       // the child's work: resolve, write results, mark done
void dns_lookup_fn();    // dns_lookup
int dns_is_done();
int dns_is_doing();
int dns_is_abort();
void dns_set_done(int flag);  // creates the marker for a flag other than 0, removes it for 0
void dns_set_doing(int flag);
void dns_set_abort(int flag);
int dns_free(); // stops a running child at shutdown; 1 stopped or idle, 0 still running
// The resolver the child uses: fills the dotted IPv4 text and returns 1, or 0.
// Tests replace it; null restores the system's.
using dns_resolver_fn = int (*)(const char* host, char* out, int out_size);
void dns_set_resolver(dns_resolver_fn fn);
