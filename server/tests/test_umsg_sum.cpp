// The message summary file and its rebuild from the bucket files.
#include "cmd.h"
#include "dir.h"
#include "dmalloc.h"
#include "lib.h"
#include "lib_file.h"
#include "server_cli.h"
#include "msg_fixture.h"
#include "timer.h"
#include "user_login.h"

#include <string>
#include <unistd.h>

namespace {

class MsgSummary : public MsgStoreTest {
protected:
    std::string sum_path() { return dir.file("users/u0/3/msg.sum"); }
    // n buckets, their times in a table of the summary's own.
    static void give_table(umsg_summary* s, int n) {
        if (!s->shared) d_free(s->mod_times);
        s->mod_times = static_cast<int*>(d_malloc(static_cast<int64_t>(n) * sizeof(int)));
        s->mod_times_cap = n;
        s->shared = 0;
        s->num_buckets = n;
    }
};

TEST_F(MsgSummary, SavedSummaryReadsBackWithItsBucketTimes) {
    umsg_summary* s = umsg_read_summary(3, umsg_get_summary(3));
    s->last_mid = 249 * 500 + 1;
    s->num_tot = 7;
    s->last_bid = 4;
    s->num_unread_seen_yet = 5;
    s->first_read_time = 11;
    s->first_sent_time = 12;
    give_table(s, 250);
    for (int i = 0; i < 250; i++) s->mod_times[i] = 1000 + i;
    s->changed = 1;
    ASSERT_EQ(umsg_save_summary(3, s), 1);
    std::string f = ktest::read_file(sum_path());
    auto lines = servercli::lines_of(f);
    ASSERT_GE(lines.size(), 4u);
    // Fixed-width numbers, so that a rewrite in place covers the same bytes.
    EXPECT_EQ(lines[0].rfind("1|00000000007|00000000000|00000000000|00000000000|00000000000|00000124501|", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("b 0000001000 0000001001 ", 0), 0u);
    EXPECT_EQ(lines[3].substr(lines[3].size() - 11), " 0000001249");
    EXPECT_EQ(lines[4], "# num_tot 7");
    // Read back, with a higher last id giving new buckets the read time.
    umsg_summary* r = umsg_read_summary(3, umsg_get_summary(3));
    EXPECT_EQ(r->num_tot, 7);
    EXPECT_EQ(r->last_bid, 4);
    EXPECT_EQ(r->num_unread_seen_yet, 5);
    EXPECT_EQ(r->first_sent_time, 12);
    EXPECT_EQ(r->num_buckets, 250);
    EXPECT_EQ(r->mod_times[249], 1249);
    EXPECT_EQ(r->last_modified, 1249);
    // Nothing changed: nothing is written.
    unlink(sum_path().c_str());
    EXPECT_EQ(umsg_save_summary(3, r), 1);
    EXPECT_FALSE(lib_exists(sum_path().c_str()));
}

// A summary in memory starts with room for a few bucket times: a store of
// many buckets reads every time back, none replaced by the time of reading.
TEST_F(MsgSummary, EveryBucketTimeReadsBackWhateverTheStoresSize) {
    for (int n : {1, 4, 5, 9, 256, 257, 600}) {
        umsg_summary* s = umsg_read_summary(3, umsg_get_summary(3));
        s->last_mid = (n - 1) * 500 + 1;
        give_table(s, n);
        for (int i = 0; i < n; i++) s->mod_times[i] = 1000 + (i * 7) % n;
        s->changed = 1;
        ASSERT_EQ(umsg_save_summary(3, s), 1) << n;
        umsg_broadcast_free(); // every summary leaves memory: the next is read from the file
        umsg_summary* r = umsg_get_summary(3);
        ASSERT_EQ(r->num_buckets, n);
        int wrong = 0;
        for (int i = 0; i < n; i++) wrong += r->mod_times[i] != 1000 + (i * 7) % n;
        EXPECT_EQ(wrong, 0) << n << " buckets";
        EXPECT_EQ(r->last_modified, 1000 + n - 1) << n;
    }
}

TEST_F(MsgSummary, LeftOverTemporaryFileIsTakenUp) {
    store();
    ASSERT_EQ(rename(sum_path().c_str(), (sum_path() + ".tmp").c_str()), 0);
    EXPECT_EQ(umsg_read_summary(3, umsg_get_summary(3))->last_mid, 1);
    EXPECT_TRUE(lib_exists(sum_path().c_str()));
}

TEST_F(MsgSummary, MissingSummaryIsRebuiltFromTheBuckets) {
    store();
    store("x", 1, 1);
    store("x", 0, 1);
    ASSERT_EQ(unlink(sum_path().c_str()), 0);
    umsg_summary* s = umsg_read_summary(3, umsg_get_summary(3));
    EXPECT_EQ(s->last_mid, 3);
    EXPECT_EQ(s->num_tot, 3);
    EXPECT_EQ(s->num_unread, 1);
    EXPECT_EQ(s->first_sent_id, 2);
    EXPECT_EQ(s->first_read_id, 3);
    EXPECT_EQ(store(), 4);
    umsg* kept = umsg_read(3, 3);
    EXPECT_NE(kept, nullptr);
    umsg_free(kept);
}

// A summary that cannot be trusted is rebuilt from the buckets at its next
// read: torn in line 1 (half new, half old), or whole but older than the
// buckets. One written by the old code (variable widths, no check) is read.
TEST_F(MsgSummary, TornOrStaleSummaryIsRebuiltAndTheNextIdIsRight) {
    for (int i = 0; i < 3; i++) store();
    const std::string old_file = ktest::read_file(sum_path());
    store();
    store("x", 0, 1);
    const std::string new_file = ktest::read_file(sum_path());
    const size_t half = (new_file.find("\r\n") + 2) / 2;
    const int64_t on_disk = lib_file_size(dir.file("users/u0/3/m0/m0.dat").c_str());
    struct {
        const char* what;
        std::string file;
    } rows[] = {
        {"torn", new_file.substr(0, half) + old_file.substr(half)},
        {"stale", old_file},
    };
    int next = 6;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(lib_file_write(sum_path().c_str(), r.file.data(), static_cast<int64_t>(r.file.size())), 1);
        umsg_broadcast_free(); // as after a restart: nothing of the store in memory
        umsg_summary* s = umsg_get_summary(3);
        EXPECT_EQ(s->last_mid, next - 1);
        EXPECT_EQ(s->num_tot, next - 1);
        EXPECT_EQ(s->num_unread, next - 2);
        EXPECT_EQ(s->first_read_id, 5);
        EXPECT_EQ(s->quota_used, lib_file_size(dir.file("users/u0/3/m0/m0.dat").c_str()));
        EXPECT_EQ(store(), next);
        next++;
    }
    EXPECT_GT(lib_file_size(dir.file("users/u0/3/m0/m0.dat").c_str()), on_disk);
    // The old code's form is taken as it stands.
    const int quota = umsg_get_summary(3)->quota_used;
    const std::string legacy = "1|7|6|0|5|1|7|" + std::to_string(quota) +
                               "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|1700000000|\r\n# num_tot 7\n";
    ASSERT_EQ(lib_file_write(sum_path().c_str(), legacy.data(), static_cast<int64_t>(legacy.size())), 1);
    umsg_broadcast_free();
    umsg_summary* s = umsg_get_summary(3);
    EXPECT_EQ(s->last_mid, 7);
    EXPECT_EQ(s->num_unread, 6);
    EXPECT_EQ(s->account_creation_time, 1700000000);
    EXPECT_EQ(store(), 8);
}

TEST_F(MsgSummary, RescansFindFirstIdsAndFullOnesTheCounts) {
    for (int i = 0; i < 12; i++) store("x", 0, i != 4 && i != 10 ? 1 : 0); // unread: 5 and 11
    umsg_summary* s = umsg_get_summary(3);
    umsg_rescan(3, s, 10, 0, 0, 0, 0, 0);
    EXPECT_EQ(s->first_unread_id, 11);
    s->last_mid = 10;
    umsg_rescan(3, s, 6, 0, 0, 0, 0, 0);
    EXPECT_EQ(s->first_unread_id, 0);
    s->num_tot = 0;
    umsg_rescan(3, s, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(s->num_tot, 12);
    EXPECT_EQ(s->num_unread, 2);
    EXPECT_EQ(s->first_unread_id, 5);
    EXPECT_EQ(s->first_read_id, 1);
    EXPECT_EQ(s->first_sent_id, 0);
    EXPECT_EQ(s->last_mid, 500); // stopped at the missing bucket m500
    EXPECT_EQ(umsg_summary_first_mid(s), 1);
}

TEST_F(MsgSummary, RepairReportsOnlyAChangedSummary) {
    store();
    store();
    char out[20000];
    set_hprint_buffer(out, sizeof out);
    umsg_repair(3); // the last id moves up to the missing bucket m500
    EXPECT_EQ(umsg_get_summary(3)->last_mid, 500);
    set_hprint_buffer(out, sizeof out);
    umsg_repair(3);
    EXPECT_STREQ(out, "");
    umsg_summary* s = umsg_get_summary(3);
    s->num_unread = 9;
    ASSERT_EQ(umsg_save_summary(3, s), 1);
    umsg_repair(3);
    set_hprint_buffer_standard();
    std::string shown = out;
    EXPECT_EQ(shown.rfind("*** Summary has changed. Old Summary:\n# num_tot 2\n# num_unread 9\n", 0), 0u) << shown;
    EXPECT_NE(shown.find("*** New Summary:\n# num_tot 2\n# num_unread 2\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n# account creation time "), std::string::npos);
    EXPECT_EQ(umsg_get_summary(3)->num_unread, 2);
}

TEST_F(MsgSummary, OldSingleFileStoreIsConvertedOnFirstRead) {
    const std::string line = "14|7|0|100|3|1|2|Al|1,|3,|0,|Bob|0|0|0|100|0|0|0|0|0|0|hi|f.txt|text/plain|\r\n";
    lib_mkdir(dir.file("users/u0/3/msg.dat").c_str());
    ASSERT_EQ(lib_file_write(dir.file("users/u0/3/msg.dat").c_str(), ("100\r\n" + line).data(),
                             static_cast<int64_t>(line.size() + 5)), 1);
    ASSERT_EQ(lib_file_write(dir.file("users/u0/3/msg7.dat").c_str(), "12345", 5), 1);
    umsg_summary* s = umsg_get_summary(3);
    EXPECT_EQ(s->last_mid, 7);
    EXPECT_EQ(s->num_tot, 1);
    EXPECT_GT(s->quota_used, 17009 + 5);
    EXPECT_TRUE(lib_exists(dir.file("users/u0/3/msg.old").c_str()));
    EXPECT_FALSE(lib_exists(dir.file("users/u0/3/msg.dat").c_str()));
    EXPECT_EQ(ktest::read_file(dir.file("users/u0/3/m0/att0/att7.dat")), "12345");
    umsg* m = umsg_read(3, 7);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->message, "hi");
    EXPECT_EQ(umsg_att_size(m, 0), 5);
    umsg_free(m);
}

namespace {
int64_t frozen_clock() { return 1'800'000'000; }
} // namespace

// In the loop a summary changed within a second of its last write waits in
// memory; the user's logout writes it, so the file is current while the
// clock has not moved on.
class MsgSummaryLogout : public MsgUsersTest {
protected:
    void SetUp() override {
        MsgUsersTest::SetUp();
        time_set_system_clock_hook(frozen_clock);
        umsg_sync_turn_end(); // appends and summaries as in the wait loop
    }
    void TearDown() override {
        umsg_sync_shutdown();
        user_exit();
        time_set_system_clock_hook(nullptr);
        MsgUsersTest::TearDown();
    }
    std::string sum_path() { return dir.file("users/u0/3/msg.sum"); }
};

TEST_F(MsgSummaryLogout, LogoutWritesTheSummaryKeptInMemory) {
    ASSERT_NE(user_login_complete(uinfo_find(1, 3, 0), "", 0, ""), nullptr);
    store("one");
    umsg_sync_turn_end();
    store("two");
    umsg_sync_turn_end();
    // Written at the login, at most once a second after it: behind the one in memory.
    EXPECT_EQ(ktest::read_file(sum_path()).find("# num_tot 2"), std::string::npos) << ktest::read_file(sum_path());
    user_logout2(1, 3);
    EXPECT_NE(ktest::read_file(sum_path()).find("# num_tot 2"), std::string::npos) << ktest::read_file(sum_path());
}

TEST(MsgBroadcast, MissingBroadcastSummaryEndsTheProcessWithAnError) {
    EXPECT_EXIT(umsg_get_summary(UMSG_BROADCAST_UID), testing::ExitedWithCode(1), "");
}

TEST(MsgRepair, ManagerCommandRepairsTheSummary) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "bob", "bobpw"}).status, 0);
    auto r = servercli::kestrum(s, {"-repair_msg", "bob"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Repaired message summary file for user \"bob\""), std::string::npos) << r.out;
    r = servercli::kestrum(s, {"-repair_msg", "nobody"});
    EXPECT_NE(r.out.find("No such user \"nobody\""), std::string::npos) << r.out;
}

} // namespace
