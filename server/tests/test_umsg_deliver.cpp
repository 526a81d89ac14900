// The delivery core: refusals, stored records and their attachments, quotas,
// server texts and administrator notices, on a data root of its own; and the
// crash report of a real server reaching the administrator's store.
#include "dfile.h"
#include "dir.h"
#include "friends.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "mivra.h"
#include "msg_fixture.h"
#include "server_cli.h"
#include "tcplib.h"
#include "user_prefs.h"
#include "user_rights.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

class Deliver : public MsgUsersTest {
protected:
    void TearDown() override {
        // umsg_deliver_init hooks the store's sync into the wait loop's turn
        // end: left there, a later test's turns would hold its appends back.
        tcp_set_turn_end(nullptr);
        mivra_set_notice_hooks(nullptr);
        MsgUsersTest::TearDown();
    }
    // Alice to Bob, the given text.
    umessage_parameters to_bob(const char* text = "hello bob") {
        umessage_parameters p;
        umessage_parameters_clear(&p);
        p.fromhid = 1;
        p.fromuid = 2;
        p.from_display = "Alice";
        p.tohid = 1;
        p.touid = 3;
        p.message = text;
        return p;
    }
    static int last_mid() { return umsg_get_summary(3)->last_mid; }
    static std::string att_path(int mid, int i) { return file_user_attachment_name(3, mid, i); }
};

TEST_F(Deliver, ClearedParametersHoldZeroRecipientLists) {
    umessage_parameters p;
    p.touid = 7;
    umessage_parameters_clear(&p);
    EXPECT_EQ(p.touid, 0);
    EXPECT_STREQ(p.real_to_hid, "0");
    EXPECT_STREQ(p.real_to_uid, "0");
    EXPECT_STREQ(p.real_to_group, "0");
}

TEST_F(Deliver, RefusalsTakeNoIdAndLeaveTheStoreAlone) {
    std::string long_text(20001, 'x');
    std::string name_600(600, 'n'), name_401(401, 'n');
    struct Case {
        const char* what;
        std::function<void(umessage_parameters&)> set;
        const char* answer;
    } cases[] = {
        {"wrong host", [](umessage_parameters& p) { p.tohid = 2; }, "Wrong host-id 2"},
        {"no such user", [](umessage_parameters& p) { p.touid = 9; }, "No such user (1:9)"},
        {"broadcast", [](umessage_parameters& p) { p.touid = UMSG_BROADCAST_UID; },
         "You aren't allowed to broadcast messages"},
        {"talk transcript",
         [](umessage_parameters& p) {
             user_value_set(3, "talk_transcripts", "false");
             p.transcript_type = 1;
         },
         "User does not want private conversation transcripts"},
        {"chat transcript",
         [](umessage_parameters& p) {
             user_value_set(3, "chat_transcripts", "false");
             p.transcript_type = 2;
         },
         "User does not want chat room transcripts"},
        {"too long", [&](umessage_parameters& p) { p.message = long_text.c_str(); },
         "Your message (20,001 bytes) is too long (maximum allowed is 20,000 bytes)"},
        {"attachment names",
         [&](umessage_parameters& p) {
             p.num_attachments = 2;
             p.attach_names[0] = name_600.c_str();
             p.attach_names[1] = name_401.c_str();
             p.attach_data[0] = p.attach_data[1] = "a";
             p.attach_sizes[0] = p.attach_sizes[1] = 1;
         },
         "The attachment filenames (1,001 bytes) are too long (maximum allowed is 1,000 bytes)"},
        {"unknown name",
         [](umessage_parameters& p) {
             p.touid = -3;
             p.to_address = "nobody";
         },
         "Unknown user name (nobody)"},
        {"mail address",
         [](umessage_parameters& p) {
             p.touid = -3;
             p.to_address = "bob@example.org";
         },
         "Can't send to email addresses on this system."},
        {"no instant messages",
         [](umessage_parameters&) { user_value_set(3, "use_instant_messages", "false"); },
         "Bob does not use the instant message feature"},
        {"recipient ignores", [](umessage_parameters&) { user_ignore_add(3, 1, 2, "Alice"); }, "Bob is ignoring you"},
        {"sender ignores", [](umessage_parameters&) { user_ignore_add(2, 1, 3, "Bob"); },
         "you can't send messages to users you are ignoring"},
        {"quota exceeded", [](umessage_parameters&) { ini_set_by_name("user_quota", "1"); },
         "The user's message quota has been exceeded"},
        {"own quota exceeded",
         [](umessage_parameters& p) {
             ini_set_by_name("user_quota", "1");
             p.folder_id = 1;
         },
         "Your message quota has been exceeded. You should delete some old instant messages so that you can receive "
         "new ones."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user_ignore_del(3, 1, 2, "Alice");
        user_ignore_del(2, 1, 3, "Bob");
        for (const char* pref : {"talk_transcripts", "chat_transcripts", "use_instant_messages"})
            user_value_set(3, pref, "true");
        ini_set_by_name("user_quota", "0");
        store("keeps the quota above zero");
        int before = last_mid();
        umessage_parameters p = to_bob();
        int mid = -1;
        p.out_mid = &mid;
        c.set(p);
        ini_apply();
        char err[5000];
        EXPECT_EQ(umessage_addf5(&p, err), 0);
        EXPECT_STREQ(err, c.answer);
        EXPECT_EQ(mid, 0);
        EXPECT_EQ(last_mid(), before);
    }
}

TEST_F(Deliver, AMessageOfTheLimitsIsStoredWhole) {
    std::string text;
    while (text.size() < 20000) text += "|:\n";
    text.resize(20000);
    std::string name_1000(1000, 'n');
    umessage_parameters p = to_bob(text.c_str());
    p.num_attachments = 1;
    p.attach_names[0] = name_1000.c_str();
    p.attach_types[0] = "text/plain";
    p.attach_data[0] = "abc";
    p.attach_sizes[0] = 3;
    int mid = 0;
    p.out_mid = &mid;
    char err[5000];
    ASSERT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    EXPECT_EQ(mid, 1);
    EXPECT_EQ(last_mid(), 1);
    umsg* m = umsg_read(3, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->message), text);
    EXPECT_STREQ(m->from_display, "Alice");
    EXPECT_STREQ(m->to_display, "Bob");
    EXPECT_STREQ(m->real_to_hid, "1");
    EXPECT_STREQ(m->real_to_uid, "3");
    EXPECT_EQ(m->folder_id, 0);
    EXPECT_EQ(m->is_read, 0);
    umsg_free(m);
}

