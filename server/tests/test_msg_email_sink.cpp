// Messages to addresses through a real kestrumsvr with a mail relay and a
// phone gateway set: the queued mail, the phone gateway address, the limits
// that queue nothing, and the queued mail handed to a real smtp-sink.
#include "client_post.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using clientpost::as;
using clientpost::count;
using clientpost::has;

namespace {

// The value of the first header line "name: value" of a mail, "" when none.
std::string header(const std::string& mail, const std::string& name) {
    const std::string key = name + ": ";
    // The key must open the mail or follow a line break, so text inside another line, such as the
    // Bcc in a subject, never counts as a header.
    size_t at = mail.rfind(key, 0) == 0 ? 0 : mail.find("\n" + key);
    if (at == std::string::npos) return "";
    // find() stopped on the line break before the name, so step over it; a match at 0 has none.
    if (at) at++;
    size_t end = mail.find('\n', at);
    // Mails from queued_mails() end their lines in CR LF and the cut is at the LF, so the value
    // keeps its CR. That is why the tests compare with "\r".
    return mail.substr(at + key.size(), end - at - key.size());
}

// The mails of a queue: split at "\n.\n", the doubled leading dots undone.
std::vector<std::string> queued_mails(const std::string& queue) {
    std::vector<std::string> out;
    // A tail without the closing dot line is dropped, not returned as a mail.
    for (size_t at = 0, end; (end = queue.find("\n.\n", at)) != std::string::npos; at = end + 3) {
        // The + 1 keeps the last line's own line break, without which the inner loop would miss
        // that line.
        std::string mail, body = queue.substr(at, end - at + 1);
        for (size_t l = 0, e; (e = body.find('\n', l)) != std::string::npos; l = e + 1) {
            std::string line = body.substr(l, e - l);
            // One dot of a leading pair goes and LF becomes CR LF, the line end SMTP uses: "..dot
            // line" becomes ".dot line\r\n".
            mail += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
        }
        out.push_back(mail);
    }
    return out;
}

class MsgEmailSink : public testing::Test {
protected:
    ktest::ServerRun s;
    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "",
                                     "smtp_host 127.0.0.1:1\nphone_gateway @sms.example.test +44 0\n"));
    }
    void TearDown() override {
        // Stop first, so that reports a sanitizer prints at exit are in the output checked next.
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    std::string queue() { return ktest::read_file(s.dir.file("work/email.que")); }
    // Both arguments go into the form unescaped: callers encode them, "%2B" for a plus sign, since
    // a bare "+" stands for a space.
    std::string send(const std::string& to, const std::string& rest) {
        return as(s, "2.6b", "alice", "cmd=u_send_message&extra_display=" + to + "&" + rest);
    }
};

