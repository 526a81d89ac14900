// The message store's bucket files and record lines.
#include "dfile.h"
#include "dir.h"
#include "lib_file.h"
#include "mfile.h"
#include "msg_fixture.h"
#include "umsg_list.h"
#include "install.h"
#include "user.h"
#include "zmalloc.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using MsgStore = MsgStoreTest;
using MsgStoreUsers = MsgUsersTest;

// A message from alice to uid with the store's next id; text is not copied.
umsg message_to(int uid, const char* text) {
    umsg m{};
    m.mid = umsg_nextid(uid);
    m.to_uid = uid;
    m.from_hid = 1;
    m.from_uid = 2;
    m.from_display = const_cast<char*>("alice");
    m.message = const_cast<char*>(text);
    return m;
}

// Stores one message from alice to uid, the way a send in the loop does;
// returns its id.
int store_message(int uid, const char* text) {
    umsg m = message_to(uid, text);
    umsg_summary* s = umsg_get_summary(uid);
    EXPECT_EQ(umsg_write_to_file(&m, uid, s, 1), 1) << uid << " " << text;
    EXPECT_EQ(umsg_save_summary(uid, s), 1) << uid;
    return m.mid;
}

std::vector<int> listed_ids() {
    std::vector<umsg*> recs(501);
    int ids[501];
    int n = umsg_get_list(nullptr, 3, -1, -1, -1, 0, 0, 0, recs.data(), ids, 500, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, 0, 0, "", 0, -1, 0);
    std::vector<int> out(ids, ids + (n > 0 ? n : 0));
    for (int i = 0; i < n; i++) umsg_free(recs[i]);
    return out;
}

TEST(MsgPaths, BucketFolderFileAndAttachmentsFollowTheId) {
    struct {
        int mid, index;
        const char* dat;
        const char* att;
    } rows[] = {
        {499, 0, "m0/m0.dat", "m0/att0/att499.dat"},
        {500, 0, "m0/m500.dat", "m0/att500/att500.dat"},
        {50000, 1, "m1/m50000.dat", "m1/att50000/att50000-2.dat"},
        {5000000, 9, "m0/m5000000.dat", "m0/att5000000/att5000000-10.dat"},
    };
    char dir[5000], bf[5000];
    file_user_dir(3, dir);
    for (const auto& r : rows) {
        EXPECT_EQ(std::string(file_msg_dat(3, r.mid, bf)), std::string(dir) + "/" + r.dat) << r.mid;
        EXPECT_EQ(std::string(file_user_attachment_name(3, r.mid, r.index)), std::string(dir) + "/" + r.att);
    }
}

