#include "user_aged.h"

#include "dfile.h"
#include "ini.h"
#include "lib_file.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "vars.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

constexpr int64_t DAY = 86400;
constexpr int FIRST = 2, COUNT = 10; // accounts 2..11

// The administrator and ten accounts on host 1, all last seen a day ago; a test ages some of them.
class UserAged : public UserDataTest {
protected:
    int64_t now = 0;
    void SetUp() override {
        UserDataTest::SetUp();
        now = time_now();
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(1, "root", "Root"); // the first account is an administrator
        for (int uid = FIRST; uid < FIRST + COUNT; uid++) {
            const std::string name = "user" + std::to_string(uid);
            save_test_user(uid, name.c_str(), name.c_str());
            seen(uid, now - DAY);
        }
        vars[VAR_LAST_UID] = FIRST + COUNT - 1; // as account creation leaves it
    }
    void TearDown() override {
        user_exit();
        UserDataTest::TearDown();
    }
    void seen(int uid, int64_t when, bool never = false) {
        uinfo* c = uinfo_find_dup(1, uid, 0);
        ASSERT_NE(c, nullptr);
        uinfo_seti(c, field_last_online_real, static_cast<int>(when));
        uinfo_setf2(c, f_is_never_logged_in, never ? 1 : 0);
        ASSERT_EQ(uinfo_save(c, 1), 1);
        uinfo_free(c);
    }
    static void set(const char* name, const char* value) {
        ini_set_by_name(name, value);
        ini_apply();
    }
    // The daily start, then background steps until the run ends (bounded).
    static void daily_run() {
        users_delete_aged_begin();
        for (int i = 0; i < 1000 && users_delete_aged_continue(); i++) {}
        EXPECT_EQ(users_delete_aged_running(), 0);
    }
    static bool there(int uid) { return uinfo_find(1, uid, 0) != nullptr; }
    int remaining() {
        int n = 0;
        for (int uid = FIRST; uid < FIRST + COUNT; uid++) n += there(uid);
        return n;
    }
};

// More than half old stops the run after counting; half or fewer are deleted.
TEST_F(UserAged, DeletesOnlyWhenAtMostHalfAreOld) {
    struct Case {
        int old;
        const char* force;
        int left;
    } cases[] = {{6, "false", 10}, {5, "false", 5}, {6, "true", 4}};
    for (const Case& k : cases) {
        TearDown();
        SetUp();
        set("delete_accounts_not_used", "20d");
        set("delete_accounts_force", k.force);
        for (int i = 0; i < k.old; i++) seen(FIRST + i, now - 30 * DAY);
        daily_run();
        EXPECT_EQ(remaining(), k.left) << k.old << " old, force " << k.force;
        EXPECT_TRUE(there(FIRST + COUNT - 1));
        EXPECT_EQ(there(FIRST), k.left == COUNT);
    }
}

// A not-used time under 14 days counts as 14 days, a never-used time under an hour as an hour.
TEST_F(UserAged, ShortTimesAreRaisedToTheMinimum) {
    set("delete_accounts_not_used", "3d");
    seen(FIRST, now - 5 * DAY);
    seen(FIRST + 1, now - 15 * DAY);
    daily_run();
    EXPECT_TRUE(there(FIRST));
    EXPECT_FALSE(there(FIRST + 1));

    set("delete_accounts_not_used", "");
    set("delete_accounts_never_used", "10m");
    seen(FIRST + 2, now - 30 * 60, true);
    seen(FIRST + 3, now - 2 * 3600, true);
    seen(FIRST + 4, now - 300 * DAY, false); // never by this rule without the flag
    daily_run();
    EXPECT_TRUE(there(FIRST + 2));
    EXPECT_FALSE(there(FIRST + 3));
    EXPECT_TRUE(there(FIRST + 4));
}

// Administrators, "guest", users online and accounts without a last-online time stay.
TEST_F(UserAged, SparedAccounts) {
    set("delete_accounts_not_used", "20d");
    set("delete_accounts_force", "true");
    uinfo* c = uinfo_find_dup(1, FIRST, 0);
    uinfo_sets(c, field_user, "GuEsT");
    ASSERT_EQ(uinfo_save(c, 1), 1);
    uinfo_free(c);
    c = uinfo_find_dup(1, FIRST + 1, 0);
    uinfo_setf(c, f_root, 1);
    ASSERT_EQ(uinfo_save(c, 1), 1);
    uinfo_free(c);
    for (int uid = FIRST; uid < FIRST + 5; uid++) seen(uid, now - 400 * DAY);
    seen(FIRST + 5, 0);
    ASSERT_NE(user_login_complete(uinfo_find(1, FIRST + 2, 0), "", 0, ""), nullptr);
    daily_run();
    EXPECT_TRUE(there(FIRST));
    EXPECT_TRUE(there(FIRST + 1));
    EXPECT_TRUE(there(FIRST + 2));
    EXPECT_FALSE(there(FIRST + 3));
    EXPECT_FALSE(there(FIRST + 4));
    EXPECT_TRUE(there(FIRST + 5));
}

