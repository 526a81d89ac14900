// Status changes of stored messages: slots rewritten in place with the
// summary's counters and first ids kept right; removal with its files.
#include "dir.h"
#include "lib.h"
#include "lib_file.h"
#include "msg_fixture.h"
#include "timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Applies status changes to user 3's stored messages and checks the outcome from several sides:
// the message read back from its slot, the user's summary, and in places a rescan or the raw
// bucket file. Ids run from 1 in the order of the store calls, so the tests name messages by
// number. sum() hands out a copy, so a value taken earlier doesn't follow later changes. What
// read() returns belongs to the caller, who passes it to umsg_free, and a removed message reads as
// null.
class MsgStatus : public MsgStoreTest {
protected:
    static umsg_summary sum() { return *umsg_get_summary(3); }
    static umsg* read(int mid) { return umsg_read(3, mid); }
    // The summary a full rescan finds: what the counters must agree with.
    static umsg_summary rescanned() {
        // Works on a struct copy so the recount can't overwrite the counters under test. The five
        // ones start each search for a first id at message 1, and the last argument asks for the
        // counts too.
        umsg_summary s = *umsg_get_summary(3);
        umsg_rescan(3, &s, 1, 1, 1, 1, 1, 1);
        return s;
    }
    // num_tot, num_unread, num_trash, num_marked, first unread, read, trash and sent ids.
    static std::vector<int> counters(const umsg_summary& s) {
        return {s.num_tot,         s.num_unread,    s.num_trash,      s.num_marked,
                s.first_unread_id, s.first_read_id, s.first_trash_id, s.first_sent_id};
    }
};

TEST_F(MsgStatus, ChangesKeepTheCountersRight) {
    for (int i = 0; i < 4; i++) store("m");
    store("a sent copy", 1, 1); // id 5, the first sent id throughout
    struct Step {
        const char* what;
        int (*change)();
        std::vector<int> counters;
    } steps[] = {
        {"read 2", [] { return umsg_set_read(3, 2, 1); }, {5, 3, 0, 0, 1, 2, 0, 5}},
        {"read again changes nothing", [] { return umsg_set_read(3, 2, 1); }, {5, 3, 0, 0, 1, 2, 0, 5}},
        {"read 1 takes the first ids", [] { return umsg_set_read(3, 1, 1); }, {5, 2, 0, 0, 3, 1, 0, 5}},
        {"unread 1 again", [] { return umsg_set_read(3, 1, 0); }, {5, 3, 0, 0, 1, 2, 0, 5}},
        {"mark 3", [] { return umsg_set_marked(3, 3); }, {5, 3, 0, 1, 1, 2, 0, 5}},
        {"trash the marked 3", [] { return umsg_trash(3, 3); }, {5, 2, 1, 0, 1, 2, 3, 5}},
        {"trash 2", [] { return umsg_trash(3, 2); }, {5, 2, 2, 0, 1, 0, 2, 5}},
        {"restore 3", [] { return umsg_restore(3, 3); }, {5, 3, 1, 1, 1, 0, 2, 5}},
        {"empty 2 from the trash", [] { return umsg_delete(3, 2); }, {4, 3, 0, 1, 1, 0, 0, 5}},
        {"delete 1", [] { return umsg_delete(3, 1); }, {3, 2, 0, 1, 3, 0, 0, 5}},
        {"a removed one stays removed", [] { return umsg_delete(3, 1); }, {3, 2, 0, 1, 3, 0, 0, 5}},
    };
    // The steps build on each other, so their order matters: "restore 3" needs the earlier mark
    // and trash. The sent copy 5 is stored as read but never becomes first_read_id, which is why
    // that drops to 0 once 1 is unread and 2 is in the trash.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(counters(sum()), s.counters);
        EXPECT_EQ(counters(sum()), counters(rescanned()));
    }
    EXPECT_EQ(read(1), nullptr);
    umsg* m = read(3);
    ASSERT_NE(m, nullptr);
    // The mark outlives the trash: num_marked went 1, 0, 1 as message 3 was marked, trashed and
    // restored.
    EXPECT_EQ(m->is_marked, 1);
    EXPECT_EQ(m->is_trash, 0);
    umsg_free(m);
}

TEST_F(MsgStatus, ReadTimesFollowTheChange) {
    store("a");
    // Taken before the change, so a second that passes in between can't fail the comparisons
    // below.
    int before = static_cast<int>(time_now());
    umsg_set_read(3, 1, 1);
    umsg* m = read(1);
    ASSERT_NE(m, nullptr);
    EXPECT_GE(m->slot_time, before);
    EXPECT_GE(sum().first_read_time, before);
    umsg_free(m);
    umsg_set_read(3, 1, 0);
    m = read(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->slot_time, 0);
    umsg_free(m);
    // A time alone rewrites only the slot time.
    umsg_set_read_time(3, 1, 1234567890);
    m = read(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->slot_time, 1234567890);
    EXPECT_EQ(m->is_read, 0);
    umsg_free(m);
    EXPECT_EQ(sum().num_unread, 1);
}

