/*
 * Wraps malloc, strdup, realloc and free so that a block carries guard text on both sides and,
 * while the listing is on, has a table entry with its size and call site. A hash index leads from
 * an address to its entry, with a linear scan behind it when the index misses. Table and index are
 * changed on the main thread only and have no lock; other threads get guarded blocks that the
 * table does not know. A listed block is looked up, checked, wiped and dropped from the table
 * before it is freed. Broken guards and unknown addresses end the process through fatal_abort, an
 * exceeded cap or a failed malloc through dmalloc_crash.
 */
#include "dmalloc.h"

#include "common.h"
#include "emsg.h"
#include "lib.h"
#include "mivra.h"
#include "svclib.h"

#include <cinttypes>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int GUARD = 8;
// The array holds nine bytes with its terminator, but only GUARD of them are copied and compared.
constexpr char GUARD_TEXT[GUARD + 1] = "guarding";
constexpr int64_t WARN_SIZE = 52428800;    // 50 MB
constexpr int64_t REFUSE_SIZE = 104857600; // 100 MB
constexpr int LIST_SIZE = 30000;
// Twice LIST_SIZE, so the index is at most half full and a probe run soon meets an empty slot.
constexpr int INDEX_SIZE = 60000;
// More than INDEX_SIZE, so a search that gives up has visited every slot.
constexpr int MAX_PROBES = 60005;

struct list_entry {
    char* p; // user address; null = free entry
    // Kept as a pointer, not copied: the name must outlive the block, as the __FILE__ literals of
    // the macros do.
    const char* file;
    int line;
    // Bytes the caller asked for, without the guards; for a strdup it includes the terminator.
    int64_t size;
};

// Module state. The listing lives in static storage so it never needs the heap.
struct dm_state {
    int use_list = 1;
    int log_calls = 0;
    // Zero or less means no cap.
    int64_t max_allow_allocated = 0;
    int num_allocated = 0;
    int64_t mem_allocated = 0;
    int max_allocated = 0;
    // Highest total of the whole run; peak_allocated follows the same total but can be reset by
    // dmalloc_peak_clear.
    int64_t max_mem_allocated = 0;
    int64_t peak_allocated = 0;
    int num_malloc_calls = 0, num_strdup_calls = 0, num_realloc_calls = 0, num_free_calls = 0;
    int num_empty_strdup_calls = 0;
    char* empty_str = nullptr;
    // One past the highest entry ever used. It never shrinks, so scans up to it cover all listed
    // blocks.
    int nlist = 0;
    int dupto = 0;
    bool index_ready = false;
};
dm_state st;
list_entry list[LIST_SIZE];
// Holds entry numbers, -1 for an empty slot. Static storage starts as zeros, and 0 is a valid
// entry number, so index_init must run before any use.
int hindex[INDEX_SIZE];

void index_init() {
    if (st.index_ready) return;
    for (int& s : hindex) s = -1;
    st.index_ready = true;
}

// Only bits 4 to 23 count, so addresses 16 MB apart share a slot. An address ending in 0x001238
// gives 0x1230, which is slot 4656.
int home_slot(const void* p) {
    return static_cast<int>((reinterpret_cast<uintptr_t>(p) & 0xfffff0u) % INDEX_SIZE);
}

// Log lines may still wait in memory, and abort would lose them, hence the flush first.
void fatal_abort() {
    imsg_flush();
    abort();
}

// Entry number of the block, or 0 when the index does not know it (the
// caller's scan covers the rest).
int index_lookup(const void* p) {
    index_init();
    int s = home_slot(p);
    for (int probes = 0; probes < MAX_PROBES; probes++) {
        int e = hindex[s];
        // Removal leaves plain holes, so an empty slot does not prove that the block is unlisted.
        // The 0 returned here is also a real entry number; find_entry tells the two apart by
        // comparing the address.
        if (e < 0) return 0;
        if (list[e].p == p) return e;
        s = (s + 1) % INDEX_SIZE;
    }
    emsg("failed to find hash index for pointer %p\n", p);
    return 0;
}

void index_insert(const void* p, int entry) {
    index_init();
    int s = home_slot(p);
    for (int probes = 0; probes < MAX_PROBES; probes++) {
        if (hindex[s] < 0) {
            hindex[s] = entry;
            return;
        }
        s = (s + 1) % INDEX_SIZE;
    }
    emsg("failed to find empty hash table spot for pointer %p(%d)\n", p, entry);
    fatal_abort();
}