TEST_F(MsgEmailSink, AnAddressGetsOneQueuedMailThatTheRelayTakes) {
    // The %0A puts a dot at the start of the second line, the case that needs doubling in the
    // queue.
    const std::string answer = send("carol@example.test", "message=hello+carol%0A.dot+line");
    EXPECT_TRUE(has(answer, "Sent to email account")) << answer;
    const std::string q = queue();
    const std::vector<std::string> mails = queued_mails(q);
    ASSERT_EQ(mails.size(), 1u) << q;
    // Checked on the raw file, because queued_mails() would silently skip an unfinished mail at
    // the end.
    EXPECT_EQ(q.substr(q.size() - 3), "\n.\n");
    EXPECT_EQ(header(mails[0], "To"), "carol@example.test\r");
    EXPECT_EQ(header(mails[0], "X-Kestrum-RCPT-TO"), "carol@example.test\r");
    EXPECT_EQ(header(mails[0], "X-Kestrum-Count"), "0\r");
    EXPECT_TRUE(has(q, "\n..dot line\n")) << q;
    EXPECT_FALSE(ktest::file_exists(s.dir.file("work/email.tmp")));

    // The server's relay is a closed port, so the queue stays; the test hands it on.
    ktest::TempDir sink_dir;
    chmod(sink_dir.path().c_str(), 0777); // the sink drops root rights for its dump
    const int port = ktest::free_port();
    std::vector<std::string> argv = {"/usr/sbin/smtp-sink"};
    // smtp-sink requires -u when it is started as root.
    if (geteuid() == 0) argv.insert(argv.end(), {"-u", "nobody"});
    argv.insert(argv.end(), {"-D", sink_dir.file("dump"), "127.0.0.1:" + std::to_string(port), "10"});
    ktest::Process sink;
    ASSERT_TRUE(sink.start(argv));
    // Connect until the sink listens, or swaks could come too early and be refused.
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            int fd = ktest::connect_local(port);
            if (fd < 0) return false;
            close(fd);
            return true;
        },
        std::chrono::seconds(10)));
    std::string from = header(mails[0], "From");
    // Drops the CR that header() leaves, which must not get into the sender address.
    from = from.substr(0, from.size() - 1);
    ktest::RunOptions opt;
    opt.input = mails[0];
    const ktest::RunResult sent = ktest::run_program(
        {"/usr/bin/swaks", "--server", "127.0.0.1:" + std::to_string(port), "--to", "carol@example.test", "--from",
         from, "--data", "-"},
        opt);
    EXPECT_EQ(sent.status, 0) << sent.out << sent.err;
    // The dump is polled, as swaks may end before the sink's file shows the mail.
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(ktest::read_file(sink_dir.file("dump")), "hello carol"); }, std::chrono::seconds(10)));
    const std::string dump = ktest::read_file(sink_dir.file("dump"));
    EXPECT_TRUE(has(dump, "X-Rcpt-Args: <carol@example.test>")) << dump;
    EXPECT_TRUE(has(dump, "\nTo: carol@example.test\n")) << dump;
    EXPECT_TRUE(has(dump, "\n.dot line\n")) << dump;
    sink.kill_now();
}

TEST_F(MsgEmailSink, PhonesGetTheGatewayAddressWithinTheLengthLimit) {
    // The "+44 0" of the gateway line swaps the leading 0 for +44: 07700900123 becomes
    // +447700900123.
    std::string answer = send("07700900123", "message=call+me");
    EXPECT_TRUE(has(answer, "Sent to mobile phone")) << answer;
    const std::vector<std::string> mails = queued_mails(queue());
    ASSERT_EQ(mails.size(), 1u) << queue();
    EXPECT_EQ(header(mails[0], "To"), "+447700900123@sms.example.test\r");
    EXPECT_EQ(header(mails[0], "X-Kestrum-RCPT-TO"), "+447700900123@sms.example.test\r");

    // Both refused sends below are measured against this copy of the queue.
    const std::string before = queue();
    // One character over the limit of 160.
    answer = send("07700900123", "message=" + std::string(161, 's'));
    EXPECT_TRUE(has(answer,
                    "Maximum length for SMS (phone) messages is 160 characters. Your message is 161 characters."))
        << answer;
    // A subject that would add a header queues nothing.
    answer = send("carol@example.test", "message=hi&subject=hi%0D%0ABcc:+x@example.test");
    EXPECT_TRUE(has(answer, "Failed to send email to [carol@example.test]")) << answer;
    EXPECT_EQ(queue(), before);
    EXPECT_EQ(count(queue(), "\n.\n"), 1u);

    // A gateway added to the settings serves once they are reloaded.
    answer = send("%2B15550100", "message=hi");
    // The number starts with neither 0 nor +44, so the one gateway set so far does not take it.
    EXPECT_TRUE(has(answer, "Sorry - can't send to that phone number (+15550100)")) << answer;
    const std::string ini = s.dir.file("kestrumsvr.ini");
    ASSERT_TRUE(ktest::write_file(ini, ktest::read_file(ini) + "phone_gateway @us.example.test +1\n"));
    // Written after the settings, so that a reload finds the new gateway line already there.
    ASSERT_TRUE(ktest::write_file(s.dir.file("work/kestrum.reload"), ""));
    // Each try is a real send, and the first one accepted ends the wait.
    EXPECT_TRUE(ktest::wait_until([&] { return has(send("%2B15550100", "message=hi"), "Sent to mobile phone"); },
                                  std::chrono::seconds(10)));
    EXPECT_TRUE(has(queue(), "\nTo: +15550100@us.example.test\n")) << queue();
}

} // namespace
