// The article store's links to the full-text index, in the test process:
// what a posting queues, the full re-index and the search filter.
#include "ftslib.h"
#include "item_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace itemtest;

struct queued {
    int group, num;
    std::string text;
};

class ItemFtsTest : public ItemPostTest {
protected:
    void SetUp() override {
        ItemPostTest::SetUp();
        set_ini("fts_enabled", "true");
        fts_main_init(dir.path().c_str(), 1, nullptr, nullptr, nullptr, nullptr, ini_fts_lookup, nullptr);
    }
    void TearDown() override {
        item_fts_all_cancel();
        fts_main_free();
        ItemPostTest::TearDown();
    }
    // The records of the add queue so far: those handed over to the writer
    // (a posting hands its article over at once), then those still waiting.
    std::vector<queued> queue() {
        fts_add_queue_do(1);
        std::string q = ktest::read_file(dir.file("fts/add.fts")) + ktest::read_file(dir.file("fts/add.tmp"));
        std::vector<queued> v;
        for (size_t at = 0; at + 12 <= q.size();) {
            int32_t head[3];
            memcpy(head, q.data() + at, 12);
            v.push_back({head[0], head[1], q.substr(at + 12, static_cast<size_t>(head[2]))});
            at += 12 + static_cast<size_t>(head[2]);
        }
        return v;
    }
    static int post_subject(const std::string& from, const std::string& subject, int gid = GID) {
        return post("From: " + from + "\nSubject: " + subject + "\n\nbody\n", params(ALICE), nullptr, gid);
    }
};

TEST_F(ItemFtsTest, OnlyDiscussionArticlesAreQueuedNeverChatLines) {
    make_group(GID, false);
    make_group(8, false, false); // a chat room
    ASSERT_EQ(post_subject("Alice", "garden news"), 1);
    item_parameters line = params(ALICE);
    line.is_discussion = 0;
    for (int encrypted : {0, 1}) {
        line.is_encrypted = encrypted;
        line.is_signed = encrypted;
        ASSERT_GT(post("From: Alice\nSubject: \n\nsecret line " + std::to_string(encrypted) + "\n", line, nullptr, 8),
                  0);
    }
    std::vector<queued> q = queue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].group, GID);
    EXPECT_EQ(q[0].num, 1);
    EXPECT_NE(q[0].text.find("garden news"), std::string::npos);
}

// Every discussion group in turn, five articles a step, chat rooms and
// deleted articles passed over, and a control record at the end.
TEST_F(ItemFtsTest, TheFullReindexQueuesEveryStoredArticleOnce) {
    make_group(GID, false);
    make_group(8, false, false);
    make_group(9, false); // stays empty
    for (int i = 1; i <= 7; i++) ASSERT_EQ(post_subject("Alice", "article " + std::to_string(i)), i);
    ASSERT_GT(post_subject("Alice", "room line", 8), 0);
    ASSERT_EQ(item_del(GID, 3), 1);
    const std::string big = "From: Alice\nSubject: big\n\n" + std::string(80000, 'w') + "\n";
    std::string err;
    int big_num = post(big, params(ALICE), &err);
    fts_add_queue_do(1);
    for (const char* f : {"fts/add.fts", "fts/add.tmp"}) remove(dir.file(f).c_str()); // what the postings queued

    ASSERT_EQ(item_fts_all_begin(), 1);
    EXPECT_EQ(item_fts_all_begin(), 0); // already running
    // Posted meanwhile to a group the re-index has not reached: left to it.
    ASSERT_EQ(post_subject("Alice", "article late"), big_num > 0 ? 9 : 8);
    int steps = 0;
    while (item_fts_all_continue() && steps < 100) steps++;
    EXPECT_EQ(item_fts_all_continue(), 0);
    std::vector<queued> q = queue();
    std::vector<int> nums;
    for (const auto& r : q)
        if (r.group == GID) nums.push_back(r.num);
    std::vector<int> want = {1, 2, 4, 5, 6, 7, big_num > 0 ? 9 : 8};
    EXPECT_EQ(nums, want);
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.back().group, -1);
    EXPECT_EQ(q.back().num, -2);
    EXPECT_EQ(q.size(), want.size() + 1); // nothing of the room
}

TEST_F(ItemFtsTest, TheSearchFilterTestsSubjectOrSenderAndDropsWaitingArticles) {
    make_group(GID, true); // moderated
    make_moderator(ADMIN, "admin@example.org");
    int shown = post("From: Alice Smith\nSubject: Hello garden\n\nbody\n", params(ADMIN));
    int waiting = post_subject("Bob", "Hello garden");
    ASSERT_GT(shown, 0);
    ASSERT_GT(waiting, 0);
    const idx waiting_rec = rec(waiting);
    ASSERT_FALSE(item_is_accepted(&waiting_rec));
    const struct {
        std::vector<const char*> words;
        int all, type, expect;
    } cases[] = {
        {{}, 0, 0, 1},
        {{"HELLO", "tomato"}, 0, 1, 1}, // one word is enough, in any case
        {{"hello", "tomato"}, 1, 1, 0},
        {{"hello", "GARDEN"}, 1, 1, 1},
        {{"smith"}, 0, 1, 0},
        {{"smith"}, 0, 2, 1},
        {{"garden"}, 0, 3, 0}, // no such field
    };
    for (const auto& c : cases) {
        item_fts_set(c.words.data(), static_cast<int>(c.words.size()), c.all, c.type);
        EXPECT_EQ(item_fts_is_valid(GID, shown), c.expect) << c.type << " " << c.all;
    }
    item_fts_set(nullptr, 0, 0, 0);
    EXPECT_EQ(item_fts_is_valid(GID, waiting), 0);
    EXPECT_EQ(item_fts_is_valid(GID, 99), 0);
    ASSERT_EQ(item_del(GID, shown), 1);
    EXPECT_EQ(item_fts_is_valid(GID, shown), 0);
}

