// Message stores written by group commit on a real kestrumsvr: a send is
// answered only once its append is synced, so a kill at any moment loses no
// answered message, and the summary, written behind, is rebuilt where the
// kill left it behind the buckets.
#include "listen_peer.h"
#include "net_fixture.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <cstdio>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


std::string as(int port, const std::string& user, const std::string& form) {
    return ktest::post_form(port, "v1=2.5a&auth_user=" + user + "&auth_pass=" + user + "pw&" + form);
}

bool sent(const std::string& reply) { return has(reply, "result success") && has(reply, "Sent to"); }

// The texts of the messages the user can fetch.
std::set<std::string> texts_of(int port, const std::string& user) {
    std::set<std::string> out;
    std::istringstream in(as(port, user, "cmd=cmd_all_messages&mid_from=1"));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("data ", 0) == 0) out.insert(l.substr(5));
    }
    return out;
}

class GroupCommit : public ::testing::Test {
protected:
    ktest::ServerRun s;
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << [&] { std::string l = ktest::read_file(s.dir.file("log/info.log")); return l.substr(l.size() > 9000 ? l.size() - 9000 : 0); }();
    }
    // Starts again on the same data after a kill.
    bool restart_after_kill() {
        std::remove(s.dir.file("work/kestrum.pid").c_str());
        return s.start();
    }
};

// Sends from four clients at once are killed at a random moment, twenty
// times: every send answered "Sent" is there after the restart, and the
// next sends take new ids (no slot of a stored message is taken again).
TEST_F(GroupCommit, KillAtRandomMomentsLosesNoAnsweredMessage) {
    ASSERT_TRUE(start_with_users(s, {"alice", "bob", "carol", "dave", "erin"}, "pw"));
    const std::vector<std::string> senders = {"alice", "carol", "dave", "erin"};
    std::mt19937 rng(58);
    std::set<std::string> answered; // every text answered "Sent" so far
    int rebuilt = 0;
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int port = s.port;
        const std::set<std::string> got = ktest::sends_until_killed(
            static_cast<int>(senders.size()), rng,
            [&](int t, int i) { return "r" + std::to_string(round) + "-" + senders[t] + "-" + std::to_string(i); },
            [&](int t, const std::string& text) {
                return as(port, senders[t], "cmd=u_send_message&extra_display=bob&message=" + text);
            },
            sent, [&] { s.proc.kill_now(); });
        answered.insert(got.begin(), got.end());
        ASSERT_TRUE(restart_after_kill()) << s.proc.out();
        const std::set<std::string> stored = texts_of(s.port, "bob");
        for (const std::string& text : answered) EXPECT_TRUE(stored.count(text)) << text << " was answered Sent";
        if (has(ktest::read_file(s.dir.file("log/info.log")), "Rebuilt the message summary of user")) rebuilt++;
        // The next id follows every stored one: a new message leaves them all in place.
        const std::string after_text = "after-" + std::to_string(round);
        ASSERT_TRUE(sent(as(s.port, "alice", "cmd=u_send_message&extra_display=bob&message=" + after_text)));
        answered.insert(after_text);
        std::set<std::string> now = texts_of(s.port, "bob");
        for (const std::string& text : stored) EXPECT_TRUE(now.count(text)) << text << " was overwritten";
        EXPECT_TRUE(now.count(after_text));
    }
    // The kills leave the summary behind the buckets, which the next start sees.
    EXPECT_GT(rebuilt, 0);
}

