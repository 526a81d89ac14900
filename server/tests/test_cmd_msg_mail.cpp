// Repeated sends with the same client id, plain mail from the pages, compose
// to an address and chat-mode lines, on a real server with admin (1), alice
// (2) and bob (3); chat lines between two real servers.
#include "client_post.h"
#include "host_fixture.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <regex>

using clientpost::as;
using clientpost::count;
using clientpost::has;

namespace {

// Logs name (password = name) in as a 2.5a client; the token, empty when refused.
std::string client_login(ktest::ServerRun& s, const std::string& name) {
    // The password equals the name because start() gives start_with_users an empty password
    // suffix.
    const std::string r = clientpost::post_form(s, "v1=2.5a&r_login=1&user=" + name + "&pass=" + name);
    std::smatch m;
    // The token is the fifth colon-separated field after "user_data". The third and fourth may be
    // empty, and a refused login has no such line, so callers check for "" before they use the
    // token.
    if (!std::regex_search(r, m, std::regex("user_data \\d+:\\d+:[^:\r\n]*:[^:\r\n]*:([0-9_]+):"))) return "";
    return m[1];
}

// What the logged-in client with that token fetches with its update request,
// with the page's escaped ':' ("\\c") put back.
std::string updates(ktest::ServerRun& s, const std::string& tok) {
    std::string r = clientpost::post_form(s, "v1=2.5a&tok=" + tok + "&cmd=cmd_update_data");
    // Each pass swaps two characters for one ':' and cannot form a new "\c", so the loop ends.
    // Afterwards a ':' from the text looks the same as one between fields.
    for (size_t at; (at = r.find("\\c")) != std::string::npos;) r.replace(at, 2, ":");
    return r;
}

// Each test calls start() itself instead of using SetUp, because the extra configuration lines
// differ from test to test. User ids follow the order of the name list, so alice is 2 and bob is
// 3.
class MsgMail : public testing::Test {
protected:
    ktest::ServerRun s;
    void start(const std::string& extra = "") {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "", extra));
    }
    void TearDown() override {
        // The server stops before its output is read, so that reports a sanitizer prints at exit,
        // such as leaks, are in the text checked next.
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    std::string queue() { return ktest::read_file(s.dir.file("work/email.que")); }
    // A browser request of alice (pages of the web template set).
    std::string page(const std::string& form) {
        // The name and password go with every request, so browser pages need no token, unlike
        // updates().
        return clientpost::post_form(s, "auth_user=alice&auth_pass=alice&" + form);
    }
    static std::string value_of(const std::string& page, const std::string& field) {
        std::smatch m;
        if (std::regex_search(page, m, std::regex("name=\"" + field + "\"[^>]*value=\"([^\"]*)\""))) return m[1];
        return "<none>";
    }
};

TEST_F(MsgMail, RepeatedClientIdGetsTheFirstAnswerAndStoresOnce) {
    start();
    const std::string form = "cmd=u_send_message&hid=1&uid=2&to_display=alice&client_mid=77&message=";
    const std::string first = as(s, "2.5a", "admin", form + "hello77");
    const std::string again = as(s, "2.5a", "admin", form + "hello77");
    EXPECT_TRUE(has(first, "result success")) << first;
    // The whole answer must match, not just the success line.
    EXPECT_EQ(first, again);
    // Another user with the same client id is another send.
    const std::string bob = as(s, "2.5a", "bob", form + "bob77");
    EXPECT_TRUE(has(bob, "result success")) << bob;
    const std::string list = as(s, "2.5a", "alice", "cmd=cmd_all_messages&mid_from=1");
    // Three sends leave two stored messages: one from admin, whose repeat added nothing, and one
    // from bob, whose equal client_mid belongs to another user.
    EXPECT_EQ(count(list, "\nmessage2 "), 2u) << list;
    EXPECT_EQ(count(list, "\ndata hello77\n"), 1u) << list;
    EXPECT_EQ(count(list, "\ndata bob77\n"), 1u) << list;
}

TEST_F(MsgMail, DeliveryLogNamesTheRecipientsByUser) {
    start("log_messages on 1MB 2 flush\n");
    const std::string out = as(s, "2.5a", "admin", "cmd=u_send_message&hid=1&uid=3&to_display=Bobby&message=hello");
    EXPECT_TRUE(has(out, "result success")) << out;
    // The log line may come after the answer to the client, so the test polls for it for up to
    // five seconds before matching the full line.
    EXPECT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(s.dir.file("log/messages.log")), "Deliver to: "); },
                                  std::chrono::seconds(5)));
    const std::string log = ktest::read_file(s.dir.file("log/messages.log"));
    // The form's to_display, "Bobby", may appear only as the quoted name. The recipient itself is
    // named from uid 3, as bob-localhost.
    EXPECT_TRUE(std::regex_search(log, std::regex("Deliver to: bob-localhost \\(#\\d+\\) from .* to \"Bobby\" \\(bob-localhost\\)\n"))) << log;
}

