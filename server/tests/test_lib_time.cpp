#include "lib_time.h"

#include "ini.h"
#include "parsedate.h"
#include "timer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>

#include "testsupport.h"
#include <string>

namespace {

int64_t fake_now = 0;
int64_t fake_seconds() { return fake_now; }

// A fixed server clock for one test.
class FixedClock {
public:
    explicit FixedClock(int64_t t) {
        fake_now = t;
        time_set_system_clock_hook(fake_seconds);
    }
    ~FixedClock() { time_set_system_clock_hook(nullptr); }
};

// One setting for one test; the ones used here all default to empty or false.
class SettingGuard {
public:
    SettingGuard(const char* name, const char* value) : name_(name) { ini_set_by_name(name, value); }
    ~SettingGuard() { ini_set_by_name(name_, ""); }
private:
    const char* name_;
};

// 2005-03-07 10:00:00 UTC, a Monday.
constexpr int64_t MAR7_10UTC = 1110189600;

} // namespace

TEST(LibTime, RingKeepsNinetyNineRecords) {
    int64_t t = MAR7_10UTC;
    struct tm* first = lib_localtime(&t);
    int mday = first->tm_mday;
    int64_t other = 0;
    for (int i = 0; i < 98; i++) lib_gmtime(&other);
    EXPECT_EQ(first->tm_mday, mday);
    lib_tm_buf();
    EXPECT_EQ(lib_localtime(&other), first); // the 101st hand-out is the 1st record again
}

TEST(LibTime, UnconvertibleTimeGivesZeroRecord) {
    int64_t huge = INT64_C(1) << 62;
    struct tm* tm = lib_localtime(&huge);
    EXPECT_EQ(tm->tm_year, 0);
    EXPECT_EQ(tm->tm_mday, 0);
    EXPECT_EQ(tm->tm_hour, 0);
}

// Expected texts from Python 3's email.utils.formatdate(t, usegmt=True).
TEST(LibTime, WebDatesAgreeWithPython) {
    const struct {
        int64_t t;
        const char* text;
    } cases[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},          {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {1110186000, "Mon, 07 Mar 2005 09:00:00 GMT"}, {1582979696, "Sat, 29 Feb 2020 12:34:56 GMT"},
        {2147483647, "Tue, 19 Jan 2038 03:14:07 GMT"}, {4102444800, "Fri, 01 Jan 2100 00:00:00 GMT"},
    };
    for (const auto& c : cases) EXPECT_STREQ(lib_web_date_at(c.t), c.text);
    const char* a = lib_web_date_at(0);
    EXPECT_EQ(lib_web_date_at(0), a);
    EXPECT_STREQ(lib_web_date_at(1110186000), "Mon, 07 Mar 2005 09:00:00 GMT");
    EXPECT_STREQ(lib_web_date_at(1110186000), "Mon, 07 Mar 2005 09:00:00 GMT"); // cached
    // A reply's two dates in turn (now, a cookie's expiry): each right, the
    // first still right once the second is asked.
    for (int round = 0; round < 3; round++) {
        const char* now = lib_web_date_at(1110186000);
        const char* later = lib_web_date_at(1110186000 + 31536000);
        EXPECT_STREQ(now, "Mon, 07 Mar 2005 09:00:00 GMT");
        EXPECT_STREQ(later, "Tue, 07 Mar 2006 09:00:00 GMT");
    }
    FixedClock clock(951782400);
    EXPECT_STREQ(lib_web_date(), "Tue, 29 Feb 2000 00:00:00 GMT");
}

TEST(LibTime, CtimeForms) {
    ktest::ZoneGuard zone("UTC");
    int64_t t = MAR7_10UTC + 5;
    EXPECT_STREQ(my_ctime(&t), "Mon Mar  7 10:00:05 2005\n");
    EXPECT_STREQ(get_time(t), "Mon Mar  7 10:00:05 2005");
    EXPECT_STREQ(short_time(t), "Mar  7 10:00:05");
    EXPECT_STREQ(very_short_time(t), "10:00:05");
    EXPECT_EQ(strlen(my_ctime2()), 25u);
}

