// Guest logins, invitations by mail and forgotten passwords against a real
// kestrumsvr; mail is read from the queue file, no relay is involved.
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "server_cli.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GoogleTest builds a new fixture for each TEST_F, so logins, invitation codes and queued mail of
// one test do not reach the next. A test calls start() itself, because some tests add settings of
// their own.
class Invite : public testing::Test {
protected:
    ktest::ServerRun s;

    // Returns void because ASSERT_TRUE can only leave a void function. The permission file is
    // written before start_with_users is called. 1 << 19 goes into it in decimal, as 524288, so
    // exactly one flag bit is set. The extra settings come last and each needs its own line end.
    void start(const std::string& extra = "") {
        // The default permission group lets its members invite.
        ktest::write_file(s.dir.file("permission_groups.dat"),
                          "100\nv:4|h:1|u:1|4:Members|f:" + std::to_string(1 << 19) + "|g:2|s:1|\n");
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw",
                                     "email_add @example.org\ninvite_users true\nguest_logins 3\n" + extra));
    }
    // curl gets an argument list, so no shell quoting is involved, but -d sends the body as it
    // stands: callers must percent-encode it, as in eve%40example.org. After 15 seconds curl gives
    // up, and a hung server shows as an empty or partial reply instead of a stuck test.
    std::string post(const std::string& body, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"-d", body, s.url("/kestrum")});
        return ktest::run_program(argv).out;
    }
    // User and password go into the form body unescaped, so they must not contain characters such
    // as & or %. The extra arguments are curl options, for example a source address.
    std::string login(const std::string& user, const std::string& pass,
                      const std::vector<std::string>& extra = {}) const {
        return post("v1=2.5a&r_login=1&user=" + user + "&pass=" + pass, extra);
    }
    // "name" and token of the user_data line; empty when the login failed.
    static std::pair<std::string, std::string> logged_in(const std::string& reply) {
        std::smatch m;
        // From "user_data 1:5:guest1:x:12_34:" this takes "guest1" and "12_34". The name group
        // stops at a colon or line end, so it cannot run into another field. The token group needs
        // at least one character, so an empty second value always means that no such line was
        // found.
        if (!std::regex_search(reply, m, std::regex("user_data \\d+:\\d+:([^:\\r\\n]*):[^:\\r\\n]*:([0-9_]+):")))
            return {};
        return {m[1], m[2]};
    }
    std::string queue() const { return ktest::read_file(s.dir.file("work/email.que")); }
    static int mails(const std::string& q) {
        int n = 0;
        // Each mail in the queue ends with a line holding a single dot, and the search goes on
        // three characters later, behind that mark. "a\n.\nb\n.\n" therefore counts as 2. A dot at
        // the start of a text line is doubled on queueing and is not mistaken for an end.
        for (size_t at = 0; (at = q.find("\n.\n", at)) != std::string::npos; at += 3) n++;
        return n;
    }
    std::string users_dat() const { return ktest::read_file(s.dir.file("users.dat")); }
};

TEST_F(Invite, GuestsGetFreeNumbersUpToTheLimit) {
    start();
    // A set, because the order in which numbers are handed out is not part of the check. A number
    // given twice or a failed login would leave the set different from the three expected names.
    std::set<std::string> names;
    for (int i = 0; i < 3; i++) {
        const std::string r = login("Guest", "");
        names.insert(logged_in(r).first);
        EXPECT_FALSE(logged_in(r).second.empty()) << r;
    }
    EXPECT_EQ(names, (std::set<std::string>{"guest1", "guest2", "guest3"}));
    // None of the three guests has logged out, so this fourth login finds all numbers taken.
    std::string r = login("Guest", "");
    EXPECT_TRUE(has(r, "Too many guests are logged in. Try again later")) << r;
    // A number beyond the pool neither logs in nor makes an account.
    r = login("Guest99", "");
    EXPECT_TRUE(logged_in(r).second.empty()) << r;
    EXPECT_TRUE(has(r, "result failure")) << r;
    EXPECT_FALSE(has(users_dat(), "|0:guest99|"));
    // A guest wanted by number while online is refused.
    r = login("guest2", "");
    EXPECT_TRUE(has(r, "Sorry - that guest is already logged in.")) << r;
}

