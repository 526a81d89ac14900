// Clock texts, typed times, durations and seconds until a local time.
#include "core/idle.h"
#include "core/times.h"
#include "lang_table.h"

#include "core/main_calls.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Checks the clock, date and duration texts, the reading of typed times and the seconds left until
// a local time, largely by running tables of inputs against expected results. Clock supplies the
// broken-down times to format, all on one fixed date. Three settings are process-wide and must be
// put back by the test that changes them: the translations, which Translated empties in TearDown,
// the TZ variable, which a Zone object holds for its scope, and the mv_localtime hook. The tests
// of time left read the real clock around the call and accept a range.
std::tm Clock(int hour, int minute) {
    std::tm t{};
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_mday = 5;
    // Months count from 0 and years from 1900, so 0 and 126 give January 2026, which the date
    // tests expect as "Jan 5 2026".
    t.tm_mon = 0;
    t.tm_year = 126;
    return t;
}

TEST(TimeString, TwelveHourFormWhenUntranslated) {
    struct Row {
        int h, m;
        const char* text;
    } rows[] = {
        {0, 0, "12:00 am"}, {23, 59, "11:59 pm"}, {9, 5, "9:05 am"},
        {12, 0, "12:00 pm"}, {0, 30, "12:30 am"}, {13, 7, "1:07 pm"},
    };
    for (const Row& r : rows) EXPECT_EQ(cl::TimeString(Clock(r.h, r.m)), r.text);
}

// Translations for one test, English again afterwards.
class Translated : public testing::Test {
protected:
    void TearDown() override { cl::LoadTranslations({}); }
};

TEST_F(Translated, TwentyFourHourFormAndOwnWords) {
    cl::LoadTranslations({{"time_24", "true"}});
    EXPECT_EQ(cl::TimeString(Clock(0, 0)), "00:00");
    EXPECT_EQ(cl::TimeString(Clock(23, 59)), "23:59");
    EXPECT_EQ(cl::TimeString(Clock(9, 5)), "09:05");
    // This load has no time_24, and the 12-hour results below show that it replaces the earlier
    // table instead of adding to it.
    cl::LoadTranslations({{"time_sep", "."}, {"time_am", "vorm."}, {"time_pm", "nachm."}, {"Jan", "Jän"}});
    EXPECT_EQ(cl::TimeString(Clock(9, 5)), "9.05 vorm.");
    EXPECT_EQ(cl::TimeString(Clock(15, 30)), "3.30 nachm.");
    EXPECT_EQ(cl::DateString(Clock(1, 2)), "Jän 5 2026");
}

// The afternoon word adds 12 to hours below 12, so "9.30 pm" is 21:30, while 12 and 13 stay as
// typed. The morning word turns 12 into 0. An hour out of range fails whatever word follows it.
TEST_F(Translated, ParseWithTheLanguagesWords) {
    cl::LoadTranslations({{"time_sep", "."}, {"time_am", "am"}, {"time_pm", "pm"}});
    struct Row {
        const char* text;
        bool ok;
        int hour, minute;
    } rows[] = {
        {"14.30", true, 14, 30},
        {"2:30", true, 2, 0}, // no separator here, one leading digit
        {"12 am", true, 0, 0},
        {"12.30 am", true, 0, 30},
        {"9.30 pm", true, 21, 30},
        {"11pm", true, 23, 0},
        {"12 pm", true, 12, 0},
        {"13 pm", true, 13, 0},
        {"12 AM", true, 12, 0}, // case counts
        {"25 pm", false, 0, 0},
    };
    for (const Row& r : rows) {
        // -7 is neither an hour nor a minute, so a parse that reports success without setting both
        // outputs fails the comparison. For rejected texts the outputs are not looked at.
        int h = -7, m = -7;
        EXPECT_EQ(cl::ParseTimeString(r.text, h, m), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(h, r.hour) << r.text;
            EXPECT_EQ(m, r.minute) << r.text;
        }
    }
}

TEST_F(Translated, CaptionsAndDurations) {
    cl::LoadTranslations({{"%d minutes", "%d Minuten"}, {"%d hours", "%s Stunden"}, {"1 day", "1 Tag"},
                             {"minutes", "Minuten"}, {"and", "und"}, {"second", "Sekunde"},
                             {"seconds", "Sekunden"}});
    EXPECT_EQ(cl::TimeCaption(90), "90 Minuten");
    EXPECT_EQ(cl::TimeCaption(120), "2 hours"); // the translation would read a string
    EXPECT_EQ(cl::TimeCaption(1440), "1 Tag");
    // The sentence is put together from single words, so the units and "and" each need their own
    // entry: 125 is 2 * 60 + 5.
    EXPECT_STREQ(cl::lib_time_approx3(125), "2 Minuten und 5 Sekunden");
    EXPECT_STREQ(cl::lib_time_approx4(1), "Sekunde");
}