TEST(LibTime, MailAndNewsDates) {
    ktest::ZoneGuard zone("America/New_York");
    EXPECT_STREQ(lib_nntp_time(1110186000), "7 Mar 2005 04:00:00 -0500");
    EXPECT_STREQ(lib_nntp_time(1120744800), "7 Jul 2005 10:00:00 -0400");
    // The current-time forms read back to the system clock's now.
    int64_t before = time(nullptr);
    int64_t mail = parsedate(lib_email_date());
    int64_t news = parsedate(lib_nntp_date());
    int64_t after = time(nullptr);
    EXPECT_GE(mail, before);
    EXPECT_LE(mail, after);
    EXPECT_GE(news, before);
    EXPECT_LE(news, after);
    EXPECT_EQ(strncmp(lib_email_date(), get_time(before), 3), 0); // starts with the weekday
    {
        SettingGuard post("timezone_post", "EST");
        EXPECT_STREQ(lib_nntp_time(1110186000), "7 Mar 2005 04:00:00 EST");
    }
    SettingGuard post("timezone_post", "x");
    EXPECT_STREQ(lib_timezone(1110186000), "-0500");
}

TEST(LibTime, ZoneTexts) {
    const struct {
        int mins;
        const char* text;
    } cases[] = {{0, "+0000"}, {-330, "-0530"}, {60, "+0100"}, {765, "+1245"}, {-720, "-1200"}, {330, "+0530"}};
    for (const auto& c : cases) EXPECT_STREQ(lib_offset_to_timezone(c.mins), c.text) << c.mins;

    ktest::ZoneGuard zone("Asia/Kolkata");
    EXPECT_EQ(lib_cur_timezone_offset_mins(), 330);
    EXPECT_STREQ(lib_cur_timezone_offset(), "+0530");
    EXPECT_STREQ(lib_timezone(MAR7_10UTC), "+0530");
    int64_t now = time(nullptr);
    struct tm gm {};
    time_t tt = static_cast<time_t>(now);
    gmtime_r(&tt, &gm);
    int ahead = lib_seconds_ahead_of_GMT((gm.tm_hour + 2) % 24, gm.tm_min, gm.tm_sec);
    EXPECT_TRUE(ahead == 7200 || ahead == 7201 || ahead == 7200 - 86400 || ahead == 7201 - 86400) << ahead;
}

TEST(LibTime, DisplayOffsetShiftsUserTexts) {
    ktest::ZoneGuard zone("UTC");
    const int64_t late = MAR7_10UTC + 13 * 3600 + 1800; // 23:30 local
    std::string next_day = lib_date_string_long(late + 3600);
    std::string same_day = lib_date_string_long(late);
    ASSERT_NE(next_day, same_day);

    lib_set_time_offset(3600);
    EXPECT_EQ(lib_cur_time_offset(), 3600);
    EXPECT_EQ(lib_adjust_time_t(late), late + 3600);
    EXPECT_EQ(lib_date_string_long(late), next_day);
    {
        SettingGuard add("timezone_add", "true");
        EXPECT_EQ(lib_date_string_long(late), next_day); // moved beyond the tolerance: no zone
        lib_set_time_offset(600);
        EXPECT_EQ(lib_date_string_long(late), same_day + " +0000");
        EXPECT_NE(std::string(lib_datetime_string(late)).find(" +0000"), std::string::npos);
        EXPECT_EQ(std::string(lib_datetime_string_no_adjust(late)).find("+0000"), std::string::npos);
        lib_revert_time_offset();
        EXPECT_EQ(lib_cur_time_offset(), 3600);
    }
    lib_set_time_offset(0);
    EXPECT_EQ(lib_date_string_long(late), same_day);

    struct tm tm {};
    const struct {
        int offset, beyond;
    } tolerance[] = {{1200, 0}, {-1200, 0}, {1201, 1}, {-1201, 1}, {0, 0}};
    for (const auto& c : tolerance) {
        int64_t t = MAR7_10UTC;
        tm = *lib_localtime(&t);
        lib_set_time_offset(c.offset);
        EXPECT_EQ(lib_adjust_time(&tm), c.beyond) << c.offset;
        EXPECT_EQ(static_cast<int64_t>(timegm(&tm)), MAR7_10UTC + c.offset);
    }
    lib_set_time_offset(0);
    std::string gmt = lib_datetime_string_GMT(MAR7_10UTC);
    EXPECT_EQ(gmt.substr(gmt.size() - 4), " GMT");
}