// The first message of a store makes its bucket: in the file the account's
// creation made ahead, in place (the same file), or anew for an older account
// without one; a file that a stop left without a whole header, or an earlier
// version's bucket made ahead (its version line alone), is taken as made
// ahead. Each way the bucket and its charge come out the same.
TEST_F(MsgStore, FirstMessageMakesTheBucketAndCountsIt) {
    const std::string path = dir.file("users/u0/3/m0/m0.dat");
    const std::string ahead = bucket_made_ahead();
    struct {
        const char* start;
        std::string file; // what the account's folder holds before it ("-": no bucket folder)
        bool same_file;
    } rows[] = {
        {"made ahead", ahead, true},
        {"made ahead by an earlier version", "00\r\n", true},
        {"older account", "-", false},
        {"left empty", "", true},
        {"header torn", std::string("01\r\n001\r\n") + std::string(3000, '0'), true},
        {"made ahead torn", ahead.substr(0, 9000), true},
        {"header without its record", "01\r\n001\r\n" + ahead.substr(9), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.start);
        umsg_broadcast_free();
        delete_tree(dir.file("users/u0/3").c_str());
        ASSERT_EQ(umsg_make_first_bucket(3), 1);
        EXPECT_EQ(ktest::read_file(path), ahead);
        if (r.file == "-") {
            delete_tree(dir.file("users/u0/3/m0").c_str());
        } else {
            ASSERT_EQ(lib_file_write(path.c_str(), r.file.data(), static_cast<int64_t>(r.file.size())), 1);
        }
        struct stat before{};
        stat(path.c_str(), &before);
        EXPECT_EQ(store("hello bob"), 1);
        struct stat after{};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, r.same_file);
        std::string f = ktest::read_file(path);
        ASSERT_GT(f.size(), 17009u);
        EXPECT_EQ(f.substr(0, 9), "01\r\n001\r\n");
        EXPECT_EQ(f[43], '1');
        EXPECT_EQ(f.substr(43 + 22, 10), "0000017009");
        EXPECT_EQ(f.substr(43 + 34, 34), "0000000000|0000000000|0000000000\r\n"); // the next slot is free
        // The header as a bucket made at its first message has it.
        std::string header = "01\r\n001\r\n" + ahead.substr(9, 17000);
        header.replace(43, 34, f.substr(43, 34));
        EXPECT_TRUE(f.compare(0, 17009, header) == 0);
        std::string line = f.substr(17009);
        EXPECT_NE(line.find("|hello bob|"), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        EXPECT_EQ(umsg_get_summary(3)->quota_used, static_cast<int>(f.size()));
        std::string sum = ktest::read_file(dir.file("users/u0/3/msg.sum"));
        EXPECT_NE(sum.find("\n# last_mid 1\n"), std::string::npos) << sum;
        EXPECT_EQ(listed_ids(), (std::vector<int>{1}));
    }
    // The count line grows with each append and stops at 500.
    store("two");
    EXPECT_EQ(ktest::read_file(path).substr(0, 9), "01\r\n002\r\n");
    FILE* h = fopen(path.c_str(), "r+b");
    fseek(h, 4, SEEK_SET);
    fputs("500", h);
    fclose(h);
    store("three");
    EXPECT_EQ(ktest::read_file(path).substr(0, 9), "01\r\n500\r\n");
}

// A new account's bucket made ahead holds no message for every reader: no
// message, no list entry, nothing to charge, no damage to repair and nothing
// for a rewrite.
TEST_F(MsgStoreUsers, BucketMadeAheadReadsAsNoMessages) {
    const std::string path = dir.file("users/u0/3/m0/m0.dat");
    const std::string sum = dir.file("users/u0/3/msg.sum");
    // A creation whose write or sync fails leaves no bucket that says it is on disk.
    for (file_op op : {file_op::write, file_op::fsync}) {
        SCOPED_TRACE(static_cast<int>(op));
        file_fault_add(op, "3/m0/m0.dat", 1, EIO);
        testing::internal::CaptureStdout();
        EXPECT_EQ(umsg_make_first_bucket(3), 0);
        testing::internal::GetCapturedStdout();
        file_fault_clear();
        EXPECT_FALSE(lib_exists(path.c_str()));
    }
    ASSERT_EQ(umsg_make_first_bucket(3), 1);
    ASSERT_EQ(ktest::read_file(path), bucket_made_ahead());
    EXPECT_TRUE(umsg_bucket_unwritten(path.c_str()));
    EXPECT_EQ(umsg_read(3, 1), nullptr);
    EXPECT_TRUE(listed_ids().empty());
    // With the summary made beside it, without one, with a damaged one, and
    // after a full rescan: an empty store.
    EXPECT_TRUE(lib_exists(sum.c_str()));
    for (const char* summary : {"as made", "", "1|2|x\r\n"}) {
        SCOPED_TRACE(summary);
        umsg_broadcast_free();
        if (strcmp(summary, "as made") != 0) unlink(sum.c_str());
        if (*summary && strcmp(summary, "as made") != 0) {
            ASSERT_EQ(lib_file_write(sum.c_str(), summary, static_cast<int64_t>(strlen(summary))), 1);
        }
        testing::internal::CaptureStdout();
        umsg_summary* s = umsg_get_summary(3);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s->last_mid, 0);
        EXPECT_EQ(s->num_tot, 0);
        EXPECT_EQ(s->quota_used, 0);
        EXPECT_EQ(umsg_rescan(3, s, 1, 1, 1, 1, 1, 1), 1);
        EXPECT_EQ(s->num_tot, 0);
        EXPECT_EQ(s->last_mid, 0);
        EXPECT_EQ(umsg_nextid(3), 1);
    }
    EXPECT_EQ(umsg_clear_deleted(3), 1);
    EXPECT_EQ(ktest::read_file(path), bucket_made_ahead());
    EXPECT_EQ(store("kept"), 1);
    EXPECT_EQ(listed_ids(), (std::vector<int>{1}));
    // Deleting the account takes the store with it.
    EXPECT_EQ(user_del(1, 3), 1);
    EXPECT_FALSE(lib_exists(dir.file("users/u0/3").c_str()));
}

