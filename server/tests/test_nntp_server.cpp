// The news server with real readers: a line client of our own for exact
// replies, python's nntplib and socat.
#include "group_fixture.h"
#include "line_client.h"
#include "server_cli.h"
#include "testsupport.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One reader connection.
class Reader : public LineClient {
public:
    using LineClient::LineClient;
    // The lines of a multi-line reply up to its "." line (undotted).
    std::vector<std::string> block() {
        // An article's blank line also arrives as an empty string, so an empty string alone cannot
        // end the loop. Only when buf_ is drained too and the peer has closed does it stop, which
        // keeps a dropped connection from looping for ever. The caller then gets the lines read so
        // far.
        std::vector<std::string> out;
        for (std::string l = line(); l != "."; l = line()) {
            if (l.empty() && buf_.empty() && !alive()) break;
            // The sender doubles a leading dot so that a body line cannot pass for the closing "."
            // line. Taking one away turns "..dotted" back into ".dotted"; a line with one leading
            // dot stays as it is.
            out.push_back(l.rfind("..", 0) == 0 ? l.substr(1) : l);
        }
        return out;
    }
    // Asks without waiting: a poll that finds nothing to read, or fails, counts as alive. When the
    // socket is readable, MSG_PEEK tells data from the end of the stream (recv gives 0) and leaves
    // the byte queued for the next real read.
    bool alive() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return true;
        char b;
        return recv(fd_, &b, 1, MSG_PEEK) > 0;
    }
    // AUTHINFO with these credentials; the two replies.
    std::string login(const std::string& user, const std::string& pass) {
        // The user goes first, because the server answers AUTHINFO PASS with 482 when it has no
        // name yet. Both replies come back joined by "|", so that one comparison covers the
        // exchange, as in "381 Password Required|281 OK". The password is sent whatever the first
        // reply was.
        const std::string first = ask("AUTHINFO USER " + user);
        return first + "|" + ask("AUTHINFO PASS " + pass);
    }
    // POST of the article lines; the two replies.
    std::string post(const std::vector<std::string>& lines) {
        std::string first = ask("POST");
        // Without a 340 the server is not reading an article, and the lines would be taken as
        // commands. The single reply is returned instead, with no "|" in it.
        if (first.rfind("340", 0) != 0) return first;
        // The lines go out as given, with no dot added: a test that wants ".x" in the article has
        // to pass "..x", and a plain "." would end the post early. An empty string is the blank
        // line between headers and body.
        for (const std::string& l : lines) send(l);
        return first + "|" + ask(".");
    }
};

// Every line gets its newline, the last one too, so a search for "\nPOST\n" matches a whole line
// anywhere but at the very start of the text.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// A test calls start_news first, then make_general if it needs a group, and then opens its Readers
// on nntp_port. The server s, client() and the web form's post() come from the base fixture;
// Reader::post is a different call, which sends an article.
class NntpServerTest : public GroupServerTest {
protected:
    int nntp_port = 0;
    std::string news_settings;
    // Starts a server on free ports with the accounts admin, alice and bob, and returns once the
    // news port greets. The extra settings are whole lines, each with its own newline. ASSERT_
    // macros return from the function they stand in, so this helper and the ones below have to be
    // void.
    void start_news(const std::string& extra = "") {
        nntp_port = ktest::free_port();
        const int smtp_port = ktest::free_port();
        // Kept in the fixture because restart_news starts the next run with the same text, and so
        // with the same ports and extra lines. The mail host is a loopback address.
        news_settings = "smtp_host 127.0.0.1:1\nsmtp_listen true\nsmtp_port " + std::to_string(smtp_port) +
                        "\nnntp_listen true\nnntp_port " + std::to_string(nntp_port) + "\n" + extra;
        ASSERT_TRUE(start_with_users(s, {"admin"}, "pw", news_settings));
        ASSERT_EQ(servercli::kestrum(s, {"-set_user", "alice", "pw-a"}).status, 0);
        const std::string bob =
            post("cmd=r_newuser&user=bob&pass=bobpw&pass2=bobpw&display=Bob&email=bob%40example.org");
        // Each try opens a new connection, since one that failed cannot be used again. The
        // greeting has to name localhost, the host that also appears in the Xref lines and message
        // ids the tests compare.
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                Reader r(nntp_port);
                return r.ok() && r.line().rfind("200 localhost ", 0) == 0;
            },
            std::chrono::seconds(10)));
    }
    // Stopped and started again on the same data, without faults.
    void restart_news() {
        s.stop();
        // A killed run can leave its pid file behind. After a clean stop there may be none, and
        // then the failed unlink does not matter.
        unlink(s.dir.file("work/kestrum.pid").c_str());
        // The injected fault is for the first run only. The environment is changed before the
        // start because a process gets it when it is launched; erasing a name that is not there
        // does nothing.
        s.env.erase("KESTRUM_FAIL");
        // A plain start, not start_with_users: the accounts, groups and articles have to come from
        // the data folder the last run left.
        ASSERT_TRUE(s.start(news_settings));
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                Reader r(nntp_port);
                return r.ok() && r.line().rfind("200 localhost ", 0) == 0;
            },
            std::chrono::seconds(10)));
    }
    // Group 1, "test.general General tests", with the news flag; bob takes its mail.
    void make_general(const std::string& more = "") {
        // An empty gid asks for a new group. The isnntp field is what opens it to news readers: a
        // group made without it is answered with 411. More form fields can be added through the
        // argument, each with its leading "&", such as "&ismoderated=on".
        ASSERT_TRUE(has(client("admin", "cmd=r_newgroup&gid=&title=General+tests&usenet=test.general&days=30&defaultpost=on"
                                        "&isnntp=on" + more),
                        "Create new group succeeded"));
        // The fixed gid=1 holds because this is the first group made on fresh data, so a test that
        // needs more groups makes them after this call.
        ASSERT_TRUE(has(client("bob", "cmd=cmd_sub_set&hid=1&gid=1&email=1&im=0&auto_open=0&del=0"), "Change OK"));
    }
};