TEST(DateString, MonthDayYear) {
    EXPECT_EQ(cl::DateString(Clock(1, 2)), "Jan 5 2026");
    EXPECT_EQ(cl::MonthName(11), "Dec");
    // Months run from 0 to 11 and weekdays from 0 (Sunday) to 6; an index outside gives an empty
    // text.
    EXPECT_EQ(cl::MonthName(12), "");
    EXPECT_EQ(cl::MonthName(-1), "");
    EXPECT_EQ(cl::WeekDayName(0), "Sun");
    EXPECT_EQ(cl::WeekDayName(6), "Sat");
    EXPECT_EQ(cl::WeekDayName(7), "");
}

// Without a separator the number of digits decides: "930" is 9 and 30, "1545" is 15 and 45, and
// "12345" drops its fifth digit. "975" is split the same way and fails on minute 75. A missing
// hour before the separator counts as 0, but a letter among the minutes rejects the text.
TEST(ParseTimeString, Table) {
    struct Row {
        const char* text;
        bool ok;
        int hour, minute;
    } rows[] = {
        {"9:30", true, 9, 30},
        {"930", true, 9, 30},
        {"1545", true, 15, 45},
        {"7", true, 7, 0},
        {"07", true, 7, 0},
        {"12345", true, 12, 34},
        {"9:", true, 9, 0},
        {"9:3", true, 9, 3},
        {"9:30 in the evening", true, 9, 30},
        {"9:30pm", true, 9, 30}, // no afternoon word without a translation
        {"x:30", true, 0, 30},
        {"23:59", true, 23, 59},
        {"0:00", true, 0, 0},
        {"12:5x", false, 0, 0},
        {"9:x5", false, 0, 0},
        {"24:00", false, 0, 0},
        {"99", false, 0, 0},
        {"12:60", false, 0, 0},
        {"975", false, 0, 0},
        {"-1:30", false, 0, 0},
        {"noon", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Row& r : rows) {
        int h = -7, m = -7;
        bool ok = cl::ParseTimeString(r.text, h, m);
        EXPECT_EQ(ok, r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(h, r.hour) << r.text;
            EXPECT_EQ(m, r.minute) << r.text;
        }
    }
}

// Values are rounded to the nearest unit before the unit is chosen: 89 s is 1 minute, 90 s is 2,
// and 3570 s is 59.5 minutes, which rounds to 60 and so reads as an hour. The two forms differ
// only for a count of one, where lib_time_approx4 leaves out the number.
TEST(Durations, Approx2And4) {
    struct Row {
        // The hundred-year row is 3153600000, more than a 32-bit int holds.
        long long s;
        const char* two;
        const char* four;
    } rows[] = {
        {-5, "-5 seconds", "-5 seconds"},
        {0, "0 seconds", "0 seconds"},
        {1, "1 second", "second"},
        {59, "59 seconds", "59 seconds"},
        {89, "1 minute", "minute"},
        {90, "2 minutes", "2 minutes"},
        {3569, "59 minutes", "59 minutes"},
        {3570, "1 hour", "hour"},
        {86400, "1 day", "day"},
        {172800, "2 days", "2 days"},
        {31536000, "1 year", "year"},
        {100LL * 31536000, "100 years", "100 years"},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(cl::lib_time_approx2(r.s), r.two) << r.s;
        EXPECT_STREQ(cl::lib_time_approx4(r.s), r.four) << r.s;
    }
}

// A larger unit starts only above its own length: 60 stays "60 seconds" and 3600 "60 minutes",
// while 61 and 3630 move up. In 3630 the 30 seconds past the hour count as a minute. A zero second
// part is dropped, and so are the 40 days that 1500 days have beyond 4 years.
TEST(Durations, Approx3) {
    struct Row {
        long long s;
        const char* text;
    } rows[] = {
        {-3, "0 seconds"},
        {1, "1 second"},
        {60, "60 seconds"},
        {61, "1 minute and 1 second"},
        {125, "2 minutes and 5 seconds"},
        {120, "2 minutes"},
        {299, "4 minutes and 59 seconds"},
        {300, "5 minutes"},
        {3600, "60 minutes"},
        {3630, "1 hour and 1 minute"},
        {7200 + 120, "2 hours and 2 minutes"},
        {18000, "5 hours"},
        {90000, "1 day and 1 hour"},
        {86400 * 5, "5 days"},
        {31536000, "1 year"},
        {31536000 + 86400, "1 year and 1 day"},
        {1500LL * 86400, "4 years"},
    };
    for (const Row& r : rows) EXPECT_STREQ(cl::lib_time_approx3(r.s), r.text) << r.s;
}

// A caption takes a larger unit only when it divides evenly: 1500 minutes are 25 hours, but 1441
// stay minutes.
TEST(Durations, Captions) {
    struct Row {
        int minutes;
        const char* text;
    } rows[] = {
        {0, "0 minutes"}, {1, "1 minute"}, {90, "90 minutes"}, {60, "1 hour"},
        {120, "2 hours"}, {1440, "1 day"}, {2880, "2 days"}, {1500, "25 hours"}, {1441, "1441 minutes"},
    };
    for (const Row& r : rows) EXPECT_EQ(cl::TimeCaption(r.minutes), r.text) << r.minutes;
    EXPECT_EQ(cl::TimeCaptionSeconds(0), "0 minutes");
    EXPECT_EQ(cl::TimeCaptionSeconds(1), "1 second");
    EXPECT_EQ(cl::TimeCaptionSeconds(45), "45 seconds");
    EXPECT_EQ(cl::TimeCaptionSeconds(7200), "2 hours");
}

// Runs the body with TZ set, and the zone back afterwards.
class Zone {
public:
    explicit Zone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied at once, because the setenv below may overwrite the storage that getenv points
        // to.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read the changed TZ; localtime_r need not do so by itself.
        tzset();
    }
    ~Zone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
private:
    // Kept apart from old_, since an unset TZ and an empty one are different settings.
    bool had_ = false;
    std::string old_;
};

