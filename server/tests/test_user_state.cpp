/*
 * Checks how a user's online state is stored, saved to users.dat, counted, and passed on to
 * watchers, to slaves and to the master. The fixture replaces the system clock with a number that
 * the tests move by hand, and the federation link with a table of functions that writes each
 * request down as text. A test picks its role by setting fake.master or fake.slave, drives the
 * user_state functions, then compares the recorded calls, the records and the file. The watcher
 * list is also tested without the fixture, and the last test runs a real server through its
 * command line.
 */
#include "user_state.h"

#include "friends.h"
#include "notice.h"
#include "online.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Seconds, moved by the tests alone. Nothing advances it between two calls, so "ago" values can be
// compared exactly.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

// A federation link that only records what it was asked to do.
struct fake_link_state {
    // The link reads these on each call, so a test may choose its role after SetUp has installed
    // the link.
    int master = 0, slave = 0;
    std::vector<std::string> calls;
} fake;

// Text beyond 1999 characters is cut by snprintf, so expected calls must stay shorter than that.
std::string fmt(const char* f, auto... v) {
    char bf[2000];
    snprintf(bf, sizeof bf, f, v...);
    return bf;
}

// The entries are positional and must follow the member order of user_state_link. The first two
// have the same shape, so swapping them would still compile and exchange the roles.
const user_state_link fake_link = {
    [] { return fake.master; },
    [] { return fake.slave; },
    [](chan*, const char* kind, const char* data) {
        // The channel is not recorded, which lets the tests pass a null one. The braces make an
        // empty or space-ended text visible in a comparison.
        fake.calls.push_back(fmt("send %s {%s}", kind, data));
        return 1;
    },
    [](int hid, int uid, int add) { fake.calls.push_back(fmt("tellusabout %d:%d %d", hid, uid, add)); },
    [](int slave, int hid, int uid, int state, int ago, const char* msg) {
        // The first number is the slave being told; then come the user as hid:uid, the state, the
        // ago value and the message.
        fake.calls.push_back(fmt("toslave %d %d:%d %d %d {%s}", slave, hid, uid, state, ago, msg));
    },
    [](int hid, int uid, int state, int ago, const char* msg) {
        fake.calls.push_back(fmt("tomaster %d:%d %d %d {%s}", hid, uid, state, ago, msg));
    },
};

// ASSERT_EQ needs a function returning void and leaves only this helper when it fails; SetUp would
// go on to the next user.
void save_user(int hid, int uid, const char* name) {
    uinfo* u = uinfo_new();
    u->hid = hid;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    uinfo_sets(u, field_display, name);
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_free(u);
}

// Host 1 with alice (2) and bob (3), and carol (12) of host 7 as the master knows her.
class UserState : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        // The recorder is global, so calls and roles from an earlier test would otherwise still be
        // there.
        fake = {};
        // Read before the hook goes in; afterwards the time comes from fake_now itself.
        fake_now = time_now_system() + 1000;
        time_set_system_clock_hook(fake_clock);
        user_state_set_link(&fake_link);
        // A users.dat with nothing but its version line is loaded first, and the three users are
        // then added through the normal save path.
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_user(1, 2, "alice");
        save_user(1, 3, "bob");
        save_user(7, 12, "carol");
    }
    void TearDown() override {
        user_exit();
        user_state_free();
        local_online_free();
        online_free_all();
        // The link and the clock hook are global too, and are taken out so that tests without this
        // fixture do not run on them.
        user_state_set_link(nullptr);
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    std::string users_dat() { return ktest::read_file(dir.file("users.dat")); }
    // Looks the record up anew on each call, so a test sees the present values and not a pointer
    // kept from before a change.
    const uinfo* rec(int hid, int uid) { return uinfo_find(hid, uid, 0); }
};

