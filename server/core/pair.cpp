/*
 * Keeps name/value pairs in singly linked lists, searched from the head by exact, case-sensitive
 * name. The pair_ functions own each node and its texts separately and free them one by one, while
 * the qpair_ functions take everything from a pool and free nothing. Both kinds share the node
 * layout and find_node, so the caller has to remember which kind a list is. A null name or value
 * passed in is stored or searched as an empty string.
 */
#include "pair.h"

#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "zmalloc.h"

#include <cstring>

namespace {

// Look-up counters of pair_find2, which template variables hammer.
struct find_counters {
    int calls = 0;
    int compared = 0;
    int empty_calls = 0;
};
find_counters counters;

const char* or_empty(const char* text) { return text ? text : ""; }

void free_text(char* text) {
    if (text) d_free(text);
}

void free_node(pair* p) {
    free_text(p->name);
    free_text(p->value);
    free_text(p->extra);
    d_free(p);
}

// The const_cast lets the setters change the node found, while pair_find uses the same search on a
// const list.
pair* find_node(const pair* list, const char* name) {
    name = or_empty(name);
    for (const pair* p = list; p; p = p->next)
        if (strcmp(p->name, name) == 0) return const_cast<pair*>(p);
    return nullptr;
}

} // namespace

pair* pair_add2(pair** list, const char* name, const char* value, const char* extra) {
    auto* p = static_cast<pair*>(d_malloc(sizeof(pair)));
    if (!p) return nullptr;
    p->name = d_strdup(or_empty(name));
    p->value = d_strdup(or_empty(value));
    p->extra = extra ? d_strdup(extra) : nullptr;
    p->next = *list;
    *list = p;
    return p;
}

pair* pair_add(pair** list, const char* name, const char* value) { return pair_add2(list, name, value, nullptr); }

int pair_set(pair** list, const char* name, const char* value) {
    pair* p = find_node(*list, name);
    if (!p) {
        pair_add(list, name, value);
        return 1;
    }
    value = or_empty(value);
    // An equal value keeps its old pointer; a changed one is freed, so pointers got earlier from
    // pair_find or pair_find2 for this node go stale.
    if (strcmp(p->value, value) != 0) {
        free_text(p->value);
        p->value = d_strdup(value);
    }
    return 0;
}

pair* qpair_add(qmalloc_pool* q, pair** list, const char* name, const char* value) {
    auto* p = static_cast<pair*>(qmalloc_aligned2(q, sizeof(pair)));
    if (!p) return nullptr;
    p->name = qstrdup(q, or_empty(name));
    p->value = qstrdup(q, or_empty(value));
    p->extra = nullptr;
    p->next = *list;
    *list = p;
    return p;
}

int qpair_set(qmalloc_pool* q, pair** list, const char* name, const char* value) {
    pair* p = find_node(*list, name);
    if (!p) {
        qpair_add(q, list, name, value);
        return 1;
    }
    value = or_empty(value);
    // Each change takes new pool memory, so a value set repeatedly makes the pool grow until it is
    // released.
    if (strcmp(p->value, value) != 0) p->value = qstrdup(q, value); // the old copy stays with the pool
    return 0;
}

void pair_del(pair** list, const char* name) {
    name = or_empty(name);
    // at points to the link that leads to the node, so removing the head updates *list with no
    // special case.
    for (pair** at = list; *at; at = &(*at)->next) {
        if (strcmp((*at)->name, name) == 0) {
            pair* gone = *at;
            *at = gone->next;
            free_node(gone);
            return;
        }
    }
}

const char* pair_find(const pair* list, const char* name) {
    const pair* p = find_node(list, name);
    return p ? p->value : "";
}

const char* pair_find2(const pair* list, const char* name) {
    // A null list counts only as an empty call. Finding the third node of a list adds 1 to calls
    // and 3 to compared.
    if (!list) {
        counters.empty_calls++;
        return nullptr;
    }
    counters.calls++;
    name = or_empty(name);
    for (const pair* p = list; p; p = p->next) {
        counters.compared++;
        if (strcmp(p->name, name) == 0) return p->value;
    }
    return nullptr;
}

void pair_log() { dmsg("pair_log(%d,%d,%d)\n", counters.calls, counters.compared, counters.empty_calls); }

void pair_show(const pair* list) {
    for (const pair* p = list; p; p = p->next) {
        // Values of secret fields are shown as '*': the logger's own masking
        // only sees "name=value" forms.
        if (!p->name || !secret_field_name(p->name, strlen(p->name))) {
            imsg("Show (%s) (%s) \n", p->name, p->value);
            continue;
        }
        char masked[TMP_BF_SIZE];
        int n = static_cast<int>(strlen(p->value));
        // Leaves room for the 0: a value longer than the buffer shows TMP_BF_SIZE - 1 stars, a
        // shorter one a star for each byte.
        if (n > TMP_BF_SIZE - 1) n = TMP_BF_SIZE - 1;
        memset(masked, '*', static_cast<size_t>(n));
        masked[n] = 0;
        imsg("Show (%s) (%s) \n", p->name, masked);
    }
}

void pair_free(pair* list) {
    while (list) {
        // next is read before the node is freed, as it lies inside the node.
        pair* next = list->next;
        free_node(list);
        list = next;
    }
}

// Adding at the head turns the order round: a, b copied to an empty target becomes b, a. Of two
// pairs with the same name, a search of the copy therefore finds the older one first.
void pair_copy(const pair* list, pair** target) {
    for (const pair* p = list; p; p = p->next) pair_add2(target, p->name, p->value, p->extra);
}

int pair_list_length(const pair* list) {
    int n = 0;
    for (; list; list = list->next) n++;
    return n;
}

// Relies on the order change in pair_copy. The nodes are new ones, so pointers to the old nodes or
// their texts are invalid afterwards, and pair_free makes this unfit for pool lists.
void pair_reverse(pair** list) {
    pair* reversed = nullptr;
    pair_copy(*list, &reversed);
    pair_free(*list);
    *list = reversed;
}
