// The Reminder sheet of the instant-message window without its widgets: the
// sheet's values turned into the remind-in, type and repeat of a send, the
// explanation line and caption, and the delays the unit lists show.
#pragma once

#include "core/args.h"

#include <ctime>
#include <string>

namespace cl {

// Unit lists: 0 "Minutes", 1 "Hours", 2 "Days", 3 "Weeks"; anything else
// (no selection) counts as minutes.
long long ReminderUnitSeconds(int unit);
// The English unit name (translate to show); "Minutes" outside the list.
const char* ReminderUnitName(int unit);

// What the sheet's controls hold.
struct reminder_controls {
    enum Choice { kSendNow = 0, kSendIn = 1, kSendAt = 2 };
    int choice = kSendNow;
    std::string remind_in;   // "Send in": the number of units
    int remind_in_unit = 0;
    std::string time;        // "Send at": a time of day, day 1..31, month 1..12, year
    int day = 1, month = 1;
    std::string year;
    bool repeat = false;     // "Repeat reminder every"
    std::string repeat_every;
    int repeat_unit = 0;
};

// Seconds until due, 0 none / 1 a delay / 2 a point in time (also a
// repeating send that starts now), seconds between deliveries.
struct reminder_values {
    long long remind_in = 0;
    int type = 0;
    long long repeat = 0;
    std::string error;  // translated; set when the values are refused
};

// False with the error for a "Send at" time that cannot be read or is not
// in the future, and for a delay or repeat above 2,147,483,647 seconds.
// With remember, a "Send in" delay of a minute or more becomes the user's
// default delay (preference remind_in).
bool ParseReminderValues(const reminder_controls& c, reminder_values& v, bool remember);
// remind_in (0 sent as 1) and reminder_type when the type is above 0 and the
// delay not negative, repeat_in when above 0.
void AddReminderArgs(std::string& args, PartList& parts, const reminder_values& v);

// The sheet's caption: "Reminder", then the "Send in" or "Send at" values.
std::string ReminderCaption(const reminder_controls& c);
// The explanation line for what ParseReminderValues answered, at now
// (seconds since 1970, uncorrected).
std::string RemindInterpretation(bool ok, const reminder_values& v, std::time_t now);

// A delay in minutes as an edit text and unit index: the largest whole unit
// (SetRemindInControls) or the largest but weeks (the quick presets).
struct remind_in_setting {
    std::string number;
    int unit = 0;
};
remind_in_setting SetRemindInControls(int minutes);
remind_in_setting QuickSetReminder(int minutes);

}  // namespace cl