TEST_F(NntpServerTest, PostSelectAndReadWithTheExactReplies) {
    start_news();
    make_general();
    Reader r(nntp_port);
    ASSERT_TRUE(has(r.line(), "200 localhost"));
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    // "..dotted" is the sent form of ".dotted". The server stores it with one dot and doubles it
    // again in its reply, and block() undoes that, so the article is searched for ".dotted" below.
    EXPECT_EQ(r.post({"From: Carol <carol@example.org>", "Newsgroups: test.general", "Subject: hello group", "",
                      "first line", "..dotted"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|240 Article posted ok");
    // The numbers after 211 are the count, the first and the last article. With one article stored
    // all three are 1.
    EXPECT_EQ(r.ask("GROUP test.general"), "211 1 1 1 test.general group selected");
    const std::string head = r.ask("ARTICLE 1");
    EXPECT_TRUE(std::regex_match(head, std::regex("220 1 <[^>]+> article retrieved - article follows"))) << head;
    const std::string art = joined(r.block());
    EXPECT_TRUE(has(art, "Subject: hello group\n")) << art;
    EXPECT_TRUE(has(art, "Newsgroups: test.general\n")) << art;
    EXPECT_TRUE(has(art, "Xref: localhost test.general:1\n")) << art;
    EXPECT_TRUE(has(art, "Message-ID: <A921.")) << art; // generated: the reader gave none
    EXPECT_TRUE(has(art, "\n.dotted\n")) << art;
    EXPECT_EQ(r.ask("QUIT"), "205 Goodbye");
}

// The ids the server makes for articles a reader posts without one never
// repeat after a restart, clean or killed, also within the same second: the
// counter part of each run's ids goes on past the last run's.
TEST_F(NntpServerTest, MadeMessageIdsGoOnAcrossRestarts) {
    start_news();
    make_general();
    std::vector<std::pair<long, long>> ids; // time and counter of each made id
    // The argument has to be the number the new article will get, as STAT reads that number back:
    // 1 for the first post, 2 for the second, and so on across the restarts. Each call opens its
    // own connection, because a restart ends the earlier ones.
    auto post_one = [&](int n) {
        Reader r(nntp_port);
        r.line();
        ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
        ASSERT_TRUE(has(r.post({"From: Carol <carol@example.org>", "Newsgroups: test.general",
                                "Subject: made id " + std::to_string(n), "", "body"}),
                        "|240 "));
        r.ask("GROUP test.general");
        const std::string head = r.ask("STAT " + std::to_string(n));
        std::smatch m;
        // The reply holds the whole id, so "<A921.1700000000.7@localhost>" would give the pair
        // 1700000000 and 7. An id of another form fails here and adds no pair.
        ASSERT_TRUE(std::regex_search(head, m, std::regex("^223 \\d+ <A921\\.(\\d+)\\.(\\d+)@localhost>"))) << head;
        ids.emplace_back(std::stol(m[1].str()), std::stol(m[2].str()));
    };
    post_one(1);
    post_one(2);
    restart_news();
    post_one(3);
    // Killed: nothing is saved at a stop that the next run needs.
    s.proc.kill_now();
    s.stop();
    restart_news();
    post_one(4);
    // An ASSERT_ inside the lambda leaves only the lambda, so a failed call would just add no
    // pair. The count catches that before the pairs are compared.
    ASSERT_EQ(ids.size(), 4u);
    // Only the counters are compared, each with the one before it. The times may be equal when two
    // runs fall in the same second, so they prove nothing about order.
    for (size_t k = 1; k < ids.size(); k++)
        EXPECT_GT(ids[k].second, ids[k - 1].second) << "id " << k + 1 << " after id " << k;
}

// "240" only for an article on disk: a failed sync of its item or index
// file answers 441 and cuts it back, so that the reader's retry is stored
// once; the commands sent behind the post are answered after it, in order.
class NntpSyncFault : public NntpServerTest, public testing::WithParamInterface<const char*> {};

TEST_P(NntpSyncFault, APostWhoseSyncFailsIsRefusedAndNotListed) {
    // Set ahead of start_news, since the server process takes its environment at launch. The
    // parameter names the file to fail and the error, EIO; the test counts on the first post
    // meeting the fault and the second getting through.
    s.env["KESTRUM_FAIL"] = GetParam();
    start_news();
    make_general();
    Reader r(nntp_port);
    ASSERT_TRUE(has(r.line(), "200 localhost"));
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    const std::vector<std::string> article = {"From: Carol <carol@example.org>", "Newsgroups: test.general",
                                              "Subject: first try", "Message-ID: <try@example.org>", "", "text"};
    // The post and a command behind it in one piece.
    ASSERT_EQ(r.ask("POST"), "340 Command DATA Start mail input; end with <CRLF>.<CRLF>");
    // Article, closing dot and HELP travel in one send, so the next command can already be with
    // the server while the post's outcome is still open. The 441 must nevertheless come first and
    // the help text second.
    std::string piece;
    for (const std::string& l : article) piece += l + "\r\n";
    r.send(piece + ".\r\nHELP");
    EXPECT_EQ(r.line(), "441 Unable to write item");
    EXPECT_EQ(r.line(), "100 Help text follows");
    r.block();
    const std::string data = "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|";
    // The retry carries the Message-ID of the refused post. Had the failed try left that id
    // behind, this would get the 441 that the third post gets for a real duplicate.
    EXPECT_EQ(r.post(article), data + "240 Article posted ok");
    EXPECT_EQ(r.post(article).rfind(data + "441 ", 0), 0u); // the same Message-ID again
    r.ask("QUIT");
    restart_news();
    Reader again(nntp_port);
    ASSERT_TRUE(has(again.line(), "200 localhost"));
    ASSERT_EQ(again.login("alice", "pw-a"), "381 Password Required|281 OK");
    // Read after a restart, so the answer comes from what is on disk: one article, neither none
    // nor two. Only "211 1 " is compared, which leaves the first and last numbers open.
    EXPECT_EQ(again.ask("GROUP test.general").substr(0, 6), "211 1 ");
    EXPECT_EQ(again.ask("STAT <try@example.org>").substr(0, 4), "223 ");
}

// The test runs once for each file, because an article needs both and a failure of either has to
// refuse it.
INSTANTIATE_TEST_SUITE_P(ItemAndIndexFile, NntpSyncFault,
                         testing::Values("fsync:i_100.itm:1:EIO", "fsync:i_100.idx:1:EIO"));

// "240" goes once the article's own files are synced: the poster's count of
// posts, written when the article is on disk, is synced behind the answer
// (in a later turn's batch), not before it.
TEST_F(NntpServerTest, APostIsAnsweredOnceItsArticleIsSyncedNotAfterThePostersCount) {
    // A machine without strace fails the test instead of skipping it, so that the order of syncs
    // and answers does not go unchecked unnoticed.
    if (const std::string missing = ktest::missing_tools({"/usr/bin/strace"}); !missing.empty()) GTEST_FAIL() << missing;
    start_news();
    make_general();
    Reader r(nntp_port);
    ASSERT_TRUE(has(r.line(), "200 localhost"));
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    auto article = [](int i) {
        return std::vector<std::string>{"From: Carol <carol@example.org>", "Newsgroups: test.general",
                                        "Subject: count " + std::to_string(i), "", "text " + std::to_string(i)};
    };
    const std::string posted = "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|240 Article posted ok";
    ASSERT_EQ(r.post(article(0)), posted); // the group's files exist before the trace
    const std::string trace = s.dir.file("strace.out");
    ktest::Process st;
    // -y prints the path behind each descriptor, which is how an fdatasync line can be matched to
    // i_100.itm or users.dat; -f follows the server's threads. sendto shows the answers, and
    // epoll_wait is traced only to see that the tracer has attached.
    ASSERT_TRUE(st.start({"/usr/bin/strace", "-f", "-qq", "-y", "-o", trace, "-e", "trace=fdatasync,sendto,epoll_wait",
                          "-p", std::to_string(s.proc.pid())}));
    // The first epoll_wait in the output shows that strace is attached. Posts sent before that
    // could have their syncs or answers missing from the trace.
    ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(trace), "epoll_wait"); }, std::chrono::seconds(10)));
    for (int i = 1; i <= 3; i++) ASSERT_EQ(r.post(article(i)), posted);
    EXPECT_EQ(r.ask("QUIT"), "205 Goodbye");
    // The last count's sync comes after its answer.
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            const std::string t = ktest::read_file(trace);
            const size_t last = t.rfind("240 Article posted ok");
            return last != std::string::npos && t.find("users.dat", last) != std::string::npos;
        },
        std::chrono::seconds(10)));
    // SIGINT makes strace detach and leaves the server running. Waiting for its end means that the
    // trace file is complete before it is read.
    kill(st.pid(), SIGINT);
    ASSERT_TRUE(st.wait(std::chrono::seconds(10)));
    std::istringstream lines(ktest::read_file(trace));
    int answers = 0;
    bool article_synced = false, count_synced = false;
    // Walks the trace in time order. An article's sync opens a new round and clears count_synced,
    // so a count left over from the post before may be synced ahead of it. Only a users.dat sync
    // between an article's sync and its answer is an error: "itm, 240, users.dat, itm, 240"
    // passes, "itm, users.dat, 240" fails.
    for (std::string l; std::getline(lines, l);) {
        if (has(l, "fdatasync(") && has(l, "i_100.itm")) article_synced = true, count_synced = false;
        if (has(l, "fdatasync(") && has(l, "users.dat")) count_synced = true;
        if (!has(l, "240 Article posted ok")) continue;
        answers++;
        EXPECT_TRUE(article_synced) << "answer " << answers << " before its article's sync";
        EXPECT_FALSE(count_synced) << "answer " << answers << " waited for the count's sync";
        // Cleared after each answer, so that one article's sync cannot vouch for the next answer.
        article_synced = false;
    }
    EXPECT_EQ(answers, 3);
}