// The rows build on each other: each starts from the state the one before left, so their order
// matters. Row three goes from 2 to 3, which moves bob from the online count to the idle count and
// sets last_online to the present time. Row six goes from 3 to 1, which is saved but leaves that
// time alone.
TEST_F(UserState, LocalChangesSaveOnlyWhenSomethingChanged) {
    struct {
        int state;
        const char* message; // null: no message given
        bool saved, time_moved;
        int online, idle;
    } steps[] = {
        {2, nullptr, true, true, 1, 0},   // 1 -> 2
        {2, nullptr, false, false, 1, 0}, // the same again
        {3, nullptr, true, true, 0, 1},   // online -> idle moves last_online
        {3, "out", true, false, 0, 1},    // only the message
        {3, "out", false, false, 0, 1},
        {1, nullptr, true, false, 0, 0},  // idle -> offline does not
        {4, nullptr, true, false, 0, 0},  // not counted
    };
    for (const auto& s : steps) {
        // The step makes the present time differ from any stored last_online, so a time that was
        // wrongly moved shows up.
        fake_now += 100;
        const std::string before = users_dat();
        const int last_before = uinfo_geti(rec(1, 3), field_last_online);
        if (s.message) user_state_set3(1, 3, s.state, 0, 1, s.message);
        else user_state_set(1, 3, s.state);
        EXPECT_EQ(users_dat() != before, s.saved) << s.state;
        EXPECT_EQ(user_state_get(1, 3), s.state);
        const int last = uinfo_geti(rec(1, 3), field_last_online);
        EXPECT_EQ(last, s.time_moved ? fake_now : last_before) << s.state;
        EXPECT_EQ(user_state_num_online(), s.online) << s.state;
        EXPECT_EQ(user_state_num_idle(), s.idle) << s.state;
    }
    EXPECT_NE(users_dat().find("|s:4|"), std::string::npos);
    // The two last rows gave no message, and the one set earlier is still there.
    EXPECT_STREQ(user_state_get_status_message(1, 3, 0), "out");
}

// A message ends before the first line feed, carriage return or angle bracket: "x > y" is kept as
// "x " with its space. An overlong one is cut to one less than the field's max.
TEST_F(UserState, StatusMessagesAreCutWhereTheyWouldBreakALineOrAPage) {
    const std::string long_text(80, 'm');
    struct {
        std::string given, stored;
    } rows[] = {
        {"back soon <b>really</b>", "back soon "},
        {"first line\nsecond line", "first line"},
        {"a\rb", "a"},
        {"x > y", "x "},
        {long_text, long_text.substr(0, user_field_row(0, field_status_message)->max - 1)},
        {"", ""},
    };
    for (const auto& r : rows) {
        user_state_set3(1, 2, 2, 0, 1, r.given.c_str());
        EXPECT_EQ(user_state_get_status_message(1, 2, 0), r.stored) << r.given;
        const std::string before = users_dat();
        // The same uncut text is given again. It has to be compared in its cut form, or each
        // repeat would count as a change and write to users.dat.
        user_state_set3(1, 2, 2, 0, 1, r.given.c_str());
        EXPECT_EQ(users_dat(), before) << "saved again: " << r.given;
    }
}

TEST_F(UserState, UnknownUsersAndReadsLeaveNothingBehind) {
    fake.slave = 1;
    EXPECT_EQ(user_state_get(1, 99), USER_STATE_UNKNOWN);
    EXPECT_EQ(user_state_get_online_ago(1, 99), -1);
    EXPECT_STREQ(user_state_get_status_message(1, 99, 1), "");
    user_state_set(1, 99, 2); // no record: nothing changes, nobody is told
    EXPECT_EQ(user_state_num_online(), 0);
    // A remote user on a slave: reading creates no record.
    EXPECT_EQ(user_state_get(8, 5), USER_STATE_UNKNOWN);
    EXPECT_EQ(user_state_get_online_ago(8, 5), -1);
    EXPECT_EQ(user_state_find(8, 5), nullptr);
    EXPECT_STREQ(user_state_string(3), "Idle");
    EXPECT_STREQ(user_state_string(9), "Unknown (Error)");
}

