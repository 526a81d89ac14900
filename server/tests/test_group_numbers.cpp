// The record of a group that hands out its article numbers, on a real
// kestrumsvr posted to by the desktop client, a news reader and a mail
// relay: a post is answered stored only once that record is on disk, a
// record that cannot be updated answers failure and stores nothing, and no
// number is ever given to two articles, also when descriptors run out.
#include "line_client.h"
#include "post_fixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using posttest::has;

enum class way { client, news, mail };
const way all_ways[] = {way::client, way::news, way::mail};

const char* way_name(way w) { return w == way::client ? "client" : w == way::news ? "news" : "mail"; }

// A news reader logged in as alice.
class Reader : public LineClient {
public:
    explicit Reader(int port) : LineClient(port) {
        greeting = line();
        if (greeting.rfind("200 ", 0) == 0) logged_in = ask("AUTHINFO USER alice").rfind("381", 0) == 0 &&
                                                        ask("AUTHINFO PASS alicepw").rfind("281", 0) == 0;
    }
    std::string greeting;
    bool logged_in = false;
    // The reply to an article's POST: 240 or 441 (or what went wrong).
    std::string post(const std::string& subject, const std::string& body) {
        const std::string go = ask("POST");
        if (go.rfind("340", 0) != 0) return go;
        // An id of the reader's own, as news readers send: the ids the server
        // makes count from 0 in each run, and a restart within the second of
        // the first run's posts would make one of theirs again.
        static std::atomic<int> sent{0};
        send("From: Carol <carol@example.org>\r\nNewsgroups: garden.club\r\nMessage-ID: <numbers." +
             std::to_string(getpid()) + "." + std::to_string(++sent) + "@reader.example.org>\r\nSubject: " + subject +
             "\r\n\r\n" + body + "\r\n.");
        return line();
    }
    // The lines of a multi-line reply, undotted; these articles hold one
    // empty line, so a run of them is the reply's end gone missing.
    std::vector<std::string> block() {
        std::vector<std::string> out;
        int empty = 0;
        for (std::string l = line(); l != "." && empty < 3; l = line()) {
            empty = l.empty() ? empty + 1 : 0;
            out.push_back(l.rfind("..", 0) == 0 ? l.substr(1) : l);
        }
        return out;
    }
};

// A mail relay's connection, greeted.
class Relay : public LineClient {
public:
    explicit Relay(int port) : LineClient(port) {
        greeting = line();
        if (greeting.rfind("220 ", 0) == 0) greeting = ask("HELO relay.example.org");
    }
    std::string greeting;
    // The reply to the end of one mail's dialogue (or what went wrong before).
    std::string mail(const std::string& subject, const std::string& body) {
        if (greeting.rfind("250", 0) != 0) return "no greeting: " + greeting;
        for (const char* cmd : {"RSET", "MAIL FROM:<carol@example.org>", "RCPT TO:<garden.club@localhost>", "DATA"})
            if (const std::string a = ask(cmd); a.rfind(cmd[0] == 'D' ? "354" : "250", 0) != 0) return a;
        send("From: Carol <carol@example.org>\r\nTo: garden.club@localhost\r\nSubject: " + subject + "\r\n\r\n" +
             body + "\r\n.");
        return line();
    }
};

std::string relay_mail(int port, const std::string& subject, const std::string& body) {
    return Relay(port).mail(subject, body);
}

