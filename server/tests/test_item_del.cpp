// Deleting articles alone, by thread and by sender, and expiring old buckets.
#include "item_fixture.h"

#include "ifile.h"

#include <string>

namespace {

using namespace itemtest;

// Tests move time by assigning this variable; the value given here is replaced in SetUp before a
// test body runs.
int64_t clock_at = 1700000000;
int64_t moving_clock() { return clock_at; }

class ItemDelTest : public ItemPostTest {
protected:
    void SetUp() override {
        ItemPostTest::SetUp();
        // Set again for each test, because the expiry test leaves the clock 30 days ahead.
        clock_at = fixed_now();
        time_set_system_clock_hook(moving_clock);
        make_group(GID, false);
    }
    // A thread of n articles, each answering the one before; their numbers.
    static std::vector<int> thread(int n) {
        std::vector<int> v;
        // The third argument is the number answered, 0 for the first article, so the result is a
        // single chain without branches.
        for (int i = 0; i < n; i++) v.push_back(post_by(ALICE, "body\n", v.empty() ? 0 : v.back()));
        return v;
    }
    static int tot() {
        int min = 0, max = 0, t = 0;
        group_getrange(1, GID, &min, &max, &t);
        return t;
    }
    static int counter(int field) { return uinfo_geti(uinfo_find(1, ALICE, 0), field); }
    // An article without an account, sent by sender, with one attached file; its number and file.
    int mailed(const std::string& sender, int* fid) {
        const std::string up = dir.file("work/up.tmp");
        EXPECT_TRUE(ktest::write_file(up, "data"));
        // The file is registered under the number the next article will get, so nothing else may
        // be posted to the group between this call and the post below.
        int32_t f = ifile_add(up.c_str(), 0, -1, GID, sender.c_str(), "s", group_get_next_id(GID), "a.txt",
                              "text/plain");
        *fid = f;
        item_parameters p = params(0);
        // With neither account nor host id, only the From text is left to identify the sender.
        p.from_hid = 0;
        p.num_fids = 1;
        // Points at the local f, which stays alive until post returns.
        p.fids = &f;
        return post("From: " + sender + "\nSubject: s\n\nbody\n", p);
    }
};

TEST_F(ItemDelTest, DeletingTheMiddleOfAThreadLinksItsNeighbours) {
    std::vector<int> t = thread(3);
    idx before = rec(t[1]);
    ASSERT_EQ(before.prev_in_thread, t[0]);
    ASSERT_EQ(before.next_in_thread, t[2]);
    EXPECT_EQ(item_del(GID, t[1]), 1);
    EXPECT_EQ(rec(t[0]).next_in_thread, t[2]);
    EXPECT_EQ(rec(t[2]).prev_in_thread, t[0]);
    idx gone = rec(t[1]);
    EXPECT_EQ(gone.size, 0);
    EXPECT_EQ(gone.prev_in_thread, t[0]); // its own links stay
    EXPECT_EQ(gone.next_in_thread, t[2]);
    EXPECT_EQ(tot(), 2);
    EXPECT_EQ(idx_get_items_in_bucket(GID, 100), 2);
    // Missing or already deleted: nothing changes.
    EXPECT_EQ(item_del(GID, t[1]), 0);
    EXPECT_EQ(item_del(GID, 99), 0);
    EXPECT_EQ(tot(), 2);
}

TEST_F(ItemDelTest, ThreadDeletionStopsAtMostAndKeepsTheStart) {
    std::vector<int> t = thread(12);
    char list[ITEM_DEL_LIST + 1];
    // Starting at article 6, deletion walks back through 5 to 1, then forward from 7. The cap of
    // 10 is used up at 11, so 6 and 12 remain and become neighbours.
    EXPECT_EQ(item_del_thread_for(GID, t[5], list, 10), 10);
    EXPECT_EQ(std::string(list), "5 4 3 2 1 7 8 9 10 11") << "the kept start is not listed";
    idx sixth = rec(t[5]);
    EXPECT_GT(sixth.size, 0);
    EXPECT_EQ(sixth.next_in_thread, t[11]);
    EXPECT_LE(sixth.prev_in_thread, 0);
    EXPECT_EQ(rec(t[11]).prev_in_thread, t[5]);
    // Indexes 0, 4, 6 and 10 are articles 1, 5, 7 and 11, the ends of the two deleted runs.
    for (int i : {0, 4, 6, 10}) EXPECT_EQ(rec(t[i]).size, 0) << i;
    EXPECT_EQ(tot(), 2);
    EXPECT_EQ(counter(field_total_posts), 2);

    // Without a cap the rest goes, the start too.
    EXPECT_EQ(item_del_thread_for(GID, t[11], list, 100), 2);
    EXPECT_EQ(std::string(list), "12 6");
    EXPECT_EQ(tot(), 0);
    EXPECT_EQ(item_del_thread_for(GID, t[11], list, 100), 0);
}

TEST_F(ItemDelTest, DeletionTakesThePostAndItsVotesOffThePoster) {
    int keep = post_by(ALICE);
    int num = post_by(ALICE);
    item_add_rating(GID, keep, 4);
    item_add_rating(GID, num, 3);
    item_add_rating(GID, num, 5);
    const int fields[] = {field_total_posts, field_total_posts_rated, field_total_rating_count,
                          field_total_rating_value};
    // The deleted post had two ratings, 3 and 5: one post, one rated post, two ratings, and 3 + 5
    // = 8 in value. The 4 given to the kept post must stay counted.
    const int drop[] = {1, 1, 2, 8};
    int was[4];
    for (int i = 0; i < 4; i++) was[i] = counter(fields[i]);
    ASSERT_EQ(item_del(GID, num), 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(counter(fields[i]), was[i] - drop[i]) << i;
}

TEST_F(ItemDelTest, DeletingBySenderMatchesAccountOrExactSenderText) {
    int fa = 0, fb = 0, fc = 0;
    int a = mailed("joe@example.com", &fa);
    int b = mailed("Joe@example.com", &fb);
    // Same From text as a and c, but posted from an account, so deletion by sender text must pass
    // it over.
    int alice = post("From: joe@example.com\nSubject: s\n\nbody\n", params(ALICE));
    int c = mailed("joe@example.com", &fc);
    ASSERT_GT(fa, 0);
    ASSERT_NE(ifile_get(GID, fa), nullptr);
    char msg[5000] = "", list[ITEM_DEL_LIST + 1];
    // Article c only names the sender. Its text matches a and c; b differs in the case of one
    // letter and keeps its file.
    EXPECT_EQ(item_del_user_for(GID, c, msg, list, 100), 2);
    EXPECT_EQ(std::string(list), std::to_string(a) + " " + std::to_string(c));
    EXPECT_EQ(ifile_get(GID, fa), nullptr);
    EXPECT_EQ(ifile_get(GID, fc), nullptr);
    EXPECT_NE(ifile_get(GID, fb), nullptr);
    EXPECT_GT(rec(b).size, 0);
    EXPECT_GT(rec(alice).size, 0);

    // By account: every article of that account, up to most.
    int alice2 = post_by(ALICE);
    post_by(ALICE);
    // Alice has three articles by now; the cap of 2 takes the lowest numbers and leaves the last.
    EXPECT_EQ(item_del_user_for(GID, alice2, msg, list, 2), 2);
    EXPECT_EQ(std::string(list), std::to_string(alice) + " " + std::to_string(alice2));

    // An unknown article gives -1, while an existing one with neither account nor From line gives
    // 0; the message tells why.
    EXPECT_EQ(item_del_user_for(GID, 999, msg, list, 100), -1);
    EXPECT_STREQ(msg, "No such article");
    item_parameters p = params(0);
    p.from_hid = 0;
    int nobody = post("Subject: s\n\nbody\n", p);
    EXPECT_EQ(item_del_user_for(GID, nobody, msg, list, 100), 0);
    EXPECT_STREQ(msg, "Invalid sender");
}

TEST_F(ItemDelTest, ExpiryDeletesOldBucketsFromTheLowestUp) {
    gdat g = *group_getrec(1, GID);
    g.days = 10;
    ASSERT_EQ(group_setrec(&g), 1);
    const int64_t start = clock_at;
    // The total is split over two fields, so they are summed to compare correctly even if bytes
    // carry over into mb.
    const int64_t bytes_before = expire_get_totals().bytes + expire_get_totals().mb * 1000000;
    auto jump_to = [](int num) {
        // Takes a fresh copy each time; writing back the older g would undo the counts changed by
        // posts made since.
        gdat r = *group_getrec(1, GID);
        // The next article gets max + 1, so jump_to(100) makes the next post number 100, the first
        // of bucket 101.
        r.max = num - 1;
        group_setrec(&r);
    };
    post_by(ALICE);           // bucket 100
    jump_to(100);
    post_by(ALICE);           // bucket 101
    post_by(ALICE);
    clock_at = start + 5 * 86400;
    jump_to(200);
    int newest = post_by(ALICE); // bucket 102, younger
    // Buckets 100 and 101 are now 12 days old, past the 10 days kept; bucket 102 is only 7 days
    // old.
    clock_at = start + 12 * 86400;
    ASSERT_EQ(item_expire(1, GID, 0), 1);
    int min = 0, max = 0, t = 0;
    group_getrange(1, GID, &min, &max, &t);
    EXPECT_EQ(min, 200);
    EXPECT_EQ(t, 1);
    for (int b : {100, 101}) {
        EXPECT_FALSE(lib_exists(file_item_idx(GID, b))) << b;
        EXPECT_FALSE(lib_exists(file_item_itm(GID, b))) << b;
    }
    EXPECT_TRUE(lib_exists(file_item_idx(GID, 102)));
    EXPECT_GT(rec(newest).size, 0);

    // The last bucket past the keep time: the lowest number is one past the highest.
    clock_at = start + 30 * 86400;
    ASSERT_EQ(item_expire(1, GID, 0), 1);
    group_getrange(1, GID, &min, &max, &t);
    EXPECT_EQ(min, newest + 1);
    EXPECT_EQ(max, newest);
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(lib_exists(file_item_itm(GID, 102)));
    EXPECT_EQ(expire_get_totals().bytes + expire_get_totals().mb * 1000000, bytes_before);
    EXPECT_EQ(counter(field_total_posts), 0);
    // Nothing left to expire, and the next post numbers on.
    ASSERT_EQ(item_expire(1, GID, 0), 1);
    EXPECT_EQ(post_by(ALICE), newest + 1);
}

TEST_F(ItemDelTest, HostIdChangeRewritesSenderAndAddressee) {
    item_parameters p = params(ALICE);
    p.to_hid = 1;
    p.to_uid = BOB;
    int a = post("From: a\nSubject: s\n\nx\n", p);
    p.from_hid = 5;
    p.to_hid = 0;
    int b = post("From: b\nSubject: s\n\nx\n", p);
    // Host id 1 becomes 9 in both fields of a. Article b holds 5 and 0, neither equal to the old
    // id, so it stays as it was.
    ASSERT_EQ(item_change_hid(GID, a, b, 1, 9), 1);
    EXPECT_EQ(rec(a).from_hid, 9);
    EXPECT_EQ(rec(a).to_hid, 9);
    EXPECT_EQ(rec(b).from_hid, 5);
    EXPECT_EQ(rec(b).to_hid, 0);
}

} // namespace