// The sync of a message pushed on the receiver's held request fails once the
// loop went on serving: the sender's answer, let go when the sync threads are
// done, is a failure, and the held request ends without the message, which
// neither of them can fetch; the sends around it are stored and pushed.
TEST_F(GroupCommit, FailedSyncFailsItsAnswersAndEndsThePushOfItsMessage) {
    // The account's creation syncs its bucket made ahead first.
    s.env["KESTRUM_FAIL"] = "fsync:3/m0/m0.dat:3:EIO";
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    const std::string login = ktest::post_form(s.port, "v1=2.5a&r_login=1&user=bob&pass=bobpw");
    const std::string tok = session_token(login);
    ASSERT_FALSE(tok.empty()) << login;
    auto held = keep_open_post(s.port, "v1=2.5a&tok=" + tok + "&cmd=cmd_updates");
    auto arrived = [&](const std::string& text) {
        return ktest::wait_until([&] { held->drain(); return has(held->got(), text); }, std::chrono::seconds(10));
    };
    ASSERT_TRUE(arrived("result success")) << held->got();
    auto send_to_bob = [&](const std::string& text) {
        return as(s.port, "alice", "cmd=u_send_message&extra_display=bob&message=" + text);
    };
    std::string out = send_to_bob("one");
    EXPECT_TRUE(has(out, "Sent to online user")) << out;
    ASSERT_TRUE(arrived("DATA one")) << held->got();
    out = send_to_bob("two");
    EXPECT_TRUE(has(out, "result failure")) << out;
    EXPECT_FALSE(has(out, "Sent to")) << out;
    ASSERT_TRUE(ktest::wait_until([&] { held->drain(); return held->closed(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(has(held->got(), "two")) << held->got();
    out = send_to_bob("three");
    EXPECT_TRUE(sent(out)) << out;
    EXPECT_EQ(texts_of(s.port, "bob"), (std::set<std::string>{"one", "three"}));
    EXPECT_EQ(texts_of(s.port, "alice"), (std::set<std::string>{"one", "three"}));
    EXPECT_TRUE(has(ktest::read_file(s.dir.file("log/error.log")), "Could not sync bucket"));
}

// A message is pushed on the receiver's held request once its own batch has
// landed: a batch handed to the sync threads after it and still held keeps
// the push back no longer, and the sends of both are answered only after
// their syncs, in their order. Both messages are there after a restart.
TEST_F(GroupCommit, PushGoesWhenItsBatchLandsWhileALaterOneIsStillHeld) {
    const std::string gate_bob = s.dir.file("gate-bob"), gate_dave = s.dir.file("gate-dave");
    ktest::libc_hold_syncs(s.env, "/3/m0/m0.dat", gate_bob);
    ktest::libc_hold_syncs(s.env, "/5/m0/m0.dat", gate_dave);
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob", "carol", "dave"}, "pw"));
    const std::string login = ktest::post_form(s.port, "v1=2.5a&r_login=1&user=bob&pass=bobpw");
    const std::string tok = session_token(login);
    ASSERT_FALSE(tok.empty()) << login;
    auto held = keep_open_post(s.port, "v1=2.5a&tok=" + tok + "&cmd=cmd_updates");
    auto arrived = [&](const std::string& text, int secs) {
        return ktest::wait_until([&] { held->drain(); return has(held->got(), text); }, std::chrono::seconds(secs));
    };
    ASSERT_TRUE(arrived("result success", 10)) << held->got();
    auto start_send = [&](ktest::Process& p, const std::string& from, const std::string& to, const std::string& text) {
        return p.start({"/usr/bin/curl", "-s", "--max-time", "40", "-H", "Pragma: no-cache", "-d",
                        "v1=2.5a&auth_user=" + from + "&auth_pass=" + from +
                            "pw&cmd=u_send_message&extra_display=" + to + "&message=" + text,
                        s.url("/kestrum")});
    };
    ASSERT_TRUE(ktest::write_file(gate_bob + ".arm", ""));
    ktest::Process first, later;
    ASSERT_TRUE(start_send(first, "alice", "bob", "first"));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(gate_bob + ".held"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(ktest::write_file(gate_dave + ".arm", ""));
    ASSERT_TRUE(start_send(later, "carol", "dave", "later"));
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(gate_dave + ".held"); }, std::chrono::seconds(20)))
        << "the later batch did not go to the sync threads beside the first";
    EXPECT_TRUE(first.running()) << "answered before its sync: " << first.out();
    held->drain();
    EXPECT_FALSE(has(held->got(), "DATA first")) << "pushed before its sync";
    ASSERT_TRUE(ktest::write_file(gate_bob, ""));
    // The held sync lets go by itself after 20 s: a push kept for it comes later than this.
    EXPECT_TRUE(arrived("DATA first", 12)) << "the push waited for the later batch: " << held->got();
    EXPECT_TRUE(later.running()) << "answered before its own sync: " << later.out();
    ASSERT_TRUE(ktest::write_file(gate_dave, ""));
    ASSERT_TRUE(first.wait(std::chrono::seconds(30)));
    ASSERT_TRUE(later.wait(std::chrono::seconds(30)));
    EXPECT_TRUE(has(first.out(), "Sent to online user")) << first.out();
    EXPECT_TRUE(has(later.out(), "Sent to offline user")) << later.out();
    held.reset();
    s.stop();
    s.env.clear();
    ASSERT_TRUE(s.start());
    EXPECT_EQ(texts_of(s.port, "bob"), std::set<std::string>{"first"});
    EXPECT_EQ(texts_of(s.port, "dave"), std::set<std::string>{"later"});
    EXPECT_EQ(texts_of(s.port, "carol"), std::set<std::string>{"later"});
}

// The sender's copy is stored in the batch of the delivery. When only its
// sync fails, the send is still answered "Sent" with the copy stored once
// more; when the delivery's fails, the copy made beside it goes again.
TEST_F(GroupCommit, SendersCopyIsSyncedWithTheDeliveryAndTakenBackWithIt) {
    // alice's second bucket sync and bob's third fail (the first of each: the account's creation).
    s.env["KESTRUM_FAIL"] = "fsync:2/m0/m0.dat:3:EIO,fsync:3/m0/m0.dat:4:EIO";
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    auto send_to_bob = [&](const std::string& text) {
        return as(s.port, "alice", "cmd=u_send_message&extra_display=bob&message=" + text);
    };
    std::string out = send_to_bob("one");
    EXPECT_TRUE(sent(out)) << out;
    out = send_to_bob("two"); // alice's copy fails, bob's delivery stands
    EXPECT_TRUE(sent(out)) << out;
    out = send_to_bob("three"); // bob's delivery fails
    EXPECT_TRUE(has(out, "result failure")) << out;
    EXPECT_FALSE(has(out, "Sent to")) << out;
    out = send_to_bob("four");
    EXPECT_TRUE(sent(out)) << out;
    EXPECT_EQ(texts_of(s.port, "bob"), (std::set<std::string>{"one", "two", "four"}));
    EXPECT_EQ(texts_of(s.port, "alice"), (std::set<std::string>{"one", "two", "four"}));
}

// 100 sends to one receiver under strace: no summary is made anew or renamed
// into place, and no bucket file is synced twice in one turn of the loop.
TEST_F(GroupCommit, SendsMakeNoSummaryFileAndSyncEachBucketOncePerTurn) {
    if (const std::string missing = ktest::missing_tools({"/usr/bin/strace"}); !missing.empty()) GTEST_FAIL() << missing;
    ASSERT_TRUE(start_with_users(s, {"alice", "bob", "carol"}, "pw"));
    // Both stores and summaries exist before the trace.
    ASSERT_TRUE(sent(as(s.port, "alice", "cmd=u_send_message&extra_display=bob&message=first")));
    ASSERT_TRUE(sent(as(s.port, "carol", "cmd=u_send_message&extra_display=bob&message=second")));
    const std::string trace = s.dir.file("strace.out");
    ktest::Process st;
    ASSERT_TRUE(st.start({"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e",
                          "trace=openat,rename,renameat,renameat2,fsync,fdatasync,epoll_wait,close", "-p",
                          std::to_string(s.proc.pid())}));
    // strace writes the attach line once it is attached.
    ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(trace), "epoll_wait"); }, std::chrono::seconds(10)));
    // Bucket files synced before the trace may be kept open: their paths from the server's descriptors.
    std::map<int, std::string> open_fds; // fd -> path
    const std::string fd_dir = "/proc/" + std::to_string(s.proc.pid()) + "/fd";
    if (DIR* d = opendir(fd_dir.c_str())) {
        while (dirent* e = readdir(d)) {
            char to[4096];
            ssize_t len = readlinkat(dirfd(d), e->d_name, to, sizeof to - 1);
            if (len > 0) open_fds[atoi(e->d_name)] = std::string(to, static_cast<size_t>(len));
        }
        closedir(d);
    }
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    for (const char* who : {"alice", "carol"})
        clients.emplace_back([&, who] {
            for (int i = 0; i < 50; i++)
                if (sent(as(s.port, who,
                            "cmd=u_send_message&extra_display=bob&message=" + std::string(who) + std::to_string(i))))
                    ok++;
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(ok, 100);
    kill(st.pid(), SIGINT);
    st.wait(std::chrono::seconds(10));
    const std::string out = ktest::read_file(trace);
    std::istringstream in(out);
    std::map<std::string, int> synced;   // path -> syncs in this turn
    int turns = 0, syncs = 0;
    for (std::string l; std::getline(in, l);) {
        if (has(l, "msg.sum")) {
            EXPECT_FALSE(has(l, "rename")) << l;
            EXPECT_FALSE(has(l, "O_CREAT")) << l;
        }
        if (has(l, "epoll_wait(")) {
            turns++;
            synced.clear();
        }
        size_t eq = l.rfind(") = ");
        if (has(l, "openat(") && eq != std::string::npos) {
            size_t q = l.find('"');
            open_fds[atoi(l.c_str() + eq + 4)] = l.substr(q + 1, l.find('"', q + 1) - q - 1);
        }
        size_t at = l.find("close(");
        if (at != std::string::npos) open_fds.erase(atoi(l.c_str() + at + 6));
        at = l.find("fdatasync(");
        if (at != std::string::npos) {
            const int fd = atoi(l.c_str() + at + 10);
            const std::string path = open_fds.count(fd) ? open_fds[fd] : "fd " + std::to_string(fd);
            syncs++;
            EXPECT_LE(++synced[path], 1) << path << " synced twice in one turn";
        }
    }
    EXPECT_GT(turns, 0);
    EXPECT_GT(syncs, 0);
    // Both copies of every send are synced, often several sends by one sync.
    EXPECT_LE(syncs, 200);
    const std::set<std::string> stored = texts_of(s.port, "bob");
    EXPECT_EQ(stored.size(), 102u);
}

// What an strace of the server did under each user's folder, by user id:
// folder syncs (and how many ran on the loop, pid loop), file syncs,
// folders made and store files created (the first bucket, the summary).
// The file layer syncs a folder at once after it made a folder in it or
// renamed a new version of a file into it (a whole-file save): those syncs
// are counted apart (entry_syncs), and entries those that called for one.
struct store_ops {
    std::map<int, int> folder_syncs, file_syncs, mkdirs, creates;
    std::map<int, int> entries, entry_syncs;
    std::map<int, long> bucket_bytes; // written into the first bucket m0/m0.dat
    int loop_folder_syncs = 0;
};

// The user id of a path under the users' folders ("/users/u0/<uid>"), else 0.
int uid_in(const std::string& path) {
    const size_t at = path.find("/users/u0/");
    return at == std::string::npos ? 0 : atoi(path.c_str() + at + 10);
}

store_ops ops_in_trace(const std::string& text, int loop) {
    store_ops ops;
    std::map<int, std::string> open_fds; // fd -> path
    std::set<int> folders;               // those open on a folder
    std::map<std::string, int> writing;  // pid -> fd of a write another thread's call cut in two
    // pid -> the folder a rename or mkdir of the file layer's just put a name in, until its next other call
    std::map<std::string, std::string> entry_into;
    auto folder_of = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
    auto second_quoted = [](const std::string& l) {
        size_t q = l.find('"');
        for (int i = 0; i < 2 && q != std::string::npos; i++) q = l.find('"', q + 1);
        return q == std::string::npos ? std::string() : l.substr(q + 1, l.find('"', q + 1) - q - 1);
    };
    auto count_written = [&](int fd, const std::string& l, size_t eq) {
        const std::string& path = open_fds.count(fd) ? open_fds[fd] : std::string();
        const long n = atol(l.c_str() + eq + 4);
        if (has(path, "/m0/m0.dat") && n > 0) ops.bucket_bytes[uid_in(path)] += n;
    };
    std::istringstream in(text);
    const std::string loop_pid = std::to_string(loop) + " ";
    auto quoted = [](const std::string& l) {
        const size_t q = l.find('"');
        return q == std::string::npos ? std::string() : l.substr(q + 1, l.find('"', q + 1) - q - 1);
    };
    for (std::string l; std::getline(in, l);) {
        const size_t eq = l.rfind(") = ");
        const std::string caller = l.substr(0, l.find(' '));
        const bool done_ok = eq != std::string::npos && atoi(l.c_str() + eq + 4) == 0;
        const bool folder_open = has(l, "openat(") && has(l, "O_DIRECTORY") && entry_into.count(caller) &&
                                 quoted(l) == entry_into[caller];
        if (!folder_open && !has(l, "fsync(") && !has(l, "resumed>")) entry_into.erase(caller);
        if ((has(l, "rename(") || has(l, "renameat")) && done_ok && has(l, ".tmp\"")) {
            const std::string into = folder_of(second_quoted(l));
            entry_into[caller] = into;
            ops.entries[uid_in(into + "/")]++;
        }
        if (has(l, "mkdir(") && done_ok) entry_into[caller] = folder_of(quoted(l));
        if (has(l, "openat(") && eq != std::string::npos) {
            const int fd = atoi(l.c_str() + eq + 4);
            open_fds[fd] = quoted(l);
            if (has(l, "O_DIRECTORY")) folders.insert(fd);
            else folders.erase(fd);
            const std::string& made = open_fds[fd];
            const bool store = has(made, "/m0/m0.dat") || has(made, "/msg.sum");
            if (has(l, "O_CREAT") && fd >= 0 && store) ops.creates[uid_in(made)]++;
        }
        if (has(l, "mkdir(") && eq != std::string::npos && atoi(l.c_str() + eq + 4) == 0)
            ops.mkdirs[uid_in(quoted(l))]++;
        const std::string pid = l.substr(0, l.find(' '));
        for (const char* call : {"pwrite64(", "write("}) {
            const size_t w = l.find(call);
            if (w == std::string::npos) continue;
            const int fd = atoi(l.c_str() + w + strlen(call));
            if (eq != std::string::npos) count_written(fd, l, eq);
            else if (has(l, "<unfinished")) writing[pid] = fd;
        }
        if ((has(l, "<... pwrite64 resumed>") || has(l, "<... write resumed>")) && eq != std::string::npos &&
            writing.count(pid)) {
            count_written(writing[pid], l, eq);
            writing.erase(pid);
        }
        size_t at = l.find("close(");
        if (at != std::string::npos) {
            folders.erase(atoi(l.c_str() + at + 6));
            open_fds.erase(atoi(l.c_str() + at + 6));
        }
        at = l.find("fsync(");
        if (at == std::string::npos) continue;
        const int fd = atoi(l.c_str() + at + 6);
        const int uid = open_fds.count(fd) ? uid_in(open_fds[fd]) : 0;
        if (!folders.count(fd)) {
            ops.file_syncs[uid]++;
            continue;
        }
        if (entry_into.count(pid) && open_fds[fd] == entry_into[pid]) {
            ops.entry_syncs[uid_in(open_fds[fd] + "/")]++;
            entry_into.erase(pid);
            continue;
        }
        ops.folder_syncs[uid]++;
        if (l.rfind(loop_pid, 0) == 0) ops.loop_folder_syncs++;
    }
    return ops;
}

// Traces the server s while work runs; what it did to the users' stores.
store_ops traced(ktest::ServerRun& s, const std::function<void()>& work) {
    const std::string trace = s.dir.file("strace.out");
    unlink(trace.c_str());
    ktest::Process st;
    EXPECT_TRUE(st.start({"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e",
                          "trace=openat,close,fsync,fdatasync,mkdir,rename,renameat,renameat2,epoll_wait,write,pwrite64", "-p", std::to_string(s.proc.pid())}));
    EXPECT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(trace), "epoll_wait"); }, std::chrono::seconds(10)));
    work();
    kill(st.pid(), SIGINT);
    st.wait(std::chrono::seconds(10));
    return ops_in_trace(ktest::read_file(trace), s.proc.pid());
}