// Matches through list[e].p, so the entry must still hold its address when this runs.
void index_remove(const void* p) {
    index_init();
    int s = home_slot(p);
    for (int probes = 0; probes < MAX_PROBES; probes++) {
        int e = hindex[s];
        // Walks on over empty slots, unlike index_lookup: an earlier removal may have left a hole
        // between the home slot and this block's slot.
        if (e >= 0 && list[e].p == p) {
            hindex[s] = -1;
            return;
        }
        s = (s + 1) % INDEX_SIZE;
    }
    emsg("failed to find pointer %p in hash table\n", p);
    fatal_abort();
}

int find_free_entry() {
    // Starts at the entry handed out last, so a run of allocations does not rescan the full front
    // of the table. Entries freed before that point are reused after the second loop wraps round.
    for (int i = st.dupto; i < LIST_SIZE; i++)
        if (!list[i].p) return st.dupto = i;
    for (int i = 0; i < LIST_SIZE; i++)
        if (!list[i].p) return st.dupto = i;
    emsg("DMalloc failed - wanted to use too much memory when in malloc listing mode.\n");
    // A fatal end: the process must not look like a normal run.
    imsg_flush();
    _exit(1);
}

// Entry of a listed block, or -1.
int find_entry(const void* p) {
    // p must not be null, since free entries hold null and would match. After an index miss e is 0
    // and the scan below covers the whole used part of the table.
    int e = index_lookup(p);
    if (list[e].p == p) return e;
    for (int i = e; i < st.nlist; i++)
        if (list[i].p == p) return i;
    return -1;
}

void list_add(char* user, int64_t n, const char* file, int line) {
    int e = find_free_entry();
    list[e].p = user;
    list[e].file = file;
    list[e].line = line;
    list[e].size = n;
    index_insert(user, e);
    if (e + 1 > st.nlist) st.nlist = e + 1;
}

void list_drop(int e) {
    // Has to come before the entry is cleared, because the index finds its slot by the address in
    // the entry.
    index_remove(list[e].p);
    list[e].p = nullptr;
    list[e].file = nullptr;
    list[e].line = 0;
    list[e].size = 0;
}

void count_add(int64_t n) {
    st.num_allocated++;
    // The total includes the guards: a block of 100 bytes adds 116.
    st.mem_allocated += n + 2 * GUARD;
    if (st.num_allocated > st.max_allocated) st.max_allocated = st.num_allocated;
    if (st.mem_allocated > st.max_mem_allocated) st.max_mem_allocated = st.mem_allocated;
    if (st.mem_allocated > st.peak_allocated) st.peak_allocated = st.mem_allocated;
}

void count_drop(int64_t n) {
    st.num_allocated--;
    st.mem_allocated -= n + 2 * GUARD;
}

// Up to 50 bytes of a block as text, never reading past its end.
const char* peek(const char* p, int64_t avail, char* out) {
    int n = avail < 50 ? static_cast<int>(avail) : 50;
    int i = 0;
    for (; i < n && p[i]; i++) out[i] = p[i];
    out[i] = 0;
    return out;
}

// For n = 100 the guards fill bytes 0 to 7 and 108 to 115 of the block, and the caller's data lies
// in 8 to 107.
void put_guards(char* block, int64_t n) {
    memcpy(block, GUARD_TEXT, GUARD);
    memcpy(block + GUARD + n, GUARD_TEXT, GUARD);
}

// Shows a broken block; 1 when its guards are intact.
int guard_ok(const list_entry& e) {
    const char* block = e.p - GUARD;
    const char* tail = e.p + e.size;
    if (memcmp(block, GUARD_TEXT, GUARD) == 0 && memcmp(tail, GUARD_TEXT, GUARD) == 0) return 1;
    char bf[51];
    // The guards in the block have no terminator, so the %.8s limits keep the print inside them.
    emsg("Overwritten guard memory (%p) (%" PRId64 " bytes) %s:%d [%.8s] [%.8s] (%.50s)\n",
         static_cast<void*>(e.p), e.size, e.file, e.line, block, tail, peek(e.p, e.size, bf));
    return 0;
}