TEST_F(MsgMail, MailNeedsSoundAddressesAndQueuesNothingElse) {
    start();
    // The test accounts have no mail address of their own: every mail is refused.
    const char* forms[] = {
        "cmd=r_send_email&to_email=x@example.org&to_display=X&subject=a%0D%0ABcc:y@example.org&msg=hi",
        "cmd=r_send_email&to_email=x@example.org&to_display=X&subject=s&msg=hi",
    };
    for (const char* f : forms) {
        const std::string out = as(s, "2.5a", "alice", f);
        // The empty brackets show alice's own missing address. The line break in the first form's
        // subject does not change this answer.
        EXPECT_TRUE(has(out, "your email address () is invalid")) << f << out;
        EXPECT_TRUE(queue().empty()) << f;
    }
}

TEST_F(MsgMail, MailWithCleanHeadersIsQueuedOnce) {
    start("email_add @example.org\n");
    // %0D%0A decodes to CR LF and %0A to a lone LF. Either one copied into a header would start a
    // new header line, here a Bcc, so both the subject and the display name are tried.
    const struct {
        const char* fields;
        const char* answer;
    } refused[] = {
        {"to_email=x@example.org&to_display=X&subject=a%0D%0ABcc:y@example.org", "Failed to send email"},
        {"to_email=x@example.org&to_display=X%0ABcc:y@example.org&subject=s", "Failed to send email"},
        {"to_email=nobody&to_display=X&subject=s", "the destination address (nobody) is invalid"},
    };
    for (const auto& c : refused) {
        const std::string out = as(s, "2.5a", "alice", std::string("cmd=r_send_email&msg=hi&") + c.fields);
        EXPECT_TRUE(has(out, c.answer)) << c.fields << out;
        // Checked after each refusal, so that a stray mail is blamed on its own case and the count
        // of one below means the accepted mail alone.
        EXPECT_TRUE(queue().empty()) << c.fields;
    }
    const std::string out =
        as(s, "2.5a", "alice", "cmd=r_send_email&to_email=x@example.org&to_display=X&subject=s&msg=hi");
    EXPECT_TRUE(has(out, "Email sent to X <x@example.org>")) << out;
    const std::string q = queue();
    // A line holding only a dot closes a queued mail, so one such line means one mail.
    EXPECT_EQ(count(q, "\n.\n"), 1u) << q;
    EXPECT_TRUE(std::regex_search(q, std::regex("\nTo: \"X\" <x@example.org>\r?\n"))) << q;
    EXPECT_TRUE(std::regex_search(q, std::regex("From: \"[^\"\r\n]*\" <alice@example.org>\r?\n"))) << q;
    EXPECT_TRUE(std::regex_search(q, std::regex("\nSubject: s\r?\n"))) << q;
    EXPECT_FALSE(has(q, "Bcc")) << q;
    // Names out of ASCII go as RFC 2047 words, never as raw bytes in the header.
    const std::string named = as(s, "2.5a", "alice",
                                 "cmd=r_send_email&to_email=z@example.org&to_display=Zo%C3%AB&subject=s2&msg=hi");
    EXPECT_TRUE(has(named, "Email sent to")) << named;
    const std::string q2 = queue();
    // Zo%C3%AB is the bytes 5A 6F C3 AB, which are Wm/Dqw== in base64. The queue still holds the
    // first mail too, so the pattern looks for the z@ address.
    EXPECT_TRUE(std::regex_search(q2, std::regex("\nTo: =\\?(UTF|utf)-8\\?B\\?Wm/Dqw==\\?= <z@example.org>\r?\n"))) << q2;
    EXPECT_FALSE(has(q2, "Zo\xc3\xab <")) << q2;
    // The form page names both ends.
    const std::string form = page("cmd=send_email&to_email=x@example.org&to_display=X");
    EXPECT_EQ(value_of(form, "to_email"), "x@example.org") << form;
    EXPECT_TRUE(has(form, "&lt;alice@example.org&gt;")) << form;
}