class GroupNumbers : public posttest::PostServer {
protected:
    int smtp_port = ktest::free_port(), nntp_port = ktest::free_port();
    GroupNumbers() {
        settings = "smtp_listen true\nsmtp_port " + std::to_string(smtp_port) + "\nsmtp_host 127.0.0.1:1\n" +
                   "nntp_listen true\nnntp_port " + std::to_string(nntp_port) +
                   "\nmax_daily_posts_per_user 100000\nmax_daily_smtp_posts_per_ip 100000\n";
    }
    void SetUp() override {} // each test starts the server as it needs
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
        EXPECT_FALSE(has(s.logs(), "already opened")) << "groups.dat opened twice";
    }
    // Started with group 1 "Garden Club", read and posted to as garden.club.
    void begin() {
        PostServer::SetUp();
        wait_listening();
        make_group("Garden+Club", "&usenet=garden.club&isnntp=on");
    }
    void wait_listening() {
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                LineClient mail(smtp_port), news(nntp_port);
                return mail.ok() && mail.line().rfind("220 ", 0) == 0 && news.ok() &&
                       news.line().rfind("200 ", 0) == 0;
            },
            std::chrono::seconds(10)));
    }
    void restart() {
        s.env.clear();
        restart_with(settings);
        wait_listening();
    }
    // Posts one article; true when answered stored, false when answered
    // failed (anything else fails the test).
    bool post(way w, const std::string& subject, const std::string& body, const std::string& tok) {
        std::string out;
        if (w == way::client) {
            out = post_as(tok, subject, body);
            if (has(out, "Article Successfully Posted")) return true;
            if (has(out, "Posting Failed - ")) return false;
        } else if (w == way::news) {
            Reader r(nntp_port);
            EXPECT_TRUE(r.logged_in) << r.greeting;
            out = r.post(subject, body);
            if (out == "240 Article posted ok") return true;
            if (out.rfind("441 ", 0) == 0) return false;
        } else {
            out = relay_mail(smtp_port, subject, body);
            if (out == "250 Message delivered ok") return true;
            if (out.rfind("481 ", 0) == 0) return false;
        }
        ADD_FAILURE() << way_name(w) << ": " << out;
        return false;
    }
    std::string post_as(const std::string& tok, const std::string& subject, const std::string& body) {
        return PostServer::post("v1=2.6b&tok=" + tok + "&cmd=r_post&gid=1&item=0&subject=" + subject +
                                "&message=" + body);
    }
    // The articles a reader finds, by number: the subject of each, and
    // after a '|' the first line of its text.
    std::map<int, std::string> readable() {
        std::map<int, std::string> found;
        Reader r(nntp_port);
        EXPECT_TRUE(r.logged_in) << r.greeting;
        std::istringstream group(r.ask("GROUP garden.club"));
        std::string code;
        int count = 0, first = 0, last = 0;
        group >> code >> count >> first >> last;
        EXPECT_EQ(code, "211");
        for (int n = first; count > 0 && n <= last; n++) {
            if (r.ask("ARTICLE " + std::to_string(n)).rfind("220 ", 0) != 0) continue;
            const std::vector<std::string> lines = r.block();
            std::string subject, text;
            for (size_t i = 0; i < lines.size(); i++) {
                if (lines[i].rfind("Subject: ", 0) == 0 && subject.empty()) subject = lines[i].substr(9);
                if (lines[i].empty() && i + 1 < lines.size()) {
                    text = lines[i + 1];
                    break;
                }
            }
            found[n] = subject + "|" + text;
        }
        return found;
    }
    // How often each number heads an entry of the group's first item file.
    std::map<int, int> item_heads() {
        std::map<int, int> heads;
        const std::string f = file("items/1/i_100.itm");
        for (size_t at = 0; (at = f.find("#item ", at)) != std::string::npos; at += 6)
            if (at == 0 || f[at - 1] == '\n') heads[atoi(f.c_str() + at + 6)]++;
        return heads;
    }
    void expect_each_number_once() {
        for (const auto& [num, n] : item_heads()) EXPECT_EQ(n, 1) << "#item " << num << " stands " << n << " times";
    }
};

// The record update fails below the server's file layer (its open, its
// write, or the flush of what was written): every way of posting answers
// failure and stores nothing, the articles before stay whole, and after a
// restart the next posts take numbers no article had.
class RecordFault : public GroupNumbers, public testing::WithParamInterface<const char*> {};