// A new account's first bucket and its folders are made and synced with the
// account: the file, its folder and each folder above it up to the users'
// folder, before the account's answer; its empty summary is written beside.
TEST_F(GroupCommit, AccountsAreMadeWithTheirFirstBucketOnDisk) {
    if (const std::string missing = ktest::missing_tools({"/usr/bin/strace"}); !missing.empty()) GTEST_FAIL() << missing;
    ASSERT_TRUE(start_with_users(s, {"alice"}, "pw"));
    const store_ops ops = traced(s, [&] { ASSERT_TRUE(make_users(s, {"bob"}, "pw")); });
    EXPECT_EQ(ktest::read_file(s.dir.file("users/u0/2/m0/m0.dat")), bucket_made_ahead());
    EXPECT_EQ(ops.creates.count(2) ? ops.creates.at(2) : 0, 2); // the bucket and the summary
    EXPECT_GE(ops.file_syncs.count(2) ? ops.file_syncs.at(2) : 0, 1);
    EXPECT_EQ(ops.mkdirs.count(2) ? ops.mkdirs.at(2) : 0, 2); // the user's folder and m0
    // m0 and the user's folder, then those above it up to the users' folder.
    EXPECT_EQ(ops.folder_syncs.count(2) ? ops.folder_syncs.at(2) : 0, 2);
    EXPECT_EQ(ops.folder_syncs.count(0) ? ops.folder_syncs.at(0) : 0, 2);
    // Each file the account's making replaced in its folder is followed by a sync of the folder.
    EXPECT_EQ(ops.entry_syncs.count(2) ? ops.entry_syncs.at(2) : 0, ops.entries.count(2) ? ops.entries.at(2) : 0);
}