TEST(LibTime, ClockDifferenceAcrossMonthEnds) {
    ktest::ZoneGuard zone("UTC");
    const struct {
        int64_t now;
        int day, hour, min, sec;
        int expected;
    } cases[] = {
        {1109678400, 1, 13, 0, 0, 3600},           // 1 Mar 2005 12:00
        {1109678400, 1, 11, 59, 30, -30},
        {1109678400, 2, 12, 0, 0, 86400},
        {1109678400, 31, 12, 0, 0, -86400},        // the other clock is still on the last day
        {1109678400, 28, 11, 0, 0, -86400 - 3600},
        {1109678400, 15, 12, 0, 0, 0},             // far days count as the same day
        {1112270400, 1, 12, 0, 0, 86400},          // 31 Mar 2005 12:00, the other clock on the 1st
        {1112270400, 30, 12, 0, 0, -86400},
    };
    for (const auto& c : cases) {
        FixedClock clock(c.now);
        EXPECT_EQ(lib_time_diff(c.day, c.hour, c.min, c.sec), c.expected) << c.now << " day " << c.day;
    }
}

// Clock fields of a form or a peer's line out of any clock's range.
TEST(LibTime, ClockDifferenceOfFieldsPastAnyClockIsHeld) {
    ktest::ZoneGuard zone("UTC");
    FixedClock clock(1109678400);
    EXPECT_EQ(lib_time_diff(1, 61432705, 0, 0), 1000000000);
    EXPECT_EQ(lib_time_diff(1, INT_MAX, INT_MAX, INT_MAX), 1000000000);
    EXPECT_EQ(lib_time_diff(1, INT_MIN, INT_MIN, INT_MIN), -1000000000);
    EXPECT_EQ(lib_time_diff(1, 13, 0, 0), 3600);
    // The day too is the peer's, up to the int's ends: on the 1st a day past
    // the 27th is the last month's end, and one below 1 is no day near.
    EXPECT_EQ(lib_time_diff(28, 12, 0, 0), -86400);
    EXPECT_EQ(lib_time_diff(INT_MAX, 12, 0, 0), -86400);
    EXPECT_EQ(lib_time_diff(INT_MIN, 12, 0, 0), 0);
    EXPECT_EQ(lib_time_diff(0, 12, 0, 0), -86400) << "the day before the 1st";
}

TEST(LibTime, CalendarIntegers) {
    mydate d{2004, 2, 30};
    EXPECT_EQ(lib_mydate_to_int(&d), 2004 * 1000 + 2 * 50 + 29);
    EXPECT_EQ(d.day, 29);
    d = {2005, 14, 0};
    EXPECT_EQ(lib_mydate_to_int(&d), 2005 * 1000 + 12 * 50 + 1);
    mydate back{};
    lib_int_to_mydate(&back, 2004 * 1000 + 3 * 50 + 5);
    EXPECT_EQ(back.year, 2004);
    EXPECT_EQ(back.month, 3);
    EXPECT_EQ(back.day, 5);
    mydate a{2004, 12, 31}, b{2005, 1, 1};
    EXPECT_LT(lib_mydate_to_int(&a), lib_mydate_to_int(&b));

    const struct {
        int year, leap;
    } leaps[] = {{2000, 1}, {1900, 0}, {2004, 1}, {2005, 0}, {2100, 0}, {2400, 1}};
    for (const auto& c : leaps) EXPECT_EQ(lib_is_leap_year(c.year), c.leap) << c.year;
    const struct {
        int month, year, days;
    } months[] = {{2, 2004, 29}, {2, 2005, 28}, {4, 2005, 30}, {12, 2005, 31}, {13, 2005, 31}, {0, 2005, 31}};
    for (const auto& c : months) EXPECT_EQ(lib_days_in_month(c.month, c.year), c.days) << c.month;

    const struct {
        mydate birth, today;
        int age;
    } ages[] = {
        {{1970, 5, 10}, {2005, 5, 10}, 35},
        {{1970, 5, 10}, {2005, 5, 9}, 34},
        {{1970, 5, 10}, {2005, 4, 30}, 34},
        {{1970, 5, 10}, {2005, 6, 1}, 35},
    };
    for (const auto& c : ages) EXPECT_EQ(lib_myage(&c.birth, &c.today), c.age);

    ktest::ZoneGuard zone("UTC");
    FixedClock clock(MAR7_10UTC);
    mydate now{};
    lib_mydate_now(&now);
    EXPECT_EQ(now.year, 2005);
    EXPECT_EQ(now.month, 3);
    EXPECT_EQ(now.day, 7);
    EXPECT_EQ(lib_get_year(), 2005);
    EXPECT_STREQ(lib_int_to_date(2005 * 1000 + 3 * 50 + 7), lib_date_string_short(MAR7_10UTC));
}

