/*
 * Builds the reminder entries of a menu, reads a typed delay and prepares the arguments of the
 * request that sets or cancels a reminder. A menu row carries its delay as a number in the command
 * text: Row writes it and ReminderRowTag reads it back, after which ReminderNowRequest takes
 * minutes, with 0 for a cancel. Nothing is sent from here; the caller posts the returned args when
 * send is true. The last delay asked for is kept in the preferences and offered first the next
 * time.
 */
#include "core/message_reminders.h"

#include "core/args.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/times.h"

#include <cctype>
#include <strings.h>

namespace cl::TMain_Menu {

namespace {
// All in minutes: 1440 is one day and 10080 is seven.
constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 360, 720, 1440, 2880, 4320, 10080};

popup_row Row(const std::string& caption, int tag) { return {caption, "remind:" + std::to_string(tag), 0, {}}; }
popup_row Separator() { return {"-", "-", 0, {}}; }
}  // namespace

// Leaves result alone when the word does not match, so a caller can try unit after unit on the
// same variable and keep the match.
void ReminderCheckOne(const std::string& word, int& result, const std::string& unit, int minutes) {
    if (strcasecmp(word.c_str(), unit.c_str()) == 0 || strcasecmp(word.c_str(), alang_get(unit).c_str()) == 0)
        result = minutes;
}

long long CustomReminderMinutes(const std::string& typed) {
    const std::string text = typed.substr(0, 998);
    // Digits, blanks, then the unit word alone: a leading blank or sign
    // leaves no digits, and the rest is then no unit word.
    size_t at = 0;
    long long n = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        n = n * 10 + (text[at++] - '0');
        // Tested after each digit, so n stays far below the range of 64 bits however many digits
        // follow.
        if (n > kMaxReminderMinutes) return -1;
    }
    // Covers both a typed 0 and a text that does not begin with a digit.
    if (n == 0) return -1;
    while (at < text.size() && text[at] == ' ') at++;
    const std::string word = text.substr(at);
    int unit = 0;
    static const std::pair<const char*, int> units[] = {{"minute", 1}, {"minutes", 1}, {"hour", 60}, {"hours", 60},
                                                        {"day", 1440}, {"days", 1440}, {"min", 1},   {"mins", 1}};
    for (const auto& [name, minutes] : units) ReminderCheckOne(word, unit, name, minutes);
    if (unit == 0) return -1;
    // "2 hours" gives n 2 and unit 60, so 120. The limit is tested again since n alone may pass it
    // while the product does not.
    const long long delay = n * unit;
    return delay > kMaxReminderMinutes ? -1 : delay;
}

const message* GetOriginalReminder(const message& m) {
    // Only a message sent by the logged-in user is followed to its original; one from somebody
    // else with an original_id is not taken as pointing to a reminder.
    if (m.original_id <= 0 || m.from.hid != OwnUser().hid || m.from.uid != OwnUser().uid) return nullptr;
    return GetMessageByID(m.original_id);
}

bool HasReminderToCancel(int index) {
    if (index < 0 || index >= messages_len) return false;
    const message& m = *messages[index];
    return m.msg_type == 4 || GetOriginalReminder(m) != nullptr;
}

std::vector<popup_row> PopupReminderRows(int index, bool as_submenu) {
    const int remind_in = Prefs().remind_in;
    // The top entry is the likely choice: a cancel (tag 0) when there is a reminder, else the
    // delay used last.
    const popup_row first = HasReminderToCancel(index)
                                ? Row(alang_get("Cancel reminder"), 0)
                                : Row(LangAnsiStringf("Remind in %s", TimeCaption(remind_in).c_str()), remind_in);
    std::vector<popup_row> delays;
    for (int minutes : kDelays) delays.push_back(Row(TimeCaption(minutes), minutes));
    delays.push_back(Separator());
    delays.push_back(Row(alang_get("Custom Time"), -1));
    delays.push_back(Separator());
    std::vector<popup_row> rows = {first};
    if (as_submenu) {
        rows.push_back({alang_get("Remind in"), "", 0, delays});
        return rows;
    }
    rows.push_back(Separator());
    rows.insert(rows.end(), delays.begin(), delays.end());
    // Repeated at the bottom, so the first choice is near the pointer at either end of the long
    // menu.
    rows.push_back(first);
    return rows;
}

int ReminderRowTag(const std::string& command) {
    // -2 differs from the tags in use, as -1 is "Custom Time" and 0 the cancel.
    if (command.rfind("remind:", 0) != 0) return -2;
    // Needs a number behind the prefix, as Row writes it; stoi throws without one.
    return std::stoi(command.substr(7));
}

reminder_request ReminderNowRequest(long long minutes, int mid) {
    reminder_request r;
    // A cancel keeps the stored delay. Any other value is stored as it comes, so the tag -1 has to
    // be turned into minutes before this call.
    if (minutes != 0) Prefs().remind_in = static_cast<std::int32_t>(minutes);
    if (minutes == 0) {
        const message* m = GetMessageByID(mid);
        // A message of type 4 is the reminder itself and is cancelled by its own id, as is an id
        // that is not in the list. Any other message has to lead to its original.
        if (m && m->msg_type != 4) {
            const message* original = GetOriginalReminder(*m);
            if (!original) {
                LogError("No message to cancel");
                return r;
            }
            LogDebug("Canceling original message id %d for message %d", original->mid, mid);
            mid = original->mid;
        }
    }
    AddArgs(r.args, "cmd_remind_msg", "cmd_remind_msg");
    AddArgs(r.args, "mid", mid);
    AddArgs(r.args, "reminder_type", "1");
    // Setting and cancelling send the same command; a delay of 0 is what makes it a cancel.
    AddArgs(r.args, "remind_in", minutes);
    AddArgs(r.args, "remind_in_units", "60");
    r.status_text = alang_get(minutes != 0 ? "Requesting reminder message" : "Canceling reminder message");
    r.send = true;
    return r;
}

}  // namespace cl::TMain_Menu
