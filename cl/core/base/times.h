// Dates, clock times and durations in the user's language, typed clock
// times, and seconds until a chosen local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace cl {

// The client's clock in seconds since 1970; tests move it with the hook
// (an empty hook puts the system clock back).
std::int64_t ClientNow();
void SetClientClock(std::function<std::int64_t()> clock);
// The seconds an end-to-end run's environment variable gives in place of a
// period of minutes it cannot wait out; 0 when unset or no positive number.
int E2ESeconds(const char* variable);

std::string WeekDayName(int day); // 0 Sunday .. 6; empty text otherwise
std::string MonthName(int month); // 0 .. 11; empty text otherwise
std::string DateString(const std::tm& t); // "Jan 5 2026"
std::string TimeString(const std::tm& t); // "9:05 am", or "09:05" in 24-hour languages
// False when no time can be read: no separator and no leading digit, a
// minute character that is not a digit, an hour outside 0..23 or a minute
// above 59.
bool ParseTimeString(const std::string& text, int& hour, int& minute);

// Corrections for the optional local-time functions of the main window;
// without them nothing is corrected and the standard library serves.
long long mv_local_time_fix(std::time_t t);
void MvLocalTimeFix(std::time_t& t);
std::tm MvLocalTime(std::time_t t);

long long seconds_until_time(int year, int month, int day, int hour, int minute, int second);
// Seconds until that day (month 1..12) at the typed time; 0 when past, -1
// when the text holds no time.
long long ParseTimeDiff(const std::string& text, int day, int month, int year);

// Texts from the temporary ring or the language table: use them at once.
const char* lib_time_approx2(long long s); // one unit, rounded
const char* lib_time_approx3(long long s); // one or two units
const char* lib_time_approx4(long long s); // one unit, no count when it is one
std::string TimeCaption(int minutes);
std::string TimeCaptionSeconds(int seconds);

} // namespace cl