// Cap check; fails through the crash path.
void allow_allocation(const char* op, const char* file, int line, int64_t n) {
    // Without the listing the byte total no longer falls on a free, so the cap cannot be applied.
    if (st.max_allow_allocated <= 0 || !st.use_list) return;
    // With a cap of 1000 and 900 bytes in use, a request for 84 just passes (900 + 84 + 16) and
    // one for 85 ends the process.
    if (st.mem_allocated + n + 2 * GUARD <= st.max_allow_allocated) return;
    emsg("In %s:%d, intentionally failing %s(%s bytes).\n", file, line, op, lib_comma(n));
    emsg("This is because using %s bytes of memory over %d blocks\n", lib_comma(st.mem_allocated),
         st.num_allocated);
    emsg("Maximum allowed according to max_memory_allocation setting is %s bytes\n",
         lib_comma(st.max_allow_allocated));
    dmalloc_crash();
}

// This byte has no guards and no entry, so the free and realloc functions recognise it by its
// address. All holders share it, so nobody may write to it.
char* shared_empty() {
    if (!st.empty_str) {
        st.empty_str = static_cast<char*>(calloc(1, 1));
        if (!st.empty_str) dmalloc_crash();
    }
    return st.empty_str;
}

} // namespace

void dmalloc_crash() {
    mivra_did_malloc_fail();
    // Logged before crash_log_open, which closes the trace ring to new lines; this way the line
    // still appears in the trace copied to crash.log.
    emsg("Intentionally crashing now since we would probably crash soon anyway.\n");
    crash_log_open();
    crash_log_generate();
    crash_log_close();
    imsg_flush();
    lib_fatal(SIGABRT);
}

// Returns null only for a negative size or one above REFUSE_SIZE; running out of memory does not
// return. Size 0 gives a valid pointer to a block of guards alone.
void* d_malloc_at(int64_t size, const char* file, int line, int zero) {
    if (size < 0) {
        emsg("In %s:%d, called malloc(%" PRId64 ") !!!\n", file, line, size);
        return nullptr;
    }
    if (size > WARN_SIZE) {
        wmsg("In %s:%d, called malloc(%" PRId64 ")\n", file, line, size);
        if (size > REFUSE_SIZE) {
            emsg("In %s:%d, rejecting malloc(%" PRId64 ")!!!\n", file, line, size);
            return nullptr;
        }
    }
    allow_allocation("malloc", file, line, size);
    // calloc knows which memory is fresh from the system and already zero:
    // a large record stays unwritten (and not resident) where it is not used.
    size_t total = static_cast<size_t>(size) + 2 * GUARD;
    char* block = static_cast<char*>(zero ? calloc(1, total) : malloc(total));
    if (!block) {
        emsg("In %s:%d, malloc(%" PRId64 ") failed\n", file, line, size);
        emsg("This is probably because your server does not have any free memory left!\n");
        emsg("Currently this program is using %d memory blocks\n", st.num_allocated);
        if (st.use_list)
            emsg("Currently this program has %" PRId64 " bytes of memory allocated\n",
                 st.mem_allocated);
        dmalloc_crash();
    }
    char* user = block + GUARD;
    if (st.log_calls)
        tmsg("In %s:%d malloc(%" PRId64 ")=%p\n", file, line, size, static_cast<void*>(user));
    put_guards(block, size);
    // Blocks made on other threads stay uncounted and unlisted. While the listing is on, the main
    // thread must not free or resize them, as it would find no entry and abort.
    if (lib_is_main_thread()) {
        count_add(size);
        st.num_malloc_calls++;
        if (st.use_list) list_add(user, size, file, line);
    }
    return user;
}

char* d_strdup_at(const char* text, const char* file, int line) {
    if (!text) return nullptr;
    if (!text[0]) {
        st.num_empty_strdup_calls++;
        return shared_empty();
    }
    // Counts the terminator: "abc" gives n = 4 and a block of 20 bytes.
    int64_t n = static_cast<int64_t>(strlen(text)) + 1;
    allow_allocation("strdup", file, line, n);
    char* block = static_cast<char*>(calloc(1, static_cast<size_t>(n) + 2 * GUARD));
    if (!block) {
        emsg("In %s:%d, strdup() failed - could not allocate %" PRId64 " bytes\n", file, line, n);
        dmalloc_crash();
    }
    put_guards(block, n);
    char* user = block + GUARD;
    memcpy(user, text, static_cast<size_t>(n));
    if (lib_is_main_thread()) {
        count_add(n);
        st.num_strdup_calls++;
        if (st.use_list) list_add(user, n, file, line);
        if (st.log_calls)
            tmsg("In %s:%d, strdup(%" PRId64 " bytes)=%p\n", file, line, n,
                 static_cast<void*>(user));
    }
    return user;
}

