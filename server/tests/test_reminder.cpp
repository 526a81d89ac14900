// Reminders and delayed sendings: the list and its file (order, removal,
// damaged files rebuilt), due deliveries with a test clock, repeats after a
// pause and across a daylight-saving change, and a delayed sending through
// a real kestrumsvr.
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_remind.h"
#include "dfile.h"
#include "msg_fixture.h"
#include "reminder.h"
#include "timer.h"
#include "tpl.h"
#include "ugroup_make.h"
#include "umsg.h"
#include "user_prefs.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t clock_now = 0;
int64_t test_clock() { return clock_now; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The entries in list order as (uid, mid, due).
std::vector<std::vector<int>> walk() {
    std::vector<std::vector<int>> out;
    for (int i = reminder_first(); i != -1 && out.size() <= static_cast<size_t>(reminder_count());) {
        const reminder* e = reminder_get(i);
        if (!e) break;
        out.push_back({e->uid, e->mid, e->due});
        i = e->next;
    }
    return out;
}

std::string line(const std::string& text) {
    std::string l(REMINDER_LINE, ' ');
    l.replace(0, text.size(), text);
    l[text.size()] = '\0';
    l[REMINDER_LINE - 1] = '\n';
    return l;
}

class ReminderTest : public UgroupUsersTest {
protected:
    void SetUp() override {
        UgroupUsersTest::SetUp();
        clock_now = 1'800'000'000;
        time_set_system_clock_hook(test_clock);
        reminder_init();
    }
    void TearDown() override {
        reminder_exit();
        // The sendings' channels: the loop's sweep frees them once done, and no loop runs here.
        chan_exit();
        umsg_write_fclose();
        time_set_system_clock_hook(nullptr);
        UgroupUsersTest::TearDown();
    }
    std::string path() { return file_work("reminders.dat"); }
    // A folder-4 message of alice due at t: a delayed sending to bob, or
    // with reminder set one that comes back to her.
    int queue(const char* text, int t, bool reminder_flag = false, int repeat = 0) {
        umessage_parameters p = block_from_alice(1, 2, "bob", text);
        p.real_to_hid = "1";
        p.real_to_uid = "3";
        p.real_to_group = "0";
        p.folder_id = 4;
        p.remind_at = t;
        p.repeat_in = repeat;
        p.reminder_flag = reminder_flag ? 1 : 0;
        int mid = 0;
        p.out_mid = &mid;
        char err[5000];
        EXPECT_NE(umessage_addf5(&p, err), 0) << err;
        return mid;
    }
    // Texts of the user's live messages of a folder, oldest first.
    static std::vector<std::string> texts(int uid, int folder) {
        struct acc {
            int folder;
            std::vector<std::string> out;
        } a{folder, {}};
        umsg_for_each(
            uid,
            [](umsg* m, void* arg) {
                auto* x = static_cast<acc*>(arg);
                if (m->folder_id == x->folder && !m->is_trash) x->out.push_back(m->message ? m->message : "");
            },
            &a);
        return a.out;
    }
};

TEST_F(ReminderTest, EqualDueTimesFireInTheOrderAdded) {
    const int t = static_cast<int>(clock_now) + 60;
    queue("later", t + 10);
    queue("one", t);
    queue("two", t);
    queue("three", t);
    ASSERT_EQ(reminder_count(), 4);
    EXPECT_EQ(walk().back()[2], t + 10);
    clock_now = t;
    reminder_process();
    EXPECT_EQ(texts(3, 0), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(texts(2, 1).size(), 3u); // one sent copy each
    EXPECT_EQ(texts(2, 4), (std::vector<std::string>{"later"}));
    ASSERT_EQ(reminder_count(), 1);
    EXPECT_EQ(walk()[0][2], t + 10);
    reminder_process(); // nothing further is due
    EXPECT_EQ(texts(3, 0).size(), 3u);
}

TEST_F(ReminderTest, MissedDailyRepeatsFireOnceAndMoveOn) {
    const int t = static_cast<int>(clock_now);
    int mid = queue("daily", t, true, 86400);
    clock_now = t + 3 * 86400 + 3600; // three days missed
    reminder_process();
    EXPECT_EQ(texts(2, 0), (std::vector<std::string>{"daily"})); // to alice alone
    EXPECT_TRUE(texts(3, 0).empty());
    EXPECT_TRUE(texts(2, 1).empty()); // a reminder records no sent copy
    auto list = walk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][1], mid);
    EXPECT_GT(list[0][2], clock_now);
    EXPECT_LE(list[0][2], clock_now + 86400);
    EXPECT_EQ(texts(2, 4).size(), 1u); // the reminder stays for its next time
}

