// Broadcasts on a data root of their own: who gets a copy of each type when
// it is sent, at the next login and at account creation; refusals of the
// sender; copies skipped by users who ignore the sender; the type names.
#include "cmd_msg_reply.h"
#include "common.h"
#include "dir.h"
#include "friends.h"
#include "ini.h"
#include "lib.h"
#include "msg_fixture.h"
#include "timer.h"
#include "user_login.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Broadcast : public MsgUsersTest {
protected:
    void SetUp() override {
        MsgUsersTest::SetUp();
        umsg_broadcast_init();
    }
    void TearDown() override {
        user_exit();
        umsg_broadcast_free();
        MsgUsersTest::TearDown();
    }
    static loggedin* login(int uid) { return user_login_complete(uinfo_find(1, uid, 0), "", 0, ""); }
    // A broadcast of this type from sender; the delivery result, the broadcast's id in *bid.
    static int send(int type, int* bid, int sender = 1, char* err = nullptr) {
        umessage_parameters p;
        umessage_parameters_clear(&p);
        p.fromhid = 1;
        p.fromuid = sender;
        p.from_display = "Root";
        p.tohid = 1;
        p.touid = UMSG_BROADCAST_UID;
        p.broadcast_type = type;
        p.message = "maintenance tonight";
        p.out_mid = bid;
        char own[5000];
        return umessage_addf5(&p, err ? err : own);
    }
    struct copies_of {
        int bid, n;
    };
    // The copies of broadcast bid in the user's store.
    static int copies(int uid, int bid) {
        copies_of c{bid, 0};
        umsg_for_each(
            uid,
            [](umsg* m, void* arg) {
                auto* c = static_cast<copies_of*>(arg);
                if (m->bid == c->bid) {
                    c->n++;
                    EXPECT_STREQ(m->message, "maintenance tonight");
                    EXPECT_EQ(m->folder_id, 0);
                    EXPECT_EQ(m->is_read, 0);
                }
            },
            &c);
        return c.n;
    }
};

TEST_F(Broadcast, EachTypeReachesItsUsersOnce) {
    // alice stays logged in; bob is out when it is sent and logs in twice
    // after; a user made after it is the newcomer.
    ASSERT_NE(login(2), nullptr);
    const struct {
        int type;
        int online, next_login, newcomer;
    } rows[] = {{1, 1, 0, 0}, {2, 1, 1, 0}, {3, 1, 1, 1}, {4, 0, 0, 1}};
    int newcomer = 10;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        user_logout2(1, 3);
        int bid = 0;
        ASSERT_EQ(send(row.type, &bid), UMSG_TO_BROADCAST);
        ASSERT_GT(bid, 0);
        umsg* b = umsg_read(UMSG_BROADCAST_UID, bid);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->is_read, row.type); // the store keeps the type
        umsg_free(b);
        EXPECT_EQ(copies(2, bid), row.online);
        EXPECT_EQ(umsg_get_summary(2)->last_bid, row.type == 4 ? bid - 1 : bid);
        EXPECT_EQ(copies(3, bid), 0);
        ASSERT_NE(login(3), nullptr);
        ASSERT_NE(login(3), nullptr);
        EXPECT_EQ(copies(3, bid), row.next_login);
        EXPECT_EQ(umsg_get_summary(3)->last_bid, bid);
        newcomer++;
        save_test_user(newcomer, stringf("new%d", newcomer), "New");
        user_created_now_give_broadcasts(newcomer);
        EXPECT_EQ(copies(newcomer, bid), row.newcomer);
        EXPECT_EQ(umsg_get_summary(newcomer)->last_bid, bid);
        // Older ones reach him at creation only for types 3 and 4 (broadcast k
        // has type k here), and his login adds none.
        ASSERT_NE(login(newcomer), nullptr);
        for (int older = 1; older < bid; older++) EXPECT_EQ(copies(newcomer, older), older >= 3) << older;
        user_logout2(1, newcomer);
    }
    EXPECT_EQ(umsg_get_summary(UMSG_BROADCAST_UID)->last_mid, 4);
}

