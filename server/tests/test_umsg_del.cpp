// Automatic removal of old messages by the users' preferences, emptying the
// trash, and the bucket rewrite (host-id change, dropping removed lines),
// in process on a clock the tests set; a rewrite killed at each of its steps
// loses nothing; removal at login on the real server.
#include "chan.h"
#include "client_post.h"
#include "dir.h"
#include "jabber.h"
#include "lib.h"
#include "lib_file.h"
#include "mivra.h"
#include "msg_fixture.h"
#include "notice.h"
#include "timer.h"
#include "umsg_list.h"
#include "user_login.h"
#include "user_prefs.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DAY = 86400;
constexpr int64_t T0 = 1800000000;

int64_t fake_now = T0;
int64_t fake_clock() { return fake_now; }

std::string bucket(int uid, int mid, bool tmp = false) {
    char bf[5000];
    return tmp ? file_msg_dat_tmp(uid, mid, bf) : file_msg_dat(uid, mid, bf);
}

// One message to set up: folder, status and the age of its slot time.
struct Msg {
    int folder, read, marked, trash, days;
    char after; // k kept as it was, t moved to the trash, g gone
};

// Trashes mid when asked and gives its slot the time t, as if it had been trashed or read then.
void age(int uid, int mid, int trash, int t) {
    if (trash) umsg_trash(uid, mid);
    umsg_set_read_time(uid, mid, t);
    umsg_summary* s = umsg_get_summary(uid);
    umsg_rescan(uid, s, 1, 1, 1, 1, 1, 0); // the first times follow the slot times
    EXPECT_EQ(umsg_save_summary(uid, s), 1);
}

class AutoDel : public MsgStoreTest {
protected:
    void SetUp() override {
        MsgStoreTest::SetUp();
        fake_now = T0;
        time_set_system_clock_hook(fake_clock);
        user_pref_cache_clear();
        user_prefs_init_defaults();
    }
    void TearDown() override {
        umsg_rewrite_set_hook(nullptr);
        user_pref_cache_clear();
        user_prefs_free_full();
        user_prefs_free_defaults();
        time_set_system_clock_hook(nullptr);
        MsgStoreTest::TearDown();
    }
    // Writes message mid (0: the next) for uid with text, status and slot
    // time; an attachment of att_size bytes when above 0. Its id.
    static int put(int uid, const Msg& d, const std::string& text, int mid = 0, int att_size = 0,
                   int from_hid = 1) {
        umsg_summary* s = umsg_get_summary(uid);
        umsg m{};
        m.mid = mid ? mid : s->last_mid + 1;
        m.to_uid = uid;
        m.from_hid = from_hid;
        m.from_uid = 2;
        m.folder_id = d.folder;
        m.is_read = d.read;
        m.is_marked = d.marked;
        const int t = static_cast<int>(T0 - static_cast<int64_t>(d.days) * DAY);
        m.status_time = m.send_time = t;
        m.from_display = const_cast<char*>("alice");
        m.message = const_cast<char*>(text.c_str());
        std::string name = "a.txt", type = "text/plain";
        if (att_size > 0) {
            m.num_attachments = 1;
            m.att_name[0] = name.data();
            m.att_type[0] = type.data();
            m.att_size[0] = att_size;
            char path[5000];
            file_user_attachment_name_with_bf(uid, m.mid, 0, path);
            lib_mkdir(path);
            EXPECT_TRUE(ktest::write_file(path, std::string(static_cast<size_t>(att_size), 'a')));
            s->quota_used += att_size;
        }
        EXPECT_EQ(umsg_write_to_file(&m, uid, s, 1), 1);
        EXPECT_EQ(umsg_save_summary(uid, s), 1);
        age(uid, m.mid, d.trash, t);
        return m.mid;
    }
    static void prefs(int uid, std::vector<std::pair<const char*, const char*>> values) {
        lib_mkdir(file_user_file(uid, "info.dat")); // stored preferences need the account's folder
        for (auto& [name, value] : values) user_value_set(uid, name, value);
    }
    // The counters kept must be those a full rescan finds.
    static void expect_counters_true(int uid) {
        umsg_summary kept = *umsg_get_summary(uid);
        umsg_summary s = kept;
        umsg_rescan(uid, &s, 1, 1, 1, 1, 1, 1);
        std::vector<int> a = {kept.num_tot,        kept.num_unread,    kept.num_trash,     kept.first_read_id,
                              kept.first_sent_id,  kept.first_trash_id, kept.first_unread_id, kept.num_marked};
        std::vector<int> b = {s.num_tot,        s.num_unread,    s.num_trash,      s.first_read_id,
                              s.first_sent_id,  s.first_trash_id, s.first_unread_id, s.num_marked};
        EXPECT_EQ(a, b);
    }
};

