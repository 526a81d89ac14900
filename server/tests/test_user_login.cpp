#include "bare_chan.h"
#include "user_login.h"
#include "user_login_behind.h"
#include "spare.h"

#include "chan.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "mfile.h"
#include "ini.h"
#include "lib.h"
#include "timer.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "vars.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

std::string bytes_of(const std::string& path) { return ktest::read_file(path); }

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

uint32_t word_at(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    if (bytes.size() >= at + 4) memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Host 1 with alice (2) and bob (3) in a fresh data folder, on a clock the test sets.
class UserLogin : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        fake_now = time_now_system();
        time_set_system_clock_hook(fake_clock);
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(2, "alice", "Alice");
        save_test_user(3, "bob", "Bob");
    }
    void TearDown() override {
        user_exit();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    loggedin* login(int uid, const char* password = "", int set_state = 0) {
        return user_login_complete(uinfo_find(1, uid, 0), password, set_state, "");
    }
    std::string login_file(int uid) { return file_loggedin(uid); }
};

TEST(UserLoginToken, TextForms) {
    struct {
        const char* text;
        int ok, hid, uid;
        uint64_t token;
    } rows[] = {
        {"1_2_5", 1, 1, 2, 5},
        {"0_7_18446744073709551615", 1, 0, 7, 18446744073709551615ull},
        {"1_2_18446744073709551616", 0, 0, 0, 0}, // past 64 bits
        {"1_2_5x", 0, 0, 0, 0},                   // suffix
        {"1_2_5_6", 0, 0, 0, 0},
        {"1_25", 0, 0, 0, 0},                     // one "_"
        {"1_2_", 0, 0, 0, 0},
        {"1__2_5", 0, 0, 0, 0},
        {"-1_2_5", 0, 0, 0, 0},
        {" 1_2_5", 0, 0, 0, 0},
        {"1_2_0", 0, 0, 0, 0},                    // no token is 0
        {"1_2147483648_5", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        int hid = -9, uid = -9;
        uint64_t token = 99;
        EXPECT_EQ(user_token_parse(row.text, &hid, &uid, &token), row.ok) << row.text;
        if (!row.ok) continue;
        EXPECT_EQ(hid, row.hid) << row.text;
        EXPECT_EQ(uid, row.uid) << row.text;
        EXPECT_EQ(token, row.token) << row.text;
        char bf[64];
        EXPECT_STREQ(user_token_text(bf, hid, uid, token), row.text);
    }
    EXPECT_EQ(user_token_parse(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(UserLoginToken, RandomAndNeverZero) {
    uint64_t seen_high = 0;
    for (int i = 0; i < 200; i++) {
        uint64_t a = user_make_tok(), b = user_make_tok();
        EXPECT_NE(a, 0u);
        EXPECT_NE(a, b);
        seen_high |= a >> 32;
    }
    EXPECT_NE(seen_high, 0u); // the high half is used
}

TEST(UserLoginToken, StateTranslation) {
    struct {
        int set_state, state;
    } rows[] = {{0, 2}, {1, 2}, {2, 3}, {3, 1}, {4, 2}, {-1, 2}};
    for (const auto& row : rows) EXPECT_EQ(user_set_state_translate(row.set_state), row.state) << row.set_state;
}

TEST_F(UserLogin, LookupsGoThroughTheHash) {
    EXPECT_EQ(loggedin_hash_num(), 10000);
    EXPECT_EQ(loggedin_hash(1, 2), 52);
    EXPECT_EQ(loggedin_hash_find(-70000, 3), nullptr);
    loggedin* r = login(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(loggedin_hash_find(1, 2), r);
    EXPECT_EQ(user_find_online(2), r);
    EXPECT_EQ(user_online(1, 3), 0);
}

// One more record than buckets doubles the buckets; every record is still
// found, and removing and clearing keep the count that decides the growth.
TEST_F(UserLogin, HashGrowsWithTheRecordsItHolds) {
    const int start = loggedin_hash_num();
    std::vector<loggedin> recs(static_cast<size_t>(start) + 1);
    for (size_t i = 0; i < recs.size(); i++) {
        recs[i].hid = 1;
        recs[i].uid = static_cast<int>(i) + 10;
        loggedin_hash_add(&recs[i]);
        if (i + 1 == static_cast<size_t>(start)) {
            EXPECT_EQ(loggedin_hash_num(), start);
        }
    }
    EXPECT_EQ(loggedin_hash_num(), 2 * start);
    EXPECT_EQ(loggedin_hash(1, 2), 52);
    int lost = 0;
    for (const loggedin& r : recs) lost += loggedin_hash_find(r.hid, r.uid) != &r;
    EXPECT_EQ(lost, 0);
    for (size_t i = 0; i < recs.size(); i += 2) loggedin_hash_del(recs[i].hid, recs[i].uid);
    int wrong = 0;
    for (size_t i = 0; i < recs.size(); i++)
        wrong += loggedin_hash_find(recs[i].hid, recs[i].uid) != (i % 2 ? &recs[i] : nullptr);
    EXPECT_EQ(wrong, 0);
    loggedin_hash_clear();
    EXPECT_EQ(loggedin_hash_find(1, 11), nullptr);
    // Emptied, the table takes as many again before it doubles once more.
    for (size_t i = 0; i + 1 < recs.size(); i++) loggedin_hash_add(&recs[i]);
    EXPECT_EQ(loggedin_hash_num(), 2 * start);
    loggedin_hash_clear();
}

// Real logins past the first table size (filled nearly to it with stand-in
// records of another host): the hash doubles under them and the list, the
// hash and the count stay one set through logouts and re-logins.
TEST_F(UserLogin, ManyLoginsStayFoundAsTheHashGrows) {
    const int start = loggedin_hash_num(), n = 300;
    std::vector<loggedin> others(static_cast<size_t>(start - n / 2));
    for (size_t i = 0; i < others.size(); i++) {
        others[i].hid = 7;
        others[i].uid = static_cast<int>(i) + 1;
        loggedin_hash_add(&others[i]);
    }
    for (int uid = 4; uid < 4 + n; uid++) save_test_user(uid, ("u" + std::to_string(uid)).c_str(), "U");
    for (int uid = 4; uid < 4 + n; uid++) ASSERT_NE(login(uid), nullptr) << uid;
    EXPECT_EQ(loggedin_hash_num(), 2 * start);
    EXPECT_EQ(users_num_logged_in(), n);
    for (int uid = 4; uid < 4 + n; uid += 3) user_logout(user_find_online(uid));
    for (int uid = 4; uid < 4 + n; uid += 6) ASSERT_NE(login(uid), nullptr);
    int listed = 0, mismatched = 0;
    for (loggedin* r = user_loggedin(); r; r = r->next) {
        listed++;
        mismatched += loggedin_hash_find(r->hid, r->uid) != r;
    }
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(listed, users_num_logged_in());
    for (int uid = 4; uid < 4 + n; uid++) {
        const bool out = (uid - 4) % 3 == 0 && (uid - 4) % 6 != 0;
        EXPECT_EQ(user_online(1, uid), out ? 0 : 1) << uid;
    }
    for (const loggedin& r : others) loggedin_hash_del(r.hid, r.uid);
    EXPECT_EQ(loggedin_hash_find(7, 1), nullptr);
}

TEST_F(UserLogin, LoginWritesTheFixedRecord) {
    loggedin* r = login(2, "", 2);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->user_name, "alice");
    EXPECT_STREQ(r->display, "Alice");
    EXPECT_EQ(users_num_logged_in(), 1);
    EXPECT_EQ(user_check_token(1, 2, r->token), 1);
    EXPECT_EQ(user_check_token(1, 2, r->token + 1), 0);
    std::string bytes = bytes_of(login_file(2));
    ASSERT_EQ(bytes.size(), static_cast<size_t>(LOGGEDIN_FILE_SIZE));
    EXPECT_EQ(word_at(bytes, 0), 100u);
    EXPECT_EQ(word_at(bytes, 16), static_cast<uint32_t>(r->token));
    EXPECT_EQ(word_at(bytes, 28), static_cast<uint32_t>(r->token >> 32));
    EXPECT_EQ(word_at(bytes, 20), 1u);
    EXPECT_EQ(word_at(bytes, 24), 2u);
    EXPECT_EQ(word_at(bytes, 200), 2u);
}

TEST_F(UserLogin, RecordLayoutKeepsTextsBounded) {
    loggedin r{};
    r.version = 100;
    r.token = 0x123456789abcdef0ull;
    r.cookie_token = 0xfedcba9876543210ull;
    r.listen_port = 4000;
    ncpy(r.listen_ip, "1234567890123456789012345678901", 31);
    loggedin_frame_set(&r, "", "top", "", std::string(300, 'c').c_str());
    unsigned char bytes[LOGGEDIN_FILE_SIZE];
    memset(bytes, 0xff, sizeof bytes); // the packer fills every byte
    loggedin_pack(&r, bytes);
    loggedin back;
    loggedin_unpack(bytes, &back);
    EXPECT_EQ(back.token, r.token);
    EXPECT_EQ(back.cookie_token, r.cookie_token);
    EXPECT_EQ(back.listen_port, 4000);
    EXPECT_STREQ(back.listen_ip, "1234567890123456789012345678"); // 28 kept
    EXPECT_STREQ(loggedin_frame_of(&back).override_dot_top, "top");
    EXPECT_EQ(std::string(loggedin_frame_of(&back).override_check_main_window), std::string(149, 'c'));
    EXPECT_STREQ(loggedin_frame_of(&back).after_logout_page, "");
    EXPECT_EQ(back.user_name, nullptr);
    EXPECT_EQ(bytes[670], 0);
    loggedin_frame_free(&r);
    loggedin_frame_free(&back);

    // A record given no frame texts holds none, and reads back without any.
    loggedin_frame_set(&r, "", nullptr, "", "");
    EXPECT_EQ(r.frame, nullptr);
    loggedin_pack(&r, bytes);
    loggedin_unpack(bytes, &back);
    EXPECT_EQ(back.frame, nullptr);
    EXPECT_STREQ(loggedin_frame_of(&back).override_dot_top, "");
}

TEST_F(UserLogin, SecondLoginRenewsTheToken) {
    loggedin* first = login(2);
    uint64_t old = first->token;
    loggedin* second = login(2);
    EXPECT_EQ(second, first);
    EXPECT_EQ(users_num_logged_in(), 1);
    EXPECT_NE(second->token, old);
    int re = 7;
    EXPECT_EQ(user_find_loggedin(1, 2, old, &re), nullptr); // never falls through to the disk copy
    EXPECT_EQ(re, 0);
    EXPECT_EQ(user_find_loggedin(1, 2, second->token, &re), second);
}

TEST_F(UserLogin, LoginsKeptAcrossAReload) {
    uint64_t ta = login(2)->token;
    uint64_t tb = login(3, "", 3)->token;
    EXPECT_EQ(users_num_logged_in(), 2);
    user_exit();
    users_file_close();
    uinfo_hash_free();
    ASSERT_EQ(uinfo_hash_load(), 1);
    EXPECT_EQ(users_num_logged_in(), 0);
    int re = 0;
    EXPECT_EQ(user_find_loggedin(1, 2, ta + 1, &re), nullptr);
    EXPECT_TRUE(ktest::file_exists(login_file(2))); // a wrong token keeps the file
    loggedin* a = user_find_loggedin(1, 2, ta, &re);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(re, 1);
    EXPECT_STREQ(a->user_name, "alice");
    EXPECT_STREQ(a->display, "Alice");
    EXPECT_EQ(a->token, ta);
    loggedin* b = user_find_loggedin(1, 3, tb, &re);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->login_state, 3);
    EXPECT_EQ(users_num_logged_in(), 2);
    EXPECT_EQ(user_find_loggedin(1, 3, tb, &re), b); // now from memory
    EXPECT_EQ(re, 0);
}

TEST_F(UserLogin, OtherHostsAndUnknownUsersFindNothing) {
    uint64_t t = login(2)->token;
    int re = 0;
    EXPECT_EQ(user_find_loggedin(2, 2, t, &re), nullptr);
    EXPECT_EQ(loggedin_read(2, 2, t), nullptr);
    EXPECT_EQ(user_find_loggedin(1, 9, t, &re), nullptr);
    // Another user's file copied over gives no login.
    ktest::write_file(login_file(3), bytes_of(login_file(2)));
    EXPECT_EQ(loggedin_read(1, 3, t), nullptr);
}

TEST_F(UserLogin, ExpiryAfterTheLongerLimit) {
    ini_set_by_name("online_expire", "2 minutes");
    ini_set_by_name("client_check_interval", "200 seconds");
    ini_apply();
    EXPECT_EQ(user_expire_time(), 210);
    int64_t start = fake_now;
    loggedin* a = login(2);
    uint64_t ta = a->token;
    a->listen_port = 5000;
    login(3);
    fake_now = start + 209;
    loggedin_contacted_now2(1, 3); // bob keeps talking
    fake_now = start + 210;
    loggedin_expire();
    EXPECT_EQ(users_num_logged_in(), 2);
    fake_now = start + 211;
    loggedin_expire();
    EXPECT_EQ(users_num_logged_in(), 1);
    EXPECT_EQ(user_online(1, 2), 0);
    EXPECT_EQ(user_online(1, 3), 1);
    // The stored login stays, marked expired, and comes back with its token.
    std::string bytes = bytes_of(login_file(2));
    EXPECT_EQ(static_cast<int32_t>(word_at(bytes, 152)), -2);
    int re = 0;
    loggedin* back = user_find_loggedin(1, 2, ta, &re);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(re, 1);
    EXPECT_EQ(back->listen_port, -2);
}

// The real values: a client's status poll every client_check_interval (60 s)
// keeps its user online past online_expire (2 minutes); once the polls stop,
// the user goes after two minutes without contact.
TEST_F(UserLogin, AtTheDefaultsAPollAMinuteKeepsTheUserAndTwoSilentMinutesEndHim) {
    EXPECT_EQ(user_expire_time(), 120);
    int64_t start = fake_now;
    login(2);
    for (int64_t t = 10; t <= 150; t += 10) { // the server's check every 10 s
        fake_now = start + t;
        if (t % 60 == 0) loggedin_contacted_now2(1, 2);
        loggedin_expire();
        ASSERT_EQ(user_online(1, 2), 1) << t << " s";
    }
    int64_t last = start + 120;
    fake_now = last + 120;
    loggedin_expire();
    EXPECT_EQ(user_online(1, 2), 1);
    fake_now = last + 121;
    loggedin_expire();
    EXPECT_EQ(user_online(1, 2), 0);
}

TEST_F(UserLogin, HeldUpdateRequestIsNotExpired) {
    int64_t start = fake_now;
    loggedin* a = login(2);
    auto c = make_bare_chan();
    c->listening = 1;
    a->update_chan = c.get();
    fake_now = start + 100000;
    loggedin_expire();
    EXPECT_EQ(user_online(1, 2), 1);
    c->listening = 0;
    loggedin_expire();
    EXPECT_EQ(user_online(1, 2), 0);
}

TEST_F(UserLogin, StoredLoginTooOldIsRemoved) {
    int64_t start = fake_now;
    uint64_t t = login(2)->token;
    user_exit();
    fake_now = start + 24 * 3600 - 1;
    int re = 0;
    EXPECT_NE(user_find_loggedin(1, 2, t, &re), nullptr);
    user_exit();
    fake_now = start + 24 * 3600 + 1;
    EXPECT_EQ(user_find_loggedin(1, 2, t, &re), nullptr);
    EXPECT_FALSE(ktest::file_exists(login_file(2)));
}

TEST_F(UserLogin, ContactWritesAtMostOnceAMinute) {
    int64_t start = fake_now;
    loggedin* a = login(2);
    fake_now = start + 30;
    EXPECT_EQ(loggedin_contacted_now(a), 1);
    EXPECT_EQ(a->last_contact, start + 30);
    EXPECT_EQ(static_cast<int64_t>(word_at(bytes_of(login_file(2)), 84)), start);
    fake_now = start + 61;
    loggedin_contacted_now(a);
    login_behind_flush(); // written behind the loop
    EXPECT_EQ(static_cast<int64_t>(word_at(bytes_of(login_file(2)), 84)), start + 61);
    EXPECT_EQ(std::filesystem::file_size(login_file(2)), static_cast<uintmax_t>(LOGGEDIN_FILE_SIZE));
    EXPECT_EQ(loggedin_contacted_now(nullptr), 0);
    EXPECT_EQ(loggedin_contacted_now2(1, 3), 0);
}

// A contact time written behind the loop never lands over a newer login's
// record, nor brings back the file of a login that ended.
TEST_F(UserLogin, ContactWrittenBehindYieldsToTheLoopsOwnWrites) {
    const int64_t start = fake_now;
    loggedin* a = login(2);
    loggedin* b = login(3);
    for (int round = 1; round <= 50; round++) {
        fake_now = start + 61 * round;
        loggedin_contacted_now(a);
        // A second login: a new token, written by the loop at once.
        a = login(2);
        const uint64_t token = a->token;
        fake_now += 61;
        loggedin_contacted_now(b);
        loggedin_remove_file(3);
        login_behind_flush();
        const std::string bytes = bytes_of(login_file(2));
        ASSERT_EQ(bytes.size(), static_cast<size_t>(LOGGEDIN_FILE_SIZE));
        loggedin stored;
        loggedin_unpack(reinterpret_cast<const unsigned char*>(bytes.data()), &stored);
        EXPECT_EQ(stored.token, token) << round;
        EXPECT_FALSE(std::filesystem::exists(login_file(3))) << round;
        b = login(3);
    }
}

// The wait loop's turns for the login's own record, as the server runs them.
class UserLoginInTurn : public UserLogin {
protected:
    void SetUp() override {
        UserLogin::SetUp();
        for (int uid = 4; uid <= 11; uid++) {
            const std::string name = "user" + std::to_string(uid);
            save_test_user(uid, name.c_str(), name.c_str());
        }
        umsg_sync_turn_end(); // the first turn's end: the loop runs
    }
    void TearDown() override {
        umsg_sync_shutdown();
        file_fault_clear();
        UserLogin::TearDown();
    }
    // A login whose record the test writes, as the login's answer does.
    loggedin* login_unstored(int uid) { return user_login_complete(uinfo_find(1, uid, 0), "", 0, "", nullptr, 0); }
    // Turns until the write is told: its outcome.
    static int landed(long no) {
        int outcome = -1;
        EXPECT_TRUE(ktest::wait_until(
            [&] {
                umsg_sync_turn_end();
                outcome = loggedin_write_outcome(no);
                return outcome >= 0;
            },
            std::chrono::seconds(10)));
        return outcome;
    }
    uint64_t stored_token(int uid) {
        const std::string bytes = bytes_of(login_file(uid));
        if (bytes.size() != static_cast<size_t>(LOGGEDIN_FILE_SIZE)) return 0;
        loggedin stored;
        loggedin_unpack(reinterpret_cast<const unsigned char*>(bytes.data()), &stored);
        return stored.token;
    }
    // Files left beside the users' records: new versions never put in place.
    int temporary_files() {
        int n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("users")))
            n += e.path().extension() == ".tmp";
        return n;
    }
};

// The record takes the old one's place only once the turn's sync landed;
// the answer parked on it learns the outcome then, and no other answer
// waits. The new version is made beside its file, or is a spare made ahead
// when one is ready.
TEST_F(UserLoginInTurn, RecordTakesItsPlaceOnlyAfterTheTurnsSync) {
    for (bool spares : {false, true}) {
        SCOPED_TRACE(spares ? "a spare made ahead" : "made beside its file");
        std::set<ino_t> ready;
        if (spares) {
            const std::string folder = dir.file("work/spares");
            ASSERT_EQ(spare_start(folder.c_str(), 3, dir.file("users").c_str()), 1);
            ASSERT_TRUE(ktest::wait_until([] { return spare_ready() == 3; }, std::chrono::seconds(10)));
            for (const auto& e : std::filesystem::directory_iterator(folder)) ready.insert(inode_of(e.path()));
        }
        loggedin* a = login(2); // stored at once, as before the loop
        const uint64_t first = a->token;
        ASSERT_EQ(stored_token(2), first);
        a = login_unstored(2);
        umsg_sync_shutdown(); // the login's account line is on disk: only the record is left
        umsg_sync_turn_end();
        const long mark = umsg_append_mark();
        long no = 0;
        ASSERT_EQ(loggedin_write_in_turn(a, &no), 2);
        static int told, told_ok;
        told = told_ok = 0;
        ASSERT_EQ(umsg_park_for_sync(1, 0, mark, 0, "", [](int, int, int ok, int, const char*) {
                      told++;
                      told_ok = ok;
                  }),
                  1);
        EXPECT_EQ(chan_hold_batch(), 0) << "other answers wait for a record only its login reports";
        EXPECT_EQ(loggedin_write_outcome(no), -1);
        EXPECT_EQ(stored_token(2), first) << "in place before its sync";
        EXPECT_EQ(told, 0);
        EXPECT_EQ(landed(no), 1);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(told_ok, 1);
        EXPECT_EQ(stored_token(2), a->token);
        EXPECT_EQ(ready.count(inode_of(login_file(2))), spares ? 1u : 0u);
        EXPECT_EQ(temporary_files(), 0);
        EXPECT_EQ(loggedin_write_outcome(no), -1) << "told once";
        spare_stop();
    }
}

// A save of a web request holds back that request's connection alone, also
// once the request's user is set on it (a login, a resumed request); after
// the request's end a save holds every answer again.
TEST_F(UserLoginInTurn, SaveOfARequestWithItsUserSetHoldsBackItsConnectionAlone) {
    umsg_sync_shutdown(); // the fixture's accounts on disk: nothing held yet
    umsg_sync_turn_end();
    ASSERT_EQ(chan_hold_batch(), 0);
    auto c = make_bare_chan();
    cmd_clear_and_decode(c.get());
    cmd_set_cur_chan(c.get());
    ASSERT_EQ(cmd_request_chan(), c.get());
    save_test_user(4, "user4", "renamed in the request");
    EXPECT_EQ(chan_hold_batch(), 0) << "another connection's answer waits for this request's save";
    EXPECT_NE(c->hold_own, 0);
    reset_request();
    EXPECT_EQ(cmd_request_chan(), nullptr);
    cur_chan = nullptr; // the channel goes with the test
    save_test_user(5, "user5", "renamed between requests");
    EXPECT_NE(chan_hold_batch(), 0);
    umsg_sync_shutdown();
}

// A failed sync stores nothing: the old record stays, the new version goes.
TEST_F(UserLoginInTurn, FailedSyncLeavesTheOldRecord) {
    struct {
        const char* name;
        bool had_record;
    } rows[] = {{"second login", true}, {"first login", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        uint64_t before = 0;
        if (row.had_record) before = login(2)->token;
        else loggedin_remove_file(2);
        loggedin* a = login_unstored(2);
        file_fault_add(file_op::fsync, "u_login.dat", 1, EIO);
        long no = 0;
        ASSERT_EQ(loggedin_write_in_turn(a, &no), 2);
        EXPECT_EQ(landed(no), 0);
        file_fault_clear();
        EXPECT_EQ(stored_token(2), before);
        EXPECT_EQ(std::filesystem::exists(login_file(2)), row.had_record);
        EXPECT_EQ(temporary_files(), 0);
    }
}

// Many logins in one turn share its sync, and each is found after a restart.
TEST_F(UserLoginInTurn, ManyLoginsOfOneTurnAllStored) {
    std::vector<std::pair<int, uint64_t>> logins;
    std::vector<long> writes;
    for (int uid = 2; uid <= 11; uid++) {
        loggedin* r = login_unstored(uid);
        long no = 0;
        ASSERT_EQ(loggedin_write_in_turn(r, &no), 2) << uid;
        logins.emplace_back(uid, r->token);
        writes.push_back(no);
    }
    for (int uid = 2; uid <= 11; uid++) EXPECT_FALSE(std::filesystem::exists(login_file(uid))) << uid;
    for (long no : writes) EXPECT_EQ(landed(no), 1);
    umsg_sync_shutdown();
    user_exit();
    users_file_close();
    uinfo_hash_free();
    ASSERT_EQ(uinfo_hash_load(), 1);
    for (const auto& [uid, token] : logins) {
        int re = 0;
        loggedin* r = user_find_loggedin(1, uid, token, &re);
        ASSERT_NE(r, nullptr) << uid;
        EXPECT_EQ(re, 1) << uid;
    }
}

// A write of the record, or its removal, while a login's write waits wins:
// the older one landing later is dropped, never put over it.
TEST_F(UserLoginInTurn, NewerWriteOrRemovalIsNotUndoneByALateLanding) {
    loggedin* a = login_unstored(2);
    long no = 0;
    ASSERT_EQ(loggedin_write_in_turn(a, &no), 2);
    a->login_state = 3;
    ASSERT_EQ(loggedin_write(a), 1); // written on the loop, newer
    EXPECT_EQ(landed(no), 1);
    const std::string bytes = bytes_of(login_file(2));
    ASSERT_EQ(bytes.size(), static_cast<size_t>(LOGGEDIN_FILE_SIZE));
    EXPECT_EQ(word_at(bytes, 200), 3u);

    ASSERT_EQ(loggedin_write_in_turn(a, &no), 2);
    loggedin_remove_file(2); // the logout
    EXPECT_EQ(landed(no), 1);
    EXPECT_FALSE(std::filesystem::exists(login_file(2)));

    // Two logins' writes in a row: the later one's record stays.
    a = login_unstored(2);
    long older = 0, newer = 0;
    ASSERT_EQ(loggedin_write_in_turn(a, &older), 2);
    umsg_sync_turn_end(); // the first in flight, the second in the next batch
    a = login_unstored(2);
    ASSERT_EQ(loggedin_write_in_turn(a, &newer), 2);
    EXPECT_EQ(landed(older), 1);
    EXPECT_EQ(landed(newer), 1);
    EXPECT_EQ(stored_token(2), a->token);
    EXPECT_EQ(temporary_files(), 0);
}

// A failed make of the new version or its rename answers failure and leaves
// the old record.
TEST_F(UserLoginInTurn, FailedSpareCreateOrRenameStoresNothing) {
    ASSERT_EQ(spare_start(dir.file("work/spares").c_str(), 2, dir.file("users").c_str()), 1);
    struct {
        const char* name;
        file_op op;
        std::string file;
        bool joins;     // the write waits for the turn's sync
        bool old_stays; // else no record is left
    } rows[] = {
        {"create", file_op::create, "u_login.dat", false, true},
        {"rename", file_op::rename, "u_login.dat", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(ktest::wait_until([] { return spare_ready() == 2; }, std::chrono::seconds(10)));
        const uint64_t before = login(2)->token;
        loggedin* a = login_unstored(2);
        file_fault_add(row.op, row.file.c_str(), 1, EIO);
        long no = 0;
        ASSERT_EQ(loggedin_write_in_turn(a, &no), row.joins ? 2 : 0);
        if (row.joins) {
            EXPECT_EQ(landed(no), 0);
        }
        file_fault_clear();
        EXPECT_EQ(std::filesystem::exists(login_file(2)), row.old_stays);
        if (row.old_stays) {
            EXPECT_EQ(stored_token(2), before);
        }
        EXPECT_EQ(temporary_files(), 0);
        for (const auto& e : std::filesystem::directory_iterator(dir.file("work/spares")))
            EXPECT_EQ(std::filesystem::file_size(e.path()), 0u) << e.path() << ": a taken spare left behind";
    }
    spare_stop();
}

// Outside the wait loop the record is stored at once.
TEST_F(UserLogin, LoginRecordOutsideTheLoopIsStoredAtOnce) {
    loggedin* a = user_login_complete(uinfo_find(1, 2, 0), "", 0, "", nullptr, 0);
    long no = 9;
    EXPECT_EQ(loggedin_write_in_turn(a, &no), 1);
    EXPECT_EQ(no, 0);
    EXPECT_EQ(word_at(bytes_of(login_file(2)), 16), static_cast<uint32_t>(a->token));
    file_fault_add(file_op::fsync, "u_login.dat", 1, EIO);
    const uint32_t kept = word_at(bytes_of(login_file(2)), 16);
    a = user_login_complete(uinfo_find(1, 2, 0), "", 0, "", nullptr, 0);
    EXPECT_EQ(loggedin_write_in_turn(a, &no), 0);
    file_fault_clear();
    EXPECT_EQ(word_at(bytes_of(login_file(2)), 16), kept);
}

TEST_F(UserLogin, LogoutAndCounts) {
    login(2);
    login(3);
    EXPECT_EQ(users_num_logged_in(), 2);
    EXPECT_EQ(user_logout(user_find_online(2)), 1);
    EXPECT_EQ(users_num_logged_in(), 1);
    EXPECT_EQ(user_online(1, 2), 0);
    EXPECT_EQ(user_loggedin()->uid, 3);
    EXPECT_EQ(user_logout(nullptr), 1);
    user_logout2(1, 2); // not logged in: nothing
    user_logout2(1, 3);
    EXPECT_EQ(users_num_logged_in(), 0);
    EXPECT_EQ(user_loggedin(), nullptr);
    // Logging out updated the account's last online time.
    EXPECT_EQ(uinfo_geti(uinfo_find(1, 3, 0), field_last_online_real), static_cast<int>(fake_now));
}

TEST_F(UserLogin, PasswordIsKeptOnlyAsAHash) {
    login(2, "outside-pw");
    const uinfo* u = uinfo_find(1, 2, 0);
    EXPECT_EQ(uinfo_password_is_hash(u), 1);
    EXPECT_EQ(uinfo_password_matches(u, "outside-pw"), 1);
    EXPECT_EQ(ktest::read_file(dir.file("users.dat")).find("outside-pw"), std::string::npos);
}

TEST_F(UserLogin, NoLogShowsATokenNumber) {
    ini_set_by_name("log_info", "on 1MB 2 no-flush");
    ini_set_by_name("log_debug", "on 1MB 2 no-flush");
    ini_set_by_name("log_users", "on 1MB 2 no-flush");
    ini_apply();
    imsg_set_enabled(1);
    uint64_t t = login(2)->token;
    user_find_loggedin(1, 2, t + 1, nullptr); // "Token wrong"
    user_exit();
    user_find_loggedin(1, 2, t, nullptr); // re-activated
    imsg_flush();
    std::string logs;
    for (const char* name : {"info.log", "debug.log", "users.log"}) logs += ktest::read_file(dir.file("log/") + name);
    imsg_close();
    imsg_set_enabled(0);
    EXPECT_NE(logs.find("Token wrong"), std::string::npos);
    EXPECT_NE(logs.find("Re-activating login of Alice"), std::string::npos);
    for (uint64_t n : {t, t + 1, t & 0xffffffffu}) EXPECT_EQ(logs.find(std::to_string(n)), std::string::npos) << n;
}

TEST_F(UserLogin, LanguageOfAUserByName) {
    EXPECT_EQ(user_get_lang_num("alice"), 0); // no language set
    EXPECT_EQ(user_get_lang_num("nobody"), 0);
    EXPECT_EQ(user_get_lang_num(nullptr), 0);
    EXPECT_EQ(user_tell_sinfo_reload(), 1);
}

TEST_F(UserLogin, ClearingAChannelUnbindsUserAndRooms) {
    loggedin* a = login(2);
    auto c = make_bare_chan();
    c->uinfo = uinfo_find(1, 2, 0);
    a->update_chan = c.get();
    for (int i = 0; i < 2; i++) {
        auto* p = static_cast<chan_presence*>(d_malloc(sizeof(chan_presence)));
        p->gid = i + 1;
        p->next = c->presence;
        c->presence = p;
    }
    user_clear_chan(c.get());
    EXPECT_EQ(c->uinfo, nullptr);
    EXPECT_EQ(c->presence, nullptr);
    EXPECT_EQ(a->update_chan, nullptr);
    auto none = make_bare_chan(); // no user: nothing to do
    user_clear_chan(none.get());
    user_clear_chan(nullptr);
}

} // namespace
