// Messages between servers: the body of send_message in both encodings, and
// two real servers, A (host 1) and B (host 2, "peer" to A), where a user of
// A writes to one of B and B checks who the sender claims to be.
#include "host_fixture.h"
#include "msg_fixture.h"
#include "testsupport.h"
#include "umsg.h"
#include "umsg_remote.h"

#include "common.h"

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using hosttest::count;
using hosttest::has;

umessage_parameters block() { return block_from_alice(2, 5, "carol-peer", "hi & bye", "alice-a"); }

std::string data(const umessage_parameters& p, std::string* boundary = nullptr) {
    char bf[200];
    dbuf* b = remote_send_message_data(&p, bf);
    std::string out(dbuf_bf(b), static_cast<size_t>(b->used));
    dbuf_free(b);
    if (boundary) *boundary = bf;
    return out;
}

TEST(RemoteData, WithoutAttachmentsOneUrlEncodedLine) {
    std::string boundary = "x";
    EXPECT_EQ(data(block(), &boundary),
              "fromhid=1&fromuid=2&touid=5&is_ugroup=0&to_filter=0&real_to_hid=0&real_to_uid=0&real_to_group=0"
              "&from_display=alice&to_display=carol%2Dpeer&is_read=0&email_count=0&priority=0&set_request_moderate=0"
              "&transcript_type=0&from_username=alice%2Da&message=hi+%26+bye&signature=&subject=&is_encrypted=0"
              "&msg_mode=0&sender_not_in_recipients=0");
    EXPECT_EQ(boundary, "");
}

TEST(RemoteData, TwoAttachmentsGoAsMultipartAndEmptyTextsAreLeftOut) {
    umessage_parameters p = block();
    p.num_attachments = 2;
    p.attach_names[0] = "a.txt";
    p.attach_names[1] = "b.bin";
    p.attach_types[0] = p.attach_types[1] = "application/octet-stream";
    p.attach_data[0] = "first";
    p.attach_data[1] = "second";
    p.attach_sizes[0] = 5;
    p.attach_sizes[1] = 6;
    p.priority = 2;
    std::string boundary;
    const std::string body = data(p, &boundary);
    ASSERT_FALSE(boundary.empty());
    EXPECT_FALSE(has("first second hi & bye alice carol-peer alice-a", boundary));
    EXPECT_TRUE(has(body, "name=\"attach\"; filename=\"a.txt\"")) << body;
    EXPECT_TRUE(has(body, "name=\"attach2\"; filename=\"b.bin\"")) << body;
    EXPECT_TRUE(has(body, "first\r\n") && has(body, "second\r\n")) << body;
    EXPECT_TRUE(has(body, "name=\"priority\"")) << body;
    for (const char* absent : {"\"subject\"", "\"signature\"", "\"is_read\"", "\"transcript_type\""})
        EXPECT_FALSE(has(body, absent)) << absent;
    // The fixed fields in their order, then email_count and the text before the files.
    const char* order[] = {"\"fromhid\"", "\"touid\"", "\"real_to_group\"", "\"from_username\"", "\"email_count\"",
                           "\"message\"", "\"attach\""};
    size_t at = 0;
    for (const char* name : order) {
        size_t next = body.find(name, at);
        ASSERT_NE(next, std::string::npos) << name;
        at = next;
    }
    EXPECT_EQ(count(body, "--" + boundary + "\r\n"), 5 + 3 + 3 + 1 + 1 + 1 + 2);
}

TEST(RemoteData, NumbersAndCommas) {
    const struct {
        const char* text;
        int want;
    } cases[] = {{"", 1}, {"1,2,-3", 1}, {"2a", 0}, {"1, 2", 0}, {"1&x=2", 0}};
    for (const auto& c : cases) EXPECT_EQ(is_num_and_commas(c.text), c.want) << c.text;
}

// ---- Two real servers ----

std::string post_form(ktest::ServerRun& s, const std::string& form) {
    return ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                               form, s.url("/kestrum")})
        .out;
}