// The rows of a search take the records its filter accepted; the next search
// starts with none of them.
TEST_F(ItemFtsTest, TheRecordsTheFilterAcceptedServeTheRowsOfItsSearchOnly) {
    make_group(GID, true);
    make_moderator(ADMIN, "admin@example.org");
    int shown = post("From: Alice Smith\nSubject: Hello garden\n\nbody\n", params(ADMIN));
    int waiting = post_subject("Bob", "Hello garden");
    ASSERT_GT(shown, 0);
    ASSERT_GT(waiting, 0);
    item_fts_set(nullptr, 0, 0, 0);
    EXPECT_EQ(item_fts_accepted(GID, shown), nullptr);
    ASSERT_EQ(item_fts_is_valid(GID, shown), 1);
    ASSERT_EQ(item_fts_is_valid(GID, waiting), 0);
    const idx* r = item_fts_accepted(GID, shown);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->item, shown);
    EXPECT_EQ(std::string(r->fromsubj), rec(shown).fromsubj);
    EXPECT_EQ(item_fts_accepted(GID, waiting), nullptr);
    EXPECT_EQ(item_fts_accepted(GID + 1, shown), nullptr);
    item_fts_set(nullptr, 0, 0, 0);
    EXPECT_EQ(item_fts_accepted(GID, shown), nullptr);
}

// Rows ask for the records mostly in the order they were accepted, but any
// order finds each one; past the last 512 accepted the oldest are gone.
TEST_F(ItemFtsTest, AcceptedRecordsAreFoundInAnyOrderAmongTheLast512) {
    make_group(GID, false);
    const int a = post_subject("Ann", "one"), b = post_subject("Ben", "two"), c = post_subject("Cy", "three");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    item_fts_set(nullptr, 0, 0, 0);
    for (int n : {a, b, c}) ASSERT_EQ(item_fts_is_valid(GID, n), 1);
    for (int n : {c, a, b, b, a, c}) {
        const idx* r = item_fts_accepted(GID, n);
        ASSERT_NE(r, nullptr) << n;
        EXPECT_EQ(r->item, n);
        EXPECT_EQ(std::string(r->fromsubj), rec(n).fromsubj);
    }
    for (int i = 0; i < 511; i++) ASSERT_EQ(item_fts_is_valid(GID, c), 1);
    EXPECT_EQ(item_fts_accepted(GID, a), nullptr); // the 514th and 513th back
    EXPECT_EQ(item_fts_accepted(GID, b), nullptr);
    ASSERT_NE(item_fts_accepted(GID, c), nullptr);
    ASSERT_EQ(item_fts_is_valid(GID, b), 1);
    ASSERT_NE(item_fts_accepted(GID, b), nullptr);
    EXPECT_EQ(item_fts_accepted(GID, b)->item, b);
    EXPECT_EQ(item_fts_accepted(GID, c)->item, c);
}

TEST_F(ItemFtsTest, HitsReadFromTheFilesFollowEveryChangeOfTheirRecords) {
    make_group(GID, false);
    const int a = post_subject("Ann", "one"), b = post_subject("Ben", "two");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Each change comes after both hits were read from the index files (the
    // group's cache dropped), so a record kept from before it is at hand.
    auto read_both = [&] {
        item_fts_set(nullptr, 0, 0, 0); // as every search does
        idx_cache_free_all();
        return item_fts_is_valid(GID, a) * 10 + item_fts_is_valid(GID, b);
    };
    auto subject_of = [&](int n) {
        const idx* r = item_fts_accepted(GID, n);
        return r ? std::string(r->fromsubj) : std::string("(none)");
    };
    ASSERT_EQ(read_both(), 11);
    ASSERT_EQ(read_both(), 11); // the second time from the kept records
    const std::string b_subject = subject_of(b);

    idx r = rec(a);
    r.flags |= 1; // waits for moderation again
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(read_both(), 1);

    r.flags &= ~1;
    ncpy(r.fromsubj, "Ann\tchanged\t<m1@x>", ITEM_FROMSUBJ - 1);
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(read_both(), 11);
    EXPECT_EQ(subject_of(a), "Ann\tchanged\t<m1@x>");
    EXPECT_EQ(subject_of(b), b_subject);

    r.size = 0; // deleted
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(read_both(), 1);

    // Both files of the bucket removed, as an expiry does.
    int bucket, slot;
    to_rel(b, &bucket, &slot);
    ASSERT_EQ(item_delete_bucket(host_id(), GID, bucket), 1);
    EXPECT_EQ(read_both(), 0);
}

} // namespace
