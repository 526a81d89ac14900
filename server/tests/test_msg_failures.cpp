// Message stores after failed writes, syncs, renames and closes on a real
// kestrumsvr: what a send answered as sent can be fetched, before and after
// a restart, and what it answered as failed is not there.
#include "testsupport.h"
#include "user_fixture.h"

#include "umsg.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class MsgFailures : public ::testing::Test {
protected:
    ktest::ServerRun s;
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    void restart() {
        s.stop();
        s.env.clear();
        ASSERT_TRUE(s.start());
    }
    std::string ask(const std::string& user, const std::string& form) {
        return ktest::run_program({"/usr/bin/curl", "-s", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                                   "v1=2.5a&auth_user=" + user + "&auth_pass=" + user + "pw&" + form,
                                   s.url("/kestrum")})
            .out;
    }
    std::string send(const std::string& to, const std::string& text) {
        return ask("alice", "cmd=u_send_message&extra_display=" + to + "&message=" + text);
    }
    // A send from one user to another, left running so that a test can see
    // when (and whether) it is answered.
    bool start_send(ktest::Process& p, const std::string& from, const std::string& to, const std::string& text) {
        return p.start({"/usr/bin/curl", "-s", "--max-time", "40", "-H", "Pragma: no-cache", "-d",
                        "v1=2.5a&auth_user=" + from + "&auth_pass=" + from +
                            "pw&cmd=u_send_message&extra_display=" + to + "&message=" + text,
                        s.url("/kestrum")});
    }
};

// The texts of the messages the user can fetch, in id order.
std::vector<std::string> texts_in(const std::string& reply) {
    std::vector<std::string> out;
    std::istringstream in(reply);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("data ", 0) == 0) out.push_back(l.substr(5));
    return out;
}

// Each receiver's files fail in one way on his second message; the sends
// that answered "Sent" are the ones that can be fetched, also after a
// restart, and later sends take new ids.
TEST_F(MsgFailures, WhatAnsweredSentIsFetchableBeforeAndAfterARestart) {
    struct Row {
        const char* user;
        const char* rules;
        const char* sent; // the answers of the three sends: y "Sent", n a failure
    } rows[] = {
        // The summary is derived: a write of it that fails costs no message.
        // Each account's creation wrote, synced and closed its bucket made ahead once.
        {"bob", "write:3/msg.sum:1:ENOSPC", "yyy"},
        {"carol", "write:4/m0/m0.dat:7:ENOSPC", "yny"}, // the disk fills up in the record
        {"dave", "fsync:5/m0/m0.dat:3:EIO", "yny"},     // the turn's sync of the bucket fails
        // The close fails after the sync; then the sync itself.
        {"admin", "close:1/m0/m0.dat:3:EIO,fsync:1/m0/m0.dat:4:EIO", "yyn"},
    };
    std::string rules;
    for (const Row& r : rows) rules += std::string(rules.empty() ? "" : ",") + r.rules;
    s.env["KESTRUM_FAIL"] = rules;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob", "carol", "dave"}, "pw"));
    std::map<std::string, std::vector<std::string>> sent;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rules);
        for (int i = 1; i <= 3; i++) {
            const std::string text = std::string(r.user) + "-" + std::to_string(i);
            const std::string out = send(r.user, text);
            const bool ok = has(out, "Sent to offline user");
            EXPECT_EQ(ok, r.sent[i - 1] == 'y') << out;
            if (!ok) {
                EXPECT_TRUE(has(out, "result failure")) << out;
            }
            if (ok) sent[r.user].push_back(text);
        }
    }
    auto fetched = [&](const std::string& user) {
        return texts_in(ask(user, "cmd=cmd_all_messages&mid_from=1"));
    };
    for (const Row& r : rows) EXPECT_EQ(fetched(r.user), sent[r.user]) << r.rules;
    // The sender keeps copies of what was sent only.
    std::vector<std::string> copies;
    for (const Row& r : rows) copies.insert(copies.end(), sent[r.user].begin(), sent[r.user].end());
    EXPECT_EQ(fetched("alice"), copies);
    restart();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rules);
        EXPECT_EQ(fetched(r.user), sent[r.user]);
        const std::string text = std::string(r.user) + "-after";
        ASSERT_TRUE(has(send(r.user, text), "Sent to offline user"));
        sent[r.user].push_back(text);
        EXPECT_EQ(fetched(r.user), sent[r.user]);
    }
    // Every slot line of a bucket ends in CR LF.
    const std::string bucket = ktest::read_file(s.dir.file("users/u0/4/m0/m0.dat"));
    ASSERT_GE(bucket.size(), static_cast<size_t>(UMSG_RECORDS_AT));
    for (int i = 0; i < UMSG_PER_BUCKET; i++)
        ASSERT_EQ(bucket.substr(UMSG_HEAD_SIZE + UMSG_SLOT_SIZE * i + 32, 2), "\r\n") << i;
    const std::string log = ktest::read_file(s.dir.file("log/warning.log"));
    EXPECT_TRUE(has(log, "Injected write failure (No space left on device) on {")) << log;
}