class RemoteServers : public hosttest::ServerPair {
protected:
    void SetUp() override { start_pair("log_info on 1MB 2 flush\n"); }
    // A desktop-client request of user name (password = name).
    static std::string as(ktest::ServerRun& s, const std::string& name, const std::string& form) {
        return post_form(s, "v1=2.5a&auth_user=" + name + "&auth_pass=" + name + "&" + form);
    }
};

TEST_F(RemoteServers, AliceOnAReachesCarolOnB) {
    std::string out = as(a, "alice", "cmd=u_send_message&hid=2&uid=2&to_display=carol-peer&message=hello+carol");
    EXPECT_TRUE(has(out, "result success")) << out;
    EXPECT_TRUE(has(out, "Sent to offline user")) << out;
    out = as(b, "carol", "cmd=cmd_all_messages&mid_from=1");
    // Sender host 1, user 2 (alice).
    EXPECT_TRUE(has(out, "\nmessage2 1:0:0:1:2:")) << out;
    EXPECT_TRUE(has(out, "\ndata hello carol\n")) << out;
}

TEST_F(RemoteServers, AnUnknownUserOfBIsAFailureOfTheSend) {
    std::string out = as(a, "alice", "cmd=u_send_message&hid=2&uid=77&to_display=nobody-peer&message=x");
    EXPECT_FALSE(has(out, "result success")) << out;
    EXPECT_TRUE(has(out, "could not be sent")) << out;
}

TEST_F(RemoteServers, BChecksTheSenderItIsGiven) {
    const std::string head = "cmd=host_cmd&host_id=1&host_cmd=send_message&touid=2&to_display=carol&message=x";
    const struct {
        const char* fields;
        const char* answer;
    } cases[] = {
        // A peer speaks only for its own host: not for a third one, and not
        // for B's own users, system or administrator.
        {"&fromhid=3&fromuid=2", "0 Invalid sender host\r\n"},
        {"&fromhid=3&fromuid=0", "0 Invalid sender host\r\n"},
        {"&fromhid=2&fromuid=-3&from_display=Administrator", "0 Invalid sender host\r\n"},
        {"&fromhid=2&fromuid=0&from_display=System", "0 Invalid sender host\r\n"},
        {"&fromhid=2&fromuid=1", "0 Invalid sender host\r\n"},
        {"&fromhid=-1&fromuid=0", "0 Invalid sender host\r\n"},
        {"&fromuid=2", "3 Sent to offline user"}, // no fromhid: the peer's own user
        {"&fromhid=1&fromuid=2", "3 Sent to offline user"},
        {"&fromhid=1&fromuid=0", "3 Sent to offline user"},  // the peer's system texts
        {"&fromhid=1&fromuid=-3", "3 Sent to offline user"}, // a sender the peer knows by address
        {"&fromhid=1&fromuid=2&real_to_uid=2a", "0 Invalid real recipient list\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(post_form(b, head + c.fields), c.answer) << c.fields;
    std::string out = as(b, "carol", "cmd=cmd_all_messages&mid_from=1");
    EXPECT_EQ(count(out, "\nmessage2 "), 4) << out;
    // Message id, then the sender's host and user: every one of host 1.
    const std::regex from_a("\nmessage2 \\d+:0:0:1:(-?\\d+):");
    std::string senders;
    for (std::sregex_iterator m(out.begin(), out.end(), from_a), end; m != end; ++m) senders += (*m)[1].str() + " ";
    EXPECT_EQ(senders, "2 2 0 -3 ") << out;
}

// B stopped while A waits for its answer: A reports the message unsent, and
// B, once awake, drops the request its sender gave up on, so nothing
// arrives that was answered as not sent, also after a restart of B.
TEST_F(RemoteServers, ARequestTakenAfterItsSenderGaveUpIsDropped) {
    const std::string send = "cmd=u_send_message&hid=2&uid=2&to_display=carol-peer&message=";
    ASSERT_EQ(kill(b.proc.pid(), SIGSTOP), 0);
    std::string out = as(a, "alice", send + "late+hello");
    ASSERT_EQ(kill(b.proc.pid(), SIGCONT), 0);
    EXPECT_FALSE(has(out, "result success")) << out;
    EXPECT_TRUE(has(out, "No reply received from remote server")) << out;
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            return has(ktest::read_file(b.dir.file("log/warning.log")),
                       "Dropped host command send_message from host 1");
        },
        std::chrono::seconds(10)))
        << ktest::read_file(b.dir.file("log/warning.log"));
    EXPECT_FALSE(has(as(b, "carol", "cmd=cmd_all_messages&mid_from=1"), "late hello"));
    b.stop();
    ASSERT_TRUE(hosttest::start_host(b, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n", "log_info on 1MB 2 flush\n"))
        << b.proc.out();
    a.stop();
    ASSERT_TRUE(hosttest::start_host(a, 1, "2 peer 127.0.0.1 " + std::to_string(b.port) + " /kestrum\n",
                                     "log_info on 1MB 2 flush\n"))
        << a.proc.out();
    EXPECT_FALSE(has(as(b, "carol", "cmd=cmd_all_messages&mid_from=1"), "late hello"));
    // Awake, B takes the next one.
    out = as(a, "alice", send + "prompt+hello");
    EXPECT_TRUE(has(out, "Sent to offline user")) << out;
    out = as(b, "carol", "cmd=cmd_all_messages&mid_from=1");
    EXPECT_TRUE(has(out, "\ndata prompt hello\n")) << out;
    EXPECT_FALSE(has(out, "late hello")) << out;
}


// The texts of the messages a user of s fetches.
std::set<std::string> stored_texts(ktest::ServerRun& s, const std::string& user) {
    std::set<std::string> out;
    std::istringstream in(ktest::post_form(s.port, "v1=2.5a&auth_user=" + user + "&auth_pass=" + user +
                                               "&cmd=cmd_all_messages&mid_from=1"));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("data ", 0) == 0) out.insert(l.substr(5));
    }
    return out;
}