void* d_realloc_at(void* p, int64_t size, const char* file, int line) {
    // Unlike the C function, a null pointer is an error here and not a request for a new block.
    if (!p) {
        emsg("In %s:%d, realloc(NULL) called\n", file, line);
        dmalloc_crash();
    }
    // The shared empty string is no guarded block: resizing it means a new one.
    if (p == st.empty_str) return d_malloc_at(size, file, line, 1);
    char* user = static_cast<char*>(p);
    if (!lib_is_main_thread()) {
        if (size < 0) return nullptr;
        char* block =
            static_cast<char*>(realloc(user - GUARD, static_cast<size_t>(size) + 2 * GUARD));
        if (!block) return nullptr;
        put_guards(block, size);
        return block + GUARD;
    }
    if (size < 0) {
        // A negative size would put the trailing guard inside the old data.
        emsg("In %s:%d, called realloc(%p,%" PRId64 ") !!!\n", file, line, p, size);
        return nullptr;
    }
    // Stays -1 when the listing is off and the old size is unknown.
    int64_t old_size = -1;
    const char* old_file = nullptr;
    int old_line = 0;
    if (st.use_list) {
        int e = find_entry(user);
        if (e < 0) {
            emsg("In %s:%d, realloc(%p,%" PRId64 ") on invalid pointer\n", file, line, p, size);
            // Every block is listed while the listing is on, so the address
            // is not ours: resizing it would corrupt the heap.
            fatal_abort();
        }
        // Copied out before list_drop clears the entry, so that the entry can be rebuilt if
        // realloc fails.
        old_size = list[e].size;
        old_file = list[e].file;
        old_line = list[e].line;
        list_drop(e);
        // Taken off before the cap check, so that only the new size counts against the cap and not
        // both.
        count_drop(old_size);
    } else {
        st.num_allocated--;
    }
    allow_allocation("realloc", file, line, size);
    char* block = static_cast<char*>(realloc(user - GUARD, static_cast<size_t>(size) + 2 * GUARD));
    if (!block) {
        emsg("In %s:%d, realloc(%p,%" PRId64 ") failed\n", file, line, p, size);
        // The old block is still the caller's: keep it counted and listed.
        if (st.use_list) {
            count_add(old_size);
            list_add(user, old_size, old_file, old_line);
        } else {
            st.num_allocated++;
        }
        return nullptr;
    }
    // The old trailing guard is not removed and the grown part is not cleared. Growing from 10 to
    // 20 bytes leaves "guarding" in bytes 10 to 17, so the caller must fill the new part itself.
    put_guards(block, size);
    char* nuser = block + GUARD;
    if (st.log_calls) {
        if (old_size >= 0)
            tmsg("In %s:%d, realloc(%p (was %" PRId64 " bytes),%" PRId64 ")=%p\n", file, line, p,
                 old_size, size, static_cast<void*>(nuser));
        else
            tmsg("In %s:%d, realloc(%p,%" PRId64 ")=%p\n", file, line, p, size,
                 static_cast<void*>(nuser));
    }
    count_add(size);
    if (st.use_list) list_add(nuser, size, file, line);
    st.num_realloc_calls++;
    return nuser;
}

void d_free_at(void* p, const char* file, int line) {
    if (!p) {
        dmsg("In %s:%d free(NULL)\n", file, line);
        return;
    }
    if (p == st.empty_str) return;
    char* user = static_cast<char*>(p);
    // No entry is looked up here, so there is no guard check, wipe or count.
    if (!lib_is_main_thread()) {
        free(user - GUARD);
        return;
    }
    st.num_free_calls++;
    // Without an entry the size is unknown: the trailing guard cannot be found and the byte total
    // cannot be lowered.
    if (!st.use_list) {
        st.num_allocated--;
        if (st.log_calls) tmsg("In %s:%d free(%p)\n", file, line, p);
        free(user - GUARD);
        return;
    }
    int e = find_entry(user);
    if (e < 0) {
        emsg("Invalid free for pointer %p %s:%d\n", p, file, line);
        // The address is not ours; show only a short, bounded peek at it.
        emsg("contents %.20s\n", user);
        fatal_abort();
    }
    list_entry& le = list[e];
    count_drop(le.size);
    if (st.log_calls) tmsg("In %s:%d free(%p (%" PRId64 "))\n", file, line, p, le.size);
    if (!guard_ok(le)) fatal_abort();
    // Needs le.size, which list_drop sets to 0, so the wipe comes first; it comes after the guard
    // check so that a report can still show the contents.
    memset(user, 0, static_cast<size_t>(le.size));
    list_drop(e);
    free(user - GUARD);
}

