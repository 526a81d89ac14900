/*
 * Converts second counts into broken-down records and texts, and typed dates back into numbers. A
 * local conversion takes a record from a shared ring and fills it from a cached day when one
 * covers the time, else through localtime_r, whose result feeds that cache. Texts for users add
 * the display offset to the record before the language functions format it, so the offset has to
 * be set first; the ctime, mail, news and web forms leave it out. The ctime text has fixed
 * columns, which the shorter forms and lib_to_mydate read by position. Offset, ring, cached days
 * and web dates are state of this unit and carry over from call to call.
 */
#include "lib_time.h"

#include "common.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "timer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by tm_wday, where Sunday is 0. These names stay English whatever the user's language, as
// the mail and web date forms need.
const char* const day_abbr[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_abbr[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const month_lower[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
// The second name is spelled this way on purpose: pages have always shown it so.
const char* const month_full[12] = {"January", "Febuary", "March",     "April",   "May",      "June",
                                    "July",    "August",  "September", "October", "November", "December"};
// February has its common-year length here; lib_days_in_month adds the leap day.
const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr int TM_RING = 100;

struct time_state {
    int cur_offset = 0;
    int old_offset = 0;
    struct tm ring[TM_RING] = {};
    // Slot handed out last; lib_tm_buf moves it on before each hand-out and wraps at TM_RING.
    int ring_index = 0;
    // A reply writes two web dates, now and a cookie's expiry a year on:
    // each keeps a slot of its own, the one used last left alone.
    struct web_date_slot {
        int64_t t = 0;
        char text[70] = "";
    } web_dates[2];
    // Index of the slot returned last, by a hit or a fill; the next miss writes into the other
    // one.
    int web_date_last = 0;
};
time_state st;

// A day of local time whose offset from UTC holds from its first second to
// its last: a time in it is its midnight's fields and the seconds since,
// with no conversion of its own. A day is trusted once a second time falls
// in it and its first and last seconds convert as that day (a change to or
// from summer time fails this, and such a day is always converted); it
// counts only under the zone it was found in, as tzset left it.
struct day_span {
    int64_t lo = 0; // the day's first second; the day is [lo, lo + 86400)
    int state = 0;  // 0: none, 1: seen once, 2: trusted, 3: refused
    struct tm base = {};
    long zone = 0;
    int daylight = 0;
    // Copies of the tzname pointers, not of the text; same_zone compares them as pointers.
    const char* names[2] = {};
};
constexpr int DAY_SPANS = 4;
day_span spans[DAY_SPANS];
int span_next = 0;

// Compares the C library's zone globals with those noted for the day. A changed name pointer is
// enough to make the day not match, which costs a fresh conversion but cannot give a time in the
// wrong zone's fields.
bool same_zone(const day_span& d) {
    return d.zone == timezone && d.daylight == daylight && d.names[0] == tzname[0] && d.names[1] == tzname[1];
}

// Compares everything but the time of day. The UTC offset and the summer time flag are included,
// so a day whose first and last second differ in either is not taken as uniform; zone names match
// by pointer or by text.
bool same_day(const struct tm& a, const struct tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_wday == b.tm_wday &&
           a.tm_yday == b.tm_yday && a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff &&
           (a.tm_zone == b.tm_zone || (a.tm_zone && b.tm_zone && strcmp(a.tm_zone, b.tm_zone) == 0));
}

// Answers from a trusted day by arithmetic alone. For t 32703 seconds after lo, the hour is 32703
// / 3600 = 9, the minute 545 % 60 = 5 and the second 3, so 09:05:03. On false, tm has not been
// touched and the caller must convert.
bool from_span(int64_t t, struct tm* tm) {
    for (const day_span& d : spans)
        if (d.state == 2 && t >= d.lo && t - d.lo < 86400 && same_zone(d)) {
            const int secs = static_cast<int>(t - d.lo);
            *tm = d.base;
            tm->tm_hour = secs / 3600;
            tm->tm_min = secs / 60 % 60;
            tm->tm_sec = secs % 60;
            return true;
        }
    return false;
}

// t converted to tm: its day seen once more, trusted when its ends agree.
void note_span(int64_t t, const struct tm& tm) {
    if (tm.tm_sec > 59) return; // a leap second
    // Midnight by subtraction, true only if no clock change lies between midnight and t. A wrong
    // guess does no harm: the conversion of lo below then fails to show 00:00:00 of the same day.
    const int64_t lo = t - (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    for (day_span& d : spans)
        if (d.state != 0 && d.lo == lo && same_zone(d)) {
            // Already trusted or refused: the verdict stands, so a refused day is not probed again
            // at each conversion.
            if (d.state != 1) return;
            struct tm first = {}, last = {};
            // 86399 is the last second of a day of 86400. A day lengthened or shortened by a clock
            // change does not show 23:59:59 there, and is refused.
            const time_t a = static_cast<time_t>(lo), b = static_cast<time_t>(lo + 86399);
            const bool ok = localtime_r(&a, &first) && localtime_r(&b, &last) && same_day(first, tm) &&
                            same_day(last, tm) && first.tm_hour == 0 && first.tm_min == 0 && first.tm_sec == 0 &&
                            last.tm_hour == 23 && last.tm_min == 59 && last.tm_sec == 59;
            d.state = ok ? 2 : 3;
            return;
        }
    // An unknown day takes the slots in turn, so it replaces the one filled longest ago, trusted
    // or not.
    day_span& d = spans[span_next];
    span_next = (span_next + 1) % DAY_SPANS;
    d.lo = lo;
    d.state = 1;
    d.base = tm;
    d.base.tm_hour = d.base.tm_min = d.base.tm_sec = 0;
    d.zone = timezone;
    d.daylight = daylight;
    d.names[0] = tzname[0];
    d.names[1] = tzname[1];
}

// Keeps table indexes in range, so that a record with odd fields still gives a name.
int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

const char* day_name(int wday) { return day_abbr[clamp(wday, 0, 6)]; }
const char* month_name_abbr(int mon) { return month_abbr[clamp(mon, 0, 11)]; }

int64_t system_now() { return static_cast<int64_t>(time(nullptr)); }

// " <zone>" for times shown with the server's zone; empty when the shown time
// was moved to a user's clock by more than the tolerance.
const char* zone_suffix(int64_t t, int adjusted) { return adjusted ? "" : stringf(" %s", lib_timezone(t)); }

// Fills bf (at least 26 bytes) with the ctime text of t.
const char* ctime_text(int64_t t, char* bf, int size) {
    struct tm* tm = lib_localtime(&t);
    // The columns are relied on elsewhere: weekday at 0, month at 4, day at 8 (blank-padded), time
    // at 11, year at 20. Changing the layout breaks get_time, short_time, very_short_time and
    // lib_to_mydate.
    nsprintf(bf, size - 1, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day_name(tm->tm_wday), month_name_abbr(tm->tm_mon),
             tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, tm->tm_year + 1900);
    return bf;
}

// Copies len characters of text starting at from, shortened first to what the text holds and then
// to what bf holds with its closing zero. A start past the end gives an empty text. Callers pass
// non-negative positions.
const char* cut(const char* text, int from, int len, char* bf, int size) {
    int n = static_cast<int>(strlen(text));
    if (from > n) from = n;
    if (len > n - from) len = n - from;
    if (len > size - 1) len = size - 1;
    memcpy(bf, text + from, static_cast<size_t>(len));
    bf[len] = 0;
    return bf;
}

// The zone is looked up for t itself, not for now, so an older date carries the offset of its own
// time. The caller supplies the buffer, which keeps the mail and news texts from overwriting each
// other.
const char* mail_date_text(int64_t t, bool weekday, char* bf, int size) {
    struct tm* tm = lib_localtime(&t);
    if (weekday)
        nsprintf(bf, size - 1, "%s, %d %s %d %02d:%02d:%02d %s", day_name(tm->tm_wday), tm->tm_mday,
                 month_name_abbr(tm->tm_mon), tm->tm_year + 1900, tm->tm_hour, tm->tm_min, tm->tm_sec,
                 lib_timezone(t));
    else
        nsprintf(bf, size - 1, "%d %s %d %02d:%02d:%02d %s", tm->tm_mday, month_name_abbr(tm->tm_mon),
                 tm->tm_year + 1900, tm->tm_hour, tm->tm_min, tm->tm_sec, lib_timezone(t));
    return bf;
}

// Only exactly 1 takes the singular; 0 and negative numbers take the plural.
const char* plural(int64_t n, const char* one, const char* many) { return lang_get(n == 1 ? one : many); }

// "<a> <unit> and <b> <unit>"
const char* two_units(int64_t a, const char* one_a, const char* many_a, int64_t b, const char* one_b,
                      const char* many_b) {
    return stringf("%1lld %s %s %1lld %s", static_cast<long long>(a), plural(a, one_a, many_a), lang_get("and"),
                   static_cast<long long>(b), plural(b, one_b, many_b));
}

const char* one_unit(int64_t a, const char* one, const char* many) {
    return stringf("%1lld %s", static_cast<long long>(a), plural(a, one, many));
}

const char* seconds_text(int64_t secs) {
    // The singular is looked up as one whole phrase, number included, while other counts are
    // joined from number and unit.
    if (secs == 1) return stringf("%s", lang_get("1 second"));
    return stringf("%lld %s", static_cast<long long>(secs), lang_get("seconds"));
}

} // namespace

// ---- Display offset ----

void lib_set_time_offset(int secs) {
    dmsg("Set now offset=%d\n", secs);
    // Just one earlier value is kept. After setting 3600 and then 7200, a revert gives 3600, and
    // the value before that is gone.
    st.old_offset = st.cur_offset;
    st.cur_offset = secs;
}

// Leaves the previous value in place, so a second revert in a row changes nothing.
void lib_revert_time_offset() { st.cur_offset = st.old_offset; }

int lib_cur_time_offset() { return st.cur_offset; }

int64_t lib_adjust_time_t(int64_t t) { return t + st.cur_offset; }

int lib_adjust_time(struct tm* tm) {
    dmsg("time-string - offset=%d\n", st.cur_offset);
    // Without an offset the time is already whole: mktime would give it back as it is.
    if (st.cur_offset != 0) {
        // The offset may push the seconds far out of range; mktime carries them into the other
        // fields and works out the weekday again. 23:50:00 with an offset of 1200 becomes 00:10:00
        // on the next day.
        tm->tm_sec += st.cur_offset;
        mktime(tm);
    }
    // Exactly 1200 either way still counts as the server's clock. Callers use the result to leave
    // out the zone, which would be wrong beside a time moved to another clock.
    return st.cur_offset > 1200 || st.cur_offset < -1200;
}

int lib_time_diff(int day, int hour, int min, int sec) {
    int64_t now = time_now();
    struct tm* tm = lib_localtime(&now);
    // The fields come from forms and peers: computed wide, so that no value overflows.
    const int64_t base = (int64_t{hour} - tm->tm_hour) * 3600 + (int64_t{min} - tm->tm_min) * 60 +
                         (int64_t{sec} - tm->tm_sec);
    int today = tm->tm_mday;
    int days = 0;
    // Only the day of the month is known, so neighbouring days are recognised also across a
    // month's end; other days count as today. At 23:58:00 on the 31st, a clock showing 00:01:00 on
    // the 1st has base -86220 and days 1, which gives 180.
    if (day == today) days = 0;
    else if (day == today + 1) days = 1;
    else if (day == today - 1) days = -1; // today is a day of the month: never past the ends
    else if (today == 1 && day > 27) days = -1;
    else if (day == 1 && today > 27) days = 1;
    // Held within a billion seconds (no real clock is off by 31 years): a
    // caller can take the difference of two such results in an int.
    return static_cast<int>(std::clamp<int64_t>(base + days * 86400, -1000000000, 1000000000));
}

// ---- Time records ----

struct tm* lib_tm_buf() {
    // The record still holds what its last user left, so the caller has to fill or clear it.
    st.ring_index = (st.ring_index + 1) % TM_RING;
    return &st.ring[st.ring_index];
}

struct tm* lib_localtime(const int64_t* t) {
    struct tm* tm = lib_tm_buf();
    // A day is noted at its first conversion and checked at the second; from the third on, this
    // line answers without localtime_r if the check passed.
    if (from_span(*t, tm)) return tm;
    time_t tt = static_cast<time_t>(*t);
    // A failed conversion leaves a zeroed record, which formats as day 0 of January 1900, and it
    // is not noted as a day.
    if (!localtime_r(&tt, tm)) memset(tm, 0, sizeof *tm);
    else note_span(*t, *tm);
    return tm;
}

struct tm* lib_localtime_user(const int64_t* t) {
    struct tm* tm = lib_localtime(t);
    // Changes the ring record in place; the cached day is untouched, since from_span handed out a
    // copy.
    lib_adjust_time(tm);
    return tm;
}

struct tm* lib_gmtime(const int64_t* t) {
    struct tm* tm = lib_tm_buf();
    time_t tt = static_cast<time_t>(*t);
    if (!gmtime_r(&tt, tm)) memset(tm, 0, sizeof *tm);
    return tm;
}

// ---- Texts for users ----

const char* lib_time_string(int64_t t) { return lang_time_string(lib_localtime_user(&t)); }

const char* lib_date_string3(int64_t t, int weekday) {
    struct tm* tm = lib_localtime(&t);
    // The record is shifted here, but zone_suffix below gets the unshifted t, because the zone
    // belongs to the real moment.
    int adjusted = lib_adjust_time(tm);
    const char* date = lang_date_string(tm, weekday);
    if (!ini_true(INI_timezone_add)) return date;
    return stringf("%s%s", date, zone_suffix(t, adjusted));
}

const char* lib_date_string_short(int64_t t) { return lib_date_string3(t, 0); }
const char* lib_date_string_long(int64_t t) { return lib_date_string3(t, 1); }
const char* lib_date_string(int64_t t) { return lib_date_string3(t, 1); }

const char* lib_datetime_string(int64_t t) {
    struct tm* tm = lib_localtime(&t);
    int adjusted = lib_adjust_time(tm);
    // The zone is shown only with timezone_add: looked up only then.
    return lang_datetime_string(tm, ini_true(INI_timezone_add) ? zone_suffix(t, adjusted) : "");
}

lib_row_times lib_row_time_strings(int64_t t) {
    struct tm* tm = lib_localtime(&t);
    int adjusted = lib_adjust_time(tm);
    // Made first because the date and time text takes it as a ready part, and then returned as the
    // row's time as well.
    const char* time = lang_time_string(tm);
    const char* datetime =
        lang_datetime_string_at(tm, time, ini_true(INI_timezone_add) ? zone_suffix(t, adjusted) : "");
    return {datetime, lang_date_string_short(tm), time};
}

const char* lib_datetime_string_no_adjust(int64_t t) { return lang_datetime_string(lib_localtime(&t), ""); }

const char* lib_datetime_string_GMT(int64_t t) {
    struct tm* tm = lib_gmtime(&t);
    return stringf("%s %s GMT", lang_date_string(tm, 1), lang_time_string(tm));
}

// ---- Fixed forms ----

const char* lib_web_date_at(int64_t t) {
    // A slot counts only once it holds a text: its t starts as 0, which would otherwise match a
    // request for time 0.
    for (int i = 0; i < 2; i++)
        if (t == st.web_dates[i].t && st.web_dates[i].text[0]) {
            st.web_date_last = i;
            return st.web_dates[i].text;
        }
    // Takes the slot not used last, so the text returned by the previous call stays valid. Asked
    // for A, B, A and then C, the second A is a hit and C replaces B.
    st.web_date_last = 1 - st.web_date_last;
    auto& slot = st.web_dates[st.web_date_last];
    struct tm* tm = lib_gmtime(&t);
    nsprintf(slot.text, sizeof slot.text - 1, "%s, %1.2d %s %d %02d:%02d:%02d GMT", day_name(tm->tm_wday),
             tm->tm_mday, month_name_abbr(tm->tm_mon), tm->tm_year + 1900, tm->tm_hour, tm->tm_min, tm->tm_sec);
    slot.t = t;
    return slot.text;
}

const char* lib_web_date() { return lib_web_date_at(time_now()); }

const char* lib_email_date() {
    static char bf[70];
    return mail_date_text(system_now(), true, bf, sizeof bf);
}

const char* lib_nntp_date() {
    static char bf[70];
    return mail_date_text(system_now(), false, bf, sizeof bf);
}

const char* lib_nntp_time(int64_t t) {
    static char bf[70];
    return mail_date_text(t, false, bf, sizeof bf);
}

const char* my_ctime(const int64_t* t) {
    static char bf[64];
    return ctime_text(*t, bf, sizeof bf);
}

// Takes 24 characters, which drops the newline that ends the ctime text for four-digit years. The
// full text is built in a local buffer, so a result of my_ctime still in use is not overwritten.
const char* get_time(int64_t t) {
    static char bf[30];
    char full[64];
    return cut(ctime_text(t, full, sizeof full), 0, 24, bf, sizeof bf);
}

// Columns 4 to 18: month, day and time, without weekday and year.
const char* short_time(int64_t t) {
    static char bf[30];
    char full[64];
    return cut(ctime_text(t, full, sizeof full), 4, 15, bf, sizeof bf);
}

const char* very_short_time(int64_t t) {
    static char bf[30];
    char full[64];
    return cut(ctime_text(t, full, sizeof full), 11, 8, bf, sizeof bf);
}

const char* my_ctime2() { return lib_time_with_millis2(3); }

// ---- Zones ----

const char* lib_timezone(int64_t t) {
    const char* post = ini_get(INI_timezone_post);
    // A configured zone text is returned as it stands; empty or "x" means the offset is worked out
    // for t.
    if (post[0] && strcmp(post, "x") != 0) return post;
    return lib_offset_to_timezone(lib_cur_timezone_offset_mins_at(t, 0));
}

// Works on the absolute value, so that division and remainder do not turn negative: -330 gives
// sign '-', 5 hours and 30 minutes, hence "-0530". Hours are cut to two digits to fit the form.
const char* lib_offset_to_timezone(int mins) {
    static char bf[32];
    if (mins == 0) return ncpy(bf, "+0000", sizeof bf - 1);
    char sign = mins < 0 ? '-' : '+';
    int m = mins < 0 ? -mins : mins;
    int h = (m / 60) % 100;
    m %= 60;
    nsprintf(bf, sizeof bf - 1, "%c%c%c%c%c", sign, '0' + h / 10, '0' + h % 10, '0' + m / 10, '0' + m % 10);
    return bf;
}

int lib_cur_timezone_offset_mins() { return lib_cur_timezone_offset_mins_at(time_now(), 0); }

const char* lib_cur_timezone_offset() { return lib_offset_to_timezone(lib_cur_timezone_offset_mins()); }

// Compares times of day without dates, so the result is not wrapped at midnight: 00:30:00 while
// GMT shows 23:30:00 gives -82800, not 3600.
int lib_seconds_ahead_of_GMT(int hour, int min, int sec) {
    int64_t now = system_now();
    struct tm* gm = lib_gmtime(&now);
    return hour * 3600 + min * 60 + sec - (gm->tm_hour * 3600 + gm->tm_min * 60 + gm->tm_sec);
}

// ---- Calendar ----

int lib_is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int lib_days_in_month(int month, int year) {
    month = clamp(month, 1, 12);
    if (month == 2 && lib_is_leap_year(year)) return 29;
    return month_days[month - 1];
}

// Month times 50 plus day is at most 631, so no part spills into the next: 7 March 2005 becomes
// 2005157. The month is clamped before the day because the day's limit depends on it; 31 February
// 2005 becomes the 28th.
int lib_mydate_to_int(mydate* d) {
    d->month = clamp(d->month, 1, 12);
    d->day = clamp(d->day, 1, lib_days_in_month(d->month, d->year));
    return d->year * 1000 + d->month * 50 + d->day;
}

// The exact reverse for a number made by lib_mydate_to_int: 2005157 gives 2005, then 157 / 50 = 3
// and 157 % 50 = 7. Nothing is clamped, so 0 gives a date of zeros.
void lib_int_to_mydate(mydate* d, int n) {
    d->year = n / 1000;
    d->month = (n % 1000) / 50;
    d->day = n % 50;
}

// Only year, month and day are filled in, so tm_wday does not fit the date; the text is therefore
// asked for without a weekday. It is copied into a buffer of its own, apart from the language
// function's result.
const char* lib_mydate_tostring(const mydate* d) {
    static char bf[TMP_BF_SIZE];
    struct tm tm {};
    tm.tm_year = d->year - 1900;
    tm.tm_mon = clamp(d->month, 1, 12) - 1;
    tm.tm_mday = d->day;
    return ncpy(bf, lang_date_string(&tm, 0), TMP_BF_SIZE - 1);
}

const char* lib_int_to_date(int n) {
    mydate d;
    lib_int_to_mydate(&d, n);
    return lib_mydate_tostring(&d);
}

void lib_to_mydate(mydate* d, int64_t t) {
    char text[64];
    ctime_text(t, text, sizeof text);
    // Reads the ctime columns. atoi skips the blank before a one-digit day and stops at the first
    // character after the digits. The date is the server's local one, without the display offset.
    d->year = atoi(text + 20);
    d->month = lib_month_to_int_old(text + 4);
    d->day = atoi(text + 8);
}

void lib_mydate_now(mydate* d) { lib_to_mydate(d, time_now()); }

int lib_get_year() {
    int64_t now = time_now();
    return lib_localtime(&now)->tm_year + 1900;
}

int lib_myage(const mydate* birth, const mydate* today) {
    int age = today->year - birth->year;
    // The birthday itself already counts: born on 7 March 2000, someone is 4 on 6 March 2005 and 5
    // the day after.
    if (today->month < birth->month || (today->month == birth->month && today->day < birth->day)) age--;
    return age;
}

const char* lib_month_name(int month) { return month_full[clamp(month, 1, 12) - 1]; }

// Compares three letters only, in either case, so text may run on, as it does inside a ctime text.
// December is not searched for, being the answer for whatever matches nothing, null included.
int lib_month_to_int_old(const char* text) {
    if (!text) return 12;
    for (int i = 0; i < 11; i++)
        if (strnicmp(text, month_lower[i], 3) == 0) return i + 1;
    return 12;
}

// Tries full English names, then full names in the current language, then that language's first
// three letters, and last the English abbreviations, which can also catch "February". Fewer than
// three characters give 1, while a longer unknown word ends as 12.
int lib_month_to_int(const char* text) {
    if (!text || strlen(text) < 3) return 1;
    for (int i = 0; i < 12; i++)
        if (stricmp(text, month_full[i]) == 0) return i + 1;
    for (int m = 1; m <= 12; m++)
        if (stricmp(text, lang_month_name(m)) == 0) return m;
    for (int m = 1; m <= 12; m++)
        if (strnicmp(text, lang_month_name(m), 3) == 0) return m;
    return lib_month_to_int_old(text);
}

int lib_date_parse(const char* text, mydate* d) {
    dmsg("lib_parse_date(%s)\n", text ? text : "");
    d->year = d->month = d->day = 0;
    char copy[TMP_BF_SIZE];
    // strtok_r writes zeros into the text it splits, so it works on a copy; longer input is cut to
    // the buffer.
    ncpy(copy, text ? text : "", TMP_BF_SIZE - 1);
    const char* seps = " \t\r\n\\/,:;.-";
    char* save = nullptr;
    char* first = strtok_r(copy, seps, &save);
    char* second = first ? strtok_r(nullptr, seps, &save) : nullptr;
    // Two fields are the least that make a date. The third is an optional year, and fields after
    // it are ignored.
    if (!second) return 0;
    char* third = strtok_r(nullptr, seps, &save);

    char* day_field = first;
    char* month_field = second;
    // The setting decides which field is the day. The steps below overrule it when a name or a
    // number above 12 shows the order was the other one.
    if (ini_true(INI_date_day_first) == 0) {
        day_field = second;
        month_field = first;
    }
    auto digit = [](const char* s) { return *s >= '0' && *s <= '9'; };
    // A month name may come first or second.
    if (!digit(day_field) && digit(month_field)) {
        char* tmp = day_field;
        day_field = month_field;
        month_field = tmp;
    }
    if (!digit(day_field)) return 0;

    int day = atoi(day_field);
    int month = digit(month_field) ? atoi(month_field) : lib_month_to_int(month_field);
    // A number above 12 cannot be a month: "3/25" read day first gives day 3 and month 25, and is
    // turned into 25 March. When both exceed 12 there is no swap, and the month is clamped to 12.
    if (month > 12 && day < 13) {
        int tmp = day;
        day = month;
        month = tmp;
    }
    month = clamp(month, 1, 12);

    int now_year = lib_get_year();
    int year = third ? atoi(third) : now_year;
    if (year < 0) year = 0;
    // With 2024 as the current year, 04 gives 2024 - 20 = 2004 and 30 gives 2024 - 94 = 1930.
    if (year <= 99) {
        // The latest year not after this one that ends in those two digits.
        year = now_year - ((now_year - year) % 100 + 100) % 100;
    } else if (year <= 199) {
        // Three digits up to 199 are read as years counted from 1900, so 105 is 2005; 200 to 1799
        // are raised to 1800 below.
        year += 1900;
    } else if (year < 1800) {
        year = 1800;
    }
    d->year = year;
    d->month = month;
    // Comes last, since the length of February needs the final year.
    d->day = clamp(day, 1, lib_days_in_month(month, year));
    return 1;
}

// ---- Intervals and durations ----

// The settings table reads its time intervals with the same rules.
int64_t lib_time_parse(const char* text) { return ini_time_parse(text); }

// The unit is chosen before the number is rounded to one decimal: 90 seconds read as 1.5 minutes,
// and 3599 as 60.0 minutes. Negative values are shown as seconds.
const char* lib_time_approx(int64_t secs) {
    if (secs <= 59) return seconds_text(secs);
    double m = secs / 60.0;
    if (m < 60) return stringf("%1.1f %s", m, lang_get("minutes"));
    double h = m / 60;
    if (h < 24) return stringf("%1.1f %s", h, lang_get("hours"));
    double d = h / 24;
    if (d < 365) return stringf("%1.1f %s", d, lang_get("days"));
    return stringf("%1.1f %s", d / 365.25, lang_get("years"));
}

const char* lib_time_approx2(int64_t secs) {
    if (secs <= 59) return seconds_text(secs);
    // Each unit is rounded to the nearest from the one before it, already rounded: 5400 seconds
    // are 90 minutes and then (90 + 30) / 60 = 2 hours. Testing the rounded value means 3570
    // seconds read as 1 hour, not 60 minutes.
    int64_t m = (secs + 30) / 60;
    if (m <= 59) return one_unit(m, "minute", "minutes");
    int64_t h = (m + 30) / 60;
    if (h <= 23) return one_unit(h, "hour", "hours");
    int64_t d = (h + 12) / 24;
    if (d <= 364) return one_unit(d, "day", "days");
    return one_unit((d + 183) / 365, "year", "years");
}

const char* lib_time_approx3(int64_t secs) {
    if (secs < 0) secs = 0;
    if (secs <= 60) return seconds_text(secs);
    // Just above each change of unit the remainder is shown too, even when it is 0: 120 seconds
    // are 2 minutes and 0 seconds. From 300 seconds on, it is too small to matter and one rounded
    // unit is enough.
    if (secs < 300) return two_units(secs / 60, "minute", "minutes", secs % 60, "second", "seconds");
    int64_t m = (secs + 30) / 60;
    if (m <= 60) return one_unit(m, "minute", "minutes");
    if (m < 300) return two_units(m / 60, "hour", "hours", m % 60, "minute", "minutes");
    int64_t h = (m + 30) / 60;
    if (h <= 23) return one_unit(h, "hour", "hours");
    // Split from rounded hours: 100000 seconds are 1667 minutes, then 28 hours, shown as 1 day and
    // 4 hours.
    if (h < 96) return two_units(h / 24, "day", "days", h % 24, "hour", "hours");
    int64_t d = (h + 12) / 24;
    if (d <= 364) return one_unit(d, "day", "days");
    if (d < 1500) return two_units(d / 365, "year", "years", d % 365, "day", "days");
    return one_unit((d + 183) / 365, "year", "years");
}

int64_t lib_seconds_until_time(int year, int month, int day, int hour, int min, int sec) {
    // Accepts a full year or one counted from 1900, as lib_mktime passes it: 2005 and 105 mean the
    // same.
    if (year > 1900) year -= 1900;
    // Carries upward from seconds to days, in this order because each step can overfill the next.
    // The hour has to end within 0 to 23, as it is compared with the converted hour below; days
    // past the month's end are left to mktime.
    if (sec > 59) {
        min += sec / 60;
        sec %= 60;
    }
    if (min > 59) {
        hour += min / 60;
        min %= 60;
    }
    if (hour > 23) {
        day += hour / 24;
        hour %= 24;
    }
    struct tm tm {};
    tm.tm_year = year;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    tm.tm_isdst = 0;
    time_t when = mktime(&tm);
    struct tm local {};
    if (!localtime_r(&when, &local)) return 0;
    int64_t result = static_cast<int64_t>(when) - system_now();
    // mktime read the fields as standard time; take off what daylight saving moved.
    int shift = local.tm_hour - hour;
    while (shift > 12) shift -= 24;
    while (shift < -12) shift += 24;
    // For 12:00 in summer time, mktime gives the moment the clock shows 13:00, so shift is 1 and
    // an hour comes off. The loops above handle midnight: 23 turned into 0 is -23, which becomes
    // 1.
    return result - static_cast<int64_t>(shift) * 3600;
}

int64_t lib_mktime(const struct tm* tm) {
    // The clock reading added here cancels the one subtracted inside lib_seconds_until_time,
    // leaving the moment itself, to within a second should the clock tick between them. The
    // record's own tm_isdst is not used, and the record is not changed.
    return system_now() +
           lib_seconds_until_time(tm->tm_year, tm->tm_mon, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
}
