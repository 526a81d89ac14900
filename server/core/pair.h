// Name/value lists: decoded forms, template variables, cookies, settings
// overrides. A list is a pointer to its first node, null when empty; new
// nodes go to the head, so the latest pair of a name is found first.
// Nodes come from the tracked allocator (freed with pair_free) or from a
// pool (freed with the pool; never passed to pair_free, pair_del or pair_set).
#pragma once

struct qmalloc_pool;

struct pair {
    char* name;
    char* value;
    char* extra; // optional third text, null when absent
    pair* next;
};

pair* pair_add(pair** list, const char* name, const char* value); // copies at the head; the node
pair* pair_add2(pair** list, const char* name, const char* value, const char* extra);
// Replaces the value of the first node of that name (0), or adds one (1).
int pair_set(pair** list, const char* name, const char* value);
pair* qpair_add(qmalloc_pool* q, pair** list, const char* name, const char* value);
int qpair_set(qmalloc_pool* q, pair** list, const char* name, const char* value);
void pair_del(pair** list, const char* name);           // unlinks and frees the first node of that name
const char* pair_find(const pair* list, const char* name);  // value, or "" when absent
const char* pair_find2(const pair* list, const char* name); // value, or null when absent; counted
void pair_log();                                        // debug line with the pair_find2 counters
void pair_show(const pair* list);                       // one info line per node
void pair_free(pair* list);                             // frees every node and its texts
void pair_copy(const pair* list, pair** target);        // copies added at the target's head
int pair_list_length(const pair* list);
void pair_reverse(pair** list);                         // the list becomes a reversed copy
