/*
 * Turns a date's text into a time value by cutting a copy into fields and reading them strictly in
 * order: optional weekday, day, month, year, time and up to two zone fields. parsedate drives the
 * walk, and month_find, get_hour and get_zone each read one field; get_zone reuses get_hour for
 * digits and the name table for the rest. A missing day, month or year ends the parse with 0,
 * while a missing time or zone does not. The fields are shifted to local standard time before
 * mktime converts them.
 */
#include "parsedate.h"

#include "dir.h"
#include "emsg.h"
#include "safe.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Names must be lower case, because tzone_find lowers its input and then compares exactly.
struct zone_name {
    const char* name;
    int hhmm; // offset east of GMT as signed hhmm
};

// Daylight-saving names carry their summer offsets (EDT -0400, BST +0100).
const zone_name zones[] = {
    {"gmt", 0},      {"ut", 0},       {"utc", 0},      {"cut", 0},      {"z", 0},        {"wet", 0},
    {"bst", 100},    {"nst", -330},   {"ndt", -230},   {"ast", -400},   {"adt", -300},   {"est", -500},
    {"edt", -400},   {"cst", -600},   {"cdt", -500},   {"mst", -700},   {"mdt", -600},   {"pst", -800},
    {"pdt", -700},   {"yst", -900},   {"ydt", -800},   {"akst", -900},  {"akdt", -800},  {"hst", -1000},
    {"hast", -1000}, {"hadt", -900},  {"mez", 100},    {"cet", 100},    {"met", 100},    {"ces", 200},
    {"cest", 200},   {"mezt", 200},   {"eet", 200},    {"msk", 300},    {"msd", 400},    {"wast", 800},
    {"hkt", 800},    {"cct", 800},    {"wadt", 900},   {"jst", 900},    {"kst", 900},    {"cast", 930},
    {"cadt", 1030},  {"kdt", 1000},   {"east", 1000},  {"eadt", 1100},  {"nzst", 1200},  {"nzdt", 1300},
};

const char* const months[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

int hhmm_to_seconds(int hhmm) {
    int sign = hhmm < 0 ? -1 : 1;
    int v = hhmm * sign;
    // Hours and minutes are split in decimal: -330 is 3 h 30 min, so 12600 seconds, returned as
    // -12600.
    return sign * ((v / 100) * 3600 + (v % 100) * 60);
}

// Military letters: A-I and K-M are +1..+12 hours, N-Y are -1..-12; J (local) and Z are GMT.
int military_zone(char c) {
    if (c >= 'a' && c <= 'i') return (c - 'a' + 1) * 3600;
    // The letter j is skipped, so k continues at 10 where i ended at 9.
    if (c >= 'k' && c <= 'm') return (c - 'k' + 10) * 3600;
    if (c >= 'n' && c <= 'y') return -(c - 'n' + 1) * 3600;
    return 0;
}

// Header lines arrive with CR LF; a CR must not glue itself to the zone.
constexpr const char* FIRST_SEPS = ", \n\t\r";
constexpr const char* SEPS = " \n\t\r";

// Far beyond any real offset, and small enough that two of them add up without overflow.
constexpr int64_t ZONE_LIMIT = 1000000000;

} // namespace

int month_find(const char* text) {
    char low[8];
    // The bound leaves a byte for the terminator. Longer words are cut to 7 characters, which
    // still cannot equal a three-letter name.
    ncpy(low, text ? text : "", sizeof low - 1);
    strlwr(low);
    for (int i = 0; i < 12; i++)
        if (strcmp(low, months[i]) == 0) return i;
    return -1;
}

int tzone_find(const char* name) {
    char low[31];
    ncpy(low, name ? name : "", 30);
    strlwr(low);
    if (low[0] && !low[1]) return military_zone(low[0]);
    for (const zone_name& z : zones)
        if (strcmp(low, z.name) == 0) return hhmm_to_seconds(z.hhmm);
    return 0;
}

