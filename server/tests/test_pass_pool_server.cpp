// Password hashes checked by the hashing threads of a real kestrumsvr: many
// logins at once with right and wrong passwords get the answers a check on
// the loop gives, the lockout still counts them, a connection closed while
// its hash is computed leaves nothing behind, and other requests are
// answered while hashes wait. Accounts of a batch file get their new
// passwords' hashes from the threads too, stored in the file's order, with
// the command answered once the last is stored.
#include "server_cli.h"
#include "server_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <poll.h>
#include <regex>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One request written at once on its own connection; the reply read later.
struct request {
    int fd = -1;
    std::string reply;
    bool done = false;
};

// hold_last: the form's last byte is left for release_last, so that many
// requests become whole at once.
int send_form(int port, const std::string& form, bool hold_last = false) {
    int fd = ktest::connect_local(port);
    if (fd < 0) return -1;
    std::string head = "POST /kestrum HTTP/1.0\r\nPragma: no-cache\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: " +
                       std::to_string(form.size()) + "\r\n\r\n" + form;
    if (hold_last) head.pop_back();
    if (write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

bool release_last(int fd, const std::string& form) { return write(fd, &form.back(), 1) == 1; }

std::string login_form(const std::string& user, const std::string& pass) {
    return "r_login=1&v1=2.6b&user=" + user + "&pass=" + pass;
}

// Reads every reply to its end, in the order they finish; the indexes in
// that order go to order. False when the bound passed first.
bool read_all(std::vector<request>& rs, std::vector<size_t>* order, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    size_t left = 0;
    for (const request& r : rs) left += r.fd >= 0 && !r.done;
    while (left > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::vector<pollfd> fds;
        std::vector<size_t> at;
        for (size_t i = 0; i < rs.size(); i++)
            if (rs[i].fd >= 0 && !rs[i].done) {
                fds.push_back({rs[i].fd, POLLIN, 0});
                at.push_back(i);
            }
        if (poll(fds.data(), fds.size(), 200) < 0) return false;
        for (size_t k = 0; k < fds.size(); k++) {
            if (!fds[k].revents) continue;
            request& r = rs[at[k]];
            char bf[4096];
            ssize_t n = read(r.fd, bf, sizeof bf);
            if (n > 0) {
                r.reply.append(bf, static_cast<size_t>(n));
                continue;
            }
            r.done = true;
            close(r.fd);
            r.fd = -1;
            left--;
            if (order) order->push_back(at[k]);
        }
    }
    return true;
}

// Sends a ping in the last place of rs after the requests before it, reads
// every reply, and expects the ping answered before half of the others (or
// before the share given).
void ping_overtakes(int port, std::vector<request>& rs, size_t share = 2) {
    const size_t n = rs.size() - 1;
    rs[n].fd = send_form(port, "ping=1&v1=2.6b");
    ASSERT_GE(rs[n].fd, 0);
    std::vector<size_t> order;
    ASSERT_TRUE(read_all(rs, &order, std::chrono::seconds(120)));
    EXPECT_TRUE(has(rs[n].reply, "OK")) << rs[n].reply;
    size_t ping_at = 0;
    while (ping_at < order.size() && order[ping_at] != n) ping_at++;
    EXPECT_LT(ping_at, n / share);
}

class PassPoolServer : public ::testing::Test {
protected:
    ktest::ServerRun s;
    void start(const std::string& threads) {
        ASSERT_TRUE(s.start("hash_threads " + threads + "\n")) << s.proc.out();
        std::string list;
        for (const char* name : {"admin", "anna", "ben", "cleo", "dan", "eve"})
            list += std::string(name) + " pass=pw-" + name + "\n";
        const std::string file = s.dir.file("users.txt");
        ASSERT_TRUE(ktest::write_file(file, list));
        ktest::RunResult made = servercli::kestrum(s, {"-setusers", file});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
    void TearDown() override {
        s.stop();
        EXPECT_TRUE(has(log("info.log"), "Password hashes are checked by"));
        EXPECT_FALSE(has(log("info.log"), "pw-")); // no password is ever logged
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    std::string ask(const std::string& form) { return serverstore::client_ask(s, form); }
    std::string log(const std::string& name) const { return ktest::read_file(s.dir.file("log/" + name)); }
    // -addusers of n accounts (prefix0.., password pw-prefixN) from a thread
    // into *made; true once the first account is stored (the log is written
    // later than that).
    bool batch_begun(const std::string& prefix, int n, ktest::RunResult* made, std::thread* cli) {
        std::string list;
        for (int i = 0; i < n; i++) list += prefix + std::to_string(i) + " pass=pw-" + prefix + std::to_string(i) + "\n";
        const std::string file = s.dir.file("batch.txt");
        if (!ktest::write_file(file, list)) return false;
        *cli = std::thread([this, made, file] { *made = servercli::kestrum(s, {"-addusers", file}); });
        return ktest::wait_until(
            [&] { return has(ktest::read_file(s.dir.file("users.dat")), "|0:" + prefix + "0|"); },
            std::chrono::seconds(20));
    }
};

TEST_F(PassPoolServer, ParallelLoginsGetTheAnswersOfTheirPasswords) {
    start("3");
    // Per name fewer wrong passwords than lock an address out.
    struct row {
        const char* user;
        const char* pass;
        bool ok;
    };
    std::vector<row> rows;
    for (int round = 0; round < 4; round++) {
        for (const char* u : {"anna", "ben", "cleo"}) {
            rows.push_back({u, round % 2 ? "wrong" : "", false});
            rows.push_back({u, nullptr, true});
        }
        rows.push_back({"nobody", "pw-x", false});
    }
    std::vector<request> rs(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const std::string pass = rows[i].pass ? rows[i].pass : std::string("pw-") + rows[i].user;
        rs[i].fd = send_form(s.port, login_form(rows[i].user, pass));
        ASSERT_GE(rs[i].fd, 0);
    }
    ASSERT_TRUE(read_all(rs, nullptr, std::chrono::seconds(60)));
    const std::string refusal = ask(login_form("anna", "wrong"));
    EXPECT_FALSE(has(refusal, "result success")) << refusal;
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(has(rs[i].reply, "result success"), rows[i].ok) << rows[i].user << " " << i << rs[i].reply;
        EXPECT_EQ(has(rs[i].reply, "user_data "), rows[i].ok) << rows[i].user << " " << i;
    }
    // Wrong passwords hashed beside the loop count as before: the tenth locks
    // the address out for that name, even with the right password after it.
    std::vector<request> wrong(10);
    for (request& r : wrong) r.fd = send_form(s.port, login_form("dan", "nope"));
    ASSERT_TRUE(read_all(wrong, nullptr, std::chrono::seconds(60)));
    for (const request& r : wrong) EXPECT_FALSE(has(r.reply, "result success")) << r.reply;
    const std::string locked = ask(login_form("dan", "pw-dan"));
    EXPECT_TRUE(has(locked, "Too many recent failed logins")) << locked;
    EXPECT_TRUE(has(ask(login_form("eve", "pw-eve")), "result success"));
}

TEST_F(PassPoolServer, LoginClosedWhileItsHashIsComputedLeavesNothingBehind) {
    start("1");
    std::vector<request> gone(8);
    for (request& r : gone) {
        r.fd = send_form(s.port, login_form("anna", "pw-anna"));
        ASSERT_GE(r.fd, 0);
    }
    std::vector<request> kept(1);
    kept[0].fd = send_form(s.port, login_form("ben", "pw-ben"));
    // Closed at once: their hashes are queued or being computed.
    for (request& r : gone) {
        close(r.fd);
        r.fd = -1;
    }
    ASSERT_TRUE(read_all(kept, nullptr, std::chrono::seconds(60)));
    EXPECT_TRUE(has(kept[0].reply, "result success")) << kept[0].reply;
    EXPECT_TRUE(has(ask(login_form("anna", "pw-anna")), "result success"));
    // The stop joins the threads and exits by itself.
    s.stop();
    EXPECT_TRUE(has(log("info.log") + log("error.log") + s.proc.out(), "Doing Clean Shutdown"));
}

TEST_F(PassPoolServer, PingIsAnsweredWhileHashesWait) {
    start("1");
    const int n = 40;
    std::vector<request> rs(n + 1);
    for (int i = 0; i < n; i++) {
        rs[i].fd = send_form(s.port, login_form(i % 2 ? "anna" : "ben", i % 2 ? "pw-anna" : "pw-ben"));
        ASSERT_GE(rs[i].fd, 0);
    }
    // Forty hashes one after another on one thread: the ping, sent last, is
    // answered before most of the logins that came before it.
    ping_overtakes(s.port, rs);
    for (int i = 0; i < n; i++) EXPECT_TRUE(has(rs[i].reply, "result success")) << i << rs[i].reply;
}

// Lines in order: a name twice takes its second line's password, a line
// without a password leaves none, and the reply counts what was stored.
TEST_F(PassPoolServer, BatchPasswordsHashedBesideTheLoopAreStoredInTheFilesOrder) {
    start("2");
    std::string list;
    for (int i = 0; i < 12; i++) list += "u" + std::to_string(i) + " pass=pw-u" + std::to_string(i) + "\n";
    list += "u3 pass=pw-again\nnopass display=\"No Pass\"\nempty pass=\ndo_fast\nlast pass=pw-last\n";
    const std::string file = s.dir.file("batch.txt");
    ASSERT_TRUE(ktest::write_file(file, list));
    ktest::RunResult made = servercli::kestrum(s, {"-setusers", file});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_TRUE(has(made.out, "Modified 1 users. Added 15 users")) << made.out;
    EXPECT_TRUE(has(made.out, "+OK Successfully did command")) << made.out;
    EXPECT_FALSE(std::filesystem::exists(s.dir.file("work/kestrum.cmd")));
    struct row {
        const char* user;
        const char* pass;
        bool ok;
    };
    for (const row& r : std::vector<row>{{"u0", "pw-u0", true},
                                         {"u11", "pw-u11", true},
                                         {"u3", "pw-again", true},
                                         {"u3", "pw-u3", false},
                                         {"last", "pw-last", true},
                                         {"nopass", "x", false},
                                         {"empty", "x", false}})
        EXPECT_EQ(has(ask(login_form(r.user, r.pass)), "result success"), r.ok) << r.user << " " << r.pass;
    // Ids follow the file: u0 before u11 before last.
    std::vector<int> ids;
    for (const char* name : {"u0", "u11", "last"}) {
        ktest::RunResult id = servercli::kestrum(s, {"-uid", name});
        const size_t at = id.out.find("user-id=");
        ASSERT_NE(at, std::string::npos) << id.out;
        ids.push_back(std::stoi(id.out.substr(at + 8)));
    }
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);
    EXPECT_FALSE(has(ktest::read_file(s.dir.file("users.dat")), "pw-"));
}

// While a batch's hashes are made, the loop answers other requests, and the
// command file waits unanswered until the accounts are stored.
TEST_F(PassPoolServer, PingIsAnsweredWhileABatchIsHashed) {
    start("1");
    ktest::RunResult made;
    std::thread cli;
    // Taken by the server: users being added, no reply yet.
    const bool begun = batch_begun("b", 60, &made, &cli);
    const bool replied_before = std::filesystem::exists(s.dir.file("work/kestrum.reply"));
    const std::string pong = begun ? ask("ping=1&v1=2.6b") : "";
    const bool replied_after_ping = std::filesystem::exists(s.dir.file("work/kestrum.reply"));
    cli.join();
    ASSERT_TRUE(begun);
    EXPECT_TRUE(has(pong, "OK")) << pong;
    EXPECT_FALSE(replied_before);
    EXPECT_FALSE(replied_after_ping);
    if (made.status != 0) {
        // On a slow machine the tool stops waiting first and says so; the
        // server still answers once the accounts are stored.
        EXPECT_TRUE(has(made.out, "Command has not yet completed")) << made.out << made.err;
        const std::string reply = s.dir.file("work/kestrum.reply");
        ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(reply), "Added 60 users"); },
                                      std::chrono::seconds(240)));
    } else {
        EXPECT_TRUE(has(made.out, "Added 60 users")) << made.out;
    }
    EXPECT_TRUE(has(ask(login_form("b59", "pw-b59")), "result success"));
}

