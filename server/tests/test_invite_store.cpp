// The pieces behind invitations, forgotten passwords and guests, in process:
// guest names, invitation codes and set-password tokens on a clock the test
// moves, and the mail queue file.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "bare_chan.h"
#include "chan.h"
#include "cmd_invite.h"
#include "email.h"
#include "page_fixture.h"
#include "timer.h"
#include "user_fixture.h"
#include "user_guest.h"
#include "user_remember.h"

namespace {

// Seconds since the epoch as the code under test sees them. Tests move time by adding to it, so no
// test has to sleep.
int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(GuestNames, NumbersAndNames) {
    // -1 stands for a name outside the guest scheme, including a number too large for an int. 0
    // alone does not settle it: "Guest" gives 0 and is a guest, while "guest0" also gives 0 and is
    // not.
    struct {
        const char* name;
        int num;
        int guest;
    } cases[] = {
        {"Guest12", 12, 1}, {"guestx", -1, 0}, {"Guest", 0, 1},  {"GUEST", 0, 1}, {"guest 3", -1, 0},
        {"guest3", 3, 1},   {"guest0", 0, 0},  {"alice", -1, 0}, {"", -1, 0},     {"guest99999999999", -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_guest_num(c.name), c.num) << c.name;
        EXPECT_EQ(user_is_guest(c.name), c.guest) << c.name;
    }
}

class InviteStore : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        fake_now = 2000000000;
        time_set_system_clock_hook(fake_clock);
    }
    // The reverse of SetUp: codes left by a test are freed while the fake clock and the test
    // directory still exist, and the real clock returns before the base class cleans up.
    void TearDown() override {
        invite_code_free_old(1);
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
};

