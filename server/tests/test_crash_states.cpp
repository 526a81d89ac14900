// Power cuts tried on a real kestrumsvr: a short mixed load runs with its
// file-system calls recorded, each answer of success marked in the record;
// then every state a power cut could leave (crash_states.h) is started on,
// and what was answered as stored before the cut must read back whole, no
// article number may be given twice, and the next write of each kind works.
#include "crash_states.h"
#include "line_client.h"
#include "post_fixture.h"

#include <algorithm>
#include <crypt.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using posttest::has;
namespace crash = ktest::crash;

// States tried per test: with a start and the checks at one to two seconds
// each, and the first broken one narrowed down, the tests stay within their time.
constexpr size_t STATES = 20;
constexpr int BOB = 3;

struct Item {
    std::string what;
    // "" when it reads back as answered; what was found otherwise.
    std::function<std::string()> check;
};

class CrashStates : public posttest::PostServer {
protected:
    int smtp_port = ktest::free_port(), nntp_port = ktest::free_port();
    ktest::TempDir work{"crash-states"};
    std::string log, before;
    std::vector<Item> items;
    std::vector<int> articles; // numbers answered as stored in the news group, in mark order (0: not an article)

    CrashStates() {
        settings = "smtp_listen true\nsmtp_port " + std::to_string(smtp_port) + "\nnntp_listen true\nnntp_port " +
                   std::to_string(nntp_port) + "\nsmtp_host 127.0.0.1:1\nemail_add @example.org\n";
        log = work.file("calls.log");
        before = work.file("before");
    }
    void TearDown() override { stop_checked(); }
    // Whether the news and mail ports answer within 10 s.
    bool listening() {
        return ktest::wait_until(
            [&] {
                LineClient n(nntp_port), m(smtp_port);
                return n.ok() && m.ok() && n.line().rfind("200 ", 0) == 0 && m.line().rfind("220 ", 0) == 0;
            },
            std::chrono::seconds(10));
    }
    void wait_listening() { ASSERT_TRUE(listening()); }
    // Each account's password hash made again at the least cost of the same
    // method, in place (the same length), while the server is stopped: every
    // state logs in anew, and at the method's own cost the hashes were a
    // quarter of the test's time. The logins still check a real hash.
    void cheap_hashes() {
        std::string users = file("users.dat");
        for (const std::string name : {"admin", "alice", "bob"}) {
            char salt[CRYPT_GENSALT_OUTPUT_SIZE];
            crypt_data cd{};
            ASSERT_TRUE(crypt_gensalt_rn("$y$", 1, nullptr, 0, salt, sizeof salt));
            const std::string made = crypt_r((name + "pw").c_str(), salt, &cd);
            ASSERT_EQ(made[0], '$');
            // The file keeps a record's earlier versions before its current one.
            const std::string at = "|0:" + name + "|1:";
            size_t records = 0;
            for (size_t from = users.find(at); from != std::string::npos; from = users.find(at, from + 1)) {
                const size_t hash = from + at.size(), end = users.find('|', hash);
                ASSERT_EQ(made.size(), end - hash) << users.substr(hash, end - hash);
                users.replace(hash, end - hash, made);
                records++;
            }
            ASSERT_NE(records, 0u) << name;
        }
        ASSERT_TRUE(ktest::write_file(s.dir.file("users.dat"), users));
    }
    // The server stopped, its folder copied as the state before the record,
    // and started again with its calls recorded.
    // The server stopped; what the sanitizers said at its end (a leak
    // shows only then) fails the test here, before a start takes a new output.
    void stop_checked() {
        s.stop();
        const std::string out = s.proc.out();
        if (out == told) return;
        told = out;
        EXPECT_FALSE(has(out, "Sanitizer")) << out.substr(0, 3000);
    }
    std::string told; // the output stop_checked() looked at last
    void start_recording(const std::string& hosts = "") {
        stop_checked();
        cheap_hashes();
        if (!hosts.empty()) {
            ASSERT_TRUE(ktest::write_file(s.dir.file("hosts.dat"), hosts));
        }
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        std::error_code ec;
        std::filesystem::copy(s.dir.path(), before, std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        ktest::libc_record(s.env, log, s.dir.path());
        tokens.clear();
        ASSERT_TRUE(s.start(settings)) << s.proc.out();
        wait_listening();
    }
    // An answer of success for an item that check() must then find.
    void answered(const std::string& what, const std::function<std::string()>& check, int article = 0) {
        ASSERT_TRUE(crash::mark(log, what));
        items.push_back({what, check});
        articles.push_back(article);
    }

    // ---- The news group: posts by the three ways in, read back by number.
    // A news reader logged in as alice.
    std::unique_ptr<LineClient> news() {
        auto r = std::make_unique<LineClient>(nntp_port);
        r->line();
        r->ask("AUTHINFO USER alice");
        r->ask("AUTHINFO PASS alicepw");
        return r;
    }
    int last_article() {
        auto r = news();
        const std::string got = r->ask("GROUP crash.test");
        std::smatch m;
        if (!std::regex_search(got, m, std::regex("^211 \\d+ \\d+ (\\d+) "))) return -1;
        return std::stoi(m[1].str());
    }
    std::string article_text(int n) {
        auto r = news();
        r->ask("GROUP crash.test");
        std::string got = r->ask("ARTICLE " + std::to_string(n));
        if (got.rfind("220 ", 0) != 0) return got;
        // Its blank lines read as a time-out does: bounded by a count.
        for (int lines = 0; lines < 200; lines++) {
            const std::string l = r->line();
            if (l == ".") break;
            got += "\n" + l;
        }
        return got;
    }
    // The article answered as stored under n reads back with its text.
    std::function<std::string()> article_check(int n, const std::string& text) {
        return [this, n, text]() -> std::string {
            const std::string got = article_text(n);
            return has(got, text) ? "" : "article " + std::to_string(n) + " does not hold \"" + text + "\": " +
                                             got.substr(0, 300);
        };
    }
    static std::string form_text(std::string text) {
        std::replace(text.begin(), text.end(), ' ', '+');
        return text;
    }
    void post_article(const std::string& text) {
        const std::string out = client("alice", "cmd=r_post&gid=1&item=0&subject=Posted&message=" + form_text(text));
        ASSERT_TRUE(has(out, "Article Successfully Posted")) << out;
        const int n = last_article();
        answered("r_post " + text + " as " + std::to_string(n), article_check(n, text), n);
    }
    std::string nntp_post(const std::string& text) {
        auto r = news();
        LineClient& n = *r;
        if (n.ask("POST").rfind("340", 0) != 0) return "no 340";
        const std::vector<std::string> lines = {"From: Carol <carol@example.org>", "Newsgroups: crash.test",
                                                "Subject: by news", "", text};
        for (const std::string& l : lines)
            n.send(l);
        return n.ask(".");
    }
    std::string smtp_post(const std::string& text) {
        LineClient r(smtp_port);
        std::string got = r.line();
        for (const std::string& l : {std::string("HELO relay.example"), std::string("MAIL FROM:<carol@example.org>"),
                                     std::string("RCPT TO:<crash.test@localhost>"), std::string("DATA")})
            got = r.ask(l);
        for (const std::string& l : {std::string("From: Carol <carol@example.org>"), std::string("Subject: by mail"),
                                     std::string(""), text})
            r.send(l);
        return r.ask(".");
    }
    std::function<std::string()> message_check(const std::string& user, const std::string& text) {
        return [this, user, text]() -> std::string {
            const std::string got = client(user, "cmd=cmd_all_messages&mid_from=1");
            return has(got, text) ? "" : user + "'s messages do not hold \"" + text + "\"";
        };
    }
    void send_message(const std::string& to, int uid, const std::string& text) {
        const std::string out = client("alice", "cmd=u_send_message&hid=1&uid=" + std::to_string(uid) +
                                                    "&to_display=" + to + "&message=" + form_text(text));
        ASSERT_TRUE(has(out, "result success")) << out;
        answered("message " + text, message_check(to, text));
    }

    // ---- The trial of every state.
    // The next write of each kind on a state; "" when each worked.
    std::function<std::string()> next_writes;

    std::string try_state(const crash::Builder& b, const crash::State& st) {
        std::string error;
        stop_checked();
        if (!crash::write_state(b, st, before, s.dir.path(), &error)) return error;
        // What a running server left to tell its watchers is not part of a state.
        std::filesystem::remove(s.dir.file("work/kestrum.pid"));
        std::filesystem::remove(s.dir.file("kestrum.exit"));
        s.env.clear();
        tokens.clear();
        if (!s.start(settings)) return "the server did not start: " + s.proc.out().substr(0, 2000);
        if (!listening()) return "the server does not answer on its news and mail ports";
        std::string found;
        int highest = 0;
        for (size_t k = 0; k < items.size() && k < b.record().marks.size(); k++) {
            if (b.record().marks[k].first > st.point) break;
            const std::string got = items[k].check();
            if (!got.empty()) found += "\n  answered \"" + items[k].what + "\", then " + got;
            highest = std::max(highest, articles[k]);
        }
        if (highest > 0) {
            // The next article takes a number no answered one has.
            const std::string out = client("bob", "cmd=r_post&gid=1&item=0&subject=Next&message=Next+after+cut");
            if (!has(out, "Article Successfully Posted")) found += "\n  the next r_post failed: " + out.substr(0, 300);
            const int n = last_article();
            if (n <= highest)
                found += "\n  the next article took number " + std::to_string(n) + ", an answered one has " +
                         std::to_string(highest);
            for (size_t k = 0; k < items.size() && k < b.record().marks.size(); k++) {
                if (b.record().marks[k].first > st.point || !articles[k]) continue;
                const std::string got = items[k].check();
                if (!got.empty()) found += "\n  after the next post, \"" + items[k].what + "\": " + got;
            }
        }
        if (next_writes) {
            const std::string got = next_writes();
            if (!got.empty()) found += "\n  " + got;
        }
        const std::string logs = s.proc.out();
        if (has(logs, "Sanitizer")) found += "\n  " + logs.substr(0, 3000);
        return found;
    }

    // A broken state with as few of its losses as still break it, by halves of
    // what they belong to (a file's writes, a folder's names): what a failure
    // names is then the loss that breaks the answer.
    crash::State narrowed(const crash::Builder& b, const crash::State& st) {
        std::vector<std::string> units;
        for (const auto& [call, c] : st.choices)
            if (c.what != crash::Choice::keep &&
                std::find(units.begin(), units.end(), b.unit_of(call)) == units.end())
                units.push_back(b.unit_of(call));
        auto losing = [&](const std::vector<std::string>& lose) {
            return b.at(st.point, [&](size_t call) {
                const bool lost = std::find(lose.begin(), lose.end(), b.unit_of(call)) != lose.end();
                return lost ? st.choices.at(call) : crash::Choice{crash::Choice::keep, 0};
            });
        };
        while (units.size() > 1) {
            const std::vector<std::string> first(units.begin(), units.begin() + static_cast<long>(units.size() / 2)),
                second(units.begin() + static_cast<long>(units.size() / 2), units.end());
            if (!try_state(b, losing(first)).empty()) units = first;
            else if (!try_state(b, losing(second)).empty()) units = second;
            else break;
        }
        crash::State least = losing(units);
        least.kind = st.kind + ", narrowed";
        return least;
    }

    // The record of the load, the server stopped; the whole of it must
    // rebuild the folder the load left: the recorder missed no call.
    std::unique_ptr<crash::Builder> recorded() {
        stop_checked();
        s.env.clear();
        std::string error;
        // Logs are no answer's store: their lines are left out of the states.
        const crash::Record r = crash::without(crash::read_record(ktest::read_file(log), &error),
                                               [](const crash::Op& o) { return o.path.rfind("log/", 0) == 0; });
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(r.marks.size(), items.size());
        auto b = std::make_unique<crash::Builder>(r, crash::folder_before(before));
        const crash::State whole = b->at(r.ops.size(), [](size_t) { return crash::Choice{crash::Choice::keep, 0}; });
        for (const std::string& f : b->touched_files()) {
            const bool there = std::filesystem::is_regular_file(s.dir.file(f));
            EXPECT_EQ(whole.files.count(f) > 0, there) << f;
            if (there && whole.files.count(f)) {
                EXPECT_TRUE(whole.files.at(f) == file(f)) << f << " rebuilt as\n" << whole.files.at(f).substr(0, 400)
                                                          << "\nbut is\n" << file(f).substr(0, 400);
            }
        }
        return b;
    }

    // Every state of the record tried; each that breaks an answer fails the test with its calls.
    void try_states() {
        const std::unique_ptr<crash::Builder> built = recorded();
        if (testing::Test::HasFailure()) return;
        const crash::Builder& b = *built;
        const crash::Record& r = b.record();
        const uint64_t seed = crash::seed_for_run();
        const std::vector<crash::State> states = b.states(seed, STATES);
        size_t broken = 0;
        std::set<std::string> kinds; // the first finding of each state narrowed down
        for (const crash::State& st : states) {
            const std::string found = try_state(b, st);
            if (found.empty()) continue;
            broken++;
            // Each new kind of finding is narrowed down, up to two: the others are listed.
            const std::string first =
                std::regex_replace(found.substr(0, found.find('\n', 1)), std::regex("[0-9]+"), "N");
            if (kinds.size() < 2 && kinds.insert(first).second) {
                const crash::State least = narrowed(b, st);
                ADD_FAILURE() << "seed " << seed << ": " << least.describe(r) << "\nfound:" << try_state(b, least)
                              << "\n(narrowed from: " << st.describe(r).substr(0, 300) << "...)";
            } else {
                ADD_FAILURE() << "also broken: " << st.describe(r).substr(0, st.describe(r).find(';'))
                              << found.substr(0, found.find('\n', 1));
            }
        }
        EXPECT_EQ(broken, 0u) << "of " << states.size() << " states tried (seed " << seed << ")";
        printf("%zu crash states tried from %zu calls, %zu broken\n", states.size(), r.ops.size(), broken);
    }

    // At each point points() gives, every call still pending there that
    // lose() names lost on its own (the rest kept): the cut a sampled state
    // finds only now and then.
    // The number tried, -1 when the record was not whole.
    long try_each_lost(const std::function<std::vector<size_t>(const crash::Record&)>& points,
                       const std::function<bool(const crash::Op&)>& lose) {
        const std::unique_ptr<crash::Builder> built = recorded();
        if (testing::Test::HasFailure()) return -1;
        const crash::Builder& b = *built;
        const crash::Record& r = b.record();
        // The checks hold on the state the whole record leaves.
        const std::string whole = try_state(b, b.at(r.ops.size(), [](size_t) { return crash::Choice{}; }));
        EXPECT_TRUE(whole.empty()) << "with every call kept:" << whole;
        size_t tried = 0;
        for (size_t point : points(r)) {
            for (size_t lost : b.pending(point)) {
                if (!lose(r.ops[lost])) continue;
                const crash::State st = b.at(point, [&](size_t call) {
                    return crash::Choice{call == lost ? crash::Choice::drop : crash::Choice::keep, 0};
                });
                tried++;
                const std::string found = try_state(b, st);
                EXPECT_TRUE(found.empty()) << st.describe(r) << "\nfound:" << found;
            }
        }
        printf("%zu crash states tried, each losing one call\n", tried);
        return static_cast<long>(tried);
    }
    // Just before each sync of path, each of its writes still pending.
    void try_each_write_lost(const std::string& path) {
        const long tried = try_each_lost(
            [&](const crash::Record& r) {
                std::vector<size_t> at;
                for (size_t k = 0; k < r.ops.size(); k++)
                    if (r.ops[k].kind == 'S' && r.ops[k].path == path) at.push_back(k);
                return at;
            },
            [&](const crash::Op& o) { return o.kind == 'W' && o.path == path; });
        EXPECT_NE(tried, 0) << "no write of " << path << " waited for a sync";
    }
    // Right after each answer, each call on path still pending (none where
    // each was synced before its answer); the record must change path.
    void try_each_change_lost(const std::string& path) {
        std::string error;
        const crash::Record whole = crash::read_record(ktest::read_file(log), &error);
        EXPECT_TRUE(std::any_of(whole.ops.begin(), whole.ops.end(),
                                [&](const crash::Op& o) { return o.path == path || o.to == path; }))
            << "nothing changed " << path;
        try_each_lost(
            [](const crash::Record& r) {
                std::vector<size_t> at;
                for (const auto& m : r.marks) at.push_back(m.first);
                return at;
            },
            [&](const crash::Op& o) { return o.path == path || o.to == path; });
    }
};

// Instant messages and articles by the desktop client, news and mail into a
// group made in the record.
TEST_F(CrashStates, MessagesAndArticles) {
    start_recording();
    const std::string made = client("admin", "cmd=r_newgroup&gid=&title=Crash+Group&usenet=crash.test&days=30"
                                             "&defaultpost=on&isnntp=on");
    ASSERT_TRUE(has(made, "Create new group succeeded")) << made;
    answered("new group", [this]() -> std::string {
        return last_article() >= 0 ? "" : "the group crash.test is not there";
    });
    send_message("bob", 3, "First note");
    post_article("First article");
    std::string out = nntp_post("Second article by news");
    ASSERT_TRUE(has(out, "240 ")) << out;
    int n = last_article();
    answered("NNTP POST as " + std::to_string(n), article_check(n, "Second article by news"), n);
    post_article("Third article");
    out = smtp_post("Fourth article by mail");
    ASSERT_TRUE(has(out, "250 Message delivered ok")) << out;
    n = last_article();
    answered("SMTP to the group as " + std::to_string(n), article_check(n, "Fourth article by mail"), n);
    send_message("bob", 3, "Second note");
    next_writes = [this]() -> std::string {
        const std::string got = client("bob", "cmd=u_send_message&hid=1&uid=2&to_display=alice&message=Reply+after");
        return has(got, "result success") ? "" : "the next message failed: " + got.substr(0, 300);
    };
    try_states();
}

// The saves that write a whole file anew: preferences, to-do, a user group,
// an account's details, and a mail queued for a relay that is down.
TEST_F(CrashStates, WholeFileSaves) {
    start_recording();
    std::string out = browser("bob", "cmd=cmd_save_prefs&is_message_signature=1&message_signature=Crash+sig");
    ASSERT_TRUE(has(out, "Preferences Saved")) << out;
    answered("preferences", [this]() -> std::string {
        const std::string got = serverstore::pref_of(s, BOB, "message_signature");
        return got == "Crash sig" ? "" : "bob's signature is \"" + got + "\"";
    });
    out = browser("bob", "cmd=save_todo&todo=Crash+todo&visible_to=0");
    ASSERT_TRUE(has(out, "Successfully saved.")) << out;
    answered("to-do", [this]() -> std::string {
        return has(browser("bob", "cmd=todo"), "Crash todo") ? "" : "bob's to-do list does not hold \"Crash todo\"";
    });
    out = client("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=crashteam&mv_1=1:2:011110000:alice");
    ASSERT_TRUE(has(out, "success")) << out;
    answered("user group", [this]() -> std::string {
        return has(client("admin", "cmd=cmd_ugroup_list"), "crashteam") ? "" : "the user group crashteam is not listed";
    });
    out = client("alice", "cmd=update_details&user=alice&pass=&pass2=&display=Alicia&set_im=1");
    ASSERT_TRUE(has(out, "User Details Modified Successfully")) << out;
    answered("account", [this]() -> std::string {
        const std::string login = post("r_login=1&user=alice&pass=alicepw&v1=2.6b");
        return has(login, ":alice:Alicia:") ? "" : "alice's display name is not Alicia: " + login.substr(0, 300);
    });
    out = browser("alice", "cmd=r_send_email&to_email=x@example.org&to_display=X&subject=Queued&msg=Queued+crash+body");
    ASSERT_TRUE(has(out, "Email sent to X")) << out;
    answered("queued mail", [this]() -> std::string {
        return has(file("work/email.que"), "Queued crash body") ? "" : "the mail queue does not hold the mail";
    });
    next_writes = [this]() -> std::string {
        std::string failed;
        if (!has(browser("bob", "cmd=cmd_save_prefs&is_message_signature=1&message_signature=Next+sig"),
                 "Preferences Saved"))
            failed += "the next preferences save failed; ";
        if (!has(browser("bob", "cmd=save_todo&todo=Next+todo&visible_to=0"), "Successfully saved."))
            failed += "the next to-do save failed; ";
        if (!has(browser("alice", "cmd=r_send_email&to_email=y@example.org&to_display=Y&subject=Next&msg=Next+body"),
                 "Email sent to Y"))
            failed += "the next mail failed; ";
        return failed;
    };
    try_states();
}

// An account's details changed twice, each new line fitting where the one
// before it stands: a power cut while one is written leaves the account
// whole, in its old version or its new.
TEST_F(CrashStates, AccountLineWriteByWrite) {
    start_recording();
    const std::vector<std::string> names = {"Alicia", "Alix"};
    for (size_t k = 0; k < names.size(); k++) {
        const std::string out = client("alice", "cmd=update_details&user=alice&pass=&pass2=&display=" + names[k] +
                                                    "&set_im=1");
        ASSERT_TRUE(has(out, "User Details Modified Successfully")) << out;
        // This name, or one saved after it.
        answered("account " + names[k], [this, names, k]() -> std::string {
            const std::string login = post("r_login=1&user=alice&pass=alicepw&v1=2.6b");
            for (size_t later = k; later < names.size(); later++)
                if (has(login, ":alice:" + names[later] + ":")) return "";
            return "alice is not " + names[k] + ": " + login.substr(0, 300);
        });
    }
    next_writes = [this]() -> std::string {
        const std::string out = client("alice", "cmd=update_details&user=alice&pass=&pass2=&display=Next&set_im=1");
        return has(out, "User Details Modified Successfully") ? "" : "the next account save failed: " + out.substr(0, 300);
    };
    try_each_write_lost("users.dat");
}

// A login answered: its session outlives a power cut, from the record the
// server renamed into place.
TEST_F(CrashStates, LoginRecordOutlivesACut) {
    start_recording();
    const std::string tok = token("alice");
    ASSERT_FALSE(tok.empty());
    answered("login of alice", [this, tok]() -> std::string {
        const std::string got = post("v1=2.6b&tok=" + tok +
                                     "&cmd=u_send_message&hid=1&uid=3&to_display=bob&message=After+the+cut");
        return has(got, "result success") ? "" : "alice's session is gone: " + got.substr(0, 300);
    });
    try_each_change_lost("users/u0/2/u_login.dat");
}

// Sendings delayed by a reminder: each answered one stays in the list of
// reminders, whatever write of the list a power cut stops.
TEST_F(CrashStates, ReminderListOutlivesACut) {
    start_recording();
    auto delay = [this](const std::string& text) {
        return post("v1=2.6b&auth_user=alice&auth_pass=alicepw&cmd=u_send_message&extra_display=bob&message=" +
                    form_text(text) + "&reminder_type=2&remind_in=600");
    };
    for (int k = 1; k <= 2; k++) {
        const std::string out = delay("Later " + std::to_string(k));
        ASSERT_TRUE(has(out, "Reminder message queued for delivery later")) << out;
        answered("reminder " + std::to_string(k), [this, k]() -> std::string {
            // The header line: the first index and the count.
            const std::string list = file("work/reminders.dat");
            int first = 0, count = 0;
            if (sscanf(list.c_str(), "%d %d", &first, &count) != 2 || count < k)
                return "the list of reminders holds fewer than " + std::to_string(k) + ": " + list.substr(0, 200);
            return "";
        });
    }
    next_writes = [delay]() -> std::string {
        const std::string out = delay("Next");
        return has(out, "Reminder message queued for delivery later") ? "" : "the next reminder failed: " + out.substr(0, 300);
    };
    try_each_change_lost("work/reminders.dat");
}

// A change another server must hear of, queued while that server is down:
// a user group of this server with a member of the other.
TEST_F(CrashStates, FederationQueue) {
    // Nothing listens on the other server's port.
    start_recording("2 peer 127.0.0.1 " + std::to_string(ktest::free_port()) + " /kestrum\n");
    for (const std::string name : {"crashcrew", "crashdesk"}) {
        const std::string out =
            client("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=" + name + "&mv_1=2:2:011110000:Carol");
        ASSERT_TRUE(has(out, "result success")) << out;
        answered("user group " + name + " told to host 2", [this, name]() -> std::string {
            const std::string queue = file("work/host_tell_2.dat");
            if (!has(client("admin", "cmd=cmd_ugroup_list"), name)) return "the user group " + name + " is not listed";
            return has(queue, "umember_sub_set") ? "" : "the queue for host 2 holds no change: " + queue.substr(0, 300);
        });
    }
    next_writes = [this]() -> std::string {
        const std::string out =
            client("admin", "cmd=cmd_ugroup_save&ugid=0&ugroup_name=crashnext&mv_1=2:2:011110000:Carol");
        return has(out, "result success") ? "" : "the next user group save failed: " + out.substr(0, 300);
    };
    try_states();
}

} // namespace
