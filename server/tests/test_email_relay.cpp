// The outgoing mail queue handed to real relays: Debian's postfix, run on a
// port of its own under a temporary folder and delivering to a mailbox
// there, and aiosmtpd on 127.0.0.1 (smtp_relay.py) where a test needs
// refusals on cue: envelope and text, dot doubling, refusals at each step,
// STARTTLS with a verified certificate, AUTH PLAIN only where it may go, and
// the stored position across dialogues. The server's clock is faked, so the
// retry waits pass when a test moves it.
#include "email.h"

#include "chan.h"
#include "emsg.h"
#include "ini.h"
#include "net_fixture.h"
#include "ssl.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <vector>

namespace {

using nettest::set;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

size_t count_of(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = s.find(part, at)) != std::string::npos; at += part.size()) n++;
    return n;
}

class Relay {
public:
    ktest::TempDir dir;
    int port = ktest::free_port();
    std::string dump = dir.file("dump.jsonl");
    ktest::Process proc;
    bool start(const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {"/usr/bin/python3", ktest::source_dir() + "/server/tests/smtp_relay.py",
                                         "--port", std::to_string(port), "--dump", dump};
        argv.insert(argv.end(), options.begin(), options.end());
        return proc.start(argv) &&
               ktest::wait_until([&] { return has(proc.out(), "ready"); }, std::chrono::seconds(15));
    }
    void stop() { proc.kill_now(); }
    std::string log() const { return ktest::read_file(dump); }
    size_t mails() const { return count_of(log(), "\"event\": \"data\""); }
};

// A postfix instance of its own: configuration, queue and mailbox in a
// temporary folder, listening on 127.0.0.1 only, every mail for
// mailbox.test delivered to one maildir. Its master daemon runs as root.
class Postfix {
public:
    ktest::TempDir dir;
    int port = ktest::free_port();
    std::string why; // what failed at the start
    bool start() {
        // getpwnam's record is overwritten by the next call: the numbers are kept.
        const passwd* pw = getpwnam("postfix");
        if (!pw) return fail("the postfix account is missing");
        const uid_t owner_uid = pw->pw_uid;
        const gid_t owner_gid = pw->pw_gid;
        pw = getpwnam("nobody");
        if (!pw) return fail("the nobody account is missing");
        const uid_t box_uid = pw->pw_uid;
        const gid_t box_gid = pw->pw_gid;
        chmod(dir.path().c_str(), 0755); // the daemons run as postfix and nobody
        for (const char* d : {"etc", "queue", "data", "mail"}) mkdir(dir.file(d).c_str(), 0755);
        if (chown(dir.file("data").c_str(), owner_uid, owner_gid) != 0 ||
            chown(dir.file("mail").c_str(), box_uid, box_gid) != 0)
            return fail("cannot give the folders to postfix and nobody");
        const std::string root = dir.path();
        const std::string main_cf =
            "compatibility_level = 3.6\nqueue_directory = " + root + "/queue\ndata_directory = " + root +
            "/data\nmail_owner = postfix\nmyhostname = relay.test\nmydomain = relay.test\nmydestination =\n"
            "inet_interfaces = loopback-only\ninet_protocols = ipv4\nmynetworks = 127.0.0.0/8\nrelay_domains =\n"
            "alias_maps =\nalias_database =\nvirtual_mailbox_domains = mailbox.test\nvirtual_mailbox_base = " +
            root + "/mail\nvirtual_mailbox_maps = static:inbox/\nvirtual_uid_maps = static:" +
            std::to_string(box_uid) + "\nvirtual_gid_maps = static:" + std::to_string(box_gid) +
            "\nmaillog_file_prefixes = " + root + "\nmaillog_file = " + root +
            "/maillog\nsmtpd_banner = relay.test ESMTP\n";
        // Only what a delivery to the mailbox needs; nothing listens but the one port.
        std::string master_cf = "127.0.0.1:" + std::to_string(port) + " inet n - n - - smtpd\n";
        for (const char* line : {"pickup unix n - n 60 1 pickup", "cleanup unix n - n - 0 cleanup",
                                 "qmgr unix n - n 300 1 qmgr", "rewrite unix - - n - - trivial-rewrite",
                                 "bounce unix - - n - 0 bounce", "defer unix - - n - 0 bounce",
                                 "trace unix - - n - 0 bounce", "verify unix - - n - 1 verify",
                                 "flush unix n - n 1000? 0 flush", "proxymap unix - - n - - proxymap",
                                 "showq unix n - n - - showq", "error unix - - n - - error",
                                 "retry unix - - n - - error", "discard unix - - n - - discard",
                                 "virtual unix - n n - - virtual", "anvil unix - - n - 1 anvil",
                                 "scache unix - - n - 1 scache", "postlog unix-dgram n - n - 1 postlogd"})
            master_cf += std::string(line) + "\n";
        if (!ktest::write_file(dir.file("etc/main.cf"), main_cf) || !ktest::write_file(dir.file("etc/master.cf"), master_cf))
            return fail("cannot write the configuration");
        const ktest::RunResult r = ktest::run_program({"/usr/sbin/postfix", "-c", dir.file("etc"), "start"});
        if (r.status != 0) return fail("postfix start: " + r.out + r.err + log());
        started = true;
        // Ready once it greets on its port.
        const bool up = ktest::wait_until(
            [&] {
                const ktest::RunResult probe = ktest::run_program(
                    {"/usr/bin/socat", "-T", "2", "-", "TCP:127.0.0.1:" + std::to_string(port)}, [] {
                        ktest::RunOptions o;
                        o.input = "QUIT\r\n";
                        o.timeout = std::chrono::seconds(5);
                        return o;
                    }());
                return has(probe.out, "220 relay.test ESMTP");
            },
            std::chrono::seconds(20));
        return up || fail("postfix does not greet on its port: " + log());
    }
    void stop() {
        if (!started) return;
        started = false;
        ktest::run_program({"/usr/sbin/postfix", "-c", dir.file("etc"), "stop"});
        // Its master is gone once the pid file's process is.
        const std::string pid = ktest::read_file(dir.file("queue/pid/master.pid"));
        const int n = atoi(pid.c_str());
        if (n > 0) ktest::wait_until([&] { return kill(n, 0) != 0; }, std::chrono::seconds(20));
    }
    ~Postfix() { stop(); }
    std::string log() const { return ktest::read_file(dir.file("maillog")); }
    // The delivered mails, each as stored.
    std::vector<std::string> mailbox() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("mail/inbox/new"), ec))
            out.push_back(ktest::read_file(e.path().string()));
        return out;
    }

