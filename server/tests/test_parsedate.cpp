/*
 * Checks how date text from mail and web headers becomes seconds since 1970 in UTC, and the
 * helpers that read its time of day, zone and month. A date with a zone must give the same moment
 * wherever the server runs, while one without is local time, so tests that depend on it fix the
 * zone with a ZoneGuard. Zero stands for a date that can't be read.
 */
#include "parsedate.h"

#include "lib_time.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "testsupport.h"
#include <string>

namespace {

} // namespace

// Expected moments come from Python 3's email.utils run with
// TZ=America/New_York: mktime_tz(parsedate_tz(text)) for dates with a zone,
// time.mktime(parsedate(text)) for those without, which are local time.
TEST(Parsedate, AgreesWithPythonEmailUtils) {
    // The last three cases carry no zone and rest on this one: 10:00 on 2 Feb 2004 is 15:00 UTC,
    // but on 2 Jul 2004 it is 14:00 UTC because of summer time.
    ktest::ZoneGuard zone("America/New_York");
    const struct {
        const char* text;
        // 64 bits are needed: the case in 2049 gives 2493115200, above the 32-bit limit of
        // 2147483647.
        int64_t expected;
    } cases[] = {
        {"Mon, 7 Mar 2005 10:00:00 +0100", 1110186000},
        {"Mon, 7 Mar 2005 10:00:00 EST", 1110207600},
        {"Thu, 07 Jul 2005 10:00:00 EDT", 1120744800},
        {"Thu, 07 Jul 2005 10:00:00 CDT", 1120748400},
        {"Thu, 07 Jul 2005 10:00:00 MDT", 1120752000},
        {"Thu, 07 Jul 2005 10:00:00 PDT", 1120755600},
        {"Thu, 07 Jul 2005 10:00:00 PST", 1120759200},
        {"Thu, 07 Jul 2005 10:00:00 AST", 1120744800},
        {"Thu, 07 Jul 2005 10:00:00 ADT", 1120741200},
        {"Thu, 07 Jul 2005 10:00:00 GMT", 1120730400},
        {"Thu, 07 Jul 2005 10:00:00 UT", 1120730400},
        {"Thu, 07 Jul 2005 10:00:00 UTC", 1120730400},
        {"7 Mar 2005 23:59:59 -0530", 1110259799},
        {"31 Dec 1999 23:59:59 +1300", 946637999},
        {"1 Jan 00 00:00:00 +0000", 946684800},
        {"1 Jan 49 12:00 +0000", 2493115200},
        {"15 Aug 99 08:30 -0800", 934734600},
        {"Sat, 29 Feb 2020 12:34:56 +0000 (UTC)", 1582979696},
        {"Sun,  3 Nov 2024 01:30:00 -0400", 1730611800},
        {"Tue, 1 Jan 2030 00:00:00 +0000", 1893456000},
        {"2 Feb 2004 10:00:00", 1075734000},
        {"2 Jul 2004 10:00:00", 1088776800},
        {"Fri, 9 Aug 2013 06:07:08", 1376042828},
    };
    for (const auto& c : cases) EXPECT_EQ(parsedate(c.text), c.expected) << c.text;
}

TEST(Parsedate, ReadsTheSameInEveryServerZone) {
    for (const char* tz : {"UTC", "Europe/Berlin", "Asia/Kolkata", "Pacific/Auckland"}) {
        // Made anew on each pass, so a zone holds for one round only. The +0100 date must be 09:00
        // UTC in all of them.
        ktest::ZoneGuard zone(tz);
        EXPECT_EQ(parsedate("Mon, 7 Mar 2005 10:00:00 +0100"), 1110186000) << tz;
        EXPECT_EQ(parsedate("Thu, 07 Jul 2005 10:00:00 EDT"), 1120744800) << tz;
    }
}

TEST(Parsedate, HeaderLineEndsAndLayouts) {
    ktest::ZoneGuard zone("UTC");
    const struct {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"Mon, 7 Mar 2005 10:00:00 +0100\r\n", 1110186000}, // CR LF of the header line
        {"Mon,7 Mar 2005 10:00:00 +0100", 1110186000},
        {"7 Mar 2005 10:00 EST", 1110207600},
        {"7 Mar 2005 1000 +0100", 1110186000},              // four-digit time
        {"7 Mar 2005", 1110153600},                         // no time: midnight, local
        {"7 Mar 105 10:00:00 +0000", 1110189600},           // 100..200 count from 1900
        {"7 Mar 2005 10:00:00 +0000 +0100", 1110186000},    // a second zone field adds
        {"7 Mar 2005 10:00:00 XYZ", 1110189600},            // unknown names are GMT
        {"7 Mar 2005 10:00:00 A", 1110189600 - 3600},        // military letters east
        {"7 Mar 2005 10:00:00 M", 1110189600 - 12 * 3600},
        {"7 Mar 2005 10:00:00 N", 1110189600 + 3600},
        {"7 Mar 2005 10:00:00 Y", 1110189600 + 12 * 3600},
        {"7 Mar 2005 10:00:00 Z", 1110189600},
        {"7 Mar 2005 10:00:00 +9900", 1110189600},          // beyond 27 hours: dropped
    };
    // 1110189600 is 10:00 UTC on that day, and a zone east of Greenwich is subtracted from it.
    // With "+0000 +0100" the fields sum to 3600, giving 1110186000, or 09:00.
    for (const auto& c : cases) EXPECT_EQ(parsedate(c.text), c.expected) << c.text;
}