// 09:00 local time of a day (month from 1).
int64_t nine_local(int year, int mon, int mday) {
    struct tm at{};
    at.tm_year = year - 1900;
    at.tm_mon = mon - 1;
    at.tm_mday = mday;
    at.tm_hour = 9;
    at.tm_isdst = -1;
    return mktime(&at);
}

// The zone TZ names for the life of the guard.
struct ZoneGuard {
    std::string kept;
    bool had;
    explicit ZoneGuard(const char* zone) : had(getenv("TZ") != nullptr) {
        if (had) kept = getenv("TZ");
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had) setenv("TZ", kept.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

int local_hour(int64_t t) {
    time_t x = static_cast<time_t>(t);
    struct tm lt{};
    localtime_r(&x, &lt);
    return lt.tm_hour;
}

TEST_F(ReminderTest, DailyKeepsItsClockTimeAcrossDaylightSaving) {
    ZoneGuard berlin("Europe/Berlin");
    const int64_t t = nine_local(2026, 3, 28); // the night to the 29th of March goes to summer time
    EXPECT_EQ(reminder_increment(t, 86400, 2, 7) - t, 23 * 3600);
    const int64_t autumn = nine_local(2026, 10, 24); // the night to the 25th of October goes back to winter time
    const int64_t back = reminder_increment(autumn, 86400, 2, 7);
    EXPECT_EQ(back - autumn, 25 * 3600);
    EXPECT_EQ(local_hour(back), 9);
    EXPECT_EQ(reminder_increment(t, 3600, 2, 7), t + 3600);    // not whole days: never adjusted
    EXPECT_EQ(reminder_increment(t, 86400, 99, 7), t + 86400); // not a local user
    // Through the clock hook (which only moves on): a daily reminder due at
    // 09:00 the day before the change of 2027 fires then and waits for 09:00
    // of summer time.
    const int64_t nine = nine_local(2027, 3, 27);
    ASSERT_GT(nine, clock_now);
    const int mid = queue("at nine", static_cast<int>(nine), true, 86400);
    clock_now = nine;
    reminder_process();
    EXPECT_EQ(texts(2, 0), (std::vector<std::string>{"at nine"}));
    auto list = walk();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][1], mid);
    EXPECT_EQ(list[0][2] - nine, 23 * 3600);
    EXPECT_EQ(local_hour(list[0][2]), 9);
}

TEST_F(ReminderTest, RemovalKeepsListAndFileInStep) {
    for (int i = 1; i <= 5; i++) EXPECT_EQ(reminder_add(2, i, 100 * (6 - i)), 1);
    // List order by due: 5,4,3,2,1 in slots 4..0.
    EXPECT_EQ(reminder_del(2, 5, 0), 1); // the last slot: nothing else moves
    EXPECT_EQ(reminder_get(0)->mid, 1);
    EXPECT_EQ(reminder_del(2, 2, 0), 1); // slot 1: the last one moves into it
    EXPECT_EQ(reminder_get(1)->mid, 4);
    EXPECT_EQ(reminder_del(2, 9, 0), 0);
    auto before = walk();
    EXPECT_EQ(before, (std::vector<std::vector<int>>{{2, 4, 200}, {2, 3, 300}, {2, 1, 500}}));
    reminder_exit();
    reminder_init();
    EXPECT_EQ(walk(), before);
    std::string f = ktest::read_file(path());
    ASSERT_GE(f.size(), static_cast<size_t>(REMINDER_LINE * 5));
    EXPECT_EQ(f.substr(0, REMINDER_LINE), line(std::to_string(reminder_first()) + " 3"));
    EXPECT_EQ(f.substr(REMINDER_LINE * 4, REMINDER_LINE), line("0 0 0 0 0"));
}