private:
    bool started = false;
    bool fail(const std::string& text) {
        why = text;
        return false;
    }
};

class EmailRelay : public nettest::Net {
protected:
    Relay relay;
    void settings() override {
        mkdir(dir.file("work").c_str(), 0700);
        mkdir(dir.file("log").c_str(), 0700);
        set("domain", "localhost");
        set("log_debug", "on 1MB 2 flush");
        set("log_error", "on 1MB 2 flush");
        set("log_actions", "on 1MB 2 flush");
        imsg_set_enabled(0);
        ini_apply();
        imsg_set_enabled(1);
    }
    void TearDown() override {
        // A dialogue ends (QUIT) before the channels go, so none outlives its test.
        EXPECT_TRUE(run_until([] { return email_state() == 0; }));
        relay.stop();
        nettest::Net::TearDown();
    }
    void use_relay() {
        set("smtp_host", "127.0.0.1:" + std::to_string(relay.port));
        email_recheck_ini_vals();
    }
    // Queues one mail written as the composers write it.
    void queue(const std::string& mail, const char* rcpt = nullptr, int give_bounces = 1) {
        const std::string path = dir.file("mail.txt");
        ASSERT_TRUE(ktest::write_file(path, mail));
        ASSERT_EQ(email_file2(path.c_str(), 0, give_bounces, rcpt), 1);
    }
    std::string mail(const std::string& to, const std::string& subject, const std::string& body) {
        return "From: Alice <alice@example.org>\nTo: " + to + "\nSubject: " + subject + "\n\n" + body;
    }
    // Runs the sender and the wait loop until pred holds (bounded in real time).
    bool run_until(const std::function<bool()>& pred) {
        return ktest::wait_until(
            [&] {
                email_idle();
                chan_run(20);
                chan_idle();
                return pred();
            },
            std::chrono::seconds(15));
    }
    bool queue_gone() { return !ktest::file_exists(dir.file("work/email.que")); }
    std::string log(const char* name) {
        imsg_flush();
        return ktest::read_file(dir.file(std::string("log/") + name + ".log"));
    }
    // Lets the retry wait of 10 seconds pass.
    void move_clock(int seconds) { nettest::fake_now += seconds; }
};