TEST_F(Invite, GuestAdministrationOnlyFromAllowedAddresses) {
    start();
    // The password is the one accepted further down, so this refusal can only come from the source
    // address, which --interface sets to another loopback address.
    std::string r = login("Guest", "qopel", {"--interface", "127.0.0.2"});
    EXPECT_TRUE(has(r, "Guest administration can't be performed from your ip address [127.0.0.2]")) << r;
    r = login("Guest", "wrong");
    EXPECT_TRUE(has(r, "Guest administrator password wrong")) << r;
    r = login("Guest", "qopel");
    EXPECT_EQ(logged_in(r).first, "guest") << r;
    // The administrator password is not kept as the account's own.
    std::smatch line;
    // The text needs a variable of its own: the match in line holds iterators into it, and
    // regex_search does not accept a temporary string together with an smatch.
    const std::string users = users_dat();
    ASSERT_TRUE(std::regex_search(users, line, std::regex("[^\n]*\\|0:guest\\|[^\n]*"))) << users;
    EXPECT_FALSE(has(line[0], "|1:$")) << line[0]; // no password hash
    // Guest accounts hold no password that a typed one could match.
    r = login("Guest", "");
    const std::string guest = logged_in(r).first;
    ASSERT_FALSE(guest.empty()) << r;
    EXPECT_TRUE(logged_in(post("v1=2.5a&r_login=1&user=" + guest + "&pass=mugqktpgd")).second.empty());
}

TEST_F(Invite, InvitationGoesToTheKeptAddressWithALinkAndNoPassword) {
    start();
    const std::string tok = logged_in(login("alice", "alicepw")).second;
    ASSERT_FALSE(tok.empty());
    std::string r = post("v1=2.5a&tok=" + tok +
                         "&cmd=r_invite_user&invite_name=Eve%20Example&invite_email=eve%40example.org"
                         "&invite_create_account=1&invite_my_friends=1&invite_their_friends=1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m, std::regex("invite_code (\\d+)"))) << r;
    const std::string code = m[1];
    EXPECT_TRUE(has(r, "invite_email_from \"Alice\" <alice@example.org>")) << r;
    // The send step names other addresses than the first step did. The mail must still go from
    // Alice to Eve, as kept with the code. Decoded, the message has the lines "Hi Eve", ".dot" and
    // "Set it at **PASSWORD**".
    const std::string send = "v1=2.5a&tok=" + tok + "&cmd=r_invite_user_send_email&invite_code=" + code +
                             "&invite_email_to=x%40evil.example&invite_email_from=y%40evil.example"
                             "&invite_email_subject=Join%20us&invite_email_message=Hi%20Eve%0A.dot%0ASet%20it%20"
                             "at%20**PASSWORD**%0A";
    r = post(send);
    EXPECT_TRUE(has(r, "result success")) << r;
    const std::string q = queue();
    EXPECT_EQ(mails(q), 1) << q;
    EXPECT_TRUE(has(q, "\nTo: \"Eve Example\" <eve@example.org>\n")) << q;
    EXPECT_TRUE(has(q, "From: \"Alice\" <alice@example.org>\n")) << q;
    EXPECT_FALSE(has(q, "evil.example")) << q;
    // The link stands where **PASSWORD** was in the message, and the line end after it comes from
    // the message too.
    EXPECT_TRUE(std::regex_search(q, std::regex("cmd=cmd_set_password&uid=\\d+&pass_token=[0-9a-f]{32}\n"))) << q;
    EXPECT_FALSE(has(q, "**PASSWORD**")) << q;
    EXPECT_TRUE(has(q, "\n..dot\n")) << q;
    EXPECT_TRUE(has(q, "X-Kestrum-Count: 0\n")) << q;
    EXPECT_TRUE(has(q, "\nDate: ")) << q;
    // Checked before the loop, which would pass without testing anything if no line matched.
    EXPECT_TRUE(has(users_dat(), "|0:eveexample|"));
    // The account holds the hash of a password nobody was told.
    for (const std::string& line : servercli::lines_of(users_dat()))
        if (has(line, "|0:eveexample|")) {
            // "$y$" is the prefix of a yescrypt hash.
            EXPECT_TRUE(has(line, "$y$")) << line;
        }
    r = post(send);
    EXPECT_TRUE(has(r, "Invitation failed - you took too long or have already sent it")) << r;
    EXPECT_EQ(mails(queue()), 1);
}

TEST_F(Invite, InvitationCodeIsTheInvitersOnly) {
    start();
    const std::string alice = logged_in(login("alice", "alicepw")).second;
    const std::string bob = logged_in(login("bob", "bobpw")).second;
    std::string r = post("v1=2.5a&tok=" + alice +
                         "&cmd=r_invite_user&invite_name=Ann&invite_email=ann%40example.org");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m, std::regex("invite_code (\\d+)"))) << r;
    // The code is copied out of m here because m points into r, which the next reply overwrites.
    const std::string tail = "&cmd=r_invite_user_send_email&invite_code=" + std::string(m[1]) +
                             "&invite_email_subject=Hi&invite_email_message=Hello";
    // Bob tries first on purpose: his refusal must leave the code in place, or Alice's own request
    // below would fail.
    r = post("v1=2.5a&tok=" + bob + tail);
    EXPECT_TRUE(has(r, "Invitation failed - you took too long or have already sent it")) << r;
    r = post("v1=2.5a&tok=" + alice + tail);
    EXPECT_TRUE(has(r, "result success")) << r;
    // Header values with a line break are refused, not passed into the mail.
    r = post("v1=2.5a&tok=" + alice + "&cmd=r_invite_user&invite_name=Ann&invite_email=ann%40example.org%0ABcc:%20x%40y.z");
    EXPECT_TRUE(has(r, "result failure")) << r;
    EXPECT_FALSE(has(queue(), "Bcc:"));
}