TEST_F(NntpServerTest, CrossPostLimitAndTheNewsgroupsHeaderInAnyCase) {
    start_news();
    make_general();
    ASSERT_TRUE(has(client("admin", "cmd=r_newgroup&gid=&title=Second&usenet=test.second&days=30&isnntp=on&defaultpost=on"),
                    "Create new group succeeded"));
    ASSERT_TRUE(has(client("admin", "cmd=r_newgroup&gid=&title=Third&usenet=test.third&days=30&isnntp=on&defaultpost=on"),
                    "Create new group succeeded"));
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    // The settings give no limit here, and the reply names the default of 2 groups. Three
    // different groups are one too many, and the post is refused as a whole, not cut down to two.
    EXPECT_EQ(r.post({"Newsgroups: test.general,test.second,test.third", "Subject: three", "", "x"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|441 Posting failed, can not post to more "
              "than 2 groups");
    // An empty group shows in the range 0 0; the count before it reads 1 all the same.
    EXPECT_EQ(r.ask("GROUP test.general"), "211 1 0 0 test.general group selected"); // nothing stored
    EXPECT_EQ(r.post({"newsgroups: test.general", "Subject: lower case", "", "x"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|240 Article posted ok");
    // Named twice, then another group: both get it once.
    EXPECT_EQ(r.post({"Newsgroups: test.second test.second,test.third", "Subject: twice", "", "x"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|240 Article posted ok");
    // Still one article here: the double post named only the other two groups. It listed three
    // names but two different groups, within the limit of 2, and a space parted them as well as a
    // comma did.
    EXPECT_EQ(r.ask("GROUP test.general"), "211 1 1 1 test.general group selected");
    EXPECT_EQ(r.ask("GROUP test.second"), "211 1 1 1 test.second group selected");
    EXPECT_EQ(r.ask("GROUP test.third"), "211 1 1 1 test.third group selected");
    EXPECT_EQ(r.post({"Subject: nowhere", "", "x"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|441 Posting failed, no news groups "
              "specified");
    EXPECT_EQ(r.post({"Newsgroups: no.such", "Subject: nowhere", "", "x"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|441 Posting failed, no such group "
              "(no.such)");
}

TEST_F(NntpServerTest, LoginIsAskedForAndThePasswordNeverLogged) {
    // Both logs are switched on so that the commands readers send are written to files; the
    // password check at the end needs something to look through.
    start_news("log_debug on 10MB 2 flush\nlog_tcp_data on 10MB 2 flush\n");
    make_general();
    Reader r(nntp_port);
    r.line();
    EXPECT_EQ(r.ask("LIST"), "480 You must be authenticated. Setup your news-server name and password");
    // Written in lower case on purpose: the command word is recognized in any case, and the login
    // is asked for either way.
    EXPECT_EQ(r.ask("group test.general"), "480 You must be authenticated. Setup your news-server name and password");
    EXPECT_EQ(r.ask("AUTHINFO PASS x"), "482 Username not specified");
    EXPECT_EQ(r.ask("AUTHINFO WHAT x"), "502 authinfo command syntax error");
    EXPECT_EQ(r.ask("HELP"), "100 Help text follows");
    const std::vector<std::string> help = r.block();
    // The exact length of the help text: adding or removing a line in the server's help means
    // changing this number.
    EXPECT_EQ(help.size(), 19u);
    EXPECT_EQ(r.login("alice", "wrong"), "381 Password Required|502 Authentication Failed (Invalid user or password)");
    // A failed login must leave the connection unauthenticated, so the same command is still
    // turned down before the right password is given.
    EXPECT_EQ(r.ask("LIST"), "480 You must be authenticated. Setup your news-server name and password");
    EXPECT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    EXPECT_EQ(r.ask("Group test.general"), "211 1 0 0 test.general group selected");
    EXPECT_EQ(r.ask("SLAVE"), "202 Slave status noted");
    for (const char* cmd : {"CHECK x", "TAKETHIS x", "frobnicate"})
        EXPECT_EQ(r.ask(cmd), "500 Command not recognized") << cmd;
    EXPECT_EQ(r.ask("QUIT"), "205 Goodbye");
    // Stopped before the logs are read, so that the server is no longer writing to them.
    s.stop();
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(s.dir.file("log"))) {
        if (!f.is_regular_file()) continue;
        const std::string text = ktest::read_file(f.path().string());
        EXPECT_FALSE(has(text, "pw-a")) << f.path();
        all += text;
    }
    // Without this the password check above would also pass on empty logs.
    EXPECT_TRUE(has(all, "AUTHINFO PASS ****")); // the lines were logged, masked
}

// What a reader asks before it reads or posts: the capabilities, which follow
// the login, the reader mode with the posting right, and the server's clock.
TEST_F(NntpServerTest, ReadersAskForCapabilitiesModeAndDate) {
    start_news();
    make_general();
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.ask("CAPABILITIES"), "101 Capability list:");
    const std::string before = joined(r.block());
    // VERSION has to be the first line, hence the match at position 0. The names below are
    // searched with a newline on both sides to match whole lines, except IMPLEMENTATION, whose
    // value is left open.
    EXPECT_EQ(before.rfind("VERSION 2\n", 0), 0u) << before;
    for (const char* line : {"\nREADER\n", "\nAUTHINFO USER\n", "\nLIST ACTIVE NEWSGROUPS OVERVIEW.FMT\n",
                             "\nOVER\n", "\nIMPLEMENTATION "})
        EXPECT_TRUE(has(before, line)) << line << before;
    EXPECT_TRUE(has(before, "\nPOST\n")) << before;
    EXPECT_EQ(r.ask("POST"), "480 You must be authenticated. Setup your news-server name and password");
    // MODE READER before the login: posting becomes available with it.
    EXPECT_EQ(r.ask("MODE READER"), "200 Reader mode, posting permitted");
    EXPECT_EQ(r.ask("mode reader"), "200 Reader mode, posting permitted");
    EXPECT_EQ(r.ask("MODE STREAM"), "501 Unknown MODE variant");
    EXPECT_EQ(r.ask("DATE"), "480 You must be authenticated. Setup your news-server name and password");
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    EXPECT_EQ(r.ask("MODE READER"), "200 Reader mode, posting permitted");
    ASSERT_EQ(r.ask("capabilities"), "101 Capability list:");
    const std::string after = joined(r.block());
    EXPECT_TRUE(has(after, "\nPOST\n")) << after;
    EXPECT_TRUE(has(after, "\nREADER\n")) << after;
    // Once logged in there is nothing left to authenticate, so the offer has to vanish from the
    // list while READER and POST stay.
    EXPECT_FALSE(has(after, "AUTHINFO")) << after;
    const time_t asked = time(nullptr);
    const std::string date = r.ask("DATE");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(date, m, std::regex("111 (\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})"))) << date;
    // The reply's fields become a tm, whose years count from 1900 and months from 0: "20240305"
    // gives 124, 2 and 5. timegm reads them as UTC, so an answer in another zone's local time
    // would be off by far more than the 5 seconds allowed for the round trip.
    tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    EXPECT_LE(std::llabs(static_cast<long long>(timegm(&t) - asked)), 5) << date << " is UTC";
    // The post the capabilities promise goes through.
    EXPECT_EQ(r.post({"Newsgroups: test.general", "Subject: after mode reader", "", "x"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|240 Article posted ok");
}

// Where no login is asked, every command answers an anonymous reader at once.
TEST_F(NntpServerTest, WithoutALoginAskedTheReaderCommandsAnswerAnonymousReaders) {
    start_news("nntp_must_auth false\n");
    // No group is made, as none of these commands needs one. AUTHINFO USER is still offered
    // although no login is required, so a reader with an account can use it.
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.ask("CAPABILITIES"), "101 Capability list:");
    const std::string caps = joined(r.block());
    EXPECT_TRUE(has(caps, "\nPOST\n")) << caps;
    EXPECT_TRUE(has(caps, "\nAUTHINFO USER\n")) << caps;
    EXPECT_EQ(r.ask("MODE READER"), "200 Reader mode, posting permitted");
    EXPECT_EQ(r.ask("DATE").rfind("111 ", 0), 0u);
}

// Python's nntplib as it starts by default: MODE READER first, the
// capabilities read again after the login, then a post read back.
TEST_F(NntpServerTest, NntplibInReaderModeParsesTheCapabilitiesAndPosts) {
    start_news();
    make_general();
    // The warnings filter stands before the import because importing nntplib can itself give a
    // deprecation warning. usenetrc=False keeps a .netrc of the user running the tests out of it.
    // nntplib drops its stored capabilities at the login, so the second list is the one sent to a
    // logged-in reader.
    const std::string script = R"(
import sys, io, warnings
warnings.simplefilter("ignore")
import nntplib
s = nntplib.NNTP("127.0.0.1", int(sys.argv[1]), readermode=True, usenetrc=False, timeout=10)
caps = s.getcapabilities()
print("before", sorted(caps), caps.get("VERSION"))
s.login("alice", "pw-a")
caps = s.getcapabilities()
print("after", sorted(caps))
print("date", s.date()[1].year)
s.post(io.BytesIO(b"Newsgroups: test.general\r\nSubject: from reader mode\r\n\r\nposted body\r\n"))
resp, count, first, last, name = s.group("test.general")
resp, info = s.body(str(last))
print("body", b"|".join(info.lines).decode())
s.quit()
)";
    ktest::RunResult py = ktest::run_program({"/usr/bin/python3", "-c", script, std::to_string(nntp_port)});
    EXPECT_EQ(py.status, 0) << py.out << py.err;
    // Sorted and compared as whole lists, so a capability that is added or dropped shows up as a
    // failure here; a search for single names would miss an extra one.
    EXPECT_TRUE(has(py.out, "before ['AUTHINFO', 'IMPLEMENTATION', 'LIST', 'OVER', 'POST', 'READER', 'VERSION'] ['2']\n")) << py.out;
    EXPECT_TRUE(has(py.out, "after ['IMPLEMENTATION', 'LIST', 'OVER', 'POST', 'READER', 'VERSION']\n")) << py.out;
    EXPECT_TRUE(std::regex_search(py.out, std::regex("date 20\\d\\d\n"))) << py.out;
    EXPECT_TRUE(has(py.out, "body posted body")) << py.out;
}

// rtin as alice in a tmux session of its own (a UTF-8 terminal 120x40),
// reading test.general of the news server at port; the session ends with
// the object. The editor adds "typed in tin" to an article being written.
class TinInTmux {
public:
    // Only sets up the names; start() does the work. The process id in the socket name keeps test
    // programs that run at the same time on tmux servers of their own.
    explicit TinInTmux(int port) : port_(port), home_("kestrum-tin"), sock_("kestrum-tin-" + std::to_string(getpid())) {}
    // The members are destroyed after this body, so the folder with tmux's socket still exists
    // when kill-server needs it.
    ~TinInTmux() { tmux({"kill-server"}); }
    bool start() {
        mkdir(home_.file(".tin").c_str(), 0700);
        mkdir(home_.file("Mail").c_str(), 0700);
        // tin finds the login in .newsauth, as server, password, user, and the colon in .newsrc
        // marks the group as subscribed. The editor is a script that needs no keys: its empty loop
        // leaves f at the last argument, the article's file, and one line is appended to that.
        if (!ktest::write_file(home_.file(".tin/tinrc"), "mail_address=Alice <alice@example.org>\n") ||
            !ktest::write_file(home_.file(".newsauth"), "127.0.0.1 pw-a alice\n") ||
            !ktest::write_file(home_.file(".newsrc"), "test.general:\n") ||
            !ktest::write_file(home_.file("editor"),
                               "#!/bin/sh\nfor f; do :; done\nprintf 'typed in tin\\n' >> \"$f\"\n"))
            return false;
        // The first file holds a password, so only its owner may read it; the editor needs the
        // execute bit before tin can run it.
        chmod(home_.file(".newsauth").c_str(), 0600);
        chmod(home_.file("editor").c_str(), 0700);
        // tin refuses every post on a machine whose host name has no domain: it
        // runs with a name of its own.
        const std::string uts = geteuid() == 0 ? "--uts" : "--user --map-root-user --uts";
        const std::string command = "/usr/bin/unshare " + uts + " /bin/sh -c 'hostname news.example.org && HOME=" +
                                    home_.path() + " TIN_HOMEDIR=" + home_.path() + " EDITOR=" +
                                    home_.file("editor") + " exec /usr/bin/rtin -g 127.0.0.1 -p " +
                                    std::to_string(port_) + " -X'";
        // -d starts the session detached, so this returns at once and needs no terminal. Status 0
        // says that the session was made, not that tin came up; the tests learn that from shows().
        return tmux({"new-session", "-d", "-x", "120", "-y", "40", command}).status == 0;
    }
    // Every call names the same private socket, so all of them reach this object's session.
    // /dev/null as the configuration keeps the user's own key bindings out, and the empty TMUX
    // lets the tests run from inside a tmux session.
    ktest::RunResult tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/tmux", "-u", "-L", sock_, "-f", "/dev/null"});
        ktest::RunOptions o;
        o.env["TMUX_TMPDIR"] = home_.path(); // its socket goes with the folder
        o.env["TMUX"] = "";
        o.env["LANG"] = "C.UTF-8";
        o.env["LC_ALL"] = "C.UTF-8";
        return ktest::run_program(args, o);
    }
    std::string screen() { return tmux({"capture-pane", "-p"}).out; }
    // Polls the visible screen for up to 20 seconds and gives false when the text does not appear.
    // Keys are sent only after the prompt they answer is seen, since a key sent too early would go
    // to another screen.
    bool shows(const std::string& text) {
        return ktest::wait_until([&] { return has(screen(), text); }, std::chrono::seconds(20));
    }

private:
    int port_;
    ktest::TempDir home_;
    std::string sock_;
};

// tin, a reader that starts with MODE READER, posts from its quick post
// mode, driven in tmux as a person would; nntplib reads the article back.
TEST_F(NntpServerTest, TinPostsAnArticleThatNntplibReads) {
    // Missing tools fail the test by name, rather than letting it time out later on an empty
    // screen.
    const std::string missing = ktest::missing_tools({"rtin", "tmux", "unshare"});
    ASSERT_TRUE(missing.empty()) << missing;
    start_news();
    make_general();
    TinInTmux tin(nntp_port);
    ASSERT_TRUE(tin.start()) << tin.screen();
    // The list of groups, then its post command.
    ASSERT_TRUE(tin.shows("test.general")) << tin.screen();
    tin.tmux({"send-keys", "w"}); // posts to the group under the cursor
    ASSERT_TRUE(tin.shows("Post subject")) << tin.screen();
    // tmux types the first argument as text and presses the key named by the second. The "p=post"
    // prompt that follows comes after the editor script has run and ended by itself.
    tin.tmux({"send-keys", "from tin in tmux", "Enter"});
    ASSERT_TRUE(tin.shows("p=post")) << tin.screen();
    tin.tmux({"send-keys", "p"});
    const bool posted = tin.shows("Article posted");
    ASSERT_TRUE(posted) << tin.screen();
    // Reads the group's last article with a login of its own, so what is checked is what the
    // server hands to another reader, not what tin shows. The User-Agent line proves that tin
    // wrote it.
    const std::string script = R"(
import sys, warnings
warnings.simplefilter("ignore")
import nntplib
s = nntplib.NNTP("127.0.0.1", int(sys.argv[1]), user="alice", password="pw-a", usenetrc=False, timeout=10)
resp, count, first, last, name = s.group("test.general")
resp, info = s.article(str(last))
for l in info.lines:
    print(l.decode())
s.quit()
)";
    ktest::RunResult py = ktest::run_program({"/usr/bin/python3", "-c", script, std::to_string(nntp_port)});
    EXPECT_EQ(py.status, 0) << py.out << py.err;
    EXPECT_TRUE(has(py.out, "Subject: from tin in tmux\n")) << py.out;
    EXPECT_TRUE(has(py.out, "User-Agent: tin/")) << py.out;
    EXPECT_TRUE(has(py.out, "\ntyped in tin\n")) << py.out;
}

// The value of the header name in HEAD's lines, "(none)" when absent.
std::string head_value(const std::vector<std::string>& head, const std::string& name) {
    // The name is matched with its case and the first match wins. For "Subject: s1" the value
    // starts at 7 + 2 = 9. A folded header gives only its first line. "(none)" is also what XHDR
    // answers for a header that is absent, so the two can be compared directly.
    for (const std::string& l : head)
        if (l.rfind(name + ": ", 0) == 0) return l.substr(name.size() + 2);
    return "(none)";
}

// Empty fields between tabs are kept, so positions stay right: "a\t\tb" gives three fields. An
// empty field after the last tab is dropped, as getline finds nothing more to read.
std::vector<std::string> tab_fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
    return out;
}

// Two authors whose names are out of ASCII post, one in UTF-8 and one in
// ISO-8859-1: the overview and XHDR give subjects and authors as HEAD does,
// 7-bit in encoded words, and tin in a UTF-8 terminal shows them exactly in
// its group index and its article view.
TEST_F(NntpServerTest, TinShowsSubjectsAndAuthorsOfEveryScript) {
    const std::string missing = ktest::missing_tools({"rtin", "tmux", "unshare"});
    ASSERT_TRUE(missing.empty()) << missing;
    start_news();
    make_general();
    // New accounts by the sign-up form; their logins below prove them made.
    post("cmd=r_newuser&user=juergen&pass=jpw12345&pass2=jpw12345&display=J%C3%BCrgen+Gro%C3%9F&email=j%40example.org");
    post("cmd=r_newuser&user=francois&pass=fpw12345&pass2=fpw12345&display=Fran%C3%A7ois+Lef%C3%A8vre"
         "&email=f%40example.org");
    // lines is the article as posted; subject and author are the decoded texts a person should see
    // on the screen. The articles carry no From line, so the author expected is the display name
    // from the account's sign-up.
    struct Article {
        const char* user;
        const char* pass;
        std::vector<std::string> lines;
        const char* subject;
        const char* author;
    };
    // The first subject is raw UTF-8 in the header. The second is an encoded word in which "_"
    // stands for a space and "=E9" for the ISO-8859-1 byte of "é", so "Caf=E9_cr=E8me" reads "Café
    // crème".
    const Article articles[] = {
        {"juergen", "jpw12345",
         {"Newsgroups: test.general", "Subject: Grüße aus Köln", "Content-Type: text/plain; charset=utf-8", "",
          "utf-8 body"},
         "Grüße aus Köln", "Jürgen Groß"},
        {"francois", "fpw12345",
         {"Newsgroups: test.general", "Subject: =?iso-8859-1?q?Caf=E9_cr=E8me_=E0_Gen=E8ve?=",
          "Content-Type: text/plain; charset=iso-8859-1", "", "latin body"},
         "Café crème à Genève", "François Lefèvre"},
    };
    for (const Article& a : articles) {
        Reader p(nntp_port);
        p.line();
        ASSERT_EQ(p.login(a.user, a.pass), "381 Password Required|281 OK");
        ASSERT_TRUE(has(p.post(a.lines), "|240")) << a.user;
    }
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    ASSERT_EQ(r.ask("GROUP test.general"), "211 2 1 2 test.general group selected");
    std::string sent;
    // Runs a command with a multi-line reply and also adds everything to sent. That text explains
    // a failure and is checked as a whole for bytes outside ASCII at the end.
    auto block = [&](const std::string& ask) {
        const std::string first = r.ask(ask);
        std::vector<std::string> lines = r.block();
        sent += ask + " -> " + first + "\n" + joined(lines);
        return lines;
    };
    const std::vector<std::string> over = block("XOVER 1-2"), over2 = block("OVER 1-2");
    const std::vector<std::string> subjects = block("XHDR Subject 1-2"), authors = block("XHDR from 1-2");
    ASSERT_EQ(over.size(), 2u) << sent;
    EXPECT_EQ(over2, over);
    ASSERT_EQ(subjects.size(), 2u) << sent;
    ASSERT_EQ(authors.size(), 2u) << sent;
    // Article i stands at index i - 1 in each listing. In an overview line field 0 is the number,
    // 1 the subject and 2 the author. HEAD is the measure for the others: they must give the same
    // encoded text, not just one that decodes alike.
    for (int i = 1; i <= 2; i++) {
        const std::vector<std::string> head = block("HEAD " + std::to_string(i));
        const std::vector<std::string> fields = tab_fields(over[i - 1]);
        ASSERT_GE(fields.size(), 3u) << over[i - 1];
        EXPECT_EQ(fields[1], head_value(head, "Subject")) << sent;
        EXPECT_EQ(fields[2], head_value(head, "From")) << sent;
        EXPECT_EQ(subjects[i - 1], std::to_string(i) + " " + head_value(head, "Subject")) << sent;
        EXPECT_EQ(authors[i - 1], std::to_string(i) + " " + head_value(head, "From")) << sent;
        EXPECT_TRUE(has(fields[1], "=?UTF-8?")) << fields[1];
        EXPECT_TRUE(has(fields[2], "=?UTF-8?")) << fields[2];
    }
    // The loop variable is unsigned because plain char may be signed; a byte such as 0xC3 would
    // then be negative and pass as below 0x80.
    for (unsigned char ch : sent) ASSERT_LT(ch, 0x80) << sent;

    TinInTmux tin(nntp_port);
    ASSERT_TRUE(tin.start()) << tin.screen();
    ASSERT_TRUE(tin.shows("test.general")) << tin.screen();
    tin.tmux({"send-keys", "Enter"}); // the group's index
    for (const Article& a : articles) {
        EXPECT_TRUE(tin.shows(a.subject)) << a.subject << "\n" << tin.screen();
        EXPECT_TRUE(tin.shows(a.author)) << a.author << "\n" << tin.screen();
    }
    tin.tmux({"send-keys", "Enter"}); // the first article
    // The body text appears only in the article view, so waiting for it makes sure the author and
    // subject checked next are not the ones left on the index screen.
    ASSERT_TRUE(tin.shows("utf-8 body")) << tin.screen();
    EXPECT_TRUE(tin.shows("Jürgen Groß")) << tin.screen();
    EXPECT_TRUE(tin.shows("Grüße aus Köln")) << tin.screen();
    tin.tmux({"send-keys", "Tab"}); // the next unread one
    ASSERT_TRUE(tin.shows("latin body")) << tin.screen();
    EXPECT_TRUE(tin.shows("François Lefèvre")) << tin.screen();
    EXPECT_TRUE(tin.shows("Café crème à Genève")) << tin.screen();
}

TEST_F(NntpServerTest, ListingsAndNavigation) {
    start_news("max_cross_post 3\n");
    make_general();
    ASSERT_TRUE(has(client("admin", "cmd=r_newgroup&gid=&title=Hidden&usenet=comp.hidden&days=30"),
                    "Create new group succeeded")); // no news flag
    ASSERT_TRUE(has(client("admin", "cmd=r_newgroup&gid=&title=Lang&usenet=comp.lang&days=30&isnntp=on&defaultpost=on"),
                    "Create new group succeeded"));
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    for (int i = 1; i <= 3; i++)
        ASSERT_TRUE(has(r.post({"Newsgroups: test.general", "Subject: s" + std::to_string(i), "", "b"}), "|240"));
    // The reply is compared as a prefix, since some answers go on with a message id that is not
    // known beforehand.
    struct Case {
        const char* cmd;
        const char* reply;
    };
    // The order matters, as the cases share one connection and its current article. Before the
    // GROUP that succeeds nothing is selected. After it the current article is 1: NEXT moves to 2
    // and 3, a further NEXT fails and stays at 3, so LAST gives 2. STAT 0 fails without moving it.
    const Case cases[] = {
        {"STAT 1", "412 no newsgroup has been selected"},
        {"NEXT", "422 no next article in this group"},
        {"GROUP comp.hidden", "411 not accessible via nntp"},
        {"GROUP no.such", "411 no such news group"},
        {"GROUP TEST.GENERAL", "411 no such news group"},
        {"LISTGROUP comp.hidden", "412 no such news group (comp.hidden)"},
        {"LIST ACTIVE.TIMES", "503 Not implemented at this time"},
        {"LIST subscriptions", "503 Not implemented at this time"},
        {"LIST bogus", "501 Command syntax not supported"},
        {"NEWNEWS x 990101 000000", "500 sorry newnews is not implemented"},
        {"GROUP test.general", "211 3 1 3 test.general group selected"},
        {"STAT 0", "423 no such article number in this group"},
        {"LAST", "422 no previous article in this group"},
        {"NEXT", "223 2 <"},
        {"NEXT", "223 3 <"},
        {"NEXT", "422 no next article in this group"},
        {"LAST", "223 2 <"},
        {"STAT 9", "423 no such article number in this group"},
        {"ARTICLE 9", "423 No such article. It has probably been deleted or has expired."},
        {"ARTICLE <nobody@nowhere>", "430 That article has been deleted"},
    };
    for (const Case& c : cases) {
        const std::string got = r.ask(c.cmd);
        EXPECT_EQ(got.rfind(c.reply, 0), 0u) << c.cmd << " -> " << got;
    }
    EXPECT_EQ(r.ask("LIST"), "215 Information follows");
    // LIST gives the last number before the first, the reverse of GROUP: "3 1" for articles 1 to
    // 3. The group without the news flag is left out here and in the lists below.
    EXPECT_EQ(joined(r.block()), "comp.lang 0 0 y\ntest.general 3 1 y\n");
    EXPECT_EQ(r.ask("LIST ACTIVE test.*"), "215 Information follows");
    EXPECT_EQ(joined(r.block()), "test.general 3 1 y\n");
    EXPECT_EQ(r.ask("LIST NEWSGROUPS"), "215 Information follows");
    EXPECT_EQ(joined(r.block()), "comp.lang\tLang\ntest.general\tGeneral tests\n");
    EXPECT_EQ(r.ask("LIST OVERVIEW.FMT"), "215 Information follows");
    EXPECT_EQ(joined(r.block()), "Subject:\nFrom:\nDate:\nMessage-ID:\nReferences:\nBytes:\nLines:\nXref:full\n");
    EXPECT_EQ(r.ask("LISTGROUP test.general"), "211 list of article numbers follow");
    EXPECT_EQ(joined(r.block()), "1\n2\n3\n");
    // The year has two digits: 99 is taken as 1999, so both news groups are newer, and 38 as 2038,
    // so none is. A date of only five digits is not refused and also lists both.
    EXPECT_EQ(r.ask("NEWGROUPS 991231 000000"), "231 list of new newsgroups follows");
    EXPECT_EQ(r.block().size(), 2u);
    EXPECT_EQ(r.ask("NEWGROUPS 380101 000000 GMT"), "231 list of new newsgroups follows");
    EXPECT_EQ(r.block().size(), 0u);
    EXPECT_EQ(r.ask("NEWGROUPS 99123 000000"), "231 list of new newsgroups follows");
    EXPECT_EQ(r.block().size(), 2u);
    // A message id of this server's form for another group selects that group.
    EXPECT_EQ(r.ask("GROUP comp.lang"), "211 1 0 0 comp.lang group selected");
    const std::string stat = r.ask("STAT <1_1_2@localhost>");
    EXPECT_EQ(stat.rfind("223 2 ", 0), 0u) << stat;
    // No GROUP is sent before this. comp.lang is empty, so the three subjects show that the STAT
    // by message id really moved the connection to test.general.
    EXPECT_EQ(r.ask("XHDR Subject 1-3"), "221 header (Subject) information follows");
    EXPECT_EQ(joined(r.block()), "1 s1\n2 s2\n3 s3\n");
    EXPECT_EQ(r.ask("XHDR X-None 2"), "221 header (X-None) information follows");
    EXPECT_EQ(joined(r.block()), "2 (none)\n");
}

TEST_F(NntpServerTest, OverviewLines) {
    start_news();
    make_general();
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    for (int i = 1; i <= 3; i++)
        ASSERT_TRUE(has(r.post({"Newsgroups: test.general", "Subject: s" + std::to_string(i), "", "b"}), "|240"));
    // With no group selected the reply is still 224, followed by an empty list. The block has to
    // be read, or its "." line would be taken for the next command's reply.
    EXPECT_EQ(r.ask("XOVER 1-"), "224 header (1-) information follows"); // no group yet
    EXPECT_TRUE(r.block().empty());
    ASSERT_EQ(r.ask("GROUP test.general"), "211 3 1 3 test.general group selected");
    EXPECT_EQ(r.ask("XOVER 1-"), "224 header (1-) information follows");
    const std::vector<std::string> lines = r.block();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines)
        EXPECT_TRUE(std::regex_match(l, std::regex("^\\d+\\t.*\\tXref: localhost test\\.general:\\d+$"))) << l;
    // Spells out the order of the fields: number, subject, author, date, message id, references,
    // bytes, lines, Xref. The two tabs in a row are the empty references, which must keep their
    // place so that the sizes do not shift.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("2\\ts2\\t[^\\t]*\\t[^\\t]+\\t<[^>]+>\\t\\t\\d+\\t\\d+\\t.*")))
        << lines[1];
    // An end beyond the last article is cut: 2-99 gives articles 2 and 3. No range at all gives an
    // empty list even with a group selected.
    EXPECT_EQ(r.ask("XOVER 2-99"), "224 header (2-99) information follows");
    EXPECT_EQ(r.block().size(), 2u);
    EXPECT_EQ(r.ask("XOVER 3"), "224 header (3) information follows");
    EXPECT_EQ(r.block().size(), 1u);
    EXPECT_EQ(r.ask("XOVER"), "224 header () information follows");
    EXPECT_TRUE(r.block().empty());
}

// An article with the file "../../x.txt" holding "file body\n" (base64).
std::vector<std::string> with_file() {
    // The path stands in both name and filename, so the file's name is the same whichever of them
    // is read. The empty strings end the headers of the article and of each part.
    return {"Newsgroups: test.general", "Subject: with a file", "MIME-Version: 1.0",
            "Content-Type: multipart/mixed; boundary=\"BB\"", "", "--BB", "Content-Type: text/plain", "",
            "see the file", "--BB", "Content-Type: text/plain; name=\"../../x.txt\"",
            "Content-Transfer-Encoding: base64", "Content-Disposition: attachment; filename=\"../../x.txt\"", "",
            "ZmlsZSBib2R5Cg==", "--BB--"};
}

TEST_F(NntpServerTest, FilesOverTheLimitOfAPublicGroupAreLinked) {
    // The decoded file has 10 bytes, over the 5 set here, so the article carries a link in place
    // of the base64 text. The link ends in "x.txt", without the folders of the name that was
    // posted.
    start_news("nntp_include_attachments 5\n");
    make_general();
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    ASSERT_TRUE(has(r.post(with_file()), "|240"));
    ASSERT_EQ(r.ask("GROUP test.general"), "211 1 1 1 test.general group selected");
    ASSERT_EQ(r.ask("ARTICLE 1").rfind("220 1 ", 0), 0u);
    const std::string art = joined(r.block());
    EXPECT_FALSE(has(art, "ZmlsZSBib2R5Cg==")) << art;
    EXPECT_TRUE(std::regex_search(art, std::regex("\nAttachment: http://localhost:\\d+/files/1/\\d+/x\\.txt\n")))
        << art;
}

TEST_F(NntpServerTest, AnAttachedFileIsStoredUnderItsBaseNameAndGivenAsAPart) {
    start_news();
    make_general();
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    EXPECT_EQ(r.post(with_file()), "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|240 Article posted ok");
    ASSERT_EQ(r.ask("GROUP test.general"), "211 1 1 1 test.general group selected");
    ASSERT_EQ(r.ask("ARTICLE 1").rfind("220 1 ", 0), 0u);
    const std::string art = joined(r.block());
    // The header is folded after the semicolon, so its boundary stands on a line of its own that
    // begins with a space. HEAD's last line is checked for that same form below.
    EXPECT_TRUE(has(art, "Content-Type: multipart/mixed;\n boundary=")) << art;
    EXPECT_TRUE(has(art, " name=\"x.txt\"\nContent-Transfer-Encoding: base64\n")) << art;
    EXPECT_TRUE(has(art, "ZmlsZSBib2R5Cg==")) << art;
    EXPECT_FALSE(has(art, "../")) << art;
    ASSERT_EQ(r.ask("HEAD 1").rfind("221 1 ", 0), 0u);
    const std::vector<std::string> head = r.block();
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(head.back().rfind(" boundary=\"", 0), 0u) << joined(head); // ends with the boundary, no preamble
    ASSERT_EQ(r.ask("BODY 1").rfind("222 1 ", 0), 0u);
    const std::vector<std::string> body = r.block();
    ASSERT_GE(body.size(), 3u);
    EXPECT_EQ(body[0], "This is a multi-part message in MIME format.");
    EXPECT_EQ(body[1].rfind("--", 0), 0u);
    std::string mail;
    // The mail is polled for because it may be queued after the post was answered. Waiting for
    // both bob's address and the unsubscribe text avoids checking a queue file that is only partly
    // written.
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            mail = ktest::read_file(s.dir.file("work/email.que"));
            return has(mail, "bob@example.org") && has(mail, "To unsubscribe");
        },
        std::chrono::seconds(10)))
        << mail;
    EXPECT_TRUE(has(mail, "To unsubscribe from this discussion, reply to this email with the subject")) << mail;
    EXPECT_TRUE(has(mail, "filename=\"x.txt\"")) << mail;
    EXPECT_TRUE(has(mail, "ZmlsZSBib2R5Cg==")) << mail;
}

TEST_F(NntpServerTest, ACancelFromAnotherReaderChangesNothing) {
    start_news();
    make_general();
    Reader a(nntp_port);
    a.line();
    ASSERT_EQ(a.login("alice", "pw-a"), "381 Password Required|281 OK");
    ASSERT_TRUE(has(a.post({"Newsgroups: test.general", "Subject: keep me", "Message-ID: <keep@example.org>", "",
                            "x"}),
                    "|240"));
    Reader b(nntp_port);
    b.line();
    ASSERT_EQ(b.login("bob", "bobpw"), "381 Password Required|281 OK");
    // bob has a valid login but did not post the article. The refusal is an answer to the post
    // itself, and the checks after it show that the article can still be found by number and by
    // id.
    const std::string got = b.post({"Newsgroups: test.general", "Subject: cmsg cancel <keep@example.org>",
                                    "Control: cancel <keep@example.org>", "", "cancel"});
    EXPECT_EQ(got.rfind("340 Command DATA Start mail input; end with <CRLF>.<CRLF>|441 You may not cancel that "
                        "article.",
                        0),
              0u)
        << got;
    EXPECT_EQ(b.ask("GROUP test.general"), "211 1 1 1 test.general group selected");
    EXPECT_EQ(b.ask("STAT <keep@example.org>").rfind("223 1 <keep@example.org>", 0), 0u);
    // The poster's own cancel takes the article away.
    EXPECT_EQ(a.post({"Newsgroups: test.general", "Subject: cancel", "Control: cancel <keep@example.org>", "", "c"}),
              "340 Command DATA Start mail input; end with <CRLF>.<CRLF>|240 Article posted ok");
    EXPECT_EQ(b.ask("STAT 1"), "423 no such article number in this group");
    // A missing article is skipped by both header listings.
    ASSERT_TRUE(has(a.post({"Newsgroups: test.general", "Subject: after", "", "x"}), "|240"));
    ASSERT_EQ(b.ask("GROUP test.general").rfind("211 ", 0), 0u);
    EXPECT_EQ(b.ask("XHDR Subject 1-"), "221 header (Subject) information follows");
    // The new article is number 2, right after the cancelled number 1, so the cancel message took
    // no number of its own.
    EXPECT_EQ(joined(b.block()), "2 after\n");
    EXPECT_EQ(b.ask("XOVER 1-2"), "224 header (1-2) information follows");
    const std::vector<std::string> over = b.block();
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].rfind("2\tafter\t", 0), 0u) << over[0];
}

TEST_F(NntpServerTest, AnArticleTooLargeIsReadToItsEndAndRefused) {
    start_news("max_file_size 1000\n"); // the most is 2 x 1000 + 100000 bytes
    make_general();
    Reader r(nntp_port);
    r.line();
    ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
    std::vector<std::string> lines = {"Newsgroups: test.general", "Subject: big", ""};
    // 1100 lines of 99 characters and a line end of two make 111100 bytes, over the limit of
    // 102000. They are all sent before the reply is read, and the GROUP that follows is answered
    // in step, so no rest of the article was taken as commands.
    for (int i = 0; i < 1100; i++) lines.push_back(std::string(99, 'x'));
    const std::string got = r.post(lines);
    EXPECT_EQ(got.rfind("340 Command DATA Start mail input; end with <CRLF>.<CRLF>|441 Article too large. Maximum "
                        "allowed is ",
                        0),
              0u)
        << got;
    EXPECT_EQ(r.ask("GROUP test.general"), "211 1 0 0 test.general group selected");
    // The refused article's temporary file must not stay behind.
    EXPECT_FALSE(ktest::file_exists(s.dir.file("work/n_0.tmp")));
}

// Real readers: python's nntplib and socat.
TEST_F(NntpServerTest, OtherReadersPostAndRead) {
    mkdir(s.dir.file("items").c_str(), 0700);
    // Written before the server starts. With the setting below, these lines come between the
    // headers and the body of an article that is read.
    ASSERT_TRUE(ktest::write_file(s.dir.file("items/nntp.add"), "ADDED ONE\nADDED TWO\n"));
    start_news("nntp_add_footers 2\n");
    make_general();
    const std::string script = R"(
import sys, io, warnings
warnings.simplefilter("ignore")
import nntplib
s = nntplib.NNTP("127.0.0.1", int(sys.argv[1]), user="alice", password="pw-a", readermode=False, timeout=10)
s.post(io.BytesIO(b"Newsgroups: test.general\r\nSubject: from nntplib\r\n\r\nbody one\r\n.leading dot\r\n"))
resp, count, first, last, name = s.group("test.general")
print(resp)
resp, overviews = s.over((first, last))
for num, over in overviews:
    print(num, over["subject"], over[":lines"])
resp, info = s.article(str(first))
for l in info.lines:
    print(l.decode())
s.quit()
)";
    ktest::RunResult py = ktest::run_program({"/usr/bin/env", "python3", "-c", script, std::to_string(nntp_port)});
    EXPECT_EQ(py.status, 0) << py.out << py.err;
    EXPECT_TRUE(has(py.out, "211 1 1 1 test.general group selected")) << py.out;
    EXPECT_TRUE(has(py.out, "1 from nntplib")) << py.out;
    EXPECT_TRUE(has(py.out, "\n\nADDED ONE\nADDED TWO\nbody one\n.leading dot\n")) << py.out;
    ktest::RunOptions in;
    // socat sends all the commands at once without waiting for replies, so the server has to work
    // through them in order. -t 5 keeps the connection open for up to 5 seconds after the input
    // ends, time for the answers to arrive.
    in.input = "AUTHINFO USER alice\r\nAUTHINFO PASS pw-a\r\nGROUP test.general\r\nBODY 1\r\nQUIT\r\n";
    ktest::RunResult so =
        ktest::run_program({"/usr/bin/socat", "-t", "5", "-", "TCP:127.0.0.1:" + std::to_string(nntp_port)}, in);
    EXPECT_TRUE(has(so.out, "222 1 <")) << so.out;
    EXPECT_TRUE(has(so.out, "205 Goodbye")) << so.out;
}