TEST_F(EmailRelay, QueuedMailArrivesWithItsEnvelopeAndDotsRestored) {
    ASSERT_TRUE(relay.start());
    const std::string long_line = std::string(990, 'w') + " end";
    queue(mail("Bob <bob@example.net>", "first", "hello bob\n.dot line\n..two dots\n" + long_line + "\n"));
    // A forward: the envelope recipient differs from To:, as the text "name <address>".
    queue(mail("Bob <bob@example.net>", "second", "forwarded\n"), "bob <bob@elsewhere.example>");
    use_relay();
    ASSERT_TRUE(run_until([&] { return relay.mails() == 2 && queue_gone(); })) << relay.log() << log("debug");
    const std::string got = relay.log();
    EXPECT_TRUE(has(got, "\"from\": \"alice@example.org\", \"to\": [\"bob@example.net\"]")) << got;
    EXPECT_TRUE(has(got, "\"to\": [\"bob@elsewhere.example\"]")) << got;
    EXPECT_TRUE(has(got, "\\r\\n.dot line\\r\\n..two dots\\r\\n")) << got;
    EXPECT_TRUE(has(got, long_line + "\\r\\n")) << got;
    EXPECT_TRUE(has(got, "To: Bob <bob@example.net>\\r\\n")) << got;
    EXPECT_TRUE(has(got, "X-Kestrum-Count: 0")) << got;
    // The queue's own instructions stay behind.
    EXPECT_FALSE(has(got, "X-Kestrum-RCPT-TO")) << got;
    EXPECT_TRUE(has(got, "\"event\": \"ehlo\"")) << got;
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.upto")));
    const std::string actions = log("actions");
    EXPECT_TRUE(has(actions, "Sent email to [<bob@example.net>] from [<alice@example.org>]")) << actions;
    EXPECT_TRUE(has(actions, "Sent email to [<bob@elsewhere.example>]")) << actions;

    // A mail queued later starts a new queue and the next dialogue.
    queue(mail("carol@example.net", "third", "later\n"), nullptr, 0);
    ASSERT_TRUE(run_until([&] { return relay.mails() == 3 && queue_gone(); })) << relay.log();
    EXPECT_TRUE(has(relay.log(), "\"from\": \"<>\", \"to\": [\"carol@example.net\"]")) << relay.log();
}

// Postfix takes the queue's mails and delivers them to its mailbox with
// their envelope, headers and text as queued.
TEST_F(EmailRelay, APostfixRelayDeliversTheQueuedMailsToItsMailbox) {
    if (const std::string missing = ktest::missing_tools({"/usr/sbin/postfix", "/usr/bin/socat"}); !missing.empty())
        GTEST_FAIL() << missing;
    if (geteuid() != 0) GTEST_SKIP() << "postfix's master daemon runs only as root";
    Postfix postfix;
    ASSERT_TRUE(postfix.start()) << postfix.why;
    queue(mail("Bob <bob@mailbox.test>", "to postfix", "hello bob\n.dot line\n..two dots\nlast\n"));
    queue(mail("Bob <bob@mailbox.test>", "forwarded", "to carol\n"), "carol <carol@mailbox.test>");
    set("smtp_host", "127.0.0.1:" + std::to_string(postfix.port));
    email_recheck_ini_vals();
    ASSERT_TRUE(run_until([&] { return queue_gone(); })) << log("debug") << postfix.log();
    // Delivery follows the relay's 250 on its own queue's time.
    ASSERT_TRUE(ktest::wait_until([&] { return postfix.mailbox().size() == 2; }, std::chrono::seconds(20)))
        << postfix.log();
    std::string first, second;
    for (const std::string& m : postfix.mailbox()) (has(m, "Subject: to postfix") ? first : second) = m;
    EXPECT_TRUE(has(first, "Return-Path: <alice@example.org>\n")) << first;
    EXPECT_TRUE(has(first, "Delivered-To: bob@mailbox.test\n")) << first;
    EXPECT_TRUE(has(first, "To: Bob <bob@mailbox.test>\n")) << first;
    EXPECT_TRUE(has(first, "\n\nhello bob\n.dot line\n..two dots\nlast\n")) << first;
    EXPECT_TRUE(has(first, "X-Kestrum-Count: 0\n")) << first;
    EXPECT_FALSE(has(first, "X-Kestrum-RCPT-TO")) << first;
    EXPECT_TRUE(has(second, "Delivered-To: carol@mailbox.test\n")) << second;
    EXPECT_TRUE(has(second, "Subject: forwarded\n")) << second;
    EXPECT_TRUE(has(log("actions"), "Sent email to [<carol@mailbox.test>]"));
    postfix.stop();
}

