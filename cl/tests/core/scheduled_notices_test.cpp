// The notices the main window raises of itself, on a clock the test moves:
// the to-do schedule from the time of day, the daily tip, the relogin and
// required-upgrade notices raised once, and the upgrade offer asked once
// per version and only for an offer taken over verified TLS.
#include "../recorded.h"
#include "core/controller.h"
#include "core/local_prefs.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "core/times.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// Seconds since 1970 of a local time of day on a fixed date.
std::int64_t LocalTime(int hour, int minute, int day = 10) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

class ScheduledNoticesTest : public testing::Test {
protected:
    void SetUp() override {
        ClearNotices();
        PrefsReset();
        cltest::Posts().clear();
        TLogin::self() = TLogin::Members{};
        TLogin::self().LoggedIn = true;
        ScheduledNotices() = scheduled_notices{};
        ScheduledNoticesClear();
        SetClientClock([this] { return now; });
        SetLocalPrefsBlock(&block);
        NoticeQueueHooks q;
        q.read_checks = [this](bool& alerts, bool& option) {
            alerts = false;
            option = option_ticked;
        };
        SetNoticeQueueHooks(q);
        scheduled_notice_hooks& h = ScheduledNoticeHooks();
        h.logout = [this] {
            logouts++;
            return logout_answer;
        };
        h.logout_ask_soon = [this] { logout_asks++; };
        h.save_local_prefs = [this] { local_saves++; };
        h.help_ref = [](const std::string& page) { return "http://h:1/help/" + page; };
    }
    void TearDown() override {
        ClearNotices();
        SetNoticeQueueHooks({});
        ScheduledNoticeHooks() = scheduled_notice_hooks{};
        ScheduledNotices() = scheduled_notices{};
        SetClientClock(nullptr);
        SetLocalPrefsBlock(nullptr);
        TLogin::self() = TLogin::Members{};
        cltest::Posts().clear();
        PrefsReset();
    }
    // The version the login's reply offered, over verified TLS or not.
    static void Offer(const std::string& version, bool verified = true) {
        TLogin::Members& login = TLogin::self();
        login.UpgradeOffered = true;
        login.NewVersionVer = version;
        login.UpgradeOfferVerified = verified;
    }
    // Answers the head of the first or second queue (1 first button, 2 second).
    static void AnswerHead(bool first, int button) { first ? OKMessageCallback1(button) : OKMessageCallback2(button); }

    std::int64_t now = 0;
    local_prefs block;
    bool option_ticked = false, logout_answer = true;
    int logouts = 0, logout_asks = 0, local_saves = 0;
};

TEST_F(ScheduledNoticesTest, ToDoScheduleComesFromTheTimeOfDayAndTheInterval) {
    struct Row {
        int time, repeat;     // minutes after midnight, minutes between reminders
        int hour, minute;     // the first check
        int next_h, next_m;   // the first reminder it schedules
    };
    const Row rows[] = {
        {540, 60, 10, 30, 11, 0},   // 9:00 + 60 min steps: the next after 10:30
        {540, 60, 8, 0, 9, 0},      // later today: the time of day itself
        {540, 60, 11, 0, 12, 0},    // a due time equal to now is not after it
        {540, 0, 10, 30, 10, 31},   // an interval of 0 counts as one minute
        {600, 45, 12, 0, 12, 15},   // 10:00, 10:45, 11:30, 12:15
    };
    Prefs().todo_show = true;
    for (const Row& r : rows) {
        ClearNotices();
        ScheduledNoticesClear();
        Prefs().todo_show_time = r.time;
        Prefs().todo_show_repeat = r.repeat;
        now = LocalTime(r.hour, r.minute);
        CheckToDoMessage();
        EXPECT_EQ(ScheduledNotices().next_todo_show, LocalTime(r.next_h, r.next_m))
            << r.time << "/" << r.repeat << " at " << r.hour << ":" << r.minute;
        EXPECT_TRUE(Notices().empty()) << "scheduling raises nothing";
    }
}