// A code is the inviter's only, taken once, and gone an hour after it was made.
TEST_F(InviteStore, CodesAreBoundTakenOnceAndExpire) {
    // The first argument is the inviter's user id, which a later find has to repeat: user 3 asking
    // for code a gets nothing, user 2 gets the record.
    const int a = invite_code_add(2, "eve", 5, "Eve", "eve@example.org", 0, 1, 0);
    const int b = invite_code_add(2, "", 0, "Ann", "ann@example.org", 0, 0, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(invite_code_find(a, 3), nullptr);
    invite_code* r = invite_code_find(a, 2);
    ASSERT_NE(r, nullptr);
    // Finding a code does not use it up. Freeing the record does, and the next find returns null.
    invite_code_free(r);
    EXPECT_EQ(invite_code_find(a, 2), nullptr);

    // The limit is inclusive. Code b is exactly 3600 seconds old here and survives, while c, made
    // now, is checked at an age of 3601 seconds and is gone.
    fake_now += 3600;
    invite_code_free_old(0);
    r = invite_code_find(b, 2);
    ASSERT_NE(r, nullptr) << "an hour old is still valid";
    invite_code_free(r);
    const int c = invite_code_add(2, "", 0, "Ann", "ann@example.org", 0, 0, 0);
    fake_now += 3601;
    invite_code_free_old(0);
    EXPECT_EQ(invite_code_find(c, 2), nullptr);
}

// A link sets a password once, only the newest one works, and a day ends it.
TEST_F(InviteStore, SetPasswordTokensWorkOnceForADay) {
    // The token is 32 characters, so 64 bytes leave room for it and its final NUL.
    char first[64], second[64];
    ASSERT_EQ(user_setpass_make(7, first, sizeof first), 1);
    ASSERT_EQ(user_setpass_make(7, second, sizeof second), 1);
    EXPECT_EQ(strlen(second), 32u);
    EXPECT_EQ(user_setpass_check(7, first, 0), 0);
    EXPECT_EQ(user_setpass_check(8, second, 0), 0);
    // With 0 as last argument the check leaves the token usable, so the same token passes again in
    // the next line. There the 1 uses it up, and the third check fails.
    EXPECT_EQ(user_setpass_check(7, second, 0), 1);
    EXPECT_EQ(user_setpass_check(7, second, 1), 1);
    EXPECT_EQ(user_setpass_check(7, second, 0), 0);
    // Only the hash is kept on disk.
    ASSERT_EQ(user_setpass_make(7, first, sizeof first), 1);
    EXPECT_FALSE(has(ktest::read_file(file_user_file(7, "u_setpass.dat")), first));
    // The end is exclusive, unlike that of an invitation code: one second before SETPASS_LIFETIME
    // the token works, at exactly that age it no longer does.
    fake_now += SETPASS_LIFETIME - 1;
    EXPECT_EQ(user_setpass_check(7, first, 0), 1);
    fake_now += 1;
    EXPECT_EQ(user_setpass_check(7, first, 1), 0);
}

TEST_F(InviteStore, AddressesAndHeaderValues) {
    // An accepted address has one @, something before it and a domain with an inner dot, either
    // bare or in angle brackets after a quoted name. Any line break refuses the whole value.
    struct {
        const char* text;
        int ok;
    } cases[] = {
        {"eve@example.org", 1},         {"\"Eve E\" <eve@example.org>", 1}, {"eve@example.org\nBcc: x@y.z", 0},
        {"eve@example.org\r", 0},      {"eve", 0},                          {"@example.org", 0},
        {"eve@", 0},                    {"eve@localhost", 0},                {"a@b@example.org", 0},
        {"eve smith@example.org", 0}, {"\"Eve\" <>", 0},                   {"eve@.example.org", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(email_address_ok(c.text), c.ok) << c.text;
    EXPECT_EQ(email_header_value_ok("Hello\tthere"), 1);
    EXPECT_EQ(email_header_value_ok("Hello\nBcc: x@y.z"), 0);
    // A subject with a line break fails before anything is queued, so the queue file checked below
    // is not even created.
    EXPECT_EQ(email_message_with_file("a@example.org", "b@example.org", "Hi\r\nBcc: c@example.org", "text", nullptr),
              0);
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.que")));
}

TEST_F(InviteStore, QueuedMailGetsTheServersHeaders) {
    const std::string mail = dir.file("work/m.txt");
    ktest::write_file(mail, "Subject: s\nFrom: a@example.org\nX-Kestrum-Count: 9\nTo: b@example.org\n\n.line\nbody\n");
    // The count passed in, 2, replaces the 9 found in the mail's own header.
    ASSERT_EQ(email_file2(mail.c_str(), 2, 0, "rcpt@example.org"), 1);
    ktest::write_file(mail, "From: c@example.org\nTo: d@example.org\nDate: Mon, 1 Jan 2024 00:00:00 +0000\n\nx\n");
    ASSERT_EQ(email_file2(mail.c_str(), 0, 1, nullptr), 1);
    const std::string q = ktest::read_file(dir.file("work/email.que"));
    // Cuts the queue behind the first end mark, so that each mail is checked on its own.
    const std::string first = q.substr(0, q.find("\n.\n") + 3);
    EXPECT_TRUE(has(first, "From: a@example.org\nTo: b@example.org\nX-Kestrum-Give-Bounces: false\n"
                           "X-Kestrum-RCPT-TO: rcpt@example.org\n"))
        << q;
    EXPECT_TRUE(has(first, "X-Kestrum-Count: 2\nDate: ")) << q;
    EXPECT_FALSE(has(first, "X-Kestrum-Count: 9")) << q;
    EXPECT_TRUE(has(first, "\n\n..line\nbody\n\n.\n")) << q;
    const std::string second = q.substr(first.size());
    EXPECT_FALSE(has(second, "Give-Bounces")) << second;
    // The first and last position being equal means the mail's own Date header was not joined by a
    // second one.
    EXPECT_EQ(second.find("Date: "), second.rfind("Date: ")) << second;
    EXPECT_EQ(email_file2(dir.file("work/missing.txt").c_str(), 0, 0, nullptr), 0);
}

// A forgotten-password mail goes once a day: a second ask one second short
// of a day later is refused, one a full day later is mailed.
TEST_F(InviteStore, PasswordMailAtMostOnceADay) {
    ktest::write_file(dir.file("users.dat"), "100\n");
    ASSERT_EQ(uinfo_hash_load(), 1);
    save_test_user(3, "bob", "Bob", "bob@example.org");
    pagetest::copy_template_sets(dir);
    std::filesystem::copy(ktest::source_dir() + "/email", dir.file("email")); // the password mail's template
    // A connected pair gives the channel a real socket without any network.
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    bare_chan c = make_bare_chan();
    c->socket = sv[0];
    // Makes one request and returns all mails queued so far, not only new ones, so the expected
    // results run 1, 1, 2.
    auto ask = [&] {
        reset_request();
        is_halvex_client = 1;
        file_set_halvex_client(1);
        form_add("username", "bob");
        cmd_fetch_password(c.get());
        const std::string q = ktest::read_file(dir.file("work/email.que"));
        int n = 0;
        for (size_t at = 0; (at = q.find("\n.\n", at)) != std::string::npos; at += 3) n++;
        return n;
    };
    EXPECT_EQ(ask(), 1);
    const int64_t first = fake_now;
    fake_now = first + 86399;
    EXPECT_EQ(ask(), 1);
    EXPECT_TRUE(has(cmd_get_hbuf(), "you will have to wait a day")) << cmd_get_hbuf();
    // The day counts from the mail that was sent. Had the refused request one second earlier
    // started a new day, this one would be refused as well.
    fake_now = first + 86400;
    EXPECT_EQ(ask(), 2);
    reset_request();
    cmd_fetch_password_free();
    close(sv[0]);
    close(sv[1]);
}

} // namespace