TEST_F(Deliver, AttachmentsAreStoredAndCharged) {
    umessage_parameters p = to_bob();
    p.num_attachments = 2;
    p.attach_names[0] = "a.txt";
    p.attach_names[1] = "b.bin";
    p.attach_types[0] = "text/plain";
    p.attach_types[1] = "application/octet-stream";
    p.attach_data[0] = "first file";
    p.attach_data[1] = "second\0file";
    p.attach_sizes[0] = 10;
    p.attach_sizes[1] = 11;
    char err[5000];
    ASSERT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    EXPECT_EQ(att_path(1, 0), dir.file("users/u0/3/m0/att0/att1.dat"));
    EXPECT_EQ(att_path(1, 1), dir.file("users/u0/3/m0/att0/att1-2.dat"));
    EXPECT_EQ(ktest::read_file(att_path(1, 0)), "first file");
    EXPECT_EQ(ktest::read_file(att_path(1, 1)), std::string("second\0file", 11));
    // A fresh store: the bucket file and the two files are all that is charged.
    EXPECT_EQ(user_get_quota_used(3), lib_file_size(file_msg_dat(3, 1, std::string(5000, 0).data())) + 21);
    umsg* m = umsg_read(3, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->num_attachments, 2);
    EXPECT_STREQ(m->att_name[1], "b.bin");
    EXPECT_EQ(m->att_size[1], 11);
    umsg_free(m);
}

TEST_F(Deliver, AFailedAttachmentWriteTakesBackEveryFile) {
    store("first");
    int64_t quota = user_get_quota_used(3);
    // A folder where the second file would go makes its write fail.
    std::string blocked = att_path(2, 1);
    lib_mkdir(blocked.c_str());
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    umessage_parameters p = to_bob();
    p.num_attachments = 2;
    p.attach_names[0] = p.attach_names[1] = "f";
    p.attach_data[0] = p.attach_data[1] = "data";
    p.attach_sizes[0] = p.attach_sizes[1] = 4;
    int mid = -1;
    p.out_mid = &mid;
    char err[5000];
    EXPECT_EQ(umessage_addf5(&p, err), 0);
    EXPECT_STREQ(err, "Failed to save attachment file");
    EXPECT_EQ(mid, 0);
    EXPECT_FALSE(ktest::file_exists(att_path(2, 0)));
    EXPECT_FALSE(lib_is_file(blocked.c_str()));
    EXPECT_EQ(user_get_quota_used(3), quota);
    EXPECT_EQ(last_mid(), 1);
}

TEST_F(Deliver, OverQuotaLeavesTheRecipientANotice) {
    store("x");
    int64_t used = user_get_quota_used(3);
    ini_set_by_name("user_quota", std::to_string(used + 100).c_str());
    ini_apply();
    std::string big(500, 'b');
    umessage_parameters p = to_bob(big.c_str());
    p.num_attachments = 1;
    p.attach_names[0] = "f";
    p.attach_data[0] = "data";
    p.attach_sizes[0] = 4;
    char err[5000];
    EXPECT_EQ(umessage_addf5(&p, err), 0);
    EXPECT_EQ(std::string(err).rfind("The user's message quota would have been exceeded with this message (Your "
                                      "message is ",
                                      0),
              0u)
        << err;
    umsg* m = umsg_read(3, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(m->message).rfind("Alice tried to send you a message of size ", 0), 0u) << m->message;
    EXPECT_EQ(m->num_attachments, 0);
    umsg_free(m);
    EXPECT_FALSE(ktest::file_exists(att_path(2, 0)));
}