TEST_F(ScheduledNoticesTest, ToDoReminderIsRaisedWhenDueOnceWhileItWaitsAndAgainAfterItRan) {
    Prefs().todo_show = true;
    Prefs().todo_show_time = 540;
    Prefs().todo_show_repeat = 60;
    now = LocalTime(10, 30);
    CheckToDoMessage();
    ASSERT_EQ(ScheduledNotices().next_todo_show, LocalTime(11, 0));
    now = LocalTime(10, 59) + 59;
    CheckToDoMessage();
    EXPECT_TRUE(Notices().empty());

    now = LocalTime(11, 0);
    CheckToDoMessage();
    ASSERT_EQ(Notices().size(), 1u);
    const ok_message_type n = Notices()[0];
    EXPECT_TRUE(n.action);
    EXPECT_EQ(n.kind, 0);
    EXPECT_EQ(n.text, "It is time to view your To Do list");
    EXPECT_EQ(n.caption, "");
    EXPECT_EQ(ok_messages2().size(), 1u) << "not modal: the second queue";
    EXPECT_EQ(ScheduledNotices().next_todo_show, LocalTime(12, 0));

    // Still waiting: the schedule goes on, no second reminder.
    now = LocalTime(12, 0);
    CheckToDoMessage();
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_EQ(ScheduledNotices().next_todo_show, LocalTime(13, 0));

    // The display loop runs the action: the next due time raises one again.
    AnswerHead(false, 1);
    EXPECT_FALSE(ScheduledNotices().to_do_notice_pending);
    now = LocalTime(13, 0);
    CheckToDoMessage();
    EXPECT_EQ(Notices().size(), 1u);

    // Saving the list restarts the schedule from the time of day.
    ClearCheckToDo();
    ClearNotices();
    now = LocalTime(13, 10);
    CheckToDoMessage();
    EXPECT_EQ(ScheduledNotices().next_todo_show, LocalTime(14, 0));
    EXPECT_TRUE(Notices().empty());

    // Off: nothing moves.
    Prefs().todo_show = false;
    now = LocalTime(15, 0);
    CheckToDoMessage();
    EXPECT_EQ(ScheduledNotices().next_todo_show, LocalTime(14, 0));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ScheduledNoticesTest, TipsFollowTheirScheduleChoice) {
    now = LocalTime(10, 0);
    for (int choice : {0, 2}) {
        ScheduledNotices() = scheduled_notices{};
        Prefs().tip_combo_index = choice;
        CheckTipMessage();
        EXPECT_TRUE(Notices().empty()) << choice;
    }

    // Once a day: the first check after the window was made finds one due.
    ScheduledNotices() = scheduled_notices{};
    Prefs().tip_combo_index = 3;
    CheckTipMessage();
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_TRUE(Notices()[0].action);
    EXPECT_EQ(Notices()[0].text, "Kestrum Tip");
    CheckTipMessage();
    EXPECT_EQ(Notices().size(), 1u) << "one at a time";
    // It runs: the tips window shows (its showing restarts the schedule), and
    // the next is due a day after the next check.
    ScheduledNoticeHooks().show_tips = [] { ClearCheckTip(); };
    AnswerHead(false, 1);
    ScheduledNoticeHooks().show_tips = nullptr;
    EXPECT_FALSE(ScheduledNotices().tip_notice_pending);
    CheckTipMessage();
    EXPECT_EQ(ScheduledNotices().next_tip_show, now + 86400);
    now += 86399;
    CheckTipMessage();
    EXPECT_TRUE(Notices().empty());
    now += 1;
    CheckTipMessage();
    EXPECT_EQ(Notices().size(), 1u);

    // At login and once a day: the login's tip and the first check's make one.
    ClearNotices();
    ScheduledNotices() = scheduled_notices{};
    Prefs().tip_combo_index = 1;
    AddTipMessage();
    CheckTipMessage();
    EXPECT_EQ(Notices().size(), 1u);

    // Without instant messages no tip is queued.
    ClearNotices();
    ScheduledNotices() = scheduled_notices{};
    TMain::Features().im = false;
    AddTipMessage();
    EXPECT_TRUE(Notices().empty());
    TMain::Features().im = true;
}

TEST_F(ScheduledNoticesTest, ReloginNoticeIsRaisedOnceUntilActedOn) {
    AddReLoginMessage("Login ended");
    AddReLoginMessage("again");
    ASSERT_EQ(Notices().size(), 1u);
    const ok_message_type n = Notices()[0];
    EXPECT_EQ(n.kind, 5);
    EXPECT_EQ(n.caption, "Kestrum Message");
    EXPECT_EQ(n.button1_caption, "Login Again");
    EXPECT_EQ(n.button2_caption, "Ignore");
    EXPECT_EQ(ok_messages1().size(), 1u) << "modal: the first queue";

    // "Ignore" keeps further relogin notices away.
    AnswerHead(true, 2);
    AddReLoginMessage("third");
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(logout_asks, 0);

    // A reconnect clears it; "Login Again" logs out and in again.
    ScheduledNotices().relogin_notice_given = false;
    AddReLoginMessage("fourth");
    ASSERT_EQ(Notices().size(), 1u);
    AnswerHead(true, 1);
    EXPECT_EQ(logout_asks, 1);
    EXPECT_TRUE(TLogin::self().ReloginPending);
    EXPECT_FALSE(ScheduledNotices().relogin_notice_given);

    // While logging out none is raised.
    ConsLoggingOut() = true;
    AddReLoginMessage("late");
    EXPECT_TRUE(Notices().empty());
    ConsLoggingOut() = false;
}

TEST_F(ScheduledNoticesTest, RequiredUpgradeNeedsTheLoginsVerifiedOfferAndIsRaisedOnce) {
    Offer("2.7", false);
    AddUpgradeMessage("Please upgrade");
    EXPECT_TRUE(Notices().empty()) << "an offer not taken over verified TLS";

    Offer("2.7");
    AddUpgradeMessage("Please upgrade");
    AddUpgradeMessage("Please upgrade again");
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].kind, 4);
    EXPECT_EQ(Notices()[0].button1_caption, "Upgrade Now");
    AnswerHead(true, 1);
    EXPECT_TRUE(TLogin::self().UpgradeRequested);
    EXPECT_TRUE(TLogin::self().ReloginPending);
    EXPECT_EQ(logout_asks, 1);
}

