// Storage limits and expiry of articles and files: the stored totals in
// diskuse.dat and the expiry log. Until the store is built nothing is stored,
// so the totals are 0.
#pragma once

#include "safe.h"

void expire_read_bytes(); // reads the stored totals and the space settings
void expire_flush_bytes(); // writes the totals
void expire_ini_reloaded(); // re-reads itemspace and filespace
void expire_log_check(); // closes the expiry log and hands it to the index writer (every 60 s)
void expire_showuse(printf_fn pr); // the item and file storage against their limits
void expire_check(); // checks the storage of all groups against the limits (every 60 s)
void expire_daily(); // expires old items and files (daily)
