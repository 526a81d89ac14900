/*
 * Keeps doubly linked lists of caller data and builds chained hash tables out of them. The hash
 * functions check the bucket number, pick that slot's list and hand over to the list function of
 * the same purpose. The link helpers change only pointers, so the public functions keep count in
 * step themselves. Both structures are used straight from d_malloc with fields left unset, so the
 * code needs that memory to arrive zeroed.
 */
#include "hash_table.h"

#include "common.h"
#include "dmalloc.h"
#include "emsg.h"

namespace {

// Closes the gap around e, moving head or tail when e stood at that end. The count is left alone,
// because a move to the front uses this too.
void unlink_entry(linked_list* l, linked_list_entry* e) {
    if (e->prev) e->prev->next = e->next;
    else l->head = e->next;
    if (e->next) e->next->prev = e->prev;
    else l->tail = e->prev;
    e->prev = e->next = nullptr;
}

void link_at_head(linked_list* l, linked_list_entry* e) {
    e->prev = nullptr;
    e->next = l->head;
    if (l->head) l->head->prev = e;
    l->head = e;
    // Only an empty list has no tail, and its first entry is both ends at once.
    if (!l->tail) l->tail = e;
}

linked_list_entry* new_entry(void* data) {
    auto* e = static_cast<linked_list_entry*>(d_malloc(sizeof(linked_list_entry)));
    if (e) e->data = data;
    return e;
}

// A caller's bucket number outside the table would write past the array.
bool bucket_ok(const hash_table* t, int i) {
    if (!t) return false;
    if (i >= 0 && i < t->n) return true;
    emsg("hash table bucket %d outside 0..%d\n", i, t->n - 1);
    return false;
}

// Gives null both for a bad number and for a slot still without a list; the list functions take
// null as nothing to do.
linked_list* bucket(hash_table* t, int i) { return bucket_ok(t, i) ? t->buckets[i] : nullptr; }

} // namespace

linked_list* linked_list_new() { return static_cast<linked_list*>(d_malloc(sizeof(linked_list))); }

void linked_list_add_entry(linked_list* l, void* data) {
    if (!l) return;
    linked_list_entry* e = new_entry(data);
    if (!e) return;
    link_at_head(l, e);
    l->count++;
}

void linked_list_add_entry_to_end(linked_list* l, void* data) {
    if (!l) return;
    linked_list_entry* e = new_entry(data);
    if (!e) return;
    e->next = nullptr;
    e->prev = l->tail;
    if (l->tail) l->tail->next = e;
    l->tail = e;
    if (!l->head) l->head = e;
    l->count++;
}

// The entry must belong to l: otherwise the ends and the count of the wrong list would change.
void linked_list_delete_entry(linked_list* l, linked_list_entry* e) {
    if (!l || !e) return;
    unlink_entry(l, e);
    d_free(e);
    l->count--;
}

void* linked_list_find(linked_list* l, void* key, list_match_fn match, int move) {
    if (!l || !match) return nullptr;
    for (linked_list_entry* e = l->head; e; e = e->next) {
        if (!match(e->data, key)) continue;
        // Relinking rewrites e->next, so the loop could not go on from here; the function returns
        // at once. A hit already at the head needs no move, and count stays the same.
        if (move && e != l->head) {
            unlink_entry(l, e);
            link_at_head(l, e);
        }
        return e->data;
    }
    return nullptr;
}

void* linked_list_find_example(linked_list* l, void* key, list_match_fn match) {
    return linked_list_find(l, key, match, 0);
}

// Cuts the chain first and frees afterwards, so free_fn runs while the list is already short and
// consistent. With five entries and n 2, last stops at the second and rest begins at the third.
void linked_list_trim_to_length(linked_list* l, int n, list_free_fn free_fn) {
    if (!l || l->count <= n) return;
    if (n < 0) n = 0;
    linked_list_entry* rest;
    if (n == 0) {
        rest = l->head;
        l->head = l->tail = nullptr;
    } else {
        linked_list_entry* last = l->head;
        // The early return guarantees more than n entries, so this walk cannot run off the end.
        for (int k = 1; k < n; k++) last = last->next;
        rest = last->next;
        last->next = nullptr;
        l->tail = last;
    }
    l->count = n;
    while (rest) {
        linked_list_entry* next = rest->next;
        if (free_fn) free_fn(rest->data);
        d_free(rest);
        rest = next;
    }
}