TEST_P(RecordFault, AFailedRecordUpdateAnswersFailureAndStoresNothing) {
    const std::string op = GetParam();
    const std::string arm = s.dir.file("fault.arm");
    ktest::libc_faults(s.env, op + ":groups.dat:ENOSPC");
    s.env["KTEST_LIBC_ARM"] = arm;
    begin();
    const std::string tok = token("alice");
    std::map<int, std::string> want;
    int n = 0;
    for (way w : all_ways) {
        const std::string subject = "Before-" + op + "-" + way_name(w);
        EXPECT_TRUE(post(w, subject, "kept", tok)) << subject;
        want[++n] = subject + "|kept";
    }
    ASSERT_TRUE(ktest::write_file(arm, ""));
    for (way w : all_ways) {
        const std::string subject = "Lost-" + op + "-" + way_name(w);
        EXPECT_FALSE(post(w, subject, "lost", tok)) << subject;
    }
    unlink(arm.c_str());
    EXPECT_TRUE(has(file("log/info.log"), "Can't modify ")) << "the fault was not met";
    restart();
    EXPECT_EQ(readable(), want);
    EXPECT_FALSE(has(file("items/1/i_100.itm"), "Lost-")) << file("items/1/i_100.itm");
    const std::string again = token("alice");
    for (way w : all_ways) {
        const std::string subject = "After-" + op + "-" + way_name(w);
        EXPECT_TRUE(post(w, subject, "fresh", again)) << subject;
        want[++n] = subject + "|fresh";
    }
    EXPECT_EQ(readable(), want);
    expect_each_number_once();
}

INSTANTIATE_TEST_SUITE_P(Ops, RecordFault, testing::Values("open", "write", "flush"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The record update's write is cut short halfway, the article number among
// the bytes that reached the file: the post answers failure, and after a
// restart the record holds what it held before, so the next posts take the
// numbers that follow the stored ones.
TEST_F(GroupNumbers, ARecordWriteCutShortLeavesTheRecordAsItWas) {
    // Some write of groups.dat after the group is made, which falls on one
    // of the posts' record updates.
    s.env["KESTRUM_FAIL"] = "write:groups.dat:6:ENOSPC";
    begin();
    const std::string tok = token("alice");
    std::map<int, std::string> want;
    // Posted up to the failed one: a later update would write the record whole again.
    bool failed = false;
    for (int i = 1; i <= 8 && !failed; i++) {
        const std::string subject = "Cut-" + std::to_string(i);
        if (post(way::client, subject, "text", tok)) want[static_cast<int>(want.size()) + 1] = subject + "|text";
        else failed = true;
    }
    ASSERT_TRUE(failed) << "the cut write did not fall on a post";
    ASSERT_FALSE(want.empty()) << "the cut write fell on the first post";
    EXPECT_TRUE(has(file("log/info.log"), "Can't modify ")) << "the fault was not met";
    restart();
    EXPECT_EQ(readable(), want);
    const std::string again = token("alice");
    for (way w : all_ways) {
        const std::string subject = std::string("Next-") + way_name(w);
        EXPECT_TRUE(post(w, subject, "fresh", again)) << subject;
        want[static_cast<int>(want.size()) + 1] = subject + "|fresh";
    }
    EXPECT_EQ(readable(), want);
    expect_each_number_once();
}

// Descriptors run out while four posters post side by side: every post
// answered stored is there after a restart, under a number of its own.
TEST_F(GroupNumbers, DescriptorsRunningOutNeverGiveANumberTwice) {
    begin();
    const std::string tok = token("alice");
    ASSERT_TRUE(post(way::client, "Warm-up", "first", tok));
    // Two news readers and a relay stay connected; the fourth poster comes
    // anew each time as the desktop client does.
    std::vector<std::unique_ptr<Reader>> readers;
    for (int i = 0; i < 2; i++) {
        readers.push_back(std::make_unique<Reader>(nntp_port));
        ASSERT_TRUE(readers.back()->logged_in);
    }
    Relay relay(smtp_port);
    ASSERT_EQ(relay.greeting.substr(0, 3), "250");
    // Room for just a few more descriptors than the server holds now: its
    // opens fail here and there as the posts come and go. A new descriptor
    // takes the lowest free number, and the limit bounds that number.
    const pid_t pid = s.proc.pid();
    std::set<int> held;
    if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') held.insert(atoi(e->d_name));
        closedir(d);
    }
    ASSERT_FALSE(held.empty());
    int bound = 0;
    for (int free_below = 0; free_below < 4; bound++) free_below += held.count(bound) == 0; // four left
    rlimit lim{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &lim), 0);
    const rlimit was = lim;
    lim.rlim_cur = static_cast<rlim_t>(bound);
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &lim, nullptr), 0);
    std::mutex m;
    std::vector<std::string> answered;
    std::atomic<int> refused{0};
    std::vector<std::thread> posters;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int p = 0; p < 4; p++)
        posters.emplace_back([&, p] {
            for (int i = 0; i < 40 && std::chrono::steady_clock::now() < until; i++) {
                const std::string subject = "P" + std::to_string(p) + "-" + std::to_string(i);
                std::string out;
                if (p < 2) out = readers[static_cast<size_t>(p)]->post(subject, "body");
                else if (p == 2) out = relay.mail(subject, "body");
                else out = post_as(tok, subject, "body");
                const bool stored = out == "240 Article posted ok" || out == "250 Message delivered ok" ||
                                    has(out, "Article Successfully Posted");
                std::lock_guard<std::mutex> hold(m);
                if (stored) answered.push_back(subject);
                else refused++;
            }
        });
    for (std::thread& t : posters) t.join();
    prlimit(pid, RLIMIT_NOFILE, &was, nullptr);
    readers.clear();
    EXPECT_GT(refused.load(), 0) << "descriptors never ran out";
    EXPECT_FALSE(answered.empty()) << "no post got through";
    EXPECT_TRUE(has(s.logs(), "Too many open files"));
    restart();
    std::map<std::string, int> seen;
    for (const auto& [num, article] : readable()) seen[article]++;
    for (const std::string& a : answered) EXPECT_EQ(seen[a + "|body"], 1) << a;
    expect_each_number_once();
    EXPECT_TRUE(post(way::news, "After-the-run", "fresh", token("alice")));
    expect_each_number_once();
}