TEST_F(MsgStore, TextsWithSeparatorsComeBackWhole) {
    std::string text;
    for (int i = 0; i < 20000; i++) text += "|:\n"[i % 3];
    umsg m{};
    m.mid = umsg_nextid(3);
    m.to_uid = 3;
    m.folder_id = 1;
    m.is_read = 1;
    m.from_display = const_cast<char*>("a|b");
    m.from_username = const_cast<char*>("al:ice\r\n\\");
    m.message = text.data();
    m.num_attachments = 10;
    for (int i = 0; i < 10; i++) {
        m.att_name[i] = const_cast<char*>("x|y:z.txt");
        m.att_type[i] = const_cast<char*>("text/plain");
        m.att_size[i] = i + 1;
    }
    ASSERT_EQ(umsg_write_to_file(&m, 3, umsg_get_summary(3), 1), 1);
    umsg* r = umsg_read(3, m.mid);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(strlen(r->message), text.size());
    EXPECT_TRUE(text == r->message);
    EXPECT_STREQ(r->from_display, "a|b");
    EXPECT_STREQ(r->from_username, "al:ice\r\n\\");
    EXPECT_EQ(r->num_attachments, 10);
    EXPECT_STREQ(r->att_name[9], "x|y:z.txt");
    EXPECT_EQ(umsg_att_size(r, 9), 10);
    EXPECT_EQ(r->folder_id, 1);
    umsg_free(r);
    std::string f = ktest::read_file(dir.file("users/u0/3/m0/m0.dat"));
    EXPECT_EQ(f[9 + 34 * m.mid + 1], ':'); // ten attachments
    // A freed slot hides the message although its line stays.
    std::string slotpath = dir.file("users/u0/3/m0/m0.dat");
    FILE* h = fopen(slotpath.c_str(), "r+b");
    fseek(h, 9 + 34 * m.mid, SEEK_SET);
    fputc('0', h);
    fclose(h);
    EXPECT_EQ(umsg_read(3, m.mid), nullptr);
}