// New accounts from the desktop client: their passwords are hashed by the
// threads while a ping sent after them is answered first, and each account
// is stored with the hash of its own password.
TEST_F(PassPoolServer, AccountsCreatedAtOnceAreHashedBesideTheLoop) {
    start("1");
    const int n = 30;
    std::vector<request> rs(n + 1);
    for (int i = 0; i < n; i++) {
        const std::string u = "new" + std::to_string(i);
        rs[i].fd = send_form(s.port, "v1=2.6b&cmd=r_newuser&user=" + u + "&pass=pw-" + u + "&pass2=pw-" + u +
                                         "&display=New" + std::to_string(i));
        ASSERT_GE(rs[i].fd, 0);
    }
    ping_overtakes(s.port, rs);
    for (int i = 0; i < n; i++) EXPECT_TRUE(has(rs[i].reply, "You can login now")) << i << rs[i].reply;
    EXPECT_TRUE(has(ask(login_form("new0", "pw-new0")), "result success"));
    EXPECT_TRUE(has(ask(login_form("new29", "pw-new29")), "result success"));
    EXPECT_FALSE(has(ask(login_form("new29", "pw-new0")), "result success"));
    EXPECT_FALSE(has(ktest::read_file(s.dir.file("users.dat")), "pw-"));
}