// The syncs that began before each answer: the record holding the numbers
// is among them for every way of posting, and the group's first bucket
// files bring their folder and the folder above it, with the first post alone.
TEST_F(GroupNumbers, TheNumbersRecordIsSyncedBeforeThePostIsAnswered) {
    const std::string log = s.dir.file("syncs.log");
    ktest::libc_log_syncs(s.env, log);
    begin();
    const std::string tok = token("alice");
    const std::string folder = s.dir.file("items/1"), items = s.dir.file("items");
    auto synced_since = [&](size_t from) {
        std::vector<std::string> lines;
        std::istringstream in(ktest::read_file(log).substr(from));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    auto count = [](const std::vector<std::string>& lines, const std::string& path) {
        int n = 0;
        for (const std::string& l : lines) n += l == path;
        return n;
    };
    bool first = true;
    for (int round = 0; round < 2; round++)
        for (way w : all_ways) {
            SCOPED_TRACE(way_name(w));
            const size_t from = ktest::read_file(log).size();
            ASSERT_TRUE(post(w, std::string("Synced ") + way_name(w) + std::to_string(round), "x", tok));
            const std::vector<std::string> syncs = synced_since(from);
            EXPECT_GE(count(syncs, s.dir.file("groups.dat")), 1) << ktest::read_file(log).substr(from);
            EXPECT_GE(count(syncs, s.dir.file("items/1/i_100.idx")), 1);
            // Both new files' folders, in one batch.
            EXPECT_EQ(count(syncs, folder) > 0, first) << ktest::read_file(log).substr(from);
            EXPECT_EQ(count(syncs, items) > 0, first) << ktest::read_file(log).substr(from);
            first = false;
        }
}

} // namespace