TEST_F(MsgStore, OlderRecordVersionsDecode) {
    // Version 14 with an attachment name: one attachment sized by its file.
    std::string att = file_user_attachment_name(3, 7, 0);
    lib_mkdir(att.c_str());
    ASSERT_EQ(lib_file_write(att.c_str(), "12345", 5), 1);
    struct {
        const char* line;
        int mid, num_att, att_size;
        const char* message;
    } rows[] = {
        {"1|3|1|2|Al|7|0|100|0|hi\r\n", 7, 0, 0, "hi"},
        {"14|7|0|100|3|1|2|Al|1,|3,|0,|Bob|0|0|0|100|0|0|0|0|0|0|hi\\cthere|f.txt|text/plain|\r\n", 7, 1, 5, "hi:there"},
        {"23|8|0|0|100|3|1|2|Al|al|1|3|0|Subj|Bob|0|0|0|0|100|0|0|0|0|0|0|0|0|0|0|0|txt||0|", 8, 0, 0, "txt"},
        {"22|9|0|0|100|3|1|2|Al|al|1|3|0|S|Bob|0|0|0|0|100|0|0|0|0|0|0|0|0|0|0", 9, 0, 0, ""}, // no text
    };
    for (const auto& r : rows) {
        umsg* m = umsg_decode(r.line);
        ASSERT_NE(m, nullptr) << r.line;
        EXPECT_EQ(m->mid, r.mid) << r.line;
        EXPECT_EQ(m->num_attachments, r.num_att) << r.line;
        EXPECT_EQ(umsg_att_size(m, 0), r.att_size) << r.line;
        EXPECT_STREQ(m->message, r.message) << r.line;
        umsg_free(m);
    }
    my_remove(att.c_str());
    umsg* gone = umsg_decode(rows[1].line);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(umsg_att_size(gone, 0), 0);
    umsg_free(gone);
    // A cut attachment list, a foreign version and a failed filter decode to nothing.
    EXPECT_EQ(umsg_decode("23|8|0|0|100|3|1|2|Al|al|1|3|0|S|Bob|0|0|0|0|100|0|0|0|0|0|0|0|0|0|0|0|t||2|a|b|1|"), nullptr);
    EXPECT_EQ(umsg_decode("24|8|0"), nullptr);
    EXPECT_EQ(umsg_decode_want(rows[2].line, 9), nullptr);
    int list[] = {5, 8};
    umsg* in = umsg_decode_want_list(rows[2].line, list, 2);
    EXPECT_NE(in, nullptr);
    umsg_free(in);
}

TEST_F(MsgStore, EncodedRecordDecodesToTheSameFields) {
    umsg m{};
    m.mid = 12;
    m.folder_id = 4;
    m.folder_num = 7;
    m.status_time = 1000;
    m.to_uid = 3;
    m.from_hid = 1;
    m.from_uid = -3;
    m.priority = -1;
    m.to_filter = 2;
    m.send_time = 900;
    m.reminder_time = 950;
    m.repeat_in = 60;
    m.reminder_flag = 1;
    m.option_value = 42;
    m.bid = 5;
    m.flags = 1;
    m.msg_mode = -2;
    m.sender_not_in_recipients = 1;
    m.subject = const_cast<char*>("S|b");
    m.signature = const_cast<char*>("sig");
    m.message = const_cast<char*>("m");
    umsg* d = umsg_decode(umsg_encode(&m));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->version, 23);
    EXPECT_EQ(d->folder_id, 4);
    EXPECT_EQ(d->folder_num, 7);
    EXPECT_EQ(d->from_uid, -3);
    EXPECT_EQ(d->priority, -1);
    EXPECT_EQ(d->reminder_time, 950);
    EXPECT_EQ(d->repeat_in, 60);
    EXPECT_EQ(d->reminder_flag, 1);
    EXPECT_EQ(d->option_value, 42);
    EXPECT_EQ(d->bid, 5);
    EXPECT_EQ(umsg_get_request_moderate(d), 1);
    EXPECT_EQ(d->msg_mode, -2);
    EXPECT_EQ(d->sender_not_in_recipients, 1);
    EXPECT_STREQ(d->subject, "S|b");
    EXPECT_STREQ(d->signature, "sig");
    umsg_free(d);

    // Into a request pool after a text of odd length: the record holds
    // pointers and must sit where they may be read (the sanitizer build).
    qmalloc_pool* pool = qmalloc_new(4096);
    qstrdup(pool, "abc"); // four bytes: a 4-byte alignment would not do
    umsg* q = umsg_decode_q(umsg_encode(&m), pool);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % alignof(umsg), 0u);
    EXPECT_STREQ(q->subject, "S|b");
    EXPECT_EQ(q->option_value, 42);
    umsg_free(q);
    qfreeall(pool);
}