// A stop while a batch's hashes are made stores no account without its
// password and answers the command as failed, never as done.
TEST_F(PassPoolServer, StopWhileABatchIsHashedAnswersItUndone) {
    start("1");
    ktest::RunResult made;
    std::thread cli;
    const bool begun = batch_begun("s", 400, &made, &cli);
    s.stop();
    cli.join();
    ASSERT_TRUE(begun);
    EXPECT_FALSE(has(made.out, "+OK")) << made.out;
    EXPECT_FALSE(has(log("info.log") + log("error.log"), "unfreed memory")) << log("error.log");
    const std::string reply = ktest::read_file(s.dir.file("work/kestrum.reply"));
    EXPECT_TRUE(reply.empty() || has(reply, "-ERROR Stopped before every user was stored")) << reply;
    // What was stored has its password: every account line holds a hash.
    for (const std::string& line : servercli::lines_of(ktest::read_file(s.dir.file("users.dat"))))
        if (has(line, "|0:s")) {
            EXPECT_TRUE(has(line, "$")) << line;
        }
}

} // namespace

namespace {

// The session token of a desktop-client login; empty when it failed.
std::string session_of(const std::string& reply) {
    std::smatch m;
    if (!std::regex_search(reply, m, std::regex("user_data \\d+:\\d+:[^:\\r\\n]*:[^:\\r\\n]*:([0-9_]+):"))) return "";
    return m[1];
}

} // namespace