TEST_F(AutoDel, PreferencesAgesAndMarksDecideWhatGoes) {
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, const char*>> prefs;
        std::vector<Msg> msgs;
    } rows[] = {
        {"a marked read message stops the read run",
         {{"auto_del_read", "true"}, {"auto_del_read_time", "28"}},
         {{0, 1, 0, 0, 30, 't'}, {0, 1, 1, 0, 40, 'k'}, {0, 1, 0, 0, 35, 'k'}}},
        {"read long ago goes, read yesterday stays, unread is not a read one",
         {{"auto_del_read", "true"}, {"auto_del_read_time", "28"}},
         {{0, 0, 0, 0, 50, 'k'}, {0, 1, 0, 0, 29, 't'}, {0, 1, 0, 0, 1, 'k'}, {0, 1, 0, 0, 60, 'k'}}},
        {"read messages stay while the switch is off",
         {{"auto_del_read", "false"}, {"auto_del_trash", "false"}},
         {{0, 1, 0, 0, 400, 'k'}, {1, 1, 0, 0, 400, 'k'}, {0, 1, 0, 1, 400, 'k'}}},
        {"the trash ends at the first one young enough",
         {},
         {{0, 1, 0, 1, 8, 'g'}, {0, 1, 0, 1, 6, 'k'}, {0, 0, 0, 1, 9, 'k'}}},
        {"all three at once; what moves to the trash now stays there",
         {{"auto_del_read", "true"}, {"auto_del_sent", "true"}, {"auto_del_sent_time", "10"}},
         {{0, 1, 0, 1, 8, 'g'}, {1, 1, 0, 0, 11, 't'}, {1, 1, 0, 0, 9, 'k'}, {0, 1, 0, 0, 29, 't'}}},
        {"a sent copy that is marked stays", {{"auto_del_sent", "true"}}, {{1, 1, 1, 0, 100, 'k'}}},
    };
    int uid = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        uid++;
        prefs(uid, row.prefs);
        std::vector<int> ids;
        for (const Msg& m : row.msgs) ids.push_back(put(uid, m, "text"));
        const int quota = umsg_get_summary(uid)->quota_used;
        umsg_del_old_now(nullptr, uid, 0);
        for (size_t i = 0; i < ids.size(); i++) {
            SCOPED_TRACE(i);
            umsg* m = umsg_read(uid, ids[i]);
            if (row.msgs[i].after == 'g') {
                EXPECT_EQ(m, nullptr);
                continue;
            }
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->is_trash, row.msgs[i].trash || row.msgs[i].after == 't' ? 1 : 0);
            if (row.msgs[i].after == 't') {
                EXPECT_EQ(m->slot_time, T0); // the trash time starts now
            }
            umsg_free(m);
        }
        expect_counters_true(uid);
        EXPECT_LE(umsg_get_summary(uid)->quota_used, quota);
        // A second run at the same time finds nothing more.
        EXPECT_EQ(umsg_del_old(nullptr, uid, 0, 0, 0), 0);
    }
}

TEST_F(AutoDel, EmptyingTheTrashRemovesEveryTrashedMessageAndItsBytes) {
    const int keep = put(3, {0, 0, 0, 0, 0, 'k'}, "stays");
    const int a = put(3, {0, 1, 0, 1, 0, 'g'}, "trash a", 0, 1000);
    const int b = put(3, {0, 1, 0, 1, 0, 'g'}, "trash b", 0, 2000);
    const int alone = put(3, {1, 1, 0, 1, 0, 'g'}, "alone in its bucket", 700);
    const int64_t alone_file = lib_file_size(bucket(3, alone).c_str());
    const int quota = umsg_get_summary(3)->quota_used;
    char att[5000];
    file_user_attachment_name_with_bf(3, a, 0, att);
    ASSERT_TRUE(lib_exists(att));

    EXPECT_EQ(umsg_empty_trash(nullptr, 3, static_cast<int>(T0) + 1 + 157680000), 3);
    for (int mid : {a, b, alone}) EXPECT_EQ(umsg_read(3, mid), nullptr) << mid;
    umsg* m = umsg_read(3, keep);
    ASSERT_NE(m, nullptr);
    umsg_free(m);
    EXPECT_FALSE(lib_exists(att));
    // The attachments, and the bucket that became empty, leave the quota.
    EXPECT_EQ(umsg_get_summary(3)->quota_used, quota - 3000 - alone_file);
    EXPECT_FALSE(lib_exists(bucket(3, alone).c_str()));
    EXPECT_EQ(umsg_get_summary(3)->num_trash, 0);
    expect_counters_true(3);
    EXPECT_EQ(umsg_empty_trash(nullptr, 3, static_cast<int>(T0) + 1 + 157680000), 0);
}