TEST_F(ScheduledNoticesTest, UpgradeOfferIsMadeOnlyWhenEveryConditionHolds) {
    struct Row {
        bool tell, offered, verified;
        const char* answered;
        bool expected;
    };
    const Row rows[] = {
        {true, true, true, "", true},
        {true, true, true, "2.6", true},
        {true, true, true, "2.7", false},   // already answered for this version
        {false, true, true, "", false},     // "tell_upgrades" off
        {true, false, true, "", false},     // no newer version
        {true, true, false, "", false},     // not from the login over verified TLS
    };
    for (const Row& r : rows) {
        ClearNotices();
        ScheduledNotices().upgrade_offer_pending = false;
        Prefs().tell_upgrades = r.tell;
        Offer("2.7", r.verified);
        TLogin::self().UpgradeOffered = r.offered;
        block.upgrade_answered = r.answered;
        UpgradeMessageCheck();
        EXPECT_EQ(Notices().size(), r.expected ? 1u : 0u)
            << r.tell << r.offered << r.verified << " answered " << r.answered;
    }
    ClearNotices();
    ScheduledNotices().upgrade_offer_pending = false;
    Offer("2.7");
    block.upgrade_answered = "";
    UpgradeMessageCheck();
    // While one waits, no second.
    UpgradeMessageCheck();
    ASSERT_EQ(Notices().size(), 1u);
    const ok_message_type n = Notices()[0];
    EXPECT_EQ(n.kind, 4);
    EXPECT_EQ(n.option_check, 5);
    EXPECT_EQ(n.button1_caption, "&Upgrade Now");
    EXPECT_EQ(n.button2_caption, "&Don't Upgrade");
    EXPECT_EQ(ok_messages2().size(), 1u) << "not modal: the second queue";
    EXPECT_NE(n.text.find("http://h:1/help/changes.htm"), std::string::npos) << n.text;
    EXPECT_NE(n.text.find("the new version is 2.7."), std::string::npos) << n.text;
}

TEST_F(ScheduledNoticesTest, EachVersionIsOfferedOnceWhateverTheAnswer) {
    Prefs().tell_upgrades = true;
    Offer("2.7");
    UpgradeMessageCheck();
    ASSERT_EQ(Notices().size(), 1u);
    AnswerHead(false, 2);  // "&Don't Upgrade"
    EXPECT_EQ(block.upgrade_answered, "2.7");
    EXPECT_EQ(local_saves, 1);
    EXPECT_TRUE(Prefs().tell_upgrades);
    EXPECT_TRUE(cltest::Posts().empty());
    // A new login with the same offer: nothing.
    UpgradeMessageCheck();
    EXPECT_TRUE(Notices().empty());

    // A newer version is offered; a long version text is kept cut to 8
    // characters and still counts as answered.
    Offer("2.8-beta-12");
    UpgradeMessageCheck();
    ASSERT_EQ(Notices().size(), 1u);
    option_ticked = true;  // "Don't show this message in future"
    AnswerHead(false, 1);  // "&Upgrade Now"
    EXPECT_EQ(block.upgrade_answered, "2.8-beta");
    EXPECT_FALSE(Prefs().tell_upgrades);
    ASSERT_EQ(cltest::Posts().size(), 1u) << "the preferences go to the server";
    // The yes asks the logout-and-upgrade question at once.
    ASSERT_EQ(ok_messages1().size(), 1u);
    const ok_message_type q = ok_messages1()[0];
    EXPECT_EQ(q.button1_caption, "Logout and Upgrade");
    EXPECT_EQ(q.button2_caption, "Cancel");
    EXPECT_EQ(q.kind, 4);
    EXPECT_NE(q.text.find("you must first be logged out."), std::string::npos) << q.text;
    EXPECT_NE(q.text.find("Version 2.8-beta-12?"), std::string::npos) << q.text;
    Prefs().tell_upgrades = true;
    UpgradeMessageCheck();
    EXPECT_EQ(ok_messages2().size(), 0u) << "the cut version counts as answered";

    // A refused logout takes the upgrade back.
    logout_answer = false;
    AnswerHead(true, 1);
    EXPECT_EQ(logouts, 1);
    EXPECT_FALSE(TLogin::self().UpgradeRequested);
    // A logout that starts keeps it.
    logout_answer = true;
    OptionalUpgradeExecute();
    AnswerHead(true, 1);
    EXPECT_EQ(logouts, 2);
    EXPECT_TRUE(TLogin::self().UpgradeRequested);
}

TEST_F(ScheduledNoticesTest, NoLogoutAndUpgradeWithoutAVerifiedOffer) {
    Offer("2.7", false);
    OptionalUpgradeExecute();
    EXPECT_TRUE(Notices().empty());
    DoOptionalUpgradeExecute(nullptr);
    UpgradeExecute(nullptr);
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(logout_asks, 0);
    EXPECT_FALSE(TLogin::self().UpgradeRequested);
}

}  // namespace
