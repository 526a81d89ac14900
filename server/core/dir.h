// System tools: the single-instance process lock, folder and marker-file
// creation, millisecond time stamps, local time-zone offsets, case-blind
// compares, word splitting with quoted phrases, linked-list sorting and a few
// line and number helpers. Results in static buffers stay valid until the
// same function runs again.
#pragma once

#include <cstdint>
#include <sys/types.h>

// 1 when this process holds the exclusive lock on path (created 0700 with its
// folders), 0 when another process has it or the file cannot be opened.
int lib_get_process_lock(const char* path);
// Why the last refused lib_get_process_lock could not open or lock the file
// (an errno value, as for a folder that cannot be written), or 0 when
// another process holds the lock.
int lib_process_lock_fault();
// Releases a held lock and closes its descriptor; the file stays.
void lib_free_process_lock();
// The process holding the process lock on path: its id, -1 when it is held
// from outside this process's view (no id given), 0 when nobody holds it or
// there is no such file. Not for a file this process locks itself: closing
// the descriptor it opens would drop that lock.
pid_t lib_process_lock_holder(const char* path);

// Creates every folder along path (0770); the part after the last separator
// is not created, so a file path makes the folders that hold it. Each folder
// made is synced into the one holding it. Returns 1.
int lib_mkdir(const char* path);
// Creates that one folder (0770), synced into its parent when made; returns 1 whatever happened.
int lib_mkdir_real(const char* path);
// Creates that one folder (0770): 0 when made, else the error (EEXIST: it is there).
int lib_mkdir_one(const char* path);
// Creates or truncates a marker file holding "x"; 1, or 0 when it cannot be opened.
int file_create(const char* path);
// 1 when stat succeeds on path (file, folder or anything else).
int lib_exists(const char* path);

// Local time stamps: "09:05:03.007"; "Mar 07 09:05:03.007"; "Mar 07 2005 09:05:03.007".
const char* lib_time_with_millis();
const char* lib_datetime_with_millis();
const char* lib_dateyeartime_with_millis();
// Form 0 to 2 as above; form 3 "Mon Mar 07 09:05:03 2005\n".
const char* lib_time_with_millis2(int form);
// Form 0 to 2, with the stamp's length.
const char* lib_stamp_with_millis(int form, size_t* len);

// The last width decimal digits of value, with leading zeros.
const char* zero_pad(int64_t value, int width);

// Without TZ in its environment the C library looks at the zone file again
// for every local time it works out (a stat of it each time): read once at
// the start instead, as the same zone. A program calls it before any time work.
void lib_zone_read_once();
// Minutes to add to UTC for local time at t: method 0 the offset in force
// (daylight saving included), method 1 through mktime of both breakdowns.
int lib_cur_timezone_offset_mins_at(int64_t t, int method);
// Local midnight of the day (month 1-12), daylight flag 0; 0 for year 0.
int64_t lib_make_time(int year, int month, int day);
// The same with the time of day.
int64_t lib_make_time2(int year, int month, int day, int hour, int minute, int second);

// Whole-process sleeps.
void lib_usleep(int64_t micros);
void lib_msleep(int64_t millis);

// ASCII case folding (the C library lacks these names).
char* strlwr(char* text);                           // lower-cases in place, returns text
int stricmp(const char* a, const char* b);          // -1, 0 or 1; a prefix sorts first
int strnicmp(const char* a, const char* b, int n);  // the same over at most n bytes

// Splits text into words at blanks, tabs and line ends; '"' or '\'' quote
// phrases. The words point into a static copy. Returns the number stored.
int lib_word_split_with_phrases(const char* text, char** words, int max, int keep_empty);

// Sorts a singly linked list through an array and qsort; next_of gives the
// place of a node's next link, compare receives pointers to array elements.
// Returns the new head (the list unsorted when memory runs out).
void* linked_list_sort(void* head, void** (*next_of)(void* node),
                       int (*compare)(const void* a, const void* b));

// Cuts the text at its first CR or LF.
char* lib_chop_eol(char* text);
// The text after a leading '>' and one blank (a quoted mail line).
const char* lib_quote_skip(const char* text);
// atoi of the first n characters (n limited to 0..47).
int lib_atoi_trunc(const char* text, int n);