TEST_F(Invite, ForgottenPasswordMailsALinkThatWorksOnce) {
    start("email_from kestrum@example.org\n");
    std::string r = post("v1=2.5a&cmd=cmd_fetch_password&username=bob");
    EXPECT_TRUE(has(r, "result success")) << r;
    EXPECT_TRUE(has(r, "bob@example.org")) << r;
    const std::string q = queue();
    EXPECT_EQ(mails(q), 1) << q;
    EXPECT_TRUE(has(q, "To: bob@example.org\n")) << q;
    EXPECT_FALSE(has(q, "bobpw")) << q;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(q, m, std::regex("uid=(\\d+)&pass_token=([0-9a-f]{32})"))) << q;
    const std::string link = "cmd=cmd_set_password&uid=" + std::string(m[1]) + "&pass_token=" + std::string(m[2]);
    r = post("v1=2.5a&cmd=cmd_fetch_password&username=bob");
    EXPECT_TRUE(has(r, "you will have to wait a day before trying again")) << r;
    EXPECT_EQ(mails(queue()), 1);

    // Without passwords the link only returns a form that carries the token on. Neither this nor
    // the unequal pair below may use the token up, since the third request sends the same link and
    // has to succeed.
    r = post(link);
    EXPECT_TRUE(has(r, "name=\"pass_token\"")) << r;
    r = post(link + "&pass=new1&pass2=new2");
    EXPECT_TRUE(has(r, "The two passwords are not the same")) << r;
    r = post(link + "&pass=newbobpw&pass2=newbobpw");
    EXPECT_TRUE(has(r, "Your new password has been set")) << r;
    EXPECT_FALSE(logged_in(login("bob", "newbobpw")).second.empty());
    EXPECT_TRUE(logged_in(login("bob", "bobpw")).second.empty());
    r = post(link + "&pass=again&pass2=again");
    EXPECT_TRUE(has(r, "This link has expired or has already been used")) << r;
    r = post("v1=2.5a&cmd=cmd_fetch_password&username=nobody");
    EXPECT_TRUE(has(r, "Invalid user name (nobody)")) << r;
}

} // namespace
