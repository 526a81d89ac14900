// Dates for pages and the news server: today and tomorrow in the server's
// local time, and the option lists of a date selector.
#pragma once

// Today's date in the server's local time; a null output is skipped.
void lib_get_today(int* year, int* month, int* day);
// The date 86400 seconds from now, the same way.
void lib_get_tomorrow(int* year, int* month, int* day);
// The page values P_day_options, P_mon_options and P_year_options: HTML
// options of days 1..31, months 1..12 and the years from first_year to
// tomorrow's year, each with the given one selected.
void cmd_set_date_options(const char* prefix, int day, int month, int year, int first_year);