TEST_F(ReminderTest, DamagedFilesAreRebuiltFromTheLinesRead) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<int> mids; // list order after loading
    } cases[] = {
        {"sound", {"1 2", "2 10 500 1 -1", "2 11 400 -1 0"}, {11, 10}},
        {"count promises more", {"1 4", "2 10 500 1 -1", "2 11 400 -1 0"}, {11, 10}},
        {"link outside the list", {"0 2", "2 10 500 -1 7", "2 11 400 0 -1"}, {11, 10}},
        {"links out of order", {"0 3", "2 10 500 -1 1", "2 11 400 0 2", "2 12 300 1 -1"}, {12, 11, 10}},
        {"loop", {"0 2", "2 10 500 1 1", "2 11 400 0 0"}, {11, 10}},
        {"header unreadable", {"x", "2 10 500 1 -1", "2 11 400 -1 0", "0 0 0 0 0"}, {11, 10}},
        {"short line ends it", {"0 3", "2 10 500 -1 1", "2 11 600 0 2", "2 12"}, {10, 11}},
    };
    for (const Case& c : cases) {
        reminder_exit();
        std::string data;
        for (const std::string& l : c.lines) data += line(l);
        ASSERT_TRUE(ktest::write_file(path(), data));
        reminder_init();
        std::vector<int> mids;
        for (const auto& e : walk()) mids.push_back(e[1]);
        EXPECT_EQ(mids, c.mids) << c.name;
        EXPECT_EQ(reminder_count(), static_cast<int>(c.mids.size())) << c.name;
        // What was rebuilt is on disk: a second load reads the same list.
        auto loaded = walk();
        reminder_exit();
        reminder_init();
        EXPECT_EQ(walk(), loaded) << c.name;
    }
}

TEST_F(ReminderTest, GoneOrUnusableFilesAreRebuiltFromTheReminderFolders) {
    const int t = static_cast<int>(clock_now) + 60;
    const int later = queue("later", t + 10), sooner = queue("sooner", t, true, 3600);
    const int gone = queue("taken back", t + 5);
    ASSERT_EQ(umsg_delete2(2, gone, 0), 1);
    const std::vector<std::vector<int>> want = {{2, sooner, t}, {2, later, t + 10}};
    ASSERT_EQ(walk(), want);
    struct Case {
        const char* name;
        const char* data; // null: no file
        bool as_line;     // padded to a whole line
    } cases[] = {
        {"gone", nullptr, false},
        {"empty", "", false},
        {"shorter than its header", "0 2\n", false},
        {"header unreadable, no lines", "x", true},
        {"count promises lines it lacks", "0 2", true},
    };
    for (const Case& c : cases) {
        reminder_exit();
        std::filesystem::remove(path());
        if (c.data) {
            ASSERT_TRUE(ktest::write_file(path(), c.as_line ? line(c.data) : std::string(c.data)));
        }
        reminder_init();
        EXPECT_EQ(walk(), want) << c.name;
        // The rebuilt list is on disk: a second load reads it back as it is.
        reminder_exit();
        reminder_init();
        EXPECT_EQ(walk(), want) << c.name;
    }
    clock_now = t;
    reminder_process();
    EXPECT_EQ(texts(2, 0), (std::vector<std::string>{"sooner"}));
}

