// Storage limits of group articles and attached files, and their expiry.
//
// Two running totals (articles, attached files), each whole megabytes of
// 1,000,000 bytes plus the bytes above them (0..999999), are kept against the
// settings itemspace and filespace and stored in diskuse.dat as four decimal
// lines. The minute check expires more while a total is above 70% of its
// limit; the daily run expires what is past each group's keep time. Deleted
// articles are logged to fts/expire.new, which is handed to the full-text
// index writer as fts/expire.del.
#pragma once

#include "safe.h"

#include <cstdint>

// Counting. Negative counts subtract.
void expire_addbytes(int64_t n);  // article storage
void expire_faddbytes(int64_t n); // attached-file storage
int expire_can_add(int64_t n);    // 1 when n more article bytes stay within itemspace
int expire_fcan_add(int64_t n);   // the same for files against filespace
void expire_clearbytes();         // keeps the totals as the old values and zeroes them (recount)
void expire_compare_old_values(); // logs how a recount compares with the old values

// The totals in diskuse.dat and the limits.
void expire_read_bytes();   // reads the stored totals and the space settings
int expire_flush_bytes();   // writes the totals; 1, or 0 with the old file kept
int expire_parse_space(const char* text); // a space setting in megabytes ("2 GB" = 2048, unset = 100)
void expire_ini_reloaded(); // re-reads itemspace and filespace
void expire_showuse(printf_fn pr); // the item and file storage against their limits

// Expiry.
void expire_check();  // checks both totals against the limits (every 60 s)
void expire_icheck(); // the check for articles
void expire_fcheck(); // the check for files
void expire_daily();  // expires old items and files (daily)
// The cut-off of a group keeping days d, shortened by pct percent: entries
// made at or after it stay. At least min_expire is kept; 1 when that reaches back before 1970.
int64_t expire_get_expire_time(int days, int pct);

// The list of deleted articles for the full-text index (only with fts_enabled).
void expire_log(int gid, int num); // appends "gid num" to fts/expire.new
void expire_log_close();           // closes the list
void expire_log_and_close(int gid, int num);
void expire_log_do();    // asks for the hand-over and tries it
void expire_log_check(); // closes the list and hands it over when asked (every 60 s)

// The totals and limits as they stand.
struct expire_totals {
    int64_t mb, bytes, fmb, fbytes; // articles, then files
    int itemspace, filespace;       // limits in megabytes
};
expire_totals expire_get_totals();

// Tests put their own function in place of the expiry walks over the
// groups here (files 1 for attached files); null restores the walks.
void expire_set_walk_hook(void (*fn)(int files, int pct));