TEST_F(MsgStore, IdsWrapAfterTheHighest) {
    struct {
        int last, next;
    } rows[] = {{0, 1}, {2147483643, 2147483644}, {2147483644, 2}};
    for (const auto& r : rows) {
        umsg_summary* s = umsg_get_summary(3);
        s->last_mid = r.last;
        ASSERT_EQ(umsg_save_summary(3, s), 1);
        EXPECT_EQ(umsg_nextid(3), r.next) << r.last;
    }
}

} // namespace

namespace {

// The ids a listing of every folder of bob's store gives.

// A failed append puts the bucket back as it was: one made ahead stays made
// ahead, one in use keeps its count, slots and end.
TEST_F(MsgStore, FailedAppendPutsTheBucketBackAsItWas) {
    const std::string path = dir.file("users/u0/3/m0/m0.dat");
    struct {
        const char* bucket;
        int add, failing_write; // messages stored first; the write the disk fills up in
    } rows[] = {
        {"made ahead", 0, 1}, // the header
        {"in use", 1, 3},     // the record (the third write: count, slot, record)
    };
    ASSERT_EQ(umsg_make_first_bucket(3), 1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bucket);
        for (int i = 0; i < r.add; i++) store("one");
        const std::string before = ktest::read_file(path);
        const int quota = umsg_get_summary(3)->quota_used;
        const int last = umsg_get_summary(3)->last_mid;
        // The disk fills up, or the sync fails.
        for (file_op op : {file_op::write, file_op::fsync}) {
            SCOPED_TRACE(static_cast<int>(op));
            file_fault_add(op, "3/m0/m0.dat", op == file_op::write ? r.failing_write : 1, ENOSPC);
            umsg m{};
            m.mid = umsg_nextid(3);
            m.to_uid = 3;
            m.from_display = const_cast<char*>("alice");
            m.message = const_cast<char*>("lost");
            umsg_summary* s = umsg_get_summary(3);
            testing::internal::CaptureStdout();
            EXPECT_EQ(umsg_write_to_file(&m, 3, s, 1), 0);
            testing::internal::GetCapturedStdout();
            file_fault_clear();
            EXPECT_EQ(ktest::read_file(path), before);
            EXPECT_EQ(s->quota_used, quota);
            EXPECT_EQ(s->last_mid, last);
        }
        EXPECT_EQ(store("kept"), last + 1);
    }
    EXPECT_EQ(listed_ids(), (std::vector<int>{1, 2, 3}));
}

TEST_F(MsgStore, ARecordCutShortIsSkippedAndTheNextOneStandsApart) {
    store("one");
    const std::string path = dir.file("users/u0/3/m0/m0.dat");
    // What a stop in the middle of an append leaves: slot and count of id 2
    // written, its record cut short.
    std::string f = ktest::read_file(path);
    // Whole up to its text, which would decode as a shorter text.
    const std::string cut = "23|2|0|0|0|3|1|2|alice|alice|1|3|0||bob|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|hello, this is cu";
    char slot[40];
    snprintf(slot, sizeof slot, "1000000000|0000000000|%010d\r\n", static_cast<int>(f.size()));
    f.replace(UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * 2, UMSG_SLOT_SIZE, slot, UMSG_SLOT_SIZE);
    f.replace(4, 3, "002");
    ASSERT_TRUE(ktest::write_file(path, f + cut));
    EXPECT_EQ(umsg_read(3, 2), nullptr);
    EXPECT_EQ(listed_ids(), std::vector<int>{1});
    umsg_summary* s = umsg_get_summary(3);
    s->last_mid = 2; // the id stays taken
    ASSERT_EQ(umsg_save_summary(3, s), 1);
    EXPECT_EQ(store("three"), 3);
    umsg* m = umsg_read(3, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->message, "three");
    umsg_free(m);
    EXPECT_EQ(listed_ids(), (std::vector<int>{1, 3}));
}