TEST_F(UserState, SlaveInterestAsksTheMasterOnceAndStopsWithTheLast) {
    fake.slave = 1;
    // Interest is counted: two adds give 2, and the record goes when the second delete brings it
    // to 0.
    user_state_add_interest(8, 5);
    user_state_add_interest(8, 5);
    user_state_add_interest(8, -3); // an address, not a user
    user_state_add_interest(1, 2);  // our own user
    ASSERT_NE(user_state_find(8, 5), nullptr);
    EXPECT_EQ(user_state_find(8, 5)->interest, 2);
    EXPECT_EQ(user_state_get(8, 5), USER_STATE_UNKNOWN);
    user_state_request_updates(nullptr); // no master link: nothing
    user_state_del_interest(8, 5);
    EXPECT_NE(user_state_find(8, 5), nullptr);
    user_state_del_interest(8, 5);
    EXPECT_EQ(user_state_find(8, 5), nullptr);
    // Interest that was never added still ends in a stop.
    user_state_del_interest(8, 6);
    EXPECT_EQ(user_state_find(8, 6), nullptr);
    // The exact list also shows what was not sent: the second add, the address, our own user and
    // the first delete caused no call.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"tellusabout 8:5 1", "tellusabout 8:5 0", "tellusabout 8:6 0"}));
}

// The rows follow one another on user 8:5. Row two turns \c into a colon. Row four is refused, so
// its ago of 10 is just the clock step since row three set the user offline at that moment.
TEST_F(UserState, SlaveTakesStateLinesOnlyFromItsMaster) {
    fake.slave = 1;
    EXPECT_EQ(user_states_receive(8, 0, "8 5 2 0 hello\n"), 0);
    EXPECT_EQ(user_state_find(8, 5), nullptr);

    struct {
        const char* line;
        int applied, state;
        const char* message;
        int ago;
    } rows[] = {
        {"8 5 2 0 \n", 1, 2, "", 0},
        {"8 5 3 30 gone\\cfor lunch\r\n", 1, 3, "gone:for lunch", 30},
        {"8 5 1", 1, 1, "gone:for lunch", 0}, // three numbers: now, message kept
        {"8 5\n", 0, 1, "gone:for lunch", 10}, // too short: nothing changes
        {"8\t5\t2\t-1\taway\n", 1, 2, "away", 0},
    };
    for (const auto& r : rows) {
        fake_now += 10;
        EXPECT_EQ(user_states_receive(1, 1, r.line), r.applied) << r.line;
        EXPECT_EQ(user_state_get(8, 5), r.state) << r.line;
        EXPECT_STREQ(user_state_get_status_message(8, 5, 1), r.message) << r.line;
        // The ago column is not compared for online users; the value in those rows has no effect.
        if (r.state != USER_STATE_ONLINE) {
            EXPECT_EQ(user_state_get_online_ago(8, 5), r.ago) << r.line;
        }
    }
    // The result counts the applied lines, here two from one text.
    EXPECT_EQ(user_states_receive(1, 1, "8 6 2 0 a\n8 7 3 0 b\n"), 2);
    EXPECT_EQ(user_state_get(8, 7), USER_STATE_IDLE);

    // The link to the master is gone: every remote user becomes unknown.
    user_state_expire_remote();
    EXPECT_EQ(user_state_get(8, 5), USER_STATE_UNKNOWN);
    EXPECT_EQ(user_state_get(8, 7), USER_STATE_UNKNOWN);
    EXPECT_STREQ(user_state_get_status_message(8, 7, 1), "");
}

