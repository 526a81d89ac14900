// Reading of mail and news dates ("Mon, 7 Mar 2005 10:00:00 +0100") with
// their time-of-day, zone and month readers.
#pragma once

#include <cstdint>

// The moment a header date denotes, or 0 when it cannot be read. A date
// without a zone is local time.
int64_t parsedate(const char* text);

// "10:00[:05]", "10", "930", "0930"; 1 when read, 0 (all zero) otherwise.
int get_hour(const char* text, int* hours, int* minutes, int* seconds);
// "+0100", "-05:30" or a zone name -> seconds east of GMT; unreadable numbers give 0.
int get_zone(const char* text);
// Zone name or military letter -> seconds east of GMT; unknown names are GMT.
int tzone_find(const char* name);
// "jan".."dec" (lower case, exact) -> 0..11, else -1.
int month_find(const char* text);
