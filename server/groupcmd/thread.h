// Reply threading of article lists: the entries a list page collects, the
// removal of fully read threads, and the ordering into reply threads with
// thread keys ("a1", "a1a2", ...), reply counts and unread counts. Replies
// whose parent is not in the list are hung on the nearest article present
// (list pages) or below a placeholder entry (thread pages). No file access.
#pragma once

#include "ifile.h"
#include "item.h"

constexpr int THREAD_KEY_MAX = 99;     // characters of a thread key
constexpr int THREAD_SORT_MAX = 9000;  // slots of the ordering table
constexpr int THREAD_PLACED_MAX = 8000; // beyond this the last slot is reused

// One entry of a list; the list owns the entry and its record copies.
struct thread_node {
    idx rec;                  // copy of the article's record; reserved2 holds the alias number
    ifile* file;              // copy of the attached-file record in file lists, else null
    char key[THREAD_KEY_MAX + 1]; // empty until the list is ordered
    int replies;              // direct replies placed below it
    int read;
    int unread_below;         // unread entries of its subtree, itself not counted
    int watched, ignored;
    int thread_id;
    int placed;               // in the ordering table
    thread_node* next;
};

inline int thread_alias(const thread_node* t) { return t->rec.reserved2; }

// New entry in front of *list with copies of r (and f when not null).
thread_node* thread_add2(thread_node** list, const idx* r, const ifile* f, int read, int watched, int ignored);
thread_node* thread_add(thread_node** list, const idx* r, int read, int watched, int ignored);
// Removes the read entries of threads without an unread entry; the number removed.
int thread_trim_read_threads(thread_node** list);
// Orders *list: threaded (placeholders for missing parents, or re-linking) and/or reversed.
void thread_sort(thread_node** list, int placeholders, int reverse, int threaded);
thread_node* thread_reverse(thread_node* first);           // the new first entry
thread_node* thread_find_item(thread_node* first, int num); // by article number or alias
void thread_create_false_items(thread_node* first);
thread_node* thread_create_false_item(thread_node* last, int num, int orig);
void thread_create_false_links(thread_node* first);
// Places entry and its subtree below parent (null: a thread start); its unread count with itself.
int thread_do(thread_node* first, thread_node* entry, thread_node* parent);
void thread_free(thread_node* first);
void thread_debug(const thread_node* first);
int thread_count(const thread_node* first);