TEST_F(Broadcast, SenderMustHaveTheRightAndAnAllowedAddress) {
    char err[5000];
    int bid = -1;
    EXPECT_EQ(send(2, &bid, 2, err), UMSG_FAILED);
    EXPECT_STREQ(err, "You aren't allowed to broadcast messages");
    EXPECT_EQ(bid, 0);
    ini_set_by_name("broadcasts_from", "10.*");
    EXPECT_EQ(send(2, &bid, 1, err), UMSG_FAILED);
    EXPECT_STREQ(err, "You aren't allowed to broadcast messages from your current ip address ()\n");
    EXPECT_EQ(umsg_get_summary(UMSG_BROADCAST_UID)->last_mid, 0);
    ini_set_by_name("broadcasts_from", "*");
    EXPECT_EQ(send(2, &bid, 1, err), UMSG_TO_BROADCAST);
}

TEST_F(Broadcast, UserIgnoringTheSenderIsSkippedButMovesOn) {
    ASSERT_NE(login(2), nullptr);
    user_ignore_add(2, 1, 1, "Root");
    int bid = 0;
    ASSERT_EQ(send(2, &bid), UMSG_TO_BROADCAST);
    EXPECT_EQ(copies(2, bid), 0);
    EXPECT_EQ(umsg_get_summary(2)->last_bid, bid);
    user_ignore_del(2, 1, 1, "Root");
    ASSERT_NE(login(2), nullptr);
    EXPECT_EQ(copies(2, bid), 0); // considered once, not again at the next login
}

TEST_F(Broadcast, CopyRefersToTheStoreAndChargesOnlyItsLine) {
    ASSERT_NE(login(3), nullptr);
    umessage_parameters p;
    umessage_parameters_clear(&p);
    p.fromhid = 1;
    p.fromuid = 1;
    p.from_display = "Root";
    p.tohid = 1;
    p.touid = UMSG_BROADCAST_UID;
    p.broadcast_type = 1;
    p.subject = "notice";
    p.message = "see the plan";
    const std::string plan(5000, 'p');
    p.num_attachments = 1;
    p.attach_names[0] = "plan.txt";
    p.attach_types[0] = "text/plain";
    p.attach_data[0] = plan.c_str();
    p.attach_sizes[0] = static_cast<int>(plan.size());
    int bid = 0;
    p.out_mid = &bid;
    char err[5000];
    ASSERT_EQ(umessage_addf5(&p, err), UMSG_TO_BROADCAST) << err;
    EXPECT_TRUE(lib_exists(file_user_attachment_name(UMSG_BROADCAST_UID, bid, 0)));
    umsg* m = umsg_read(3, umsg_get_summary(3)->last_mid);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bid, bid);
    EXPECT_STREQ(m->subject, "notice");
    EXPECT_STREQ(m->from_display, "Root");
    ASSERT_EQ(m->num_attachments, 1);
    EXPECT_STREQ(m->att_name[0], "plan.txt");
    EXPECT_EQ(m->att_size[0], 5000);
    umsg_free(m);
    EXPECT_FALSE(lib_exists(file_user_attachment_name(3, umsg_get_summary(3)->last_mid, 0)));
    EXPECT_LT(user_get_quota_used(3), 5000 + UMSG_RECORDS_AT);
}

TEST(BroadcastTypeName, ClampedToTheFourTypes) {
    const struct {
        int type;
        const char* name;
    } rows[] = {{-1, "All logged in users"},
                {0, "All logged in users"},
                {1, "All logged in users"},
                {2, "All existing users"},
                {3, "All existing and future users"},
                {4, "All new users that will be created"},
                {9, "All new users that will be created"}};
    for (const auto& row : rows) EXPECT_STREQ(user_broadcast_type_name(row.type), row.name) << row.type;
}

} // namespace