TEST_F(Deliver, SentCopiesAndAdministratorsPassTheRecipientsChecks) {
    user_ignore_add(3, 1, 2, "Alice");
    umessage_parameters p = to_bob("a copy");
    p.folder_id = 1;
    char err[5000];
    EXPECT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    // A full store still takes a message of the administrator.
    ini_set_by_name("user_quota", "1");
    ini_apply();
    p = to_bob("from the administrator");
    p.fromuid = 1;
    ASSERT_EQ(user_isroot(1, 1), 1);
    EXPECT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    EXPECT_EQ(last_mid(), 2);
}

TEST_F(Deliver, AddressOfALocalNameIsThatUser) {
    umessage_parameters p = to_bob("by name");
    p.touid = -3;
    p.real_to_uid = "-3";
    p.to_address = "bob";
    char err[5000];
    ASSERT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    umsg* m = umsg_read(3, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->message, "by name");
    EXPECT_STREQ(m->real_to_uid, "3");
    umsg_free(m);
}

TEST_F(Deliver, ServerTextsAndAdministratorNoticesAreStored) {
    EXPECT_EQ(umessage_add(1, 0, "Kestrum", 3, "welcome"), UMSG_TO_OFFLINE);
    char err[5000];
    EXPECT_EQ(umessage_add(1, 0, "Kestrum", 9, "nobody", err), 0);
    EXPECT_STREQ(err, "No such user (1:9)");
    umsg_deliver_init();
    ini_set_by_name("manager_instant_message_to", "bob");
    ini_apply();
    EXPECT_EQ(mivra_im_manager("disk is full", 1, nullptr), 1);
    umsg* m = umsg_read(3, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->message, "disk is full");
    EXPECT_EQ(m->priority, 1);
    EXPECT_EQ(m->from_uid, 0);
    umsg_free(m);
    ini_set_by_name("manager_instant_message_to", "nobody");
    ini_apply();
    EXPECT_EQ(mivra_im_manager("lost", 0, nullptr), 0);
}

TEST_F(Deliver, LocalOrRemoteAnswersOneWhateverHappened) {
    umessage_parameters p = to_bob("local");
    EXPECT_EQ(umessage_add_local_or_remote(&p), 1);
    EXPECT_EQ(last_mid(), 1);
    p.touid = 9; // refused, still 1
    EXPECT_EQ(umessage_add_local_or_remote(&p), 1);
    p.tohid = 2;
    EXPECT_EQ(umessage_add_local_or_remote(&p), 1);
    EXPECT_EQ(last_mid(), 1);
}

TEST_F(Deliver, LogSwitchLetsOnlyTheFirstDeliveryLogItsText) {
    EXPECT_EQ(umsg_deliver_log_contents(), 1);
    umsg_deliver_log_only1(1);
    EXPECT_EQ(umsg_deliver_log_contents(), 1);
    EXPECT_EQ(umsg_deliver_log_contents(), 0);
    umsg_deliver_log_only1(0);
    EXPECT_EQ(umsg_deliver_log_contents(), 1);
    EXPECT_EQ(umsg_deliver_log_contents(), 1);
}

TEST_F(Deliver, AttachmentSweepRemovesFilesAndCharges) {
    umessage_parameters p = to_bob();
    p.num_attachments = 1;
    p.attach_names[0] = "f";
    p.attach_data[0] = "12345";
    p.attach_sizes[0] = 5;
    char err[5000];
    ASSERT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    int64_t used = user_get_quota_used(3);
    EXPECT_EQ(umsg_del_all_attachments(3), 5);
    EXPECT_FALSE(ktest::file_exists(att_path(1, 0)));
    EXPECT_EQ(user_get_quota_used(3), used - 5);
}

// The first account is the administrator who receives the notices.
TEST(DeliverServer, CrashReportReachesTheAdministrator) {
    ktest::ServerRun s;
    ASSERT_TRUE(s.start()) << s.proc.out();
    ASSERT_EQ(servercli::kestrum(s, {"-set_user", "admin", "adminpw"}).status, 0);
    // Only a run marked on disk (by the minute tick) counts as crashed.
    ASSERT_TRUE(ktest::wait_until([&] { return servercli::vars_slot(s.dir.file("work/vars.dat"), VAR_RUNNING) == 1; },
                                  std::chrono::seconds(20)));
    servercli::kestrum(s, {"-crash"});
    ASSERT_TRUE(s.proc.wait(std::chrono::seconds(20)));
    ASSERT_TRUE(s.start()) << s.proc.out();
    // The administrator's one bucket, wherever his id puts it.
    auto bucket = [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.dir.file("users"), ec))
            if (e.path().filename() == "m0.dat") return ktest::read_file(e.path().string());
        return std::string();
    };
    ASSERT_TRUE(ktest::wait_until([&] { return bucket().find("restarted") != std::string::npos; },
                                  std::chrono::seconds(20)))
        << bucket() << s.proc.out();
    EXPECT_NE(bucket().find("stopped due to an error"), std::string::npos);
}

} // namespace
