// Pools: memory taken from large chunks by moving an offset, never given
// back block by block, freed all at once. The zone is the one global pool
// for the strings and small records of the in-memory user records.
#pragma once

#include <cstdint>

struct qchunk {
    char* data;
    qchunk* next;
    int size;  // bytes of data
    int dirty; // bytes from the start that may no longer be zero (a chunk left behind)
};

struct qmalloc_pool {
    qchunk* first_chunk;   // null while the pool holds none
    qchunk* current_chunk; // allocations come from here (the last chunk)
    int released;          // bytes declared released; counted, never reused
    int left;              // bytes left in the current chunk (padding may drive it below 0)
    int used;              // offset of the next free byte in the current chunk
    int chunk_size;        // grows when a single request is larger
    int total_size;        // sum of the chunk sizes taken
    int reuse_as_left;     // chunks a rewind kept are handed out again not zeroed
};

qmalloc_pool* qmalloc_new(int chunk_size);                 // a new empty pool
void* qmalloc2(qmalloc_pool* q, int n, int align);         // n bytes aligned to align, zero-filled (see qmalloc_rewind)
void* qmalloc(qmalloc_pool* q, int n);                     // alignment 1
void* qmalloc_aligned(qmalloc_pool* q, int n);             // alignment 4
void* qmalloc_aligned2(qmalloc_pool* q, int n);            // alignment 8
char* qstrdup(qmalloc_pool* q, const char* text);          // null: null; "": the shared empty string
char* qnstrdup(qmalloc_pool* q, const char* text, int max); // at most max characters, terminated
void qfree(qmalloc_pool* q, int n);                        // counts n as released
void qfreestr(qmalloc_pool* q, const char* text);          // counts the text and its end as released
int qtotal_leeked(qmalloc_pool* q);                        // released bytes; 0 for a null pool
void qfree_old_data(qmalloc_pool* q);                      // frees every chunk but the newest
// Forgets every allocation: the chunks are handed out again from the first
// (up to keep bytes of them kept, at least one), each zeroed only as far as
// it was used and only when it is reached. Without zero they are handed out
// as they were left, for a pool whose every allocation is written whole.
void qmalloc_rewind(qmalloc_pool* q, int keep, bool zero = true);
void qfreedata(qmalloc_pool* q);                           // frees every chunk, keeps chunk_size
void qfreeall(qmalloc_pool* q);                            // frees the chunks and the pool

// The shared empty string of every pool; never write to it.
const char* qmalloc_empty_str();

// The zone, made on first use with 100000-byte chunks.
void zmalloc_init();
void* zmalloc2(int n, int align);
void* zmalloc(int n);
void* zmalloc_aligned(int n);
void* zmalloc_aligned2(int n);
char* zstrdup(const char* text);
void zfree(int n);
void zfreestr(const char* text);
int ztotal_leeked();
void zfreeall(); // the next zone call makes a new zone
qmalloc_pool* zmalloc_zone(); // the zone, null when not made

// Start-up self test of aligned stores in the zone.
void zmalloc_test();
