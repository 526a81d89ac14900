/*
 * Checks how dates and times are written in a loaded language, and how the clock and the user's
 * offset decide between a day's name and its date. Tests write a small date file through load,
 * which also initialises the language, then compare the formatted text. Time zone, clock hook,
 * offset and settings are process-wide, so the fixture or the test itself puts them back. Later
 * tests compare texts produced together for a row with those of single calls, and make sure that
 * kept texts do not outlive a reload.
 */
#include "lang.h"

#include "dfile.h"
#include "ini.h"
#include "lib_time.h"
#include "testsupport.h"
#include "timer.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// The hook is a plain function without arguments, so the time it reports has to sit in a variable
// outside the fixture.
int64_t fake_now = 0;
int64_t fake_seconds() { return fake_now; }

// Languages from date files of their own, UTC and a fixed clock when asked.
class LangDate : public testing::Test {
protected:
    ktest::TempDir dir;
    // A copy, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable. had_tz keeps an unset TZ apart from an empty one.
    std::string old_tz;
    bool had_tz = false;
    void SetUp() override {
        ini_set_by_name("path", dir.path().c_str());
        mkdir(dir.file("lang").c_str(), 0700);
        const char* tz = getenv("TZ");
        had_tz = tz != nullptr;
        if (tz) old_tz = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ; TearDown repeats the call after restoring the
        // old value.
        tzset();
    }
    void TearDown() override {
        time_set_system_clock_hook(nullptr);
        lang_free();
        dfile_set_lang_sources(nullptr, nullptr);
        ini_reset_defaults();
        if (had_tz) setenv("TZ", old_tz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Formats and names come from the .dat file, phrases from the .txt file. Only Today and
    // Yesterday are translated, which leaves Tomorrow to show the English fallback. A test may
    // call this repeatedly to replace the language.
    void load(const std::string& date_file) {
        ktest::write_file(dir.file("lang/Test.dat"), date_file);
        ktest::write_file(dir.file("lang/Test.txt"), "S:Today\n:Heute\n\nS:Yesterday\n:Gestern\n");
        testing::internal::CaptureStdout();
        lang_init_do("Test");
        testing::internal::GetCapturedStdout();
    }
    void clock_at(int64_t t) {
        fake_now = t;
        time_set_system_clock_hook(fake_seconds);
    }
};

// Takes the calendar year and a month from 1, and stores them as struct tm wants them: 2004 and 3
// become 104 and 2. The weekday is taken as given, not worked out, so callers must pass the right
// one or a wrong one on purpose. Fields not set here stay zero.
struct tm at(int year, int mon, int mday, int wday, int hour = 0, int min = 0, int sec = 0) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = mday;
    tm.tm_wday = wday;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    return tm;
}

TEST_F(LangDate, DateFormats) {
    struct tm fri = at(2004, 3, 5, 5);
    EXPECT_STREQ(lang_date_string(&fri, 1), "Fri, Mar 5 2004"); // nothing loaded: the defaults
    EXPECT_STREQ(lang_date_string(&fri, 0), "Mar 5 2004");
    // Lists may be short: with two weekday names given, Friday keeps its default "Fri". The
    // unknown key and the second date_format2, which has no value, change nothing.
    load("date_format w d.m.y\ndate_format2 d.m.y\nmonths Januar Februar März\nweekdays So Mo\n"
         "unknown value\ndate_format2\n");
    EXPECT_STREQ(lang_date_string(&fri, 1), "Fri 5.März.2004");
    EXPECT_STREQ(lang_date_string(&fri, 0), "5.März.2004");
    struct tm odd = at(2004, 3, 5, 9);
    // Month 12 and weekday 9 are both out of range for struct tm, so the format letters m and w
    // stay in the text unreplaced.
    odd.tm_mon = 12;
    EXPECT_STREQ(lang_date_string(&odd, 1), "w 5.m.2004");
    // Months count from 1 here, unlike tm_mon. Values outside the range go to the nearest end, so
    // 0 gives the first month and 13 the last.
    EXPECT_STREQ(lang_month_name(0), "Januar");
    EXPECT_STREQ(lang_month_name(13), "Dec");
    EXPECT_STREQ(lang_month_name(2), "Februar");
}

TEST_F(LangDate, TimeFormats) {
    // A separator alone means a 24-hour clock with a padded hour. A word after it switches to 12
    // hours without padding, where both 0 and 12 show as 12. With just one word, as in ". vorm.",
    // the afternoon still reads pm. The second case also shows that a reload drops the am and pm
    // words of the first.
    const struct {
        const char* time_format;
        int hour, min, sec;
        const char* plain;
        const char* with_seconds;
    } cases[] = {
        {": am pm", 21, 7, 30, "9:07 pm", "9:07:30 pm"},
        {":", 21, 7, 30, "21:07", "21:07:30"},
        {":", 9, 5, 0, "09:05", "09:05:00"},
        {": am pm", 0, 0, 0, "12:00 am", "12:00:00 am"},
        {": am pm", 12, 0, 0, "12:00 pm", "12:00:00 pm"},
        {". vorm.", 13, 4, 0, "1.04 pm", "1.04.00 pm"},
        {"h matin soir", 9, 15, 0, "9h15 matin", "9h15h00 matin"},
    };
    for (const auto& c : cases) {
        load(std::string("time_format ") + c.time_format + "\n");
        struct tm tm = at(2004, 3, 5, 5, c.hour, c.min, c.sec);
        EXPECT_STREQ(lang_time_string(&tm), c.plain) << c.time_format;
        // Takes effect without a new load, so the setting is read when the text is made. It goes
        // back to false below because the next case starts with the plain form.
        ini_set_by_name("time_show_seconds", "true");
        EXPECT_STREQ(lang_time_string(&tm), c.with_seconds) << c.time_format;
        ini_set_by_name("time_show_seconds", "false");
    }
}

TEST_F(LangDate, CombinedTextShowsTheZoneOnlyWhenAsked) {
    load("");
    struct tm tm = at(2004, 3, 5, 5, 21, 7, 30);
    EXPECT_STREQ(lang_datetime_string(&tm, " +0100"), "Fri, Mar 5 2004 9:07 pm");
    ini_set_by_name("timezone_add", "true");
    // The zone text is appended as passed, so its leading space has to come from the caller.
    EXPECT_STREQ(lang_datetime_string(&tm, " +0100"), "Fri, Mar 5 2004 9:07 pm +0100");
    EXPECT_STREQ(lang_datetime_string(&tm, nullptr), "Fri, Mar 5 2004 9:07 pm");
}

TEST_F(LangDate, NearDaysHaveNames) {
    load("time_format :\n");
    // Day names depend on calendar days, across month and year ends. The last case has today's day
    // and month but the next year, and must show its date.
    const struct {
        int64_t now;
        struct tm date;
        const char* expected;
    } cases[] = {
        {1078488000, at(2004, 3, 5, 5), "Heute"},      // 5 Mar 2004 12:00 UTC
        {1078488000, at(2004, 3, 4, 4), "Gestern"},
        {1078488000, at(2004, 3, 6, 6), "Tomorrow"},   // no translation: English
        {1078488000, at(2004, 3, 3, 3), "Mar 3 2004"},
        {1078142400, at(2004, 2, 29, 0), "Gestern"},   // 1 Mar 2004
        {1078142400, at(2004, 2, 28, 6), "Feb 28 2004"}, // leap year: two days back
        {1104580800, at(2004, 12, 31, 5), "Gestern"},  // 1 Jan 2005
        {1104494400, at(2005, 1, 1, 6), "Tomorrow"},   // 31 Dec 2004
        {1078488000, at(2005, 3, 5, 6), "Mar 5 2005"},
    };
    for (const auto& c : cases) {
        clock_at(c.now);
        EXPECT_STREQ(lang_date_string_short(&c.date), c.expected) << c.now << " " << c.date.tm_mday;
    }
}

// The user's day now is kept for the second: the next second, or another
// offset in the same one, names the same date otherwise.
TEST_F(LangDate, NearDayNamesFollowTheClockAndTheUsersOffset) {
    load("time_format :\n");
    const int64_t evening = 1078520400; // Fri 5 Mar 2004 21:00 UTC
    const struct tm friday = at(2004, 3, 5, 5);
    // The date asked for stays Friday while the clock moves. At 21:00 an offset of four hours
    // makes it 01:00 on Saturday, so Friday becomes "Gestern". The first three steps share one
    // second and differ only in offset, which would expose a day kept by the second alone.
    const struct {
        int64_t now;
        int offset;
        const char* expected;
    } steps[] = {
        {evening, 0, "Heute"},          {evening, 4 * 3600, "Gestern"}, // past midnight on the user's clock
        {evening, 0, "Heute"},          {evening + 3 * 3600, 0, "Gestern"},
        {evening + 3 * 3600 + 1, -4 * 3600, "Heute"}, {evening - 86400, 0, "Tomorrow"},
    };
    for (const auto& s : steps) {
        clock_at(s.now);
        lib_set_time_offset(s.offset);
        EXPECT_STREQ(lang_date_string_short(&friday), s.expected) << s.now << " " << s.offset;
    }
    // TearDown does not touch the offset, so it must be cleared here or later tests would inherit
    // it.
    lib_set_time_offset(0);
}

TEST_F(LangDate, DayDifferenceOnlyForNearDates) {
    // The result counts days from a to b, negative when b is earlier. Dates in the same or
    // neighbouring months get the true count, as 28 February to 1 March gives 2 in 2004 and 1 in
    // 2003; those farther apart here give 10 or -10.
    const struct {
        struct tm a, b;
        int expected;
    } cases[] = {
        {at(2004, 3, 5, 0), at(2004, 3, 5, 0), 0},    {at(2004, 3, 4, 0), at(2004, 3, 5, 0), 1},
        {at(2004, 3, 6, 0), at(2004, 3, 5, 0), -1},   {at(2004, 1, 31, 0), at(2004, 2, 1, 0), 1},
        {at(2003, 2, 28, 0), at(2003, 3, 1, 0), 1},   {at(2004, 2, 28, 0), at(2004, 3, 1, 0), 2},
        {at(2004, 12, 31, 0), at(2005, 1, 1, 0), 1},  {at(2005, 1, 1, 0), at(2004, 12, 31, 0), -1},
        {at(2004, 1, 5, 0), at(2004, 3, 5, 0), 10},   {at(2004, 3, 5, 0), at(2004, 1, 5, 0), -10},
        {at(2004, 11, 30, 0), at(2005, 1, 1, 0), 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lib_day_dif(&c.a, &c.b), c.expected) << c.a.tm_mon << "/" << c.a.tm_mday;
}

TEST_F(LangDate, LongSeparatorsAreCutWhereAFormattedTextEnds) {
    // A translation's separator long enough to fill the text: 4998 characters
    // kept, the bound falling in a separator, inside the seconds and after them.
    for (size_t n : {2600, 2497, 2496, 2495}) {
        // The whole text has 2n + 8 characters. 2600 is cut in the second separator, 2497 (5002)
        // after the 3 of the seconds, 2496 (5000) just before "pm", and 2495 gives exactly 4998
        // and fits.
        const std::string sep(n, '#');
        load("time_format " + sep + " am pm\n");
        ini_set_by_name("time_show_seconds", "true");
        struct tm tm = at(2004, 3, 5, 5, 21, 7, 30);
        const std::string whole = "9" + sep + "07" + sep + "30 pm";
        EXPECT_EQ(std::string(lang_time_string(&tm)), whole.substr(0, 4998)) << n;
        // The date and its space take 16 characters of the same limit, so here even 2495 is cut.
        EXPECT_EQ(std::string(lang_datetime_string(&tm, "")), ("Fri, Mar 5 2004 " + whole).substr(0, 4998)) << n;
    }
    // Names longer than a few characters whole.
    load("date_format w, d m y\nmonths Januarius Februarius Martius_the_third_month\n"
         "weekdays Sunday Monday Tuesday Wednesday Thursday Friday_the_fifth\n");
    struct tm fri = at(2004, 3, 5, 5, 9, 5, 0);
    // Inserted names are not scanned for format letters again: the d and y in "Friday_the_fifth"
    // stay.
    EXPECT_STREQ(lang_date_string(&fri, 1), "Friday_the_fifth, 5 Martius_the_third_month 2004");
}

TEST_F(LangDate, RowTimesAreTheTextsOfTheirOwnCalls) {
    load("time_format :\n");
    const int64_t now = 1078520400; // Fri 5 Mar 2004 21:00 UTC
    // No texts are listed, since the rule is agreement: a row must read as the single calls do
    // under the same offset and settings.
    const struct {
        int64_t t;
        int offset;
        const char* timezone_add;
        const char* seconds;
    } cases[] = {
        {now - 600, 0, "false", "false"},    {now - 86400, 0, "true", "false"},  {now - 90 * 86400, 0, "true", "true"},
        {now - 600, 3600, "true", "false"}, // moved to the user's clock: no zone shown
        {now - 600, 600, "true", "true"},    // within the tolerance: the zone stays
        {now - 600, -7200, "false", "true"}, {0, 0, "false", "false"},
    };
    clock_at(now);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " " << c.offset << " " << c.timezone_add << c.seconds);
        ini_set_by_name("timezone_add", c.timezone_add);
        ini_set_by_name("time_show_seconds", c.seconds);
        lib_set_time_offset(c.offset);
        const lib_row_times row = lib_row_time_strings(c.t);
        // Copied into strings before the single calls run, so that a call reusing the same storage
        // could not alter what is compared.
        const std::string datetime = row.datetime, short_date = row.short_date, time = row.time;
        EXPECT_EQ(datetime, lib_datetime_string(c.t));
        const int64_t t = c.t;
        EXPECT_EQ(short_date, lang_date_string_short(lib_localtime_user(&t)));
        EXPECT_EQ(time, lib_time_string(c.t));
        lib_set_time_offset(0);
    }
}

