// Tracked memory: every heap block of the server comes from here with the
// caller's source file and line, between "guarding" guard bytes. Call sites
// use the macros; the _at functions take the place by hand.
#pragma once

#include <cstddef>
#include <cstdint>

void* d_malloc_at(int64_t size, const char* file, int line, int zero);
char* d_strdup_at(const char* text, const char* file, int line);
void* d_realloc_at(void* p, int64_t size, const char* file, int line);
void d_free_at(void* p, const char* file, int line);

#define d_malloc(n) d_malloc_at((n), __FILE__, __LINE__, 1)
#define d_malloc_nozero(n) d_malloc_at((n), __FILE__, __LINE__, 0)
#define d_strdup(s) d_strdup_at((s), __FILE__, __LINE__)
#define d_realloc(p, n) d_realloc_at((p), (n), __FILE__, __LINE__)
#define d_free(p) d_free_at((p), __FILE__, __LINE__)

// Untracked twins for memory that must not be counted or listed.
void* real_malloc(size_t n); // cleared
char* real_strdup(const char* text);
void real_free(void* p);

// The one shared empty string handed out for every copy of "".
const char* dmalloc_empty_str();

void dmalloc_use_list(int on);
void dmalloc_log_calls(int on);
void dmalloc_set_max_allow_allocated(int64_t bytes);
int d_malloc_list_using();
int64_t dmalloc_tot_allocated();  // -1 when the listing is off
int64_t dmalloc_peak_allocated(); // -1 when the listing is off
int dmalloc_num_blocks();
void dmalloc_peak_clear();
void dmalloc_guard_check();
void d_check(); // end-of-run report

// Memory-failure path: marker, error line, crash.log, then the process ends.
[[noreturn]] void dmalloc_crash();
// Call counters: 0 malloc, 1 strdup, 2 realloc, 3 free, 4 strdup("").
int dmalloc_num_calls(int which);
