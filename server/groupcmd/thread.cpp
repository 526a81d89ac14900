#include "thread.h"

#include "dmalloc.h"
#include "emsg.h"
#include "lang.h"
#include "safe.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// The ordering table of one thread_sort; nothing in it lasts past the call.
struct {
    thread_node* sorted[THREAD_SORT_MAX];
    int nsorted;
    int originals;
} ts;

void free_node(thread_node* t) {
    if (t->file) d_free(t->file);
    d_free(t);
}

int thread_of(const thread_node* t) { return t->rec.orig > 0 ? t->rec.orig : t->rec.item; }

int has_number(const thread_node* t, int num) { return t->rec.item == num || thread_alias(t) == num; }
} // namespace

thread_node* thread_add2(thread_node** list, const idx* r, const ifile* f, int read, int watched, int ignored) {
    auto* t = static_cast<thread_node*>(d_malloc(sizeof(thread_node)));
    t->rec = *r;
    if (f) {
        t->file = static_cast<ifile*>(d_malloc(sizeof(ifile)));
        *t->file = *f;
    }
    t->thread_id = item_thread_id(r);
    t->rec.reserved2 = r->item;
    t->read = read ? 1 : 0;
    t->watched = watched ? 1 : 0;
    t->ignored = ignored ? 1 : 0;
    t->next = *list;
    *list = t;
    return t;
}

thread_node* thread_add(thread_node** list, const idx* r, int read, int watched, int ignored) {
    return thread_add2(list, r, nullptr, read, watched, ignored);
}

int thread_trim_read_threads(thread_node** list) {
    std::vector<int> unread;
    for (const thread_node* t = *list; t; t = t->next)
        if (!t->read) unread.push_back(thread_of(t));
    std::sort(unread.begin(), unread.end());
    int removed = 0;
    for (thread_node** at = list; *at;) {
        thread_node* t = *at;
        if (t->read && !std::binary_search(unread.begin(), unread.end(), thread_of(t))) {
            *at = t->next;
            free_node(t);
            removed++;
        } else {
            at = &t->next;
        }
    }
    return removed;
}

thread_node* thread_reverse(thread_node* first) {
    thread_node* done = nullptr;
    while (first) {
        thread_node* next = first->next;
        first->next = done;
        done = first;
        first = next;
    }
    return done;
}

thread_node* thread_find_item(thread_node* first, int num) {
    for (thread_node* t = first; t; t = t->next)
        if (has_number(t, num)) return t;
    return nullptr;
}

thread_node* thread_create_false_item(thread_node* last, int num, int orig) {
    auto* t = static_cast<thread_node*>(d_malloc(sizeof(thread_node)));
    t->rec.item = num;
    t->rec.reserved2 = num;
    t->rec.reply = orig;
    t->rec.orig = orig;
    ncpy(t->rec.fromsubj, lang_get("Item has expired or been deleted"), THREAD_KEY_MAX);
    if (last) last->next = t;
    return t;
}

void thread_create_false_items(thread_node* first) {
    thread_node* last = first;
    while (last && last->next) last = last->next;
    for (thread_node* t = first; t; t = t->next) {
        if (t->rec.reply <= 0 || t->rec.orig <= 0) {
            t->rec.reply = t->rec.orig = -1;
            continue;
        }
        if (!thread_find_item(first, t->rec.orig)) last = thread_create_false_item(last, t->rec.orig, 0);
        if (!thread_find_item(first, t->rec.reply)) last = thread_create_false_item(last, t->rec.reply, t->rec.orig);
    }
}

void thread_create_false_links(thread_node* first) {
    for (thread_node* t = first; t; t = t->next) {
        if (t->rec.reply <= 0 || t->rec.orig <= 0) {
            t->rec.reply = t->rec.orig = -1;
            continue;
        }
        if (!thread_find_item(first, t->rec.orig)) {
            // Stands in for the missing thread start, so its other replies hang below it.
            t->rec.reserved2 = t->rec.orig;
            t->rec.reply = t->rec.orig = -1;
        }
        if (t->rec.reply >= 1 && !thread_find_item(first, t->rec.reply)) t->rec.reply = t->rec.orig;
    }
}

int thread_do(thread_node* first, thread_node* entry, thread_node* parent) {
    if (ts.nsorted > THREAD_PLACED_MAX) {
        ts.nsorted--;
        ts.sorted[ts.nsorted]->placed = 0;
        emsg("too many items to sort\n");
    }
    if (entry->key[0]) {
        tmsg("Warning - it seems some items in group reference each other\n");
        return 0;
    }
    if (parent) {
        parent->replies++;
        nsprintf(entry->key, THREAD_KEY_MAX, "%sa%d", parent->key, parent->replies);
    } else {
        ts.originals++;
        nsprintf(entry->key, THREAD_KEY_MAX, "a%d", ts.originals);
    }
    entry->placed = 1;
    ts.sorted[ts.nsorted++] = entry;
    int below = 0;
    for (thread_node* t = first; t; t = t->next)
        if (t->rec.reply == entry->rec.item || t->rec.reply == thread_alias(entry)) below += thread_do(first, t, entry);
    entry->unread_below = below;
    return below + (entry->read ? 0 : 1);
}

void thread_sort(thread_node** list, int placeholders, int reverse, int threaded) {
    if (!threaded) {
        if (reverse) *list = thread_reverse(*list);
        return;
    }
    ts.nsorted = 0;
    if (*list) {
        if (placeholders) thread_create_false_items(*list);
        else thread_create_false_links(*list);
    }
    if (reverse) *list = thread_reverse(*list);
    ts.originals = 0;
    std::vector<thread_node*> chain;
    for (thread_node* t = *list; t; t = t->next) chain.push_back(t);
    for (thread_node* t : chain)
        if (t->rec.orig < 1) thread_do(*list, t, nullptr);
    // Entries never placed (a circle, or beyond the table) leave the list.
    for (thread_node* t : chain)
        if (!t->placed) free_node(t);
    for (int i = 0; i < ts.nsorted; i++) ts.sorted[i]->next = i + 1 < ts.nsorted ? ts.sorted[i + 1] : nullptr;
    *list = ts.nsorted ? ts.sorted[0] : nullptr;
}

void thread_free(thread_node* first) {
    while (first) {
        thread_node* next = first->next;
        free_node(first);
        first = next;
    }
}

void thread_debug(const thread_node* first) {
    for (const thread_node* t = first; t; t = t->next) {
        dmsg("thread %p, itm %p\n", static_cast<const void*>(t), static_cast<const void*>(&t->rec));
        dmsg("Item %d (%d,%d,%d)\n", t->rec.item, t->rec.orig, t->rec.reply, t->replies);
    }
}

int thread_count(const thread_node* first) {
    int n = 0;
    for (; first; first = first->next) n++;
    return n;
}