// Both servers killed at once at a random moment under sends from four
// clients: every message answered "Sent to" is in carol's store on B (B
// synced it before its answer) and among alice's sent copies on A (A synced
// the copy before its own answer), after a restart of both.
TEST_F(RemoteServers, EveryMessageAnsweredSentIsInBothStoresAfterAKillOfBoth) {
    std::mt19937 rng(138);
    std::set<std::string> answered;
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int port = a.port;
        int replies = 0;
        const std::set<std::string> got = ktest::sends_until_killed(
            4, rng,
            [&](int t, int i) { return "r" + std::to_string(round) + "-" + std::to_string(t) + "-" + std::to_string(i); },
            [&](int, const std::string& text) {
                return ktest::post_form(port, "v1=2.5a&auth_user=alice&auth_pass=alice&cmd=u_send_message&hid=2&uid=2"
                                              "&to_display=carol-peer&message=" + text);
            },
            [](const std::string& reply) { return has(reply, "result success") && has(reply, "Sent to"); },
            [&] {
                a.proc.kill_now();
                b.proc.kill_now();
            },
            &replies);
        answered.insert(got.begin(), got.end());
        ASSERT_GT(replies, 0);
        // A pid file left by the kill would pass for the new start.
        std::remove(a.dir.file("work/kestrum.pid").c_str());
        std::remove(b.dir.file("work/kestrum.pid").c_str());
        ASSERT_TRUE(hosttest::start_host(b, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n", "log_info on 1MB 2 flush\n"))
            << b.proc.out();
        ASSERT_TRUE(hosttest::start_host(a, 1, "2 peer 127.0.0.1 " + std::to_string(b.port) + " /kestrum\n",
                                         "log_info on 1MB 2 flush\n"))
            << a.proc.out();
        const std::set<std::string> received = stored_texts(b, "carol"), copies = stored_texts(a, "alice");
        for (const std::string& text : answered) {
            EXPECT_TRUE(received.count(text)) << text << " was answered Sent but is not in carol's store";
            EXPECT_TRUE(copies.count(text)) << text << " was answered Sent but has no sent copy";
        }
    }
    EXPECT_GT(answered.size(), 5u);
}

// B answers only once the sync of its own append has landed: a sync that
// fails there is the failure of the send, with no sent copy on A, and the
// sends around it are stored on both.
class RemoteSyncFault : public RemoteServers {
protected:
    void SetUp() override {
        // carol's bucket on B: its first sync is the account's creation, the third the second message.
        b.env["KESTRUM_FAIL"] = "fsync:2/m0/m0.dat:3:EIO";
        start_pair("log_info on 1MB 2 flush\n");
    }
};

TEST_F(RemoteSyncFault, AFailedSyncOnTheReceiverIsTheSendsFailureAndLeavesNoSentCopy) {
    const std::string send = "cmd=u_send_message&hid=2&uid=2&to_display=carol-peer&message=";
    std::string out = as(a, "alice", send + "one");
    EXPECT_TRUE(has(out, "Sent to offline user")) << out;
    out = as(a, "alice", send + "two");
    EXPECT_FALSE(has(out, "result success")) << out;
    EXPECT_FALSE(has(out, "Sent to")) << out;
    out = as(a, "alice", send + "three");
    EXPECT_TRUE(has(out, "Sent to offline user")) << out;
    EXPECT_EQ(stored_texts(b, "carol"), (std::set<std::string>{"one", "three"}));
    EXPECT_EQ(stored_texts(a, "alice"), (std::set<std::string>{"one", "three"}));
}

// ---- Sent in the background, from this process as host 1 to a real B ----

class RemoteBackground : public hosttest::HostNet {
protected:
    ktest::ServerRun b;
    void SetUp() override {
        hosttest::HostNet::SetUp();
        ASSERT_TRUE(hosttest::start_host(b, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n")) << b.proc.out();
        ASSERT_TRUE(make_users(b, {"dora", "carol"}));
        host_at(2, b.port);
    }
    void TearDown() override {
        b.stop();
        EXPECT_FALSE(has(b.proc.out(), "Sanitizer")) << b.proc.out();
        hosttest::HostNet::TearDown();
    }
    // Commands waiting for B; an emptied queue is freed.
    static int queued() {
        const host_tell_queue* q = host_must_tell_get_index(2, 0);
        return q ? q->count : 0;
    }
    std::string carol_bucket() { return ktest::read_file(b.dir.file("users/u0/2/m0/m0.dat")); }
};

TEST_F(RemoteBackground, MessagesReachCarolThroughTheQueueAndAsMultipart) {
    umessage_parameters p = block();
    p.touid = 2;
    p.to_display = "carol";
    ASSERT_EQ(remote_send_messagef_background(&p), 1);
    // Without attachments it waits in the host-command queue until B answers.
    EXPECT_EQ(queued(), 1);
    ASSERT_TRUE(pump_until([] { return queued() == 0; }, 1000));
    p.message = "second";
    p.num_attachments = 1;
    p.attach_names[0] = "a.txt";
    p.attach_types[0] = "text/plain";
    p.attach_data[0] = "file body";
    p.attach_sizes[0] = 9;
    ASSERT_EQ(remote_send_messagef_background(&p), 1);
    EXPECT_EQ(queued(), 0) << "a multipart body is sent once, outside the queue";
    ASSERT_TRUE(pump_until([&] { return has(carol_bucket(), "second"); }, 1000)) << carol_bucket();
    const std::string out = post_form(b, "v1=2.5a&auth_user=carol&auth_pass=carol&cmd=cmd_all_messages&mid_from=1");
    EXPECT_EQ(count(out, ":0:0:1:2:alice:carol:"), 2) << out; // sender host 1, user 2 (alice)
    EXPECT_TRUE(has(out, "\ndata hi & bye\n")) << out;
    EXPECT_TRUE(has(out, "\ndata second\n")) << out;
    EXPECT_TRUE(has(out, "a.txt")) << out;
    std::string files;
    for (const auto& e : std::filesystem::directory_iterator(b.dir.file("users/u0/2/m0/att0")))
        files += ktest::read_file(e.path().string());
    EXPECT_EQ(files, "file body");
}

} // namespace
