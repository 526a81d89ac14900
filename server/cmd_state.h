// State of the request layer that the process around it starts, reports and
// frees: the request statistics, the version integers taken from the
// settings, the reply buffer and the pop-up cache. Until the request layer
// keeps them there is nothing to count or free; the statistics report says so.
#pragma once

#include "safe.h"

void cmd_status_clear(); // request statistics to zero
void cmd_status_log(printf_fn pr); // writes the request statistics, then clears them
void cmd_ini_loaded(); // takes the version integers from the settings
void cmd_free_popup_sub_cache(); // drops the cached pop-up page
void cmd_full_free(); // frees the reply buffer, cookies and command state
void cmd_tell_new_version_clear(); // users told about a new client version back to 0