TEST_F(ReminderTest, RemindInFieldShowsThePreferenceInItsLargestWholeUnit) {
    const struct {
        const char* pref; // null: never set (default 2)
        const char* shown;
        const char* unit;
    } cases[] = {
        {nullptr, "2", "mins"},  {"90", "90", "mins"},      {"120", "2", "hours"},
        {"1440", "1", "days"},   {"0", "1", "mins"},        {"-5", "1", "mins"},
        {"999999999999", "109500", "days"}, // five years at most
    };
    for (const auto& c : cases) {
        reset_request();
        cmd_set_cur_uid(2);
        if (c.pref) {
            ASSERT_EQ(user_value_set(2, "remind_in", c.pref), 1) << c.pref;
        }
        cmd_set_remind_in_prefs();
        const std::string tag = c.pref ? c.pref : "default";
        EXPECT_STREQ(tpl_get("remind_in"), c.shown) << tag;
        for (const char* u : {"mins", "hours", "days"})
            EXPECT_STREQ(tpl_get(("remind_in_units_" + std::string(u)).c_str()), strcmp(u, c.unit) ? "" : "selected")
                << tag << " " << u;
    }
    // A delay of type 1 becomes the default in whole minutes, at least 1; type 2 leaves it.
    const struct {
        const char *type, *n, *units;
        int delay;
        const char* pref_after;
    } delays[] = {{"1", "90", "60", 5400, "90"}, {"2", "3", "3600", 10800, "90"}, {"1", "30", "0", 30, "1"}};
    ASSERT_EQ(user_value_set(2, "remind_in", "7"), 1);
    for (const auto& d : delays) {
        reset_request();
        cmd_set_cur_uid(2);
        form_add("reminder_type", d.type);
        form_add("remind_in", d.n);
        form_add("remind_in_units", d.units);
        EXPECT_EQ(cmd_remind_in(), d.delay) << d.type << " " << d.n;
        EXPECT_STREQ(user_value_get(2, "remind_in"), d.pref_after) << d.type << " " << d.n;
    }
    reset_request();
}

TEST_F(ReminderTest, MissingFileAndMissingMessage) {
    EXPECT_EQ(reminder_count(), 0);
    EXPECT_EQ(reminder_first(), -1);
    EXPECT_EQ(reminder_add(2, 77, static_cast<int>(clock_now)), 1); // no such message: dropped when due
    reminder_process();
    EXPECT_EQ(reminder_count(), 0);
}

// ---- Through a real server ----

class RemindServer : public ::testing::Test {
protected:
    static ktest::ServerRun* s;
    static void SetUpTestSuite() {
        s = new ktest::ServerRun;
        ASSERT_TRUE(start_with_users(*s, {"admin", "alice", "bob"}, "pw"));
        // The accounts are made by the server's own loop: wait until bob can be written to.
        for (int i = 0; i < 100 && !has(send("extra_display=bob&message=ready"), "result success"); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    static void TearDownTestSuite() {
        s->stop();
        EXPECT_FALSE(has(s->proc.out(), "Sanitizer")) << s->proc.out();
        delete s;
        s = nullptr;
    }
    static std::string send(const std::string& form, bool client = true) {
        std::string body = std::string(client ? "v1=2.5a&" : "") +
                           "auth_user=alice&auth_pass=alicepw&cmd=u_send_message&" + form;
        return ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "20", "-H", "Pragma: no-cache", "-d", body,
                                 s->url("/kestrum")})
            .out;
    }
    static std::string post(const std::string& user, const std::string& form) {
        std::string body = "v1=2.5a&auth_user=" + user + "&auth_pass=" + user + "pw&" + form;
        return ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "20", "-H", "Pragma: no-cache", "-d", body,
                                   s->url("/kestrum")})
            .out;
    }
    // Live texts of a user's messages of one folder.
    static std::vector<std::string> texts(int uid, int folder) {
        std::vector<std::string> out;
        std::string f = ktest::read_file(s->dir.file("users/u0/" + std::to_string(uid) + "/m0/m0.dat"));
        if (f.size() < static_cast<size_t>(UMSG_RECORDS_AT)) return out;
        std::istringstream in(f.substr(UMSG_RECORDS_AT));
        for (std::string l; std::getline(in, l);) {
            umsg* m = umsg_decode(l.c_str());
            if (!m) continue;
            bool live = umsg_fix_head(m, f.data() + UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * (m->mid % UMSG_PER_BUCKET));
            if (live && m->folder_id == folder) out.push_back(m->message ? m->message : "");
            umsg_free(m);
        }
        return out;
    }
    static size_t count_of(const std::vector<std::string>& v, const std::string& text) {
        size_t n = 0;
        for (const std::string& t : v) n += t == text;
        return n;
    }
};

