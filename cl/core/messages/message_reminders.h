// Reminders from the Messages tab and the reader without their widgets: the
// reminder entries of a message's menus, the custom delay typed into a box,
// the reminder a message points to, and the request that sets or cancels
// a reminder on the server.
#pragma once

#include "core/message_popup.h"
#include "core/records.h"

#include <string>
#include <vector>

namespace cl::TMain_Menu {

// The longest delay the server keeps, in minutes (five years).
constexpr long long kMaxReminderMinutes = 157680000 / 60;

// Sets result to minutes when the word is the unit word, in English or
// translated, ignoring case.
void ReminderCheckOne(const std::string& word, int& result, const std::string& unit, int minutes);
// A typed delay ("2 hours", "45min") in minutes, or -1 when it cannot be
// read, is 0, or is above kMaxReminderMinutes (counted in 64 bits).
long long CustomReminderMinutes(const std::string& text);

// The reminder in the list a message of the user to himself points to
// (original_id), or null.
const message* GetOriginalReminder(const message& m);
// The message at the index (none below 0) is a reminder or points to one.
bool HasReminderToCancel(int index);

// The reminder entries for the message at the index: a row's command is
// "remind:" and its tag (minutes, -1 "Custom Time", 0 "Cancel reminder"),
// "-" a separator, empty for the "Remind in" parent of the submenu.
std::vector<popup_row> PopupReminderRows(int index, bool as_submenu);
// The tag of a reminder row's command.
int ReminderRowTag(const std::string& command);

// What DoReminderNow sends: nothing for a cancel without a reminder. A
// delay other than 0 becomes the preference remind_in.
struct reminder_request {
    bool send = false;
    std::string args;
    std::string status_text;  // translated
};
reminder_request ReminderNowRequest(long long minutes, int mid);

}  // namespace cl::TMain_Menu