// First messages to receivers: a bucket made with the account is opened and
// appended to, with nothing made (neither bucket nor summary file), no
// folder synced and its header not written again, only its header lines set
// beside the slot and the record, as for any later message; an earlier
// version's bucket made ahead (its version line alone) gets its header; an
// older account without one has its folder and file made, and a bucket that
// a stop left empty is taken as it is, their folders synced by the sync
// threads beside the file, never on the loop. Every message answered is
// there to fetch.
TEST_F(GroupCommit, FirstMessagesAppendToBucketsMadeAheadAndSyncOthersFoldersBesideTheLoop) {
    if (const std::string missing = ktest::missing_tools({"/usr/bin/strace"}); !missing.empty()) GTEST_FAIL() << missing;
    struct {
        const char* to;
        int uid;
        const char* start;
        int made, folder_syncs; // folders and files made; folders synced
        bool header;            // the bucket's header written by the message
    } rows[] = {
        {"dan", 2, "made ahead", 0, 0, false},  {"erin", 3, "earlier version", 0, 0, true},
        {"fay", 4, "older", 2, 2, true},        {"gus", 5, "older", 2, 2, true},
        {"hal", 6, "left empty", 0, 2, true},   {"ivy", 7, "made ahead", 0, 0, false},
    };
    ASSERT_TRUE(start_with_users(s, {"alice", "dan", "erin", "fay", "gus", "hal", "ivy"}, "pw"));
    ASSERT_TRUE(sent(as(s.port, "alice", "cmd=u_send_message&extra_display=alice&message=self")));
    for (const auto& r : rows) {
        const std::string m0 = s.dir.file("users/u0/" + std::to_string(r.uid) + "/m0");
        ASSERT_EQ(ktest::read_file(m0 + "/m0.dat"), bucket_made_ahead()) << r.to;
        if (!strcmp(r.start, "older")) {
            ASSERT_EQ(unlink((m0 + "/m0.dat").c_str()), 0);
            ASSERT_EQ(rmdir(m0.c_str()), 0);
        } else if (!strcmp(r.start, "left empty")) {
            ASSERT_EQ(truncate((m0 + "/m0.dat").c_str(), 0), 0);
        } else if (!strcmp(r.start, "earlier version")) {
            ASSERT_TRUE(ktest::write_file(m0 + "/m0.dat", "00\r\n"));
        }
    }
    const store_ops ops = traced(s, [&] {
        for (const auto& r : rows)
            EXPECT_TRUE(sent(as(s.port, "alice", std::string("cmd=u_send_message&extra_display=") + r.to +
                                                     "&message=hi-" + r.to)))
                << r.to;
    });
    auto count = [](const std::map<int, int>& m, int uid) { return m.count(uid) ? m.at(uid) : 0; };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.to) + ", " + r.start);
        EXPECT_EQ(count(ops.mkdirs, r.uid) + count(ops.creates, r.uid), r.made);
        // The folder, and the one above it when it may be new too.
        EXPECT_EQ(count(ops.folder_syncs, r.uid), r.folder_syncs);
        // A file replaced in the user's folder (the sender added to his friends) has the folder synced after it.
        EXPECT_EQ(count(ops.entry_syncs, r.uid), count(ops.entries, r.uid));
        EXPECT_GE(count(ops.file_syncs, r.uid), 1);
        const long written = ops.bucket_bytes.count(r.uid) ? ops.bucket_bytes.at(r.uid) : 0;
        EXPECT_GT(written, 0);
        if (r.header) EXPECT_GE(written, 17009);
        else EXPECT_LT(written, 1000);
        EXPECT_EQ(texts_of(s.port, r.to), (std::set<std::string>{std::string("hi-") + r.to}));
    }
    EXPECT_EQ(ops.loop_folder_syncs, 0);
}