// Appends in the wait loop: a synced bucket stays open for the next one.
class MsgStoreInLoop : public MsgStoreTest {
protected:
    void SetUp() override {
        MsgStoreTest::SetUp();
        umsg_sync_turn_end();
    }
    void TearDown() override {
        umsg_sync_shutdown();
        MsgStoreTest::TearDown();
    }
    // Descriptors of this process open on path, and on a file once there but gone.
    static int open_on(const std::string& path, bool gone) {
        int n = 0;
        DIR* d = opendir("/proc/self/fd");
        if (!d) return -1;
        while (dirent* e = readdir(d)) {
            char to[PATH_MAX + 1];
            ssize_t len = readlinkat(dirfd(d), e->d_name, to, PATH_MAX);
            if (len <= 0) continue;
            to[len] = 0;
            if (std::string(to) == path + (gone ? " (deleted)" : "")) n++;
        }
        closedir(d);
        return n;
    }
    // The turns until the append is synced and its bucket kept open.
    bool synced_and_kept(const std::string& path) {
        return ktest::wait_until(
            [&] {
                umsg_sync_turn_end();
                return open_on(path, false) == 1;
            },
            std::chrono::seconds(10));
    }
};

// Many more stores in use than a small fixed number of kept files: each
// bucket stays open after its sync, and the next message of every store is
// appended without opening its bucket again.
TEST_F(MsgStoreInLoop, EveryStoreInUseKeepsItsBucketOpen) {
    constexpr int STORES = 150;
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    auto bucket = [&](int uid) {
        char bf[5000];
        const std::string path = file_msg_dat(uid, 1, bf);
        return std::string(real) + path.substr(dir.path().size());
    };
    for (int uid = 10; uid < 10 + STORES; uid++) store_message(uid, "first");
    auto all_kept = [&] {
        if (!ktest::wait_until(
                [&] {
                    umsg_sync_turn_end();
                    return !umsg_sync_waiting();
                },
                std::chrono::seconds(10)))
            return false;
        for (int uid = 10; uid < 10 + STORES; uid++)
            if (open_on(bucket(uid), false) != 1) return false;
        return true;
    };
    ASSERT_TRUE(all_kept());
    // Every open of a bucket from now on is seen.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (int uid = 10; uid < 10 + STORES; uid++) {
        const std::string b = bucket(uid);
        ASSERT_GE(inotify_add_watch(watch, b.substr(0, b.rfind('/')).c_str(), IN_OPEN), 0) << b;
    }
    for (int uid = 10; uid < 10 + STORES; uid++) store_message(uid, "second");
    EXPECT_TRUE(all_kept());
    int opened = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            if (e->len && std::string(e->name) == "m0.dat") opened++;
            at += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(opened, 0);
    for (int uid = 10; uid < 10 + STORES; uid++) {
        umsg* m = umsg_read(uid, 2);
        ASSERT_NE(m, nullptr) << uid;
        EXPECT_STREQ(m->message, "second");
        umsg_free(m);
    }
    umsg_sync_shutdown();
    for (int uid = 10; uid < 10 + STORES; uid += 37) EXPECT_EQ(open_on(bucket(uid), false), 0) << uid;
}

// The summary written in the loop stays open for its next write; removed
// behind the server it is written again at its path, and it is let go at
// shutdown.
TEST_F(MsgStoreInLoop, KeptSummaryFileIsWrittenAgainWhenRemovedBehindIt) {
    char bf[5000];
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    const std::string sum =
        std::string(real) + std::string(file_user_dir_file(3, "msg.sum", bf)).substr(dir.path().size());
    store("one");
    umsg_summary_write_user(3);
    EXPECT_EQ(open_on(sum, false), 1);
    ASSERT_EQ(std::remove(sum.c_str()), 0);
    store("two");
    umsg_summary* s = umsg_get_summary(3);
    s->changed = 1;
    ASSERT_EQ(umsg_save_summary(3, s), 1);
    umsg_summary_write_user(3);
    ASSERT_TRUE(ktest::file_exists(sum));
    EXPECT_EQ(open_on(sum, true), 0);
    EXPECT_EQ(open_on(sum, false), 1);
    umsg_sync_shutdown();
    EXPECT_EQ(open_on(sum, false), 0);
    // Two messages in all, the count first on its line.
    EXPECT_EQ(ktest::read_file(sum).rfind("1|00000000002|", 0), 0U) << ktest::read_file(sum);
}

