// The SMTP and NNTP dialogues in-process, line by line on a channel without
// a socket (the replies queue in its output): where a received line ends,
// and what one news login adds to the request times.
#include "user_fixture.h"

#include "chan.h"
#include "cmd.h"
#include "common.h"
#include "nntp_int.h"
#include "smtp.h"
#include "smtp_int.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

class MailDialogue : public UserDataTest {
protected:
    chan* c = nullptr;
    void SetUp() override {
        UserDataTest::SetUp();
        uinfo* u = uinfo_new();
        u->hid = 1;
        u->uid = 2;
        uinfo_sets(u, field_user, "alice");
        ASSERT_EQ(uinfo_set_password(u, "pw"), 1);
        ASSERT_EQ(uinfo_save(u, 1), 1);
        uinfo_free(u);
        uinfo_hash_free();
        ASSERT_EQ(uinfo_hash_load(), 1);
        smtp_reload();
        c = chan_new(0);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override {
        if (c->close_cb) c->close_cb(c);
        chan_free(c);
        cmd_status_clear();
        UserDataTest::TearDown();
    }
    // The lines, each as the line cutter hands it over; what was queued for the peer since the last call.
    std::string say(int (*fn)(chan*, char*), const std::vector<std::string>& lines) {
        for (std::string l : lines) fn(c, l.data());
        std::string out = c->out ? std::string(c->out + c->outat, static_cast<size_t>(c->outlen - c->outat)) : "";
        c->outat = c->outlen;
        return out;
    }
};

// A received line ends at its first CR as at its LF: what follows a bare CR
// is no part of the command and never reaches a reply.
TEST_F(MailDialogue, ALineEndsAtItsFirstCr) {
    ASSERT_NE(smtp_open(c), nullptr);
    const std::string domain = ini_get(INI_domain);
    EXPECT_EQ(say(smtp_read_line, {"HELO relay.example\rinjected"}), "250 " + domain + ". Hello relay.example\r\n");
    EXPECT_EQ(say(smtp_read_line, {"NOOP\r500 forged"}), "250 Command NOOP ok\r\n");
    c->close_cb(c);

    c->type = CHAN_BAD;
    ASSERT_NE(nntp_open(c), nullptr);
    const std::string help = say(nntp_read_line, {"HELP\rjunk"});
    EXPECT_EQ(help.rfind("100 Help text follows\r\n", 0), 0u) << help;
    EXPECT_EQ(say(nntp_read_line, {"AUTHINFO USER alice\rx", "AUTHINFO PASS pw\r"}), "381 Password Required\r\n281 OK\r\n");
}

// A password checked at once answers inside its AUTHINFO command: the
// command is timed once, so the average handling time stays a real one.
TEST_F(MailDialogue, ANewsLoginIsTimedOnce) {
    ASSERT_NE(nntp_open(c), nullptr);
    cmd_status_clear();
    EXPECT_EQ(say(nntp_read_line, {"AUTHINFO USER alice", "AUTHINFO PASS pw", "AUTHINFO USER alice",
                                   "AUTHINFO PASS wrong"}),
              "381 Password Required\r\n281 OK\r\n381 Password Required\r\n502 Authentication Failed (Invalid user or password)\r\n");
    lib_print_fn_bf_create();
    cmd_status_log(lib_printf_fn);
    const std::string status = lib_print_fn_bf();
    lib_print_fn_bf_free();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(status, m, std::regex("Handled 4 requests. Average handling time is ([0-9,]+) micro")))
        << status;
    std::string avg = m[1];
    std::erase(avg, ',');
    EXPECT_LT(std::stoll(avg), 60LL * 1000 * 1000) << status; // a minute: no clock reading counted as a time
}

} // namespace