// Status of each message of uid that has a slot: id, text, read, marked, trash, time.
std::vector<std::string> store_contents(int uid) {
    std::vector<std::string> out;
    for (int mid = 1; mid <= umsg_get_summary(uid)->last_mid; mid++) {
        umsg* m = umsg_read(uid, mid);
        if (!m) continue;
        out.push_back(std::to_string(mid) + " " + m->message + " " + std::to_string(m->is_read) +
                      std::to_string(m->is_marked) + std::to_string(m->is_trash) + " " +
                      std::to_string(m->slot_time) + " " + std::to_string(m->from_hid));
        umsg_free(m);
    }
    return out;
}

TEST_F(AutoDel, ClearingDeletedLinesShrinksBucketsAndKeepsEveryMessage) {
    for (int i = 1; i <= 12; i++) put(3, {0, i % 2, i % 3 == 0, i % 4 == 0, i, 'k'}, "message " + std::to_string(i));
    put(3, {0, 0, 0, 0, 0, 'k'}, "in the second bucket", 503);
    const std::vector<int> gone = {2, 5, 6, 11};
    umsg_delete_list(nullptr, 3, gone.data(), static_cast<int>(gone.size()));
    const std::vector<std::string> before = store_contents(3);
    ASSERT_EQ(before.size(), 9u);
    umsg_summary sum_before = *umsg_get_summary(3);
    const int64_t size0 = lib_file_size(bucket(3, 1).c_str()), size1 = lib_file_size(bucket(3, 503).c_str());
    const std::string old0 = ktest::read_file(bucket(3, 1));

    EXPECT_EQ(umsg_clear_deleted(3), 1);
    EXPECT_EQ(store_contents(3), before);
    const int64_t new0 = lib_file_size(bucket(3, 1).c_str()), new1 = lib_file_size(bucket(3, 503).c_str());
    EXPECT_LT(new0, size0);
    EXPECT_EQ(new1, size1);
    // The old files stay beside the new ones, and no work file is left.
    EXPECT_EQ(ktest::read_file(bucket(3, 1, true)), old0);
    EXPECT_TRUE(lib_exists(bucket(3, 503, true).c_str()));
    EXPECT_FALSE(lib_exists((bucket(3, 1).substr(0, bucket(3, 1).size() - 4) + ".new").c_str()));
    // Only the size changes in the summary: the counters stay as they were.
    umsg_summary after = *umsg_get_summary(3);
    EXPECT_EQ(after.quota_used, sum_before.quota_used + (new0 - size0));
    EXPECT_EQ(after.num_tot, sum_before.num_tot);
    EXPECT_EQ(after.num_unread, sum_before.num_unread);
    EXPECT_EQ(after.last_mid, sum_before.last_mid);
    expect_counters_true(3);
    // The rewritten files take appends and changes as before.
    EXPECT_GT(store("appended"), 503);
    umsg_set_read(3, 1, 1);
    EXPECT_EQ(store_contents(3).size(), 10u);
}

TEST_F(AutoDel, NewHostIdReachesSendersButNotBroadcastTypes) {
    put(3, {0, 0, 0, 0, 0, 'k'}, "from here", 0, 0, 1);
    put(3, {0, 0, 0, 0, 0, 'k'}, "from host 2", 0, 0, 2);
    EXPECT_EQ(umsg_change_hid(3, 1, 7), 1);
    std::vector<std::string> now = store_contents(3);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].back(), '7');
    EXPECT_EQ(now[1].back(), '2');

    umsg_broadcast_free(); // the store of this data root
    umsg_broadcast_init();
    umsg m{};
    m.mid = 1;
    m.to_uid = UMSG_BROADCAST_UID;
    m.from_hid = 1;
    m.is_read = 3; // the broadcast type
    m.from_display = const_cast<char*>("admin");
    m.message = const_cast<char*>("maintenance");
    ASSERT_EQ(umsg_write_to_file(&m, UMSG_BROADCAST_UID, umsg_get_summary(UMSG_BROADCAST_UID), 1), 1);
    EXPECT_EQ(umsg_change_hid(UMSG_BROADCAST_UID, 1, 7), 1);
    umsg* b = umsg_read(UMSG_BROADCAST_UID, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->is_read, 3);
    EXPECT_EQ(b->from_hid, 7);
    umsg_free(b);
    umsg_broadcast_free();
}