TEST_F(MsgMail, ComposeToAnAddressOffersTheListLinks) {
    start();
    const std::string p = page("cmd=send_message_to&display=x%40example.org");
    ASSERT_TRUE(has(p, "id=\"compose\"")) << p;
    // An address has no user id: the form carries uid -3 and puts the address itself in
    // extra_display.
    EXPECT_EQ(value_of(p, "uid"), "-3");
    EXPECT_EQ(value_of(p, "extra_display"), "x@example.org");
    EXPECT_TRUE(has(p, "name=\"subject\"")) << p; // an e-mail address shows the subject
    for (const char* id : {"add_ref", "ignore_ref"}) {
        std::smatch m;
        // A change: a button that posts to the link's address.
        const std::string button = "method=\"post\" action=\"([^\"]*)\"><button type=\"submit\" id=\"";
        ASSERT_TRUE(std::regex_search(p, m, std::regex(button + id + "\""))) << id << p;
        // The captured link is raw attribute text, so '&' is still "&amp;", '@' is %40 and '.' is
        // %2E.
        EXPECT_TRUE(has(m[1], "&amp;hid=1&amp;uid=-3&amp;display=x%40example%2Eorg")) << m[1];
    }
    EXPECT_FALSE(has(p, "id=\"remove_ref\"")) << p;
    const std::string empty = page("cmd=send_message_to");
    EXPECT_TRUE(has(empty, "autofocus")) << empty;
    EXPECT_FALSE(has(empty, "id=\"add_ref\"")) << empty;
}

TEST_F(MsgMail, ChatLinesReachTheClientTenAtMost) {
    start();
    const std::string bob = client_login(s, "bob");
    // Bob has to be logged in before the lines are sent, because they wait for his session and are
    // not stored for later.
    ASSERT_FALSE(bob.empty());
    for (int i = 1; i <= 11; i++) {
        const std::string out = as(s, "2.5a", "alice",
                                   "cmd=msg_chat_saying&hid=1&uid=3&to_display=bob&this_id=4&message=line+" +
                                       std::to_string(i));
        EXPECT_TRUE(has(out, "result success")) << out;
    }
    const std::string got = updates(s, bob);
    EXPECT_EQ(count(got, "\nxmsg chat_msg_say "), 10u) << got;
    // Sender, recipient lists, this_id, flags, text, signature.
    EXPECT_TRUE(has(got, "\nxmsg chat_msg_say 1:2:")) << got;
    // Read in order: 0, host 1, user 3, "bob", this_id 4, two flags, the text, and an empty
    // signature between the last two colons.
    EXPECT_TRUE(has(got, ":0:1:3:bob:4:0:0:line 11::")) << got;
    EXPECT_TRUE(has(got, ":line 9::")) << got;
    EXPECT_FALSE(has(got, ":line 10::")) << got; // the tenth waiting line took the newest
    // Fetching takes the waiting lines away, so a second update brings none.
    EXPECT_EQ(count(updates(s, bob), "chat_msg_say"), 0u);
    // Nothing is stored.
    EXPECT_FALSE(has(as(s, "2.5a", "bob", "cmd=cmd_all_messages&mid_from=1"), "message2"));
}

TEST_F(MsgMail, ASignedTypingNoticeCarriesItsMarkAndSignature) {
    start();
    const std::string bob = client_login(s, "bob");
    ASSERT_FALSE(bob.empty());
    const std::string out =
        as(s, "2.5a", "alice", "cmd=msg_chat_saying&this_id=2&extra_display=bob&is_signed=1&signature=SIG&message=typed");
    EXPECT_TRUE(has(out, "result success")) << out;
    const std::string got = updates(s, bob);
    // Same field order as a plain line: this_id 2, then flags 0 and 1, the second set by
    // is_signed, then the text and SIG.
    EXPECT_TRUE(has(got, ":bob:2:0:1:typed:SIG:")) << got;
}

// Alice on host 1 to dora (user 1) on host 2; host 3 is known to B at another address.
class ChatServers : public hosttest::ServerPair {
protected:
    void SetUp() override { start_pair("", "3 far 10.9.9.9 80 /kestrum\n"); }
    static std::string as2(ktest::ServerRun& s, const std::string& name, const std::string& form) {
        return as(s, "2.5a", name, form);
    }
};

