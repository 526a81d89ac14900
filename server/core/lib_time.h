// Times into text and back: the per-user display offset, a ring of
// broken-down time records, the date and time texts shown to users, the
// fixed HTTP, mail and news date forms, zone texts, calendar dates typed by
// users and kept as integers, intervals and rough durations. Time values are
// seconds (64-bit); "now" is time_now unless a function says system clock.
// Texts live in ring slots or in a static buffer per function, valid until
// that function runs again.
#pragma once

#include <cstdint>
#include <ctime>

// A calendar date; stored as year * 1000 + month * 50 + day, which sorts in calendar order.
struct mydate {
    int32_t year;  // four digits
    int32_t month; // 1..12
    int32_t day;   // 1..31
};

// Display offset: seconds added to times shown to the user being served.
void lib_set_time_offset(int secs); // the current one becomes the previous one
void lib_revert_time_offset();      // back to the previous one
int lib_cur_time_offset();
int64_t lib_adjust_time_t(int64_t t); // t plus the offset
// Adds the offset to a local record and normalises it; 1 when the offset is beyond +-1200 s.
int lib_adjust_time(struct tm* tm);
// Another clock (day of month, time of day) minus the server's local time now, in seconds.
int lib_time_diff(int day, int hour, int min, int sec);

// Ring of 100 records: each stays intact for 99 further hand-outs.
struct tm* lib_tm_buf();
struct tm* lib_localtime(const int64_t* t); // all fields 0 when it cannot be converted
struct tm* lib_localtime_user(const int64_t* t); // local time shifted by the display offset
struct tm* lib_gmtime(const int64_t* t);

// Texts for users, in the current language, shifted by the display offset.
// A zone suffix follows when timezone_add is on and the offset is within 1200 s.
const char* lib_time_string(int64_t t);
const char* lib_date_string3(int64_t t, int weekday);
const char* lib_date_string_short(int64_t t); // no weekday
const char* lib_date_string_long(int64_t t);  // with weekday
const char* lib_date_string(int64_t t);       // with weekday
const char* lib_datetime_string(int64_t t);
// A list row's texts of t on the user's clock, from one look-up of the local
// time: lib_datetime_string, lang_date_string_short and lib_time_string.
struct lib_row_times {
    const char* datetime;
    const char* short_date;
    const char* time;
};
lib_row_times lib_row_time_strings(int64_t t);
const char* lib_datetime_string_no_adjust(int64_t t); // server's local time, no suffix
const char* lib_datetime_string_GMT(int64_t t);       // "<date> <time> GMT"

// Fixed forms.
const char* lib_web_date_at(int64_t t); // "Thu, 01 Jan 1970 00:00:00 GMT"; repeats of a time are cached
const char* lib_web_date();             // of time_now
const char* lib_email_date();           // "Mon, 7 Mar 2005 09:05:03 +0100", system clock, local time
const char* lib_nntp_date();            // "7 Mar 2005 09:05:03 +0100", system clock
const char* lib_nntp_time(int64_t t);   // the same form for t
const char* my_ctime(const int64_t* t); // ctime text with its newline
const char* get_time(int64_t t);        // "Mon Mar  7 09:05:03 2005"
const char* short_time(int64_t t);      // "Mar  7 09:05:03"
const char* very_short_time(int64_t t); // "09:05:03"
const char* my_ctime2();                // now in the ctime form, from the millisecond clock

// Zones.
const char* lib_timezone(int64_t t);             // timezone_post, else the local offset at t as "+hhmm"
const char* lib_offset_to_timezone(int mins);    // minutes east of GMT -> "+0000", "-0530"
int lib_cur_timezone_offset_mins();              // local offset now, daylight saving included
const char* lib_cur_timezone_offset();
int lib_seconds_ahead_of_GMT(int hour, int min, int sec); // that time of day minus GMT's now, in seconds

// Calendar.
int lib_is_leap_year(int year);
int lib_days_in_month(int month, int year);     // month clamped to 1..12
int lib_mydate_to_int(mydate* d);               // clamps month and day in d first
void lib_int_to_mydate(mydate* d, int n);
const char* lib_mydate_tostring(const mydate* d); // the language's date without weekday
const char* lib_int_to_date(int n);
void lib_to_mydate(mydate* d, int64_t t);
void lib_mydate_now(mydate* d);
int lib_get_year();
int lib_myage(const mydate* birth, const mydate* today); // whole years
const char* lib_month_name(int month);          // English, month clamped to 1..12
int lib_month_to_int_old(const char* text);     // "jan".."nov" -> 1..11, anything else 12
int lib_month_to_int(const char* text);         // a typed month name -> 1..12
// A typed date ("5 March", "3/5/04", "March 5 2004"); 1, or 0 with d zeroed.
int lib_date_parse(const char* text, mydate* d);

// Intervals and durations.
int64_t lib_time_parse(const char* text);       // "2h", "1mo", "1.5d" -> seconds
const char* lib_time_approx(int64_t secs);      // "1.5 minutes"
const char* lib_time_approx2(int64_t secs);     // "2 hours"
const char* lib_time_approx3(int64_t secs);     // "1 hour and 2 minutes"
// Seconds from the system clock's now until that local wall-clock time (month 0..11).
int64_t lib_seconds_until_time(int year, int month, int day, int hour, int min, int sec);
int64_t lib_mktime(const struct tm* tm);        // the system clock's now plus the above