// A bucket replaced behind its kept descriptor (a rewrite through a new
// file) takes the next append in the file now at the path; the old file is let go.
TEST_F(MsgStoreInLoop, KeptBucketFileReplacedBehindItTakesTheNextAppend) {
    char bf[5000];
    std::string path = file_msg_dat(3, 1, bf);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    path = std::string(real) + path.substr(dir.path().size());
    const int one = store("one");
    ASSERT_TRUE(synced_and_kept(path));
    const int two = store("two"); // the kept one, still the file there
    ASSERT_TRUE(synced_and_kept(path));
    ASSERT_TRUE(ktest::write_file(path + ".new", ktest::read_file(path)));
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    const int three = store("three");
    ASSERT_TRUE(synced_and_kept(path));
    EXPECT_EQ(open_on(path, true), 0);
    for (int mid : {one, two, three}) {
        umsg* m = umsg_read(3, mid);
        ASSERT_NE(m, nullptr) << mid;
        EXPECT_STREQ(m->message, mid == one ? "one" : mid == two ? "two" : "three");
        umsg_free(m);
    }
    umsg_sync_shutdown();
    EXPECT_EQ(open_on(path, false), 0);
}

// The next append to a kept bucket starts from what the last one left,
// unless the bucket changed since: a record cut short behind it, a message
// marked read or deleted through the store, a read. Every message reads
// back whole, and the count line counts them all.
TEST_F(MsgStoreInLoop, AppendToKeptBucketSeesEveryChangeSinceTheLast) {
    char bf[5000];
    std::string path = file_msg_dat(3, 1, bf);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    path = std::string(real) + path.substr(dir.path().size());
    struct step {
        const char* between;
        std::function<void(int mid)> change;
    };
    const std::vector<step> steps = {
        {"nothing", [](int) {}},
        {"a record cut short behind it",
         [&](int) {
             FILE* f = std::fopen(path.c_str(), "ab");
             ASSERT_NE(f, nullptr);
             std::fputs("23|9999|0|0|cut sh", f);
             std::fclose(f);
         }},
        {"marked read", [](int mid) { EXPECT_GT(umsg_set_read(3, mid, 1), 0); }},
        {"deleted", [](int mid) { EXPECT_EQ(umsg_delete2(3, mid, 0), 1); }},
        {"read", [](int mid) { umsg_free(umsg_read(3, mid)); }},
        {"nothing again", [](int) {}},
    };
    std::vector<std::pair<int, std::string>> kept_ones;
    int last = store("first");
    kept_ones.push_back({last, "first"});
    ASSERT_TRUE(synced_and_kept(path));
    int deleted = 0;
    for (const step& st : steps) {
        SCOPED_TRACE(st.between);
        st.change(last);
        if (!strcmp(st.between, "deleted")) {
            deleted = last;
            kept_ones.pop_back();
        }
        const std::string text = std::string("after ") + st.between;
        last = store(text.c_str());
        kept_ones.push_back({last, text});
        ASSERT_TRUE(synced_and_kept(path));
    }
    for (const auto& [mid, text] : kept_ones) {
        umsg* m = umsg_read(3, mid);
        ASSERT_NE(m, nullptr) << text;
        EXPECT_STREQ(m->message, text.c_str());
        umsg_free(m);
    }
    EXPECT_EQ(umsg_read(3, deleted), nullptr);
    umsg_sync_shutdown();
    // The count line counts the messages there: the deletion took one off.
    const std::string head = ktest::read_file(path).substr(0, UMSG_HEAD_SIZE);
    EXPECT_EQ(head.substr(0, 4), "01\r\n");
    EXPECT_EQ(atoi(head.c_str() + 4), static_cast<int>(kept_ones.size()));
}