TEST(LibTime, MonthNames) {
    EXPECT_STREQ(lib_month_name(2), "Febuary");
    EXPECT_STREQ(lib_month_name(0), "January");
    EXPECT_STREQ(lib_month_name(99), "December");
    const struct {
        const char* text;
        int month;
    } cases[] = {
        {"march", 3}, {"FEBUARY", 2}, {"February", 2}, {"Feb", 2}, {"sept", 9},
        {"dec", 12},  {"xyz", 12},    {"ma", 1},       {"", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(lib_month_to_int(c.text), c.month) << c.text;
    EXPECT_EQ(lib_month_to_int(nullptr), 1);
    EXPECT_EQ(lib_month_to_int_old("NOV"), 11);
    EXPECT_EQ(lib_month_to_int_old("December"), 12);
    EXPECT_EQ(lib_month_to_int_old("foo"), 12);
}

TEST(LibTime, TypedDates) {
    ktest::ZoneGuard zone("UTC");
    FixedClock clock(1718452800); // 15 Jun 2024
    const struct {
        const char* text;
        int day_first, ok, year, month, day;
    } cases[] = {
        {"March 5", 0, 1, 2024, 3, 5},     {"5 March", 0, 1, 2024, 3, 5},    {"13/5/2004", 0, 1, 2004, 5, 13},
        {"5/13/2004", 0, 1, 2004, 5, 13},  {"2/30/2004", 0, 1, 2004, 2, 29}, {"1-2-05", 0, 1, 2005, 1, 2},
        {"1.2.99", 0, 1, 1999, 1, 2},      {"1/2/24", 0, 1, 2024, 1, 2},     {"1/2/25", 0, 1, 1925, 1, 2},
        {"1/2/150", 0, 1, 2050, 1, 2},     {"1/2/1500", 0, 1, 1800, 1, 2},   {"1/2/2100", 0, 1, 2100, 1, 2},
        {"5/3/2004", 1, 1, 2004, 3, 5},    {"March 5, 2004", 1, 1, 2004, 3, 5}, {"March", 0, 0, 0, 0, 0},
        {"March May", 0, 0, 0, 0, 0},      {"", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SettingGuard first("date_day_first", c.day_first ? "true" : "false");
        mydate d{-1, -1, -1};
        EXPECT_EQ(lib_date_parse(c.text, &d), c.ok) << c.text;
        EXPECT_EQ(d.year, c.year) << c.text;
        EXPECT_EQ(d.month, c.month) << c.text;
        EXPECT_EQ(d.day, c.day) << c.text;
    }
}

TEST(LibTime, IntervalsAndDurations) {
    const struct {
        const char* text;
        int64_t secs;
    } intervals[] = {
        {"2h", 7200},        {"1mo", 2592000}, {"1.5d", 129600},      {"1Y", 31536000}, {"90", 90},
        {"5m", 300},         {"1w", 604800},   {" 3 H", 10800},      {"-5m", -5},       {"99999999y", 2147483646},
    };
    for (const auto& c : intervals) EXPECT_EQ(lib_time_parse(c.text), c.secs) << c.text;

    const struct {
        int64_t secs;
        const char* approx;
        const char* approx2;
        const char* approx3;
    } cases[] = {
        {1, "1 second", "1 second", "1 second"},
        {45, "45 seconds", "45 seconds", "45 seconds"},
        {60, "1.0 minutes", "1 minute", "60 seconds"},
        {61, "1.0 minutes", "1 minute", "1 minute and 1 second"},
        {90, "1.5 minutes", "2 minutes", "1 minute and 30 seconds"},
        {3600, "1.0 hours", "1 hour", "60 minutes"},
        {3700, "1.0 hours", "1 hour", "1 hour and 2 minutes"},
        {7200, "2.0 hours", "2 hours", "2 hours and 0 minutes"},
        {86400, "1.0 days", "1 day", "1 day and 0 hours"},
        {90000, "1.0 days", "1 day", "1 day and 1 hour"},
        {400 * 86400, "1.1 years", "1 year", "1 year and 35 days"},
        {2000 * 86400, "5.5 years", "5 years", "5 years"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(lib_time_approx(c.secs), c.approx) << c.secs;
        EXPECT_STREQ(lib_time_approx2(c.secs), c.approx2) << c.secs;
        EXPECT_STREQ(lib_time_approx3(c.secs), c.approx3) << c.secs;
    }
    EXPECT_STREQ(lib_time_approx3(-5), "0 seconds");
}

TEST(LibTime, SecondsUntilWallClockTime) {
    ktest::ZoneGuard zone("Europe/Berlin");
    // Summer and winter wall-clock times, and fields that carry over.
    const struct {
        int year, month, day, hour, min, sec;
        int y, mo, d, h, mi;
    } cases[] = {
        {2030, 6, 1, 12, 0, 0, 2030, 6, 1, 12, 0},
        {2030, 0, 15, 8, 30, 0, 2030, 0, 15, 8, 30},
        {130, 6, 1, 11, 59, 60, 2030, 6, 1, 12, 0},
        {2030, 11, 31, 23, 60, 0, 2031, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        struct tm want {};
        want.tm_year = c.y - 1900;
        want.tm_mon = c.mo;
        want.tm_mday = c.d;
        want.tm_hour = c.h;
        want.tm_min = c.mi;
        want.tm_isdst = -1;
        int64_t target = static_cast<int64_t>(mktime(&want));
        int64_t got = lib_seconds_until_time(c.year, c.month, c.day, c.hour, c.min, c.sec);
        int64_t expected = target - time(nullptr);
        EXPECT_LE(got - expected, 1) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_GE(got - expected, -1) << c.year << "-" << c.month << "-" << c.day;
    }
    struct tm rec {};
    rec.tm_year = 130;
    rec.tm_mon = 6;
    rec.tm_mday = 1;
    rec.tm_hour = 12;
    struct tm want = rec;
    want.tm_isdst = -1;
    int64_t target = static_cast<int64_t>(mktime(&want));
    int64_t got = lib_mktime(&rec);
    EXPECT_LE(got - target, 1);
    EXPECT_GE(got - target, -1);
}

namespace {

// lib_localtime of t field by field against the C library's own conversion.
void expect_as_libc(int64_t t, const char* zone) {
    time_t x = static_cast<time_t>(t);
    struct tm want {};
    ASSERT_NE(localtime_r(&x, &want), nullptr);
    const struct tm* got = lib_localtime(&t);
    const std::string at = std::string(zone) + " at " + std::to_string(t);
    EXPECT_EQ(got->tm_year, want.tm_year) << at;
    EXPECT_EQ(got->tm_mon, want.tm_mon) << at;
    EXPECT_EQ(got->tm_mday, want.tm_mday) << at;
    EXPECT_EQ(got->tm_wday, want.tm_wday) << at;
    EXPECT_EQ(got->tm_yday, want.tm_yday) << at;
    EXPECT_EQ(got->tm_hour, want.tm_hour) << at;
    EXPECT_EQ(got->tm_min, want.tm_min) << at;
    EXPECT_EQ(got->tm_sec, want.tm_sec) << at;
    EXPECT_EQ(got->tm_isdst, want.tm_isdst) << at;
    EXPECT_EQ(got->tm_gmtoff, want.tm_gmtoff) << at;
    EXPECT_STREQ(got->tm_zone, want.tm_zone) << at;
}

} // namespace

// Rows of a list share their days' conversions: every time of a day, the
// days summer time begins and ends included, reads as the C library has it,
// and so does the same time under another zone once tzset has changed it.
TEST(LibTime, LocalTimesOfRowsAgreeAcrossDaylightSavingAndZones) {
    struct span {
        const char* zone;
        int64_t from; // a few days around a change
    };
    const span spans[] = {
        {"Europe/Berlin", 1774656000 - 2 * 86400},    // 2026-03-29, summer time begins
        {"Europe/Berlin", 1792800000 - 2 * 86400},    // 2026-10-25, it ends
        {"America/New_York", 1772938800 - 2 * 86400}, // 2026-03-08
        {"Australia/Lord_Howe", 1775311200 - 86400},  // half an hour back, 2026-04-05
        {"UTC", MAR7_10UTC},
    };
    for (const span& s : spans) {
        ktest::ZoneGuard zone(s.zone);
        // Each time twice over, so that its day is trusted from the second
        // look on, then hour by hour and at odd seconds in between.
        for (int pass = 0; pass < 2; pass++)
            for (int64_t t = s.from; t < s.from + 5 * 86400; t += 3571) expect_as_libc(t, s.zone);
        for (int64_t t = s.from; t < s.from + 5 * 86400; t += 1800) {
            expect_as_libc(t, s.zone);
            expect_as_libc(t + 1, s.zone);
            expect_as_libc(t - 1, s.zone);
        }
    }
    // The zone changed back and forth: a day trusted under one is not used under the other.
    for (int round = 0; round < 2; round++)
        for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Tokyo"}) {
            ktest::ZoneGuard guard(zone);
            for (int i = 0; i < 3; i++) expect_as_libc(MAR7_10UTC + 600 * i, zone);
        }
}