// Password changes from the desktop client's account window and from the
// account form: hashed by the threads while a ping sent after them is
// answered first, each account stored with the hash of its new password,
// and each answered only once stored.
TEST_F(PassPoolServer, PasswordChangesAreHashedBesideTheLoop) {
    start("1");
    const int n = 12;
    std::string list;
    for (int i = 0; i < n; i++) list += "p" + std::to_string(i) + " pass=pw-old" + std::to_string(i) + "\n";
    const std::string file = s.dir.file("batch.txt");
    ASSERT_TRUE(ktest::write_file(file, list));
    ASSERT_EQ(servercli::kestrum(s, {"-addusers", file}).status, 0);
    std::vector<request> logins(n);
    for (int i = 0; i < n; i++) {
        logins[i].fd = send_form(s.port, login_form("p" + std::to_string(i), "pw-old" + std::to_string(i)));
        ASSERT_GE(logins[i].fd, 0);
    }
    ASSERT_TRUE(read_all(logins, nullptr, std::chrono::seconds(60)));
    std::vector<std::string> toks;
    for (int i = 0; i < n; i++) {
        toks.push_back(session_of(logins[i].reply));
        ASSERT_FALSE(toks.back().empty()) << i << logins[i].reply;
    }
    std::vector<request> rs(n + 1);
    std::vector<std::string> forms;
    for (int i = 0; i < n; i++) {
        const std::string u = "p" + std::to_string(i), pw = "pw-new" + std::to_string(i);
        // Half through each command.
        const std::string cmd = i % 2 ? "update_details" : "r_setuser";
        forms.push_back("v1=2.6b&tok=" + toks[i] + "&cmd=" + cmd + "&user=" + u + "&pass=" + pw + "&pass2=" + pw +
                        "&display=P" + std::to_string(i));
        rs[i].fd = send_form(s.port, forms.back(), true);
        ASSERT_GE(rs[i].fd, 0);
    }
    // All whole at once, the ping right behind them: hashed on the loop, half
    // of them would be answered first.
    for (int i = 0; i < n; i++) ASSERT_TRUE(release_last(rs[i].fd, forms[i]));
    ping_overtakes(s.port, rs, 4);
    for (int i = 0; i < n; i++) EXPECT_TRUE(has(rs[i].reply, "User Details Modified Successfully")) << i << rs[i].reply;
    for (int i : {0, 1, n - 1}) {
        const std::string u = "p" + std::to_string(i);
        EXPECT_TRUE(has(ask(login_form(u, "pw-new" + std::to_string(i))), "result success")) << u;
        EXPECT_FALSE(has(ask(login_form(u, "pw-old" + std::to_string(i))), "result success")) << u;
    }
    // Another's new password is not this one's.
    EXPECT_FALSE(has(ask(login_form("p2", "pw-new3")), "result success"));
    EXPECT_FALSE(has(ktest::read_file(s.dir.file("users.dat")), "pw-"));
}