long long Expected(int year, int month, int day, int hour, int minute, int second) {
    // The zone's own daylight-saving rule decides, as a user's clock does.
    std::tm tm{};
    // With -1 mktime works out itself whether summer time applies. The 0 left by tm{} would mean
    // standard time and put the July rows an hour off.
    tm.tm_isdst = -1;
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
    return static_cast<long long>(std::mktime(&tm));
}

TEST(SecondsUntil, SummerAndWinterTimesComeOutRight) {
    // Central European rules: an hour ahead in summer.
    Zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Row {
        int y, mo, d, h, mi;
    } rows[] = {{2031, 7, 15, 9, 30}, {2031, 7, 15, 23, 30}, {2031, 1, 15, 9, 30}, {2031, 12, 31, 23, 59}};
    for (const Row& r : rows) {
        long long before = std::time(nullptr);
        long long got = cl::seconds_until_time(r.y, r.mo, r.d, r.h, r.mi, 0);
        long long after = std::time(nullptr);
        long long at = Expected(r.y, r.mo, r.d, r.h, r.mi, 0);
        // The call reads the clock somewhere between before and after, so its result lies from at
        // - after to at - before; a single reading would fail whenever a second ticks over.
        EXPECT_LE(got, at - before) << r.mo;
        EXPECT_GE(got, at - after) << r.mo;
    }
}

TEST(SecondsUntil, ParseTimeDiff) {
    Zone zone("UTC0");
    long long before = std::time(nullptr);
    // The day comes before the month here: 3, 4 is 3 April, as the Expected call below spells out.
    long long got = cl::ParseTimeDiff("2:30 pm", 3, 4, 2031);
    long long after = std::time(nullptr);
    // Untranslated, "pm" is not the afternoon word: 2:30 it is, 10 s past.
    long long at = Expected(2031, 4, 3, 2, 30, 10);
    EXPECT_LE(got, at - before);
    EXPECT_GE(got, at - after);
    // A moment already past gives 0, which callers can tell from the -1 for a text that cannot be
    // read.
    EXPECT_EQ(cl::ParseTimeDiff("9:30", 1, 1, 2001), 0);
    EXPECT_EQ(cl::ParseTimeDiff("soon", 1, 1, 2031), -1);
    EXPECT_EQ(cl::ParseTimeDiff("25:00", 1, 1, 2031), -1);
}

std::tm* TwoHoursAhead(const std::time_t* t) {
    // Static, so that the returned pointer outlives the call; the next call overwrites the result.
    static std::tm out;
    std::time_t later = *t + 7200;
    localtime_r(&later, &out);
    return &out;
}

TEST(LocalTimeFix, CompanionClockCorrection) {
    Zone zone("UTC0");
    std::time_t t = 1700000000; // 22:13 UTC
    EXPECT_EQ(cl::mv_local_time_fix(t), 0);
    std::time_t same = t;
    cl::MvLocalTimeFix(same);
    EXPECT_EQ(same, t);

    cl::mv_localtime = TwoHoursAhead;
    EXPECT_EQ(cl::mv_local_time_fix(t), 7200); // 0:13 against 22:13 wraps to +2 hours
    std::time_t fixed = t;
    cl::MvLocalTimeFix(fixed);
    EXPECT_EQ(fixed, t - 7200);
    EXPECT_EQ(cl::MvLocalTime(t).tm_hour, 0);
    // The hook is global and no fixture resets it. The checks above are EXPECTs, which carry on
    // after a failure, so this line is still reached.
    cl::mv_localtime = nullptr;
    EXPECT_EQ(cl::MvLocalTime(t).tm_hour, 22);
}

} // namespace