TEST_F(NntpServerTest, ArticlesAwaitingAModeratorStayAboveTheVisibleRange) {
    start_news();
    make_general("&ismoderated=on");
    Reader a(nntp_port), al(nntp_port);
    a.line();
    al.line();
    ASSERT_EQ(a.login("admin", "adminpw"), "381 Password Required|281 OK");
    ASSERT_EQ(al.login("alice", "pw-a"), "381 Password Required|281 OK");
    ASSERT_TRUE(has(a.post({"Newsgroups: test.general", "Subject: one", "", "x"}), "|240"));
    ASSERT_TRUE(has(a.post({"Newsgroups: test.general", "Subject: two", "", "x"}), "|240"));
    ASSERT_TRUE(has(al.post({"Newsgroups: test.general", "Subject: waits", "", "x"}), "|240"));
    ASSERT_TRUE(has(a.post({"Newsgroups: test.general", "Subject: four", "", "x"}), "|240"));
    // Article 3, from alice, waits for a moderator. Article 4 needs no approval but lies above it,
    // so the visible range stops at 2. A reader who had already seen 4 as the last number could
    // pass over 3 once it was approved.
    EXPECT_EQ(al.ask("GROUP test.general"), "211 2 1 2 test.general group selected");
    EXPECT_EQ(al.ask("LISTGROUP"), "211 list of article numbers follow");
    EXPECT_EQ(joined(al.block()), "1\n2\n");
    EXPECT_EQ(al.ask("XOVER 1-99"), "224 header (1-99) information follows");
    EXPECT_EQ(al.block().size(), 2u);
    EXPECT_EQ(al.ask("NEXT").rfind("223 2 <A921.", 0), 0u) << "the current article starts at the first";
    EXPECT_EQ(al.ask("NEXT"), "422 no next article in this group");
    EXPECT_EQ(al.ask("LAST").rfind("223 1 <", 0), 0u) << "NEXT left the current article at the highest visible";
}

