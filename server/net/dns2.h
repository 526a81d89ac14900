// Name lookups that never block the server: each lookup goes as one line
// "<id> <host>" to the helper program kestrumdns, started on pipes, and the
// requester is called back when the answer line "<id> <address>" arrives or
// after 10 seconds. Answers are cached: an address for 30 minutes, a failure
// for 1 minute. At most 40 lookups are pending at once.
//
// The run loop calls gethostbyname_poll every turn and the idle work once a
// second; the 10-second idle work sweeps the cache.
#pragma once

#include <string_view>

// Called once per accepted lookup: address is dotted IPv4 text, "" when the
// lookup failed, timed out or its helper ended. host is valid only during the call.
typedef void (*gethostbyname_cb)(int requester, const char* host, const char* address);

int gethostbyname_init();  // helper path from the data root, starts it, empties queue and buffer; 1
void gethostbyname_start(); // starts the helper on pipes; on failure logs it and no helper runs
// Cached address of exactly that host ("" a cached failure), or null when none.
const char* gethostbyname_non_blocking_cache_lookup(const char* host);
// Sends one lookup; 1 queued (cb will be called once), 0 refused (no helper,
// 40 pending, "exit"/"quit", a blank, CR, LF or NUL in the name, or over 200 characters).
int gethostbyname_non_blocking(int requester, std::string_view host, gethostbyname_cb cb);
// Reads waiting answers and delivers them, answers lookups past their deadline,
// and fails the lookups of a helper that ended and starts a new one (at most one start per 10 s).
void gethostbyname_poll(int from); // from is only logged
void gethostbyname_cache_free_expired(); // drops entries whose expiry is not after now
void gethostbyname_cache_free_all();     // empties the cache (after a settings load, at shutdown)
void gethostbyname_kill_process();       // stops the helper; lookups are refused until the next init
void gethostbyname_free();               // frees pending lookups without calling back, stops the helper

// State and steps of the poll, for the status pages and tests.
int gethostbyname_pending();    // lookups still queued, timed-out ones included
int gethostbyname_helper_pid(); // the helper's process id, 0 when none runs
// Answer bytes as read from the helper: cut into lines, each line delivered.
void gethostbyname_receive(const char* bytes, int n);
// For tests and fuzzing: while a sink is set no helper is started, each
// request line goes to the sink (non-zero: taken) and answers come only
// through gethostbyname_receive. Null brings the helper back at the next init.
typedef int (*gethostbyname_sink_fn)(const char* line);
void gethostbyname_set_sink(gethostbyname_sink_fn sink);
// Stores a result (address "" for a failure), replacing held slots in turn once 100 are held.
void gethostbyname_cache_result(const char* host, const char* address);