TEST_F(AutoDel, UnreadableBucketsAreLeftAsTheyAre) {
    put(3, {0, 0, 0, 0, 0, 'k'}, "one");
    put(3, {0, 0, 0, 0, 0, 'k'}, "two");
    const std::string path = bucket(3, 1);
    struct {
        const char* what;
        std::string (*damage)(const std::string&);
    } rows[] = {
        {"a record line that does not decode",
         [](const std::string& f) {
             std::string d = f;
             d[static_cast<size_t>(atol(f.c_str() + UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * 2 + 22))] = 'x';
             return d;
         }},
        {"cut inside the slots", [](const std::string& f) { return f.substr(0, 500); }},
    };
    const std::string whole = ktest::read_file(path);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string damaged = row.damage(whole);
        ASSERT_TRUE(ktest::write_file(path, damaged));
        const int quota = umsg_get_summary(3)->quota_used;
        EXPECT_EQ(umsg_clear_deleted(3), 1);
        EXPECT_EQ(ktest::read_file(path), damaged);
        EXPECT_EQ(umsg_get_summary(3)->quota_used, quota);
    }
}

// The step of the rewrite at which the child kills itself.
int kill_at = 0;
int steps_seen = 0;
void kill_hook(int) {
    if (++steps_seen == kill_at) kill(getpid(), SIGKILL);
}

TEST_F(AutoDel, RewriteKilledAtAnyStepLosesNoMessage) {
    for (int i = 1; i <= 20; i++) put(3, {0, i % 2, 0, i % 5 == 0, i, 'k'}, "first bucket " + std::to_string(i));
    for (int i = 0; i < 5; i++) put(3, {1, 1, 0, 0, i, 'k'}, "second bucket " + std::to_string(i), 600 + i);
    const std::vector<int> gone = {3, 4, 9, 601};
    umsg_delete_list(nullptr, 3, gone.data(), static_cast<int>(gone.size()));
    const std::vector<std::string> before = store_contents(3);
    ASSERT_EQ(before.size(), 21u);
    umsg_write_fclose();
    // Two buckets of three steps each; a kill before, between and after each.
    for (kill_at = 1; kill_at <= 6; kill_at++) {
        SCOPED_TRACE(kill_at);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            steps_seen = 0;
            umsg_rewrite_set_hook(kill_hook);
            umsg_clear_deleted(3);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(store_contents(3), before);
        EXPECT_EQ(umsg_get_list(nullptr, 3, -1, -1, -1, 0, 0, 0, nullptr, nullptr, 1000, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, 0, 0, nullptr, 0, -1, 0),
                  21);
    }
    // A later rewrite finishes over what a killed one left.
    EXPECT_EQ(umsg_clear_deleted(3), 1);
    EXPECT_EQ(store_contents(3), before);
    expect_counters_true(3);
}

// Logged-in users and the scheduler of the server in process.
class AutoDelRun : public AutoDel {
protected:
    void SetUp() override {
        AutoDel::SetUp();
        ktest::write_file(dir.file("users.dat"), "100\n");
        ASSERT_EQ(uinfo_hash_load(), 1);
        save_test_user(2, "alice", "Alice");
        save_test_user(3, "bob", "Bob");
        ini_set_by_name("ops_on_startup", "false");
        ini_apply();
        mivra_idle_reset();
        jabber_free_all(); // a listener record an earlier test left would be closed by the idle turns
    }
    void TearDown() override {
        while (user_loggedin_del_old_messages_continue()) {
        }
        mivra_idle_reset();
        jabber_free_all();
        chan_exit(); // the Jabber listener's channel and socket, which the idle turns opened
        user_exit();
        AutoDel::TearDown();
    }
    static loggedin* login(int uid) { return user_login_complete(uinfo_find(1, uid, 0), "", 0, ""); }
    static std::vector<std::string> xmsgs(int uid) {
        std::vector<std::string> out;
        for (xmsg* x = user_xmsgs(uid); x; x = x->next) out.push_back(std::string(x->kind) + " " + x->data);
        return out;
    }
};