TEST_F(NntpServerTest, TheMainPortShowsNumbersShiftedByTheGroupsOffset) {
    const int extra = ktest::free_port();
    start_news("nntp_extra_ports " + std::to_string(extra) + "\n");
    make_general();
    {
        Reader r(nntp_port);
        r.line();
        ASSERT_EQ(r.login("alice", "pw-a"), "381 Password Required|281 OK");
        for (int i = 1; i <= 3; i++)
            ASSERT_TRUE(has(r.post({"Newsgroups: test.general", "Subject: s" + std::to_string(i), "", "b"}), "|240"));
    }
    s.stop();
    // An offset of 100, as a renumbering leaves it.
    std::string f = ktest::read_file(s.dir.file("groups.dat"));
    // The records begin at byte 4 and have a fixed size, so a changed one is packed back into its
    // own place; an incomplete tail is left alone. This is done while the server is stopped, so
    // that no running server writes over it.
    for (size_t at = 4; at + GDAT_SIZE <= f.size(); at += GDAT_SIZE) {
        gdat g{};
        gdat_unpack(reinterpret_cast<const unsigned char*>(f.data() + at), &g);
        if (g.gid != 1) continue;
        g.nntp_offset = 100;
        gdat_pack(&g, reinterpret_cast<unsigned char*>(f.data() + at));
    }
    ASSERT_TRUE(ktest::write_file(s.dir.file("groups.dat"), f));
    ASSERT_TRUE(s.start("smtp_listen true\nnntp_listen true\nnntp_port " + std::to_string(nntp_port) +
                        "\nnntp_extra_ports " + std::to_string(extra) + "\n"));
    auto greeted = [](int port) {
        return ktest::wait_until(
            [&] {
                Reader r(port);
                return r.ok() && r.line().rfind("200 ", 0) == 0;
            },
            std::chrono::seconds(10));
    };
    ASSERT_TRUE(greeted(nntp_port));
    ASSERT_TRUE(greeted(extra));
    Reader m(nntp_port), x(extra);
    m.line();
    x.line();
    ASSERT_EQ(m.login("alice", "pw-a"), "381 Password Required|281 OK");
    ASSERT_EQ(x.login("alice", "pw-a"), "381 Password Required|281 OK");
    // The main port adds the offset to each number, 1 + 100 = 101 to 3 + 100 = 103, while the
    // extra port shows the stored ones. Ranges are read in the same shifted numbers, so "102-"
    // means stored articles 2 and 3, and Xref and LIST follow suit.
    EXPECT_EQ(m.ask("GROUP test.general"), "211 3 101 103 test.general group selected");
    EXPECT_EQ(x.ask("GROUP test.general"), "211 3 1 3 test.general group selected");
    EXPECT_EQ(m.ask("XOVER 102-"), "224 header (102-) information follows");
    const std::vector<std::string> over = m.block();
    ASSERT_EQ(over.size(), 2u);
    EXPECT_EQ(over[0].rfind("102\ts2\t", 0), 0u) << over[0];
    EXPECT_TRUE(has(over[1], "\tXref: localhost test.general:103")) << over[1];
    EXPECT_EQ(m.ask("ARTICLE 103").rfind("220 103 <", 0), 0u);
    EXPECT_TRUE(has(joined(m.block()), "Subject: s3\n"));
    EXPECT_EQ(m.ask("LISTGROUP"), "211 list of article numbers follow");
    EXPECT_EQ(joined(m.block()), "101\n102\n103\n");
    EXPECT_EQ(x.ask("STAT 3").rfind("223 3 <", 0), 0u);
    EXPECT_EQ(x.ask("LIST ACTIVE test.general"), "215 Information follows");
    EXPECT_EQ(joined(x.block()), "test.general 3 1 y\n");
    EXPECT_EQ(m.ask("LIST ACTIVE test.general"), "215 Information follows");
    EXPECT_EQ(joined(m.block()), "test.general 103 101 y\n");
}