// A line longer than a read piece stays one line, with no dot doubled inside it.
TEST_F(EmailRelay, TheQueueKeepsLongLinesWhole) {
    const std::string line = std::string(4999, 'a') + ".b" + std::string(3000, 'c');
    queue(mail("bob@example.net", "long", line + "\n.start\n"));
    const std::string q = ktest::read_file(dir.file("work/email.que"));
    EXPECT_TRUE(has(q, "\n" + line + "\n..start\n\n.\n")) << q.size();
    EXPECT_EQ(count_of(q, "\n."), 2u);
}

// Replies at each step: what stays queued for a retry and what is passed over.
TEST_F(EmailRelay, RefusalsArePassedOverOrRetried) {
    ASSERT_TRUE(relay.start({"--rcpt-reply", "gone@example.net=550 no such user", "--data-reply",
                             "REFUSE-ME=554 not taken", "--rcpt-reply", "later@example.net=451 try later"}));
    queue(mail("gone@example.net", "dropped at RCPT", "one\n"));
    queue(mail("bob@example.net", "dropped after DATA", "REFUSE-ME\n"));
    queue(mail("bob@example.net", "fine", "two\n"));
    queue(mail("later@example.net", "held", "three\n"));
    queue(mail("bob@example.net", "behind the held one", "four\n"));
    use_relay();
    ASSERT_TRUE(run_until([&] {
        return has(log("error"), "Email, cannot send to this user (<later@example.net>)");
    })) << relay.log() << log("debug");
    std::string got = relay.log();
    EXPECT_EQ(relay.mails(), 2u) << got;
    EXPECT_TRUE(has(got, "\"reply\": \"554 not taken\"")) << got;
    const std::string errors = log("error");
    EXPECT_TRUE(has(errors, "Email, cannot send to this user (<gone@example.net>)(550 no such user)")) << errors;
    EXPECT_TRUE(has(errors, "Email send failed (554 not taken)")) << errors;
    const std::string actions = log("actions");
    EXPECT_EQ(count_of(actions, "Sent email to"), 1u) << "only the mail the relay took: " << actions;
    EXPECT_FALSE(queue_gone());

    // The held mail and the one behind it go once the relay takes them, and
    // the mails already handled are not sent again.
    relay.stop();
    Relay second;
    second.port = relay.port;
    ASSERT_TRUE(second.start());
    move_clock(11);
    ASSERT_TRUE(run_until([&] { return second.mails() == 2 && queue_gone(); })) << second.log() << log("debug");
    got = second.log();
    EXPECT_TRUE(has(got, "three")) << got;
    EXPECT_TRUE(has(got, "four")) << got;
    EXPECT_FALSE(has(got, "two")) << got;
    second.stop();
}

// AUTH PLAIN goes after EHLO to a relay on this machine; after HELO never.
TEST_F(EmailRelay, AuthOnlyAfterEhlo) {
    set("smtp_user", "kuser");
    set("smtp_pass", "s3cret-pw");
    ASSERT_TRUE(relay.start({"--auth", "kuser:s3cret-pw"}));
    queue(mail("bob@example.net", "auth", "authenticated\n"));
    use_relay();
    ASSERT_TRUE(run_until([&] { return relay.mails() == 1 && queue_gone(); })) << relay.log() << log("debug");
    std::string got = relay.log();
    EXPECT_TRUE(has(got, "\"event\": \"auth\", \"mechanism\": \"PLAIN\", \"ok\": true")) << got;
    EXPECT_TRUE(has(got, "\"auth\": true")) << got;
    for (const char* name : {"debug", "error", "actions"}) {
        EXPECT_FALSE(has(log(name), "s3cret")) << name;
        EXPECT_FALSE(has(log(name), "czNjcmV0")) << name; // the password in base64
    }
    relay.stop();

    Relay old;
    ASSERT_TRUE(old.start({"--no-ehlo", "--auth", "kuser:s3cret-pw"}));
    set("smtp_host", "127.0.0.1:" + std::to_string(old.port));
    email_recheck_ini_vals();
    queue(mail("bob@example.net", "no auth", "held back\n"));
    ASSERT_TRUE(run_until([&] { return has(log("error"), "did not take EHLO"); })) << old.log() << log("debug");
    got = old.log();
    EXPECT_TRUE(has(got, "\"event\": \"helo\"")) << got;
    EXPECT_FALSE(has(got, "\"event\": \"auth\"")) << got;
    EXPECT_EQ(old.mails(), 0u);
    EXPECT_FALSE(queue_gone());
    old.stop();
}