TEST_F(AutoDelRun, LoginRemovesOldTrashQuietly) {
    const int old = put(3, {0, 1, 0, 1, 8, 'g'}, "trashed 8 days back");
    const int young = put(3, {0, 1, 0, 1, 6, 'k'}, "trashed 6 days back");
    ASSERT_NE(login(3), nullptr);
    EXPECT_EQ(umsg_read(3, old), nullptr);
    umsg* m = umsg_read(3, young);
    EXPECT_NE(m, nullptr);
    umsg_free(m);
    EXPECT_TRUE(xmsgs(3).empty());
}

TEST_F(AutoDelRun, HourlyRunTellsEachLoggedInClientWhatWent) {
    loggedin* alice = login(2);
    loggedin* bob = login(3);
    ASSERT_TRUE(alice && bob);
    prefs(3, {{"auto_del_read", "true"}, {"auto_del_read_time", "28"}});
    const int trashed = put(3, {0, 1, 0, 1, 8, 'g'}, "trashed 8 days back");
    const int read = put(3, {0, 1, 0, 0, 29, 't'}, "read 29 days back");
    put(2, {0, 1, 0, 0, 400, 'k'}, "alice keeps old read ones");
    // The first pass staggers the hourly block to 155 seconds later.
    fake_now = T0;
    mivra_idle();
    EXPECT_EQ(user_loggedin_del_old_messages_continue(), 0);
    fake_now = T0 + 155;
    alice->last_contact = bob->last_contact = fake_now; // their clients are still there
    mivra_idle();
    for (int i = 0; i < 5; i++) mivra_continue();
    EXPECT_EQ(umsg_read(3, trashed), nullptr);
    umsg* m = umsg_read(3, read);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->is_trash, 1);
    umsg_free(m);
    const int now = static_cast<int>(T0 + 155);
    EXPECT_EQ(xmsgs(3), (std::vector<std::string>{"del_read " + std::to_string(now - 28 * DAY),
                                                  "del_trash " + std::to_string(now - 7 * DAY)}));
    EXPECT_TRUE(xmsgs(2).empty()); // nothing of alice's went
    EXPECT_EQ(user_loggedin_del_old_messages_continue(), 0);
}

TEST_F(AutoDelRun, UsersWhoLeftBeforeTheirTurnAreSkipped) {
    ASSERT_NE(login(2), nullptr);
    ASSERT_NE(login(3), nullptr);
    const int trashed = put(3, {0, 1, 0, 1, 8, 'g'}, "trashed 8 days back");
    user_loggedin_del_old_messages_begin();
    user_logout2(1, 3);
    user_loggedin_del_old_messages_begin(); // under way: changes nothing
    int steps = 0;
    while (user_loggedin_del_old_messages_continue()) steps++;
    EXPECT_EQ(steps, 2);
    umsg* m = umsg_read(3, trashed);
    EXPECT_NE(m, nullptr);
    umsg_free(m);
    // Without anyone logged in a run ends at once.
    user_logout2(1, 2);
    user_loggedin_del_old_messages_begin();
    EXPECT_EQ(user_loggedin_del_old_messages_continue(), 0);
}

// On the running server s: bob's trash is emptied after 7 days; fill() then
// works on the stores.
template <class F> void bob_empties_his_trash_weekly(ktest::ServerRun& s, F fill) {
    serverstore::in_store(s, [&] {
        user_value_set(3, "auto_del_trash", "true");
        user_value_set(3, "auto_del_trash_time", "7");
        fill();
    });
}