TEST(Parsedate, UnreadableDatesGiveZero) {
    // Among the causes are a day of 0, a month name written in full, a missing year and the year
    // 1900.
    for (const char* text : {"", "Mon,", "0 Mar 2005 10:00:00 GMT", "Mon, 7 March 2005 10:00:00 GMT",
                             "7 Mar", "7 Mar 1900 10:00 GMT", "Mon, 7 mär 2005", "Monday"})
        EXPECT_EQ(parsedate(text), 0) << text;
    EXPECT_EQ(parsedate(nullptr), 0);
}

TEST(Parsedate, FormattedWebDatesReadBack) {
    ktest::ZoneGuard zone("Europe/London");
    // Includes 29 Feb 2000, the last second a signed 32-bit count can hold and the start of 2100.
    // 1120744800 falls in London's summer time, so mixing up local time and GMT would show as a
    // 3600 second difference.
    for (int64_t t : {int64_t{86400}, int64_t{951782400}, int64_t{1110186000}, int64_t{1120744800},
                      int64_t{2147483647}, int64_t{4102444800}})
        EXPECT_EQ(parsedate(lib_web_date_at(t)), t) << lib_web_date_at(t);
}

TEST(Parsedate, TimeOfDayForms) {
    const struct {
        const char* text;
        int ok, h, m, s;
    } cases[] = {
        {"10:20:30", 1, 10, 20, 30}, {"10:20", 1, 10, 20, 0}, {"07", 1, 7, 0, 0},   {"930", 1, 9, 30, 0},
        {"0930", 1, 9, 30, 0},       {"9", 0, 0, 0, 0},       {"09300", 0, 0, 0, 0}, {"", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1 shows that get_hour sets all three even when it refuses the text: "9"
        // returns 0 and leaves 0, 0, 0. Without a colon, two to four digits are accepted, so "930"
        // is 9:30.
        int h = -1, m = -1, s = -1;
        EXPECT_EQ(get_hour(c.text, &h, &m, &s), c.ok) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
        EXPECT_EQ(m, c.m) << c.text;
        EXPECT_EQ(s, c.s) << c.text;
    }
}

TEST(Parsedate, ZonesAndNames) {
    const struct {
        const char* text;
        int east;
    } cases[] = {
        {"+0100", 3600},  {"-0530", -19800}, {"+05:30", 19800}, {"0000", 0},       {"-12", -43200},
        {"EDT", -14400},  {"edt", -14400},   {"EST", -18000},   {"BST", 3600},     {"CEST", 7200},
        {"NZDT", 46800},  {"NDT", -9000},    {"CADT", 37800},   {"GMT", 0},        {"Nowhere", 0},
        {"J", 0},         {"K", 36000},      {"-x1", 0},
    };
    // Results are seconds east of Greenwich, so "-0530" is -(5 * 3600 + 30 * 60) = -19800. Names
    // match in either case. The letter J has no zone and gives 0, which makes K the tenth letter,
    // 36000.
    for (const auto& c : cases) EXPECT_EQ(get_zone(c.text), c.east) << c.text;
    EXPECT_EQ(month_find("jan"), 0);
    EXPECT_EQ(month_find("Dec"), 11);
    // Months count from 0 and only the short name matches, so -1, not 0, means not found.
    EXPECT_EQ(month_find("march"), -1);
}

TEST(Parsedate, ZoneFiguresTooLargeForAnyZoneCountAsUnreadable) {
    // Taking the last two digits as minutes leaves 999999 hours, about 3.6 billion seconds, more
    // than a 32-bit int holds.
    EXPECT_EQ(get_zone("+99999999"), 0);
    EXPECT_EQ(get_zone("-2147483647:59:59"), 0);
    // The 27-hour limit seen in parsedate is not applied by get_zone, which returns 356400 here.
    EXPECT_EQ(get_zone("+99:00"), 99 * 3600); // large but representable: kept as written
    ktest::ZoneGuard zone("UTC");
    // Two zone fields of absurd size neither overflow nor move the moment.
    EXPECT_EQ(parsedate("7 Mar 2005 10:00:00 +99999999 +99999999"), parsedate("7 Mar 2005 10:00:00 GMT"));
}
