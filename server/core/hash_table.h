// Doubly linked lists of caller data, and chained hash tables whose buckets
// are such lists. The caller picks the bucket (0..n-1) from its key; the
// table does not hash. The lists never free the data unless given a free
// function. Find with move-to-front plus trimming makes a bucket a small
// cache of its most recently used entries.
#pragma once

struct linked_list_entry {
    void* data;
    linked_list_entry* prev;
    linked_list_entry* next;
};

struct linked_list {
    linked_list_entry* head;
    linked_list_entry* tail;
    int count;
};

struct hash_table {
    linked_list** buckets; // n slots, each null until its first entry
    int n;
};

// match(data, key) is non-zero on a hit.
typedef int (*list_match_fn)(void* data, void* key);
typedef void (*list_free_fn)(void* data);
typedef void (*list_show_fn)(void* data);

linked_list* linked_list_new();
void linked_list_add_entry(linked_list* l, void* data);        // at the head
void linked_list_add_entry_to_end(linked_list* l, void* data); // at the tail
void linked_list_delete_entry(linked_list* l, linked_list_entry* e); // frees the entry, not its data
// First data that matches; with move set the hit becomes the head. Null when none.
void* linked_list_find(linked_list* l, void* key, list_match_fn match, int move);
void* linked_list_find_example(linked_list* l, void* key, list_match_fn match); // no reordering
// Keeps the first n entries; later ones go to free_fn and are freed. n 0 empties the list.
void linked_list_trim_to_length(linked_list* l, int n, list_free_fn free_fn);
void linked_list_free_fn(linked_list* l, list_free_fn free_fn); // entries, header, and data when free_fn
void linked_list_free(linked_list* l);
void linked_list_show(linked_list* l, const char* title, list_show_fn show); // trace lines

hash_table* hash_table_new(int n);
void hash_table_add_entry(hash_table* t, int i, void* data); // at the head of bucket i
linked_list_entry* hash_table_list_start(hash_table* t, int i); // first entry of bucket i, or null
void* hash_table_find(hash_table* t, int i, void* key, list_match_fn match, int move);
void hash_table_trim_to_length(hash_table* t, int i, int n, list_free_fn free_fn);
void hash_table_free_fn(hash_table* t, list_free_fn free_fn);
void hash_table_free(hash_table* t);
void hash_table_print_info(hash_table* t, int n); // trace lines "count of size length"
void hash_table_show(hash_table* t, list_show_fn show);
