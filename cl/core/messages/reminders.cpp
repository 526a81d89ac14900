/*
 * Turns the control values of a reminder sheet into seconds, a type and a repeat interval, and
 * puts them into words for the user. ParseReminderValues fills a reminder_values, which
 * AddReminderArgs writes as request arguments and RemindInterpretation turns into a sentence. The
 * latter also needs the parse's return value, to choose between error and explanation. Delays in
 * minutes go the other way, to a number and a unit index, through one shared helper. The only
 * shared state written is the remind_in preference, on a successful parse that is asked to
 * remember.
 */
#include "core/reminders.h"

#include "core/lang.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/times.h"

#include <climits>
#include <cstdint>

namespace cl {

namespace {

// What the server's 32-bit fields can carry.
constexpr long long kMaxReminderSeconds = INT32_MAX;
// Beyond any unit times any count that still fits the 32-bit limit, and far
// from overflowing 64 bits when multiplied by a week.
constexpr long long kNumberCap = 1000000000000LL;

// A decimal integer, blanks around allowed; anything else counts as 0.
long long EditNumber(const std::string& text) {
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == ' ') i++;
    while (end > i && text[end - 1] == ' ') end--;
    bool negative = false;
    // The sign is consumed once, so the second one in "--5" reaches the digit loop and makes the
    // whole text 0.
    if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == end) return 0;
    long long n = 0;
    for (; i < end; i++) {
        if (text[i] < '0' || text[i] > '9') return 0;
        // Later digits are still checked but no longer added, so n stays below ten times the cap
        // however long the text is; the line after the loop trims it to the cap.
        if (n < kNumberCap) n = n * 10 + (text[i] - '0');
    }
    if (n > kNumberCap) n = kNumberCap;
    return negative ? -n : n;
}

// A delay moves up a unit only when it divides evenly: 90 stays 90 minutes, 120 becomes 2 hours,
// and 10080 becomes 1 week, or 7 days without weeks. 0 divides by everything and ends as 0 weeks
// or 0 days.
remind_in_setting Largest(int minutes, bool weeks) {
    remind_in_setting s;
    long long value = minutes;
    if (minutes % 60 != 0) {
        s.unit = 0;
    } else if (minutes / 60 % 24 != 0) {
        s.unit = 1, value = minutes / 60;
    } else if (!weeks || minutes / 1440 % 7 != 0) {
        s.unit = 2, value = minutes / 1440;
    } else {
        s.unit = 3, value = minutes / 10080;
    }
    s.number = std::to_string(value);
    return s;
}

}  // namespace

long long ReminderUnitSeconds(int unit) {
    switch (unit) {
    case 1: return 3600;
    case 2: return 86400;
    case 3: return 604800;
    default: return 60;
    }
}

const char* ReminderUnitName(int unit) {
    static const char* const names[] = {"Minutes", "Hours", "Days", "Weeks"};
    return unit >= 0 && unit < 4 ? names[unit] : names[0];
}

bool ParseReminderValues(const reminder_controls& c, reminder_values& v, bool remember) {
    v = reminder_values{};
    // A plain send-now keeps type 0, for which AddReminderArgs adds nothing.
    if (c.choice == reminder_controls::kSendNow && c.repeat) v.type = 2;
    if (c.choice == reminder_controls::kSendIn) {
        v.remind_in = EditNumber(c.remind_in) * ReminderUnitSeconds(c.remind_in_unit);
        v.type = 1;
    }
    if (c.choice == reminder_controls::kSendAt) {
        long long year = EditNumber(c.year);
        // An empty or unreadable year reads as 0 and is taken as 2000. The range test that follows
        // keeps the cast to int within bounds.
        if (year == 0) year = 2000;
        long long diff = year < 0 || year > 99999 ? -1 : ParseTimeDiff(c.time, c.day, c.month, static_cast<int>(year));
        if (diff < 0) {
            v.error = alang_get("Invalid time format for reminder message");
            return false;
        }
        if (diff == 0) {
            v.error = alang_get("Reminder time must be in the future");
            return false;
        }
        v.remind_in = diff + 1;
        v.type = 2;
    }
    if (c.repeat) v.repeat = EditNumber(c.repeat_every) * ReminderUnitSeconds(c.repeat_unit);
    // The server reads both as 32-bit numbers: a larger value would wrap.
    if (v.remind_in > kMaxReminderSeconds || v.repeat > kMaxReminderSeconds) {
        // Drops the type and delay already set, so a refused result carries nothing but the error.
        v = reminder_values{};
        v.error = alang_get("Invalid time format for reminder message");
        return false;
    }
    // Runs after the limit check, so the cast cannot truncate. The preference is in minutes, the
    // form SetRemindInControls takes: 2 hours are 7200 seconds and stored as 120.
    if (remember && c.choice == reminder_controls::kSendIn && v.remind_in / 60 > 0)
        Prefs().remind_in = static_cast<std::int32_t>(v.remind_in / 60);
    return true;
}

void AddReminderArgs(std::string& args, PartList& parts, const reminder_values& v) {
    if (v.type <= 0 || v.remind_in < 0) return;
    AddBothArgs(args, parts, "remind_in", std::to_string(v.remind_in == 0 ? 1 : v.remind_in));
    AddBothArgs(args, parts, "reminder_type", std::to_string(v.type));
    if (v.repeat > 0) AddBothArgs(args, parts, "repeat_in", std::to_string(v.repeat));
}

// The typed texts go in unparsed, so the caption shows them even when ParseReminderValues refuses
// them. c.month counts from 1 but MonthName from 0, hence the subtraction.
std::string ReminderCaption(const reminder_controls& c) {
    std::string caption = alang_get("Reminder");
    if (c.choice == reminder_controls::kSendIn)
        caption += " - " + c.remind_in + " " + alang_get(ReminderUnitName(c.remind_in_unit));
    else if (c.choice == reminder_controls::kSendAt)
        caption += " - " + c.time + " " + std::to_string(c.day) + " " + MonthName(c.month - 1) + " " +
                   c.year;
    return caption;
}

std::string RemindInterpretation(bool ok, const reminder_values& v, std::time_t now) {
    if (!ok) return v.error;
    if (v.type == 0) return "";
    std::string line;
    // A zero delay reads as "Send now" whatever the type, so a "Send in" of 0 gets the same words.
    if (v.remind_in == 0) {
        line = alang_get("Send now");
    } else {
        // now arrives uncorrected, so MvLocalTimeFix is applied before the delay is added. The
        // span in brackets comes from the delay alone.
        std::time_t at = now;
        MvLocalTimeFix(at);
        at += static_cast<std::time_t>(v.remind_in);
        std::tm t = MvLocalTime(at);
        std::string date = AnsiStringf("%s %d %s %d", WeekDayName(t.tm_wday).c_str(), t.tm_mday,
                                       MonthName(t.tm_mon).c_str(), t.tm_year + 1900);
        line = LangAnsiStringf("Remind at %s on %s (in %s)", TimeString(t).c_str(), date.c_str(),
                               lib_time_approx3(v.remind_in));
    }
    if (v.repeat > 0) {
        line += ' ';
        line += LangAnsiStringf("and repeat every %s", lib_time_approx4(v.repeat));
    }
    return line;
}

remind_in_setting SetRemindInControls(int minutes) { return Largest(minutes, true); }
remind_in_setting QuickSetReminder(int minutes) { return Largest(minutes, false); }

}  // namespace cl