TEST_F(ChatServers, LinesGoThroughTheOtherServerWhichBelievesOnlyItsCaller) {
    const std::string dora = client_login(b, "dora");
    ASSERT_FALSE(dora.empty());
    std::string out = as2(a, "alice", "cmd=msg_chat_saying&hid=2&uid=1&to_display=dora-peer&message=hi+dora");
    EXPECT_TRUE(has(out, "result success")) << out;
    std::string got;
    // Delivery between the servers takes time, so this tries up to 50 times, 100 ms apart. The
    // answers are added up because each update hands a line over only once.
    for (int i = 0; i < 50 && !has(got, "hi dora"); i++) {
        got += updates(b, dora);
        if (!has(got, "hi dora")) usleep(100000);
    }
    EXPECT_TRUE(has(got, "\nxmsg chat_msg_say 1:2:")) << got;
    EXPECT_TRUE(has(got, ":hi dora::")) << got;

    const std::string head = "cmd=host_cmd&host_cmd=remote_chat_msg_say&to_uid=1&to_ugroup=0&from_uid=2&data=";
    // The data starts with the sender's host and user, which must agree with host_id and
    // from_uid=2. Case one agrees but calls from the wrong address, case two claims host 3 as host
    // 1, case three names user 5, and only the last fits throughout.
    const struct {
        const char* fields;
        const char* answer;
    } cases[] = {
        {"3:2:M:m:0:2:1:d:0:0:0:from+far::&host_id=3", "Invalid originating ip address"},
        {"3:2:M:m:0:2:1:d:0:0:0:named+far::&host_id=1", "0 Invalid sender host\r\n"},
        {"1:5:M:m:0:2:1:d:0:0:0:other+user::&host_id=1", "0 Invalid sender host\r\n"},
        {"1:2:A:a:0:2:1:d:0:0:0:from+peer::&host_id=1", ""},
    };
    for (const auto& c : cases) {
        out = clientpost::post_form(b, head + c.fields);
        // An empty expected answer means the reply must be empty. has() with "" would accept any
        // reply.
        EXPECT_TRUE(*c.answer ? has(out, c.answer) : out.empty()) << c.fields << out;
    }
    got = updates(b, dora);
    EXPECT_TRUE(has(got, ":from peer::")) << got;
    EXPECT_EQ(count(got, "chat_msg_say"), 1u) << got;
}

} // namespace

#include "cmd_msg.h"
#include "timer.h"

namespace {

// This clock moves only when a test adds to it and is not reset between tests, so they rely on
// differences, never on the starting value.
int64_t recent_clock = 1000000;
int64_t recent_clock_fn() { return recent_clock; }

TEST(MsgRecent, KeysExpiryAndLimit) {
    time_set_system_clock_hook(recent_clock_fn);
    // The store is shared by the whole process, so each test empties it before and after.
    cmd_msg_recent_free_all();
    cmd_msg_recent_add(2, "77", "first");
    cmd_msg_recent_add(2, "", "never");
    EXPECT_STREQ(cmd_msg_recent_check(2, "77"), "first");
    EXPECT_EQ(cmd_msg_recent_check(3, "77"), nullptr); // another user's key
    EXPECT_EQ(cmd_msg_recent_check(2, ""), nullptr);
    EXPECT_EQ(cmd_msg_recent_count(), 1);
    // Counting from the first add, "77" is renewed and "78" added at 3599. At 7200 both are 3601
    // seconds old, so both go.
    recent_clock += 3599;
    cmd_msg_recent_check(2, "77"); // a repeat renews the hour
    cmd_msg_recent_add(2, "78", "second");
    recent_clock += 3601;
    cmd_msg_recent_free_check();
    EXPECT_EQ(cmd_msg_recent_count(), 0);
    // Each key string is gone when its call returns, so the lookup of "0" below needs the store to
    // hold its own copy.
    for (int i = 0; i < 3; i++) cmd_msg_recent_add(1, std::to_string(i).c_str(), "r");
    EXPECT_STREQ(cmd_msg_recent_check(1, "0"), "r");
    cmd_msg_recent_free_all();
    EXPECT_EQ(cmd_msg_recent_count(), 0);
    time_set_system_clock_hook(nullptr);
}

TEST(MsgRecent, AnHourToTheSecondAndTheOldestGoFirst) {
    time_set_system_clock_hook(recent_clock_fn);
    cmd_msg_recent_free_all();
    cmd_msg_recent_add(1, "old", "a");
    recent_clock += 1;
    cmd_msg_recent_add(1, "new", "b");
    // The ages are now 3601 and 3600 seconds; an entry goes only when it is more than 3600 old.
    recent_clock += 3600; // "old" is past the hour, "new" exactly at it
    cmd_msg_recent_free_check();
    EXPECT_EQ(cmd_msg_recent_check(1, "old"), nullptr);
    EXPECT_STREQ(cmd_msg_recent_check(1, "new"), "b");
    cmd_msg_recent_free_all();
    for (int i = 0; i < 9995; i++) cmd_msg_recent_add(1, std::to_string(i).c_str(), "r");
    // All 9995 keys differ and the clock stands still, so the four missing entries went to the
    // size limit, not to age. The oldest key is among them and the newest stays.
    EXPECT_EQ(cmd_msg_recent_count(), 9991);
    EXPECT_EQ(cmd_msg_recent_check(1, "0"), nullptr);
    EXPECT_STREQ(cmd_msg_recent_check(1, "9994"), "r");
    cmd_msg_recent_free_all();
    // The hook would otherwise stay in place for later tests in the same process.
    time_set_system_clock_hook(nullptr);
}

} // namespace