// The real server: bob's old trash goes at his next login.
TEST(AutoDelServer, OldTrashGoesAtLoginWithItsBytes) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}));
    int64_t file_size = 0;
    int quota_before = 0;
    bob_empties_his_trash_weekly(s, [&] {
        ASSERT_TRUE(serverstore::store_message(3, 2, "alice", "bob", "old news", [](umsg& m) { m.is_read = 1; }));
        age(3, 1, 1, static_cast<int>(time(nullptr)) - 8 * DAY);
        file_size = lib_file_size(bucket(3, 1).c_str());
        quota_before = umsg_get_summary(3)->quota_used;
    });
    ASSERT_GT(file_size, 0);
    const std::string r = clientpost::post_form(s, "r_login=1&user=bob&pass=bob&v1=2.6b");
    EXPECT_TRUE(clientpost::has(r, "user_data ")) << r;
    serverstore::in_store(s, [&] {
        umsg* m = umsg_read(3, 1);
        EXPECT_EQ(m, nullptr);
        umsg_free(m);
        // The login itself wrote the summary, so the removal's is written behind it, within a second.
        ktest::wait_until([&] { return umsg_get_summary(3)->num_trash == 0; }, std::chrono::seconds(5));
        EXPECT_EQ(umsg_get_summary(3)->quota_used, quota_before - file_size);
        EXPECT_EQ(umsg_get_summary(3)->num_trash, 0);
    });
    s.stop();
    EXPECT_FALSE(clientpost::has(s.proc.out(), "Sanitizer")) << s.proc.out();
}

// The real server: an old trashed message beside one that stays; its line
// leaves the bucket at bob's login and its bytes the quota, also after a restart.
TEST(AutoDelServer, OldTrashBesideOthersLeavesTheQuotaAtLogin) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}));
    int quota_before = 0;
    int64_t size_before = 0;
    bob_empties_his_trash_weekly(s, [&] {
        ASSERT_TRUE(serverstore::store_message(3, 2, "alice", "bob", "stays"));
        ASSERT_TRUE(serverstore::store_message(3, 2, "alice", "bob", std::string(3000, 'x').c_str()));
        age(3, 2, 1, static_cast<int>(time(nullptr)) - 8 * DAY);
        size_before = lib_file_size(bucket(3, 1).c_str());
        quota_before = umsg_get_summary(3)->quota_used;
    });
    ASSERT_EQ(quota_before, size_before);
    const std::string r = clientpost::post_form(s, "r_login=1&user=bob&pass=bob&v1=2.6b");
    EXPECT_TRUE(clientpost::has(r, "user_data ")) << r;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run ? "after a restart" : "before");
        serverstore::in_store(s, [&] {
            EXPECT_EQ(umsg_read(3, 2), nullptr);
            umsg* m = umsg_read(3, 1);
            ASSERT_NE(m, nullptr);
            EXPECT_STREQ(m->message, "stays");
            umsg_free(m);
            const int64_t size = lib_file_size(bucket(3, 1).c_str());
            EXPECT_LT(size, size_before - 3000);
            EXPECT_EQ(umsg_get_summary(3)->quota_used, size);
        });
        s.stop();
        if (run == 0) {
            ASSERT_TRUE(s.start()) << s.proc.out();
        }
    }
    EXPECT_FALSE(clientpost::has(s.proc.out(), "Sanitizer")) << s.proc.out();
}

// The real server started on a new host id: stored senders of the old id and
// the broadcast store follow it, other hosts' senders and broadcast types stay.
TEST(AutoDelServer, NewHostIdReachesStoredMessages) {
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}));
    s.stop();
    serverstore::in_store(s, [] {
        ASSERT_TRUE(serverstore::store_message(3, 2, "alice", "bob", "from here"));
        ASSERT_TRUE(serverstore::store_message(3, 2, "dora", "bob", "from host 5", [](umsg& m) { m.from_hid = 5; }));
        umsg_broadcast_free();
        umsg_broadcast_init();
        ASSERT_TRUE(serverstore::store_message(UMSG_BROADCAST_UID, 1, "admin", "all", "tonight",
                                               [](umsg& m) { m.is_read = 2; }));
        umsg_broadcast_free();
    });
    ASSERT_TRUE(s.start("hid 2\n")) << s.proc.out();
    s.stop();
    serverstore::in_store(s, [] {
        umsg* here = umsg_read(3, 1);
        umsg* other = umsg_read(3, 2);
        umsg_broadcast_init();
        umsg* b = umsg_read(UMSG_BROADCAST_UID, 1);
        ASSERT_TRUE(here && other && b);
        EXPECT_EQ(here->from_hid, 2);
        EXPECT_STREQ(here->message, "from here");
        EXPECT_EQ(other->from_hid, 5);
        EXPECT_EQ(b->from_hid, 2);
        EXPECT_EQ(b->is_read, 2);
        for (umsg* m : {here, other, b}) umsg_free(m);
        umsg_broadcast_free();
    });
    EXPECT_FALSE(clientpost::has(s.proc.out(), "Sanitizer")) << s.proc.out();
}

} // namespace