// A marker written 8 days ago stops every daily start until the force setting is on.
TEST_F(UserAged, StaleMarkerStopsTheRunUntilForced) {
    set("delete_accounts_not_used", "20d");
    seen(FIRST, now - 30 * DAY);
    const std::string marker = dir.file("work/delete_acounts_not_used.did");
    ktest::write_file(marker, "x");
    const int64_t old = now - 8 * DAY;
    utimbuf times{static_cast<time_t>(old), static_cast<time_t>(old)};
    ASSERT_EQ(utime(marker.c_str(), &times), 0);
    for (int day = 0; day < 2; day++) {
        daily_run();
        EXPECT_TRUE(there(FIRST));
        EXPECT_EQ(lib_file_time(marker.c_str()), old);
    }
    set("delete_accounts_force", "true");
    daily_run();
    EXPECT_FALSE(there(FIRST));
    EXPECT_GE(lib_file_time(marker.c_str()), now);
    EXPECT_EQ(ktest::read_file(marker), "x");
}

// A fresh marker lets the run go on; no rule set: only the marker is written.
TEST_F(UserAged, NoRulesWritesOnlyTheMarker) {
    seen(FIRST, now - 3000 * DAY);
    daily_run();
    EXPECT_TRUE(there(FIRST));
    EXPECT_EQ(ktest::read_file(dir.file("work/delete_acounts_not_used.did")), "x");
}

// A real server: admin (1), alice (2), who logs in and out, and carol (3), who never logs in.
class AgedAfterLogin : public UserDataTest {
protected:
    ktest::ServerRun s;
    static int64_t later;
    static int64_t later_clock() { return later; }
    void TearDown() override {
        time_set_system_clock_hook(nullptr);
        user_exit();
        UserDataTest::TearDown();
    }
    std::string post(const std::string& body) const {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                                   s.url("/kestrum")})
            .out;
    }
    // The user page of uid as the administrator sees it in a browser.
    std::string page_of(int uid) const {
        return post("auth_user=admin&auth_pass=adminpw&cmd=user_list&hid=1&uid=" + std::to_string(uid));
    }
    void restart() {
        s.stop();
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        ASSERT_TRUE(s.start()) << s.proc.out();
    }
};
int64_t AgedAfterLogin::later = 0;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Logging in clears "never logged in": the page tells when she was last online, and three days
// on the daily run that deletes accounts never used after an hour keeps her and deletes carol.
TEST_F(AgedAfterLogin, AnAccountThatLoggedInStays) {
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "carol"}, "pw"));
    const std::string r = post("v1=2.5a&r_login=1&user=alice&pass=alicepw");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):"))) << r;
    post("v1=2.5a&tok=" + std::string(m[1]) + "&cmd=cmd_logout");
    auto seen_online = [&](int uid) {
        const std::string p = page_of(uid);
        EXPECT_TRUE(has(p, "id=\"online_ago\">Last online: ")) << p;
        return !has(p, "never been online") && !has(p, "Last online: Never");
    };
    EXPECT_TRUE(seen_online(2));
    EXPECT_FALSE(seen_online(3));
    restart();
    EXPECT_TRUE(seen_online(2)) << "after a restart";
    s.stop();

    // The daily run on the server's data, three days later by the clock hook.
    ini_set_by_name("path", s.dir.path().c_str());
    ini_set_by_name("delete_accounts_never_used", "1h");
    ini_apply();
    ASSERT_EQ(uinfo_hash_load(), 1);
    vars[VAR_LAST_UID] = 3;
    later = time_now() + 3 * DAY;
    time_set_system_clock_hook(later_clock);
    users_delete_aged_begin();
    for (int i = 0; i < 1000 && users_delete_aged_continue(); i++) {}
    EXPECT_NE(uinfo_find(1, 2, 0), nullptr);
    EXPECT_EQ(uinfo_find(1, 3, 0), nullptr);
    users_file_close();
    uinfo_hash_free();

    restart();
    EXPECT_TRUE(seen_online(2));
    auto carol = servercli::kestrum(s, {"-cmd", "cmd_get_uid_carol"});
    EXPECT_TRUE(has(carol.out, "No such user \"carol\"")) << carol.out;
    auto alice = servercli::kestrum(s, {"-cmd", "cmd_get_uid_alice"});
    EXPECT_TRUE(has(alice.out, "+OK User \"alice\" user-id=2")) << alice.out;
}

} // namespace