void linked_list_free_fn(linked_list* l, list_free_fn free_fn) {
    if (!l) return;
    for (linked_list_entry* e = l->head; e;) {
        // Read before the entry is freed, since its next pointer goes with it.
        linked_list_entry* next = e->next;
        if (free_fn) free_fn(e->data);
        d_free(e);
        e = next;
    }
    d_free(l);
}

void linked_list_free(linked_list* l) { linked_list_free_fn(l, nullptr); }

void linked_list_show(linked_list* l, const char* title, list_show_fn show) {
    if (!l) {
        trace(stringf("list %s is NULL\n", title));
        return;
    }
    trace(stringf("List %s: Length=%d first=%p last=%p\n", title, l->count, static_cast<void*>(l->head),
                  static_cast<void*>(l->tail)));
    for (linked_list_entry* e = l->head; e; e = e->next) {
        trace(stringf("Entry=%p: prev=%p next=%p\n", static_cast<void*>(e), static_cast<void*>(e->prev),
                      static_cast<void*>(e->next)));
        if (show) show(e->data);
    }
}

// A size below 1 becomes a single bucket. The slots start null and get a list on first use, so an
// empty bucket costs one pointer.
hash_table* hash_table_new(int n) {
    if (n < 1) n = 1;
    auto* t = static_cast<hash_table*>(d_malloc(sizeof(hash_table)));
    if (!t) return nullptr;
    t->buckets = static_cast<linked_list**>(d_malloc(static_cast<int64_t>(sizeof(linked_list*)) * n));
    if (!t->buckets) {
        d_free(t);
        return nullptr;
    }
    t->n = n;
    return t;
}

void hash_table_add_entry(hash_table* t, int i, void* data) {
    if (!bucket_ok(t, i)) return;
    if (!t->buckets[i]) t->buckets[i] = linked_list_new();
    // If no list could be made this call receives null and returns, leaving the data with the
    // caller unstored.
    linked_list_add_entry(t->buckets[i], data);
}

linked_list_entry* hash_table_list_start(hash_table* t, int i) {
    linked_list* l = bucket(t, i);
    return l ? l->head : nullptr;
}

void* hash_table_find(hash_table* t, int i, void* key, list_match_fn match, int move) {
    return linked_list_find(bucket(t, i), key, match, move);
}

void hash_table_trim_to_length(hash_table* t, int i, int n, list_free_fn free_fn) {
    linked_list_trim_to_length(bucket(t, i), n, free_fn);
}

void hash_table_free_fn(hash_table* t, list_free_fn free_fn) {
    if (!t) return;
    // Slots that never received an entry are null, which linked_list_free_fn accepts.
    for (int i = 0; i < t->n; i++) linked_list_free_fn(t->buckets[i], free_fn);
    d_free(t->buckets);
    d_free(t);
}

void hash_table_free(hash_table* t) { hash_table_free_fn(t, nullptr); }

void hash_table_print_info(hash_table* t, int n) {
    if (!t || n < 1) return;
    auto* sizes = static_cast<int*>(d_malloc(static_cast<int64_t>(sizeof(int)) * n));
    if (!sizes) return;
    for (int i = 0; i < t->n; i++) {
        int len = t->buckets[i] ? t->buckets[i]->count : 0;
        // The last counter gathers longer chains as well: with n 4, buckets of 3 and 7 entries
        // both count as size 3.
        if (len > n - 1) len = n - 1;
        sizes[len]++;
    }
    for (int len = 0; len < n; len++)
        if (sizes[len]) trace(stringf("%d of size %d\n", sizes[len], len));
    d_free(sizes);
}

void hash_table_show(hash_table* t, list_show_fn show) {
    if (!t) return;
    trace(stringf("**** Hash Table. Hash-Num=%d\n", t->n));
    for (int i = 0; i < t->n; i++)
        if (t->buckets[i] && t->buckets[i]->head) linked_list_show(t->buckets[i], stringf("Hash %d", i), show);
    trace(stringf("---- End Hash Table. Hash-Num=%d\n", t->n));
}