class EmailRelayTls : public EmailRelay {
protected:
    std::string key = relay.dir.file("key.pem"), cert = relay.dir.file("cert.pem");
    std::string trusted = relay.dir.file("trusted");
    void SetUp() override {
        EmailRelay::SetUp();
        char err[200] = "";
        ASSERT_EQ(tcp_ssl_init(err, sizeof err), 1) << err;
        const ktest::RunResult r = ktest::run_program({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048",
                                                       "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_EQ(r.status, 0) << r.err;
        mkdir(trusted.c_str(), 0700);
        ASSERT_TRUE(ktest::write_file(trusted + "/relay.pem", ktest::read_file(cert)));
    }
    void TearDown() override {
        tcp_ssl_set_verify(nullptr, 1);
        EmailRelay::TearDown();
    }
};

TEST_F(EmailRelayTls, StartTlsWhenOfferedWithTheCertificateChecked) {
    set("smtp_user", "kuser");
    set("smtp_pass", "s3cret-pw");
    ASSERT_TRUE(relay.start({"--tls", cert, key, "--auth", "kuser:s3cret-pw"}));
    // Not trusted: nothing goes, not even in the clear.
    ASSERT_EQ(tcp_ssl_set_verify(nullptr, 1), 1);
    queue(mail("bob@example.net", "secure", "over tls\n"));
    use_relay();
    ASSERT_TRUE(run_until([&] { return has(relay.log(), "\"event\": \"ehlo\"") && email_state() == 0; }))
        << relay.log() << log("debug");
    EXPECT_EQ(relay.mails(), 0u);
    EXPECT_FALSE(has(relay.log(), "\"event\": \"auth\"")) << relay.log();
    EXPECT_FALSE(queue_gone());

    ASSERT_EQ(tcp_ssl_set_verify(trusted.c_str(), 1), 1);
    move_clock(11);
    ASSERT_TRUE(run_until([&] { return relay.mails() == 1 && queue_gone(); })) << relay.log() << log("debug");
    const std::string got = relay.log();
    EXPECT_TRUE(has(got, "\"event\": \"ehlo\", \"tls\": true")) << got;
    EXPECT_TRUE(has(got, "\"ok\": true, \"tls\": true")) << got;
    EXPECT_TRUE(has(got, "\"tls\": true, \"auth\": true")) << got;
}

} // namespace

namespace {

// The real server, stopped while mail is still queued and started again:
// what the relay took before the stop is not sent again, the rest arrives.
TEST(EmailRelayRestart, QueuedMailSurvivesARestartAndGoesOnce) {
    Relay first;
    ASSERT_TRUE(first.start({"--rcpt-reply", "later@example.net=451 try later"}));
    ktest::ServerRun s;
    mkdir(s.dir.file("work").c_str(), 0700);
    std::string q;
    for (const char* to : {"one@example.net", "two@example.net", "later@example.net"})
        q += std::string("From: a@example.org\nTo: ") + to + "\nSubject: to " + to + "\nX-Kestrum-Count: 0\n\nbody " +
             to + "\n\n.\n";
    ASSERT_TRUE(ktest::write_file(s.dir.file("work/email.que"), q));
    const std::string settings = "smtp_host 127.0.0.1:" + std::to_string(first.port) + "\n";
    ASSERT_TRUE(s.start(settings)) << s.proc.out();
    ASSERT_TRUE(ktest::wait_until([&] { return first.mails() == 2 && ktest::file_exists(s.dir.file("work/email.upto")); },
                                  std::chrono::seconds(15)))
        << first.log();
    s.stop();
    first.stop();
    EXPECT_FALSE(has(first.log(), "body later")) << first.log();

    Relay second;
    second.port = first.port;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(s.start(settings)) << s.proc.out();
    ASSERT_TRUE(ktest::wait_until(
        [&] { return second.mails() == 1 && !ktest::file_exists(s.dir.file("work/email.que")); },
        std::chrono::seconds(15)))
        << second.log();
    const std::string got = second.log();
    EXPECT_TRUE(has(got, "body later@example.net")) << got;
    EXPECT_FALSE(has(got, "body one")) << got;
    EXPECT_FALSE(has(got, "body two")) << got;
    s.stop();
    second.stop();
}

// A crash is reported at the next start; the report reaches the manager
// through the relay.
TEST(EmailRelayRestart, ACrashIsReportedToTheManagerByMail) {
    Relay relay;
    ASSERT_TRUE(relay.start());
    ktest::ServerRun s;
    const std::string settings = "smtp_host 127.0.0.1:" + std::to_string(relay.port) +
                                 "\nmanager boss@example.org\nemail_from kestrum@example.org\n";
    // No core file from the forced crash.
    rlimit no_core{0, 0}, old{};
    getrlimit(RLIMIT_CORE, &old);
    setrlimit(RLIMIT_CORE, &no_core);
    const bool started = s.start(settings);
    setrlimit(RLIMIT_CORE, &old);
    ASSERT_TRUE(started) << s.proc.out();
    // A run counts as running from its first minute tick on, five seconds after the start.
    ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(s.dir.file("log/info.log")), "EVERY60"); },
                                  std::chrono::seconds(20)));
    const ktest::RunResult crash =
        ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", s.dir.file("kestrumsvr.ini"), "-cmd", "crash"});
    EXPECT_TRUE(has(crash.out, "Crashing now...")) << crash.out << crash.err;
    ASSERT_TRUE(s.proc.wait(std::chrono::seconds(20)));
    EXPECT_EQ(relay.mails(), 0u);
    unlink(s.dir.file("work/kestrum.pid").c_str());
    ASSERT_TRUE(s.start(settings)) << s.proc.out();
    ASSERT_TRUE(ktest::wait_until([&] { return relay.mails() == 1; }, std::chrono::seconds(15)))
        << relay.log() << ktest::read_file(s.dir.file("log/error.log"));
    const std::string got = relay.log();
    EXPECT_TRUE(has(got, "\"to\": [\"boss@example.org\"]")) << got;
    EXPECT_TRUE(has(got, "From: kestrum@example.org\\r\\n")) << got;
    EXPECT_TRUE(has(got, "filename=\\\"crash.log\\\"")) << got;
    EXPECT_TRUE(has(got, "This message was automatically sent by your Kestrum server at")) << got;
    EXPECT_TRUE(has(got, "stopped due to an error and has now been restarted")) << got;
    s.stop();
    relay.stop();
}