// The appends of one turn to more stores than a fixed bound of open files
// are synced together at its end while the descriptors allow, not on the
// loop in the middle of the turn: a sync set to fail has not failed before
// the turn's end, and then takes back its own message alone.
TEST_F(MsgStoreInLoop, OneTurnsAppendsToManyStoresAreSyncedAtItsEnd) {
    constexpr int STORES = 300;
    struct rlimit lim{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_cur < 4 * (STORES + 200)) GTEST_SKIP() << "too few descriptors for the bound to grow";
    char bf[5000];
    file_fault_add(file_op::fsync, std::string(file_msg_dat(10, 1, bf)).substr(dir.path().size() + 1).c_str(), 1, EIO);
    std::vector<int> mids;
    for (int uid = 10; uid < 10 + STORES; uid++) {
        umsg m = message_to(uid, "in one turn");
        umsg_summary* sum = umsg_get_summary(uid);
        ASSERT_EQ(umsg_write_to_file(&m, uid, sum, 1), 1) << uid;
        mids.push_back(m.mid);
    }
    umsg* before = umsg_read(10, mids[0]);
    EXPECT_NE(before, nullptr) << "synced, and taken back, before the turn's end";
    umsg_free(before);
    ASSERT_TRUE(ktest::wait_until(
        [] {
            umsg_sync_turn_end();
            return !umsg_sync_waiting();
        },
        std::chrono::seconds(20)));
    file_fault_clear();
    EXPECT_EQ(umsg_read(10, mids[0]), nullptr);
    for (int uid = 11; uid < 10 + STORES; uid++) {
        umsg* m = umsg_read(uid, mids[static_cast<size_t>(uid - 10)]);
        ASSERT_NE(m, nullptr) << uid;
        umsg_free(m);
    }
}

// A turn's appends find their store's file among the turn's others after
// one left them (its bucket replaced behind it, synced at once): each later
// append goes to its own bucket's file, which is synced once for all its
// messages, and every message reads back as it was sent.
TEST_F(MsgStoreInLoop, AppendsOfOneTurnFindTheirFileAfterAnotherLeftTheTurn) {
    char bf[5000];
    // A second sync of a bucket in this turn fails: each is synced once.
    for (int uid : {11, 12})
        file_fault_add(file_op::fsync, std::string(file_msg_dat(uid, 1, bf)).substr(dir.path().size() + 1).c_str(), 2,
                       EIO);
    std::map<int, std::vector<std::pair<int, std::string>>> sent;
    for (int uid : {10, 11, 12}) sent[uid].push_back({store_message(uid, ("a" + std::to_string(uid)).c_str()), "a" + std::to_string(uid)});
    const std::string path = file_msg_dat(10, 1, bf);
    ASSERT_TRUE(ktest::write_file(path + ".new", ktest::read_file(path)));
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    for (int uid : {10, 12}) sent[uid].push_back({store_message(uid, ("b" + std::to_string(uid)).c_str()), "b" + std::to_string(uid)});
    ASSERT_TRUE(ktest::wait_until(
        [] {
            umsg_sync_turn_end();
            return !umsg_sync_waiting();
        },
        std::chrono::seconds(20)));
    file_fault_clear();
    for (const auto& [uid, msgs] : sent)
        for (const auto& [mid, text] : msgs) {
            umsg* m = umsg_read(uid, mid);
            ASSERT_NE(m, nullptr) << uid << " " << text;
            EXPECT_EQ(std::string(m->message), text) << uid;
            umsg_free(m);
        }
    const std::string bucket12 = ktest::read_file(file_msg_dat(12, 1, bf));
    EXPECT_EQ(bucket12.find("b10"), std::string::npos) << "another store's message in this bucket";
}

} // namespace