// Given more than one core, the sync threads keep off the loop's core, so
// that their time in the kernel is not taken from the loop; on one core
// they run beside it.
TEST_F(GroupCommit, SyncThreadsKeepOffTheLoopsCoreWhenGivenMoreThanOne) {
    cpu_set_t was;
    ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
    std::vector<int> mine;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &was)) mine.push_back(cpu);
    if (mine.size() < 2) GTEST_SKIP() << "this machine gives the test one core";
    // The server inherits the two cores from here.
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(mine[0], &two);
    CPU_SET(mine[1], &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const bool started = start_with_users(s, {"alice", "bob"}, "pw");
    ASSERT_EQ(sched_setaffinity(0, sizeof was, &was), 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(sent(as(s.port, "alice", "cmd=u_send_message&extra_display=bob&message=one")));
    // Every sync thread may run on one of the two, the same for all.
    const std::string tasks = "/proc/" + std::to_string(s.proc.pid()) + "/task";
    std::set<std::string> allowed;
    int syncs = 0;
    DIR* d = opendir(tasks.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        if (ktest::read_file(task + "/comm") != "kestrum-sync\n") continue;
        syncs++;
        std::istringstream in(ktest::read_file(task + "/status"));
        for (std::string l; std::getline(in, l);)
            if (l.rfind("Cpus_allowed_list:", 0) == 0) allowed.insert(l.substr(l.find_first_not_of(" \t", 18)));
    }
    closedir(d);
    ASSERT_GE(syncs, 1);
    ASSERT_EQ(allowed.size(), 1u);
    const std::string one = *allowed.begin();
    EXPECT_TRUE(one == std::to_string(mine[0]) || one == std::to_string(mine[1])) << one;
}

} // namespace