// A send to a bucket whose last batch the sync threads still hold (another
// send's sync in flight) writes through the held file: both are answered
// sent and fetched, and no error line says the file was opened twice.
TEST_F(MsgFailures, ASendWhileTheBucketsSyncIsInFlightSharesTheHeldFile) {
    const std::string gate = s.dir.file("gate");
    ktest::libc_hold_syncs(s.env, "/3/m0/m0.dat", gate);
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    ASSERT_TRUE(has(send("bob", "before"), "Sent to offline user"));
    ASSERT_TRUE(ktest::write_file(gate + ".arm", ""));
    auto sending = [&](ktest::Process& p, const std::string& text) {
        return p.start({"/usr/bin/curl", "-s", "--max-time", "30", "-H", "Pragma: no-cache", "-d",
                        "v1=2.5a&auth_user=alice&auth_pass=alicepw&cmd=u_send_message&extra_display=bob&message=" +
                            text,
                        s.url("/kestrum")});
    };
    ktest::Process first, second;
    ASSERT_TRUE(sending(first, "first"));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(gate + ".held"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(sending(second, "second"));
    const std::string bucket = s.dir.file("users/u0/3/m0/m0.dat");
    EXPECT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(bucket), "second"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(ktest::write_file(gate, ""));
    ASSERT_TRUE(first.wait(std::chrono::seconds(30)));
    ASSERT_TRUE(second.wait(std::chrono::seconds(30)));
    EXPECT_TRUE(has(first.out(), "Sent to offline user")) << first.out();
    EXPECT_TRUE(has(second.out(), "Sent to offline user")) << second.out();
    EXPECT_EQ(texts_in(ask("bob", "cmd=cmd_all_messages&mid_from=1")),
              (std::vector<std::string>{"before", "first", "second"}));
    const std::string log = ktest::read_file(s.dir.file("log/error.log"));
    EXPECT_FALSE(has(log, "already opened")) << log;
    restart();
    EXPECT_EQ(texts_in(ask("bob", "cmd=cmd_all_messages&mid_from=1")),
              (std::vector<std::string>{"before", "first", "second"}));
}

// Fetches while the store holds a bucket open (after a failed sync, and
// for the next append) read through that file: none opens it a second time.
TEST_F(MsgFailures, FetchesShareTheBucketTheStoreHoldsOpen) {
    s.env["KESTRUM_FAIL"] = "fsync:3/m0/m0.dat:2:EIO";
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    EXPECT_TRUE(has(send("bob", "lost"), "result failure"));
    ASSERT_TRUE(has(send("bob", "kept"), "Sent to offline user"));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(texts_in(ask("bob", "cmd=cmd_all_messages&mid_from=1")), std::vector<std::string>{"kept"});
    const std::string log = ktest::read_file(s.dir.file("log/error.log"));
    EXPECT_FALSE(has(log, "already opened") || has(log, "currently opened")) << log;
    restart();
    EXPECT_EQ(texts_in(ask("bob", "cmd=cmd_all_messages&mid_from=1")), std::vector<std::string>{"kept"});
}

// A send whose files share none with a batch whose sync is still in flight
// is synced beside it, and answered only after it: its failed sync takes
// back its own message alone, the held one is answered sent once its sync
// ends, and a restart shows just that.
TEST_F(MsgFailures, ABatchSyncedBesideOneInFlightIsAnsweredAfterItAndFailsAlone) {
    const std::string gate = s.dir.file("gate");
    ktest::libc_hold_syncs(s.env, "/3/m0/m0.dat", gate); // bob's bucket
    ktest::libc_faults(s.env, "fsync:/5/m0/m0.dat:EIO"); // dave's
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob", "carol", "dave"}, "pw"));
    ASSERT_TRUE(has(send("bob", "before"), "Sent to offline user"));
    ASSERT_TRUE(ktest::write_file(gate + ".arm", ""));
    ktest::Process first, second;
    ASSERT_TRUE(start_send(first, "alice", "bob", "first"));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(gate + ".held"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(start_send(second, "carol", "dave", "lost"));
    const std::string bucket = s.dir.file("users/u0/5/m0/m0.dat");
    ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(bucket), "lost"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running()) << "answered before the batch in flight ahead of it: " << second.out();
    ASSERT_TRUE(ktest::write_file(gate, ""));
    ASSERT_TRUE(first.wait(std::chrono::seconds(30)));
    ASSERT_TRUE(second.wait(std::chrono::seconds(30)));
    EXPECT_TRUE(has(first.out(), "Sent to offline user")) << first.out();
    EXPECT_TRUE(has(second.out(), "result failure")) << second.out();
    EXPECT_FALSE(has(second.out(), "Sent to")) << second.out();
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round ? "after a restart" : "before a restart");
        EXPECT_EQ(texts_in(ask("bob", "cmd=cmd_all_messages&mid_from=1")),
                  (std::vector<std::string>{"before", "first"}));
        EXPECT_EQ(texts_in(ask("dave", "cmd=cmd_all_messages&mid_from=1")), std::vector<std::string>{});
        if (!round) restart();
    }
}