// A size of 0 becomes 1, so null always means failure. The block has no guards and must go to
// real_free: d_free would step back GUARD bytes from it.
void* real_malloc(size_t n) { return calloc(1, n ? n : 1); }

char* real_strdup(const char* text) {
    if (!text) return nullptr;
    if (!text[0]) return shared_empty();
    return strdup(text);
}

void real_free(void* p) {
    if (!p || p == st.empty_str) return;
    free(p);
}

const char* dmalloc_empty_str() { return shared_empty(); }

// The listing starts on and can only be switched off. Blocks made while it is off have no entry,
// so after switching it on again their free would look invalid.
void dmalloc_use_list(int on) {
    if (on) {
        if (!st.use_list)
            emsg("Can't enable malloc_listing after disabling it - must restart server\n");
        return;
    }
    if (!st.use_list) return;
    dmsg("Disabling malloc_listing after:\n");
    dmsg("number of calls to malloc:%d strdup:%d realloc:%d free:%d\n", st.num_malloc_calls,
         st.num_strdup_calls, st.num_realloc_calls, st.num_free_calls);
    st.use_list = 0;
}

void dmalloc_log_calls(int on) { st.log_calls = on ? 1 : 0; }

void dmalloc_set_max_allow_allocated(int64_t bytes) { st.max_allow_allocated = bytes; }

int d_malloc_list_using() { return st.use_list; }

int64_t dmalloc_tot_allocated() { return st.use_list ? st.mem_allocated : -1; }

int64_t dmalloc_peak_allocated() { return st.use_list ? st.peak_allocated : -1; }

int dmalloc_num_blocks() { return st.num_allocated; }

// Restarts from the current use rather than 0, so the peak is never below what is allocated now.
void dmalloc_peak_clear() { st.peak_allocated = st.mem_allocated; }

void dmalloc_guard_check() {
    if (!st.use_list) return;
    dmsg("dmalloc_guard_checking()\n");
    int bad = 0;
    for (int i = 0; i < st.nlist; i++)
        if (list[i].p && !guard_ok(list[i])) bad++;
    // Aborts after the whole pass, so that all broken blocks are reported and not just the first.
    if (bad) fatal_abort();
    dmsg("done dmalloc_guard_checking()\n");
}

void d_check() {
    imsg("Maximum number of allocated blocks %d\n", st.max_allocated);
    if (st.use_list)
        pmsg("Maximum memory allocated was %d KB over %d blocks\n",
             static_cast<int>(st.max_mem_allocated / 1024), st.max_allocated);
    pmsg("Number of calls to malloc:%d strdup:%d realloc:%d free:%d strdup(\"\"):%d\n",
         st.num_malloc_calls, st.num_strdup_calls, st.num_realloc_calls, st.num_free_calls,
         st.num_empty_strdup_calls);
    if (st.use_list) {
        for (int i = 0; i < st.nlist; i++) {
            const list_entry& e = list[i];
            if (!e.p) continue;
            char bf[51];
            // The peek starts at the front guard, so an unfreed copy of "abc" shows as
            // "guardingabc".
            emsg("Unfreed memory (%p) (%" PRId64 " bytes) %s:%d (%.50s)\n", static_cast<void*>(e.p),
                 e.size, e.file, e.line, peek(e.p - GUARD, e.size + 2 * GUARD, bf));
        }
    }
    if (st.num_allocated > 0) {
        emsg("%d unfreed memory blocks\n", st.num_allocated);
        // This total includes 16 guard bytes per block, so it is higher than the sum of the sizes
        // listed above.
        if (st.use_list)
            emsg("Total unfreed memory totals %" PRId64 " bytes\n", st.mem_allocated);
        else
            emsg("Enable malloc_listing to see more details in future\n");
    } else {
        pmsg("All memory correctly freed\n");
    }
    if (st.use_list && st.mem_allocated > 0)
        emsg("%" PRId64 " bytes of unfreed memory remains over %d blocks\n", st.mem_allocated,
             st.num_allocated);
}

// Frees of null or of the shared empty string are not counted, and resizing that string counts as
// a malloc.
int dmalloc_num_calls(int which) {
    switch (which) {
    case 0: return st.num_malloc_calls;
    case 1: return st.num_strdup_calls;
    case 2: return st.num_realloc_calls;
    case 3: return st.num_free_calls;
    case 4: return st.num_empty_strdup_calls;
    default: return 0;
    }
}
