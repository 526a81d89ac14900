/*
 * Checks how the choices on a reminder sheet become request arguments, a caption and an
 * explanation. Small builders fill a reminder_controls; ParseReminderValues turns it into
 * reminder_values or an error, and from those AddReminderArgs writes the arguments and
 * RemindInterpretation the sentence. ReminderCaption works straight from the controls. Parsing can
 * also store the default delay in the shared Prefs(), when its last argument is true. Results that
 * depend on the clock are checked by range or by prefix.
 */
#include "core/reminders.h"

#include "core/prefs.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Puts the shared preferences back to their defaults when the scope ends, also when a failed
// ASSERT leaves the test early.
struct PrefsKept {
    ~PrefsKept() { Prefs().SetDefaults(); }
};

// Units count upward from 0: minutes, hours, days, weeks.
reminder_controls send_in(const std::string& n, int unit) {
    reminder_controls c;
    c.choice = reminder_controls::kSendIn;
    c.remind_in = n;
    c.remind_in_unit = unit;
    return c;
}

// Takes the local calendar date from day and the clock time from the text. struct tm counts months
// from 0 and years from 1900, hence the two corrections.
reminder_controls send_at(const std::string& time, std::time_t day) {
    std::tm t{};
    localtime_r(&day, &t);
    reminder_controls c;
    c.choice = reminder_controls::kSendAt;
    c.time = time;
    c.day = t.tm_mday;
    c.month = t.tm_mon + 1;
    c.year = std::to_string(t.tm_year + 1900);
    return c;
}

reminder_controls repeating(reminder_controls c, const std::string& n, int unit) {
    c.repeat = true;
    c.repeat_every = n;
    c.repeat_unit = unit;
    return c;
}

std::string args_of(const reminder_controls& c) {
    reminder_values v;
    // The last argument is false, so running the table leaves the default delay in Prefs() alone.
    if (!ParseReminderValues(c, v, false)) return "error: " + v.error;
    std::string args;
    PartList parts;
    AddReminderArgs(args, parts, v);
    return args;
}

TEST(Reminders, SheetValuesBecomeTheRequestArguments) {
    struct Case {
        const char* what;
        reminder_controls controls;
        const char* args;
    } cases[] = {
        {"send now", reminder_controls{}, ""},
        {"90 minutes", send_in("90", 0), "&remind_in=5400&reminder_type=1"},
        {"2 weeks", send_in("2", 3), "&remind_in=1209600&reminder_type=1"},
        {"no unit counts as minutes", send_in("3", -1), "&remind_in=180&reminder_type=1"},
        {"0 goes as 1", send_in("0", 1), "&remind_in=1&reminder_type=1"},
        {"not a number counts as 0", send_in("12x", 1), "&remind_in=1&reminder_type=1"},
        {"blanks around a number", send_in(" 2 ", 1), "&remind_in=7200&reminder_type=1"},
        {"a negative delay sends at once", send_in("-5", 0), ""},
        {"now, repeating", repeating(reminder_controls{}, "1", 2), "&remind_in=1&reminder_type=2&repeat_in=86400"},
        {"in, repeating", repeating(send_in("1", 1), "2", 3), "&remind_in=3600&reminder_type=1&repeat_in=1209600"},
        {"a repeat of 0", repeating(send_in("1", 1), "0", 3), "&remind_in=3600&reminder_type=1"},
        // The server's fields are 32 bits: 35791394 minutes fit, one more does not.
        {"largest delay", send_in("35791394", 0), "&remind_in=2147483640&reminder_type=1"},
        {"delay over 32 bits", send_in("35791395", 0), "error: Invalid time format for reminder message"},
        {"huge delay", send_in("99999999999999999999999", 3), "error: Invalid time format for reminder message"},
        {"repeat over 32 bits", repeating(reminder_controls{}, "3551", 3),
         "error: Invalid time format for reminder message"},
    };
    // Type 1 is a plain delay. "Send now" with a repeat needs a reminder too, so it goes as a
    // delay of 1 second with type 2. The repeat limit lies between 3550 and 3551 weeks: 3551 *
    // 604800 = 2147644800, above the largest signed 32-bit value, 2147483647.
    for (const Case& c : cases) EXPECT_EQ(args_of(c.controls), c.args) << c.what;
}

TEST(Reminders, SendAtNeedsAReadableTimeInTheFuture) {
    std::time_t now = std::time(nullptr);
    // Today's midnight cannot lie ahead of the current time, so this is refused at whatever hour
    // the test runs.
    EXPECT_EQ(args_of(send_at("00:00", now)), "error: Reminder time must be in the future");
    EXPECT_EQ(args_of(send_at("half past", now + 86400)), "error: Invalid time format for reminder message");
    EXPECT_EQ(args_of(send_at("25:00", now + 86400)), "error: Invalid time format for reminder message");
    // Seventy years ahead is past what the server's 32-bit field holds.
    reminder_controls far = send_at("12:00", now + 86400);
    // Seventy years are at least 70 * 365 * 86400 = 2207520000 seconds, above 2147483647.
    far.year = std::to_string(std::stoi(far.year) + 70);
    EXPECT_EQ(args_of(far), "error: Invalid time format for reminder message");

    reminder_values v;
    ASSERT_TRUE(ParseReminderValues(send_at("12:00", now + 2 * 86400), v, false));
    EXPECT_EQ(v.type, 2);
    // Noon two days ahead is between 36 and 60 hours away, depending on the time of the run. The
    // wide bounds of one day and three days plus an hour leave room for a clock change.
    EXPECT_GT(v.remind_in, 86400);
    EXPECT_LT(v.remind_in, 3 * 86400 + 3600);
}

