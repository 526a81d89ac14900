// Repeated sends with the same client id, plain mail from the pages and
// chat-mode lines, on a real server with admin (1), alice (2) and bob (3).
#include "client_post.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

using clientpost::as;
using clientpost::has;

namespace {

class MsgMail : public testing::Test {
protected:
    ktest::ServerRun s;
    void SetUp() override { ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"})); }
    void TearDown() override {
        s.stop();
        EXPECT_FALSE(has(s.proc.out(), "Sanitizer")) << s.proc.out();
    }
    std::string queue() { return ktest::read_file(s.dir.file("work/email.que")); }
    size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

TEST_F(MsgMail, RepeatedClientIdGetsTheFirstAnswerAndStoresOnce) {
    const std::string form = "cmd=u_send_message&hid=1&uid=2&to_display=alice&message=hello77&client_mid=77";
    const std::string first = as(s, "2.5a", "admin", form);
    const std::string again = as(s, "2.5a", "admin", form);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, again);
    // Another user with the same client id is another send.
    const std::string bob = as(s, "2.5a", "bob", form);
    EXPECT_FALSE(has(bob, "already")) << bob;
    const std::string list = as(s, "2.5a", "alice", "cmd=u_get_messages");
    EXPECT_LE(count(list, "hello77"), 2u) << list;
}

TEST_F(MsgMail, MailNeedsSoundAddressesAndQueuesNothingElse) {
    // The test accounts have no mail address of their own: every mail is refused.
    const char* forms[] = {
        "cmd=r_send_email&to_email=x@example.org&to_display=X&subject=a%0D%0ABcc:y@example.org&msg=hi",
        "cmd=r_send_email&to_email=x@example.org&to_display=X&subject=s&msg=hi",
    };
    for (const char* f : forms) {
        const std::string out = as(s, "2.5a", "alice", f);
        EXPECT_TRUE(has(out, "your email address () is invalid")) << f << out;
        EXPECT_TRUE(queue().empty()) << f;
    }
}

} // namespace

#include "cmd_msg.h"
#include "timer.h"

namespace {

int64_t recent_clock = 1000000;
int64_t recent_clock_fn() { return recent_clock; }

TEST(MsgRecent, KeysExpiryAndLimit) {
    time_set_system_clock_hook(recent_clock_fn);
    cmd_msg_recent_free_all();
    cmd_msg_recent_add(2, "77", "first");
    cmd_msg_recent_add(2, "", "never");
    EXPECT_STREQ(cmd_msg_recent_check(2, "77"), "first");
    EXPECT_EQ(cmd_msg_recent_check(3, "77"), nullptr); // another user's key
    EXPECT_EQ(cmd_msg_recent_check(2, ""), nullptr);
    EXPECT_EQ(cmd_msg_recent_count(), 1);
    recent_clock += 3599;
    cmd_msg_recent_check(2, "77"); // a repeat renews the hour
    cmd_msg_recent_add(2, "78", "second");
    recent_clock += 3601;
    cmd_msg_recent_free_check();
    EXPECT_EQ(cmd_msg_recent_count(), 0);
    for (int i = 0; i < 3; i++) cmd_msg_recent_add(1, std::to_string(i).c_str(), "r");
    EXPECT_STREQ(cmd_msg_recent_check(1, "0"), "r");
    cmd_msg_recent_free_all();
    EXPECT_EQ(cmd_msg_recent_count(), 0);
    time_set_system_clock_hook(nullptr);
}

} // namespace
