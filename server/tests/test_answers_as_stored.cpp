// Faults injected into the files behind a mail for a user or a user group,
// the outgoing mail queue and the group store, on a real kestrumsvr driven
// through its listeners: what was answered as done is there after a
// restart, and what was answered as failed is not.
#include "line_client.h"
#include "post_fixture.h"
#include "ugroup_make.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using posttest::has;

constexpr int ALICE = 2, BOB = 3;

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
    return n;
}

class AnswersAsStored : public posttest::PostServer {
protected:
    int smtp_port = ktest::free_port();
    AnswersAsStored() {
        settings = "smtp_listen true\nsmtp_port " + std::to_string(smtp_port) +
                   "\nsmtp_host 127.0.0.1:1\nuser_group_incoming_email true\nemail_add @example.org\n";
    }
    void SetUp() override {} // each test starts the server with its faults
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    void start(const std::string& rules) {
        s.env["KESTRUM_FAIL"] = rules;
        PostServer::SetUp();
        wait_listening();
    }
    void restart() {
        s.env.clear();
        restart_with(settings);
        wait_listening();
    }
    void wait_listening() {
        ASSERT_TRUE(ktest::wait_until(
            [&] {
                LineClient r(smtp_port);
                return r.ok() && r.line().rfind("220 ", 0) == 0;
            },
            std::chrono::seconds(10)));
    }
    // swaks's dialogue for one mail.
    std::string mail(const std::string& to, const std::string& subject, const std::string& body) {
        const ktest::RunResult r = ktest::run_program({"/usr/bin/swaks", "--server",
                                                       "127.0.0.1:" + std::to_string(smtp_port), "--to", to, "--from",
                                                       "carol@example.org", "--timeout", "15", "--header",
                                                       "Subject: " + subject, "--body", body});
        return r.out + r.err;
    }
    std::string messages(const std::string& user) { return client(user, "cmd=cmd_all_messages&mid_from=1"); }
    void check_warned() {
        const std::string log = file("log/warning.log");
        EXPECT_TRUE(has(log, "Injected ")) << log;
    }
};

constexpr const char* DELIVERED = "<-  250 Message delivered ok";
constexpr const char* TRY_AGAIN = "<** 481 Failure Saving Message";

// A mail for a user whose bucket sync fails is answered so that the relay
// tries again, and holds nothing; the try again is stored.
TEST_F(AnswersAsStored, AMailForAUserFollowsItsBucketSync) {
    // Making the account synced alice's bucket once; the first mail's sync fails.
    start("fsync:2/m0/m0.dat:2:EIO");
    std::string out = mail("alice@localhost", "First try", "Lost body");
    EXPECT_TRUE(has(out, TRY_AGAIN)) << out;
    EXPECT_FALSE(has(out, "250 Message delivered ok")) << out;
    EXPECT_FALSE(has(messages("alice"), "Lost body"));
    out = mail("alice@localhost", "Second try", "Kept body");
    EXPECT_TRUE(has(out, DELIVERED)) << out;
    check_warned();
    restart();
    const std::string got = messages("alice");
    EXPECT_TRUE(has(got, "Kept body")) << got;
    EXPECT_FALSE(has(got, "Lost body")) << got;
}

// One member's copy taken back: the others' copies go too and the relay is
// told to try again, which then reaches every member once.
TEST_F(AnswersAsStored, AMailForAUserGroupIsStoredForAllMembersOrNone) {
    start("");
    // From the next start on, bob's first bucket sync fails.
    s.env["KESTRUM_FAIL"] = "fsync:3/m0/m0.dat:1:EIO";
    while_stopped([] {
        ugroup_init();
        ugtest::make_group(1, "Friends", 0, 1,
                           {{1, ALICE, ugtest::RECEIVE, "alice"}, {1, BOB, ugtest::RECEIVE, "bob"}});
        ugroup_free();
    });
    wait_listening();
    std::string out = mail("usergroup_1@localhost", "To friends", "Group body");
    EXPECT_TRUE(has(out, TRY_AGAIN)) << out;
    EXPECT_EQ(count(messages("alice"), "Group body"), 0);
    EXPECT_EQ(count(messages("bob"), "Group body"), 0);
    out = mail("usergroup_1@localhost", "To friends", "Group body");
    EXPECT_TRUE(has(out, DELIVERED)) << out;
    restart();
    for (const char* user : {"alice", "bob"}) {
        const std::string got = messages(user);
        EXPECT_EQ(count(got, "\ndata Group body"), 1) << user << ": " << got;
    }
}

struct Fault {
    const char* rule;
    bool stored; // answered as done
};

std::string fault_name(const ::testing::TestParamInfo<Fault>& info) {
    const std::string rule = info.param.rule;
    return rule.substr(0, rule.find(':'));
}

class AnswersAsStoredFault : public AnswersAsStored, public ::testing::WithParamInterface<Fault> {};

// The outgoing queue: a mail is answered as sent exactly when the queue
// holds it, also when closing the queue fails after it was synced.
class QueueFault : public AnswersAsStoredFault {};

TEST_P(QueueFault, MailIsAnsweredSentWhenTheQueueHoldsIt) {
    const Fault& f = GetParam();
    start(f.rule);
    const std::string out = browser("alice", "cmd=r_send_email&to_email=x@example.org&to_display=X"
                                             "&subject=Queued&msg=Queued+body");
    EXPECT_EQ(has(out, "Email sent to X &lt;x@example.org&gt;"), f.stored) << out;
    if (!f.stored) {
        EXPECT_TRUE(has(out, "Failed to send email")) << out;
    }
    check_warned();
    restart();
    const std::string q = file("work/email.que");
    EXPECT_EQ(count(q, "Queued body"), f.stored ? 1 : 0) << q;
    EXPECT_EQ(count(q, "\n.\n"), f.stored ? 1 : 0) << q;
}

INSTANTIATE_TEST_SUITE_P(Faults, QueueFault,
                         ::testing::Values(Fault{"close:work/email.que:1:EIO", true},
                                           Fault{"fsync:work/email.que:1:EIO", false},
                                           Fault{"write:work/email.que:1:ENOSPC", false}),
                         fault_name);

// A new group is answered as made exactly when it is in groups.dat, also
// when closing the file fails after the record was synced.
class GroupFault : public AnswersAsStoredFault {};

TEST_P(GroupFault, AGroupIsAnsweredMadeWhenItIsStored) {
    const Fault& f = GetParam();
    start(f.rule);
    const std::string out = client("admin", "cmd=r_newgroup&gid=&title=Stored+Club&days=30");
    EXPECT_EQ(has(out, "Create new group succeeded"), f.stored) << out;
    if (!f.stored) {
        EXPECT_TRUE(has(out, "The group could not be stored")) << out;
    }
    check_warned();
    restart();
    const std::string list = client("alice", "cmd=r_search_group&sort_by=2");
    EXPECT_EQ(has(list, "Stored Club"), f.stored) << list;
    // The next group takes the next place, whole.
    EXPECT_TRUE(has(client("admin", "cmd=r_newgroup&gid=&title=Next+Club&days=30"), "Create new group succeeded"));
    EXPECT_TRUE(has(client("alice", "cmd=r_search_group&sort_by=2"), "Next Club"));
}

INSTANTIATE_TEST_SUITE_P(Faults, GroupFault,
                         ::testing::Values(Fault{"close:groups.dat:1:EIO", true},
                                           Fault{"fsync:groups.dat:1:EIO", false},
                                           Fault{"write:groups.dat:1:ENOSPC", false}),
                         fault_name);

} // namespace