TEST(Reminders, SendInBecomesTheDefaultDelayOnlyWhenRemembered) {
    PrefsKept kept;
    Prefs().remind_in = 2;
    reminder_values v;
    ASSERT_TRUE(ParseReminderValues(send_in("90", 0), v, false));
    // Parsing succeeded, but without the remember flag the old default of 2 stays.
    EXPECT_EQ(Prefs().remind_in, 2);
    ASSERT_TRUE(ParseReminderValues(send_in("90", 0), v, true));
    EXPECT_EQ(Prefs().remind_in, 90);
    // Less than a whole minute, or refused: the default stays.
    ASSERT_TRUE(ParseReminderValues(send_in("0", 2), v, true));
    EXPECT_FALSE(ParseReminderValues(send_in("35791395", 0), v, true));
    // The delay of 5 minutes is valid by itself, but the repeat is too long. The default may be
    // stored only after every check has passed, otherwise it would be 5 now.
    EXPECT_FALSE(ParseReminderValues(repeating(send_in("5", 0), "3551", 3), v, true));
    EXPECT_EQ(Prefs().remind_in, 90);
}

TEST(Reminders, DelaysShowInTheirLargestWholeUnit) {
    struct Case {
        int minutes;
        const char* number;
        int unit;         // SetRemindInControls
        const char* preset_number;
        int preset_unit;  // the quick presets never use weeks
    } cases[] = {
        {90, "90", 0, "90", 0},   {120, "2", 1, "2", 1},     {2880, "2", 2, "2", 2},
        {4320, "3", 2, "3", 2},   {10080, "1", 3, "7", 2},   {20160, "2", 3, "14", 2},
        {1, "1", 0, "1", 0},
    };
    // A unit is used only if it divides the delay evenly: 120 minutes become 2 hours, but 90 stay
    // minutes. 10080 minutes are 1 week in the controls and 7 days as a preset.
    for (const Case& c : cases) {
        remind_in_setting s = SetRemindInControls(c.minutes);
        EXPECT_EQ(s.number, c.number) << c.minutes;
        EXPECT_EQ(s.unit, c.unit) << c.minutes;
        remind_in_setting p = QuickSetReminder(c.minutes);
        EXPECT_EQ(p.number, c.preset_number) << c.minutes;
        EXPECT_EQ(p.unit, c.preset_unit) << c.minutes;
    }
}

TEST(Reminders, CaptionAndExplanationFollowTheChoice) {
    EXPECT_EQ(ReminderCaption(reminder_controls{}), "Reminder");
    // The caption repeats the number and unit as entered, without turning 90 minutes into hours.
    EXPECT_EQ(ReminderCaption(send_in("90", 0)), "Reminder - 90 Minutes");
    reminder_controls at;
    at.choice = reminder_controls::kSendAt;
    at.time = "9:30";
    at.day = 5;
    at.month = 3;
    at.year = "2031";
    EXPECT_EQ(ReminderCaption(at), "Reminder - 9:30 5 Mar 2031");

    reminder_values v;
    ASSERT_TRUE(ParseReminderValues(reminder_controls{}, v, false));
    EXPECT_EQ(RemindInterpretation(true, v, 0), "");
    ASSERT_TRUE(ParseReminderValues(send_in("0", 0), v, false));
    // The parsed delay is 1 second here, because 0 is raised to 1, yet it still has to read as
    // "Send now".
    EXPECT_EQ(RemindInterpretation(true, v, 0), "Send now");
    ASSERT_TRUE(ParseReminderValues(repeating(reminder_controls{}, "1", 2), v, false));
    EXPECT_EQ(RemindInterpretation(true, v, 0), "Send now and repeat every day");
    ASSERT_TRUE(ParseReminderValues(send_in("90", 0), v, false));
    // The text after "Remind at" depends on the clock, so only the beginning is compared: rfind
    // with position 0 finds a match at the start or none.
    EXPECT_EQ(RemindInterpretation(true, v, 0).rfind("Remind at ", 0), 0u);
    EXPECT_NE(RemindInterpretation(true, v, 0).find(" (in 1 hour and 30 minutes)"), std::string::npos)
        << RemindInterpretation(true, v, 0);
    EXPECT_FALSE(ParseReminderValues(send_in("35791395", 0), v, false));
    // With false as first argument the explanation is the error text that the failed parse left in
    // v.
    EXPECT_EQ(RemindInterpretation(false, v, 0), "Invalid time format for reminder message");
}

}  // namespace