bool greets(int port) {
    Reader r(port);
    return r.ok() && r.line().rfind("200 ", 0) == 0;
}

// Nothing listens on the port; a connection that was taken is closed again.
bool refuses(int port) {
    const int fd = ktest::connect_local(port);
    if (fd >= 0) close(fd);
    return fd < 0;
}

TEST_F(NntpServerTest, ListenersFollowTheSettingsOnAReload) {
    const int e1 = ktest::free_port();
    start_news("nntp_extra_ports " + std::to_string(e1) + "\n");
    // start_news waits for the main port only, so the extra one is waited for here.
    ASSERT_TRUE(ktest::wait_until([&] { return greets(e1); }, std::chrono::seconds(10)));
    // The settings without the news listener's lines, which each reload gives anew.
    std::string ini;
    // rfind with position 0 gives 0 only when the line starts with that word, so a line is kept
    // when all three results are non-zero; "not found" is non-zero too.
    for (const std::string& l : servercli::lines_of(ktest::read_file(s.dir.file("kestrumsvr.ini"))))
        if (l.rfind("nntp_port ", 0) && l.rfind("nntp_extra_ports ", 0) && l.rfind("nntp_listen ", 0)) ini += l + "\n";
    // The settings are written first and the file that triggers the reload second. The other way
    // round the server could reload the old settings.
    auto reload = [&](const std::string& more) {
        ASSERT_TRUE(ktest::write_file(s.dir.file("kestrumsvr.ini"), ini + more));
        ASSERT_TRUE(ktest::write_file(s.dir.file("work/kestrum.reload"), ""));
    };
    const int main2 = ktest::free_port(), e2 = ktest::free_port();
    // One reload covers three changes: the main port moves, e1 stays and e2 is new. Once the new
    // ports greet, the old main port has to be closed, which is then checked without waiting.
    reload("nntp_listen true\nnntp_port " + std::to_string(main2) + "\nnntp_extra_ports " + std::to_string(e1) + "," +
           std::to_string(e2) + "\n");
    EXPECT_TRUE(ktest::wait_until([&] { return greets(main2) && greets(e1) && greets(e2); }, std::chrono::seconds(10)));
    EXPECT_TRUE(refuses(nntp_port));
    // The reload leaves the server running and turns off only the news listener, so every port it
    // has used has to refuse, the first main port included.
    reload("nntp_port " + std::to_string(main2) + "\nnntp_listen false\n");
    EXPECT_TRUE(ktest::wait_until([&] { return refuses(nntp_port) && refuses(e1) && refuses(e2) && refuses(main2); },
                                  std::chrono::seconds(10)));
}

TEST_F(NntpServerTest, ReadersFromOtherAddressesAreTurnedAway) {
    const int port = ktest::free_port();
    ASSERT_TRUE(start_with_users(s, {"admin"}, "pw",
                                 "nntp_listen true\nnntp_users_from 10.*\nnntp_port " + std::to_string(port) + "\n"));
    std::string first;
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            Reader r(port);
            // Kept outside the lambda so that the line which ended the wait can be compared. A
            // failed connection leaves it empty and leads to another try.
            first = r.ok() ? r.line() : "";
            return !first.empty();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(first, "400 Can't connect from your IP address (127.0.0.1)");
}

} // namespace