TEST_F(UserState, MasterTakesLinesOnlyAboutTheSendersUsersAndTellsWatchingSlaves) {
    fake.master = 1;
    EXPECT_EQ(user_states_receive(9, 0, "7 12 2 0 hi\n"), 0); // host 9 speaks for host 7
    EXPECT_EQ(rec(7, 12)->state, USER_STATE_OFFLINE);

    // Slave 9 watches carol: the master records it and answers at once.
    EXPECT_EQ(user_updates_receive(nullptr, 5, "7 12 1 9"), 0); // the record names another slave
    // Without the fourth field, which must name the sending slave, the request is refused.
    EXPECT_EQ(user_updates_receive(nullptr, 9, "7 12 1"), 0);
    EXPECT_EQ(user_updates_receive(nullptr, 9, "7 12 1 9"), 1);
    EXPECT_EQ(user_updates_receive(nullptr, 9, "7 12 1 9"), 1); // listed once
    // Both accepted requests are answered, although the slave is listed once.
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0], "send user_states {7 12 1 -1 \n}");
    fake.calls.clear();

    EXPECT_EQ(user_states_receive(7, 0, "7 12 2 0 on a\\ntrain\n"), 1);
    EXPECT_EQ(rec(7, 12)->state, USER_STATE_ONLINE);
    // One call, not two, shows that the repeated request did not list slave 9 twice. The escaped
    // \n became a line feed, at which the message was cut to "on a".
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"toslave 9 7:12 2 1 {on a}"}));

    // The link to slave 7 is gone: carol goes offline in memory and is told.
    fake.calls.clear();
    user_state_expire(7);
    EXPECT_EQ(rec(7, 12)->state, USER_STATE_OFFLINE);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"toslave 9 7:12 1 1 {}"}));

    // A third field of 0 withdraws the interest, so carol's next change is told to nobody.
    EXPECT_EQ(user_updates_receive(nullptr, 9, "7 12 0 9"), 1);
    fake.calls.clear();
    user_states_receive(7, 0, "7 12 3 0 x\n");
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(UserState, SlaveSendsItsOwnUsers) {
    fake.slave = 1;
    user_state_set(1, 2, 2);
    user_state_set3(1, 2, 3, 0, 1, "tea: back|soon");
    // A single change passes the message as it stands, whereas the bulk text below escapes the
    // colon as \c and the bar as \b, because it is a line of fields.
    EXPECT_EQ(fake.calls.back(), "tomaster 1:2 3 1 {tea: back|soon}");
    fake.calls.clear();
    fake_now += 5;
    user_state_send_all_with_hid(nullptr, 1);
    // One record goes out, for alice; bob is offline and does not appear in it.
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0], "send user_states {1 2 3 5 tea\\c back\\bsoon\n}");
}

TEST(UserStateInterest, LocalWatchers) {
    auto watchers = [](int hid, int uid) {
        std::vector<int> out;
        for (const local_watcher* l = local_online_get_interested(hid, uid); l; l = l->next) out.push_back(l->uid);
        return out;
    };
    // Each call names the watcher first, then the watched hid and uid.
    local_online_add_interest(2, 7, 12);
    local_online_add_interest(3, 7, 12);
    local_online_add_interest(3, 7, 12);
    local_online_add_interest(2, 1, -3);
    // Same bucket: (hid * 2437 + uid) mod 100000.
    local_online_add_interest(4, 0, 7 * 2437 + 12);
    // The newest watcher comes first, and 3 is listed once despite two adds.
    EXPECT_EQ(watchers(7, 12), (std::vector<int>{3, 2}));
    EXPECT_EQ(watchers(0, 7 * 2437 + 12), (std::vector<int>{4}));
    EXPECT_TRUE(watchers(1, -3).empty());
    local_online_del_interest(3, 7, 12);
    // User 9 was not watching, and removing it leaves the list as it was.
    local_online_del_interest(9, 7, 12);
    EXPECT_EQ(watchers(7, 12), (std::vector<int>{2}));
    local_online_del_interest(2, 7, 12);
    EXPECT_EQ(local_online_get_interested(7, 12), nullptr);
    EXPECT_EQ(watchers(0, 7 * 2437 + 12), (std::vector<int>{4}));
    local_online_free();
    EXPECT_EQ(local_online_get_interested(0, 7 * 2437 + 12), nullptr);
}