// The forgotten-password mail through the relay: bob's address, a one-time
// link and never the password; the queue files go once it is sent.
TEST(EmailRelayRestart, AForgottenPasswordLinkReachesTheRelay) {
    Relay relay;
    ASSERT_TRUE(relay.start());
    ktest::ServerRun s;
    ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw",
                                 "email_add @example.org\nemail_from kestrum@example.org\nsmtp_host 127.0.0.1:" +
                                     std::to_string(relay.port) + "\n"));
    const std::string r = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                                              "v1=2.5a&cmd=cmd_fetch_password&username=bob", s.url("/kestrum")})
                              .out;
    EXPECT_TRUE(has(r, "result success")) << r;
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            return relay.mails() == 1 && !ktest::file_exists(s.dir.file("work/email.que")) &&
                   !ktest::file_exists(s.dir.file("work/email.upto"));
        },
        std::chrono::seconds(15)))
        << relay.log();
    const std::string got = relay.log();
    EXPECT_TRUE(has(got, "\"to\": [\"bob@example.org\"]")) << got;
    EXPECT_TRUE(has(got, "Subject: Your Kestrum password\\r\\n")) << got;
    EXPECT_TRUE(has(got, "&pass_token=")) << got;
    EXPECT_FALSE(has(got, "bobpw")) << got;
    s.stop();
    relay.stop();
}

} // namespace