int get_hour(const char* text, int* hours, int* minutes, int* seconds) {
    *hours = *minutes = *seconds = 0;
    char bf[191];
    ncpy(bf, text ? text : "", 190);
    char* colon = strchr(bf, ':');
    if (colon) {
        *hours = atoi(bf);
        *minutes = atoi(colon + 1);
        char* second = strchr(colon + 1, ':');
        if (second) *seconds = atoi(second + 1);
        return 1;
    }
    char two[3] = {0, 0, 0};
    // Without a colon the length decides the split: "930" is 9 and 30, "0930" is 09 and 30. Other
    // lengths are refused with all outputs at 0.
    switch (strlen(bf)) {
    case 2: *hours = atoi(bf); return 1;
    case 3:
        two[0] = bf[0];
        *hours = atoi(two);
        *minutes = atoi(bf + 1);
        return 1;
    case 4:
        two[0] = bf[0];
        two[1] = bf[1];
        *hours = atoi(two);
        *minutes = atoi(bf + 2);
        return 1;
    default: return 0;
    }
}

int get_zone(const char* text) {
    if (!text) return 0;
    int sign = 1;
    if (*text == '+') text++;
    if (*text == '-') {
        sign = -1;
        text++;
    }
    if (!isdigit(static_cast<unsigned char>(*text))) return tzone_find(text);
    int h, m, s;
    if (!get_hour(text, &h, &m, &s)) return 0;
    // Figures no zone can have are unreadable, not an overflow.
    int64_t offset = sign * (int64_t{h} * 3600 + int64_t{m} * 60 + s);
    return offset > ZONE_LIMIT || offset < -ZONE_LIMIT ? 0 : static_cast<int>(offset);
}

int64_t parsedate(const char* text) {
    char copy[200];
    ncpy(copy, text ? text : "", 199);
    char* save = nullptr;
    char* field = strtok_r(copy, FIRST_SEPS, &save);
    // A first field that does not start with a digit is skipped unchecked as the weekday.
    if (field && !isdigit(static_cast<unsigned char>(*field))) field = strtok_r(nullptr, SEPS, &save); // weekday
    if (!field) return 0;

    struct tm tm {};
    tm.tm_mday = atoi(field);
    if (tm.tm_mday == 0) return 0;

    field = strtok_r(nullptr, SEPS, &save);
    tm.tm_mon = field ? month_find(field) : -1;
    if (tm.tm_mon < 0) return 0;

    field = strtok_r(nullptr, SEPS, &save);
    if (!field) return 0;
    int year = atoi(field);
    // tm_year counts from 1900: 5 becomes 105 (2005), 99 stays 99 (1999), 2005 becomes 105.
    if (year < 50) year += 100;
    else if (year > 200) year -= 1900;
    if (year == 0) return 0;
    tm.tm_year = year;

    field = strtok_r(nullptr, SEPS, &save);
    if (field) get_hour(field, &tm.tm_hour, &tm.tm_min, &tm.tm_sec);

    bool has_zone = false;
    int zone = 0;
    if (field && (field = strtok_r(nullptr, SEPS, &save)) != nullptr) {
        has_zone = true;
        zone = get_zone(field);
        field = strtok_r(nullptr, SEPS, &save);
        // A second zone field is added to the first: "GMT +0100" gives 0 + 3600. A bracketed name
        // such as "(CET)" matches no table entry and adds 0.
        if (field) zone += get_zone(field);
    }

    tm.tm_isdst = 0;
    // mktime normalizes the struct it is given, so a copy is used to find the approximate moment
    // and tm keeps the fields as written.
    struct tm probe = tm;
    time_t t0 = mktime(&probe);
    // mktime reads the fields as local standard time: move them by the
    // difference between that and the zone they were written in.
    int adjust = has_zone ? -zone : -lib_cur_timezone_offset_mins_at(t0, 0) * 60;
    dmsg("xtzone1=%d\n", adjust);
    // If local time is 120 minutes east, a +0100 date gets -3600 + 7200 = 3600, and 10:00 becomes
    // 11:00.
    adjust += lib_cur_timezone_offset_mins_at(t0, 1) * 60;
    dmsg("xtzone2=%d\n", adjust);
    if (adjust > 97200 || adjust < -97200) adjust = 0;
    dmsg("xtzone3=%d\n", adjust);

    // Division truncates toward zero, so both parts share a sign: -12600 gives -3 hours and -30
    // minutes. Values pushed out of range are carried into the day, month or year by mktime.
    tm.tm_hour += adjust / 3600;
    tm.tm_min += (adjust % 3600) / 60;
    time_t t = mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(t);
}