TEST_F(UserState, LoginAndLogoutSetTheState) {
    // The number given at login is not a state number: 2 ends as idle here, while user_state_set
    // takes 2 as online.
    loggedin* r = user_login_complete(rec(1, 2), "", 2, "thinking");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(user_state_get(1, 2), USER_STATE_IDLE);
    EXPECT_STREQ(user_state_get_status_message(1, 2, 0), "thinking");
    EXPECT_EQ(user_state_num_idle(), 1);
    user_logout(r);
    EXPECT_EQ(user_state_get(1, 2), USER_STATE_OFFLINE);
    EXPECT_STREQ(user_state_get_status_message(1, 2, 0), "");
    EXPECT_EQ(user_state_num_idle(), 0);
}

TEST_F(UserState, WatchersHearOfRealChangesOnly) {
    loggedin* alice = user_login_complete(rec(1, 2), "", 0, "");
    ASSERT_NE(alice, nullptr);
    user_friends_add(2, 1, 3, "Bob", nullptr);
    // Returns what was queued since the last call and empties it, so each check sees the effect of
    // one change. The pointer may be null when nothing is queued.
    auto told = [&] {
        std::string s = alice->popup_messages ? alice->popup_messages : "";
        user_clear_popup_messages(alice);
        return s;
    };
    // Drops whatever the login and the new friend have queued.
    told();
    user_state_set(1, 3, 2);
    EXPECT_EQ(told(), "FriendState(1,'3','Online');");
    user_state_set(1, 3, 2);
    EXPECT_EQ(told(), "");
    user_state_set3(1, 3, 2, 0, 1, "lunch"); // only the message changed
    EXPECT_EQ(told(), "FriendState(1,'3','Online');");
    user_state_set(1, 3, 3);
    EXPECT_EQ(told(), "FriendState(1,'3','Idle');");
}

TEST(UserStateServer, SetStateCommandSavesOnlyTheChange) {
    ktest::ServerRun s;
    ktest::write_file(s.dir.file("users.dat"), "100\n"
                                               "v:4|h:1|u:2|0:alice|4:Alice|1=1|s:1|\n"
                                               "v:4|h:1|u:3|0:bob|4:Bob|1=1|s:1|\n");
    ASSERT_TRUE(s.start()) << s.proc.out();
    auto r = servercli::kestrum(s, {"-cmd", "set_state(3,3,0)"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("+OK Successfully did command [set_state(3,3,0)]"), std::string::npos) << r.out;
    // The answer follows the new record's append; the old one's void mark
    // comes a moment later, so the file is read once bob has one live record.
    std::string after, bob;
    // Each poll reads the file afresh and counts bob's lines starting with "v:". While the old and
    // the new record are both live the count is 2; it falls to 1 once the old one is marked void.
    // The text of that poll stays in after for the checks below.
    auto one_live_bob = [&] {
        after = ktest::read_file(s.dir.file("users.dat"));
        int live = 0;
        for (const auto& line : servercli::lines_of(after))
            if (line.find("|u:3|") != std::string::npos && line.rfind("v:", 0) == 0) bob = line, live++;
        return live == 1;
    };
    EXPECT_TRUE(ktest::wait_until(one_live_bob, std::chrono::seconds(10))) << after;
    EXPECT_NE(bob.find("|s:3|"), std::string::npos) << after;

    r = servercli::kestrum(s, {"-cmd", "set_state(3,3,0)"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Setting the state bob already has is answered with success, yet the file must stay the same
    // byte for byte.
    EXPECT_EQ(ktest::read_file(s.dir.file("users.dat")), after);
}

} // namespace
