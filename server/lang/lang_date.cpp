#include "lang.h"

#include "common.h"
#include "dmalloc.h"
#include "ini.h"
#include "lang_internal.h"
#include "lib_time.h"
#include "parsedate.h"
#include "timer.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int TEXT_CHARS = 4999;

const char* const default_weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const default_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Texts of one language; loaded languages own them, the unloaded state points at literals.
struct lang_dates {
    const char* date_format;
    const char* date_format2;
    const char* weekdays[7];
    const char* months[12];
    const char* time_sep;
    int time_24;
    const char* am;
    const char* pm;
    bool owned;
};

const lang_dates unloaded = {"w, m d y",
                             "m d y",
                             {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                             {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                             ":",
                             0,
                             "am",
                             "pm",
                             false};

lang_dates dates[LANG_SLOTS] = {};

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

lang_dates* dates_of(int n) { return n >= 0 && n < LANG_SLOTS && dates[n].owned ? &dates[n] : nullptr; }

const lang_dates& current() {
    const lang_dates* d = lang_num_languages() ? dates_of(lang_current_num()) : nullptr;
    return d ? *d : unloaded;
}

// The user's local time now: asked for every row of a page of dates, so
// worked out once a second, and again when the user's offset is another.
const struct tm* user_now() {
    static int64_t at = 0;
    static int offset = 0;
    static struct tm kept = {};
    const int64_t now = time_now();
    if (at == 0 || now != at || offset != lib_cur_time_offset()) {
        kept = *lib_localtime_user(&now);
        at = now;
        offset = lib_cur_time_offset();
    }
    return &kept;
}

// Counts every change of a language's texts: a date text kept from before
// is not used after one.
unsigned texts_changed = 0;

void put(const char** slot, const char* text) {
    texts_changed++;
    if (*slot) d_free(const_cast<char*>(*slot));
    *slot = d_strdup(text);
}

void release(lang_dates& d) {
    if (!d.owned) return;
    texts_changed++;
    for (const char** p : {&d.date_format, &d.date_format2, &d.time_sep, &d.am, &d.pm})
        if (*p) d_free(const_cast<char*>(*p));
    for (const char*& w : d.weekdays)
        if (w) d_free(const_cast<char*>(w));
    for (const char*& m : d.months)
        if (m) d_free(const_cast<char*>(m));
    d = lang_dates{};
}

// Replaces names[0..count) by the blank- or tab-separated words of value, from the first.
void put_names(const char** names, int count, const char* value) {
    char copy[TEXT_CHARS + 1];
    ncpy(copy, value ? value : "", TEXT_CHARS);
    char* save = nullptr;
    int i = 0;
    for (char* w = strtok_r(copy, " \t\r\n", &save); w && i < count; w = strtok_r(nullptr, " \t\r\n", &save))
        put(&names[i++], w);
}

// Appends with the cut at most characters that printf's bound would make.
// The texts of a row's date are a few characters each: the first ones are
// copied one by one, what a longer one has beyond them at once.
inline void append_at_most(char* bf, int* len, const char* text, int most) {
    int l = *len;
    const char* t = text;
    while (*t && l < most && t - text < 8) bf[l++] = *t++;
    if (*t && l < most) {
        const size_t n = strnlen(t, static_cast<size_t>(most - l));
        memcpy(bf + l, t, n);
        l += static_cast<int>(n);
    }
    bf[l] = 0;
    *len = l;
}

void append(char* bf, int* len, const char* text) { append_at_most(bf, len, text, TEXT_CHARS); }

// "%d", or "%02d" with two set, without a format to read: these run for every row of a list.
inline void append_num(char* bf, int* len, int v, bool two, int most) {
    if (v >= 0 && v < 100 && *len + 2 <= most) { // hours, minutes, seconds, days
        if (two || v >= 10) bf[(*len)++] = static_cast<char>('0' + v / 10);
        bf[(*len)++] = static_cast<char>('0' + v % 10);
        bf[*len] = 0;
        return;
    }
    char num[24];
    if (two && v >= 0 && v < 10) {
        num[0] = '0';
        num[1] = static_cast<char>('0' + v);
        num[2] = 0;
    } else {
        bf_int_to_str(num, v);
    }
    append_at_most(bf, len, num, most); // cut where the bound falls
}

// The most a text of the temporary ring written by nsprintf or stringf holds.
constexpr int RING_CHARS = TMP_BF_SIZE - 2;

// Days from a to b, a not later than b; 10 when they are not near.
int day_dif_forward(const struct tm* a, const struct tm* b) {
    if (a->tm_year == b->tm_year && a->tm_mon == b->tm_mon) return b->tm_mday - a->tm_mday;
    if (a->tm_year == b->tm_year && b->tm_mon == a->tm_mon + 1)
        return b->tm_mday - a->tm_mday + lib_days_in_month(a->tm_mon + 1, a->tm_year + 1900);
    if (a->tm_mon == 11 && b->tm_mon == 0 && b->tm_year == a->tm_year + 1) return b->tm_mday - a->tm_mday + 31;
    return 10;
}

bool not_later(const struct tm* a, const struct tm* b) {
    if (a->tm_year != b->tm_year) return a->tm_year < b->tm_year;
    if (a->tm_mon != b->tm_mon) return a->tm_mon < b->tm_mon;
    return a->tm_mday <= b->tm_mday;
}

} // namespace

// ---- Per-language values ----

void lang_dates_defaults(int n) {
    if (n < 0 || n >= LANG_SLOTS) return;
    lang_dates& d = dates[n];
    release(d);
    d.owned = true;
    put(&d.date_format, unloaded.date_format);
    put(&d.date_format2, unloaded.date_format2);
    for (int i = 0; i < 7; i++) put(&d.weekdays[i], default_weekdays[i]);
    for (int i = 0; i < 12; i++) put(&d.months[i], default_months[i]);
    put(&d.time_sep, unloaded.time_sep);
    d.time_24 = 0;
    put(&d.am, unloaded.am);
    put(&d.pm, unloaded.pm);
}

void lang_dates_free_all() {
    for (lang_dates& d : dates) release(d);
}

void lang_dates_from_phrase(int n, const char* english, const char* translation) {
    lang_dates* d = dates_of(n);
    if (!d || !english) return;
    for (int i = 0; i < 7; i++)
        if (strcmp(english, default_weekdays[i]) == 0) put(&d->weekdays[i], translation);
    for (int i = 0; i < 12; i++)
        if (strcmp(english, default_months[i]) == 0) put(&d->months[i], translation);
}

const char* lang_dates_time_sep(int n) { return dates_of(n) ? dates[n].time_sep : unloaded.time_sep; }
int lang_dates_time_24(int n) { return dates_of(n) ? dates[n].time_24 : unloaded.time_24; }
const char* lang_dates_am(int n) { return dates_of(n) ? dates[n].am : unloaded.am; }
const char* lang_dates_pm(int n) { return dates_of(n) ? dates[n].pm : unloaded.pm; }

void lang_init_date_format(int n, const char* value) {
    if (lang_dates* d = dates_of(n)) put(&d->date_format, value ? value : "");
}

void lang_init_date_format_no_wday(int n, const char* value) {
    if (lang_dates* d = dates_of(n)) put(&d->date_format2, value ? value : "");
}

void lang_init_time_format(int n, const char* value) {
    lang_dates* d = dates_of(n);
    if (!d) return;
    const char* words[3] = {};
    char copy[TEXT_CHARS + 1];
    ncpy(copy, value ? value : "", TEXT_CHARS);
    char* save = nullptr;
    int count = 0;
    for (char* w = strtok_r(copy, " \t\r\n", &save); w && count < 3; w = strtok_r(nullptr, " \t\r\n", &save))
        words[count++] = w;
    if (count == 0) return;
    put(&d->time_sep, words[0]);
    d->time_24 = count == 1;
    if (count >= 2) put(&d->am, words[1]);
    if (count >= 3) put(&d->pm, words[2]);
}

void lang_init_weekdays(int n, const char* value) {
    if (lang_dates* d = dates_of(n)) put_names(d->weekdays, 7, value);
}

void lang_init_months(int n, const char* value) {
    if (lang_dates* d = dates_of(n)) put_names(d->months, 12, value);
}

// ---- Texts ----

namespace {

// The rows of a list mostly share a day: each form's last text is kept.
struct kept_date {
    unsigned changed = 0;
    const lang_dates* d = nullptr;
    int wday = -1, mday = 0, mon = 0, year = 0, len = 0;
    char text[TEXT_CHARS + 1] = "";
};

// The date text of tm in the current language, with or without its weekday.
const kept_date& date_text(const struct tm* tm, int weekday) {
    const lang_dates& d = current();
    static kept_date kept[2];
    kept_date& k = kept[weekday ? 1 : 0];
    if (k.d == &d && k.changed == texts_changed && k.wday == tm->tm_wday && k.mday == tm->tm_mday &&
        k.mon == tm->tm_mon && k.year == tm->tm_year)
        return k;
    char* bf = k.text;
    bf[0] = 0;
    int len = 0;
    for (const char* f = weekday ? d.date_format : d.date_format2; *f; f++) {
        char letter[2] = {*f, 0};
        switch (*f) {
        case 'w': append(bf, &len, tm->tm_wday >= 0 && tm->tm_wday <= 6 ? d.weekdays[tm->tm_wday] : letter); break;
        case 'm': append(bf, &len, tm->tm_mon >= 0 && tm->tm_mon <= 11 ? d.months[tm->tm_mon] : letter); break;
        case 'd': append_num(bf, &len, tm->tm_mday, false, TEXT_CHARS); break;
        case 'y': append_num(bf, &len, tm->tm_year + 1900, false, TEXT_CHARS); break;
        default: append(bf, &len, letter); break;
        }
    }
    k.d = &d;
    k.changed = texts_changed;
    k.wday = tm->tm_wday;
    k.mday = tm->tm_mday;
    k.mon = tm->tm_mon;
    k.year = tm->tm_year;
    k.len = len;
    return k;
}

// Appends the n characters of text, cut at most as append_at_most cuts.
void append_n(char* bf, int* len, const char* text, size_t n, int most) {
    if (*len >= most) return;
    n = std::min(n, static_cast<size_t>(most - *len));
    memcpy(bf + *len, text, n);
    *len += static_cast<int>(n);
    bf[*len] = 0;
}

} // namespace

const char* lang_date_string(const struct tm* tm, int weekday) {
    const kept_date& k = date_text(tm, weekday);
    char* bf = get_tmp_bf();
    memcpy(bf, k.text, static_cast<size_t>(k.len) + 1);
    return bf;
}

const char* lang_date_string_short(const struct tm* tm) {
    int dif = lib_day_dif(tm, user_now());
    if (dif == 0) return lang_get("Today");
    if (dif == 1) return lang_get("Yesterday");
    if (dif == -1) return lang_get("Tomorrow");
    return lang_date_string(tm, 0);
}

const char* lang_month_name(int month) { return current().months[clamp(month, 1, 12) - 1]; }

uint64_t lang_month_names_stamp() {
    const lang_dates& d = current();
    const uint64_t which = &d == &unloaded ? LANG_SLOTS : static_cast<uint64_t>(&d - dates);
    return static_cast<uint64_t>(texts_changed) << 8 | which;
}

const char* lang_time_string(const struct tm* tm) {
    const lang_dates& d = current();
    char* bf = get_tmp_bf();
    int len = 0;
    bf[0] = 0;
    int hour = tm->tm_hour;
    if (!d.time_24) {
        if (hour >= 12) hour -= 12;
        if (hour == 0) hour = 12;
    }
    append_num(bf, &len, hour, d.time_24, RING_CHARS);
    append_at_most(bf, &len, d.time_sep, RING_CHARS);
    append_num(bf, &len, tm->tm_min, true, RING_CHARS);
    if (ini_true(INI_time_show_seconds)) {
        append_at_most(bf, &len, d.time_sep, RING_CHARS);
        append_num(bf, &len, tm->tm_sec, true, RING_CHARS);
    }
    if (!d.time_24) {
        append_at_most(bf, &len, " ", RING_CHARS);
        append_at_most(bf, &len, tm->tm_hour < 12 ? d.am : d.pm, RING_CHARS);
    }
    return bf;
}

const char* lang_datetime_string_at(const struct tm* tm, const char* time, const char* zone) {
    const kept_date& date = date_text(tm, 1);
    char* bf = get_tmp_bf();
    int len = 0;
    bf[0] = 0;
    append_n(bf, &len, date.text, static_cast<size_t>(date.len), RING_CHARS);
    append_n(bf, &len, " ", 1, RING_CHARS);
    append_n(bf, &len, time, strlen(time), RING_CHARS);
    if (ini_true(INI_timezone_add) && zone) append_at_most(bf, &len, zone, RING_CHARS);
    return bf;
}

const char* lang_datetime_string(const struct tm* tm, const char* zone) {
    return lang_datetime_string_at(tm, lang_time_string(tm), zone);
}

const char* lang_covert_datetime(const char* text) {
    int64_t t = parsedate(text ? text : "");
    if (t == 0) return text ? text : ""; // an unreadable date is shown as it came
    return lib_datetime_string(t);
}

int lib_day_dif(const struct tm* a, const struct tm* b) {
    if (not_later(a, b)) return day_dif_forward(a, b);
    return -day_dif_forward(b, a);
}
