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
#include <dirent.h>
#include <cstdio>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One form posted to the server's request path; the whole reply, empty when
// the connection failed. Bounded by a 10 s receive time-out.
std::string post(int port, const std::string& form) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "";
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string req = "POST /kestrum HTTP/1.0\r\nPragma: no-cache\r\nContent-Type: "
                                "application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form;
        if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
            char bf[8192];
            for (ssize_t n; (n = recv(fd, bf, sizeof bf, 0)) > 0;) out.append(bf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return out;
}

std::string as(int port, const std::string& user, const std::string& form) {
    return post(port, "v1=2.5a&auth_user=" + user + "&auth_pass=" + user + "pw&" + form);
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
        std::mutex m;
        std::atomic<bool> stop{false};
        std::atomic<int> done{0};
        std::vector<std::thread> load;
        const int port = s.port;
        for (size_t t = 0; t < senders.size(); t++)
            load.emplace_back([&, t] {
                for (int i = 0; !stop; i++) {
                    const std::string text = "r" + std::to_string(round) + "-" + senders[t] + "-" + std::to_string(i);
                    const std::string reply = as(port, senders[t], "cmd=u_send_message&extra_display=bob&message=" + text);
                    if (reply.empty()) break; // the server is gone
                    if (sent(reply)) {
                        std::lock_guard<std::mutex> g(m);
                        answered.insert(text);
                    }
                    done++;
                }
            });
        // A random moment after a few answers, bounded in time.
        const int after = std::uniform_int_distribution<int>(2, 12)(rng);
        ktest::wait_until([&] { return done >= after; }, std::chrono::seconds(10));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        s.proc.kill_now();
        stop = true;
        for (std::thread& t : load) t.join();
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
    s.env["KESTRUM_FAIL"] = "fsync:3/m0/m0.dat:2:EIO";
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw"));
    const std::string login = post(s.port, "v1=2.5a&r_login=1&user=bob&pass=bobpw");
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

// The sender's copy is stored in the batch of the delivery. When only its
// sync fails, the send is still answered "Sent" with the copy stored once
// more; when the delivery's fails, the copy made beside it goes again.
TEST_F(GroupCommit, SendersCopyIsSyncedWithTheDeliveryAndTakenBackWithIt) {
    // alice's second bucket sync and bob's third fail.
    s.env["KESTRUM_FAIL"] = "fsync:2/m0/m0.dat:2:EIO,fsync:3/m0/m0.dat:3:EIO";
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
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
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

// First messages to new receivers make their folders and bucket files: the
// folders are synced by the sync threads beside the files, never on the
// loop, and every message answered is there to fetch.
TEST_F(GroupCommit, NewBucketsFoldersAreSyncedBesideTheLoop) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    const std::vector<std::string> receivers = {"dan", "erin", "fay", "gus", "hal", "ivy"};
    ASSERT_TRUE(start_with_users(s, {"alice", "dan", "erin", "fay", "gus", "hal", "ivy"}, "pw"));
    ASSERT_TRUE(sent(as(s.port, "alice", "cmd=u_send_message&extra_display=alice&message=self")));
    const std::string trace = s.dir.file("strace.out");
    ktest::Process st;
    ASSERT_TRUE(st.start({"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,close,fsync,epoll_wait",
                          "-p", std::to_string(s.proc.pid())}));
    ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(trace), "epoll_wait"); }, std::chrono::seconds(10)));
    for (const std::string& to : receivers)
        EXPECT_TRUE(sent(as(s.port, "alice", "cmd=u_send_message&extra_display=" + to + "&message=hi-" + to))) << to;
    kill(st.pid(), SIGINT);
    st.wait(std::chrono::seconds(10));
    std::istringstream in(ktest::read_file(trace));
    const std::string loop = std::to_string(s.proc.pid()) + " ";
    int folder_syncs = 0;
    std::set<int> folders; // descriptors open on a folder
    for (std::string l; std::getline(in, l);) {
        size_t eq = l.rfind(") = ");
        if (has(l, "openat(") && eq != std::string::npos) {
            const int fd = atoi(l.c_str() + eq + 4);
            if (has(l, "O_DIRECTORY")) folders.insert(fd);
            else folders.erase(fd);
        }
        size_t at = l.find("close(");
        if (at != std::string::npos) folders.erase(atoi(l.c_str() + at + 6));
        at = l.find("fsync(");
        if (at == std::string::npos || !folders.count(atoi(l.c_str() + at + 6))) continue;
        folder_syncs++;
        EXPECT_NE(l.rfind(loop, 0), 0u) << "a folder synced on the loop: " << l;
    }
    // Each receiver's new folder and the folder above it.
    EXPECT_GE(folder_syncs, 2 * static_cast<int>(receivers.size()));
    for (const std::string& to : receivers)
        EXPECT_EQ(texts_of(s.port, to), (std::set<std::string>{"hi-" + to})) << to;
}

} // namespace