// Batches behind one whose sync is held go to the sync threads meanwhile,
// each from a turn of its own, and are answered only once it has landed:
// one slow sync holds the answers behind it, not their syncs. All are there
// after a restart.
TEST_F(MsgFailures, BatchesBehindAHeldSyncAreSyncedMeanwhileAndAnsweredAfterIt) {
    const std::string gate = s.dir.file("gate"), log = s.dir.file("syncs");
    ktest::libc_hold_syncs(s.env, "/3/m0/m0.dat", gate); // bob's bucket
    ktest::libc_log_syncs(s.env, log);
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob", "carol", "dave", "erin", "frank", "gina", "hank"}, "pw"));
    ASSERT_TRUE(has(send("bob", "before"), "Sent to offline user"));
    ASSERT_TRUE(ktest::write_file(gate + ".arm", ""));
    ktest::Process first;
    ASSERT_TRUE(start_send(first, "alice", "bob", "first"));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(gate + ".held"); }, std::chrono::seconds(20)));
    struct Later {
        const char* from;
        const char* to;
        const char* bucket; // the receiver's
    } later[] = {{"carol", "dave", "/u0/5/m0/m0.dat"}, {"erin", "frank", "/u0/7/m0/m0.dat"},
                 {"gina", "hank", "/u0/9/m0/m0.dat"}};
    ktest::Process sends[3];
    for (int i = 0; i < 3; i++) {
        // The accounts' first buckets were synced as they were made: only the lines from now on count.
        const size_t from = ktest::read_file(log).size();
        ASSERT_TRUE(start_send(sends[i], later[i].from, later[i].to, std::string("later") + later[i].to));
        EXPECT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(log).substr(from), later[i].bucket); },
                                      std::chrono::seconds(20)))
            << later[i].to << "'s message was not synced while the batch ahead of it was held";
    }
    EXPECT_TRUE(first.running());
    for (ktest::Process& p : sends) EXPECT_TRUE(p.running()) << "answered before the batch ahead of it: " << p.out();
    ASSERT_TRUE(ktest::write_file(gate, ""));
    ASSERT_TRUE(first.wait(std::chrono::seconds(40)));
    EXPECT_TRUE(has(first.out(), "Sent to offline user")) << first.out();
    for (ktest::Process& p : sends) {
        ASSERT_TRUE(p.wait(std::chrono::seconds(40)));
        EXPECT_TRUE(has(p.out(), "Sent to offline user")) << p.out();
    }
    restart();
    EXPECT_EQ(texts_in(ask("bob", "cmd=cmd_all_messages&mid_from=1")), (std::vector<std::string>{"before", "first"}));
    for (const Later& l : later)
        EXPECT_EQ(texts_in(ask(l.to, "cmd=cmd_all_messages&mid_from=1")),
                  std::vector<std::string>{std::string("later") + l.to});
}

} // namespace