TEST_F(LangDate, ServerDateTextsFollowTheLanguage) {
    load("date_format w d. m y\ndate_format2 d. m y\nweekdays So Mo Di Mi Do Fr Sa\n"
         "months Jan Feb Mär\ntime_format :\n");
    const int64_t t = 1078520400; // Fri 5 Mar 2004 21:00 UTC
    EXPECT_STREQ(lib_date_string(t), "Fr 5. Mär 2004");
    EXPECT_STREQ(lib_time_string(t), "21:00");
    EXPECT_STREQ(lib_datetime_string(t), "Fr 5. Mär 2004 21:00");
    // Month names are looked up in the loaded language, and the result counts from 1.
    EXPECT_EQ(lib_month_to_int("Mär"), 3);
    // An English date is parsed and written in the language's own format; text that is no date
    // comes back unchanged.
    EXPECT_STREQ(lang_covert_datetime("Fri, 5 Mar 2004 21:00:00 +0000"), "Fr 5. Mär 2004 21:00");
    EXPECT_STREQ(lang_covert_datetime("no date here"), "no date here");
}

} // namespace

// A day's text is kept for the rows after it, but never past a change of
// the language's formats or names.
TEST_F(LangDate, KeptDateTextsFollowAReloadedLanguage) {
    struct tm fri = at(2004, 3, 5, 5);
    load("date_format2 d.m.y\n");
    EXPECT_STREQ(lang_date_string(&fri, 0), "5.Mar.2004");
    // The repeated call is the one a kept text can answer, and the reloads below must then make
    // that text invalid.
    EXPECT_STREQ(lang_date_string(&fri, 0), "5.Mar.2004");
    load("date_format2 y/m/d\n");
    EXPECT_STREQ(lang_date_string(&fri, 0), "2004/Mar/5");
    load("date_format2 y/m/d\nmonths Jan Feb Marz\n");
    EXPECT_STREQ(lang_date_string(&fri, 0), "2004/Marz/5");
    struct tm sat = at(2004, 3, 6, 6);
    // Another day in between, so that a text kept for Saturday is not given out for Friday.
    EXPECT_STREQ(lang_date_string(&sat, 0), "2004/Marz/6");
    EXPECT_STREQ(lang_date_string(&fri, 0), "2004/Marz/5");
}
