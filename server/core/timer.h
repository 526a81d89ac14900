// The server clock (seconds that never run backwards), millisecond and
// stopwatch timing, busy/sleep accounting around the network wait, the ring
// of recent usage samples with its totals, memory and socket figures, and a
// few small routines beside them (checksums, HTML option lists, Unix ids).
#pragma once

#include "safe.h"

#include <cstdint>

struct MFILE;

// Clock.
int64_t time_now();              // seconds, never smaller than a value returned before
int64_t time_now2(int warn);     // the same; warn 0 keeps a backward step quiet
// The last time_now value, 0 before the first: read in place by the log
// writers, which stamp every line with it.
extern int64_t time_now_seen;
int64_t time_now_system(); // the system seconds, or the test hook's
// time_now for a reader in a loop turn that wants "now" without a clock read
// of its own: the turn's reading while it holds, else the seconds of the
// latest fine reading (the wait's end or one after it), never smaller than
// time_now gave before. Before the loop's first wait, and under either test
// hook, time_now itself.
int64_t time_now_turn();
// The wall clock's seconds as the loop read them last, as read (they may
// step back); before the loop's first wait, the clock itself.
int64_t time_fine_secs_last();
// While on, time_now gives the reading taken when it was switched on: the
// callbacks of one loop turn share one clock read.
void time_turn_hold(int on);
// The wall clock as log lines are stamped with it: within a loop turn the
// turn's one reading, taken as its wait ended; outside one, the clock itself.
void time_turn_fine(int64_t* secs, int* nans);
// The last time_now value, or the system time before the first.
inline int64_t time_now_last() { return time_now_seen ? time_now_seen : time_now_system(); }
void nano_time(int64_t* secs, int* nans); // wall clock, microsecond resolution
int64_t lib_milli_time();        // milliseconds since the first call (differences only)
// lib_milli_time as last read (by it or around the network wait), without
// reading the clock: a start stamp where the loop read it just before.
int64_t lib_milli_last();
// "hh:mm:ss.mmm" of a local time into bf (100 bytes); returns bf.
char* lib_hour_mins_sec_millis(char* bf, int64_t secs, int nans);

// Test hooks: the system seconds and the fine wall clock come from these
// functions while set (null restores the system). Setting the seconds hook
// starts the never-backwards clock afresh.
void time_set_system_clock_hook(int64_t (*fn)());
void time_set_nano_clock_hook(void (*fn)(int64_t* secs, int* nans));

// Stopwatch: a start time after lib_timer_start, a duration after lib_timer_end.
struct stopwatch {
    int64_t secs;
    int nans;
};
void lib_timer_start(stopwatch* w);
int64_t lib_timer_end(stopwatch* w);                        // microseconds since start; w becomes the duration
int64_t lib_timer_add(stopwatch* total, const stopwatch* w); // total += duration; total in microseconds
void lib_timer_clear(stopwatch* w);
int64_t lib_timer_tmsg(const stopwatch* w, const char* label); // logs "<label> took <ms> milli-seconds"
// Adds (add_secs, add_nans) to (*secs, *nans), keeping 0 <= nans < 1e9.
void lib_active_add(int64_t* secs, int* nans, int64_t add_secs, int add_nans);

// Busy and sleep accounting around the network wait.
void lib_active_start(); // zeroes the totals, marks now
void lib_sleep_start();  // busy time since the mark; called just before the wait
void lib_sleep_end();    // sleep time since the mark; called right after it

// Statistics.
double lib_clock_usage(); // CPU use since the previous call, percent
void recent_usage_add(double busy_share, double cpu, double secs);
// Prints the newest lines samples and, at their multiples, three span totals.
void recent_usage_log(printf_fn pr, int lines, int span1, int span2, int span3, int times);
void recent_usage_reset(); // empties the ring
void lib_active_log(printf_fn pr); // closes the statistics period
void lib_memory_log(printf_fn pr);
int lib_handle_count(); // sockets the process can open at once (at most 1000), logged

// Other routines.
int32_t lib_checksum2(const void* data, int64_t length);
int32_t lib_checksum(const char* path); // of a whole file; 0 when unreadable
// Of length bytes of an open file from offset from on, read in pieces; 0 with
// *ok cleared when they cannot all be read.
int32_t lib_checksum_part(MFILE* h, int64_t from, int64_t length, int* ok);
// HTML option list (or comma list) of items ended by null or ""; shared buffer.
const char* lib_make_options_list(const char* const* items, int selected, int comma, int value_is_pos);
// Option list with current selected, else fallback, else the first; values are the texts.
const char* lib_make_options_list2(const char* const* items, const char* current, const char* fallback);
int lib_unix_uid(const char* name); // -1 when there is no such account
const char* lib_program_name();     // product name shown to users