// -set_user from the command file: hashed by the threads, answered once the
// account is stored; an existing account gets its new password.
TEST_F(PassPoolServer, SetUserIsAnsweredOnceStored) {
    start("1");
    struct row {
        const char* user;
        const char* pass;
        const char* said;
    };
    for (const row& r : std::vector<row>{{"fay", "pw-fay1", "Added new user [fay]"},
                                         {"fay", "pw-fay2", "Updated password for user [fay]"},
                                         {"anna", "pw-anna2", "Updated password for user [anna]"}}) {
        ktest::RunResult set = servercli::kestrum(s, {"-set_user", r.user, r.pass});
        EXPECT_EQ(set.status, 0) << set.out << set.err;
        EXPECT_TRUE(has(set.out, r.said)) << set.out;
        EXPECT_TRUE(has(set.out, "+OK Successfully did command")) << set.out;
        EXPECT_TRUE(has(ask(login_form(r.user, r.pass)), "result success")) << r.user << " " << r.pass;
    }
    EXPECT_FALSE(has(ask(login_form("fay", "pw-fay1")), "result success"));
    EXPECT_FALSE(has(ask(login_form("anna", "pw-anna")), "result success"));
    EXPECT_FALSE(std::filesystem::exists(s.dir.file("work/kestrum.cmd")));
    EXPECT_FALSE(has(ktest::read_file(s.dir.file("users.dat")), "pw-"));
}
