#include "core/idle.h"
#include "core/times.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/trace.h"
#include "core/main_calls.h"
#include "core/text.h"

#include <cstdlib>
#include <cstring>

#include <utility>

namespace cl {

namespace {

const char* const kWeekDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum Unit { kSecond, kMinute, kHour, kDay, kYear };
const char* const kSingular[5] = {"second", "minute", "hour", "day", "year"};
const char* const kPlural[5] = {"seconds", "minutes", "hours", "days", "years"};

// The translation of a language item, or empty when it has none.
std::string Translated(const char* item) {
    std::string t = alang_get(item);
    return t == item ? std::string() : t;
}

std::string TimeSeparator() {
    std::string sep = Translated("time_sep");
    return sep.empty() ? ":" : sep;
}

const char* UnitWord(int unit, long long n) { return lang_get(n == 1 ? kSingular[unit] : kPlural[unit]); }

const char* OneUnit(int unit, long long n) { return stringf("%lld %s", n, UnitWord(unit, n)); }

const char* TwoUnits(int unit1, long long n1, int unit2, long long n2) {
    return stringf("%lld %s %s %lld %s", n1, UnitWord(unit1, n1), lang_get("and"), n2,
                   UnitWord(unit2, n2));
}

// The rounding both one-unit texts share: a count and its unit.
struct Rounded {
    long long n;
    int unit;
};

Rounded RoundDuration(long long s) {
    if (s < 60) return {s, kSecond};
    long long m = (s + 30) / 60;
    if (m < 60) return {m, kMinute};
    long long h = (m + 30) / 60;
    if (h < 24) return {h, kHour};
    long long d = (h + 12) / 24;
    if (d < 365) return {d, kDay};
    return {(d + 183) / 365, kYear};
}

// Hours apart of two clock readings, taken the short way round the day.
int WrapHours(int d) {
    if (d < -12) d += 24;
    if (d > 12) d -= 24;
    return d;
}

int LocalHour(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

namespace {
std::function<std::int64_t()>& ClockHook() {
    static std::function<std::int64_t()> hook;
    return hook;
}
}  // namespace

std::int64_t ClientNow() {
    auto& hook = ClockHook();
    return hook ? hook() : static_cast<std::int64_t>(std::time(nullptr));
}

void SetClientClock(std::function<std::int64_t()> clock) { ClockHook() = std::move(clock); }

int E2ESeconds(const char* variable) {
    const char* v = std::getenv(variable);
    if (!v || !*v) return 0;
    char* end = nullptr;
    long seconds = std::strtol(v, &end, 10);
    return *end == '\0' && seconds > 0 && seconds <= 86400 ? static_cast<int>(seconds) : 0;
}

std::string WeekDayName(int day) {
    CL_FN_HERE();
    if (day < 0 || day > 6) return std::string();
    return alang_get(kWeekDays[day]);
}

std::string MonthName(int month) {
    CL_FN_HERE();
    if (month < 0 || month > 11) return std::string();
    return alang_get(kMonths[month]);
}

std::string DateString(const std::tm& t) {
    CL_FN_HERE();
    return AnsiStringf("%s %d %d", MonthName(t.tm_mon).c_str(), t.tm_mday, t.tm_year + 1900);
}

std::string TimeString(const std::tm& t) {
    CL_FN_HERE();
    std::string sep = TimeSeparator();
    char m1 = static_cast<char>('0' + t.tm_min / 10);
    char m2 = static_cast<char>('0' + t.tm_min % 10);
    if (alang_get("time_24") == "true") {
        return AnsiStringf("%c%c%s%c%c", '0' + t.tm_hour / 10, '0' + t.tm_hour % 10, sep.c_str(), m1,
                           m2);
    }
    int hour = t.tm_hour;
    std::string suffix;
    if (hour < 12) {
        suffix = Translated("time_am");
        if (suffix.empty()) suffix = "am";
    } else {
        suffix = Translated("time_pm");
        if (suffix.empty()) suffix = "pm";
        hour -= 12;
    }
    if (hour == 0) hour = 12;
    return AnsiStringf("%1d%s%c%c %s", hour, sep.c_str(), m1, m2, suffix.c_str());
}

bool ParseTimeString(const std::string& text, int& hour, int& minute) {
    CL_FN_HERE();
    std::string sep = TimeSeparator();
    hour = 0;
    minute = 0;
    std::size_t p = text.find(sep);
    if (p != std::string::npos) {
        hour = std::atoi(text.substr(0, p).c_str());
        std::string rest = text.substr(p + sep.size());
        rest = rest.substr(0, rest.find(' '));
        // Only digits make the minute, so "12:5x" is no time at all.
        for (std::size_t i = 0; i < rest.size() && i < 2; i++) {
            if (!IsDigit(rest[i])) return false;
            minute = minute * 10 + (rest[i] - '0');
        }
    } else {
        std::size_t digits = 0;
        while (digits < text.size() && IsDigit(text[digits])) digits++;
        if (digits == 0) return false;
        auto num = [&](std::size_t at, std::size_t n) { return std::atoi(text.substr(at, n).c_str()); };
        if (digits <= 2) {
            hour = num(0, digits);
        } else if (digits == 3) {
            hour = num(0, 1);
            minute = num(1, 2);
        } else {
            hour = num(0, 2);
            minute = num(2, 2);
        }
    }
    // The morning and afternoon words only count where the language has them.
    std::string pm = Translated("time_pm");
    std::string am = Translated("time_am");
    if (!pm.empty() && text.find(pm) != std::string::npos && hour < 12) hour += 12;
    if (!am.empty() && text.find(am) != std::string::npos && hour == 12) hour = 0;
    return hour >= 0 && hour <= 23 && minute <= 59;
}

long long mv_local_time_fix(std::time_t t) {
    CL_FN_HERE();
    if (!mv_localtime) return 0;
    std::tm* mine = mv_localtime(&t);
    if (!mine) return 0;
    int h1 = mine->tm_hour;
    LogDebug("now hour=%d", h1);
    int h2 = LocalHour(t);
    LogDebug("now hour2=%d", h2);
    return static_cast<long long>(WrapHours(h1 - h2)) * 3600;
}

void MvLocalTimeFix(std::time_t& t) {
    CL_FN_HERE();
    if (mv_localtime) t -= static_cast<std::time_t>(mv_local_time_fix(t));
}

std::tm MvLocalTime(std::time_t t) {
    CL_FN_HERE();
    std::tm out{};
    if (mv_localtime) {
        if (std::tm* mine = mv_localtime(&t)) return *mine;
    }
    localtime_r(&t, &out);
    return out;
}

long long seconds_until_time(int year, int month, int day, int hour, int minute, int second) {
    CL_FN_HERE();
    std::tm tm{};
    tm.tm_isdst = 0;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t t = mv_mktime ? mv_mktime(&tm) : std::mktime(&tm);
    std::time_t now = std::time(nullptr);
    long long result = static_cast<long long>(t) - static_cast<long long>(now);
    int h = MvLocalTime(t).tm_hour;
    // A daylight-saving hour that mktime took as standard time shows here.
    int hdif = WrapHours(h - hour);
    LogDebug("at %d/%d/%d %d:%d:", day, month, year, hour, minute);
    LogDebug("hdif=%d", hdif);
    LogDebug("dif=%lld (%lld,%lld) hour=%d,%d", result, result / 86400, result % 86400, hour, h);
    result = result - static_cast<long long>(hdif) * 3600 + mv_local_time_fix(now);
    LogDebug("correct dif=%lld  (%lld,%lld) hour=%d,%d", result, result / 86400, result % 86400, hour,
             h);
    return result;
}

long long ParseTimeDiff(const std::string& text, int day, int month, int year) {
    CL_FN_HERE();
    LogError("ParseTimeDiff(%s,%d,%d,%d)", text.c_str(), day, month, year);
    int hour, minute;
    if (!ParseTimeString(text, hour, minute)) return -1;
    LogError("Parsed as %d:%d", hour, minute);
    long long r = seconds_until_time(year, month, day, hour, minute, 10);
    LogError("ret=%lld (%lld - %lld) (%d)", r, r / 86400, r % 86400, 86400);
    return r < 0 ? 0 : r;
}

const char* lib_time_approx2(long long s) {
    CL_FN_HERE();
    if (s == 1) return lang_get("1 second");
    Rounded r = RoundDuration(s);
    if (r.unit == kSecond) return stringf("%lld %s", s, lang_get("seconds"));
    return OneUnit(r.unit, r.n);
}

const char* lib_time_approx4(long long s) {
    CL_FN_HERE();
    Rounded r = RoundDuration(s);
    if (r.n == 1) return lang_get(kSingular[r.unit]);
    if (r.unit == kSecond) return stringf("%lld %s", s, lang_get("seconds"));
    return OneUnit(r.unit, r.n);
}

const char* lib_time_approx3(long long s) {
    CL_FN_HERE();
    if (s < 0) s = 0;
    if (s == 1) return lang_get("1 second");
    if (s <= 60) return stringf("%lld %s", s, lang_get("seconds"));
    if (s < 300 && s % 60) return TwoUnits(kMinute, s / 60, kSecond, s % 60);
    long long m = (s + 30) / 60;
    if (m <= 60) return OneUnit(kMinute, m);
    if (m < 300 && m % 60) return TwoUnits(kHour, m / 60, kMinute, m % 60);
    long long h = (m + 30) / 60;
    if (h < 24) return OneUnit(kHour, h);
    if (h < 96 && h % 24) return TwoUnits(kDay, h / 24, kHour, h % 24);
    long long d = (h + 12) / 24;
    if (d < 365) return OneUnit(kDay, d);
    if (d < 1500 && d % 365) return TwoUnits(kYear, d / 365, kDay, d % 365);
    return OneUnit(kYear, (d + 183) / 365);
}

std::string TimeCaption(int minutes) {
    CL_FN_HERE();
    if (minutes == 0) return alang_get("0 minutes");
    if (minutes % 60) {
        if (minutes == 1) return alang_get("1 minute");
        return LangAnsiStringf("%d minutes", minutes);
    }
    if (minutes % 1440) {
        int hours = minutes / 60;
        if (hours == 1) return alang_get("1 hour");
        return LangAnsiStringf("%d hours", hours);
    }
    int days = minutes / 1440;
    if (days == 1) return alang_get("1 day");
    return LangAnsiStringf("%d days", days);
}

std::string TimeCaptionSeconds(int seconds) {
    CL_FN_HERE();
    if (seconds == 0) return alang_get("0 minutes");
    if (seconds % 60 == 0) return TimeCaption(seconds / 60);
    if (seconds == 1) return alang_get("1 second");
    return LangAnsiStringf("%d seconds", seconds);
}

} // namespace cl
