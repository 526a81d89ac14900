// Articles and their indexes. Until the store is built no file is open and
// the full re-indexing job has no work.
#pragma once

#include "safe.h"

void item_ini_loaded(); // reads discussion_reject_words and the other article settings
void item_close(); // closes the open item file
void idx_close(); // closes the open index file
void idx_cache_free_all(); // frees the index cache
void idx_cache_log(printf_fn pr); // the index cache's use
int item_fts_is_valid(int group, int num); // 1 when the article may be shown
int item_fts_all_continue(); // queues articles for full re-indexing; 1 when it did a step
// The setting submit_average_user_rating as its three numbers a, b and c:
// 1 when it holds three with a and b at least 1, else 0.
int item_get_auto_submit_values(int* a, int* b, int* c);