ktest::ServerRun* RemindServer::s = nullptr;

TEST_F(RemindServer, DelayedSendingArrivesOnceLater) {
    std::string out = send("extra_display=bob&message=later&reminder_type=2&remind_in=2");
    EXPECT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(has(out, "Reminder message queued for delivery later")) << out;
    EXPECT_EQ(count_of(texts(3, 0), "later"), 0u);
    EXPECT_EQ(count_of(texts(2, 4), "later"), 1u); // waiting in alice's store
    for (int i = 0; i < 100 && count_of(texts(3, 0), "later") == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a second firing would come by now
    EXPECT_EQ(count_of(texts(3, 0), "later"), 1u);
    EXPECT_EQ(count_of(texts(2, 4), "later"), 0u);
    EXPECT_EQ(count_of(texts(2, 1), "later"), 1u); // the sent copy
}

TEST_F(RemindServer, BrowserGetsTheLinkToTheQueuedMessage) {
    std::string out = send("extra_display=bob&message=page&reminder_type=2&remind_in=600", false);
    EXPECT_TRUE(has(out, "Reminder message queued for delivery later")) << out;
    EXPECT_TRUE(has(out, "cmd=show_msg&amp;mid=") || has(out, "cmd=show_msg&mid=")) << out;
    // The link reads as its text, not as the session token.
    EXPECT_TRUE(has(out, "\">View Reminder Message</a>")) << out;
    EXPECT_EQ(count_of(texts(2, 4), "page"), 1u);
}

TEST_F(RemindServer, StoredMessageBecomesAReminderAndBack) {
    ASSERT_TRUE(has(send("extra_display=bob&message=turn me"), "result success"));
    auto mid_of = [](const std::string& out) {
        size_t at = out.find("OK mid=");
        return at == std::string::npos ? 0 : atoi(out.c_str() + at + 7);
    };
    // The newest message of bob's inbox is the one just sent: its id is the last one of his store.
    // The summary is written behind: read once it holds the highest slot in use.
    auto highest_slot = [&] {
        const std::string b = ktest::read_file(s->dir.file("users/u0/3/m0/m0.dat"));
        int high = 0;
        for (int i = 0; i < UMSG_PER_BUCKET && b.size() >= static_cast<size_t>(UMSG_RECORDS_AT); i++)
            if (b[static_cast<size_t>(UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * i)] == '1') high = i;
        return high;
    };
    auto last_mid = [&] {
        std::istringstream in(ktest::read_file(s->dir.file("users/u0/3/msg.sum")));
        for (std::string l; std::getline(in, l);)
            if (l.rfind("# last_mid ", 0) == 0) return std::stoi(l.substr(11));
        return 0;
    };
    ASSERT_TRUE(ktest::wait_until([&] { return last_mid() > 0 && last_mid() == highest_slot(); },
                                  std::chrono::seconds(5)));
    const int inbox_mid = last_mid();
    std::string out = post("bob", "cmd=cmd_remind_msg&reminder_type=2&remind_in=600&mid=" + std::to_string(inbox_mid));
    int reminder_mid = mid_of(out);
    EXPECT_GT(reminder_mid, inbox_mid) << out;
    EXPECT_EQ(count_of(texts(3, 0), "turn me"), 0u); // out of the inbox
    EXPECT_EQ(count_of(texts(3, 4), "turn me"), 1u);
    out = post("bob", "cmd=cmd_remind_msg&mid=" + std::to_string(reminder_mid)); // no delay: back, read
    EXPECT_GT(mid_of(out), reminder_mid) << out;
    EXPECT_EQ(count_of(texts(3, 4), "turn me"), 0u);
    EXPECT_EQ(count_of(texts(3, 0), "turn me"), 1u);
    EXPECT_TRUE(has(post("bob", "cmd=cmd_remind_msg&mid=99999"), "No such message"));
}

} // namespace