TEST_F(MsgStatus, ASentMessageBackFromTheTrashTakesTheRestoreTime) {
    store("sent", 1, 1);
    // A time far in the past, so that the time of the restore stands out from it.
    umsg_set_read_time(3, 1, 1000);
    umsg_trash(3, 1);
    umsg_restore(3, 1);
    umsg* m = read(1);
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->send_time, 1000);
    umsg_free(m);
    EXPECT_EQ(sum().first_sent_id, 1);
}

TEST_F(MsgStatus, FoldersAndRepliedAreWrittenToTheSlot) {
    store("a");
    // Zeroed first: a field counts only when its set_ flag is on, so the rest of the slot is left
    // alone.
    umsg_change c{};
    c.set_folder = 1;
    c.folder = 120; // clamped to 99
    c.set_replied = c.replied = 1;
    umsg_modify_one(3, 1, &c);
    umsg* m = read(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->folder_num, 99);
    EXPECT_EQ(m->is_replied, 1);
    umsg_free(m);
    umsg_set_not_replied(3, 1);
    m = read(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->is_replied, 0);
    umsg_free(m);
}

TEST_F(MsgStatus, RemovingTheLastMessageRemovesTheBucketAndItsCharges) {
    store("a");
    char path[5000];
    file_user_attachment_name_with_bf(3, 1, 0, path);
    lib_mkdir(path);
    ASSERT_EQ(lib_file_write(path, "12345", 5), 1);
    // The stored record says one attachment; the store charged its size.
    char bucket[5000];
    file_msg_dat(3, 1, bucket);
    std::string b = ktest::read_file(bucket);
    // Skips the head and slot 0 to reach the second byte of slot 1, which belongs to message 1.
    b[UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * 1 + 1] = '1';
    ktest::write_file(bucket, b);
    // The file was written directly, so its 5 bytes are charged by hand; the removal has to give
    // back these and the bucket's own.
    user_file_quota_add(3, 5);
    ASSERT_GT(user_get_quota_used(3), 5);
    umsg_delete(3, 1);
    EXPECT_FALSE(ktest::file_exists(bucket));
    EXPECT_FALSE(ktest::file_exists(path));
    EXPECT_EQ(user_get_quota_used(3), 0);
    EXPECT_EQ(sum().num_tot, 0);
}

TEST_F(MsgStatus, RemovingOneOfManyRewritesTheBucketCount) {
    store("a");
    store("b");
    umsg_delete(3, 1);
    char bucket[5000];
    std::string b = ktest::read_file(file_msg_dat(3, 1, bucket));
    // The head holds the message count as three digits from byte 4: one of two is left.
    EXPECT_EQ(b.substr(4, 5), "001\r\n");
    umsg* m = read(2);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->message, "b");
    umsg_free(m);
}

TEST_F(MsgStatus, ReadLimitStopsAtAMarkedMessage) {
    for (int i = 0; i < 3; i++) store("old", 0, 1);
    umsg_set_marked(3, 2);
    umsg_change c{};
    c.remove = 1;
    // The limit lies 100 seconds ahead, so all three read messages fall before it and only the
    // mark on 2 can end the removal. Message 3 stays although it is unmarked.
    c.del_read_before = static_cast<int>(time_now()) + 100;
    int taken = 0;
    c.taken = &taken;
    int ids[] = {1, 2, 3};
    int starts[UMSG_STARTS];
    umsg_summary* s = umsg_get_summary(3);
    EXPECT_EQ(umsg_modify_list(nullptr, s, 3, ids, 3, &c, starts), 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(starts[UMSG_START_READ], 2);
    // umsg_modify_list leaves in starts where each search for a first id must begin, here 2 for
    // read ones. The final 0 skips the recount, so num_tot has to be right already from the
    // removal.
    umsg_rescan(3, s, starts[0], starts[1], starts[2], starts[3], starts[4], 0);
    umsg_save_summary(3, s);
    EXPECT_EQ(read(1), nullptr);
    umsg* m = read(3);
    EXPECT_NE(m, nullptr);
    umsg_free(m);
    EXPECT_EQ(sum().num_tot, 2);
    EXPECT_EQ(sum().first_read_id, 2);
}

TEST_F(MsgStatus, MissingBucketIsANoOp) {
    umsg_change c{};
    c.set_read = c.read = 1;
    // With 500 ids to a bucket, 700 falls in the second one, which doesn't exist here.
    int ids[] = {700};
    int starts[UMSG_STARTS];
    EXPECT_EQ(umsg_modify_list(nullptr, umsg_get_summary(3), 3, ids, 1, &c, starts), 0);
    EXPECT_EQ(umsg_modify_list2(nullptr, 3, ids, 1, &c), 1);
}

} // namespace
