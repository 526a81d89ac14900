// Reminders of the Messages tab and the reader: the typed delays, the
// entries of the menus, and the request that sets or cancels one.
#include "core/message_reminders.h"

#include "core/controller.h"
#include "core/message_list.h"
#include "core/prefs.h"
#include "message_records.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The user himself is 1:1 here. The menus and the requests compare a message's sender with him to
// decide whether it leads to a reminder he may cancel, so without these ids the cancel cases would
// not hold.
class MessageReminders : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs().SetDefaults();
        MessagesClear();
        OwnUser().hid = 1;
        OwnUser().uid = 1;
    }
    void TearDown() override {
        OwnUser() = user{};
        MessagesClear();
        Prefs().SetDefaults();
    }
    // Captions with the tags: "caption=tag", "-", a parent "caption>" ... "<".
    static std::string Show(const std::vector<popup_row>& rows) {
        // Turns a menu into one line of text, calling itself for a submenu. A row without a
        // command counts as a parent; for the others the number behind the caption is the tag read
        // from the command, so caption and effect are checked together.
        std::string out;
        for (const popup_row& r : rows) {
            if (!out.empty()) out += " / ";
            if (r.command == "-") {
                out += "-";
            } else if (r.command.empty()) {
                out += r.caption + "> " + Show(r.items) + " <";
            } else {
                out += r.caption + "=" + std::to_string(ReminderRowTag(r.command));
            }
        }
        return out;
    }
};

// The tags are the delays in minutes, 1 day being 1440. Custom Time has -1 because its delay is
// still to be typed.
const std::string kDelays =
    "1 minute=1 / 2 minutes=2 / 5 minutes=5 / 10 minutes=10 / 15 minutes=15 / 20 minutes=20 / 30 minutes=30 / "
    "1 hour=60 / 2 hours=120 / 3 hours=180 / 6 hours=360 / 12 hours=720 / 1 day=1440 / 2 days=2880 / "
    "3 days=4320 / 7 days=10080 / - / Custom Time=-1 / -";

// The limit is 1825 days, or 2,628,000 minutes, which is still accepted; one minute more is
// refused. Numbers too long for the integer type must give -1 as well and not wrap round to a
// small delay. Blanks may stand between number and unit, but not in front.
TEST_F(MessageReminders, TypedDelaysNeedANumberAndAUnitAndStayWithinFiveYears) {
    const std::pair<const char*, long long> cases[] = {
        {"2 hours", 120},  {"3 Days", 4320},  {"45min", 45},     {"1 MINUTE", 1},         {"5  mins", 5},
        {"1 week", -1},    {"0 minutes", -1}, {"10", -1},        {"", -1},                {" 2 hours", -1},
        {"-2 hours", -1},  {"+2 hours", -1},  {"2 hours!", -1},  {"1825 days", 2628000}, {"1826 days", -1},
        {"2628001 min", -1}, {"9999999999 days", -1}, {"99999999999999999999999 minutes", -1},
    };
    for (const auto& [text, minutes] : cases) EXPECT_EQ(CustomReminderMinutes(text), minutes) << text;
    // 7 is none of the factors, so it shows that a word that does not match leaves the unit alone.
    // "Hours" is not "hour", while upper and lower case make no difference.
    int unit = 7;
    ReminderCheckOne("Hours", unit, "hour", 60);
    EXPECT_EQ(unit, 7) << "the word whole";
    ReminderCheckOne("HOUR", unit, "hour", 60);
    EXPECT_EQ(unit, 60);
}

TEST_F(MessageReminders, TheEntriesOfferTheDefaultDelayOrACancel) {
    MessagesAdd(cltest::message_record(5, 0, true));  // from Bob
    // The expected captions below contain this default, so the test stops here if it is a
    // different one.
    ASSERT_EQ(Prefs().remind_in, 2);
    // With true the delays sit in a submenu behind the default. With false they stand in the menu
    // itself, and the default is offered at both ends.
    EXPECT_EQ(Show(PopupReminderRows(0, true)), "Remind in 2 minutes=2 / Remind in> " + kDelays + " <");
    EXPECT_EQ(Show(PopupReminderRows(0, false)),
              "Remind in 2 minutes=2 / - / " + kDelays + " / Remind in 2 minutes=2");
    // A reminder itself, and a message of the user to himself pointing to
    // one, cancel; Bob's pointing to one and a message gone do not.
    MessagesAdd(cltest::message_record(6, 4, true));
    message own = cltest::message_record(7, 0, true);
    own.from = MakeUser(1, 1, "ann");
    own.original_id = 6;
    MessagesAdd(own);
    message bobs = cltest::message_record(8, 0, true);
    bobs.original_id = 6;
    MessagesAdd(bobs);
    message dangling = own;
    dangling.mid = 9;
    dangling.original_id = 60;
    MessagesAdd(dangling);
    // The first number is the index in the message list, not the id: 1 is the reminder, 2 the
    // user's own message, 3 Bob's, 4 the one whose original is not in the list. An index of -1
    // stands for no message and still gets the default delay.
    const std::pair<int, const char*> firsts[] = {
        {1, "Cancel reminder=0"}, {2, "Cancel reminder=0"}, {3, "Remind in 2 minutes=2"},
        {4, "Remind in 2 minutes=2"}, {-1, "Remind in 2 minutes=2"},
    };
    for (const auto& [index, first] : firsts)
        EXPECT_EQ(Show({PopupReminderRows(index, true).front()}), first) << index;
}

TEST_F(MessageReminders, TheRequestSetsOrCancelsAndADelayBecomesTheDefault) {
    MessagesAdd(cltest::message_record(6, 4, true));
    message own = cltest::message_record(7, 0, true);
    own.from = MakeUser(1, 1, "ann");
    own.original_id = 6;
    MessagesAdd(own);
    MessagesAdd(cltest::message_record(8, 0, true));

    // The request for a delay also stores it as the new default, which is why the next menu opens
    // with 1 hour.
    reminder_request r = ReminderNowRequest(60, 8);
    EXPECT_TRUE(r.send);
    EXPECT_EQ(r.args, "&cmd_remind_msg=cmd_remind_msg&mid=8&reminder_type=1&remind_in=60&remind_in_units=60");
    EXPECT_EQ(r.status_text, "Requesting reminder message");
    EXPECT_EQ(Prefs().remind_in, 60);
    EXPECT_EQ(Show({PopupReminderRows(2, true).front()}), "Remind in 1 hour=60");

    // Cancels: the reminder's own id; the one an own message points to; none for Bob's.
    const std::tuple<int, bool, const char*> cancels[] = {
        {6, true, "mid=6&"}, {7, true, "mid=6&"}, {8, false, ""}, {99, true, "mid=99&"},
    };
    for (const auto& [mid, send, names] : cancels) {
        // A delay of 0 is what makes the request a cancel.
        r = ReminderNowRequest(0, mid);
        EXPECT_EQ(r.send, send) << mid;
        if (!send) continue;
        EXPECT_NE(r.args.find(names), std::string::npos) << r.args;
        EXPECT_NE(r.args.find("remind_in=0&"), std::string::npos) << r.args;
        EXPECT_EQ(r.status_text, "Canceling reminder message");
    }
    EXPECT_EQ(Prefs().remind_in, 60) << "a cancel keeps the default";
}

}  // namespace
